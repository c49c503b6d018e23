// RSQA Soft Ruve's panel on a running processor (48 kHz, blocks of 512, stereo, Soft Ruve
// Input +6 dB, a 1 kHz tone stepping between -30 and -3 dBFS every 250 ms) through its
// real meter channel and the sketch host: the soft-clip points on the clipper's envelopes,
// the read-out of each choice, the VU needle in each mode; then HQ on, which rebuilds the
// panel for the DSP's rate; then silence and a meter reset.

#include "SoftRuvePanelHost.h"

#include "framework/drawing/SharedMeterTypes.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveMeters.h"
#include "plugins/rsqa/CVNFormatReadout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

using namespace corvane::test;
using namespace rsqasoftruve;

namespace
{
    /** What the DSP sent, heard beside the panel's listeners (after them): the newest
        envelope pair and the newest point the plot took from it, each block's loudest
        envelope before and after the section, and the newest twelve read-outs. */
    struct Sent
    {
        void listen (MeterMessaging& hub, CVN0348XQVSketch& panel)
        {
            hub.addListener ({ SoftRuveMeter, 0 }, [this, curve = panel.shared.softRuveCurve] (const MeterData& d)
            {
                const auto& b = dynamic_cast<const SharedMeterTypes::CVNAudioBufferMeter<float>&> (d);
                if (b.numSamples == 0 || b.buffer.numChannels < 2 || curve->getPointCount() == 0)
                    return;
                envelope = { b.buffer.channels[0][b.numSamples - 1], b.buffer.channels[1][b.numSamples - 1] };
                const auto n = curve->getPointCount();
                point = { curve->getRing().getReadPointer (0)[n - 1], curve->getRing().getReadPointer (1)[n - 1] };
                blockPeaks = { *std::max_element (b.buffer.channels[0], b.buffer.channels[0] + b.numSamples),
                               *std::max_element (b.buffer.channels[1], b.buffer.channels[1] + b.numSamples) };
                envelopeBlock = b.numSamples;
            });
            hub.addListener ({ ReadoutMeter, 0 }, [this] (const MeterData& d)
            {
                const auto& a = dynamic_cast<const SharedMeterTypes::DataArray<float>&> (d);
                for (size_t i = 0; i < readouts.size() && i < a.count; ++i)
                    readouts[i] = a.values[i];
            });
        }

        std::pair<float, float> envelope { 0.0f, 0.0f }, point { -1.0f, -1.0f }, blockPeaks { 0.0f, 0.0f };
        uint32_t envelopeBlock = 0;
        std::array<float, 12> readouts {};
    };

    double decibels (float gain) { return 20.0 * std::log10 (std::max (gain, 1e-6f)); }

    /** The plot's axes: -60 to +10 dB over its 168 units, output upwards. */
    double xOf (double gain) { return (20.0 * std::log10 (std::max (gain, 1e-6)) + 60.0) / 70.0 * 168.0; }
    double yOf (double gain) { return 168.0 - xOf (gain); }

    const juce::String dash (juce::CharPointer_UTF8 ("\xe2\x80\x93"));
}

