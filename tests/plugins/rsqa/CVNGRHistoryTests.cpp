// The gain-reduction history on RSQA's definition (253 × 384) with RSQA's options, frame by
// frame on a clock of the test's own: the glide's durations and shape, the return to rest,
// the scroll, the mapping with its insets, the options map's rules, the fill and trace,
// the scale layer, and redraws only while the trace shows something new.

#include "RSQALayerRig.h"
#include "RSQATestSketch.h"

#include "framework/drawing/TextFontInstall.h"
#include "plugins/rsqa/CVNGRHistory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvane::test;
using namespace corvane::test::rsqalayers;

namespace
{
    using H = CVNGRHistory;

    SharedMeterTypes::DataPoint<float> point (float v)
    {
        SharedMeterTypes::DataPoint<float> d;
        d.fill (v);
        return d;
    }

    /** The options RSQA's panel gives the history, with the 25 dB range. */
    H::OptionMap rsqaOptions (float divisions = 5.0f)
    {
        auto options = rsqasketch::panelHistoryOptions();
        options[H::displayRange] = CVNRange<float> { -16.0f * divisions, 0.0f };
        return options;
    }

    /** The layer with a clock that moves 1/60 s a frame, driven as the host drives it. */
    struct HistoryRig
    {
        HistoryRig() : history (rsqa::product(), 0, false, { -32.0f, 0.0f })
        {
            history.clock = [this] { return now; };
            history.setOptions (rsqaOptions());
            driver = std::make_unique<LayerDriver> (history);
        }

        void frame (int n = 1)
        {
            for (int i = 0; i < n; ++i)
            {
                now += 1.0 / 60.0;
                driver->frame();
            }
        }

        void push (float v) { history.onMeterData (point (v)); }

        /** Draw layer 1 (the trace) alone, at 1x. */
        Pixels trace()
        {
            return renderRaster (253, 384, [this] (SkCanvas& c) { history.drawLayers[1].drawFunction (&c); }, kRGBA_8888_SkColorType);
        }
        Pixels scale()
        {
            return renderRaster (253, 384, [this] (SkCanvas& c) { history.drawLayers[0].drawFunction (&c); }, kRGBA_8888_SkColorType);
        }

        double now = 1000.0;
        CVNGRHistory history;
        std::unique_ptr<LayerDriver> driver;
    };

    int inkedPixels (const Pixels& p)
    {
        int n = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                n += p.alpha (x, y) > 0 ? 1 : 0;
        return n;
    }

    /** The frame (1 on) in which the value first equals target, 0 when it never does. */
    int framesUntil (HistoryRig& rig, float target, int limit, bool pushEveryFrame = false, float pushed = 0.0f)
    {
        for (int f = 1; f <= limit; ++f)
        {
            if (pushEveryFrame)
                rig.push (pushed);
            rig.frame();
            if (rig.history.currentValue == target)
                return f;
        }
        return 0;
    }
}

TEST (CVNGRHistory, DefinitionOptionsAndDrawLayers)
{
    HistoryRig rig;
    auto& h = rig.history;
    EXPECT_EQ (h.getId(), 0);
    EXPECT_FALSE (h.options.meterReset);
    ASSERT_EQ (h.drawLayers.size(), 2u);
    EXPECT_EQ (h.getOptions().size(), 20u) << "every key from the start";
    EXPECT_EQ (std::get<float> (h.getOptions().at (H::historySeconds)), 4.0f);
    EXPECT_EQ (std::get<H::Polarity> (h.getOptions().at (H::polarity)), H::Polarity::fallingIsAttack) << "a default kept";
    EXPECT_EQ (h.shownRange, (CVNRange<float> { -80.0f, 0.0f }));
}

