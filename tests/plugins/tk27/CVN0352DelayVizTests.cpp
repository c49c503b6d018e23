// A delay line's tap ring: the tap on the time slider's skewed scale, the level
// envelopes and the held peak against their closed forms, the sample queue (overflow,
// what one frame takes), the drawn ring and when it is drawn again.

#include "TK27SketchRig.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

using namespace corvane::test;

namespace
{
    constexpr float dt = XQVSketchAbstract::frameStep;
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

    /** The slider's position of a delay time by the scale's own formula, in double: the
        tap record's thirty-second and quarter stand where 125 and 1000 ms do. */
    double referencePosition (double t, double lo, double hi)
    {
        const double u = (t - lo) * 875.0 / (hi - lo) + 125.0;
        double c = std::pow (std::max (u - 125.0, 0.0) / 875.0, 0.8180679);
        if (u < 125.0)
            c += std::pow (0.1 / 875.0, 0.8180679) / 0.1 * (u - 125.0);
        return 14.5 + 233.0 * c;
    }

    struct Viz
    {
        explicit Viz (XQSketchAudioParams audio = sketchAudio()) : layer (tk27::product(), 2, audio) {}

        void tap (float thirtySecond, float quarter, float delay) { layer.receiveTapInfo (floats ({ thirtySecond, quarter, delay })); }
        void samples (const std::vector<float>& s) { layer.receiveSamples (floats (s)); }
        void constant (float value, unsigned count) { samples (std::vector<float> (count, value)); }

        /** Frames of a steady signal: one frame's worth of value before each. */
        void run (float value, int frames)
        {
            for (int i = 0; i < frames; ++i)
            {
                constant (value, layer.samplesPerFrame (dt));
                layer.animate (dt);
            }
        }

        CVN0352DelayViz layer;
    };

    /** The pixel's alpha at a distance from (cx, cy) along +x. */
    uint8_t alphaAt (const Pixels& p, float cx, float cy, float distance)
    {
        return p.alpha ((int) std::floor (cx + distance), (int) std::floor (cy));
    }
}

TEST (CVN0352DelayViz, IsARasterLayerUnderEverything)
{
    Viz v;
    EXPECT_EQ (v.layer.zOrder, -10000);
    ASSERT_EQ (v.layer.drawLayers.size(), 1u);
    EXPECT_EQ (v.layer.drawLayers[0].surfaceKind, 2) << "drawn on the CPU";
    EXPECT_TRUE (v.layer.drawLayers[0].meterLayer);
    EXPECT_FALSE (v.layer.hasSamples);
    EXPECT_FALSE (v.layer.drawnStateValid);
}

TEST (CVN0352DelayViz, QueueHoldsAThirtiethOfASecondInWholeBlocks)
{
    const struct
    {
        double rate;
        uint32_t block;
        unsigned capacity, perFrame;
    } cases[] {
        { 48000.0, 512, 2048, 800 },  // 1600 samples: four blocks
        { 44100.0, 256, 1536, 735 },  // 1470: six
        { 44100.0, 333, 1665, 735 },  // 1470: five
        { 96000.0, 4096, 4096, 1600 }, // one block is more than enough
        { 48000.0, 1600, 1600, 800 },  // exactly one block
        { 48000.0, 0, 0, 800 },        // no block size: nothing is ever queued
        { 0.0, 512, 0, 0 },            // no rate
    };
    for (const auto& c : cases)
    {
        Viz v (sketchAudio (c.rate, c.block));
        EXPECT_EQ (v.layer.getFifoCapacity(), c.capacity) << c.rate << " Hz, block " << c.block;
        EXPECT_EQ (v.layer.samplesPerFrame (dt), c.perFrame) << c.rate << " Hz, block " << c.block;
    }
}

