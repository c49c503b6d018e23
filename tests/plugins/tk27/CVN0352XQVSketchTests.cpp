// TK27's sketch: its eight layers, the meter channel's subscriptions, the per-frame update
// (values, the highlight rule, A/B sync, markers, filter corners), frames that change
// nothing, and a running TK27 DSP feeding it through the meter channel without an editor.

#include "TK27SketchRig.h"
#include "framework/drawing/SketchFrameSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace corvane::test;

namespace
{
    constexpr float dt = XQVSketchAbstract::frameStep;

    // Maps a time on the slider's scale to the x where the markers and ring are expected. The
    // scale runs from 125 to 1000 over 233 units starting at x = 14.5, so 125 gives 14.5, 1000
    // gives 247.5 and 250 gives 14.5 + 233 * (1/7)^0.818, about 61.9. A time below 125 would raise
    // a negative number to a fractional power and give NaN, so callers stay at 125 or above.
    double sliderX (double t) { return 14.5 + 233.0 * std::pow ((t - 125.0) / 875.0, 0.8180679); }

    /** A block of a sine of amplitude a through the processor, n blocks in all. */
    void play (juce::XQVAudioProcessor& processor, float a, int blocks, int blockSize, double& phase)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto v = (float) (a * std::sin (phase));
                // The caller owns the phase, so the sine runs on without a jump from one call to
                // the next. The step is 440 Hz at 48 kHz, whatever rate the processor was prepared
                // for.
                phase += 2.0 * 3.14159265358979 * 440.0 / 48000.0;
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }
            processor.processBlock (buffer, midi);
        }
    }
}

TEST (CVN0352XQVSketch, HasItsEightLayersInDrawingOrder)
{
    SketchRig rig;
    auto& s = *rig.sketch;
    // One row for each layer, in the order getLayers() must return them. The inPane column marks
    // the layers that must go inactive while the pane is closed, which are 5, 6 and 7.
    const struct
    {
        int id;
        int z;
        bool meterLayer, inPane;
    } expected[] {
        // Lowest drawn first; equal orders as added.
        { 2, -10000, true, false },
        { 4, -10000, true, false },
        { 5, -1000, true, true },
        { 6, 0, true, true },
        { 7, 0, true, true },
        { 1, 5, false, false },
        { 3, 5, false, false },
        { 0, 10, true, false },
    };
    const auto& layers = s.getLayers();
    // An assertion that stops the test, because the loop below indexes expected[] with the layer's
    // position and would read past its eight rows if a layer were added.
    ASSERT_EQ (layers.size(), 8u);
    for (size_t i = 0; i < layers.size(); ++i)
    {
        const auto& layer = *layers[i];
        EXPECT_EQ (layer.getId(), expected[i].id) << i;
        EXPECT_EQ (layer.zOrder, expected[i].z) << "layer " << layer.getId();
        ASSERT_EQ (layer.drawLayers.size(), 1u);
        EXPECT_EQ (layer.drawLayers[0].meterLayer, expected[i].meterLayer) << "layer " << layer.getId();
        // The same flag is checked from both sides: with the pane closed only the inPane layers
        // are inactive, and with it open none is. A layer that ignored the pane state would fail
        // one of the two.
        EXPECT_EQ (s.isLayerInactive (layer, false, 0.0f), expected[i].inPane) << "layer " << layer.getId() << " with the pane closed";
        EXPECT_FALSE (s.isLayerInactive (layer, true, 0.0f)) << "layer " << layer.getId() << " with the pane open";
    }
    EXPECT_EQ (s.delayVizA->getId(), 2);
    EXPECT_EQ (s.delayTimingB->getId(), 3);
    EXPECT_EQ (s.delayReadout->getId(), 0);
    EXPECT_EQ (s.filterViz->getId(), 5);

    // The product builds this sketch.
    const auto made = tk27::product().createSketch (tk27::product(), { 902, 360, false }, sketchAudio(), nullptr);
    EXPECT_NE (dynamic_cast<CVN0352XQVSketch*> (made.get()), nullptr);
}

