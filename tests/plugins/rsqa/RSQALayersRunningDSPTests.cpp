// RSQA's meter layers on a running DSP (48 kHz, blocks of 512, stereo; Threshold -24 dB;
// a 1 kHz tone stepping between -30 and -3 dBFS every 250 ms), fed through its meter
// channel frame by frame as in real time: the sidechain meter and its indicator, the
// makeup indicator, the VU needle on the output and on the compressor's gain, the
// soft-clip points, in HQ too; then silence, after which nothing is drawn again.

#include "RSQALayerRig.h"

#include "plugins/rsqa/CVN0347SoftRuveCurve.h"
#include "plugins/rsqa/CVNLevelIndicator.h"
#include "plugins/rsqa/CVNVUMeter.h"
#include "plugins/rsqa/LevelMeterWithIndicator.h"
#include "support/RealTimeProbe.h"

#include <gtest/gtest.h>

#include <deque>

using namespace corvane::test;
using namespace corvane::test::rsqalayers;
using namespace rsqa;

namespace
{
    /** The layers as RSQA's panel subscribes them, with the test's own records of what the
        DSP sent next to them. */
    struct Panel
    {
        explicit Panel (RunningRSQA& r) : running (r), hub (r.meters()), audio (r.audio())
        {
            vu = std::make_shared<CVNVUMeter> (rsqa::product(), 6, audio);
            meter = std::make_shared<CVNLevelMeter> (rsqa::product(), 3);
            sidechain = std::make_shared<CVNLevelIndicator> (rsqa::product(), 3, audio, 0.0f);
            makeup = std::make_shared<CVNLevelIndicator> (rsqa::product(), 4, audio, 0.0f);
            makeup->setMode (CVNLevelIndicator::meanMode);
            curve = std::make_shared<CVN0347SoftRuveCurve> (rsqa::product(), 7, audio);
            record = std::make_unique<LevelMeterWithIndicator> (meter, sidechain);

            sidechainPeaks.reserve (1 << 16);
            auto* rec = record.get();
            running.subscribe (*hub, SidechainMeter, 0, [this, rec] (const MeterData& d)
            {
                rec->onMeterData (d);
                const auto& b = dynamic_cast<const SharedMeterTypes::CVNAudioBufferMeter<double>&> (d);
                double peak = 0.0;
                for (uint32_t c = 0; c < b.buffer.numChannels; ++c)
                    for (uint32_t i = 0; i < b.numSamples; ++i)
                        peak = std::max (peak, std::abs (b.buffer.channels[c][i]));
                sidechainPeaks.push_back (20.0 * std::log10 (peak));
            });
            running.subscribe (*hub, GainDeltaMeter, 0, [this] (const MeterData& d) { makeup->onMeterData (d); });
            running.subscribe (*hub, VUMeter, 0, [this] (const MeterData& d)
            {
                vu->onMeterData (d);
                // The needle's reference: a double-precision one-pole on the squares of the
                // channels' largest magnitude (levels) or smallest value (gains).
                const auto& b = dynamic_cast<const SharedMeterTypes::CVNAudioBufferMeter<float>&> (d);
                for (uint32_t i = 0; i < b.numSamples; ++i)
                {
                    double v = gains ? 1e9 : 0.0;
                    for (uint32_t c = 0; c < b.buffer.numChannels; ++c)
                        v = gains ? std::min (v, (double) b.buffer.channels[c][i]) : std::max (v, std::abs ((double) b.buffer.channels[c][i]));
                    vuState = v * v + (vuState - v * v) * vuFactor;
                }
            });
            running.subscribe (*hub, SoftRuveMeter, 0, [this] (const MeterData& d)
            {
                curve->onEnvelopeData (d);
                const auto& b = dynamic_cast<const SharedMeterTypes::CVNAudioBufferMeter<float>&> (d);
                if (b.numSamples == 0 || curve->getPointCount() == 0)
                    return;
                lastEnvelope = { b.buffer.channels[0][b.numSamples - 1], b.buffer.channels[1][b.numSamples - 1] };
                lastPoint = { curve->getRing().getReadPointer (0)[curve->getPointCount() - 1],
                              curve->getRing().getReadPointer (1)[curve->getPointCount() - 1] };
            });
            running.subscribe (*hub, SoftRuveMeter, 1, [this] (const MeterData& d) { curve->onPeakData (d); });
            hub->setDisabled (false);

            for (CVNSketch* layer : std::initializer_list<CVNSketch*> { vu.get(), meter.get(), sidechain.get(), makeup.get(), curve.get() })
                drivers.push_back (std::make_unique<LayerDriver> (*layer));
            vuFactor = std::exp (-4.605171 / (audio.dspSampleRate * 0.3));
        }