TEST (CVN0352DelayViz, TapTimesLandOnTheSlidersScale)
{
    // 120 BPM: a thirty-second lasts 62.5 ms, a quarter 500 ms.
    const struct
    {
        float lo, hi, t;
        std::optional<double> expected;
    } cases[] {
        { 62.5f, 500.0f, 62.5f, 14.5 },   // the thirty-second where 125 ms is
        { 62.5f, 500.0f, 500.0f, 247.5 }, // the quarter at the slider's end
        { 62.5f, 500.0f, 250.0f, referencePosition (250.0, 62.5, 500.0) },
        { 125.0f, 1000.0f, 437.5f, referencePosition (437.5, 125.0, 1000.0) },
        { 62.5f, 500.0f, 60.0f, referencePosition (60.0, 62.5, 500.0) }, // left of the start: straight on
        { 62.5f, 500.0f, 0.0f, referencePosition (0.0, 62.5, 500.0) },
        { 62.5f, 500.0f, 800.0f, referencePosition (800.0, 62.5, 500.0) },
        { 0.0f, 0.0f, 0.0f, std::nullopt }, // the record before any arrived
        { 500.0f, 62.5f, 100.0f, std::nullopt },
        { 62.5f, 62.5f, 62.5f, std::nullopt },
        { 62.5f, 500.0f, notANumber, std::nullopt },
    };
    for (const auto& c : cases)
    {
        Viz v;
        v.layer.tapInfo = { c.lo, c.hi, c.t };
        const auto x = v.layer.delayTimeToPosition (c.t);
        ASSERT_EQ (x.has_value(), c.expected.has_value()) << c.lo << " " << c.hi << " " << c.t;
        if (x.has_value())
        {
            // The straight part's slope comes from a difference of single-precision powers.
            EXPECT_NEAR (*x, *c.expected, std::max (2e-3, std::abs (*c.expected) * 1e-4)) << c.lo << " " << c.hi << " " << c.t;
        }
    }

    // Drawn, the tap is held at -5 left of the layer and at its width + 5 right of it.
    Viz v;
    v.layer.marker = CVN0352DelayViz::Marker { 100.0f, 39.0f };
    v.tap (62.5f, 500.0f, 40.0f);
    EXPECT_LT (*v.layer.delayTimeToPosition (40.0f), -5.0f);
    v.constant (0.5f, 800);
    v.layer.animate (dt);
    ASSERT_TRUE (v.layer.drawnStateValid);
    EXPECT_EQ (v.layer.drawnState[0], -5.0f);
    v.tap (62.5f, 500.0f, 5000.0f);
    v.layer.animate (dt);
    EXPECT_EQ (v.layer.drawnState[0], 267.0f);
}

TEST (CVN0352DelayViz, BrokenOrShortTapRecordsAreIgnored)
{
    Viz v;
    v.tap (62.5f, 500.0f, 250.0f);
    const auto good = v.layer.tapInfo;
    for (const auto& bad : std::vector<std::vector<float>> { { 1.0f, 2.0f }, { notANumber, 500.0f, 250.0f }, { 62.5f, std::numeric_limits<float>::infinity(), 1.0f }, {} })
    {
        v.layer.receiveTapInfo (floats (bad));
        EXPECT_EQ (v.layer.tapInfo, good);
    }
    SharedMeterTypes::DataPoint<float> point;
    v.layer.receiveTapInfo (point);
    EXPECT_EQ (v.layer.tapInfo, good) << "another payload is no record";
}

TEST (CVN0352DelayViz, NothingIsDrawnWithoutARangeOrAMarker)
{
    // The record before the DSP sent one (all zero) and a marker that has not been computed.
    Viz v;
    v.constant (0.5f, 800);
    v.layer.marker = CVN0352DelayViz::Marker { 100.0f, 39.0f };
    v.layer.animate (dt);
    EXPECT_FALSE (v.layer.drawnStateValid) << "no range: no position";

    v.tap (62.5f, 500.0f, 250.0f);
    v.layer.marker.reset();
    v.constant (0.5f, 800);
    v.layer.animate (dt);
    EXPECT_FALSE (v.layer.drawnStateValid) << "no marker";

    v.layer.marker = CVN0352DelayViz::Marker { 100.0f, 39.0f };
    v.layer.animate (dt);
    ASSERT_TRUE (v.layer.drawnStateValid);
    for (auto value : v.layer.drawnState)
        EXPECT_TRUE (std::isfinite (value));

    // The marker going away takes the ring with it.
    v.layer.drawLayers[0].redrawState = 0;
    v.layer.marker.reset();
    v.layer.animate (dt);
    EXPECT_FALSE (v.layer.drawnStateValid);
    EXPECT_EQ (v.layer.drawLayers[0].redrawState, 1u);
    EXPECT_EQ (SketchRig::draw (v.layer).coverage(), 0.0);
}