TEST (CVN0352XQVSketch, BothOutputMetersTakeTheAMetersColours)
{
    SketchRig rig;
    auto& s = *rig.sketch;
    // The expected colours are built from the colour table's entry and not written as numbers, so
    // a change of the palette needs no change here. Only red, green and blue are taken from it;
    // alpha is fixed at 1.
    const auto& a = tk27::sketchDefinitions.at (6);
    const CVNSketchColour light { a.colour.red, a.colour.green, a.colour.blue, 1.0f };
    const CVNSketchColour dark { a.darkColour.red, a.darkColour.green, a.darkColour.blue, 1.0f };
    const CVNSketchColour clip { 1.0f, 0.0f, 0.0f, 0.5f };
    // Both meters are held against the same entry, so giving meter B colours of its own would fail
    // here.
    for (auto* meter : { s.outputMeterA.get(), s.outputMeterB.get() })
    {
        EXPECT_EQ (meter->lowColour, light);
        EXPECT_EQ (meter->highColour, light);
        EXPECT_EQ (meter->ruveColour, clip);
        EXPECT_EQ (meter->lowColourDark, dark);
        EXPECT_EQ (meter->highColourDark, dark);
        EXPECT_EQ (meter->ruveColourDark, clip) << "the light clip colour in the dark scheme too";
    }
}

TEST (CVN0352XQVSketch, WithoutAMeterChannelOnlyParametersDrawIt)
{
    SketchRig rig;
    auto& s = *rig.sketch;
    // A single frame must be enough for the layers that depend on parameters alone; the checks
    // that follow would fail if their first values waited for a meter message.
    rig.frame();

    // The timing layers have their times from the defaults: 900 ms, fully quantized.
    EXPECT_NEAR (s.delayTimingA->rawTime, 900.0f, 1e-2);
    EXPECT_GT (s.delayTimingA->quantizedTime, 0.0f);
    EXPECT_TRUE (s.delayVizA->marker.has_value());
    EXPECT_GT (SketchRig::draw (*s.delayTimingA).coverage(), 100.0);
    EXPECT_GT (SketchRig::draw (*s.delayTimingB).coverage(), 100.0);
    EXPECT_GT (s.filterViz->highCornerPosition, s.filterViz->lowCornerPosition);
    EXPECT_GT (SketchRig::draw (*s.filterViz).coverage(), 10.0);

    // Nothing feeds the rest.
    rig.frames (5);
    // Five more frames do not help the layers that live on meter data: with no hub they never get
    // samples or a valid state, so they must draw no pixels at all and the read-out keeps its zero
    // text.
    EXPECT_FALSE (s.delayVizA->hasSamples);
    EXPECT_FALSE (s.delayVizB->drawnStateValid);
    EXPECT_EQ (SketchRig::draw (*s.delayVizA).coverage(), 0.0);
    EXPECT_EQ (s.delayReadout->text (0), "0ms");
    EXPECT_EQ (s.delayReadout->text (1), "0ms");
}

TEST (CVN0352XQVSketch, SubscribesWhatTheDSPPublishesAndTheSubscriptionsHoldTheLayers)
{
    // The hub is declared outside the inner scope so that it outlives the rig. The weak pointers
    // then show who still owns the layers once the sketch is gone.
    MeterMessaging hub (tk27::product().meterCount, 46);
    std::weak_ptr<CVN0352DelayViz> viz;
    std::weak_ptr<CVN0352DelayNumericMeter> readout;
    std::weak_ptr<CVNLevelMeter> meter;
    {
        SketchRig rig (&hub);
        // Each key is a meter index and a sub-index within it. The false entries matter as much as
        // the true ones: they pin that the sketch asks for nothing at indices 1, 3 and 5, nor for
        // a second stream at 0 or 6.
        const std::map<std::pair<unsigned, int>, bool> keys {
            { { 0, 0 }, true }, { { 1, 0 }, false }, { { 2, 0 }, true }, { { 2, 1 }, true }, { { 3, 0 }, false },
            { { 4, 0 }, true }, { { 4, 1 }, true },  { { 5, 0 }, false }, { { 6, 0 }, true }, { { 7, 0 }, true },
            { { 0, 1 }, false }, { { 6, 1 }, false },
        };
        for (const auto& [key, subscribed] : keys)
            EXPECT_EQ (hub.hasStore ({ key.first, key.second }), subscribed) << key.first << "/" << key.second;
        EXPECT_TRUE (hub.hasSubscribers());
        viz = rig.sketch->delayVizB;
        readout = rig.sketch->delayReadout;
        meter = rig.sketch->outputMeterA;
    }
    EXPECT_FALSE (viz.expired()) << "the channel's listeners keep the layers";
    EXPECT_FALSE (readout.expired());
    EXPECT_FALSE (meter.expired());
    // Dropping the subscriptions releases the last owners, so all three pointers must expire. If
    // one did not, something besides the hub would be keeping a layer alive, for instance a
    // reference cycle.
    hub.unsubscribeAll();
    EXPECT_TRUE (viz.expired());
    EXPECT_TRUE (readout.expired());
    EXPECT_TRUE (meter.expired());
}

