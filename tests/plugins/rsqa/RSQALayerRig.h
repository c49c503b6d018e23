#pragma once

// RSQA's sketch layers driven as the sketch host drives them, without an editor or a GL
// context: payloads as the meter channel delivers them, and per frame the layer's
// animation, its continuous-redraw tests and the redraw of what is due into a raster
// canvas of its own at a display scale, counting each draw layer's redraws. A running
// RSQA processor feeds its meter channel for the tests that follow the real DSP.

#include "framework/core/XQVAudioParameter.h"
#include "framework/core/XQVAudioProcessor.h"
#include "framework/drawing/CVNSketch.h"
#include "framework/drawing/MeterMessaging.h"
#include "framework/drawing/SharedMeterTypes.h"
#include "framework/drawing/XQSketchAudioParams.h"
#include "framework/drawing/XQVSketchAbstract.h"
#include "platform/skia/CanvasTestSupport.h"
#include "RSQALayerFrame.h"
#include "../../support/ToneStepFeeder.h"
#include "plugins/rsqa/CVN0347DSP.h"
#include "plugins/rsqa/RSQAMeters.h"
#include "plugins/rsqa/RSQAParameters.h"
#include "plugins/rsqa/RSQAProduct.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace corvane::test::rsqalayers
{
    inline XQSketchAudioParams audioParams (double rate = 48000.0, uint32_t block = 512, uint32_t channels = 2)
    {
        return { block, block, rate, rate, channels, channels, 0, 1, 1 };
    }

    /** A float payload as the meter channel delivers it. */
    inline SharedMeterTypes::DataArray<float> floats (const std::vector<float>& values)
    {
        SharedMeterTypes::DataArray<float> d ((unsigned) std::max<size_t> (values.size(), 1));
        d.fill (values.data(), (unsigned) values.size());
        return d;
    }

    /** An audio payload of the channels' samples (all the same length). */
    template <typename T>
    SharedMeterTypes::CVNAudioBufferMeter<T> audioBlock (const std::vector<std::vector<T>>& channels)
    {
        const auto n = channels.empty() ? 0u : (unsigned) channels[0].size();
        SharedMeterTypes::CVNAudioBufferMeter<T> d ((unsigned) channels.size(), n);
        CVNAudioBuffer<T> source ((uint32_t) channels.size(), std::max (1u, n));
        for (size_t c = 0; c < channels.size(); ++c)
            std::copy (channels[c].begin(), channels[c].end(), source.channels[c]);
        d.fill (source, n);
        return d;
    }

    /** channels copies of n samples of f(i). */
    template <typename T>
    std::vector<std::vector<T>> signal (unsigned channels, unsigned n, const std::function<T (unsigned)>& f)
    {
        std::vector<std::vector<T>> out (channels, std::vector<T> (n));
        for (auto& channel : out)
            for (unsigned i = 0; i < n; ++i)
                channel[i] = f (i);
        return out;
    }

    /** One layer as the sketch host drives it, drawn into a raster canvas of its own (RGBA,
        as the host's layer canvases) at scale pixels per editor unit. */
    struct LayerDriver
    {
        explicit LayerDriver (CVNSketch& l, float s = 1.0f) : layer (l), scale (s)
        {
            const auto& b = layer.getDefinition().bounds;
            width = (int) std::ceil (b.getWidth() * scale);
            height = (int) std::ceil (b.getHeight() * scale);
            pixels.assign ((size_t) width * (size_t) height * 4, 0);
            surface = SkSurface::MakeRasterDirect (SkImageInfo::Make (width, height, kRGBA_8888_SkColorType, kPremul_SkAlphaType),
                                                   pixels.data(), (size_t) width * 4);
            surface->getCanvas()->scale (scale, scale);
            redraws.assign (layer.drawLayers.size(), 0);
            for (size_t i = 0; i < layer.drawLayers.size(); ++i)
            {
                auto original = layer.drawLayers[i].drawFunction;
                layer.drawLayers[i].drawFunction = [this, i, original] (SkCanvas* c)
                {
                    ++redraws[i];
                    original (c);
                };
            }
        }

        /** n frames: animate, the continuous-redraw tests, the redraw of what is due. */
        void frame (int n = 1)
        {
            for (int f = 0; f < n; ++f)
                runLayerFrame (layer, *surface->getCanvas());
        }

        /** Every draw layer drawn again in the next frame (a theme change, a new scale). */
        void redrawEverything() { layer.needsFullRedraw = true; }

        int totalRedraws() const
        {
            int sum = 0;
            for (auto r : redraws)
                sum += r;
            return sum;
        }

        /** The layer's canvas as it stands (the composited draw layers). */
        Pixels picture() const { return { width, height, kRGBA_8888_SkColorType, pixels }; }

        CVNSketch& layer;
        const float scale;
        int width = 0, height = 0;
        std::vector<uint8_t> pixels;
        sk_sp<SkSurface> surface;
        std::vector<int> redraws;
    };

    /** The picture as PNG under build/screenshots/rsqa-layers/ (test output to look at). */
    inline void savePicture (const Pixels& p, const std::string& name, uint32_t background = 0xff333333)
    {
        juce::Image image (juce::Image::ARGB, p.width, p.height, true);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
            {
                const auto a = p.alpha (x, y);
                const auto blend = [&] (uint8_t premultiplied, int shift)
                { return (uint8_t) (premultiplied + (((background >> shift) & 0xff) * (255 - a) + 127) / 255); };
                image.setPixelAt (x, y, juce::Colour (blend (p.red (x, y), 16), blend (p.green (x, y), 8), blend (p.blue (x, y), 0)));
            }
        const auto folder = std::filesystem::path (CORVANE_BINARY_DIR) / "screenshots" / "rsqa-layers";
        std::filesystem::create_directories (folder);
        juce::File file ((folder / (name + ".png")).string());
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    /** RSQA as a host loads it (stereo, no external sidechain), with the given plain values,
        prepared; its meter channel is the one its DSP pushes into. */
    struct RunningRSQA
    {
        RunningRSQA (double rate, int block, const std::vector<std::pair<unsigned, float>>& settings = {})
            : processor (std::make_unique<juce::XQVAudioProcessor> (rsqa::product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
                                                                    { return std::make_shared<CVN0347DSP> (c, os); })),
              sampleRate (rate), blockSize (block)
        {
            // Stereo in and out; the sidechain bus off, so the compressor listens to its input.
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::stereo());
            layout.inputBuses.add (juce::AudioChannelSet::disabled());
            layout.outputBuses.add (juce::AudioChannelSet::stereo());
            processor->setBusesLayout (layout);
            for (const auto& [index, plain] : settings)
                set (index, plain);
            processor->setRateAndBufferSizeDetails (rate, block);
            processor->prepareToPlay (rate, block);
            buffer.setSize (std::max (2, std::max (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels())), block);
            buffer.clear();
        }

        void set (unsigned index, float plain)
        {
            if (auto* p = processor->getParameterPointer (index))
                p->setValue (rsqa::product().toNormalised (index, plain));
        }

        XQSketchAudioParams audio() const { return XQSketchAudioParams::from (processor->uiParams[1].read()); }
        std::shared_ptr<MeterMessaging> meters() const { return processor->uiParams[1].read().meters; }

        /** The key's payload at the DSP's block size, the listener subscribed. */
        void subscribe (MeterMessaging& hub, unsigned meter, int position, MeterMessaging::Listener listener) const
        {
            const auto a = audio();
            const auto p = rsqa::meterPayload (meter, position, a.dspBlockSize, a.numInputChannels);
            using K = rsqa::MeterPayload::Kind;
            switch (p.kind)
            {
                case K::point: hub.subscribe<SharedMeterTypes::DataPoint<float>> (meter, position, std::move (listener)); break;
                case K::array: hub.subscribe<SharedMeterTypes::DataArray<float>> (meter, position, std::move (listener), p.channels); break;
                case K::floatAudio:
                    hub.subscribe<SharedMeterTypes::CVNAudioBufferMeter<float>> (meter, position, std::move (listener), p.channels, p.capacity);
                    break;
                case K::doubleAudio:
                    hub.subscribe<SharedMeterTypes::CVNAudioBufferMeter<double>> (meter, position, std::move (listener), p.channels, p.capacity);
                    break;
                case K::none: break;
            }
        }

        /** One host block of a sine (1 kHz) at the amplitude, the same on both channels;
            the output stays in buffer. */
        void play (float amplitude)
        {
            fillToneBlock (buffer, blockSize, sampleRate, phase, samples, [amplitude] (double) { return amplitude; });
            juce::MidiBuffer midi;
            processor->processBlock (buffer, midi);
        }

        std::unique_ptr<juce::XQVAudioProcessor> processor;
        const double sampleRate;
        const int blockSize;
        juce::AudioBuffer<float> buffer;
        double phase = 0.0;
        int64_t samples = 0;
    };

    inline float decibelsToGain (float dB) { return std::pow (10.0f, dB / 20.0f); }
}