        ~Panel() { hub->unsubscribeAll(); }

        /** Frames at 60 a second with the audio of each frame played first: a tone whose
            amplitude the callback gives for the time in seconds. */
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
            }
        }

        /** The VU needle the reference gives in the meter's current scale. */
        double referenceNeedle() const
        {
            const auto [low, high] = vu->getRange();
            return std::clamp ((std::pow (std::sqrt (vuState), (double) vu->getExponent()) - low) / (high - low), 0.0, 1.0);
        }

            RunningRSQA& running;
        std::shared_ptr<MeterMessaging> hub;
        const XQSketchAudioParams audio;
        std::shared_ptr<CVNVUMeter> vu;
        std::shared_ptr<CVNLevelMeter> meter;
        std::shared_ptr<CVNLevelIndicator> sidechain, makeup;
        std::shared_ptr<CVN0347SoftRuveCurve> curve;
        std::unique_ptr<LevelMeterWithIndicator> record;
        std::vector<std::unique_ptr<LayerDriver>> drivers;

        std::vector<double> sidechainPeaks;
        bool gains = false;
        double vuState = 0.0, vuFactor = 0.0;
        std::pair<float, float> lastEnvelope { 0.0f, 0.0f }, lastPoint { 0.0f, 0.0f };
        double due = 0.0, seconds = 0.0;
    };

    /** -30 dBFS for the first 250 ms of every 500, -3 dBFS for the second. */
    float steps (double t) { return std::fmod (t, 0.5) < 0.25 ? decibelsToGain (-30.0f) : decibelsToGain (-3.0f); }

    double xOf (double gain) { return (20.0 * std::log10 (std::max (gain, 1e-6)) + 60.0) / 70.0 * 168.0; }
    double yOf (double gain) { return 168.0 - xOf (gain); }
}

