/*
 * Checks path, matrix and rounded-rectangle arithmetic without drawing anything, using shapes
 * whose bounds, verb counts and contained points can be worked out by hand. Path tests build a
 * path, then query its bounds and containment or walk it with the iterator; the matrix and
 * rounded-rectangle tests check mapped points and radii directly.
 */
#include "platform/skia/SkPath.h"
#include "platform/skia/SkRRect.h"

#include <gtest/gtest.h>

#include <cmath>

// Verbs consume points in order: 0 moves and 1 draws a line with one point each, 2 is a quad with
// two, 3 a conic with two and a weight, 4 a cubic with three, and 5 closes with none. Input that
// runs short keeps the verbs already read instead of failing.
TEST (SkPath, BuildsFromPointsAndVerbsAndStopsAtMissingPoints)
{
    const SkPoint pts[] { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 20, 10 }, { 20, 20 }, { 30, 30 }, { 0, 30 } };
    // These verbs need 1 + 1 + 2 + 3 + 0 = 7 points, exactly what is supplied. With 6, the cubic
    // finds only two left, so the path ends after three verbs.
    const uint8_t verbs[] { 0, 1, 2, 4, 5 };
    const auto path = SkPath::Make (pts, 7, verbs, 5, nullptr, 0, SkPathFillType::kWinding);
    EXPECT_EQ (path.countVerbs(), 5);
    EXPECT_EQ (path.countPoints(), 7);
    EXPECT_EQ (path.getBounds(), SkRect::MakeLTRB (0, 0, 30, 30));
    EXPECT_EQ (SkPath::Make (pts, 6, verbs, 5, nullptr, 0, SkPathFillType::kWinding).countVerbs(), 3);

    // A cubic with only two points left, and a conic without a weight, end the path.
    const uint8_t tooMany[] { 0, 1, 4 };
    EXPECT_EQ (SkPath::Make (pts, 3, tooMany, 3, nullptr, 0, SkPathFillType::kEvenOdd).countVerbs(), 2);
    const uint8_t conic[] { 0, 3 };
    EXPECT_EQ (SkPath::Make (pts, 3, conic, 2, nullptr, 0, SkPathFillType::kWinding).countVerbs(), 1);
    const float weight = 0.5f;
    EXPECT_EQ (SkPath::Make (pts, 3, conic, 2, &weight, 1, SkPathFillType::kWinding).countVerbs(), 2);
    // An unknown verb ends the path too: the valid line after the 9 is not added, which leaves
    // only the move.
    const uint8_t unknown[] { 0, 9, 1 };
    EXPECT_EQ (SkPath::Make (pts, 3, unknown, 3, nullptr, 0, SkPathFillType::kWinding).countVerbs(), 1);
}

// Angles are in degrees from the right-hand side, and positive sweeps go clockwise because y
// points down. Tight bounds are needed, since the control points of a curve can lie outside the
// arc itself.
TEST (SkPath, ArcsAndOvalsHaveTheirAnalyticBounds)
{
    struct ArcCase
    {
        float start, sweep;
        SkRect bounds;
    };
    const SkRect oval = SkRect::MakeLTRB (0, 0, 100, 50);
    // The 270 degree sweep from 135 passes the left, top and right extremes and ends at 45
    // degrees. Its lowest points are thus at 25 + 25 * sin 45 = 42.7, not at the oval's bottom of
    // 50.
    const ArcCase cases[] {
        { 0, 90, { 0 + 50, 25, 100, 50 } },      // right to bottom, clockwise on screen
        { 180, 90, { 0, 0, 50, 25 } },            // left to top
        { 135, 270, { 0, 0, 100, 25 + 25 * std::sqrt (0.5f) } }, // misses the bottom
        { 0, -90, { 50, 0, 100, 25 } },
    };
    for (const auto& c : cases)
    {
        SkPath p;
        p.addArc (oval, c.start, c.sweep);
        const auto b = p.computeTightBounds();
        EXPECT_NEAR (b.fLeft, c.bounds.fLeft, 0.05) << c.start << " " << c.sweep;
        EXPECT_NEAR (b.fTop, c.bounds.fTop, 0.05) << c.start << " " << c.sweep;
        EXPECT_NEAR (b.fRight, c.bounds.fRight, 0.05) << c.start << " " << c.sweep;
        EXPECT_NEAR (b.fBottom, c.bounds.fBottom, 0.05) << c.start << " " << c.sweep;
    }
    SkPath full;
    // A full turn must give the whole oval wherever it starts, here at 30 degrees.
    full.addArc (oval, 30, 360);
    EXPECT_NEAR (full.computeTightBounds().width(), 100, 0.05);
    EXPECT_TRUE (full.contains (50, 25));
    EXPECT_FALSE (full.contains (2, 2));
}

