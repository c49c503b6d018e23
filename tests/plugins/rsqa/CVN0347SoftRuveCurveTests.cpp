// The soft-clip plot: its sizes from the DSP's rate and block, where levels land, the
// ring's overflow, silence as a finite point, the peak bars and their fall, the trace's
// redraws while points come and while its trail fades, and its pictures at 1x and 2x.

#include "RSQALayerRig.h"

#include "plugins/rsqa/CVN0347SoftRuveCurve.h"
#include "plugins/rsqa/RSQALayout.h"
#include "support/RealTimeProbe.h"

#include <gtest/gtest.h>

#include <limits>

using namespace corvane::test;
using namespace corvane::test::rsqalayers;

namespace
{
    constexpr float W = 168.0f, H = 168.0f;

    std::shared_ptr<CVN0347SoftRuveCurve> makeCurve (double rate = 48000.0, uint32_t block = 512)
    {
        return std::make_shared<CVN0347SoftRuveCurve> (rsqa::product(), 7, audioParams (rate, block));
    }

    /** x of an input level and y of an output level on the plot (-60..+10 dB over the layer). */
    double xOf (double dB) { return (dB + 60.0) / 70.0 * W; }
    double yOf (double dB) { return H - (dB + 60.0) / 70.0 * H; }

    /** Envelope payload: before and after, in dB (nan for a literal zero level). */
    SharedMeterTypes::CVNAudioBufferMeter<float> envelopes (const std::vector<float>& beforeDB, const std::vector<float>& afterDB)
    {
        const auto gain = [] (float dB) { return std::isnan (dB) ? 0.0f : decibelsToGain (dB); };
        std::vector<std::vector<float>> channels (2);
        for (auto v : beforeDB)
            channels[0].push_back (gain (v));
        for (auto v : afterDB)
            channels[1].push_back (gain (v));
        return audioBlock<float> (channels);
    }

    /** n points from (in0, out0) dB to (in1, out1) dB. */
    SharedMeterTypes::CVNAudioBufferMeter<float> ramp (unsigned n, float in0, float out0, float in1, float out1)
    {
        std::vector<float> a (n), b (n);
        for (unsigned i = 0; i < n; ++i)
        {
            const float t = n > 1 ? (float) i / (float) (n - 1) : 0.0f;
            a[i] = in0 + (in1 - in0) * t;
            b[i] = out0 + (out1 - out0) * t;
        }
        return envelopes (a, b);
    }

    /** The row with the most coverage in a column. */
    int brightestRow (const Pixels& p, int x)
    {
        int best = 0, row = -1;
        for (int y = 0; y < p.height; ++y)
            if (p.alpha (x, y) > best)
            {
                best = p.alpha (x, y);
                row = y;
            }
        return row;
    }
}

TEST (CVN0347SoftRuveCurve, SizesItsRingFromTheDSPsRateAndBlock)
{
    const struct
    {
        double rate;
        uint32_t block;
        unsigned m, c, capacity;
    } cases[] {
        { 48000.0, 512, 5, 160, 320 },  { 44100.0, 512, 5, 147, 294 }, { 96000.0, 512, 10, 160, 320 },
        { 48000.0, 4096, 5, 160, 980 }, { 96000.0, 1024, 10, 160, 320 }, // HQ at 48 kHz: twice the rate and the block
    };
    for (const auto& c : cases)
    {
        auto curve = makeCurve (c.rate, c.block);
        EXPECT_EQ (curve->getDecimation(), c.m) << c.rate << " " << c.block;
        EXPECT_EQ (curve->getPointsPerFrame(), c.c) << c.rate << " " << c.block;
        EXPECT_EQ (curve->getCapacity(), c.capacity) << c.rate << " " << c.block;
    }
    EXPECT_THROW (makeCurve (0.0, 512), std::invalid_argument);
    EXPECT_EQ (makeCurve()->getId(), 7);
}

