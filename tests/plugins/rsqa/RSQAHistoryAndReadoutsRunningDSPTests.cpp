// RSQA's gain-reduction history, its numbers and the numeric display on a running DSP
// (48 kHz, blocks of 512, stereo; Threshold -24 dB; a 1 kHz tone stepping between -30 and
// -3 dBFS every 250 ms), fed through its meter channel frame by frame as in real time, the
// history's clock the audio's time; in HQ too; then silence, after which nothing is drawn
// again (the numbers with the once-a-second redraw of everything).

#include "RSQALayerRig.h"
#include "RSQATestSketch.h"

#include "plugins/rsqa/CVN0347GRDisplay.h"
#include "plugins/rsqa/CVN0347GainDelta.h"
#include "plugins/rsqa/CVN0347NumericDisplay.h"
#include "plugins/rsqa/CVNGRHistory.h"
#include "support/RealTimeProbe.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

using namespace corvane::test;
using namespace corvane::test::rsqalayers;
using namespace rsqa;

namespace
{
    float pointOf (const MeterData& d) { return dynamic_cast<const SharedMeterTypes::DataPoint<float>&> (d).value; }

    /** The layers as RSQA's panel subscribes them, with the test's records of what the DSP
        sent beside them. */
    struct Panel
    {
        explicit Panel (RunningRSQA& r) : running (r), hub (r.meters()), audio (r.audio())
        {
            const auto& product = rsqa::product();
            history = std::make_shared<CVNGRHistory> (product, 0, false, CVNRange<float> { -32.0f, 0.0f });
            history->setOptions (rsqasketch::panelHistoryOptions());
            history->setOptions ({ { CVNGRHistory::displayRange, CVNRange<float> { -80.0f, 0.0f } } });
            history->clock = [this] { return 100.0 + seconds; };
            gr = std::make_shared<CVN0347GRDisplay> (product, 2);
            delta = std::make_shared<CVN0347GainDelta> (product, 5);
            numbers = std::make_shared<CVN0347NumericDisplay> (product, 8);
            numbers->setReadout (1, true); // long-term loudness: it moves while the tone plays

            running.subscribe (*hub, MakeupDeltaMeter, 0, [this] (const MeterData& d)
            {
                delta->onMeterData (d);
                lastDelta = pointOf (d);
            });
            running.subscribe (*hub, HeldGainReductionMeter, 0, [this] (const MeterData& d)
            {
                gr->onMeterData (d);
                lastHeld = pointOf (d);
            });
            running.subscribe (*hub, CompressorGainReductionMeter, 0, [this] (const MeterData& d)
            {
                history->onMeterData (d);
                lastReduction = pointOf (d);
                deepest = std::min (deepest, lastReduction);
            });
            running.subscribe (*hub, ReadoutMeter, 0, [this] (const MeterData& d)
            {
                numbers->onMeterData (d);
                const auto& a = dynamic_cast<const SharedMeterTypes::DataArray<float>&> (d);
                for (uint32_t i = 0; i < std::min<uint32_t> (a.count, 12); ++i)
                    lastReadouts[i] = a.values[i];
                ++readoutPayloads;
            });
            hub->setDisabled (false);

            for (CVNSketch* layer : std::initializer_list<CVNSketch*> { history.get(), gr.get(), delta.get(), numbers.get() })
                drivers.push_back (std::make_unique<LayerDriver> (*layer));
        }

        ~Panel() { hub->unsubscribeAll(); }

        /** Frames at 60 a second with each frame's audio played first: a tone whose amplitude
            the callback gives for the time in seconds. Every 60th frame redraws everything,
            as the sketch does once a second. */
        void run (int frames, const std::function<float (double)>& amplitude)
        {
            for (int f = 0; f < frames; ++f)
            {
                for (due += running.sampleRate / 60.0; due >= running.blockSize; due -= running.blockSize)
                {
                    running.play (amplitude (seconds));
                    seconds += running.blockSize / running.sampleRate;
                }
                hub->dispatch();
                for (auto& d : drivers)
                    d->frame();
                if (++frameCount % 60 == 0)
                    for (auto& d : drivers)
                        d->layer.draw (d->surface->getCanvas(), true);
            }
        }

        RunningRSQA& running;
        std::shared_ptr<MeterMessaging> hub;
        const XQSketchAudioParams audio;
        std::shared_ptr<CVNGRHistory> history;
        std::shared_ptr<CVN0347GRDisplay> gr;
        std::shared_ptr<CVN0347GainDelta> delta;
        std::shared_ptr<CVN0347NumericDisplay> numbers;
        std::vector<std::unique_ptr<LayerDriver>> drivers;

        float lastReduction = 0.0f, lastHeld = 0.0f, lastDelta = 0.0f, deepest = 0.0f;
        std::array<float, 12> lastReadouts {};
        int readoutPayloads = 0;
        double due = 0.0, seconds = 0.0;
        int frameCount = 0;
    };

    /** -30 dBFS for the first 250 ms of every 500, -3 dBFS for the second. */
    float steps (double t) { return std::fmod (t, 0.5) < 0.25 ? decibelsToGain (-30.0f) : decibelsToGain (-3.0f); }