TEST (CVN0352XQVSketch, PayloadsReachTheirLayers)
{
    MeterMessaging hub (tk27::product().meterCount, 46);
    SketchRig rig (&hub);
    // The channel is enabled before the first push, and nothing is expected in the layers until
    // dispatch() has run.
    hub.setDisabled (false);
    auto& s = *rig.sketch;
    // The two tap records differ in their third value alone, 250 against 125, so a record routed
    // to the wrong line shows up in the checks on tapInfo[2].
    hub.push (2, 0, std::array<float, 3> { 62.5f, 500.0f, 250.0f });
    hub.push (4, 0, std::array<float, 3> { 62.5f, 500.0f, 125.0f });
    std::vector<float> block (512, 0.25f);
    hub.push (2, 1, block.data(), 512);
    // The two values lie on either side of the read-out's change of unit: 250 is shown in
    // milliseconds, 1130 as 1.13 seconds.
    hub.push (0, 0, std::array<float, 2> { 250.0f, 1130.0f });
    hub.push (6, 0, block.data(), 512);
    hub.dispatch();
    EXPECT_EQ (s.delayVizA->tapInfo[2], 250.0f);
    EXPECT_EQ (s.delayVizB->tapInfo[2], 125.0f);
    EXPECT_EQ (s.delayVizA->getFifoCount(), 512u);
    // Line B was sent a tap record but no sample block, so a tap record alone must not count as
    // samples.
    EXPECT_FALSE (s.delayVizB->hasSamples);
    EXPECT_EQ (s.delayReadout->text (0), "250ms");
    EXPECT_EQ (s.delayReadout->text (1), "1.13s");
    // A constant 0.25 has a peak of 0.25, and 20 * log10(0.25) is about -12.04 dB. Meter B was
    // sent nothing and must still rest at the bottom of its range.
    EXPECT_NEAR (s.outputMeterA->targetLevel, 20.0 * std::log10 (0.25), 1e-3);
    EXPECT_EQ (s.outputMeterB->targetLevel, s.outputMeterB->rangeMin);
}

TEST (CVN0352XQVSketch, OnlyAHighlightedParameterOfTheRuleFeedsItsSmoothedValue)
{
    // The rule by parameter index, sampled on both sides of its edges: 2 and 3, 5 and 6, 7 and 8,
    // 48 and 49, 68 and 69. A parameter marked true hands its layers the smoothed value while
    // highlighted; one marked false hands over the new value at once, even when highlighted.
    const struct
    {
        unsigned index;
        bool smoothed;
    } rule[] {
        { 0, false }, { 1, false }, { 2, false }, { 3, true }, { 4, true }, { 5, true }, { 6, false }, { 7, false },
        { 8, true }, { 9, true }, { 29, true }, { 48, true }, { 49, false }, { 58, false }, { 59, false }, { 68, false },
        { 69, true }, { 70, true },
    };
    for (const auto& r : rule)
        EXPECT_EQ (CVN0352XQVSketch::followsSmoothedWhileHighlighted (r.index), r.smoothed) << r.index;

    // A change of A Quantization, with it highlighted and not: the timing layer gets the
    // smoothed value on its way only while it is highlighted.
    const auto qValue = [] (SketchRig& rig) { return *rig.sketch->delayTimingA->trackedValues.at (tk27::AQuantization); };
    // Four cases: no highlight, the one parameter that follows smoothing, and two highlighted
    // parameters that the rule excludes. Only the second may show an intermediate value.
    for (int highlighted : { -1, (int) tk27::AQuantization, (int) tk27::ATime, (int) tk27::AQuantize8th })
    {
        SketchRig rig;
        // Starting from a settled 0 gives the later change to 100 a full range to travel, so a
        // value on its way can be told from one that has arrived.
        rig.set (tk27::AQuantization, 0.0f);
        rig.frames (2);
        rig.sketch->setHighlightedParameter (highlighted);
        rig.set (tk27::AQuantization, 100.0f);
        rig.set (tk27::ATime, 500.0f);
        rig.set (tk27::AQuantize8th, 1.0f);
        rig.frame();
        const auto& timing = *rig.sketch->delayTimingA;
        if (highlighted == (int) tk27::AQuantization)
        {
            // After one frame the smoothed value has left 0 and not reached 1. Thirty frames later
            // it must equal 1 exactly, so the smoothing has to land on its target and not just
            // approach it.
            EXPECT_GT (qValue (rig), 0.0f);
            EXPECT_LT (qValue (rig), 1.0f) << "on its way";
            rig.frames (30);
            EXPECT_EQ (qValue (rig), 1.0f) << "and there in the end";
        }
        else
        {
            EXPECT_EQ (qValue (rig), 1.0f) << "highlight " << highlighted;
        }
        // These two are changed in the same frame as the quantization and must jump in every case,
        // including the ones where they are the highlighted parameter.
        EXPECT_EQ (*timing.trackedValues.at (tk27::ATime), tk27::product().toNormalised (tk27::ATime, 500.0f)) << "highlight " << highlighted;
        EXPECT_EQ (*timing.trackedValues.at (tk27::AQuantize8th), 1.0f) << "highlight " << highlighted;
    }
}