TEST (CVN0352DelayViz, WithoutSamplesNothingIsDrawnWhateverTheTap)
{
    Viz v;
    v.tap (62.5f, 500.0f, 250.0f);
    v.layer.marker = CVN0352DelayViz::Marker { 0.0f, 39.0f };
    for (int i = 0; i < 5; ++i)
        v.layer.animate (dt);
    EXPECT_FALSE (v.layer.drawnStateValid);
    EXPECT_EQ (SketchRig::draw (v.layer).coverage(), 0.0);
}

TEST (CVN0352DelayViz, SilenceOnTheMarkerDrawsNothingAndOffItTheSmallestRing)
{
    Viz v;
    v.tap (62.5f, 500.0f, 250.0f);
    const float x = *v.layer.delayTimeToPosition (250.0f);

    // On the marker: peak brightness and opacity 0.
    v.layer.marker = CVN0352DelayViz::Marker { x, 39.0f };
    v.run (0.0f, 3);
    ASSERT_TRUE (v.layer.drawnStateValid);
    EXPECT_EQ (v.layer.drawnState[1], 0.0f);
    EXPECT_EQ (v.layer.drawnState[3], 0.0f);
    EXPECT_EQ (v.layer.drawLayers[0].paint.getAlphaf(), 0.0f) << "composited fully transparent";
    EXPECT_EQ (SketchRig::draw (v.layer).coverage(), 0.0);

    // A pixel away (a glide on its way): opaque, the level ring at its minimum r1 = 7.
    v.layer.marker = CVN0352DelayViz::Marker { x + 1.0f, 39.0f };
    v.run (0.0f, 1);
    EXPECT_EQ (v.layer.drawnState[3], 1.0f);
    EXPECT_EQ (v.layer.drawLayers[0].paint.getAlphaf(), 1.0f);
    const auto p = SketchRig::draw (v.layer);
    EXPECT_EQ (alphaAt (p, x, 39.0f, 0.0f), 0) << "the centre stays empty";
    EXPECT_EQ (alphaAt (p, x, 39.0f, 3.5f), 0);
    EXPECT_GT (alphaAt (p, x, 39.0f, 6.0f), 200) << "the annulus from 5 to 7";
    EXPECT_GT (alphaAt (p, x, 39.0f, -6.0f), 200);
    EXPECT_EQ (alphaAt (p, x, 39.0f, 8.5f), 0);
}

TEST (CVN0352DelayViz, EnvelopesFollowTheirTimeConstants)
{
    // A steady 0.5 from silence: the squared peak rises to 99 % in 0.1 s, the RMS in 0.3 s.
    Viz v;
    v.tap (62.5f, 500.0f, 250.0f);
    v.layer.marker = CVN0352DelayViz::Marker { 0.0f, 39.0f };
    v.run (0.5f, 6); // 4800 samples, 0.1 s
    EXPECT_NEAR (v.layer.peakEnvelope, 0.25 * 0.99, 1e-4);
    EXPECT_NEAR (v.layer.rmsEnvelope, 0.25 * (1.0 - std::pow (0.01, 1.0 / 3.0)), 1e-4);
    v.run (0.5f, 12); // 0.3 s in all
    EXPECT_NEAR (v.layer.rmsEnvelope, 0.25 * 0.99, 1e-4);

    // Silence then: both fall with the slow constant, to 1 % in 0.3 s.
    const double peak0 = v.layer.peakEnvelope;
    v.run (0.0f, 18);
    EXPECT_NEAR (v.layer.peakEnvelope, peak0 * 0.01, 1e-5);

    // After long, the RMS and the peak relative to the held level sit in their windows:
    // 0.25 is -12.04 dB, the top of the RMS window; a held peak reads 45 of its 51 dB.
    Viz w;
    w.tap (62.5f, 500.0f, 250.0f);
    w.layer.marker = CVN0352DelayViz::Marker { 0.0f, 39.0f };
    w.run (0.25f, 3000);
    EXPECT_NEAR (w.layer.rmsLevel, (20.0 * std::log10 (0.25) + 45.0) / 33.0, 1e-3);
    EXPECT_NEAR (w.layer.holdLevel, 0.25, 1e-3);
    EXPECT_NEAR (w.layer.peakLevel, 45.0 / 51.0, 1e-3);

    // Silence then: the held level falls per frame (to 1 % in 300 frames) towards a peak
    // that falls per sample (the squared peak to 1 % in 0.3 s).
    double hold = w.layer.holdLevel, squared = w.layer.peakEnvelope;
    const double fall = std::exp (-std::log (100.0) / 300.0), perFrame = std::exp (-std::log (100.0) / (0.3 * 48000.0) * 800.0);
    for (int frame = 0; frame < 300; ++frame)
    {
        squared *= perFrame;
        const double peak = std::sqrt (squared);
        hold = peak + (hold - peak) * fall;
    }
    w.run (0.0f, 300);
    EXPECT_NEAR (w.layer.holdLevel, hold, hold * 1e-3);
    EXPECT_LT (w.layer.holdLevel, 0.25 * 0.0125);
}

