/*
 * Checks the free functions that cut a rectangle into strip and rest, read an item's hover scale
 * and turn a JUCE path into a Skia path. The path tests read the result through two local helpers,
 * one collecting the verbs and one counting the move verbs among them, so they check structure as
 * well as bounds. No case needs a canvas or a font.
 */
#include "framework/drawing/XQVPainterHelpers.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace juce;

namespace
{
std::vector<SkPath::Verb> verbsOf (const SkPath& path)
{
    std::vector<SkPath::Verb> verbs;
    SkPath::Iter it (path);
    // Iter writes each segment's points here; a cubic fills all four.
    SkPoint pts[4];
    for (auto v = it.next (pts); v != SkPath::kDone_Verb; v = it.next (pts))
        verbs.push_back (v);
    return verbs;
}

// A contour opens with a move verb, so two closed rectangles count as 2.
int contoursOf (const SkPath& path)
{
    int n = 0;
    for (auto v : verbsOf (path))
        n += v == SkPath::kMove_Verb ? 1 : 0;
    return n;
}
}

TEST (XQVPainterHelpers, SplitRectBySide)
{
    struct Case
    {
        int side;
        Rectangle<float> strip, rest;
    };
    // The right edge is 10 + 110 = 120, so a strip of 5 on side 1 starts at 115 and leaves 105.
    // Sides 4 and -1 give two empty rectangles.
    const Rectangle<float> r (10, 20, 110, 220);
    const Case cases[] {
        { 0, { 10, 20, 110, 5 }, { 10, 25, 110, 215 } },
        { 1, { 115, 20, 5, 220 }, { 10, 20, 105, 220 } },
        { 2, { 10, 235, 110, 5 }, { 10, 20, 110, 215 } },
        { 3, { 10, 20, 5, 220 }, { 15, 20, 105, 220 } },
        { 4, {}, {} },
        { -1, {}, {} },
    };
    for (const auto& c : cases)
    {
        const auto [strip, rest] = splitRect (r, 5, c.side);
        EXPECT_EQ (strip, c.strip) << c.side;
        EXPECT_EQ (rest, c.rest) << c.side;
    }
}

TEST (XQVPainterHelpers, SplitRectDoesNotClamp)
{
    // The strip keeps its 15 although only 10 are there, and the rest gets 10 - 15 = -5, so
    // callers must allow for a negative width.
    const auto [strip, rest] = splitRect ({ 0, 0, 10, 10 }, 15, 3);
    EXPECT_EQ (strip.getWidth(), 15.0f);
    EXPECT_EQ (rest.getX(), 15.0f);
    EXPECT_EQ (rest.getWidth(), -5.0f);
}

TEST (XQVPainterHelpers, HoverItemScaleReadsLevelAndChecksIndex)
{
    auto values = makeAnimatedValues (3);
    values[1].level.store (0.25f);
    // Entry 0 was not written, so this also fixes the starting level at 1.
    EXPECT_EQ (hoverItemScale (values, 0), 1.0f);
    EXPECT_EQ (hoverItemScale (values, 1), 0.25f);
    EXPECT_THROW (hoverItemScale (values, 3), std::out_of_range);
    EXPECT_THROW (hoverItemScale ({}, 0), std::out_of_range);
}

TEST (XQVPainterHelpers, ShapePathEmptyAndTwoRectangles)
{
    EXPECT_TRUE (makeShapePath (Path()).isEmpty());

    Path p;
    p.addRectangle (0, 0, 10, 10);
    p.addRectangle (20, 0, 10, 10);
    const auto sk = makeShapePath (p);
    EXPECT_EQ (contoursOf (sk), 2);
    const auto b = sk.getBounds();
    EXPECT_EQ (b.fLeft, 0.0f);
    EXPECT_EQ (b.fRight, 30.0f);
    EXPECT_EQ (b.fBottom, 10.0f);
    EXPECT_TRUE (sk.contains (5, 5));
    EXPECT_TRUE (sk.contains (25, 5));
    EXPECT_FALSE (sk.contains (15, 5));
}

TEST (XQVPainterHelpers, ShapePathKeepsSegmentKindsAndUsesNonZeroFill)
{
    Path p;
    p.startNewSubPath (0, 0);
    p.lineTo (10, 0);
    p.quadraticTo (20, 0, 20, 10);
    p.cubicTo (20, 20, 10, 30, 0, 20);
    p.closeSubPath();
    // The source asks for even-odd, yet the Skia path must come out as winding.
    p.setUsingNonZeroWinding (false);

    const auto sk = makeShapePath (p);
    const std::vector<SkPath::Verb> expected { SkPath::kMove_Verb, SkPath::kLine_Verb, SkPath::kQuad_Verb,
                                               SkPath::kCubic_Verb, SkPath::kClose_Verb };
    EXPECT_EQ (verbsOf (sk), expected);
    EXPECT_EQ (sk.getFillType(), SkPathFillType::kWinding);
    SkPoint last;
    ASSERT_TRUE (sk.getLastPt (&last));
}