TEST (CVN0347SoftRuveCurve, PlacesLevelsOnThePlotAndHoldsSilenceAsAFinitePoint)
{
    auto curve = makeCurve();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    curve->onEnvelopeData (envelopes ({ 0.0f, -60.0f, 10.0f, -30.0f, -12.0f, nan, 40.0f }, { 0.0f, -60.0f, 10.0f, -30.0f, -3.0f, nan, -200.0f }));
    ASSERT_EQ (curve->getPointCount(), 7u);
    const auto* x = curve->getRing().getReadPointer (0);
    const auto* y = curve->getRing().getReadPointer (1);
    const double expected[][2] {
        { 144.0, 24.0 },            // 0 dB in and out: the plot's corner
        { 0.0, H },                 // -60 dB: the origin
        { W, 0.0 },                 // +10 dB: the layer's far corner
        { 72.0, 96.0 },             // equal levels lie on the diagonal
        { xOf (-12.0), yOf (-3.0) },
        { xOf (-120.0), yOf (-120.0) }, // silence: held at -120 dB, off the plot but finite
        { xOf (40.0), yOf (-120.0) },   // no clamping to the layer
    };
    for (unsigned i = 0; i < 7; ++i)
    {
        EXPECT_NEAR (x[i], expected[i][0], 2e-3) << i;
        EXPECT_NEAR (y[i], expected[i][1], 2e-3) << i;
    }

    // Literal zeros, NaN and infinity: every point stays finite.
    std::vector<std::vector<float>> odd { std::vector<float> (50, 0.0f), std::vector<float> (50, 0.0f) };
    odd[0][3] = nan;
    odd[1][4] = std::numeric_limits<float>::infinity();
    odd[0][5] = -1.0f;
    curve->onEnvelopeData (audioBlock<float> (odd));
    for (unsigned i = 0; i < curve->getPointCount(); ++i)
        ASSERT_TRUE (std::isfinite (x[i]) && std::isfinite (y[i])) << i;

    // One channel is no envelope pair.
    curve->onEnvelopeData (audioBlock<float> ({ std::vector<float> (10, 0.5f) }));
    EXPECT_EQ (curve->getPointCount(), 57u);
}

TEST (CVN0347SoftRuveCurve, AFullRingDropsItsOldestPoints)
{
    auto curve = makeCurve(); // 320 points
    curve->onEnvelopeData (ramp (200, -50.0f, -50.0f, -50.0f, -50.0f));
    curve->onEnvelopeData (ramp (200, -10.0f, -10.0f, -10.0f, -10.0f));
    ASSERT_EQ (curve->getPointCount(), 320u);
    const auto* x = curve->getRing().getReadPointer (0);
    EXPECT_NEAR (x[0], xOf (-50.0), 1e-3) << "80 of the first 200 went";
    EXPECT_NEAR (x[119], xOf (-50.0), 1e-3);
    EXPECT_NEAR (x[120], xOf (-10.0), 1e-3);
    EXPECT_NEAR (x[319], xOf (-10.0), 1e-3);

    // One delivery longer than the ring keeps its first 320 points.
    auto second = makeCurve();
    second->onEnvelopeData (ramp (400, -60.0f, -60.0f, -20.0f, -20.0f));
    ASSERT_EQ (second->getPointCount(), 320u);
    const auto* x2 = second->getRing().getReadPointer (0);
    EXPECT_NEAR (x2[0], xOf (-60.0), 1e-3);
    EXPECT_NEAR (x2[319], xOf (-60.0 + 40.0 * 319.0 / 399.0), 1e-3);
}

TEST (CVN0347SoftRuveCurve, PeakBarsJumpUpAndFall40dBASecond)
{
    auto curve = makeCurve();
    const auto peaks = [&] (float before, float after)
    {
        curve->onPeakData (floats ({ before, after }));
        curve->animate (XQVSketchAbstract::frameStep);
    };
    peaks (1.0f, decibelsToGain (-61.0f));
    EXPECT_NEAR (curve->barEnds().fX, 144.0f, 1e-3f) << "0 dB: the plot's edge";
    EXPECT_EQ (curve->barEnds().fY, H) << "below -60 dB: no vertical bar";
    peaks (decibelsToGain (10.0f), decibelsToGain (-6.0f));
    EXPECT_NEAR (curve->barEnds().fX, W, 1e-3f);
    EXPECT_NEAR (curve->barEnds().fY, yOf (-6.0), 1e-3f);
    peaks (decibelsToGain (20.0f), 1.0f);
    EXPECT_EQ (curve->barEnds().fX, W) << "held at the layer's edge";

    // From 0 dB towards nothing: -40 dB after 60 frames.
    curve = makeCurve();
    peaks (1.0f, 1.0f);
    curve->onPeakData (floats ({ 0.0f, 0.0f }));
    for (int f = 0; f < 60; ++f)
        curve->animate (XQVSketchAbstract::frameStep);
    EXPECT_NEAR (curve->getDisplayedInputPeak(), 0.01f, 1e-5f);
    EXPECT_NEAR (curve->getDisplayedOutputPeak(), 0.01f, 1e-5f);

    // Broken payloads are not taken.
    for (const auto& broken : std::vector<std::vector<float>> { { 0.5f }, { std::numeric_limits<float>::quiet_NaN(), 0.5f }, { 0.5f, -1.0f },
                                                                { 0.5f, std::numeric_limits<float>::infinity() } })
        curve->onPeakData (floats (broken));
    curve->animate (XQVSketchAbstract::frameStep);
    EXPECT_LT (curve->getDisplayedInputPeak(), 0.01f);

    // A reset empties the ring and lays the bars down.
    curve->onEnvelopeData (ramp (100, -20.0f, -20.0f, -10.0f, -10.0f));
    curve->resetMeters();
    EXPECT_EQ (curve->getPointCount(), 0u);
    EXPECT_EQ (curve->barEnds().fX, 0.0f);
    EXPECT_EQ (curve->barEnds().fY, H);
}