TEST (CVN0352DelayViz, TheHeldLevelRisesFastUntilItPassesThePeakOverRootTwo)
{
    // A steady peak of 1 over a held 0.1: per frame the held level follows it with the fast
    // constant (1 % in 30 frames) while below 1/sqrt 2 of it, then with the slow one.
    Viz v;
    v.tap (62.5f, 500.0f, 250.0f);
    v.layer.marker = CVN0352DelayViz::Marker { 0.0f, 39.0f };
    v.layer.peakEnvelope = 1.0f;
    v.layer.holdLevel = 0.1f;
    const double rise = std::exp (-std::log (100.0) / 30.0), fall = std::exp (-std::log (100.0) / 300.0);
    double hold = 0.1;
    int fastFrames = 0;
    for (int frame = 0; frame < 40; ++frame)
    {
        v.constant (1.0f, 800);
        v.layer.animate (dt);
        const bool fast = 1.0 / std::sqrt (2.0) > hold;
        fastFrames += fast ? 1 : 0;
        hold = 1.0 + (hold - 1.0) * (fast ? rise : fall);
        ASSERT_NEAR (v.layer.holdLevel, hold, 1e-5) << "frame " << frame;
    }
    EXPECT_EQ (fastFrames, 8);
}

TEST (CVN0352DelayViz, AFrameTakesAtMostItsShareOfTheQueue)
{
    for (const auto& [rate, perFrame] : { std::pair { 48000.0, 800u }, std::pair { 44100.0, 735u } })
    {
        Viz v (sketchAudio (rate, 512));
        for (int b = 0; b < 3; ++b)
            v.constant (0.1f, 512);
        unsigned left = 1536;
        EXPECT_EQ (v.layer.getFifoCount(), left);
        while (left > 0)
        {
            v.layer.animate (dt);
            left -= std::min (left, perFrame);
            ASSERT_EQ (v.layer.getFifoCount(), left) << rate << ": what is left, and no more";
        }
        const float envelope = v.layer.peakEnvelope;
        v.layer.animate (dt);
        EXPECT_EQ (v.layer.peakEnvelope, envelope) << "an empty queue leaves the levels as they are";
    }
}

TEST (CVN0352DelayViz, OverflowDropsTheOldestSamples)
{
    // Five blocks of 512 into 2048 places: the first, loud one goes to make room.
    Viz v;
    v.constant (100.0f, 512);
    for (int b = 0; b < 4; ++b)
        v.constant (0.0f, 512);
    ASSERT_EQ (v.layer.getFifoCount(), 2048u);
    for (int frame = 0; frame < 3; ++frame)
        v.layer.animate (dt);
    EXPECT_EQ (v.layer.getFifoCount(), 0u);
    EXPECT_EQ (v.layer.peakEnvelope, 0.0f) << "only the silent blocks were kept";

    // The newest, loud block is never the one dropped.
    Viz n;
    for (int b = 0; b < 4; ++b)
        n.constant (0.0f, 512);
    n.constant (100.0f, 512);
    ASSERT_EQ (n.layer.getFifoCount(), 2048u);
    n.layer.animate (dt);
    EXPECT_EQ (n.layer.peakEnvelope, 0.0f);
    n.layer.animate (dt);
    n.layer.animate (dt);
    EXPECT_GT (n.layer.peakEnvelope, 1000.0f);
    n.samples ({ -1.0f });
    EXPECT_EQ (n.layer.getFifoCount(), 1u) << "room enough: nothing dropped";

    // One payload longer than the queue keeps its newest samples.
    Viz w;
    std::vector<float> longBlock (3000);
    std::iota (longBlock.begin(), longBlock.end(), 0.0f);
    w.samples (longBlock);
    EXPECT_EQ (w.layer.getFifoCount(), 2048u);
    EXPECT_TRUE (w.layer.hasSamples);

    // Which samples stay shows in the envelope: a frame of the newest 800 of a ramp whose
    // first samples are huge would be far larger had the oldest been kept.
    Viz z;
    std::vector<float> ramp (3000, 0.0f);
    std::fill (ramp.begin(), ramp.begin() + 952, 100.0f);
    z.samples (ramp);
    z.layer.animate (dt);
    EXPECT_EQ (z.layer.peakEnvelope, 0.0f) << "the 952 oldest samples were dropped";
}