TEST (CVNGRHistory, AttacksGlideInATwelfthReleasesInTwelvePixelsOfScroll)
{
    HistoryRig rig;
    rig.frame();
    // A fall below the current value (the reduction deepening) is an attack: 1/12 s, 5 frames.
    rig.push (-10.0f);
    EXPECT_EQ (framesUntil (rig, -10.0f, 20), 5);
    // A rise is a release: 4.0 s × 12 / 253 = 0.18972 s, 11.4 frames.
    EXPECT_NEAR (4.0f * 12.0f / 253.0f, 0.18972f, 1e-5f);
    rig.push (-2.0f);
    EXPECT_EQ (framesUntil (rig, -2.0f, 20), 12);

    // The glide starts where the value is, moving: a new target mid-glide never jumps.
    rig.push (-20.0f);
    rig.frame (2);
    const auto mid = rig.history.currentValue;
    EXPECT_LT (mid, -2.0f);
    EXPECT_GT (mid, -20.0f);
    rig.push (-6.0f);
    rig.frame();
    EXPECT_LT (std::abs (rig.history.currentValue - mid), 6.0f);
    EXPECT_GE (rig.history.currentValue, -20.0f) << "held inside the targets";
    EXPECT_EQ (framesUntil (rig, -6.0f, 20), 11) << "the rest of the release";

    // A value equal to the target or to the value starts nothing.
    const auto t = rig.history.glide.t;
    rig.push (-6.0f);
    EXPECT_EQ (rig.history.glide.t, t);
}

TEST (CVNGRHistory, WithoutDataTheTraceGlidesToRestInAQuarterSecond)
{
    HistoryRig rig;
    rig.push (-12.0f);
    const auto attack = framesUntil (rig, -12.0f, 10);
    // Data stop: more than 0.25 s after the value (the 16th frame) the glide to 0 starts, and
    // takes 0.25 s.
    const auto arrival = attack + framesUntil (rig, 0.0f, 60);
    EXPECT_GE (arrival, 29);
    EXPECT_LE (arrival, 31);

    // Data every frame keeps it where the data say.
    rig.push (-8.0f);
    EXPECT_EQ (framesUntil (rig, 0.0f, 60, true, -8.0f), 0);
    EXPECT_EQ (rig.history.currentValue, -8.0f);
}

TEST (CVNGRHistory, TheTraceScrollsOneWidthInTheHistoryLength)
{
    HistoryRig rig;
    rig.frame (10);
    const auto& points = rig.history.history;
    ASSERT_EQ (points.size(), 10u);
    const auto step = 253.0f / 4.0f / 60.0f;
    EXPECT_EQ (points.back().first, 0.0f) << "the newest enters at the left";
    EXPECT_NEAR (points.front().first, 9.0f * step, 1e-3f);

    // After 4 s the oldest kept point is the first past the right edge.
    rig.frame (250);
    EXPECT_GT (points.front().first, 253.0f);
    EXPECT_LE (points[1].first, 253.0f);
    EXPECT_NEAR ((float) points.size(), 4.0f * 60.0f + 1.0f, 2.0f);

    // Newest at the right, moving left.
    rig.history.setOptions ({ { H::scrollDirection, H::ScrollDirection::newestRight } });
    EXPECT_TRUE (points.empty()) << "a new direction starts afresh";
    rig.frame (3);
    EXPECT_EQ (points.back().first, 253.0f);
    EXPECT_NEAR (points.front().first, 253.0f - 2.0f * step, 1e-3f);
}

TEST (CVNGRHistory, MappingWithInsetsAndTheHalfLineAtTheTop)
{
    HistoryRig rig;
    auto& h = rig.history;
    const struct
    {
        H::TopInsetMode mode;
        float lineWidth;
        CVNRange<float> insets;
        float topY, bottomY;
    } cases[] {
        { H::TopInsetMode::none, 2.0f, { 0, 0 }, 0.0f, 384.0f },
        { H::TopInsetMode::halfLine, 2.0f, { 0, 0 }, 1.0f, 384.0f },
        { H::TopInsetMode::halfLine, 4.0f, { 0, 0 }, 2.0f, 384.0f },
        { H::TopInsetMode::none, 2.0f, { 10, 20 }, 10.0f, 364.0f },
        { H::TopInsetMode::halfLine, 2.0f, { 10, 20 }, 11.0f, 364.0f },
    };
    for (const auto& c : cases)
    {
        h.setOptions ({ { H::insetTopByHalfLine, c.mode }, { H::lineWidth, c.lineWidth }, { H::insets, c.insets } });
        EXPECT_NEAR (h.valueToY (0.0f), c.topY, 1e-3f) << c.lineWidth << " " << c.insets.start;
        EXPECT_NEAR (h.valueToY (-80.0f), c.bottomY, 1e-3f);
        EXPECT_EQ (h.topClamp, c.mode == H::TopInsetMode::none ? 0.0f : c.lineWidth / 2.0f);
    }

    // A value above the range stays half a line inside the top.
    h.setOptions ({ { H::insetTopByHalfLine, H::TopInsetMode::halfLine }, { H::lineWidth, 2.0f }, { H::insets, CVNRange<float> { 0, 0 } } });
    rig.push (3.0f);
    rig.frame (12);
    EXPECT_EQ (rig.history.screen.front().fY, 1.0f);
}