TEST (SoftRuvePanelOnARunningDSP, FollowsTheClipperTheReadoutsAndTheOutput)
{
    // Ref Level 0: the output's needle reads 0 at -3 dBFS, inside the scale for both steps.
    SoftRuvePanelHost running (48000.0, 512, { { SoftRuveInput, 6.0f }, { VUMeterMode, 2.0f }, { VUMeterRefLevel, 0.0f } });
    Sent sent;
    running.onBuilt = [&] (MeterMessaging& hub) { sent.listen (hub, *running.sketch()); };

    // To the end of a loud step.
    running.runUntil (1.98, toneStepAmplitude);
    auto* panel = running.sketch();
    ASSERT_NE (panel, nullptr);
    auto& s = panel->shared;
    ASSERT_EQ (s.softRuveCurve->audio.dspSampleRate, 48000.0);
    EXPECT_EQ (s.vuMeter->getMode(), 0);
    EXPECT_EQ (s.vuMeter->getReferenceLevel(), -3.0f);

    // The newest point is the newest pair of envelopes, the section's input across, its
    // output up. Loud, 3 dB over full scale after the input gain, the clipper holds the
    // output under the ceiling.
    EXPECT_NEAR (sent.point.first, xOf (sent.envelope.first), 2e-3);
    EXPECT_NEAR (sent.point.second, yOf (sent.envelope.second), 2e-3);
    const auto loudIn = decibels (sent.blockPeaks.first), loudOut = decibels (sent.blockPeaks.second);
    EXPECT_NEAR (loudIn, -3.0, 1.0);
    EXPECT_LT (loudOut, 0.1) << "under the ceiling";
    const auto loudNeedle = s.vuMeter->getNeedlePosition();

    // Readout 0: the limiter's held reduction in dB, as the DSP holds it.
    ASSERT_TRUE (s.numericDisplay->isOn());
    EXPECT_EQ (s.numericDisplay->getReadout(), 0);
    EXPECT_LT (sent.readouts[0], -0.5f);
    EXPECT_EQ (s.numericDisplay->text(), formatReadout (sent.readouts[0], 2, false));
    EXPECT_STREQ (s.numericDisplay->unitText(), "dB");

    // To the end of the quiet step: the section adds its input gain, so the trace bends
    // over at the top; the needle is lower.
    running.runUntil (2.23, toneStepAmplitude);
    EXPECT_NEAR (sent.point.first, xOf (sent.envelope.first), 2e-3);
    EXPECT_NEAR (sent.point.second, yOf (sent.envelope.second), 2e-3);
    const auto quietIn = decibels (sent.blockPeaks.first), quietOut = decibels (sent.blockPeaks.second);
    EXPECT_NEAR (quietIn, -30.0, 1.0);
    EXPECT_NEAR (quietOut - quietIn, 6.0, 1.5) << "below the knee the section adds its input gain";
    EXPECT_LT (loudOut - loudIn, quietOut - quietIn - 3.0);
    EXPECT_LT (s.vuMeter->getNeedlePosition(), loudNeedle - 0.2f);

    // Readout 1, the long-term loudness, and 2, the loudness range, as the DSP measures them.
    running.set (SoftRuveReadout, 1);
    running.run (2, toneStepAmplitude);
    EXPECT_EQ (s.numericDisplay->getReadout(), 1);
    EXPECT_STREQ (s.numericDisplay->unitText(), "LUFS");
    const auto loudness = sent.readouts[1];
    EXPECT_EQ (s.numericDisplay->text(), formatReadout (loudness, 1, false));
    EXPECT_TRUE (std::isfinite (loudness));
    EXPECT_GT (loudness, -12.0f);
    EXPECT_LT (loudness, 0.5f);
    running.set (SoftRuveReadout, 2);
    running.run (2, toneStepAmplitude);
    EXPECT_STREQ (s.numericDisplay->unitText(), "LU");
    EXPECT_EQ (s.numericDisplay->text(), formatReadout (sent.readouts[2], 1, false));

    // The needle on the limiter's gain ("LMTR") and on the distortion ("DRIVE"): each moves
    // between the ends of the steps.
    for (const auto choice : { 0.0f, 1.0f })
    {
        running.set (VUMeterMode, choice);
        const auto start = std::ceil (running.seconds / 0.5) * 0.5;
        running.runUntil (start + 0.49, toneStepAmplitude);
        const auto loud = s.vuMeter->getNeedlePosition();
        running.runUntil (start + 0.74, toneStepAmplitude);
        const auto quiet = s.vuMeter->getNeedlePosition();
        EXPECT_GT (std::abs (loud - quiet), 0.05f) << "VU Meter Mode " << choice << ": loud " << loud << ", quiet " << quiet;
    }
}

TEST (SoftRuvePanelOnARunningDSP, LoudnessReadsMinusInfinityUntilItIsMeasured)
{
    SoftRuvePanelHost running (48000.0, 512, { { SoftRuveInput, 6.0f }, { SoftRuveReadout, 1.0f } });
    running.run (4, [] (double) { return 0.0f; });
    ASSERT_NE (running.sketch(), nullptr);
    auto& display = *running.sketch()->shared.numericDisplay;
    EXPECT_EQ (display.text(), "-Inf");
    running.run (60, toneStepAmplitude);
    EXPECT_NE (display.text(), "-Inf");
}

