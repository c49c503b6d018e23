/*
 * Runs dash, discrete and corner effects on simple paths and measures the geometry that comes out,
 * with one dashed stroke also rendered to pixels. The dash tests turn the filtered path into line
 * segments and add up their lengths, so the expected values can be worked out by hand from the
 * intervals, the phase and the path's length.
 */
#include "CanvasTestSupport.h"

#include "platform/skia/SkCornerPathEffect.h"
#include "platform/skia/SkDashPathEffect.h"
#include "platform/skia/SkDiscretePathEffect.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace corvane::test;

namespace
{
    struct Segment
    {
        SkPoint a, b;
    };

    // Collects only the line verbs; curves, moves and closes are passed over. It therefore
    // measures a path in full only when the effect's output is made of lines, as the dash tests
    // expect even for a circle.
    std::vector<Segment> lineSegments (const SkPath& path)
    {
        std::vector<Segment> out;
        SkPath::Iter iter (path);
        // The iterator needs room for a cubic's four points. For a line, pts[0] is the point where
        // it starts and pts[1] where it ends.
        SkPoint pts[4];
        for (SkPath::Verb v; (v = iter.next (pts)) != SkPath::kDone_Verb;)
            if (v == SkPath::kLine_Verb)
                out.push_back ({ pts[0], pts[1] });
        return out;
    }

    double totalLength (const std::vector<Segment>& segments)
    {
        double sum = 0;
        for (const auto& s : segments)
            sum += SkPoint::Distance (s.a, s.b);
        return sum;
    }
}

// Each case walks a 100-unit horizontal line. With 10 on, 5 off and phase 3, the first dash has 7
// left, then a 5 gap; the remaining 88 hold five periods (50 on) and a full dash of 10, so 67 in
// total.
TEST (SkPathEffect, DashesFollowTheirIntervalsAndPhase)
{
    struct DashCase
    {
        float on, off, phase;
        double expectedOnLength;
        // Where the first dash ends when the line begins inside a dash; 0 marks a case that begins
        // in a gap, for which the position checks are skipped.
        float firstDashEnd;
    };
    // A 100-unit line: the "on" length measured along the result.
    const DashCase cases[] = {
        { 10, 5, 0, 70, 10 },     // 6 whole periods (90) + a final 10
        { 10, 5, 3, 67, 7 },      // the first dash starts 3 units in
        { 10, 5, 12, 67, 0 },     // starts inside the gap: 3 off first
        { 10, 5, -5, 65, 0 },     // a negative phase wraps: begins with the gap
        { 4, 4, 0, 52, 4 },
    };
    for (const auto& dc : cases)
    {
        const SkScalar intervals[2] { dc.on, dc.off };
        auto effect = SkDashPathEffect::Make (intervals, 2, dc.phase);
        ASSERT_NE (effect, nullptr);
        SkPath dashed;
        ASSERT_TRUE (effect->filterPath (&dashed, SkPath::Line ({ 0, 0 }, { 100, 0 })));
        const auto segments = lineSegments (dashed);
        EXPECT_NEAR (totalLength (segments), dc.expectedOnLength, 1e-3) << dc.on << "/" << dc.off << " phase " << dc.phase;
        ASSERT_FALSE (segments.empty());
        if (dc.firstDashEnd > 0)
        {
            EXPECT_NEAR (segments.front().a.fX, 0, 1e-4);
            EXPECT_NEAR (segments.front().b.fX, dc.firstDashEnd, 1e-3);
        }
    }
}