TEST (CVNGRHistory, OptionsKeepTheirKeysAndTypes)
{
    HistoryRig rig;
    auto& h = rig.history;
    // A key the map lacks: an error, and nothing of the call is taken.
    EXPECT_THROW (h.setOptions ({ { H::historySeconds, 2.0f }, { 20, 1.0f } }), std::out_of_range);
    EXPECT_EQ (std::get<float> (h.getOptions().at (H::historySeconds)), 4.0f);
    // A value of another type is ignored.
    h.setOptions ({ { H::historySeconds, true }, { H::lineWidth, H::Colour { 5 } } });
    EXPECT_EQ (std::get<float> (h.getOptions().at (H::historySeconds)), 4.0f);
    EXPECT_EQ (std::get<float> (h.getOptions().at (H::lineWidth)), 2.0f);

    // The rest value and the direction clear the history; the range does not.
    rig.push (-10.0f);
    rig.frame (20);
    h.setOptions ({ { H::displayRange, CVNRange<float> { -48.0f, 0.0f } } });
    EXPECT_EQ (h.history.size(), 20u);
    h.setOptions ({ { H::restValue, -3.0f } });
    EXPECT_TRUE (h.history.empty());
    EXPECT_EQ (h.currentValue, -3.0f);
    rig.frame (20);
    h.setOptions ({ { H::scrollDirection, H::ScrollDirection::newestLeft } });
    EXPECT_EQ (h.history.size(), 20u) << "an equal value changes nothing";
    h.setOptions ({ { H::scrollDirection, H::ScrollDirection::newestRight } });
    EXPECT_TRUE (h.history.empty());
}

TEST (CVNGRHistory, NonFiniteAndForeignPayloadsAreIgnored)
{
    HistoryRig rig;
    rig.push (-6.0f);
    rig.frame (3);
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
        rig.push (bad);
    rig.history.onMeterData (floats ({ -30.0f }));
    EXPECT_EQ (rig.history.glide.target, -6.0f);
    rig.frame (30);
    for (const auto& p : rig.history.screen)
        ASSERT_TRUE (std::isfinite (p.fX) && std::isfinite (p.fY));
    EXPECT_EQ (rig.history.currentValue, 0.0f) << "the glide went on to rest";
}

TEST (CVNGRHistory, AutoRangeFollowsTheDeepestValueWithATwoSecondConstant)
{
    HistoryRig rig;
    auto& h = rig.history;
    h.setOptions ({ { H::autoRange, true }, { H::displayRange, CVNRange<float> { -36.0f, 0.0f } } });
    const auto dt = 1.0 / 60.0;
    // The first frame has no previous time: it takes the given step (1/60 s) too.
    rig.frame();
    EXPECT_NEAR (h.shownRange.start, -1.0f + (float) std::exp (-0.5 * dt) * (-36.0f + 1.0f), 1e-4f);
    // Deep values: the minimum heads for 1 dB below them but stops at the limits' floor.
    for (int i = 0; i < 600; ++i)
    {
        rig.push (-60.0f);
        rig.frame();
    }
    EXPECT_EQ (h.shownRange.start, -48.0f);
    EXPECT_EQ (h.shownRange.end, 0.0f);
}