    /** What the three numbers and the history show against what the DSP sent. */
    void expectTheLayersFollow (Panel& panel, const char* where)
    {
        // Late in a loud step: the history on the compressor's reduction, the number on the
        // deepest one since the reset.
        EXPECT_LT (panel.lastReduction, -6.0f) << where << ": the loud step is compressed";
        EXPECT_NEAR (panel.history->currentValue, panel.lastReduction, 1.0f) << where;
        EXPECT_EQ (panel.gr->value, panel.lastHeld) << where;
        EXPECT_LE (panel.lastHeld, panel.deepest + 0.5f) << where << ": held at the deepest reduction";
        EXPECT_EQ (panel.delta->value, panel.lastDelta) << where;
        ASSERT_GT (panel.readoutPayloads, 0) << where;
        for (size_t i = 0; i < 12; ++i)
        {
            if (std::isnan (panel.lastReadouts[i]))
                continue;
            ASSERT_TRUE (panel.numbers->slots[i].has_value()) << where << " read-out " << i;
            EXPECT_EQ (*panel.numbers->slots[i], panel.lastReadouts[i]) << where << " read-out " << i;
        }
        // The trace on screen: the newest point at the left edge, at the value's height.
        ASSERT_FALSE (panel.history->screen.empty());
        EXPECT_EQ (panel.history->screen.front().fX, 0.0f);
        EXPECT_NEAR (panel.history->screen.front().fY, panel.history->valueToY (panel.history->currentValue), 1e-3f);
    }
}

TEST (RSQAHistoryAndReadoutsOnARunningDSP, FollowTheCompressorAndTheReadouts)
{
    RunningRSQA rsqa (48000.0, 512, { { Threshold, -24.0f } });
    Panel panel (rsqa);
    ASSERT_EQ (panel.audio.dspSampleRate, 48000.0);

    // Into the second half of a loud step (1.875 s).
    panel.run (113, steps);
    expectTheLayersFollow (panel, "48 kHz");
    const auto loud = panel.history->currentValue;
    const auto held = panel.gr->text();

    // Late in the quiet step after it the reduction lets go and the history rises after it,
    // gliding (a release's glide restarts with every block, so the trace trails the DSP).
    panel.run (14, steps);
    EXPECT_GT (panel.lastReduction, loud + 4.0f);
    EXPECT_GT (panel.history->currentValue, loud + 1.0f);
    EXPECT_LE (panel.history->currentValue, panel.lastReduction);
    EXPECT_EQ (panel.gr->text(), held);
    // The trace holds both: a loud dip a quarter of a second back, 63 pixels to the right.
    float deepestOnScreen = 0.0f;
    for (const auto& p : panel.history->history)
        deepestOnScreen = std::min (deepestOnScreen, p.second);
    EXPECT_LT (deepestOnScreen, loud + 1.0f);

    // Silence: every layer comes to rest, and then nothing is drawn again.
    panel.run (540, [] (double) { return 0.0f; });
    std::vector<std::vector<int>> resting;
    for (auto& d : panel.drivers)
        resting.push_back (d->redraws);
    panel.run (60, [] (double) { return 0.0f; });
    for (size_t i = 0; i < panel.drivers.size(); ++i)
        EXPECT_EQ (panel.drivers[i]->redraws, resting[i]) << "layer " << panel.drivers[i]->layer.getId() << ": 60 frames of silence redraw nothing";
    for (size_t i = 0; i < panel.drivers.size(); ++i)
        EXPECT_GT (panel.drivers[i]->totalRedraws(), 1) << "layer " << panel.drivers[i]->layer.getId() << " drew while the signal played";
    EXPECT_NEAR (panel.history->currentValue, 0.0f, 1e-3f) << "at rest, no reduction";
}

TEST (RSQAHistoryAndReadoutsOnARunningDSP, RunAtTheDSPsRateInHQ)
{
    RunningRSQA rsqa (48000.0, 512, { { Threshold, -24.0f }, { HQMode, 1.0f } });
    ASSERT_TRUE (rsqa.processor->getPublicDSP()->isActiveHQ());
    Panel panel (rsqa);
    EXPECT_EQ (panel.audio.dspSampleRate, 96000.0);
    panel.run (113, steps);
    expectTheLayersFollow (panel, "HQ");
}

TEST (RSQAHistoryAndReadoutsOnARunningDSP, DispatchAndFramesAllocateNothing)
{
    RunningRSQA rsqa (48000.0, 512, { { Threshold, -24.0f } });
    Panel panel (rsqa);
    panel.run (30, steps);
    // The meter channel's work and the layers' listeners and animation; the drawing is the
    // graphics library's, with objects of its own.
    long heap = 0;
    for (int f = 0; f < 60; ++f)
    {
        rsqa.play (steps (panel.seconds));
        panel.seconds += 512.0 / 48000.0;
        const RealTimeProbe probe;
        panel.hub->dispatch();
        for (auto& d : panel.drivers)
            d->layer.animate (XQVSketchAbstract::frameStep);
        heap += probe.counts().heap();
    }
    EXPECT_EQ (heap, 0);
}
