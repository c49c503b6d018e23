// TK27's output meters (layers 6 and 7 inside the output-gain controls): levels in, the
// ballistics against their closed form, the clip indication, colours and the bar drawn.

#include "framework/drawing/CVNLevelMeter.h"
#include "framework/drawing/SharedMeterTypes.h"
#include "platform/skia/CanvasTestSupport.h"
#include "plugins/tk27/TK27Product.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <typeinfo>

using namespace corvane::test;

namespace
{
    constexpr float dt = 1.0f / 60.0f;

    SharedMeterTypes::DataArray<float> payload (std::vector<float> values)
    {
        SharedMeterTypes::DataArray<float> d ((unsigned) values.size());
        d.fill (values.data(), (unsigned) values.size());
        return d;
    }

    // Returned by value and new for each case: the tests write straight to its public fields, so
    // levels left over from an earlier case would spoil the next.
    CVNLevelMeter meterA() { return CVNLevelMeter (tk27::product(), 6); }
}

// Both levels start at the lower end of the range. A start at 0 would mean 0 dB, which the clip
// test below counts as clipping.
TEST (CVNLevelMeter, TakesItsRangeFromTheGainParameter)
{
    auto meter = meterA();
    EXPECT_EQ (meter.rangeMin, -96.0f);
    EXPECT_EQ (meter.rangeMax, 12.0f);
    EXPECT_EQ (meter.targetLevel, -96.0f);
    EXPECT_EQ (meter.displayLevel, -96.0f);
    ASSERT_EQ (meter.drawLayers.size(), 1u);
    EXPECT_TRUE (meter.drawLayers[0].meterLayer);
    EXPECT_THROW (CVNLevelMeter (tk27::product(), 99), std::out_of_range);
}

// The level is the largest magnitude in the block as 20 × log10, held between -96 and 12. In the
// second case the peak is the negative sample -0.9, about -0.92 dB; a search by signed value would
// stop at 0.3.
TEST (CVNLevelMeter, ReceivesThePeakInDecibelsHeldInTheRange)
{
    const struct
    {
        std::vector<float> values;
        float expected;
    } cases[] {
        { { 0.5f, -0.25f, 0.1f }, (float) (20.0 * std::log10 (0.5)) },
        { { 0.1f, -0.9f, 0.3f, 0.2f, 0.05f }, (float) (20.0 * std::log10 (0.9)) },
        { { 0.0f, 0.0f }, -96.0f },               // silence: -inf dB, held at the minimum
        { {}, -96.0f },                           // nothing at all
        { { 100.0f }, 12.0f },                    // 40 dB is held at the maximum
        { { 1e-7f }, -96.0f },                    // -140 dB
        { { std::numeric_limits<float>::quiet_NaN(), 0.25f }, (float) (20.0 * std::log10 (0.25)) },
    };
    // receiveLevel returns the number of samples, 0 for the empty block, whose target still has to
    // be -96. The NaN sample is passed over, so the 0.25 beside it counts, about -12.04 dB.
    for (const auto& c : cases)
    {
        auto meter = meterA();
        const auto d = payload (c.values);
        EXPECT_EQ (meter.receiveLevel (d), (unsigned) c.values.size());
        EXPECT_NEAR (meter.targetLevel, c.expected, 1e-4f);
    }

    // A block of 512 samples as the DSP sends it.
    std::vector<float> block (512);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = 0.7f * std::sin (0.05f * (float) i);
    auto meter = meterA();
    const auto d = payload (block);
    EXPECT_EQ (meter.receiveLevel (d), 512u);
    double peak = 0;
    for (auto v : block)
        peak = std::max (peak, std::abs ((double) v));
    EXPECT_NEAR (meter.targetLevel, 20.0 * std::log10 (peak), 1e-4);
}

// The kind of payload is found out at run time: a single point is refused with std::bad_cast
// instead of being read as a block.
TEST (CVNLevelMeter, AnotherPayloadIsABadCast)
{
    auto meter = meterA();
    SharedMeterTypes::DataPoint<float> point;
    point.fill (0.5f);
    EXPECT_THROW (meter.receiveLevel (point), std::bad_cast);
}