TEST (CVNGRHistory, FillAndTraceFollowTheirKeys)
{
    HistoryRig rig;
    auto& h = rig.history;
    const auto hold = [&] (float v, int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            rig.push (v);
            rig.frame();
        }
    };
    hold (-20.0f, 30);
    // -20 dB of -80..0 over 384 px (the top half a line in): y ≈ 96.7.
    const auto y = (int) std::round (h.valueToY (-20.0f));
    EXPECT_NEAR (y, 97, 1);

    const auto line = rig.trace();
    // 30 frames of history: the trace spans the left 31 pixels.
    EXPECT_GT (std::max (line.alpha (10, y - 1), line.alpha (10, y)), 200) << "the trace, 2 px wide";
    EXPECT_EQ (line.alpha (10, 250), 0) << "fill baseline 0: no fill";
    EXPECT_EQ (line.alpha (100, y), 0) << "not yet as far";
    savePicture (line, "history-trace");

    h.setOptions ({ { H::fillBaseline, H::FillBaseline::bottom } });
    hold (-20.0f, 1);
    const auto filled = rig.trace();
    EXPECT_NEAR (filled.alpha (10, 250), 77, 1) << "filled to the bottom at 0.3";
    EXPECT_EQ (filled.alpha (10, 40), 0);
    savePicture (filled, "history-trace-filled");

    h.setOptions ({ { H::lineWidth, 0.0f }, { H::fillBaseline, H::FillBaseline::none } });
    rig.frame();
    EXPECT_EQ (inkedPixels (rig.trace()), 0) << "no line, no fill: nothing";

    // Over 0 dB the colour of key 19 (the trace's own colour below).
    h.setOptions ({ { H::lineWidth, 2.0f }, { H::overZeroColour, H::Colour { 0xff00ff00 } }, { H::insets, CVNRange<float> { 40, 0 } } });
    hold (4.0f, 30);
    const auto over = rig.trace();
    const auto overY = (int) std::round (h.valueToY (4.0f));
    EXPECT_GT (over.green (10, overY), 200);
    EXPECT_LT (over.red (10, overY), 40);
}

TEST (CVNGRHistory, TheScaleLayerDrawsOnlyWhatItsKeysAsk)
{
    installTestFonts();
    HistoryRig rig;
    auto& h = rig.history;
    rig.frame (3);
    EXPECT_EQ (inkedPixels (rig.scale()), 0) << "RSQA's options: keys 2, 3 and 4 off";

    const float spans[] { 32.0f, 48.0f, 80.0f };
    const float steps[] { 2.0f, 3.0f, 5.0f };
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (H::tickStep (spans[i], 384.0f), steps[i]) << spans[i] << " dB";
    EXPECT_EQ (H::tickStep (12.0f, 384.0f), 1.0f);

    h.setOptions ({ { H::edgeLines, true } });
    const auto edges = rig.scale();
    EXPECT_GT (edges.alpha (100, 0), 0);
    EXPECT_GT (edges.alpha (100, 383), 0);
    EXPECT_EQ (edges.alpha (100, 200), 0);

    h.setOptions ({ { H::dbScale, true }, { H::timeAxis, true }, { H::edgeLines, false }, { H::softFrame, true },
                    { H::displayRange, CVNRange<float> { -32.0f, 6.0f } } });
    rig.frame();
    const auto scale = rig.scale();
    // Right ticks every 2 dB: at -2 dB and -4 dB, one 6 px mark each at the right edge.
    const auto at = [&] (float dB) { return (int) std::round (h.valueToY (dB)); };
    EXPECT_GT (scale.alpha (250, at (-4.0f)), 0);
    EXPECT_GT (scale.alpha (2, at (-4.0f)), 0) << "and at the left";
    EXPECT_GT (inkedPixels (scale), 2000) << "labels, grid, hatch over 0 dB and time ticks";
    savePicture (scale, "history-scale");
}

TEST (CVNGRHistory, OnlyAChangingTraceIsRedrawn)
{
    HistoryRig rig;
    rig.frame();
    // A moving trace: a redraw in every frame.
    const auto before = rig.driver->redraws[1];
    for (int i = 0; i < 30; ++i)
    {
        rig.push (i % 2 == 0 ? -12.0f : -3.0f);
        rig.frame();
    }
    EXPECT_EQ (rig.driver->redraws[1] - before, 30);

    // Data stop: the trace glides to rest and scrolls out over the history length; then the
    // flat line at rest looks the same in every frame.
    rig.frame (4 * 60 + 30);
    const auto settled = rig.driver->totalRedraws();
    rig.frame (60);
    EXPECT_EQ (rig.driver->totalRedraws(), settled);

    // A steady reduction is a flat line too, once it fills the width.
    for (int i = 0; i < 4 * 60 + 30; ++i)
    {
        rig.push (-6.0f);
        rig.frame();
    }
    const auto steady = rig.driver->totalRedraws();
    for (int i = 0; i < 60; ++i)
    {
        rig.push (-6.0f);
        rig.frame();
    }
    EXPECT_EQ (rig.driver->totalRedraws(), steady);
    // A reset shows at once, and the growing line after it too.
    rig.history.resetMeters();
    rig.frame (3);
    EXPECT_EQ (rig.driver->totalRedraws(), steady + 3);
}