TEST (RSQALayersOnARunningDSP, FollowTheSidechainTheOutputTheCompressorAndTheClipper)
{
    RunningRSQA rsqa (48000.0, 512, { { Threshold, -24.0f }, { VUMeterMode, (float) outputLevelMode }, { VUMeterRefLevel, -18.0f } });
    Panel panel (rsqa);
    ASSERT_EQ (panel.audio.dspSampleRate, 48000.0);
    // The panel's choice for "OUT": the VU scale at Ref Level - 3.
    panel.vu->setMode (0);
    panel.vu->setReferenceLevel (-21.0f);
    panel.vu->resetMeters();

    // Into the second half of a loud step (1.875 s), then of a quiet one (2.125 s).
    panel.run (113, steps);
    ASSERT_FALSE (panel.sidechainPeaks.empty());
    // The sidechain meter's target is the newest block's peak.
    EXPECT_NEAR (panel.meter->targetLevel, panel.sidechainPeaks.back(), 1e-3);
    EXPECT_NEAR (panel.meter->targetLevel, -3.0, 1.5) << "the loud tone through the sidechain filter";
    // The indicator: the loudest block of the last 1.5 s, on Threshold's step.
    EXPECT_NEAR (panel.sidechain->getValue(), -3.0, 1.5);
    EXPECT_NEAR (panel.sidechain->getDisplayedPosition(), (panel.sidechain->getValue() + 60.0f) / 60.0f, 0.02f);
    EXPECT_NEAR (panel.sidechain->getAlpha(), 1.0f, 0.01f);
    // The needle on the output.
    EXPECT_NEAR (panel.vu->getNeedlePosition(), panel.referenceNeedle(), 1e-3);
    const float loudNeedle = panel.vu->getNeedlePosition();
    // The newest soft-clip point is the newest envelope pair on the plot.
    EXPECT_NEAR (panel.lastPoint.first, xOf (panel.lastEnvelope.first), 2e-3);
    EXPECT_NEAR (panel.lastPoint.second, yOf (panel.lastEnvelope.second), 2e-3);
    const float loudX = panel.lastPoint.first;
    EXPECT_LE (panel.lastPoint.second, 168.0f - loudX + 1.0f) << "the section takes level away, never adds it";
    // The makeup indicator: the compressor's mean gain delta.
    EXPECT_GT (panel.makeup->getValue(), 1.0f);
    EXPECT_NEAR (panel.makeup->getAlpha(), 1.0f, 0.01f);

    panel.run (15, steps);
    EXPECT_NEAR (panel.meter->targetLevel, panel.sidechainPeaks.back(), 1e-3);
    EXPECT_NEAR (panel.meter->targetLevel, -30.0, 1.5) << "the quiet tone";
    EXPECT_NEAR (panel.sidechain->getValue(), -3.0, 1.5) << "the window still holds loud blocks";
    EXPECT_NEAR (panel.vu->getNeedlePosition(), panel.referenceNeedle(), 1e-3);
    EXPECT_LT (panel.vu->getNeedlePosition(), loudNeedle - 0.2f);
    EXPECT_LT (panel.lastPoint.first, loudX - 12.0f) << "quieter input lies to the left";

    // "COMP": the compressor's gain on the gain-reduction scale.
    rsqa.set (VUMeterMode, (float) compressorGainReductionMode);
    panel.run (1, steps);
    panel.vu->setMode (2);
    panel.vu->resetMeters();
    panel.gains = true;
    panel.vuState = 0.0;
    panel.run (105, steps); // to 3.9 s: late in a loud step
    EXPECT_NEAR (panel.vu->getNeedlePosition(), panel.referenceNeedle(), 1e-3);
    EXPECT_LT (panel.vu->getNeedlePosition(), 0.8f) << "the loud step is compressed";
    EXPECT_EQ (panel.vu->getLampLevel(), 0.0f);

    // Silence: the layers come to rest (the gain delta behind the makeup marker follows the
    // DSP's slow levels for some 7 s), and then nothing is drawn again.
    panel.run (540, [] (double) { return 0.0f; });
    std::vector<std::vector<int>> resting;
    for (auto& d : panel.drivers)
        resting.push_back (d->redraws);
    panel.run (60, [] (double) { return 0.0f; });
    for (size_t i = 0; i < panel.drivers.size(); ++i)
        EXPECT_EQ (panel.drivers[i]->redraws, resting[i]) << "layer " << panel.drivers[i]->layer.getId() << ": 60 frames of silence redraw nothing";
    for (size_t i = 0; i < panel.drivers.size(); ++i)
        EXPECT_GT (panel.drivers[i]->totalRedraws(), 1) << "layer " << i << " drew while the signal played";
}

TEST (RSQALayersOnARunningDSP, RunAtTheDSPsRateInHQ)
{
    RunningRSQA rsqa (48000.0, 512, { { Threshold, -24.0f }, { VUMeterMode, (float) outputLevelMode }, { HQMode, 1.0f } });
    ASSERT_TRUE (rsqa.processor->getPublicDSP()->isActiveHQ());
    Panel panel (rsqa);
    EXPECT_EQ (panel.audio.dspSampleRate, 96000.0);
    EXPECT_EQ (panel.audio.dspBlockSize, 1024u);
    EXPECT_EQ (panel.curve->getDecimation(), 10u);
    EXPECT_EQ (panel.vu->getQueueCapacity(), 4096u);
    panel.vu->setMode (0);
    panel.vu->setReferenceLevel (-21.0f);
    panel.vu->resetMeters();

    panel.run (113, steps);
    EXPECT_NEAR (panel.vu->getNeedlePosition(), panel.referenceNeedle(), 1e-3) << "every sample at 96 kHz";
    EXPECT_NEAR (panel.meter->targetLevel, -3.0, 1.5);
    EXPECT_NEAR (panel.lastPoint.first, xOf (panel.lastEnvelope.first), 2e-3);
    EXPECT_NEAR (panel.lastPoint.second, yOf (panel.lastEnvelope.second), 2e-3);
    // The sidechain blocks cover the audio's time at the DSP's rate: 12 blocks of 125 ms
    // have closed in 1.875 s, so the indicator shows.
    EXPECT_NEAR (panel.sidechain->getValue(), -3.0, 1.5);
}

TEST (RSQALayersOnARunningDSP, DispatchAndFramesAllocateNothing)
{
    RunningRSQA rsqa (48000.0, 512, { { Threshold, -24.0f }, { VUMeterMode, (float) outputLevelMode } });
    Panel panel (rsqa);
    panel.run (30, steps);
    // The meter channel's own work and the layers' listeners and animation, without the
    // drawing (which the graphics library does with objects of its own).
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
