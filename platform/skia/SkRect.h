/*
 * Defines integer and float rectangles stored as four edges, so width and height are computed by
 * subtraction and may be negative. Edges are not sorted or clamped on construction; a rectangle
 * whose edges meet or cross counts as empty, and the set operations test for that first.
 * Intersecting and joining work in place, while the make functions return changed copies. The
 * float type converts to the integer one by rounding each edge.
 */
#pragma once

#include "platform/skia/SkPoint.h"
#include "platform/skia/SkSize.h"

#include <algorithm>
#include <cmath>

/** Integer rectangle (left, top, right, bottom), right and bottom exclusive. */
struct SkIRect
{
    int32_t fLeft = 0, fTop = 0, fRight = 0, fBottom = 0;

    static constexpr SkIRect MakeEmpty() { return {}; }
    static constexpr SkIRect MakeWH (int32_t w, int32_t h) { return { 0, 0, w, h }; }
    static constexpr SkIRect MakeLTRB (int32_t l, int32_t t, int32_t r, int32_t b) { return { l, t, r, b }; }
    /* Turns a size into edges: (10, 20, 30, 40) is stored as left 10, top 20, right 40, bottom 60. */
    static constexpr SkIRect MakeXYWH (int32_t x, int32_t y, int32_t w, int32_t h) { return { x, y, x + w, y + h }; }
    static constexpr SkIRect MakeSize (const SkISize& size) { return { 0, 0, size.fWidth, size.fHeight }; }

    constexpr int32_t left() const { return fLeft; }
    constexpr int32_t top() const { return fTop; }
    constexpr int32_t right() const { return fRight; }
    constexpr int32_t bottom() const { return fBottom; }
    constexpr int32_t x() const { return fLeft; }
    constexpr int32_t y() const { return fTop; }
    /* Negative when the edges are crossed, so test isEmpty before using it as a count or a size. */
    constexpr int32_t width() const { return fRight - fLeft; }
    constexpr int32_t height() const { return fBottom - fTop; }
    constexpr SkISize size() const { return { width(), height() }; }
    constexpr bool isEmpty() const { return fLeft >= fRight || fTop >= fBottom; }

    void setLTRB (int32_t l, int32_t t, int32_t r, int32_t b) { fLeft = l; fTop = t; fRight = r; fBottom = b; }
    void offset (int32_t dx, int32_t dy) { fLeft += dx; fTop += dy; fRight += dx; fBottom += dy; }
    SkIRect makeOffset (int32_t dx, int32_t dy) const { return { fLeft + dx, fTop + dy, fRight + dx, fBottom + dy }; }
    /* Negative amounts shrink the rectangle, and shrinking too far crosses the edges, which makes
       it empty. */
    SkIRect makeOutset (int32_t dx, int32_t dy) const { return { fLeft - dx, fTop - dy, fRight + dx, fBottom + dy }; }

    /* Half-open, so a rectangle of width 10 at 0 holds x = 9 but not 10, and rectangles that share
       an edge have no pixel in common. */
    bool contains (int32_t x, int32_t y) const { return x >= fLeft && x < fRight && y >= fTop && y < fBottom; }

    /** Intersects in place; returns false (and leaves this unchanged) when they do not meet. */
    bool intersect (const SkIRect& r)
    {
        /* (0, 0, 10, 10) with (5, 5, 20, 20) gives (5, 5, 10, 10). Rectangles that only touch,
           such as 0 to 10 and 10 to 20, give left = right and count as not meeting. The separate
           result is what keeps this one intact on failure. */
        const SkIRect i { std::max (fLeft, r.fLeft), std::max (fTop, r.fTop), std::min (fRight, r.fRight), std::min (fBottom, r.fBottom) };
        if (i.isEmpty())
            return false;
        *this = i;
        return true;
    }

    /* Grows to the smallest rectangle around both, including any space between them. */
    void join (const SkIRect& r)
    {
        /* An empty rectangle still has edges, often at the origin, and without these two tests
           they would stretch the result. */
        if (r.isEmpty())
            return;
        if (isEmpty())
        {
            *this = r;
            return;
        }
        fLeft = std::min (fLeft, r.fLeft);
        fTop = std::min (fTop, r.fTop);
        fRight = std::max (fRight, r.fRight);
        fBottom = std::max (fBottom, r.fBottom);
    }

    /* Compares the edges, so two empty rectangles at different places are not equal. */
    friend bool operator== (const SkIRect&, const SkIRect&) = default;
};

/** Rectangle of floats (left, top, right, bottom). */
struct SkRect
{
    SkScalar fLeft = 0, fTop = 0, fRight = 0, fBottom = 0;