// Both circles wind the same way, so the centre has a winding of 2: inside under the non-zero
// rule, outside under even-odd. Point (50, 20) is 30 from the centre, between the radii 20 and 40,
// and is enclosed once. Inverting swaps inside and outside, which brings in even the far corner
// (0, 0).
TEST (SkPath, FillRulesDecideContainment)
{
    SkPath rings;
    rings.addCircle (50, 50, 40).addCircle (50, 50, 20);
    EXPECT_TRUE (rings.contains (50, 50));
    rings.setFillType (SkPathFillType::kEvenOdd);
    EXPECT_FALSE (rings.contains (50, 50));
    EXPECT_TRUE (rings.contains (50, 20));
    rings.toggleInverseFillType();
    EXPECT_TRUE (rings.contains (50, 50));
    EXPECT_TRUE (rings.contains (0, 0));

    // Opposite directions cancel under the winding rule.
    SkPath opposite;
    // The outer circle adds one and the counter-clockwise inner one takes it away, so the winding
    // at the centre is 0 and the point is outside.
    opposite.addCircle (50, 50, 40).addCircle (50, 50, 20, SkPathDirection::kCCW);
    EXPECT_FALSE (opposite.contains (50, 50));
}

TEST (SkPath, CloseThenLineStartsAtTheContoursMove)
{
    SkPath p;
    p.moveTo (10, 10).lineTo (20, 10).lineTo (20, 20).close().lineTo (0, 30);
    SkPath::Iter iter (p);
    SkPoint pts[4];
    std::vector<SkPath::Verb> verbs;
    SkPoint lineStart {};
    for (SkPath::Verb v; (v = iter.next (pts)) != SkPath::kDone_Verb;)
    {
        verbs.push_back (v);
        // Overwritten by every line, so it ends up holding the start of the one after the close:
        // (10, 10), the contour's move, and not (20, 20), where the pen last drew.
        if (v == SkPath::kLine_Verb)
            lineStart = pts[0];
    }
    // Five verbs were added after building began, not counting a move after the close; the
    // iterator must report that move as well, which makes six.
    ASSERT_EQ (verbs.size(), 6u);
    EXPECT_EQ (verbs[3], SkPath::kClose_Verb);
    EXPECT_EQ (verbs[4], SkPath::kMove_Verb);
    EXPECT_EQ (lineStart, (SkPoint { 10, 10 }));
}

TEST (SkPath, AddPathTransformsAndExtends)
{
    SkPath square = SkPath::Rect (SkRect::MakeWH (10, 10));
    SkPath out;
    out.addPath (square, SkMatrix::Scale (2, 3));
    EXPECT_EQ (out.getBounds(), SkRect::MakeWH (20, 30));
    // Source and destination are the same object here, so the append must not keep reading the
    // points it has just added. The copy shifted by 100 widens the bounds from 20 to 120.
    out.addPath (out, 100, 0);
    EXPECT_EQ (out.getBounds(), SkRect::MakeLTRB (0, 0, 120, 30));

    SkPath open;
    open.moveTo (0, 0).lineTo (5, 0);
    SkPath more;
    more.moveTo (5, 5).lineTo (10, 5);
    open.addPath (more, SkPath::kExtend_AddPathMode);
    EXPECT_EQ (open.countVerbs(), 4); // the second move became a line

    // makeTransform returns a new path; the original's bounds are checked afterwards to show that
    // it was left alone.
    SkPath shifted = square.makeTransform (SkMatrix::Translate (3, 4));
    EXPECT_EQ (shifted.getBounds(), SkRect::MakeLTRB (3, 4, 13, 14));
    EXPECT_EQ (square.getBounds(), SkRect::MakeWH (10, 10));
}

