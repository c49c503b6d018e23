#pragma once

// A running RSQA Soft Ruve processor with its panel in the sketch host, as an open editor
// drives them but without a window: the host's blocks of a tone played before each frame
// (60 frames a second of audio time), the panel built and rebuilt from the configuration
// the processor publishes, fed through the processor's meter channel and drawn on the
// software path. Parameter changes go to the processor and to the host, as the editor's
// timer hands them on.

#include "framework/core/XQVAudioParameter.h"
#include "framework/core/XQVAudioProcessor.h"
#include "framework/drawing/MeterMessaging.h"
#include "framework/drawing/XQVSketchPublic.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkSurface.h"
#include "plugins/rsqa-soft-ruve/CVN0348DSP.h"
#include "plugins/rsqa-soft-ruve/CVN0348XQVSketch.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveProduct.h"
#include "support/ProcessorRuns.h"
#include "support/ToneStepFeeder.h"

#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace corvane::test
{
    struct SoftRuvePanelHost
    {
        SoftRuvePanelHost (double rate, int block, const std::vector<std::pair<unsigned, float>>& settings = {})
            : processor (std::make_unique<juce::XQVAudioProcessor> (rsqasoftruve::product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
                                                                    { return std::make_shared<CVN0348DSP> (c, os); })),
              product (processor->getProduct()), sampleRate (rate), blockSize (block)
        {
            // Stereo, the sidechain bus off: the emphasis detector listens to the input.
            processor->setBusesLayout (busesOf (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled()));
            for (const auto& [index, plain] : settings)
                processor->getParameterPointer (index)->setValue (product.toNormalised (index, plain));
            processor->setRateAndBufferSizeDetails (rate, block);
            processor->prepareToPlay (rate, block);
            buffer.setSize (2, block);

            host = std::make_unique<juce::XQVSketchPublic> (*processor, false);
            host->setAdvancedPane (true);
            host->setLanguage (0);
            host->setTheme (0);
            host->setMetersVisible (true);
            for (unsigned i = 0; i < product.numParameters(); ++i)
            {
                const auto v = processor->getParameterPointer (i)->getValue();
                host->writeParameterValue (i, v, v);
            }
            pixels.assign ((size_t) 870 * 436 * 4, 0);
            surface = SkSurface::MakeRasterDirect (SkImageInfo::Make (870, 436, kRGBA_8888_SkColorType, kPremul_SkAlphaType), pixels.data(),
                                                   870 * 4);
        }

        ~SoftRuvePanelHost()
        {
            host.reset();
            processor->releaseResources();
        }

        /** A plain value into the processor and the panel. */
        void set (unsigned index, float plain)
        {
            const auto n = product.toNormalised (index, plain);
            auto* p = processor->getParameterPointer (index);
            const auto before = p->getValue();
            p->setValue (n);
            host->writeParameterValue (index, n, before);
        }

        /** One host block of a 1 kHz sine at the amplitude on both channels. */
        void play (float amplitude)
        {
            fillToneBlock (buffer, blockSize, sampleRate, phase, samples, [amplitude] (double) { return amplitude; });
            juce::MidiBuffer midi;
            processor->processBlock (buffer, midi);
            seconds += blockSize / sampleRate;
        }

        /** One frame as the editor's render thread runs it on the software path. */
        void frame()
        {
            auto& record = processor->uiParams[1];
            const auto* before = record.getLastRead();
            const auto& latest = record.read();
            if (record.getLastRead() != before && record.getLastRead() != nullptr)
            {
                host->updateSketch (XQSketchAudioParams::from (latest), latest.meters);
                if (host->getSketch() != nullptr)
                {
                    ++builds;
                    if (onBuilt && latest.meters != nullptr)
                        onBuilt (*latest.meters);
                }
            }
            host->dispatchMeters();
            surface->getCanvas()->drawColor (SK_ColorBLACK, SkBlendMode::kSrc);
            host->drawFrameInSoftware (surface->getCanvas(), 1.0f);
        }

        /** frames at 60 a second, each after the audio of its time; without an amplitude
            the host is stopped and plays nothing. */
        void run (int frames, const std::function<float (double)>& amplitude)
        {
            for (int f = 0; f < frames; ++f)
            {
                for (due += sampleRate / 60.0; due >= blockSize; due -= blockSize)
                    if (amplitude)
                        play (amplitude (seconds));
                frame();
            }
        }

        /** Frames until the audio reached the time (seconds). */
        void runUntil (double t, const std::function<float (double)>& amplitude)
        {
            while (seconds < t)
                run (1, amplitude);
        }

        /** The panel the host holds now (null before the first frame built it). */
        CVN0348XQVSketch* sketch() const { return dynamic_cast<CVN0348XQVSketch*> (host->getSketch()); }

        /** Called with the meter channel after every build, once the panel subscribed. */
        std::function<void (MeterMessaging&)> onBuilt;

        std::unique_ptr<juce::XQVAudioProcessor> processor;
        const juce::XQVProduct& product;
        const double sampleRate;
        const int blockSize;
        juce::AudioBuffer<float> buffer;
        std::unique_ptr<juce::XQVSketchPublic> host;
        std::vector<uint8_t> pixels;
        sk_sp<SkSurface> surface;
        double phase = 0.0, seconds = 0.0, due = 0.0;
        int64_t samples = 0;
        /** Panels the host built. */
        int builds = 0;
    };
}