TEST (CVN0352DelayViz, NonFiniteSamplesAndUnusableConfigurationsAreIgnored)
{
    Viz v;
    v.samples ({ 0.5f, notANumber, 0.5f });
    EXPECT_EQ (v.layer.getFifoCount(), 0u);
    EXPECT_FALSE (v.layer.hasSamples);
    v.samples ({ 0.5f, std::numeric_limits<float>::infinity() });
    EXPECT_EQ (v.layer.getFifoCount(), 0u);

    for (const auto& audio : { sketchAudio (48000.0, 0), sketchAudio (0.0, 512) })
    {
        Viz z (audio);
        z.tap (62.5f, 500.0f, 250.0f);
        z.layer.marker = CVN0352DelayViz::Marker { 0.0f, 39.0f };
        z.constant (0.5f, 512);
        z.layer.animate (dt);
        EXPECT_FALSE (z.layer.hasSamples);
        EXPECT_FALSE (z.layer.drawnStateValid);
        EXPECT_EQ (SketchRig::draw (z.layer).coverage(), 0.0);
    }
}

TEST (CVN0352DelayViz, OpacityIsOneAwayFromTheMarkerAndTheLevelOnIt)
{
    Viz v;
    v.tap (62.5f, 500.0f, 250.0f);
    const float x = *v.layer.delayTimeToPosition (250.0f);
    const struct
    {
        float markerOffset;
    } offsets[] { { 0.0f }, { 0.25f }, { -0.5f }, { 1.0f }, { 30.0f } };
    v.layer.marker = CVN0352DelayViz::Marker { x, 39.0f };
    v.run (0.1f, 200);
    const float s1 = v.layer.drawnState[1];
    ASSERT_GT (s1, 0.0f);
    for (const auto& o : offsets)
    {
        v.layer.marker = CVN0352DelayViz::Marker { x + o.markerOffset, 39.0f };
        v.run (0.1f, 1);
        const float expected = std::max (std::min (std::abs (o.markerOffset), 1.0f), std::pow (v.layer.drawnState[1], 0.1f));
        EXPECT_FLOAT_EQ (v.layer.drawnState[3], expected) << o.markerOffset;
        EXPECT_FLOAT_EQ (v.layer.drawLayers[0].paint.getAlphaf(), expected) << "the whole layer is composited at the opacity";
        EXPECT_TRUE (v.layer.drawLayers[0].usePaint);
    }
}