    static constexpr SkRect MakeEmpty() { return {}; }
    static constexpr SkRect MakeWH (SkScalar w, SkScalar h) { return { 0, 0, w, h }; }
    static constexpr SkRect MakeIWH (int w, int h) { return { 0, 0, (SkScalar) w, (SkScalar) h }; }
    static constexpr SkRect MakeSize (const SkSize& size) { return { 0, 0, size.fWidth, size.fHeight }; }
    static constexpr SkRect MakeLTRB (SkScalar l, SkScalar t, SkScalar r, SkScalar b) { return { l, t, r, b }; }
    static constexpr SkRect MakeXYWH (SkScalar x, SkScalar y, SkScalar w, SkScalar h) { return { x, y, x + w, y + h }; }
    /* Float holds integers exactly only up to 16777216 in magnitude; larger edges may shift. */
    static constexpr SkRect Make (const SkIRect& r) { return { (SkScalar) r.fLeft, (SkScalar) r.fTop, (SkScalar) r.fRight, (SkScalar) r.fBottom }; }
    static constexpr SkRect Make (const SkISize& s) { return { 0, 0, (SkScalar) s.fWidth, (SkScalar) s.fHeight }; }

    constexpr SkScalar left() const { return fLeft; }
    constexpr SkScalar top() const { return fTop; }
    constexpr SkScalar right() const { return fRight; }
    constexpr SkScalar bottom() const { return fBottom; }
    constexpr SkScalar x() const { return fLeft; }
    constexpr SkScalar y() const { return fTop; }
    constexpr SkScalar width() const { return fRight - fLeft; }
    constexpr SkScalar height() const { return fBottom - fTop; }
    constexpr SkScalar centerX() const { return 0.5f * (fLeft + fRight); }
    constexpr SkScalar centerY() const { return 0.5f * (fTop + fBottom); }
    constexpr SkPoint center() const { return { centerX(), centerY() }; }
    /** True when the rectangle has no area (also for NaN edges). */
    constexpr bool isEmpty() const { return ! (fLeft < fRight && fTop < fBottom); }
    /* Weaker than not being empty: a rectangle of zero width is sorted and empty at once. A NaN
       edge makes it false. */
    constexpr bool isSorted() const { return fLeft <= fRight && fTop <= fBottom; }
    bool isFinite() const { return std::isfinite (fLeft) && std::isfinite (fTop) && std::isfinite (fRight) && std::isfinite (fBottom); }

    void setEmpty() { *this = {}; }
    void setLTRB (SkScalar l, SkScalar t, SkScalar r, SkScalar b) { fLeft = l; fTop = t; fRight = r; fBottom = b; }
    void setXYWH (SkScalar x, SkScalar y, SkScalar w, SkScalar h) { setLTRB (x, y, x + w, y + h); }
    void setWH (SkScalar w, SkScalar h) { setLTRB (0, 0, w, h); }
    void set (const SkIRect& r) { *this = Make (r); }

    /** Bounds of count points; empty when count is 0 or a point is not finite. */
    bool setBoundsCheck (const SkPoint pts[], int count);
    /* Drops the success flag, so points that are not finite show up only as an empty result. */
    void setBounds (const SkPoint pts[], int count) { setBoundsCheck (pts, count); }

    void offset (SkScalar dx, SkScalar dy) { fLeft += dx; fTop += dy; fRight += dx; fBottom += dy; }
    void offset (const SkPoint& d) { offset (d.fX, d.fY); }
    /* Right and bottom move first because they need the old left and top. Moving (10, 10, 30, 40)
       to the origin gives (0, 0, 20, 30), which keeps the size. */
    void offsetTo (SkScalar x, SkScalar y) { fRight += x - fLeft; fBottom += y - fTop; fLeft = x; fTop = y; }
    /* Not clamped: insetting a width of 10 by 6 leaves left beyond right. isEmpty reports that,
       but sorting afterwards would turn it into a rectangle again. */
    void inset (SkScalar dx, SkScalar dy) { fLeft += dx; fTop += dy; fRight -= dx; fBottom -= dy; }
    void outset (SkScalar dx, SkScalar dy) { inset (-dx, -dy); }
    SkRect makeOffset (SkScalar dx, SkScalar dy) const { return { fLeft + dx, fTop + dy, fRight + dx, fBottom + dy }; }
    SkRect makeOffset (SkPoint d) const { return makeOffset (d.fX, d.fY); }
    SkRect makeInset (SkScalar dx, SkScalar dy) const { return { fLeft + dx, fTop + dy, fRight - dx, fBottom - dy }; }
    SkRect makeOutset (SkScalar dx, SkScalar dy) const { return makeInset (-dx, -dy); }
    /* Swaps crossed edges, so (30, 40, 10, 20) becomes (10, 20, 30, 40). */
    SkRect makeSorted() const { return { std::min (fLeft, fRight), std::min (fTop, fBottom), std::max (fLeft, fRight), std::max (fTop, fBottom) }; }
    void sort() { *this = makeSorted(); }

