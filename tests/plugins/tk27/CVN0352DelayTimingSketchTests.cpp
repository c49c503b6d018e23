// A line's timing layer: the values it follows, the quantize pull towards the enabled
// note lengths, A/B time sync, the marker on the slider's scale, and the curves and rings
// it draws.

#include "TK27SketchRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

using namespace corvane::test;

namespace
{
    /** 14.5 + 233 × ((T - 125) / 875) ^ 0.8180679: the time slider's scale. */
    double sliderX (double t) { return 14.5 + 233.0 * std::pow ((t - 125.0) / 875.0, 0.8180679); }

    /** A normalised value whose plain time is exactly t, when the conversions have one. */
    std::optional<float> exactNormalised (unsigned index, float t)
    {
        const auto& p = tk27::product();
        float v = p.toNormalised (index, t);
        for (int i = 0; i < 4000; ++i)
        {
            if (p.fromNormalised (index, v) == t)
                return v;
            v = std::nextafter (v, p.fromNormalised (index, v) < t ? 2.0f : -1.0f);
        }
        return std::nullopt;
    }

    struct Timing
    {
        explicit Timing (int id = 1) : layer (tk27::product(), id) {}

        unsigned firstToggle() const { return layer.isLineB ? 59u : 49u; }

        /** Every followed value: the time, the quantization, the toggles given by ordinal
            (0 thirty-second ... 9 quarter) on and the others off, the switches on. */
        void set (float timeMs, float quantizationPercent, const std::vector<int>& enabled, float syncPercent = 100.0f)
        {
            const auto& p = tk27::product();
            for (unsigned k = 0; k < 10; ++k)
                layer.setParameterValue (firstToggle() + k, std::find (enabled.begin(), enabled.end(), (int) k) != enabled.end() ? 1.0f : 0.0f);
            layer.setParameterValue (layer.timeParameter, p.toNormalised (layer.timeParameter, timeMs));
            layer.setParameterValue (layer.quantizationParameter, quantizationPercent / 100.0f);
            layer.setParameterValue (tk27::MasterOnOff, 1.0f);
            layer.setParameterValue (tk27::AOnOff, 1.0f);
            layer.setParameterValue (tk27::BOnOff, 1.0f);
            layer.setParameterValue (tk27::ABTimeSync, syncPercent / 100.0f);
        }

        CVN0352DelayTimingSketch layer;
    };