TEST (CVN0352DelayViz, RingSizesFollowTheLevels)
{
    // Drawn state set directly: (tap x, peak brightness, RMS brightness, opacity, marker).
    const struct
    {
        float s1, s2;
        float outer;  // r1
        bool glow;
    } cases[] {
        { 1.0f, 1.0f, 17.0f, true },   // r2 = 17 reaches past r1
        { 1.0f, 0.0f, 17.0f, false },  // no RMS: no glow
        { 0.5f, 0.25f, 11.0f, true },  // r2 = 8, 8 + 4 > 11
        { 0.75f, 0.25f, 14.0f, false },// r2 + 4 = 12 < 14
        { 0.0f, 0.0f, 7.0f, false },
    };
    for (bool dark : { false, true })
        for (const auto& c : cases)
        {
            Viz v;
            v.layer.setDarkMode (dark);
            v.layer.drawnState = { 100.0f, c.s1, c.s2, 1.0f, 100.0f, 38.0f };
            v.layer.drawnStateValid = true;
            const auto p = SketchRig::draw (v.layer);
            const float cx = 100.0f, cy = 38.0f;
            if (! c.glow)
            {
                EXPECT_EQ (alphaAt (p, cx, cy, 2.0f), 0) << "the centre stays empty " << c.s1;
            }
            EXPECT_EQ (alphaAt (p, cx, cy, 5.5f), 255) << c.s1;
            EXPECT_GT (alphaAt (p, cx, cy, c.outer - 1.0f), 200) << c.s1;
            if (! c.glow)
            {
                EXPECT_EQ (alphaAt (p, cx, cy, c.outer + 1.5f), 0) << c.s1;
            }
            else
            {
                EXPECT_GT (alphaAt (p, cx, cy, c.outer + 1.5f), 0) << "the blurred glow beyond the ring " << c.s1;
            }

            // The ring in the layer's colour of the scheme.
            const auto& d = tk27::sketchDefinitions.at (2);
            const auto& colour = dark ? d.darkColour : d.colour;
            const auto* ring = p.at ((int) std::floor (cx + 5.5f), (int) cy);
            EXPECT_NEAR (ring[0], colour.red * 255.0f, 1.5f);
            EXPECT_NEAR (ring[1], colour.green * 255.0f, 1.5f);
            EXPECT_NEAR (ring[2], colour.blue * 255.0f, 1.5f);
        }

    // Opacity 0: nothing at all.
    Viz v;
    v.layer.drawnState = { 100.0f, 1.0f, 1.0f, 0.0f, 100.0f, 38.0f };
    v.layer.drawnStateValid = true;
    EXPECT_EQ (SketchRig::draw (v.layer).coverage(), 0.0);
}

TEST (CVN0352DelayViz, TheSameDrawnValuesRedrawNothing)
{
    Viz v;
    v.tap (62.5f, 500.0f, 250.0f);
    const float x = *v.layer.delayTimeToPosition (250.0f);
    v.layer.marker = CVN0352DelayViz::Marker { x + 10.0f, 39.0f };
    v.run (0.0f, 2); // silence off the marker: the smallest ring, values settle at once
    v.layer.drawLayers[0].redrawState = 0;
    int redraws = 0;
    for (int frame = 0; frame < 20; ++frame)
    {
        v.run (0.0f, 1);
        redraws += v.layer.drawLayers[0].redrawState != 0 ? 1 : 0;
        v.layer.drawLayers[0].redrawState = 0;
    }
    EXPECT_EQ (redraws, 0);

    v.layer.marker = CVN0352DelayViz::Marker { x + 10.0f, 30.0f };
    v.layer.animate (dt);
    EXPECT_EQ (v.layer.drawLayers[0].redrawState, 1u) << "a marker moving up is a change";
}