// Each frame shrinks the gap between displayLevel and targetLevel by exp(-dt / time constant).
// Rising from -96 to -6 with 10 ms, the gap of 90 dB is 17 dB after one frame (display about -23);
// falling from -6 to -60 with 250 ms, the display has only reached about -9.5.
TEST (CVNLevelMeter, BallisticsFollowTheirTimeConstants)
{
    const struct
    {
        int inverted;
        float start, target;
        double timeConstantMs;
    } cases[] {
        { 0, -96.0f, -6.0f, 10.0 },   // rising: attack
        { 0, -6.0f, -60.0f, 250.0 },  // falling: release
        { 1, -6.0f, -60.0f, 10.0 },   // inverted: going down is the attack
        { 1, -96.0f, -6.0f, 250.0 },
    };
    for (const auto& c : cases)
    {
        auto meter = meterA();
        meter.inverted = c.inverted;
        meter.displayLevel = c.start;
        meter.targetLevel = c.target;
        for (int frame = 1; frame <= 20; ++frame)
        {
            meter.animate (dt);
            // Computed from the start over the whole elapsed time, so a small error in each frame
            // would add up over the 20 frames and show.
            const double expected = c.target + (c.start - c.target) * std::exp (-1000.0 * (double) dt * frame / c.timeConstantMs);
            ASSERT_NEAR (meter.displayLevel, expected, 1e-3) << "inverted " << c.inverted << " frame " << frame;
        }
    }

    // A steady sine reaches its level within five frames (83 ms) of attack.
    auto meter = meterA();
    // Both samples have magnitude 0.5, so the target is -6.02 dB. After 83 ms the gap left from
    // -96 is 90 × exp(-8.33), about 0.02 dB, well within the 0.1 allowed.
    const auto d = payload ({ 0.5f, -0.5f });
    meter.receiveLevel (d);
    for (int frame = 0; frame < 5; ++frame)
        meter.animate (dt);
    EXPECT_NEAR (meter.displayLevel, 20.0 * std::log10 (0.5), 0.1);
    EXPECT_NEAR (meter.position, tk27::product().toNormalised (37, meter.displayLevel), 1e-6);
    EXPECT_EQ (meter.drawLayers[0].redrawState, 1u) << "a moving bar is drawn again";
}

TEST (CVNLevelMeter, ABarAtRestIsNotDrawnAgain)
{
    auto meter = meterA();
    // Plays the part of the renderer: draw, then clear the request. Without the clearing, an old
    // request would pass for a new one in the checks that follow.
    const auto draw = [&meter]
    {
        renderRaster (56, 113, [&meter] (SkCanvas& c) { meter.drawMeter (&c); });
        meter.drawLayers[0].redrawState = 0;
    };
    meter.animate (dt);
    EXPECT_EQ (meter.drawLayers[0].redrawState, 1u) << "never drawn yet";
    draw();
    for (int frame = 0; frame < 5; ++frame)
    {
        meter.animate (dt);
        EXPECT_EQ (meter.drawLayers[0].redrawState, 0u) << "silence at rest";
    }

    const auto d = payload ({ 0.5f });
    meter.receiveLevel (d);
    int redraws = 0;
    // Ten seconds of frames, drawn only on request. Requests for ever smaller steps towards the
    // target would push the count past its upper limit.
    for (int frame = 0; frame < 600; ++frame)
    {
        meter.animate (dt);
        if (meter.drawLayers[0].redrawState != 0)
        {
            ++redraws;
            draw();
        }
    }
    EXPECT_GE (redraws, 5) << "the attack is drawn";
    EXPECT_LT (redraws, 200) << "the bar settles and stops being drawn";
    meter.animate (dt);
    EXPECT_EQ (meter.drawLayers[0].redrawState, 0u);

    meter.setDarkMode (true);
    meter.animate (dt);
    EXPECT_EQ (meter.drawLayers[0].redrawState, 1u) << "another colour is drawn again";
}

// With a 10 ms rise the indication is 1 - exp(-1.67), about 0.81, after one frame. It follows
// targetLevel: displayLevel is only at about -18 dB by then, far from clipping.
TEST (CVNLevelMeter, ClipIndicationRisesFastAndDecaysInASecond)
{
    auto meter = meterA();
    meter.targetLevel = 0.0f; // 0 dB counts as clipping
    meter.animate (dt);
    EXPECT_NEAR (meter.ruveLevel, 1.0 - std::exp (-100.0 * dt), 1e-5);
    EXPECT_GT (meter.ruveLevel, 0.8f);
    for (int i = 0; i < 3; ++i)
        meter.animate (dt);
    const float held = meter.ruveLevel;
    meter.targetLevel = -0.1f;
    for (int frame = 1; frame <= 60; ++frame)
        meter.animate (dt);
    EXPECT_NEAR (meter.ruveLevel, held * std::exp (-1.0), 1e-4) << "one second at a 1 s time constant";

    // The colour moves to the clip colour with the indication.
    meter.lowColour = meter.highColour = { 0.2f, 0.2f, 0.2f, 1.0f };
    meter.ruveColour = { 1.0f, 0.0f, 0.0f, 1.0f };
    // ruveLevel is the weight of the mix: 1 gives the clip colour alone, 0 the level colour alone.
    // The equal low and high colours take position out of the result.
    meter.ruveLevel = 1.0f;
    const auto clipped = meter.currentColour();
    EXPECT_NEAR (clipped[0], 1.0f, 1e-5f);
    EXPECT_NEAR (clipped[1], 0.0f, 1e-5f);
    meter.ruveLevel = 0.0f;
    EXPECT_NEAR (meter.currentColour()[0], 0.2f, 1e-5f);
}