    const std::vector<int> allDivisions { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    constexpr int eighth = 6, dottedEighth = 8, quarter = 9;

    /** The light colours of the toggles by ordinal: straight, triplet, dotted. */
    uint32_t toggleColour (int ordinal)
    {
        static const uint32_t colours[3] { 0xce5724, 0x4d75b2, 0x784785 };
        return colours[ordinal % 3];
    }

    uint32_t rgbAt (const Pixels& p, int x, int y)
    {
        return ((uint32_t) p.red (x, y) << 16) | ((uint32_t) p.green (x, y) << 8) | p.blue (x, y);
    }

    /** Straight (unpremultiplied) colour of a pixel. */
    uint32_t straightRgbAt (const Pixels& p, int x, int y)
    {
        const double a = p.alpha (x, y) / 255.0;
        if (a == 0.0)
            return 0;
        const auto c = [&] (uint8_t v) { return (uint32_t) std::lround (std::min (255.0, v / a)); };
        return (c (p.red (x, y)) << 16) | (c (p.green (x, y)) << 8) | c (p.blue (x, y));
    }

    bool near (uint32_t a, uint32_t b, int tolerance)
    {
        for (int shift : { 0, 8, 16 })
            if (std::abs ((int) ((a >> shift) & 0xff) - (int) ((b >> shift) & 0xff)) > tolerance)
                return false;
        return true;
    }
}

TEST (CVN0352DelayTimingSketch, FollowsItsLinesParametersOnly)
{
    Timing a (1), b (3);
    EXPECT_FALSE (a.layer.isLineB);
    EXPECT_TRUE (b.layer.isLineB);
    EXPECT_EQ (a.layer.timeParameter, (unsigned) tk27::ATime);
    EXPECT_EQ (b.layer.quantizationParameter, (unsigned) tk27::BQuantization);
    EXPECT_EQ (a.layer.zOrder, 5);
    EXPECT_FALSE (a.layer.drawLayers[0].meterLayer) << "stays when meters are hidden";

    std::vector<unsigned> keysA, keysB;
    for (const auto& [key, value] : a.layer.trackedValues)
        keysA.push_back (key);
    for (const auto& [key, value] : b.layer.trackedValues)
        keysB.push_back (key);
    EXPECT_EQ (keysA, (std::vector<unsigned> { 0, 1, 2, 3, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58 }));
    EXPECT_EQ (keysB, (std::vector<unsigned> { 0, 5, 6, 7, 8, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68 }));

    EXPECT_FALSE (a.layer.setParameterValue (tk27::BTime, 0.5f)) << "not line A's";
    EXPECT_TRUE (a.layer.setParameterValue (tk27::ATime, 0.5f));
    EXPECT_FALSE (a.layer.setParameterValue (tk27::ATime, 0.5f)) << "the same value";
    EXPECT_TRUE (a.layer.setParameterValue (tk27::ATime, 0.25f));

    // A value never set cannot be read.
    EXPECT_THROW (a.layer.updateQuantizedTime (true, 0.0f), std::runtime_error);
}

TEST (CVN0352DelayTimingSketch, QuantizedTimePullsTowardsTheNearestEnabledLength)
{
    const struct
    {
        float time, quantization;
        std::vector<int> enabled;
        double expected;
    } cases[] {
        { 480.0f, 100.0f, { eighth }, 500.0 }, // the only enabled length
        { 480.0f, 50.0f, { eighth }, 490.0 },
        { 480.0f, 0.0f, allDivisions, 480.0 },  // no pull at 0 %
        { 480.0f, 100.0f, {}, 480.0 },          // nothing to pull towards
        { 270.0f, 100.0f, allDivisions, 250.0 },
        { 300.0f, 100.0f, allDivisions, 1000.0 / 3.0 },
        { 130.0f, 100.0f, { quarter }, 1000.0 },
        { 900.0f, 100.0f, { 0, 3 }, 250.0 },    // past every midpoint: the longest
        { 900.0f, 100.0f, { dottedEighth, quarter }, 1000.0 },
        { 850.0f, 100.0f, { dottedEighth, quarter }, 750.0 },
        { 850.0f, 25.0f, { dottedEighth, quarter }, 825.0 },
        { 751.0f, 100.0f, { eighth, quarter }, 1000.0 },
    };
    for (const auto& c : cases)
    {
        Timing t;
        t.set (c.time, c.quantization, c.enabled);
        EXPECT_NEAR (t.layer.updateQuantizedTime (true, 0.0f), c.expected, 2e-3) << c.time << " ms at " << c.quantization << " %";
        EXPECT_NEAR (t.layer.rawTime, c.time, 2e-3);
    }

    // A time exactly between two enabled lengths goes to the shorter (the first such time
    // the slider's conversion can hold exactly).
    const struct
    {
        std::vector<int> enabled;
        float middle, shorter;
    } ties[] { { { 3, eighth }, 375.0f, 250.0f }, { { eighth, quarter }, 750.0f, 500.0f }, { { 0, 3 }, 187.5f, 125.0f },
               { { dottedEighth, quarter }, 875.0f, 750.0f } };
    int tested = 0;
    for (const auto& tie : ties)
    {
        const auto middle = exactNormalised (tk27::ATime, tie.middle);
        if (! middle.has_value())
            continue;
        Timing t;
        t.set (480.0f, 100.0f, tie.enabled);
        t.layer.setParameterValue (tk27::ATime, *middle);
        EXPECT_EQ (t.layer.updateQuantizedTime (true, 0.0f), tie.shorter) << tie.middle;
        ++tested;
    }
    EXPECT_GT (tested, 0) << "no midpoint is an exact slider time";
}

TEST (CVN0352DelayTimingSketch, MarkerRisesWithTheQuantizationOnTheSlidersScale)
{
    const struct
    {
        float time, quantization;
        std::vector<int> enabled;
        double expectedTime, expectedY;
    } cases[] {
        { 480.0f, 0.0f, { eighth }, 480.0, 39.0 },   // on the centre line
        { 480.0f, 100.0f, { eighth }, 500.0, 20.0 }, // at the top
        { 480.0f, 50.0f, { eighth }, 490.0, 29.5 },
        { 125.0f, 0.0f, {}, 125.0, 39.0 },
        { 1000.0f, 100.0f, allDivisions, 1000.0, 20.0 },
    };
    for (const auto& c : cases)
    {
        Timing t;
        t.set (c.time, c.quantization, c.enabled);
        EXPECT_FALSE (t.layer.markerPosition().has_value()) << "no marker before a time was computed";
        t.layer.updateQuantizedTime (false, 0.0f);
        EXPECT_FALSE (t.layer.markerPosition().has_value());
        t.layer.updateQuantizedTime (true, 0.0f);
        const auto m = t.layer.markerPosition();
        ASSERT_TRUE (m.has_value());
        EXPECT_NEAR (m->x, sliderX (c.expectedTime), 2e-3) << c.time;
        EXPECT_NEAR (m->y, c.expectedY, 1e-4) << c.quantization;
    }
}

TEST (CVN0352DelayTimingSketch, UnchangedValuesLeaveTheTimesAlone)
{
    Timing t;
    t.set (480.0f, 100.0f, { eighth });
    t.layer.updateQuantizedTime (true, 0.0f);
    t.layer.drawLayers[0].redrawState = 0;
    t.layer.setParameterValue (tk27::ATime, tk27::product().toNormalised (tk27::ATime, 800.0f));
    EXPECT_NEAR (t.layer.updateQuantizedTime (false, 0.0f), 500.0f, 1e-3) << "nothing recomputed without the flag";
    EXPECT_EQ (t.layer.drawLayers[0].redrawState, 0u);
    EXPECT_NEAR (t.layer.updateQuantizedTime (true, 0.0f), 500.0f, 1e-3);
    EXPECT_NEAR (t.layer.rawTime, 800.0f, 1e-3);
    EXPECT_EQ (t.layer.drawLayers[0].redrawState, 1u);
}

TEST (CVN0352DelayTimingSketch, AMoveTooSmallToSeeWaitsUntilTheTimeRests)
{
    Timing t;
    t.set (480.0f, 0.0f, { eighth });
    t.layer.updateQuantizedTime (true, 0.0f);
    t.layer.drawLayers[0].redrawState = 0;

    // A step of a hundredth of a millisecond moves the ring far less than a unit.
    const auto setTime = [&] (float ms) { t.layer.setParameterValue (tk27::ATime, tk27::product().toNormalised (tk27::ATime, ms)); };
    setTime (480.01f);
    t.layer.updateQuantizedTime (true, 0.0f);
    EXPECT_EQ (t.layer.drawLayers[0].redrawState, 0u) << "moving, by less than shows";
    EXPECT_NEAR (t.layer.rawTime, 480.01f, 1e-3) << "the time itself follows";
    t.layer.updateQuantizedTime (false, 0.0f);
    EXPECT_EQ (t.layer.drawLayers[0].redrawState, 1u) << "at rest it is drawn where it is";
    t.layer.drawLayers[0].redrawState = 0;
    t.layer.updateQuantizedTime (false, 0.0f);
    EXPECT_EQ (t.layer.drawLayers[0].redrawState, 0u) << "once";

    // Ten milliseconds move it by units: drawn at once.
    setTime (490.0f);
    t.layer.updateQuantizedTime (true, 0.0f);
    EXPECT_EQ (t.layer.drawLayers[0].redrawState, 1u);
}

TEST (CVN0352DelayTimingSketch, LineBFollowsLineAThroughTimeSync)
{
    const struct
    {
        float sync;
        double expected;
    } cases[] {
        { 0.0f, 600.0 },   // line A's time
        { 100.0f, 300.0 }, // its own
        { 50.0f, 450.0 },
        { 25.0f, 525.0 },
    };
    for (const auto& c : cases)
    {
        Timing b (3);
        b.set (300.0f, 0.0f, {}, c.sync);
        EXPECT_NEAR (b.layer.updateQuantizedTime (true, 600.0f), 300.0f, 2e-3) << "its own quantized time";
        EXPECT_NEAR (b.layer.effectiveTime, c.expected, 2e-3) << c.sync;
        EXPECT_NEAR (b.layer.markerPosition()->x, sliderX (c.expected), 2e-3) << "the marker shows the synced time";
    }
}

TEST (CVN0352DelayTimingSketch, CurvesRunFromTheAxisToTheirToggles)
{
    // Line A's curves end over the toggles' centres (the ends straight down).
    const double ends[10] { 14.5, 39.5, 65, 91, 117, 143, 169, 195, 221, 247.5 };
    const double lengths[10] { 125, 1000.0 / 6.0, 187.5, 250, 1000.0 / 3.0, 375, 500, 2000.0 / 3.0, 750, 1000 };
    for (int id : { 1, 3 })
    {
        Timing t (id);
        t.set (480.0f, 0.0f, { 0, 2, 4, 6, 8 });
        t.layer.updateQuantizedTime (true, 480.0f);
        const auto p = SketchRig::draw (t.layer);
        for (int k = 0; k < 10; ++k)
        {
            const bool on = k % 2 == 0;
            // Near the top the curve stands at its length on the axis.
            const int x = (int) std::floor (sliderX (lengths[k]));
            EXPECT_NEAR (p.alpha (x, 10), on ? 255 : 25.5, 2.0) << "line " << id << " division " << k;
            // A faint curve's straight colour carries its alpha's rounding.
            EXPECT_TRUE (near (straightRgbAt (p, x, 10), toggleColour (k), on ? 3 : 12)) << std::hex << straightRgbAt (p, x, 10) << " division " << k;
            // At the bottom it stands over its toggle.
            const int j = (int) std::floor (ends[k]);
            EXPECT_GT (p.alpha (j, 73), on ? 150 : 15) << "line " << id << " division " << k;
        }
        // Between the curves at the bottom: nothing.
        EXPECT_EQ (p.alpha (27, 73), 0);
        EXPECT_EQ (p.alpha (232, 73), 0);
    }
}

TEST (CVN0352DelayTimingSketch, TheQuantizedTimesRingIsErasedInside)
{
    // Full quantization: the ring sits on the eighth's own curve, which is erased inside it.
    Timing t;
    t.set (480.0f, 100.0f, { eighth });
    t.layer.updateQuantizedTime (true, 0.0f);
    const auto p = SketchRig::draw (t.layer);
    const int cx = (int) std::floor (sliderX (500.0));
    EXPECT_EQ (p.alpha (cx, 20), 0) << "the disc inside the ring is clear";
    EXPECT_EQ (p.alpha (cx, 10), 255) << "the curve above the ring";
    EXPECT_EQ (p.alpha (cx + 5, 20), 255);
    EXPECT_TRUE (near (rgbAt (p, cx + 5, 20), 0x784785, 3)) << std::hex << rgbAt (p, cx + 5, 20);
    EXPECT_EQ (p.alpha (cx + 8, 20), 0);
    // The line from the raw time on the centre line up to the ring.
    const int rawX = (int) std::floor (sliderX (480.0));
    EXPECT_GT (p.alpha (rawX, 38), 100);
}

TEST (CVN0352DelayTimingSketch, LineBsSyncedTimeIsADashedLineBackToItsOwn)
{
    Timing b (3);
    b.set (300.0f, 0.0f, {}, 0.0f);
    b.layer.updateQuantizedTime (true, 800.0f);
    const auto p = SketchRig::draw (b.layer);
    // Along the centre line from the raw time's ring to the synced one's.
    const int from = (int) std::ceil (sliderX (300.0) + 7.0), to = (int) std::floor (sliderX (800.0) - 7.0);
    ASSERT_GT (to - from, 40);
    int on = 0, off = 0;
    for (int x = from; x < to; ++x)
    {
        const auto a = p.alpha (x, 39);
        on += a > 150 ? 1 : 0;
        off += a < 40 ? 1 : 0;
    }
    EXPECT_GT (on, (to - from) / 3) << "dashes";
    EXPECT_GT (off, (to - from) / 5) << "and gaps between them";
    const int synced = (int) std::floor (sliderX (800.0));
    EXPECT_NEAR (p.alpha (synced + 5, 39), 0.7 * 255, 3) << "the synced ring at 70 %";
}

TEST (CVN0352DelayTimingSketch, DimmedItDrawsFaintlyOnItsOwn)
{
    Timing t;
    t.set (480.0f, 100.0f, { eighth });
    t.layer.updateQuantizedTime (true, 0.0f);
    t.layer.drawLayers[0].redrawState = 0;
    t.layer.setDimmed (true);
    EXPECT_EQ (t.layer.drawLayers[0].redrawState, 1u);
    EXPECT_FALSE (t.layer.isEffectivelyDimmed()) << "not composited dimmer as well";
    const auto p = SketchRig::draw (t.layer);
    const int cx = (int) std::floor (sliderX (500.0));
    EXPECT_NEAR (p.alpha (cx, 10), 25.5, 2.0);
    EXPECT_NEAR (p.alpha (cx + 5, 20), 25.5, 2.0);
    t.layer.drawLayers[0].redrawState = 0;
    t.layer.setDimmed (true);
    EXPECT_EQ (t.layer.drawLayers[0].redrawState, 0u) << "no change, no redraw";
}