TEST (SkPathEffect, DashLengthsAlongACurveAddUp)
{
    const SkScalar intervals[2] { 6, 3 };
    auto effect = SkDashPathEffect::Make (intervals, 2, 0);
    SkPath circle = SkPath::Circle (50, 50, 30);
    SkPath dashed;
    ASSERT_TRUE (effect->filterPath (&dashed, circle));
    const double circumference = 2 * 3.14159265358979 * 30;
    // The circumference of about 188.5 holds 20 periods of 9 and leaves 8.5. That remainder
    // contains a whole dash, so min caps it at 6 and the expected length is 20 * 6 + 6 = 126.
    const double periods = std::floor (circumference / 9);
    const double rest = circumference - periods * 9;
    // Flattened chords are a little shorter than the arc.
    EXPECT_NEAR (totalLength (lineSegments (dashed)), periods * 6 + std::min (rest, 6.0), 0.2);

    // On the canvas: a stroked dashed line leaves its gaps empty.
    const auto p = renderRaster (100, 10, [] (SkCanvas& c)
    {
        const SkScalar pattern[2] { 10, 5 };
        auto paint = fillPaint (SK_ColorBLACK);
        paint.setStyle (SkPaint::kStroke_Style);
        paint.setStrokeWidth (4);
        paint.setPathEffect (SkDashPathEffect::Make (pattern, 2, 0));
        c.drawLine (0, 5, 100, 5, paint);
    });
    // Column 5 lies in the dash from 0 to 10, column 12 in the gap from 10 to 15, and column 20 in
    // the dash from 15 to 25. A dash covers the stroke's full width of 4, and the 70 units of dash
    // in 100 give a total of 280.
    EXPECT_NEAR (p.columnCoverage (5), 4.0, 0.05);
    EXPECT_NEAR (p.columnCoverage (12), 0.0, 0.05);
    EXPECT_NEAR (p.columnCoverage (20), 4.0, 0.05);
    EXPECT_NEAR (p.coverage(), 70 * 4, 2.0);
}

// Intervals must come in on/off pairs, must not be negative and must not add up to zero, since a
// period of no length could never advance along a path. Failure is reported as a null effect, so
// callers must check before using one.
TEST (SkPathEffect, RejectsUnusableIntervals)
{
    const SkScalar odd[3] { 1, 2, 3 };
    const SkScalar zero[2] { 0, 0 };
    const SkScalar negative[2] { 5, -1 };
    EXPECT_EQ (SkDashPathEffect::Make (odd, 3, 0), nullptr);
    EXPECT_EQ (SkDashPathEffect::Make (zero, 2, 0), nullptr);
    EXPECT_EQ (SkDashPathEffect::Make (negative, 2, 0), nullptr);
    EXPECT_EQ (SkDashPathEffect::Make (nullptr, 2, 0), nullptr);
    EXPECT_EQ (SkCornerPathEffect::Make (0), nullptr);
}

TEST (SkPathEffect, DiscreteDeviatesWithinItsBoundAndRepeatsForTheSameSeed)
{
    auto effect = SkDiscretePathEffect::Make (5, 2, 0);
    ASSERT_NE (effect, nullptr);
    const auto line = SkPath::Line ({ 0, 0 }, { 100, 0 });
    SkPath a, b, c;
    ASSERT_TRUE (effect->filterPath (&a, line));
    ASSERT_TRUE (effect->filterPath (&b, line));
    // The same settings with another seed must give another path; this separates a repeatable
    // result from one that ignores the seed.
    SkDiscretePathEffect::Make (5, 2, 7)->filterPath (&c, line);
    EXPECT_EQ (a, b);
    EXPECT_NE (a, c);
    EXPECT_EQ (a.countPoints(), 21); // 20 pieces of 5
    float maxDeviation = 0;
    // The input lies on y = 0, so the absolute y of a point is its sideways deviation. The upper
    // limit checks the bound of 2, and the lower one makes sure the effect moved something.
    for (int i = 0; i < a.countPoints(); ++i)
        maxDeviation = std::max (maxDeviation, std::abs (a.getPoint (i).fY));
    EXPECT_LE (maxDeviation, 2.0f);
    EXPECT_GT (maxDeviation, 0.5f);
}

TEST (SkPathEffect, CornersAreRoundedWithinTheRadius)
{
    auto effect = SkCornerPathEffect::Make (10);
    SkPath square = SkPath::Rect (SkRect::MakeLTRB (0, 0, 100, 100));
    SkPath rounded;
    ASSERT_TRUE (effect->filterPath (&rounded, square));
    EXPECT_TRUE (rounded.contains (50, 50));
    EXPECT_FALSE (rounded.contains (1, 1));   // the corner is cut
    EXPECT_TRUE (rounded.contains (5, 50));
    // Rounding only removes the corners. The straight middle parts still touch x = 0 and x = 100,
    // so the width must not shrink.
    const auto bounds = rounded.computeTightBounds();
    EXPECT_NEAR (bounds.width(), 100, 1e-3);
}