TEST (CVNLevelMeter, ColoursFollowTheThemeAndTheLevel)
{
    auto meter = meterA();
    meter.lowColour = { 0.0f, 0.0f, 1.0f, 1.0f };
    meter.highColour = { 0.0f, 1.0f, 0.0f, 1.0f };
    meter.lowColourDark = { 1.0f, 1.0f, 1.0f, 1.0f };
    meter.highColourDark = { 1.0f, 1.0f, 1.0f, 1.0f };
    meter.position = 0.0f;
    EXPECT_NEAR (meter.currentColour()[2], 1.0f, 1e-5f);
    meter.position = 1.0f;
    EXPECT_NEAR (meter.currentColour()[1], 1.0f, 1e-5f);
    meter.position = 0.5f;
    const auto mid = meter.currentColour();
    EXPECT_NEAR (rgbToHsl (mid[0], mid[1], mid[2])[0], 180.0f, 0.01f) << "halfway round from blue to green";
    meter.setDarkMode (true);
    EXPECT_EQ (meter.currentColour(), (CVNSketchColour { 1.0f, 1.0f, 1.0f, 1.0f }));
    meter.visibility = 0.5f;
    EXPECT_FLOAT_EQ (meter.currentColour()[3], 0.5f);
    EXPECT_NEAR (meter.ruveColourDark[1], 0.5f, 1e-6f);
    EXPECT_NEAR (meter.ruveColourDark[3], 0.6f, 1e-6f);
}

// The resting end is the minimum, or the maximum when inverted. Target and display go there
// together, so the next frame has no gap to glide across.
TEST (CVNLevelMeter, ResetPutsTheLevelAtItsRestingEnd)
{
    auto meter = meterA();
    meter.targetLevel = meter.displayLevel = -3.0f;
    meter.resetMeters();
    EXPECT_EQ (meter.displayLevel, -96.0f);
    meter.inverted = 1;
    meter.resetMeters();
    EXPECT_EQ (meter.targetLevel, 12.0f);
    EXPECT_EQ (meter.displayLevel, 12.0f);
}

TEST (CVNLevelMeter, FadesOutAndHidesItsDrawLayer)
{
    auto meter = meterA();
    meter.visibilityTarget = 0.0f;
    int frames = 0;
    // An exponential fade alone would not arrive at 0, so the meter cuts it off below 0.01: frame
    // 69 is still at about 0.01005, frame 70 would be 0.0094 and becomes 0. The limit of 200 ends
    // the loop should the cut not happen.
    while (meter.visibility > 0.0f && frames < 200)
    {
        meter.animate (dt);
        ++frames;
        if (meter.visibility > 0.0f)
        {
            EXPECT_NEAR (meter.visibility, std::exp (-4.0 * dt * frames), 1e-4);
            EXPECT_FALSE (meter.drawLayers[0].hidden);
        }
    }
    // 0.01 is reached after ln(100) / 4 s, that is 69 frames.
    EXPECT_EQ (frames, 70);
    EXPECT_TRUE (meter.drawLayers[0].hidden);
}

namespace
{
    /** The meter's bar drawn at scale 1 into its 56 × 113 layer. */
    Pixels drawnBar (CVNLevelMeter& meter)
    {
        // White at both ends leaves alpha as the only thing the pixel checks need to look at. The
        // caller's meter keeps these colours.
        meter.lowColour = meter.highColour = { 1.0f, 1.0f, 1.0f, 1.0f };
        return renderRaster (56, 113, [&meter] (SkCanvas& c) { meter.drawMeter (&c); }, kRGBA_8888_SkColorType);
    }

    /** Rows whose pixel at x is opaque. */
    std::pair<int, int> filledRows (const Pixels& p, int x)
    {
        // Both rows are inclusive, so the height is last + 1 - first. A column with nothing in it
        // gives -1 for both.
        int first = -1, last = -1;
        for (int y = 0; y < p.height; ++y)
            if (p.alpha (x, y) > 128)
            {
                if (first < 0)
                    first = y;
                last = y;
            }
        return { first, last };
    }
}