TEST (CVN0352XQVSketch, LineAsTimeMovesLineBThroughSync)
{
    SketchRig rig;
    // Quantization is switched off for both lines so that the times set here reach the layers
    // unrounded and the sync arithmetic can be checked on its own.
    rig.set (tk27::AQuantization, 0.0f);
    rig.set (tk27::BQuantization, 0.0f);
    rig.set (tk27::ATime, 400.0f);
    rig.set (tk27::BTime, 600.0f);
    rig.set (tk27::ABTimeSync, 50.0f);
    rig.frame();
    auto& s = *rig.sketch;
    // At 50 line B's effective time is halfway between the two lines: 400 + 0.5 * (600 - 400) =
    // 500. The sync value acts as the share of B's own time.
    EXPECT_NEAR (s.delayTimingB->effectiveTime, 500.0f, 1e-2);

    // Only A's parameter changes here, yet B's layers must follow: 800 + 0.5 * (600 - 800) = 700.
    // A shortcut that updated B's layers on B's parameters alone would leave the marker at the
    // place for 500.
    rig.set (tk27::ATime, 800.0f);
    rig.frame();
    EXPECT_NEAR (s.delayTimingB->quantizedTime, 600.0f, 1e-2) << "line B's own time stays";
    EXPECT_NEAR (s.delayTimingB->effectiveTime, 700.0f, 1e-2) << "its effective one moves with A";
    EXPECT_NEAR (s.delayVizB->marker->x, sliderX (700.0), 2e-3);
    EXPECT_NEAR (s.delayVizA->marker->x, sliderX (800.0), 2e-3);
    EXPECT_NEAR (s.delayVizA->marker->y, 39.0f, 1e-4);

    rig.set (tk27::ABTimeSync, 100.0f);
    rig.frame();
    // At 100 the whole share is B's own, so the effective time is 600 again and A no longer pulls
    // it.
    EXPECT_NEAR (s.delayTimingB->effectiveTime, 600.0f, 1e-2);
}

TEST (CVN0352XQVSketch, FilterCornersFollowItsTwoParameters)
{
    SketchRig rig;
    auto& s = *rig.sketch;
    rig.set (tk27::FilterAmount, 0.0f);
    rig.frames (20);
    // With the amount at 0 the corners must sit at the two ends of the scale, 0 and 1, so the bar
    // spans the full width.
    EXPECT_NEAR (s.filterViz->lowCornerPosition, 0.0f, 1e-4);
    EXPECT_NEAR (s.filterViz->highCornerPosition, 1.0f, 1e-4);

    rig.set (tk27::FilterAmount, 100.0f);
    rig.set (tk27::FilterFreq, 1000.0f);
    rig.frames (30); // the smoothed values get there
    // Corner positions are fractions of a logarithmic scale. At full amount the corners end up
    // half an octave apart on a scale of log2(1000), about 9.97 octaves, which is 0.5 / 9.97 or
    // roughly 0.0502.
    EXPECT_NEAR (s.filterViz->highCornerPosition - s.filterViz->lowCornerPosition, 0.5 / std::log2 (1000.0), 1e-4);

    // The flag is cleared by hand after the bar has settled, so any bit set afterwards comes from
    // the thirty frames that follow the change of A's time.
    s.filterViz->drawLayers[0].redrawState = 0;
    rig.set (tk27::ATime, 300.0f);
    rig.frames (30);
    EXPECT_EQ (s.filterViz->drawLayers[0].redrawState, 0u) << "another parameter does not move the bar";
}