TEST (CVN0352DelayViz, OnlyAVisibleChangeDrawsTheRingAgain)
{
    // (tap x, peak brightness, RMS brightness, opacity, marker x, marker y); r1 = max (12 s1, 2) + 5,
    // the glow of radius 12 s2 + 5 shows past r1 - 4.
    using State = std::array<float, 6>;
    const State drawn { 100.0f, 0.5f, 0.6f, 1.0f, 100.0f, 39.0f };
    const struct
    {
        const char* what;
        State next;
        bool different;
    } cases[] {
        { "the same", drawn, false },
        { "a tenth of a unit to the side", { 100.1f, 0.5f, 0.6f, 1.0f, 100.0f, 39.0f }, false },
        { "half a unit to the side", { 100.5f, 0.5f, 0.6f, 1.0f, 100.0f, 39.0f }, true },
        { "half a unit up", { 100.0f, 0.5f, 0.6f, 1.0f, 100.0f, 38.5f }, true },
        { "the ring a thirtieth of a unit wider", { 100.0f, 0.5f + 1.0f / 360.0f, 0.6f, 1.0f, 100.0f, 39.0f }, false },
        { "the ring half a unit wider", { 100.0f, 0.5f + 0.5f / 12.0f, 0.6f, 1.0f, 100.0f, 39.0f }, true },
        { "the glow less than a step brighter", { 100.0f, 0.5f, 0.6f + 0.5f / 255.0f, 1.0f, 100.0f, 39.0f }, false },
        { "the glow a step brighter", { 100.0f, 0.5f, 0.6f + 1.2f / 255.0f, 1.0f, 100.0f, 39.0f }, true },
        { "the opacity a step lower", { 100.0f, 0.5f, 0.6f, 1.0f - 1.2f / 255.0f, 100.0f, 39.0f }, true },
        { "the opacity gone", { 100.0f, 0.5f, 0.6f, 0.0f, 100.0f, 39.0f }, true },
        { "the marker's x alone (it only decides the opacity)", { 100.0f, 0.5f, 0.6f, 1.0f, 130.0f, 39.0f }, false },
        { "the glow gone", { 100.0f, 0.5f, 0.0f, 1.0f, 100.0f, 39.0f }, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (CVN0352DelayViz::looksDifferent (c.next, drawn), c.different) << c.what;

    // Nothing shown either way: no change to draw.
    EXPECT_FALSE (CVN0352DelayViz::looksDifferent ({ 10.0f, 0.0f, 0.0f, 0.0f, 10.0f, 39.0f }, { 50.0f, 0.0f, 0.0f, 0.0f, 10.0f, 20.0f }));
    // A glow hidden under the ring changes nothing when it brightens.
    EXPECT_FALSE (CVN0352DelayViz::looksDifferent ({ 100.0f, 1.0f, 0.1f, 1.0f, 100.0f, 39.0f }, { 100.0f, 1.0f, 0.2f, 1.0f, 100.0f, 39.0f }));
}

TEST (CVN0352DelayViz, ASteadySignalEndsDrawnExactly)
{
    // A constant tone: the envelopes creep to their rest by ever smaller steps. The ring is
    // drawn while the steps show, then once more at rest, exactly there, then never.
    Viz v;
    v.tap (62.5f, 500.0f, 250.0f);
    const float x = *v.layer.delayTimeToPosition (250.0f);
    v.layer.marker = CVN0352DelayViz::Marker { x, 39.0f };
    int redraws = 0, lastRedraw = 0;
    for (int frame = 0; frame < 3000; ++frame)
    {
        v.run (0.25f, 1);
        if (v.layer.drawLayers[0].redrawState != 0)
        {
            ++redraws;
            lastRedraw = frame;
        }
        v.layer.drawLayers[0].redrawState = 0;
    }
    EXPECT_LT (redraws, 3000 / 4) << "most frames draw nothing";
    EXPECT_LT (lastRedraw, 2990) << "at rest it stays drawn";
    v.run (0.25f, 1);
    EXPECT_EQ (v.layer.drawnState, v.layer.lastState) << "what is drawn is where the values rest";
}

TEST (CVN0352DelayViz, AMeterResetHidesTheRingUntilTheNextSamples)
{
    Viz v;
    v.tap (62.5f, 500.0f, 250.0f);
    v.layer.marker = CVN0352DelayViz::Marker { 0.0f, 39.0f };
    v.run (0.5f, 20);
    ASSERT_TRUE (v.layer.drawnStateValid);
    v.layer.drawLayers[0].redrawState = 0;

    v.layer.resetMeters();
    EXPECT_EQ (v.layer.peakEnvelope, 0.0f);
    EXPECT_EQ (v.layer.rmsEnvelope, 0.0f);
    EXPECT_EQ (v.layer.holdLevel, 0.0f);
    EXPECT_FALSE (v.layer.hasSamples);
    EXPECT_FALSE (v.layer.drawnStateValid);
    EXPECT_EQ (v.layer.drawLayers[0].redrawState, 1u) << "the ring drawn last is cleared";
    EXPECT_EQ (v.layer.tapInfo[1], 500.0f) << "the tap record stays";
    EXPECT_TRUE (v.layer.marker.has_value());

    // Queued samples from before stay queued, but only new ones bring the ring back.
    v.layer.animate (dt);
    EXPECT_FALSE (v.layer.drawnStateValid);
    v.constant (0.5f, 800);
    v.layer.animate (dt);
    EXPECT_TRUE (v.layer.drawnStateValid);
}
