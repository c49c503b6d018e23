#pragma once

// Another maker's effect, hosted through BenchHost at its defaults, run block by block
// beside one of our DSP blocks; absent plug-ins leave the reason in `why`.

#include "bench/support/BenchHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

namespace corvane::bench
{
    struct HostedEffect
    {
        /** uri: the LV2 plug-in; name: how the reason names it (with its Debian package). */
        HostedEffect (const char* uri, const std::string& name, double rate, unsigned blockIn) : block (blockIn)
        {
            auto& host = Host::get();
            if (! host.has (uri))
            {
                why = "comparison skipped: " + name + " is not installed";
                return;
            }
            juce::String error;
            instance = host.load (uri, rate, int (block), error);
            if (instance == nullptr)
            {
                why = "comparison skipped: " + error.toStdString();
                return;
            }
            channels = std::max ({ 2, instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels() });
            instance->setRateAndBufferSizeDetails (rate, int (block));
            instance->prepareToPlay (rate, int (block));
            pumpMessages (20);
            buffer.setSize (channels, int (block));
        }

        ~HostedEffect()
        {
            if (instance != nullptr)
            {
                instance->releaseResources();
                instance.reset();
                pumpMessages (10);
            }
        }

        bool loaded() const noexcept { return instance != nullptr; }

        /** One block of the same input on every channel (two inputs: left and right). */
        void process (const float* left, const float* right = nullptr) noexcept
        {
            for (int ch = 0; ch < channels; ++ch)
                std::copy_n (ch % 2 == 1 && right != nullptr ? right : left, block, buffer.getWritePointer (ch));
            instance->processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            midi.clear();
        }

        std::unique_ptr<juce::AudioPluginInstance> instance;
        std::string why;
        unsigned block;
        int channels = 2;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
    };
} // namespace corvane::bench
