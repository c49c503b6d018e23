#pragma once

// A host's audio thread for the interface tests and benchmarks: runs a prepared processor
// in real time on a 1 kHz tone whose level steps between two values.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace corvane::test
{
/** Calls processBlock on its own thread at the pace of real time (block by block, as a
    host's audio thread does) with a 1 kHz sine on every main input channel (a sidechain
    stays silent), its level stepping
    between lowDb and highDb dBFS every stepMs of audio, starting low. The processor must be
    prepared at rate and block; stop (or the destructor) joins the thread. */
class ToneFeeder
{
public:
    ToneFeeder (juce::AudioProcessor& p, double rateIn = 48000.0, int blockIn = 512, float lowDb = -30.0f, float highDb = -3.0f,
                double stepMs = 250.0)
        : processor (p), rate (rateIn), block (blockIn), low (std::pow (10.0f, lowDb / 20.0f)), high (std::pow (10.0f, highDb / 20.0f)),
          stepSamples ((int64_t) std::llround (stepMs * 0.001 * rateIn))
    {
        thread = std::thread ([this] { run(); });
    }

    ~ToneFeeder() { stop(); }

    void stop()
    {
        running.store (false);
        if (thread.joinable())
            thread.join();
    }

    /** Blocks processed so far. */
    std::atomic<int> blocks { 0 };

private:
    void run()
    {
        const int channels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (std::max (channels, 1), block);
        const int mainInputs = processor.getMainBusNumInputChannels();
        juce::MidiBuffer midi;
        double phase = 0.0;
        int64_t position = 0;
        const double step = 2.0 * juce::MathConstants<double>::pi * 1000.0 / rate;
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (block / rate));
        auto next = std::chrono::steady_clock::now();
        while (running.load())
        {
            buffer.clear();
            for (int i = 0; i < block; ++i, ++position)
            {
                const auto level = (position / stepSamples) % 2 == 0 ? low : high;
                const auto v = (float) (level * std::sin (phase));
                phase += step;
                for (int c = 0; c < mainInputs; ++c)
                    buffer.setSample (c, i, v);
            }
            phase = std::fmod (phase, 2.0 * juce::MathConstants<double>::pi);
            processor.processBlock (buffer, midi);
            midi.clear();
            blocks.fetch_add (1);
            next += period;
            std::this_thread::sleep_until (next);
        }
    }

    juce::AudioProcessor& processor;
    const double rate;
    const int block;
    const float low, high;
    const int64_t stepSamples;
    std::atomic<bool> running { true };
    std::thread thread;
};
}