TEST (SkPath, RoundedRectanglesFitTheirRadii)
{
    // Two radii of 8 need 16 along each side. The width of 20 allows it but the height of 10 does
    // not, so both are scaled by 10 / 16 to 5.
    const auto rr = SkRRect::MakeRectXY (SkRect::MakeWH (20, 10), 8, 8);
    EXPECT_EQ (rr.getType(), SkRRect::kSimple_Type);
    EXPECT_NEAR (rr.radii (SkRRect::kUpperLeft_Corner).fX, 5, 1e-5); // scaled to fit the height
    EXPECT_TRUE (SkRRect::MakeRectXY (SkRect::MakeWH (20, 10), 0, 0).isRect());
    EXPECT_TRUE (SkRRect::MakeOval (SkRect::MakeWH (20, 10)).isOval());
    EXPECT_TRUE (SkRRect::MakeRectXY (SkRect::MakeWH (0, 10), 2, 2).isEmpty());
    const auto path = SkPath::RRect (rr);
    EXPECT_FALSE (path.contains (0.5f, 0.5f));
    EXPECT_TRUE (path.contains (10, 5));
}

TEST (SkMatrix, ConcatenatesInCanvasOrderAndInverts)
{
    auto m = SkMatrix::Translate (10, 20);
    // A pre operation applies to the point before what is already in the matrix: (1, 1) scales to
    // (2, 3), then moves to (12, 23). The post translation comes last and gives (13, 24).
    m.preScale (2, 3);
    EXPECT_EQ (m.mapXY (1, 1), (SkPoint { 12, 23 }));
    m.postTranslate (1, 1);
    EXPECT_EQ (m.mapXY (1, 1), (SkPoint { 13, 24 }));

    SkMatrix inverse;
    ASSERT_TRUE (m.invert (&inverse));
    const auto back = inverse.mapPoint (m.mapXY (7, -4));
    EXPECT_NEAR (back.fX, 7, 1e-4);
    EXPECT_NEAR (back.fY, -4, 1e-4);
    // A zero scale collapses one axis, so no inverse can exist.
    EXPECT_FALSE (SkMatrix::Scale (0, 1).invertible());

    const auto r = SkMatrix::RotateDeg (90);
    EXPECT_EQ (r.mapXY (1, 0), (SkPoint { 0, 1 }));
    // The corner (10, 5) maps to (-5, 10), so the result has to be re-sorted into left, top, right
    // and bottom.
    EXPECT_EQ (r.mapRect (SkRect::MakeWH (10, 5)), SkRect::MakeLTRB (-5, 0, 0, 10));
    // With unequal scales the radius uses their geometric mean: sqrt (2 * 8) = 4.
    EXPECT_NEAR (SkMatrix::Scale (2, 8).mapRadius (1), 4, 1e-5);

    const SkM44 m44 (m);
    EXPECT_EQ (m44.asM33(), m);
    EXPECT_EQ (m44.rc (0, 3), m.getTranslateX());
}

// Insetting changes the rectangle and the radii together, by the same amount. Corners with zero
// radii must stay square, even when the rectangle grows.
TEST (SkRRect, InsetMovesOnlyRoundCorners)
{
    SkRRect rr;
    // The order is upper left, upper right, lower right, lower left, so only the upper right (4,
    // 4) and the lower left (2, 3) are round.
    const SkVector radii[4] { { 0, 0 }, { 4, 4 }, { 0, 0 }, { 2, 3 } };
    rr.setRectRadii (SkRect::MakeLTRB (10, 10, 50, 30), radii);

    SkRRect grown;
    // A negative inset grows: each side moves out by 3, and the round corners become (7, 7) and
    // (5, 6).
    rr.inset (-3, -3, &grown);
    EXPECT_EQ (grown.rect(), SkRect::MakeLTRB (7, 7, 53, 33));
    EXPECT_EQ (grown.radii (SkRRect::kUpperLeft_Corner), SkVector::Make (0, 0));
    EXPECT_EQ (grown.radii (SkRRect::kUpperRight_Corner), SkVector::Make (7, 7));
    EXPECT_EQ (grown.radii (SkRRect::kLowerRight_Corner), SkVector::Make (0, 0));
    EXPECT_EQ (grown.radii (SkRRect::kLowerLeft_Corner), SkVector::Make (5, 6));

    SkRRect shrunk;
    rr.inset (3, 3, &shrunk);
    EXPECT_EQ (shrunk.radii (SkRRect::kUpperRight_Corner), SkVector::Make (1, 1));
    // Subtracting 3 from (2, 3) would give (-1, 0); radii do not go below zero, so the corner
    // becomes square.
    EXPECT_EQ (shrunk.radii (SkRRect::kLowerLeft_Corner), SkVector::Make (0, 0));
}
