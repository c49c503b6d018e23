/*
 * Builds and classifies rounded rectangles. The setters sort the bounds, settle the four radii and
 * then store a type that matches them; setRectXY and inset both end in setRectRadii, which cleans
 * and fits the radii before computeType classifies the result. Empty bounds lead to square corners
 * and the empty type.
 */
#include "platform/skia/SkRRect.h"

#include <algorithm>

void SkRRect::setRect (const SkRect& r)
{
    bounds = r.makeSorted();
    for (auto& radius : cornerRadii)
        radius = {};
    rrType = bounds.isEmpty() ? kEmpty_Type : kRect_Type;
}

void SkRRect::setOval (const SkRect& oval)
{
    bounds = oval.makeSorted();
    if (bounds.isEmpty())
    {
        setRect (bounds);
        return;
    }
    // Half the width and height as radii make neighbouring corners meet at the middle of each
    // side, so no fitting is needed.
    for (auto& radius : cornerRadii)
        radius = { bounds.width() * 0.5f, bounds.height() * 0.5f };
    rrType = kOval_Type;
}

void SkRRect::setRectXY (const SkRect& rect, SkScalar xRad, SkScalar yRad)
{
    const SkVector radii[4] { { xRad, yRad }, { xRad, yRad }, { xRad, yRad }, { xRad, yRad } };
    setRectRadii (rect, radii);
}

void SkRRect::setRectRadii (const SkRect& rect, const SkVector radii[4])
{
    bounds = rect.makeSorted();
    // Infinite bounds give no usable side length to fit radii to, so they fall back to square
    // corners, as empty ones do.
    if (bounds.isEmpty() || ! bounds.isFinite())
    {
        setRect (bounds);
        return;
    }
    for (int i = 0; i < 4; ++i)
    {
        cornerRadii[i] = radii[i];
        // A corner with one radius not positive is square.
        if (! (cornerRadii[i].fX > 0 && cornerRadii[i].fY > 0))
            cornerRadii[i] = {};
    }
    // Scale all radii down by one factor when two on a side exceed its length.
    double scale = 1.0;
    // Records the smallest ratio over the four sides. A 100 x 40 rectangle with radii of 30 needs
    // 60 on its height, so the scale is 40 / 60 and every radius becomes 20. Sharing one factor
    // keeps the corners' proportions.
    const auto fit = [&scale] (double limit, double a, double b)
    {
        if (a + b > limit && a + b > 0)
            scale = std::min (scale, limit / (a + b));
    };
    fit (bounds.width(), cornerRadii[0].fX, cornerRadii[1].fX);
    fit (bounds.height(), cornerRadii[1].fY, cornerRadii[2].fY);
    fit (bounds.width(), cornerRadii[2].fX, cornerRadii[3].fX);
    fit (bounds.height(), cornerRadii[3].fY, cornerRadii[0].fY);
    if (scale < 1.0)
        for (auto& radius : cornerRadii)
            radius = { (float) (radius.fX * scale), (float) (radius.fY * scale) };
    computeType();
}

// Needs the final, fitted radii. The oval test comes before the simple one because an oval also
// has four equal radii: 20 on a 40 x 40 rectangle is an oval, on 100 x 40 it is simple.
void SkRRect::computeType()
{
    if (bounds.isEmpty())
    {
        rrType = kEmpty_Type;
        return;
    }
    bool allZero = true, allEqual = true;
    for (int i = 0; i < 4; ++i)
    {
        allZero = allZero && cornerRadii[i].isZero();
        allEqual = allEqual && cornerRadii[i] == cornerRadii[0];
    }
    if (allZero)
        rrType = kRect_Type;
    else if (allEqual && cornerRadii[0].fX >= bounds.width() * 0.5f && cornerRadii[0].fY >= bounds.height() * 0.5f)
        rrType = kOval_Type;
    else if (allEqual)
        rrType = kSimple_Type;
    else
        rrType = kComplex_Type;
}

// Negative amounts grow the shape. r and radii are complete before dst is written, so dst may be
// this object.
void SkRRect::inset (SkScalar dx, SkScalar dy, SkRRect* dst) const
{
    SkRect r = bounds.makeInset (dx, dy);
    // Must be tested before setRectRadii, which sorts its input: insetting a width of 10 by 6
    // crosses the edges, and sorting them would bring back a rectangle 2 wide.
    if (r.isEmpty())
    {
        dst->setEmpty();
        return;
    }
    // A square corner stays square when the rectangle grows or shrinks.
    SkVector radii[4];
    // A radius of 10 inset by 4 becomes 6, and by 12 it stops at 0. If only one of the pair
    // reaches 0, setRectRadii squares the whole corner.
    for (int i = 0; i < 4; ++i)
        radii[i] = { cornerRadii[i].fX != 0 ? std::max (0.0f, cornerRadii[i].fX - dx) : 0.0f,
                     cornerRadii[i].fY != 0 ? std::max (0.0f, cornerRadii[i].fY - dy) : 0.0f };
    dst->setRectRadii (r, radii);
}
