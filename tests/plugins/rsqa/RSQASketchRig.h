#pragma once

// RSQA's panel driven as the sketch host drives it, without an editor or a GL context:
// parameter values into the value tables, the per-frame update, the layers' animation, and
// their drawing into raster pictures.

#include "framework/core/XQVAudioParameter.h"
#include "framework/core/XQVAudioProcessor.h"
#include "framework/drawing/MeterMessaging.h"
#include "framework/drawing/XQVSketchPublic.h"
#include "tests/platform/skia/CanvasTestSupport.h"
#include "tests/support/PanelSketchRig.h"
#include "tests/support/ToneStepFeeder.h"
#include "plugins/rsqa/CVN0347DSP.h"
#include "plugins/rsqa/CVN0347XQVSketch.h"
#include "plugins/rsqa/RSQAParameters.h"
#include "plugins/rsqa/RSQAProduct.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace corvane::test
{
    inline XQSketchAudioParams rsqaAudio (double rate = 48000.0, uint32_t block = 512)
    {
        return { block, block, rate, rate, 2, 2, 0, 1, 1 };
    }

    /** RSQA's panel over RSQA's tables with the parameters at their defaults, the advanced
        pane open. */
    struct RSQASketchRig : PanelSketchRig<CVN0347XQVSketch>
    {
        explicit RSQASketchRig (MeterMessaging* meters = nullptr, XQSketchAudioParams audio = rsqaAudio())
            : PanelSketchRig (rsqa::product(),
                              std::make_unique<CVN0347XQVSketch> (rsqa::product(),
                                                                  XQSketchHostParams { rsqa::product().editorLayout->openWidth,
                                                                                       rsqa::product().editorLayout->height, false },
                                                                  audio, meters))
        {
        }

        /** Draw layer k of the layer at 1x into a picture of its size, RGBA. */
        static Pixels draw (CVNSketch& layer, unsigned k = 0)
        {
            const auto& b = layer.getDefinition().bounds;
            return renderRaster ((int) b.getWidth(), (int) b.getHeight(), [&layer, k] (SkCanvas& c) { layer.drawLayers[k].drawFunction (&c); },
                                 kRGBA_8888_SkColorType);
        }
    };

    /** RSQA as a host loads it: stereo in and out with a stereo sidechain, Threshold -24 dB
        and Soft Ruve Input +6 dB (then the given plain values), prepared. */
    inline std::unique_ptr<juce::XQVAudioProcessor> makeRSQAProcessor (double rate, int block,
                                                                       const std::vector<std::pair<unsigned, float>>& settings = {})
    {
        auto processor = std::make_unique<juce::XQVAudioProcessor> (rsqa::product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
                                                                    { return std::make_shared<CVN0347DSP> (c, os); });
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        processor->setBusesLayout (layout);
        const auto set = [&] (unsigned index, float plain)
        {
            if (auto* p = processor->getParameterPointer (index))
                p->setValue (rsqa::product().toNormalised (index, plain));
        };
        set (rsqa::Threshold, -24.0f);
        set (rsqa::SoftRuveInput, 6.0f);
        for (const auto& [index, plain] : settings)
            set (index, plain);
        processor->setRateAndBufferSizeDetails (rate, block);
        processor->prepareToPlay (rate, block);
        return processor;
    }

    /** The editor's sketch host over a processor without its window: each frame takes a new
        configuration the processor published, dispatches the meters and draws on the raster
        path into a picture of the open editor (946 x 436), the pages at the given offset. */
    struct RSQAHostRig
    {
        explicit RSQAHostRig (juce::XQVAudioProcessor& p, float pageOffset = 0.0f, float drawScale = 1.0f)
            : processor (p), host (p, false), offset (pageOffset), scale (drawScale),
              pixels ((size_t) (946 * drawScale) * (size_t) (436 * drawScale) * 4, 0)
        {
            host.setBounds (0, 0, 946, 436);
            host.setAdvancedPane (true);
            host.setLanguage (0);
            host.setTheme (0);
            host.setMetersVisible (true);
            host.setHighlightedParameter (-1);
            writeValues();
        }

        void writeValues()
        {
            for (unsigned i = 0; i < host.getNumParameterValues(); ++i)
                if (auto* parameter = processor.getParameterPointer (i))
                    host.writeParameterValue (i, parameter->getValue(), parameter->getValue());
        }

        /** The parameters' values as the editor's timer writes them: each change with the
            value written before it. */
        void writeChanges()
        {
            written.resize (host.getNumParameterValues(), -1.0f);
            for (unsigned i = 0; i < host.getNumParameterValues(); ++i)
                if (auto* parameter = processor.getParameterPointer (i))
                    if (const auto v = parameter->getValue(); v != written[i])
                    {
                        host.writeParameterValue (i, v, written[i] < 0.0f ? v : written[i]);
                        written[i] = v;
                    }
        }

        void frame()
        {
            writeChanges();
            auto& record = processor.uiParams[1];
            const auto* before = record.getLastRead();
            const auto& latest = record.read();
            if (record.getLastRead() != before && record.getLastRead() != nullptr)
                host.updateSketch (XQSketchAudioParams::from (latest), latest.meters);
            host.dispatchMeters();
            host.storePaneOffset (offset);
            const int w = (int) (946 * scale), h = (int) (436 * scale);
            auto surface = SkSurface::MakeRasterDirect (SkImageInfo::Make (w, h, kBGRA_8888_SkColorType, kPremul_SkAlphaType),
                                                        pixels.data(), (size_t) w * 4);
            host.drawFrameInSoftware (surface->getCanvas(), scale);
        }

        /** Frames (about 60 a second) until the condition holds under the host's mutex. */
        template <typename Condition>
        bool framesUntil (Condition&& condition, std::chrono::milliseconds timeout = std::chrono::milliseconds (30000))
        {
            const auto deadline = std::chrono::steady_clock::now() + timeout;
            while (std::chrono::steady_clock::now() < deadline)
            {
                frame();
                {
                    const std::lock_guard<std::recursive_mutex> lock (host.getMutex());
                    if (auto* panel = dynamic_cast<CVN0347XQVSketch*> (host.getSketch()); panel != nullptr && condition (*panel))
                        return true;
                }
                std::this_thread::sleep_for (std::chrono::milliseconds (16));
            }
            return false;
        }

        juce::XQVAudioProcessor& processor;
        juce::XQVSketchPublic host;
        float offset;
        const float scale;
        std::vector<float> written;
        std::vector<uint8_t> pixels;
    };
}
