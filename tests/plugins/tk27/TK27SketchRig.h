#pragma once

// TK27's sketch driven as the sketch host drives it, without an editor or a GL context:
// parameter values into the value tables, the per-frame update, the layers' animation,
// and their drawing into raster pictures.

#include "framework/core/XQVAudioParameter.h"
#include "framework/core/XQVAudioProcessor.h"
#include "framework/drawing/MeterMessaging.h"
#include "framework/drawing/SharedMeterTypes.h"
#include "platform/skia/CanvasTestSupport.h"
#include "plugins/tk27/CVN0352DSP.h"
#include "plugins/tk27/CVN0352XQVSketch.h"
#include "plugins/tk27/TK27Product.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace corvane::test
{
    inline XQSketchAudioParams sketchAudio (double rate = 48000.0, uint32_t block = 512)
    {
        return { block, block, rate, rate, 2, 2, 0, 1, 1 };
    }

    /** A float payload as the meter channel delivers it. */
    inline SharedMeterTypes::DataArray<float> floats (const std::vector<float>& values)
    {
        SharedMeterTypes::DataArray<float> d ((unsigned) values.size());
        d.fill (values.data(), (unsigned) values.size());
        return d;
    }

    /** TK27 as a host loads it, set to plain echoes of both lines at 120 BPM (no feedback,
        spring, tape, filter or glide), then the given plain values, then prepared. */
    inline std::unique_ptr<juce::XQVAudioProcessor> makeTK27Processor (double rate, int block,
                                                                       const std::vector<std::pair<unsigned, float>>& settings = {})
    {
        auto processor = std::make_unique<juce::XQVAudioProcessor> (tk27::product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
        { return std::make_shared<CVN0352DSP> (c, os); });
        const auto& product = processor->getProduct();
        const auto set = [&] (unsigned index, float plain)
        {
            if (auto* p = processor->getParameterPointer (index))
                p->setValue (product.toNormalised (index, plain));
        };
        for (const auto& [index, plain] : std::initializer_list<std::pair<unsigned, float>> {
                 { tk27::TempoMode, 1 }, { tk27::TempoBPM, 120 }, { tk27::ATime, 250 }, { tk27::BTime, 500 }, { tk27::AQuantization, 0 },
                 { tk27::BQuantization, 0 }, { tk27::Feedback, 0 }, { tk27::Mix, 100 }, { tk27::SpringOnOff, 0 }, { tk27::SpringAmount, 0 },
                 { tk27::TapeOnOff, 0 }, { tk27::TapeWobble, 0 }, { tk27::FilterOnOff, 0 }, { tk27::GlideOnOff, 0 } })
            set (index, plain);
        for (const auto& [index, plain] : settings)
            set (index, plain);
        processor->prepareToPlay (rate, block);
        return processor;
    }

    /** A host's audio thread in real time: a plucked string (a decaying tone with a noisy
        attack) on every beat at 120 BPM, through the processor with a play head that
        plays at 120 BPM. Stop it before the processor is prepared again. */
    class PluckFeeder final : private juce::AudioPlayHead
    {
    public:
        PluckFeeder (juce::XQVAudioProcessor& p, double rateIn, int blockIn) : processor (p), rate (rateIn), block (blockIn)
        {
            processor.setPlayHead (this);
            thread = std::thread ([this] { run(); });
        }

        ~PluckFeeder() override { stop(); }

        void stop()
        {
            running.store (false);
            if (thread.joinable())
                thread.join();
            processor.setPlayHead (nullptr);
        }

        std::atomic<float> amplitude { 0.6f };
        std::atomic<int> blocks { 0 };

    private:
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (120.0);
            info.setIsPlaying (true);
            info.setTimeInSamples (samples);
            info.setTimeInSeconds ((double) samples / rate);
            info.setPpqPosition ((double) samples / rate * 2.0);
            return info;
        }

        void run()
        {
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            const auto beat = (int64_t) std::lround (rate * 0.5);
            uint32_t noise = 22222;
            auto next = std::chrono::steady_clock::now();
            const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (block / rate));
            while (running.load())
            {
                const auto a = amplitude.load();
                for (int i = 0; i < block; ++i)
                {
                    const auto t = (double) ((samples + i) % beat) / rate;
                    noise = noise * 1664525u + 1013904223u;
                    const auto attack = t < 0.004 ? ((double) (noise >> 8) / 8388608.0 - 1.0) * (1.0 - t / 0.004) : 0.0;
                    const auto v = (float) (a * std::exp (-t / 0.12) * (0.8 * std::sin (2.0 * 3.14159265358979 * 330.0 * t) + 0.2 * attack));
                    buffer.setSample (0, i, v);
                    buffer.setSample (1, i, v);
                }
                processor.processBlock (buffer, midi);
                samples += block;
                blocks.fetch_add (1);
                next += period;
                std::this_thread::sleep_until (next);
            }
        }

        juce::XQVAudioProcessor& processor;
        const double rate;
        const int block;
        int64_t samples = 0;
        std::atomic<bool> running { true };
        std::thread thread;
    };

    /** TK27's sketch over TK27's tables with the parameters at their defaults. */
    struct SketchRig
    {
        explicit SketchRig (MeterMessaging* meters = nullptr, XQSketchAudioParams audio = sketchAudio(), bool gpu = false)
            : product (tk27::product()), entries (std::make_unique<std::atomic<uint64_t>[]> (product.numParameters())),
              sketch (std::make_unique<CVN0352XQVSketch> (product, XQSketchHostParams { 902, 360, gpu }, audio, meters))
        {
            for (unsigned i = 0; i < product.numParameters(); ++i)
                write (i, product.toNormalised (i, product.parameterDefault (i)));
            sketch->advancedPaneOpen = true;
        }

        /** Every parameter's value as the processor holds it. */
        void copyFrom (juce::XQVAudioProcessor& processor)
        {
            for (unsigned i = 0; i < product.numParameters(); ++i)
                if (auto* p = processor.getParameterPointer (i))
                    if (XQVSketchAbstract::unpackValues (entries[i].load()).first != p->getValue())
                        write (i, p->getValue());
        }

        /** A plain value, as the editor writes it. */
        void set (unsigned index, float plain) { write (index, product.toNormalised (index, plain)); }

        void write (unsigned index, float normalised)
        {
            entries[index].store (XQVSketchAbstract::packValues (normalised, normalised));
            anyChanged = true;
        }

        /** One frame: the values, the sketch's update, every active layer animated. */
        void frame()
        {
            auto& s = *sketch;
            s.setParameterValues (anyChanged, entries.get(), product.numParameters());
            anyChanged = false;
            s.update (XQVSketchAbstract::frameStep);
            for (auto& layer : s.getLayers())
                if (! s.isLayerInactive (*layer, s.advancedPaneOpen.load(), 0.0f))
                    layer->animate (XQVSketchAbstract::frameStep);
            s.valueGlide.advance();
        }

        void frames (int n)
        {
            for (int i = 0; i < n; ++i)
                frame();
        }

        /** The layer's first draw layer drawn at 1x into a picture of its size, RGBA. */
        static Pixels draw (CVNSketch& layer)
        {
            const auto& b = layer.getDefinition().bounds;
            return renderRaster ((int) b.getWidth(), (int) b.getHeight(), [&layer] (SkCanvas& c) { layer.drawLayers[0].drawFunction (&c); },
                                 kRGBA_8888_SkColorType);
        }

        const juce::XQVProduct& product;
        std::unique_ptr<std::atomic<uint64_t>[]> entries;
        bool anyChanged = true;
        std::unique_ptr<CVN0352XQVSketch> sketch;
    };
}