    /* Right and bottom are excluded, as in SkIRect. */
    bool contains (SkScalar x, SkScalar y) const { return x >= fLeft && x < fRight && y >= fTop && y < fBottom; }
    /* Unlike the point test, shared edges are allowed here, so a non-empty rectangle contains
       itself. An empty rectangle neither contains nor is contained. */
    bool contains (const SkRect& r) const { return ! r.isEmpty() && ! isEmpty() && fLeft <= r.fLeft && fTop <= r.fTop && fRight >= r.fRight && fBottom >= r.fBottom; }

    /** Intersects in place; returns false (and leaves this unchanged) when they do not meet. */
    bool intersect (const SkRect& r)
    {
        const SkRect i { std::max (fLeft, r.fLeft), std::max (fTop, r.fTop), std::min (fRight, r.fRight), std::min (fBottom, r.fBottom) };
        /* Also rejects rectangles that merely touch along an edge. */
        if (i.isEmpty())
            return false;
        *this = i;
        return true;
    }
    /* Works on a copy because intersect would overwrite this rectangle. */
    bool intersects (const SkRect& r) const { SkRect copy = *this; return copy.intersect (r); }
    static bool Intersects (const SkRect& a, const SkRect& b) { return a.intersects (b); }

    /** Grows to enclose r; an empty r changes nothing, an empty this becomes r. */
    void join (const SkRect& r)
    {
        if (r.isEmpty())
            return;
        if (isEmpty())
        {
            *this = r;
            return;
        }
        fLeft = std::min (fLeft, r.fLeft);
        fTop = std::min (fTop, r.fTop);
        fRight = std::max (fRight, r.fRight);
        fBottom = std::max (fBottom, r.fBottom);
    }
    /* Skips the emptiness tests so that flat bounds, such as those of a horizontal line, still
       count: (0, 0, 10, 0) joined with (0, 5, 10, 20) gives (0, 0, 10, 20), where join would
       ignore the line. The price is that a default rectangle pulls the origin into the result. */
    void joinPossiblyEmptyRect (const SkRect& r)
    {
        fLeft = std::min (fLeft, r.fLeft);
        fTop = std::min (fTop, r.fTop);
        fRight = std::max (fRight, r.fRight);
        fBottom = std::max (fBottom, r.fBottom);
    }

    /* Rounds each edge by itself, so rectangles that share an edge still share it, but a thin one
       may become empty. */
    SkIRect round() const { return { SkScalarRoundToInt (fLeft), SkScalarRoundToInt (fTop), SkScalarRoundToInt (fRight), SkScalarRoundToInt (fBottom) }; }
    /* Gives the smallest integer rectangle that covers this one: 0.2 to 1.1 becomes 0 to 2. */
    SkIRect roundOut() const { return { SkScalarFloorToInt (fLeft), SkScalarFloorToInt (fTop), SkScalarCeilToInt (fRight), SkScalarCeilToInt (fBottom) }; }
    void roundOut (SkIRect* dst) const { *dst = roundOut(); }

    friend bool operator== (const SkRect&, const SkRect&) = default;
};

/* Points (1, 5) and (4, 2) give (1, 2, 4, 5). With no points it succeeds without reading pts. */
inline bool SkRect::setBoundsCheck (const SkPoint pts[], int count)
{
    if (count <= 0)
    {
        setEmpty();
        return true;
    }
    /* Starts from the first point rather than from zero, which would pull the origin into the
       bounds. A single point gives a rectangle at its position that isEmpty reports as empty. */
    SkScalar l = pts[0].fX, t = pts[0].fY, r = l, b = t;
    bool finite = pts[0].isFinite();
    for (int i = 1; i < count; ++i)
    {
        finite = finite && pts[i].isFinite();
        l = std::min (l, pts[i].fX);
        t = std::min (t, pts[i].fY);
        r = std::max (r, pts[i].fX);
        b = std::max (b, pts[i].fY);
    }
    /* Comparisons with NaN are unreliable, so the edges gathered above are discarded rather than
       returned in part. */
    if (! finite)
    {
        setEmpty();
        return false;
    }
    setLTRB (l, t, r, b);
    return true;
}