//==============================================================================
namespace
{
    struct SketchGLFixture : ::testing::Test
    {
        void SetUp() override
        {
            gl = GLTestContext::get();
            // Skipping in SetUp keeps the test body from running, so the tests can use gl without
            // checking it for null.
            if (gl == nullptr)
                GTEST_SKIP() << "no OpenGL context (run under xvfb-run)";
        }

        GLTestContext* gl = nullptr;
    };
}

TEST_F (SketchGLFixture, FramesWithoutChangeRedrawNothing)
{
    // Runs the whole scenario once for each setting of the rig's gpu flag, since both ways of
    // drawing must leave unchanged layers alone.
    for (bool gpu : { true, false })
    {
        // The counters live outside the lambda because the wrapped draw functions hold a reference
        // to draws, and because the checks are made after the GL work has ended.
        std::map<int, int> draws, drawsAfterChange;
        bool drewEverything = false;
        ASSERT_TRUE (gl->run ([&]
        {
            MeterMessaging hub (tk27::product().meterCount, 46);
            SketchRig rig (&hub, sketchAudio(), gpu);
            auto& s = *rig.sketch;
            for (auto& layer : s.getLayers())
            {
                auto original = layer->drawLayers[0].drawFunction;
                // Wraps the layer's draw function in one that counts the call and then draws as
                // before. The original and the id are captured by value, as both belong to one
                // pass of the loop.
                layer->drawLayers[0].drawFunction = [original, id = layer->getId(), &draws] (SkCanvas* c)
                {
                    ++draws[id];
                    original (c);
                };
            }
            hub.setDisabled (false);
            OffscreenFrame frame (902, 360);
            const auto run = [&] (int n)
            {
                for (int i = 0; i < n; ++i)
                {
                    s.setParameterValues (rig.anyChanged, rig.entries.get(), rig.product.numParameters());
                    // The changed flag is passed on for a single frame and then cleared, as a host
                    // would do it. Left set, it would report a parameter change in every frame.
                    rig.anyChanged = false;
                    hub.dispatch();
                    frame.draw ([&] { runSketchFrame (s, gl->glContext(), 1.0f, i == 0 && draws.empty()); });
                }
            };
            // A tap record and a block of silence settle the views; then nothing changes.
            hub.push (2, 0, std::array<float, 3> { 62.5f, 500.0f, 250.0f });
            hub.push (4, 0, std::array<float, 3> { 62.5f, 500.0f, 250.0f });
            run (40);
            // Eight keys in the map mean that each layer drew at least once. Without this check a
            // sketch that never drew would pass the rest of the test.
            drewEverything = draws.size() == 8;
            // Counting starts afresh once the views have settled. The thirty idle frames and the
            // one frame after the change share this count, so a stray draw in either shows up.
            draws.clear();
            run (30);

            rig.set (tk27::BTime, 300.0f);
            run (1);
            drawsAfterChange = draws;
            // Released inside the lambda, while the GL context that the resources belong to is in
            // use.
            s.releaseGpuResources();
        }));
        EXPECT_TRUE (drewEverything) << "every layer drew at first (gpu " << gpu << ")";
        EXPECT_TRUE (drawsAfterChange.count (1) == 0) << "line A's timing did not change";
        EXPECT_EQ (drawsAfterChange[3], 1) << "line B's timing drew once";
        // Layer 3 is the only one allowed to have drawn, so it is taken out and whatever remains
        // is reported with its id and count.
        drawsAfterChange.erase (3);
        for (const auto& [id, count] : drawsAfterChange)
            ADD_FAILURE() << "layer " << id << " drew " << count << " times in frames without change";
    }
}