TEST (CVNLevelMeter, BarRisesFromTheBottomOfTheControlsContent)
{
    const auto& content = tk27::product().definition (37).contentBounds; // 0, 14, 56 x 85
    for (float position : { 0.25f, 0.5f, 1.0f })
    {
        auto meter = meterA();
        meter.position = position;
        const auto p = drawnBar (meter);
        // The content ends at 14 + 85 = 99, so the last filled row is 98. At position 0.5 the bar
        // is 42.5 rows high, and whether its half-covered top row passes the threshold is open,
        // hence the tolerance of one row.
        const auto [top, bottom] = filledRows (p, 28);
        EXPECT_EQ (bottom, (int) (content.getBottom() - 1)) << position;
        EXPECT_NEAR (bottom + 1 - top, content.getHeight() * position, 1.0) << position;
        // Centred across the content, 8 units thick.
        EXPECT_GT (p.alpha (24, bottom), 128);
        EXPECT_GT (p.alpha (31, bottom), 128);
        EXPECT_EQ (p.alpha (23, bottom), 0);
        EXPECT_EQ (p.alpha (32, bottom), 0);
    }

    auto meter = meterA();
    meter.position = 0.0f;
    EXPECT_EQ (drawnBar (meter).coverage(), 0.0);
}

// The 8 unit bar has caps of radius 4, so the level travels 85 + 8 = 93 units. Position 0 needs
// its own check, since two caps around a bar of no length would leave a whole disc.
TEST (CVNLevelMeter, RoundedEndsAddTheirCapsToTheLevel)
{
    auto meter = meterA();
    meter.capStyle = 1;
    meter.position = 0.0f;
    EXPECT_EQ (drawnBar (meter).coverage(), 0.0) << "position 0 draws nothing";

    // A tiny level shows only a thin segment of the start cap.
    meter.position = 0.5f / (85.0f + 8.0f);
    // Half a unit into the round cap is a segment of about 1.3 pixels; a flat end 8 units wide
    // would already cover 4.
    const auto tiny = drawnBar (meter);
    EXPECT_GT (tiny.coverage(), 0.0);
    EXPECT_LT (tiny.coverage(), 4.0);

    // A full level: bar plus a half disc at each end.
    meter.position = 1.0f;
    const auto full = drawnBar (meter);
    EXPECT_NEAR (full.coverage(), 85.0 * 8.0 + 3.14159 * 16.0, 12.0);
}

// Angles grow clockwise because y points down. The sweep of 270 degrees runs from 135 over the top
// to 45, leaving a gap around 90 at the bottom. At position 0.5 it covers 135 to 270, so 180 is
// drawn and 300 is not; inverted, it runs from 45 back to 270, so 0 is drawn and 240 is not.
TEST (CVNLevelMeter, TheArcSweepsThreeQuartersOfTheOvalFromItsLowerLeft)
{
    // The content box (0, 14, 56 x 85) holds the oval (2, 16) .. (54, 97): centre (28, 56.5).
    const auto covered = [] (const Pixels& p, float x, float y)
    {
        // Takes the strongest alpha of the 3 × 3 pixels around the point, because cutting the
        // coordinates to whole pixels can land just beside the line.
        int best = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                best = std::max (best, (int) p.alpha ((int) x + dx, (int) y + dy));
        return best > 64;
    };
    const auto at = [] (float degrees)
    {
        const auto a = degrees * 3.14159265f / 180.0f;
        return std::pair<float, float> { 28.0f + 26.0f * std::cos (a), 56.5f + 40.5f * std::sin (a) };
    };
    struct Case
    {
        int inverted;
        float position, degrees;
        bool expected;
    };
    const Case cases[] {
        { 0, 1.0f, 135, true }, { 0, 1.0f, 270, true }, { 0, 1.0f, 45, true }, { 0, 1.0f, 90, false },
        { 0, 0.5f, 180, true }, { 0, 0.5f, 300, false }, { 0, 0.5f, 45, false },
        // Inverted: from the lower right, backwards, over (1 - position) of the sweep.
        { 1, 0.5f, 0, true }, { 1, 0.5f, 240, false }, { 1, 0.5f, 135, false },
    };
    for (const auto& c : cases)
    {
        auto meter = meterA();
        meter.shape = 2;
        meter.inverted = c.inverted;
        meter.position = c.position;
        const auto p = drawnBar (meter);
        const auto [x, y] = at (c.degrees);
        EXPECT_EQ (covered (p, x, y), c.expected) << "inverted " << c.inverted << " position " << c.position << " at " << c.degrees << " degrees";
    }
    auto meter = meterA();
    meter.shape = 2;
    meter.position = 0.0f;
    EXPECT_EQ (drawnBar (meter).coverage(), 0.0);
}