TEST (CVN0347SoftRuveCurve, RedrawsTheTraceWhilePointsReachThePlotOrItsTrailFades)
{
    auto curve = makeCurve();
    LayerDriver driver (*curve);
    driver.frame();
    ASSERT_EQ (driver.redraws, (std::vector<int> { 1, 1, 1 }));

    // A sixtieth of a second of points on the plot every frame: the trace redraws each time.
    for (int f = 0; f < 30; ++f)
    {
        curve->onEnvelopeData (ramp (160, -40.0f, -40.0f, -5.0f, -8.0f));
        driver.frame();
    }
    EXPECT_EQ (driver.redraws[1], 31);
    EXPECT_EQ (driver.redraws[0], 1) << "the frame stays";
    EXPECT_EQ (curve->getPointCount(), 0u);

    // Silence, pushed every block: its points are taken without drawing, and the trail
    // fades out over 121 redraws, then nothing is drawn.
    const auto silence = envelopes (std::vector<float> (102, std::numeric_limits<float>::quiet_NaN()),
                                    std::vector<float> (102, std::numeric_limits<float>::quiet_NaN()));
    int frame = 0;
    const int before = driver.redraws[1];
    for (; frame < 200 && curve->getFadeRedrawsLeft() > 0; ++frame)
    {
        curve->onEnvelopeData (silence);
        curve->onEnvelopeData (silence);
        driver.frame();
    }
    EXPECT_EQ (driver.redraws[1] - before, CVN0347SoftRuveCurve::fadeRedraws);
    const auto faded = driver.totalRedraws();
    for (int f = 0; f < 60; ++f)
    {
        curve->onEnvelopeData (silence);
        curve->onEnvelopeData (silence);
        curve->onPeakData (floats ({ 0.0f, 0.0f }));
        driver.frame();
    }
    EXPECT_EQ (driver.totalRedraws(), faded) << "an idle plot draws nothing";
    EXPECT_LT (curve->getPointCount(), curve->getPointsPerFrame());

    // The faded trail is gone from the picture (inside the plot's shadowed frame).
    const auto p = driver.picture();
    double trace = 0;
    for (int y = 30; y < p.height - 6; ++y)
        for (int x = 6; x < 138; ++x)
            trace += p.alpha (x, y);
    EXPECT_LT (trace / 255.0, 2.0) << "less than two pixels' worth left";
}

TEST (CVN0347SoftRuveCurve, TheTraceLiesOnThePlotAtEveryScale)
{
    // A horizontal line at -20 dB out from -50 to -5 dB in, as a hard ceiling draws it.
    for (const bool dark : { false, true })
    for (const bool saturation : { false, true })
        for (const float scale : { 1.0f, 2.0f })
        {
            auto curve = makeCurve();
            curve->setDarkMode (dark);
            curve->saturation = saturation;
            LayerDriver driver (*curve, scale);
            for (int f = 0; f < 40; ++f)
            {
                curve->onEnvelopeData (ramp (160, -50.0f, -20.0f, -5.0f, -20.0f));
                curve->onPeakData (floats ({ decibelsToGain (-5.0f), decibelsToGain (-20.0f) }));
                driver.frame();
            }
            const auto p = driver.picture();
            savePicture (p, std::string ("softclip-ceiling-") + (dark ? "dark-" : "light-") + (saturation ? "saturation-" : "")
                                + std::to_string ((int) scale) + "x",
                         dark ? 0xff2a2c35 : 0xfff2f2f2);
            for (const double input : { -40.0, -25.0, -10.0 })
            {
                const int x = (int) (xOf (input) * scale);
                EXPECT_NEAR (brightestRow (p, x), yOf (-20.0) * scale, 1.0 + scale) << "at " << input << " dB in, " << scale << "x";
            }
            // As sharp as at 1x: the lit line is about as many device pixels thick as the
            // scale, not smeared over more.
            const int x = (int) (xOf (-25.0) * scale);
            int thick = 0;
            for (int y = 0; y < p.height; ++y)
                thick += p.alpha (x, y) > 128 ? 1 : 0;
            EXPECT_GE (thick, (int) scale);
            EXPECT_LE (thick, (int) (3 * scale)) << scale << "x";

            // The lit segment in the definition's colour with saturation on, else "alt".
            const auto& d = rsqa::sketchDefinitions.at (7);
            const auto& alt = d.namedColours.at ("alt");
            const int y = brightestRow (p, x);
            const float a = p.alpha (x, y) / 255.0f;
            const float r = p.red (x, y) / 255.0f / a, b = p.blue (x, y) / 255.0f / a;
            const size_t theme = dark ? 3 : 0;
            EXPECT_NEAR (r, saturation ? d.colour.red : alt[theme], 0.06f);
            EXPECT_NEAR (b, saturation ? d.colour.blue : alt[theme + 2], 0.06f);

            // The peak bars along the bottom and left edges.
            EXPECT_GT (p.alpha ((int) (xOf (-30.0) * scale), p.height - 1), 30);
            EXPECT_GT (p.alpha (0, (int) (yOf (-30.0) * scale)), 30);
            EXPECT_LT (p.alpha ((int) (xOf (-2.0) * scale), p.height - 1), 20) << "the input bar ends at -5 dB";
        }
}

