// The sketch host across its threads: the render thread replaces the sketch (new
// configurations, the fallback, no configuration), dispatches meters and draws, while
// the message thread routes mouse drags, writes state and values and takes the focus
// away, and a running TK27 pushes meter data. Built under ThreadSanitizer by
// tools/tsan.sh; on the GL context where there is a display, else without drawing.

#include "MeterTestSketch.h"
#include "SketchTestSupport.h"
#include "platform/skia/GLTestContext.h"

#include "framework/drawing/XQVSketchPublic.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace corvane::test;

namespace
{
    constexpr int32_t probeLayerId = 1;

    const juce::XQVProduct& stressProduct()
    {
        static const std::map<int32_t, SketchDefinition> definitions = []
        {
            auto d = *meterTestProduct().sketchDefinitions;
            d[probeLayerId] = sketchLayer (probeLayerId, { 64, 22, 262, 76 });
            return d;
        }();
        static const juce::XQVProduct product = []
        {
            auto p = meterTestProduct();
            p.sketchDefinitions = &definitions;
            return p;
        }();
        return product;
    }

    /** The meter test sketch with a layer that turns drags into A Time values. */
    class StressSketch final : public XQVSketchAbstract
    {
    public:
        StressSketch (const juce::XQVProduct& p, const XQSketchHostParams& host, const XQSketchAudioParams& audio, MeterMessaging* meters)
            : XQVSketchAbstract (p, host)
        {
            for (int id : { 6, 7 })
            {
                auto meter = std::make_shared<CVNLevelMeter> (p, id);
                addLayer (meter);
                if (meters != nullptr)
                    meters->subscribeMember<SharedMeterTypes::DataArray<float>> ((unsigned) id, &CVNLevelMeter::receiveLevel, meter,
                                                                                 audio.dspBlockSize);
            }
            auto probe = std::make_shared<ProbeLayer> (p, probeLayerId);
            probe->reportParameter = tk27::ATime;
            addLayer (probe);
        }
    };

    juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, juce::Point<float> down)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(), 0.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), 1, false);
    }
}

TEST (SketchHostStress, ReplacingTheSketchWhileItDraws)
{
    auto processor = std::make_unique<juce::XQVAudioProcessor> (stressProduct(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
    { return std::make_shared<CVN0352DSP> (c, os); });
    processor->prepareToPlay (48000.0, 256);

    juce::XQVSketchPublic host (*processor, true, [] (const juce::XQVProduct& p, const XQSketchHostParams& h, const XQSketchAudioParams& a,
                                                      MeterMessaging* m) { return std::make_unique<StressSketch> (p, h, a, m); });
    host.setBounds (0, 0, 902, 360);
    host.setAdvancedPane (true);

    RealtimeFeeder feeder (*processor, 0.5f, 48000.0, 256);

    const auto duration = std::chrono::milliseconds (1500);
    std::atomic<bool> running { true };
    std::atomic<int> frames { 0 }, builds { 0 };

    // The render thread: frames of the editor's render callback, a new configuration now
    // and then (one with no rate at all among them).
    const auto renderLoop = [&] (juce::OpenGLContext* context)
    {
        const auto& published = processor->uiParams[1].read();
        const auto hub = published.meters;
        const auto base = XQSketchAudioParams::from (published);
        int frame = 0;
        while (running.load())
        {
            if (frame % 7 == 0)
            {
                auto params = base;
                const int which = (frame / 7) % 4;
                if (which == 1)
                    params.hostBlockSize = 128;
                if (which == 2)
                    params.dspSampleRate = 0.0; // removes the sketch
                if (which == 3)
                    host.updateSketch (XQSketchAudioParams::fallback(), {});
                else
                    host.updateSketch (params, hub);
                builds.fetch_add (1);
            }
            host.dispatchMeters();
            host.storePaneOffset (0.0f);
            host.prepareFrame (context);
            host.composeFrame();
            host.hostTiming.update ({ (double) frame, 120.0 });
            ++frame;
            frames.fetch_add (1);
        }
        host.openGLContextClosing();
    };

    std::thread render;
    auto* gl = GLTestContext::get();
    if (gl != nullptr)
        render = std::thread ([&] { gl->run ([&] { renderLoop (&gl->glContext()); }); });
    else
        render = std::thread ([&] { renderLoop (nullptr); });

    // The message thread: drags, state, values, focus.
    // For the duration, and for at least 40 frames (a sanitizer's build draws slowly).
    const auto start = std::chrono::steady_clock::now();
    const auto busy = [&]
    {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        return elapsed < std::chrono::seconds (30) && (elapsed < duration || frames.load() < 40);
    };
    int round = 0;
    while (busy())
    {
        const juce::Point<float> down { 100.0f, 50.0f };
        host.mouseToSketch (0, mouseAt (host, down, down));
        host.mouseToSketch (2, mouseAt (host, down, down));
        for (int i = 1; i <= 4; ++i)
            host.mouseToSketch (5, mouseAt (host, down + juce::Point<float> (20.0f * (float) i, 0.0f), down));
        host.mouseToSketch (3, mouseAt (host, { 180.0f, 50.0f }, down));
        host.mouseToSketch (4, mouseAt (host, { 700.0f, 300.0f }, { 700.0f, 300.0f }));

        host.setTheme (round % 2);
        host.setLanguage (round % 3);
        host.setMetersVisible (round % 5 != 0);
        host.setHighlightedParameter (round % 71);
        host.setDimContribution (6, round % 4, round % 2 == 0);
        host.setMidiLearnActive (round % 9 == 0);
        for (unsigned i = 0; i < host.getNumParameterValues(); i += 7)
            host.writeParameterValue (i, (float) (round % 10) / 10.0f, (float) ((round + 3) % 10) / 10.0f);
        host.focusGained (juce::Component::focusChangedDirectly);
        host.focusLost (juce::Component::focusChangedDirectly);
        host.isInterestedInFileDrag ({ "a.wav" });
        ++round;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    running.store (false);
    render.join();
    feeder.stop();

    EXPECT_GE (frames.load(), 40);
    EXPECT_GE (builds.load(), 5);
    EXPECT_FALSE (processor->getParameterPointer (tk27::ATime)->hasOpenGesture()) << "every drag closed its gesture";
}