//==============================================================================
TEST (CVN0352XQVSketch, ARunningDSPMovesTheRingAndTheReadout)
{
    // ATime 250 ms on the slider's scale is a sixteenth: at 120 BPM a delay of 125 ms.
    auto processor = makeTK27Processor (48000.0, 512, { { tk27::ABTimeSync, 100 } });
    auto hub = processor->uiParams[1].read().meters;
    ASSERT_NE (hub, nullptr);
    // The rig gets a plain pointer. The local hub is declared before it and so is destroyed after
    // it, which keeps the channel alive for as long as the sketch uses it.
    SketchRig rig (hub.get(), XQSketchAudioParams::from (processor->uiParams[1].read()));
    hub->setDisabled (false);
    auto& s = *rig.sketch;
    auto& viz = *s.delayVizA;
    rig.copyFrom (*processor);

    double phase = 0.0;
    int due = 0;
    const auto frames = [&] (int n, float amplitude)
    {
        for (int f = 0; f < n; ++f)
        {
            // As in real time: 800 samples a frame at 48 kHz, in blocks of 512.
            due += 800;
            for (; due >= 512; due -= 512)
                play (*processor, amplitude, 1, 512, phase);
            // Order matters within a frame: the audio comes first, then the parameter values, then
            // the meter messages, and the sketch's frame last, so that it draws what this frame's
            // blocks published.
            rig.copyFrom (*processor);
            hub->dispatch();
            rig.frame();
        }
    };

    frames (60, 0.5f);
    ASSERT_TRUE (viz.drawnStateValid);
    // The tap record begins with the ends of the slider's range in real time. At 120 BPM the real
    // time is half the slider's, so 125 and 1000 become 62.5 and 500 ms. A delay of 125 ms then
    // lies at (125 - 62.5) / 437.5 = 1/7 of the range, just where 250 lies on the slider.
    EXPECT_NEAR (viz.tapInfo[0], 62.5f, 1e-3);
    EXPECT_NEAR (viz.tapInfo[1], 500.0f, 1e-3);
    EXPECT_NEAR (viz.drawnState[0], sliderX (250.0), 0.05) << "the ring on the line's time";
    EXPECT_NEAR (viz.drawnState[0], viz.marker->x, 0.05) << "and on its marker";
    EXPECT_NEAR (viz.drawnState[5], 39.0f, 1e-4);
    EXPECT_NEAR (s.delayReadout->readoutValues[0], 125.0f, 0.05f);
    EXPECT_NEAR (s.delayReadout->readoutValues[1], 250.0f, 0.05f) << "B Time 500 at 120 BPM";
    EXPECT_EQ (s.delayReadout->text (0), "125ms");
    const float loudGlow = viz.drawnState[2];
    EXPECT_GT (loudGlow, 0.5f) << "a loud delayed signal glows";

    // A quiet input: a smaller glow.
    frames (120, 0.02f);
    // The input falls from 0.5 to 0.02, a factor of 25, so the glow must drop below a tenth of the
    // loud one while the level ring stays visible.
    EXPECT_LT (viz.drawnState[2], loudGlow * 0.1f);
    EXPECT_GT (viz.drawnState[1], 0.0f);

    // Silence: the level ring goes, and with the tap on its marker, the ring altogether.
    frames (200, 0.0f);
    // Exact zeros: the fade has to finish and not linger at a tiny value, which could keep the
    // layer redrawing.
    EXPECT_EQ (viz.drawnState[1], 0.0f);
    EXPECT_EQ (viz.drawnState[3], 0.0f);

    // A new time with glide: the ring travels while the marker is already there.
    processor->getParameterPointer (tk27::GlideOnOff)->setValue (1.0f);
    processor->getParameterPointer (tk27::GlideTime)->setValue (tk27::product().toNormalised (tk27::GlideTime, 500.0f));
    // Two frames let the DSP take up the glide settings before the time changes.
    frames (2, 0.5f);
    processor->getParameterPointer (tk27::ATime)->setValue (tk27::product().toNormalised (tk27::ATime, 750.0f));
    frames (10, 0.5f);
    // After ten frames, a sixth of a second, the marker is already at x of about 191.4, while the
    // ring must still be at least two units from both its start at 61.9 and that target.
    EXPECT_NEAR (viz.marker->x, sliderX (750.0), 2e-3);
    EXPECT_GT (viz.drawnState[0], sliderX (250.0) + 2.0) << "on its way";
    EXPECT_LT (viz.drawnState[0], sliderX (750.0) - 2.0);
    EXPECT_EQ (viz.drawnState[3], 1.0f) << "fully shown while away from the marker";
    // 750 on the slider is 375 ms at 120 BPM. The read-out has to show this target at once,
    // although the tap itself is still moving.
    EXPECT_NEAR (s.delayReadout->readoutValues[0], 375.0f, 0.05f) << "the read-out shows the time set";
    float last = viz.drawnState[0];
    // Ninety frames are one and a half seconds, enough for the glide to end and the ring to meet
    // its marker again.
    frames (90, 0.5f);
    EXPECT_GT (viz.drawnState[0], last);
    EXPECT_NEAR (viz.drawnState[0], sliderX (750.0), 0.05) << "and arrives";
}