TEST (SoftRuvePanelOnARunningDSP, HQRebuildsThePanelForTheDSPsRate)
{
    SoftRuvePanelHost running (48000.0, 512, { { SoftRuveInput, 6.0f }, { VUMeterMode, 2.0f } });
    Sent sent;
    running.onBuilt = [&] (MeterMessaging& hub) { sent.listen (hub, *running.sketch()); };
    running.run (30, toneStepAmplitude);
    ASSERT_NE (running.sketch(), nullptr);
    ASSERT_EQ (running.builds, 1);

    running.set (HQMode, 1.0f);
    // A worker builds the HQ instance, which a loaded machine may take long for.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (! (running.processor->getPublicDSP()->isActiveHQ() && running.builds == 2) && std::chrono::steady_clock::now() < deadline)
        running.run (1, toneStepAmplitude);
    ASSERT_TRUE (running.processor->getPublicDSP()->isActiveHQ());
    ASSERT_EQ (running.builds, 2) << "a new panel for the new configuration";
    auto* panel = running.sketch();
    ASSERT_NE (panel, nullptr);
    auto& s = panel->shared;
    EXPECT_EQ (s.softRuveCurve->audio.dspSampleRate, 96000.0);
    EXPECT_EQ (s.softRuveCurve->getDecimation(), 10u);
    EXPECT_EQ (s.vuMeter->getQueueCapacity(), 4096u);

    // A whole second of the steps at the DSP's rate: whole blocks, the points on the
    // envelopes, the needle on the output.
    running.run (60, toneStepAmplitude);
    EXPECT_GE (sent.envelopeBlock, 1024u / 10u) << "a whole HQ block's envelope";
    EXPECT_NEAR (sent.point.first, xOf (sent.envelope.first), 2e-3);
    EXPECT_NEAR (sent.point.second, yOf (sent.envelope.second), 2e-3);
    EXPECT_EQ (s.vuMeter->getMode(), 0);
    EXPECT_GT (s.vuMeter->getNeedlePosition(), 0.05f);
}

TEST (SoftRuvePanelOnARunningDSP, AfterTheAudioStopsAResetEmptiesTheReadoutAndTheTrailFades)
{
    SoftRuvePanelHost running (48000.0, 512, { { SoftRuveInput, 6.0f } });
    running.run (60, toneStepAmplitude);
    auto* panel = running.sketch();
    ASSERT_NE (panel, nullptr);
    auto& s = panel->shared;
    ASSERT_NE (s.numericDisplay->text(), dash);

    // The host stops: no more blocks. A press on the read-out pulses Reset Meters.
    running.set (ResetMeters, 1.0f);
    running.run (1, {});
    running.set (ResetMeters, 0.0f);
    running.run (1, {});
    EXPECT_EQ (s.numericDisplay->text(), dash);
    EXPECT_EQ (s.vuMeter->getNeedlePosition(), 0.0f);
    // The trail lives its redraws out after the last points drawn; how many frames that
    // takes depends on when the last points reached the layer, so the bound is time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (s.softRuveCurve->getFadeRedrawsLeft() > 0 && std::chrono::steady_clock::now() < deadline)
        running.run (1, {});
    EXPECT_EQ (s.softRuveCurve->getFadeRedrawsLeft(), 0) << "the trail has faded";
    EXPECT_EQ (s.numericDisplay->text(), dash) << "nothing new came";
}

TEST (SoftRuvePanelOnARunningDSP, TheSpectrumShowsTheDetectorsToneUnderTheCurve)
{
    // The emphasis page shown (the pane's first): the colour bars analyse the detector's
    // signal, whose strongest column is the tone's, and fill only what lies under the curve.
    SoftRuvePanelHost running (48000.0, 512, { { SoftRuveInput, 6.0f } });
    running.run (90, toneStepAmplitude);
    auto* panel = running.sketch();
    ASSERT_NE (panel, nullptr);
    const auto& bars = *panel->emphasis.colorBars;
    ASSERT_GT (bars.peak, 0.0f) << "the detector's blocks arrived and were analysed";
    unsigned loudest = 0;
    for (unsigned c = 0; c < bars.numColumns; ++c)
        if (bars.output[c] > bars.output[loudest])
            loudest = c;
    EXPECT_NEAR (std::log2 (bars.columnFrequency[loudest] / 1000.0f), 0.0f, 0.25f) << bars.columnFrequency[loudest] << " Hz";
    EXPECT_GT (bars.colours[loudest][3], 0.0f);
    EXPECT_FALSE (bars.getClipPath().isEmpty());
    EXPECT_GT (bars.stripDraws, 0u);
}