TEST (CVN0347SoftRuveCurve, ListenersAndFramesAllocateNothing)
{
    auto curve = makeCurve();
    const auto block = ramp (102, -40.0f, -40.0f, -5.0f, -8.0f);
    const auto peak = floats ({ 0.5f, 0.4f });
    for (int f = 0; f < 3; ++f)
    {
        curve->onEnvelopeData (block);
        curve->onPeakData (peak);
        curve->animate (XQVSketchAbstract::frameStep);
    }
    const RealTimeProbe probe;
    for (int f = 0; f < 50; ++f)
    {
        curve->onEnvelopeData (block);
        curve->onEnvelopeData (block);
        curve->onPeakData (peak);
        curve->animate (XQVSketchAbstract::frameStep);
    }
    EXPECT_EQ (probe.counts().heap(), 0);
}

TEST (CVN0347SoftRuveCurve, DrawsTheTransferCurveAsAFadingTrailUnderTheNewestSegment)
{
    for (const bool dark : { false, true })
        for (const float scale : { 1.0f, 2.0f })
        {
            auto curve = makeCurve();
            curve->setDarkMode (dark);
            LayerDriver driver (*curve, scale);
            // A level swinging between -50 and +5 dB twice a second through a soft ceiling at
            // -6 dB, for three seconds: the trail builds up where the trace passes again.
            const auto out = [] (float in) { return in < -12.0f ? in : -12.0f + 6.0f * std::tanh ((in + 12.0f) / 6.0f); };
            const auto level = [] (int point) { return -22.5f + 27.5f * (float) std::sin (2.0 * 3.14159265358979 * 2.0 * point / 9600.0); };
            float last = 0.0f;
            for (int f = 0; f < 180; ++f)
            {
                std::vector<float> in (160), o (160);
                for (int i = 0; i < 160; ++i)
                {
                    in[(size_t) i] = level (f * 160 + i);
                    o[(size_t) i] = out (in[(size_t) i]);
                }
                last = in[80];
                curve->onEnvelopeData (envelopes (in, o));
                curve->onPeakData (floats ({ decibelsToGain (in.back()), decibelsToGain (o.back()) }));
                driver.frame();
            }
            const auto p = driver.picture();
            savePicture (p, std::string ("softclip-transfer-") + (dark ? "dark-" : "light-") + std::to_string ((int) scale) + "x",
                         dark ? 0xff2a2c35 : 0xfff2f2f2);

            // The trail lies on the diagonal where the section does nothing and bends under
            // the ceiling, dimmer than the newest segment.
            const auto alphaOn = [&] (double inDB)
            {
                const int x = (int) (xOf (inDB) * scale), y = (int) std::lround (yOf (out ((float) inDB)) * scale);
                int best = 0;
                for (int dy = -(int) scale; dy <= (int) scale; ++dy)
                    best = std::max (best, (int) p.alpha (x, y + dy));
                return best;
            };
            for (const double inDB : { -40.0, -20.0, 0.0 })
            {
                EXPECT_GT (alphaOn (inDB), 10) << inDB << " dB: the trail on the transfer curve";
                EXPECT_LT (alphaOn (inDB), 200) << inDB;
            }
            EXPECT_EQ (p.alpha ((int) (xOf (-20.0) * scale), (int) (yOf (-40.0) * scale)), 0) << "nothing off the curve";
            EXPECT_GT (alphaOn (last), 200) << "the newest segment is lit (at its middle)";
        }
}
