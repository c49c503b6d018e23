/*
 * Keeps a vector path as three streams (verbs, points, conic weights) and builds, maps, bounds and
 * hit-tests it. Shape builders end in the move, line, curve and close calls, which append to the
 * streams; segment calls first start a contour when none is open. The streams hold only each
 * segment's new points, so Iter::next walks them in step and puts the start point back; tight
 * bounds, hit testing and path appending read through it. Code that changes points must clear
 * boundsValid, or getBounds returns a stale box.
 */
#include "platform/skia/SkPath.h"
#include "platform/skia/SkRRect.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Any byte may come in, so a value outside the enumerators falls out of the switch and gives
    // -1, which Make takes as the end of usable input.
    constexpr int pointsForVerb (uint8_t verb)
    {
        switch ((SkPathVerb) verb)
        {
            case SkPathVerb::kMove:  return 1;
            case SkPathVerb::kLine:  return 1;
            case SkPathVerb::kQuad:  return 2;
            case SkPathVerb::kConic: return 2;
            case SkPathVerb::kCubic: return 3;
            case SkPathVerb::kClose: return 0;
        }
        return -1;
    }

    // Cubic control distance for a quarter ellipse.
    constexpr SkScalar kappa = 0.5522847498f;

    // The derivative divided by 3 is a*t^2 + b*t + c. Its roots may lie outside the curve's 0 to 1
    // range, so fn must filter them. For 0, 10, 10, 0: a = 0, b = -20, c = 10, and the linear case
    // gives t = 0.5.
    template <typename Fn>
    void forExtrema1D (double p0, double p1, double p2, double p3, Fn&& fn)
    {
        // Roots of the derivative of a cubic Bezier in one coordinate.
        const double a = -p0 + 3 * p1 - 3 * p2 + p3;
        const double b = 2 * (p0 - 2 * p1 + p2);
        const double c = p1 - p0;
        // The quadratic formula would divide by almost nothing here, so the derivative is solved
        // as a line; if b is near zero too, there is no single root to report.
        if (std::abs (a) < 1e-12)
        {
            if (std::abs (b) > 1e-12)
                fn (-c / b);
            return;
        }
        const double disc = b * b - 4 * a * c;
        if (disc < 0)
            return;
        const double s = std::sqrt (disc);
        fn ((-b + s) / (2 * a));
        fn ((-b - s) / (2 * a));
    }
}

// Replays the input through the builders instead of copying it, so the usual contour rules hold: a
// segment with no open contour gets a move inserted, which takes nothing from pts.
SkPath SkPath::Make (const SkPoint pts[], int pointCount, const uint8_t verbs[], int verbCount,
                     const SkScalar weights[], int weightCount, SkPathFillType ft, bool isVolatile)
{
    SkPath path (ft);
    path.setIsVolatile (isVolatile);
    int p = 0, w = 0;
    for (int i = 0; i < verbCount; ++i)
    {
        const int need = pointsForVerb (verbs[i]);
        // With 3 points and the verbs move, cubic, the move leaves p at 1 and the cubic needs 3
        // more; 1 + 3 > 3, so the path ends after the move.
        if (need < 0 || p + need > pointCount)
            break;
        switch ((SkPathVerb) verbs[i])
        {
            case SkPathVerb::kMove:  path.moveTo (pts[p]); break;
            case SkPathVerb::kLine:  path.lineTo (pts[p]); break;
            case SkPathVerb::kQuad:  path.quadTo (pts[p], pts[p + 1]); break;
            case SkPathVerb::kConic:
                if (w >= weightCount)
                    return path;
                // The weight is used up even when conicTo stores a quad or a line instead, so
                // later conics still read their own.
                path.conicTo (pts[p], pts[p + 1], weights[w++]);
                break;
            case SkPathVerb::kCubic: path.cubicTo (pts[p], pts[p + 1], pts[p + 2]); break;
            case SkPathVerb::kClose: path.close(); break;
        }
        p += need;
    }
    return path;
}

SkPath SkPath::Rect (const SkRect& r, SkPathDirection dir, unsigned start) { SkPath p; p.addRect (r, dir, start); return p; }
SkPath SkPath::Oval (const SkRect& r, SkPathDirection dir) { SkPath p; p.addOval (r, dir); return p; }
SkPath SkPath::Circle (SkScalar cx, SkScalar cy, SkScalar radius, SkPathDirection dir) { SkPath p; p.addCircle (cx, cy, radius, dir); return p; }
SkPath SkPath::RRect (const SkRRect& rr, SkPathDirection dir) { SkPath p; p.addRRect (rr, dir); return p; }
SkPath SkPath::Line (SkPoint a, SkPoint b) { SkPath p; p.moveTo (a).lineTo (b); return p; }

SkPath SkPath::Polygon (const SkPoint pts[], int count, bool isClosed, SkPathFillType ft, bool isVolatile)
{
    SkPath p (ft);
    p.setIsVolatile (isVolatile);
    p.addPoly (pts, count, isClosed);
    return p;
}

void SkPath::toggleInverseFillType()
{
    switch (fillType)
    {
        case SkPathFillType::kWinding:         fillType = SkPathFillType::kInverseWinding; break;
        case SkPathFillType::kEvenOdd:         fillType = SkPathFillType::kInverseEvenOdd; break;
        case SkPathFillType::kInverseWinding:  fillType = SkPathFillType::kWinding; break;
        case SkPathFillType::kInverseEvenOdd:  fillType = SkPathFillType::kEvenOdd; break;
    }
}

bool SkPath::isFinite() const
{
    return std::all_of (points.begin(), points.end(), [] (const SkPoint& p) { return p.isFinite(); });
}

SkPoint SkPath::getPoint (int index) const
{
    return index >= 0 && index < (int) points.size() ? points[(size_t) index] : SkPoint {};
}

// Copies at most max points but returns the full count, so a call with max 0 tells how large dst
// must be. A negative max copies nothing.
int SkPath::getPoints (SkPoint dst[], int max) const
{
    const int n = std::min (max, (int) points.size());
    std::copy_n (points.begin(), std::max (n, 0), dst);
    return (int) points.size();
}

int SkPath::getVerbs (uint8_t dst[], int max) const
{
    const int n = std::min (max, (int) verbs.size());
    std::copy_n (verbs.begin(), std::max (n, 0), dst);
    return (int) verbs.size();
}

// Gives the last stored point. A close stores none, so after one this is still the end of the last
// segment, not the contour's start.
bool SkPath::getLastPt (SkPoint* lastPt) const
{
    if (points.empty())
    {
        if (lastPt != nullptr)
            *lastPt = {};
        return false;
    }
    if (lastPt != nullptr)
        *lastPt = points.back();
    return true;
}

void SkPath::setLastPt (SkScalar x, SkScalar y)
{
    if (points.empty())
        moveTo (x, y);
    else
        points.back() = { x, y };
    boundsValid = false;
}

// Computed on first use and kept until a change clears boundsValid. The reference is to that
// cache, so a later recomputation changes what the caller sees through it.
const SkRect& SkPath::getBounds() const
{
    if (! boundsValid)
    {
        bounds.setBounds (points.data(), (int) points.size());
        boundsValid = true;
    }
    return bounds;
}

// Boxes points that lie on the path itself. Each segment adds its end but not its start, which the
// verb before it added. For a quad (0, 0), (5, 10), (10, 0) the sample at i = 32 gives y = 5,
// while getBounds reaches the control point's 10.
SkRect SkPath::computeTightBounds() const
{
    std::vector<SkPoint> extrema;
    Iter iter (*this);
    SkPoint pts[4];
    for (Verb v; (v = iter.next (pts)) != kDone_Verb;)
    {
        switch (v)
        {
            case kMove_Verb: extrema.push_back (pts[0]); break;
            case kLine_Verb: extrema.push_back (pts[1]); break;
            case kQuad_Verb:
            case kConic_Verb:
            {
                extrema.push_back (pts[2]);
                const auto w = v == kConic_Verb ? iter.conicWeight() : 1.0f;
                // Sample the curve densely enough that its extremum lies within rounding.
                for (int i = 1; i < 64; ++i)
                {
                    const float t = (float) i / 64, u = 1 - t;
                    // The weight scales only the middle term, so the sum d has to be divided out
                    // again. conicTo stores only weights above 0, which keeps d positive; for a
                    // quad it is 1.
                    const float b0 = u * u, b1 = 2 * u * t * w, b2 = t * t, d = b0 + b1 + b2;
                    extrema.push_back ({ (b0 * pts[0].fX + b1 * pts[1].fX + b2 * pts[2].fX) / d,
                                         (b0 * pts[0].fY + b1 * pts[1].fY + b2 * pts[2].fY) / d });
                }
                break;
            }
            case kCubic_Verb:
            {
                extrema.push_back (pts[3]);
                const auto eval = [&] (double t)
                {
                    if (! (t > 0 && t < 1))
                        return;
                    const double u = 1 - t;
                    const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
                    extrema.push_back ({ (float) (b0 * pts[0].fX + b1 * pts[1].fX + b2 * pts[2].fX + b3 * pts[3].fX),
                                         (float) (b0 * pts[0].fY + b1 * pts[1].fY + b2 * pts[2].fY + b3 * pts[3].fY) });
                };
                // Each call finds the turning points of one coordinate but adds whole points; the
                // other coordinate is on the curve as well, so it can't widen the box wrongly.
                forExtrema1D (pts[0].fX, pts[1].fX, pts[2].fX, pts[3].fX, eval);
                forExtrema1D (pts[0].fY, pts[1].fY, pts[2].fY, pts[3].fY, eval);
                break;
            }
            case kClose_Verb:
            case kDone_Verb:
                break;
        }
    }
    SkRect r;
    r.setBounds (extrema.data(), (int) extrema.size());
    return r;
}

SkPath& SkPath::reset()
{
    points.clear();
    verbs.clear();
    conicWeights.clear();
    lastMoveToIndex = -1;
    needsMoveTo = true;
    boundsValid = false;
    return *this;
}

// Runs before a segment is appended, so that each contour in the streams begins with a move. Move
// to (5, 5), line, close, line is stored as move, line, close, move, line, with the second move at
// (5, 5) again. With no earlier contour the default point is used.
void SkPath::injectMoveToIfNeeded()
{
    if (needsMoveTo)
    {
        // After a close the next segment starts at that contour's move point.
        const SkPoint start = lastMoveToIndex >= 0 ? points[(size_t) lastMoveToIndex] : SkPoint {};
        moveTo (start);
    }
}

SkPath& SkPath::moveTo (SkScalar x, SkScalar y)
{
    lastMoveToIndex = (int) points.size();
    needsMoveTo = false;
    points.push_back ({ x, y });
    verbs.push_back ((uint8_t) SkPathVerb::kMove);
    boundsValid = false;
    return *this;
}

SkPath& SkPath::lineTo (SkScalar x, SkScalar y)
{
    injectMoveToIfNeeded();
    points.push_back ({ x, y });
    verbs.push_back ((uint8_t) SkPathVerb::kLine);
    boundsValid = false;
    return *this;
}

SkPath& SkPath::quadTo (SkScalar x1, SkScalar y1, SkScalar x2, SkScalar y2)
{
    injectMoveToIfNeeded();
    points.push_back ({ x1, y1 });
    points.push_back ({ x2, y2 });
    verbs.push_back ((uint8_t) SkPathVerb::kQuad);
    boundsValid = false;
    return *this;
}

SkPath& SkPath::conicTo (SkScalar x1, SkScalar y1, SkScalar x2, SkScalar y2, SkScalar w)
{
    // Neither shortcut stores a weight, so conicWeights has exactly one entry per kConic verb. A
    // NaN weight fails this comparison and becomes a line, as zero and negative ones do.
    if (! (w > 0))
        return lineTo (x2, y2);
    if (w == 1)
        return quadTo (x1, y1, x2, y2);
    injectMoveToIfNeeded();
    points.push_back ({ x1, y1 });
    points.push_back ({ x2, y2 });
    conicWeights.push_back (w);
    verbs.push_back ((uint8_t) SkPathVerb::kConic);
    boundsValid = false;
    return *this;
}

SkPath& SkPath::cubicTo (SkScalar x1, SkScalar y1, SkScalar x2, SkScalar y2, SkScalar x3, SkScalar y3)
{
    injectMoveToIfNeeded();
    points.push_back ({ x1, y1 });
    points.push_back ({ x2, y2 });
    points.push_back ({ x3, y3 });
    verbs.push_back ((uint8_t) SkPathVerb::kCubic);
    boundsValid = false;
    return *this;
}

SkPath& SkPath::rMoveTo (SkScalar dx, SkScalar dy)
{
    SkPoint last;
    getLastPt (&last);
    return moveTo (last.fX + dx, last.fY + dy);
}

SkPath& SkPath::rLineTo (SkScalar dx, SkScalar dy)
{
    // Must come before getLastPt: after a close it stores the contour's start again, so the offset
    // counts from there and not from the last segment's end.
    injectMoveToIfNeeded();
    SkPoint last;
    getLastPt (&last);
    return lineTo (last.fX + dx, last.fY + dy);
}

SkPath& SkPath::close()
{
    // A second close in a row, or one on an empty path, adds nothing. lastMoveToIndex is kept on
    // purpose: injectMoveToIfNeeded needs it to carry on from the contour's start.
    if (! verbs.empty() && ! needsMoveTo)
    {
        verbs.push_back ((uint8_t) SkPathVerb::kClose);
        needsMoveTo = true;
    }
    return *this;
}

// Approximates the arc by cubics of about 90 degrees at most. The caller must already have made
// the arc's start the current point, as it is not added here. A negative sweep makes step and k
// negative, which reverses both the arc and its handles.
void SkPath::appendArcSegments (const SkRect& oval, SkScalar startDeg, SkScalar sweepDeg)
{
    const double cx = oval.centerX(), cy = oval.centerY();
    const double rx = oval.width() * 0.5, ry = oval.height() * 0.5;
    // The small deduction keeps rounding from adding a segment: 360 degrees gives 4, while 100
    // gives 2 of 50 each. The minimum of 1 avoids dividing by zero below for a zero sweep.
    const int segments = std::max (1, (int) std::ceil (std::abs (sweepDeg) / 90.0 - 1e-6));
    const double step = (double) sweepDeg / segments * (M_PI / 180.0);
    double a0 = (double) startDeg * (M_PI / 180.0);
    // Cubic handle length for an arc of the given angle.
    const double k = 4.0 / 3.0 * std::tan (step / 4.0);
    for (int i = 0; i < segments; ++i)
    {
        const double a1 = a0 + step;
        const double c0 = std::cos (a0), s0 = std::sin (a0), c1 = std::cos (a1), s1 = std::sin (a1);
        // Each handle lies on the tangent at its end of the arc, forward from the start and
        // backward from the end. For 90 degrees k is about 0.5523, the same as kappa.
        cubicTo ((float) (cx + rx * (c0 - k * s0)), (float) (cy + ry * (s0 + k * c0)),
                 (float) (cx + rx * (c1 + k * s1)), (float) (cy + ry * (s1 - k * c1)),
                 (float) (cx + rx * c1), (float) (cy + ry * s1));
        a0 = a1;
    }
}

SkPath& SkPath::arcTo (const SkRect& oval, SkScalar startAngle, SkScalar sweepAngle, bool forceMoveTo)
{
    if (oval.width() < 0 || oval.height() < 0 || ! std::isfinite (startAngle) || ! std::isfinite (sweepAngle))
        return *this;
    const double a = (double) startAngle * (M_PI / 180.0);
    const SkPoint start { (float) (oval.centerX() + oval.width() * 0.5 * std::cos (a)),
                          (float) (oval.centerY() + oval.height() * 0.5 * std::sin (a)) };
    if (forceMoveTo || verbs.empty())
        moveTo (start);
    else
        lineTo (start);
    if (sweepAngle != 0)
        appendArcSegments (oval, startAngle, sweepAngle);
    return *this;
}

SkPath& SkPath::addArc (const SkRect& oval, SkScalar startAngle, SkScalar sweepAngle)
{
    if (oval.isEmpty() || sweepAngle == 0)
        return *this;
    // Larger sweeps are cut to exactly one turn, so the outline doesn't run over itself, and the
    // contour is closed; shorter arcs stay open.
    if (std::abs (sweepAngle) >= 360.0f)
    {
        moveTo ((float) (oval.centerX() + oval.width() * 0.5 * std::cos (startAngle * M_PI / 180.0)),
                (float) (oval.centerY() + oval.height() * 0.5 * std::sin (startAngle * M_PI / 180.0)));
        appendArcSegments (oval, startAngle, sweepAngle > 0 ? 360.0f : -360.0f);
        return close();
    }
    return arcTo (oval, startAngle, sweepAngle, true);
}

SkPath& SkPath::addRect (const SkRect& r, SkPathDirection dir, unsigned startIndex)
{
    const SkPoint corners[4] { { r.fLeft, r.fTop }, { r.fRight, r.fTop }, { r.fRight, r.fBottom }, { r.fLeft, r.fBottom } };
    // Stepping by 3 modulo 4 goes one corner back without a negative index. From start 1, kCCW
    // visits corners 1, 0, 3, 2; the close supplies the fourth side.
    const int stepDir = dir == SkPathDirection::kCW ? 1 : 3;
    int index = (int) (startIndex % 4);
    moveTo (corners[index]);
    for (int i = 0; i < 3; ++i)
    {
        index = (index + stepDir) % 4;
        lineTo (corners[index]);
    }
    return close();
}

SkPath& SkPath::addOval (const SkRect& oval, SkPathDirection dir)
{
    return addOval (oval, dir, 1);
}

SkPath& SkPath::addOval (const SkRect& oval, SkPathDirection dir, unsigned startIndex)
{
    // Start points: 0 top, 1 right, 2 bottom, 3 left.
    const SkScalar startAngle = -90.0f + 90.0f * (float) (startIndex % 4);
    const SkScalar sweep = dir == SkPathDirection::kCW ? 360.0f : -360.0f;
    // Must be the point where appendArcSegments begins. The contour comes to a move, four cubics
    // and a close, with 13 points.
    moveTo ((float) (oval.centerX() + oval.width() * 0.5 * std::cos (startAngle * M_PI / 180.0)),
            (float) (oval.centerY() + oval.height() * 0.5 * std::sin (startAngle * M_PI / 180.0)));
    appendArcSegments (oval, startAngle, sweep);
    return close();
}

SkPath& SkPath::addCircle (SkScalar x, SkScalar y, SkScalar radius, SkPathDirection dir)
{
    if (radius > 0)
        addOval ({ x - radius, y - radius, x + radius, y + radius }, dir);
    return *this;
}

// Plain rectangles and ovals go to their own builders. The general case gives each corner its own
// radii, and both directions start on the top edge where the upper left corner ends.
SkPath& SkPath::addRRect (const SkRRect& rr, SkPathDirection dir)
{
    if (rr.isEmpty())
        return *this;
    const SkRect& r = rr.rect();
    if (rr.isRect())
        return addRect (r, dir);
    if (rr.isOval())
        return addOval (r, dir);

    const auto ul = rr.radii (SkRRect::kUpperLeft_Corner), ur = rr.radii (SkRRect::kUpperRight_Corner);
    const auto lr = rr.radii (SkRRect::kLowerRight_Corner), ll = rr.radii (SkRRect::kLowerLeft_Corner);
    const float L = r.fLeft, T = r.fTop, R = r.fRight, B = r.fBottom;
    if (dir == SkPathDirection::kCW)
    {
        moveTo (L + ul.fX, T);
        lineTo (R - ur.fX, T);
        // Handles sit kappa of a radius from the curve's ends, towards the corner. With R = 100
        // and ur.fX = 10, the curve starts at x = 90 and its first handle is at about 95.52.
        cubicTo (R - ur.fX + ur.fX * kappa, T, R, T + ur.fY - ur.fY * kappa, R, T + ur.fY);
        lineTo (R, B - lr.fY);
        cubicTo (R, B - lr.fY + lr.fY * kappa, R - lr.fX + lr.fX * kappa, B, R - lr.fX, B);
        lineTo (L + ll.fX, B);
        cubicTo (L + ll.fX - ll.fX * kappa, B, L, B - ll.fY + ll.fY * kappa, L, B - ll.fY);
        lineTo (L, T + ul.fY);
        cubicTo (L, T + ul.fY - ul.fY * kappa, L + ul.fX - ul.fX * kappa, T, L + ul.fX, T);
    }
    else
    {
        moveTo (L + ul.fX, T);
        cubicTo (L + ul.fX - ul.fX * kappa, T, L, T + ul.fY - ul.fY * kappa, L, T + ul.fY);
        lineTo (L, B - ll.fY);
        cubicTo (L, B - ll.fY + ll.fY * kappa, L + ll.fX - ll.fX * kappa, B, L + ll.fX, B);
        lineTo (R - lr.fX, B);
        cubicTo (R - lr.fX + lr.fX * kappa, B, R, B - lr.fY + lr.fY * kappa, R, B - lr.fY);
        lineTo (R, T + ur.fY);
        cubicTo (R, T + ur.fY - ur.fY * kappa, R - ur.fX + ur.fX * kappa, T, R - ur.fX, T);
        lineTo (L + ul.fX, T);
    }
    return close();
}

SkPath& SkPath::addRoundRect (const SkRect& rect, SkScalar rx, SkScalar ry, SkPathDirection dir)
{
    return addRRect (SkRRect::MakeRectXY (rect, rx, ry), dir);
}

SkPath& SkPath::addPoly (const SkPoint pts[], int count, bool closeIt)
{
    if (count <= 0)
        return *this;
    moveTo (pts[0]);
    for (int i = 1; i < count; ++i)
        lineTo (pts[i]);
    if (closeIt)
        close();
    return *this;
}

SkPath& SkPath::addPath (const SkPath& src, SkScalar dx, SkScalar dy, AddPathMode mode)
{
    return addPath (src, SkMatrix::Translate (dx, dy), mode);
}

SkPath& SkPath::addPath (const SkPath& srcIn, const SkMatrix& matrix, AddPathMode mode)
{
    // Appending a path to itself walks a copy, since the loop would otherwise keep meeting the
    // verbs it adds and never end. For another path this stays empty and unread.
    const SkPath src = &srcIn == this ? SkPath (srcIn) : SkPath();
    const SkPath& s = &srcIn == this ? src : srcIn;
    Iter iter (s);
    SkPoint pts[4];
    bool first = true;
    for (Verb v; (v = iter.next (pts)) != kDone_Verb;)
    {
        SkPoint m[4];
        // A verb may fill fewer than four points, and the cases read only those it filled. m[0]
        // matters for a move alone; for other segments the builders already have the current
        // point.
        matrix.mapPoints (m, pts, 4);
        switch (v)
        {
            case kMove_Verb:
                // Extending joins only the first contour of the source, and only onto one still
                // open. lastMoveToIndex stays on this path's contour, so a close from the source
                // returns to that start.
                if (first && mode == kExtend_AddPathMode && ! verbs.empty() && ! needsMoveTo)
                    lineTo (m[0]);
                else
                    moveTo (m[0]);
                break;
            case kLine_Verb:  lineTo (m[1]); break;
            case kQuad_Verb:  quadTo (m[1], m[2]); break;
            case kConic_Verb: conicTo (m[1], m[2], iter.conicWeight()); break;
            case kCubic_Verb: cubicTo (m[1], m[2], m[3]); break;
            case kClose_Verb: close(); break;
            case kDone_Verb:  break;
        }
        first = false;
    }
    return *this;
}

void SkPath::transform (const SkMatrix& matrix, SkPath* dst) const
{
    if (dst != this)
        *dst = *this;
    matrix.mapPoints (dst->points.data(), (int) dst->points.size());
    // The cached box, copied or computed earlier, belongs to the unmapped points.
    dst->boundsValid = false;
}

void SkPath::offset (SkScalar dx, SkScalar dy, SkPath* dst) const
{
    // A null dst means in place: the cast lets a const method change its own points, which is
    // valid only if the object was not created const.
    transform (SkMatrix::Translate (dx, dy), dst == nullptr ? const_cast<SkPath*> (this) : dst);
}

bool SkPath::contains (SkScalar x, SkScalar y) const
{
    // Winding number of a ray towards +x against the flattened path.
    int winding = 0, crossings = 0;
    const auto edge = [&] (SkPoint a, SkPoint b)
    {
        // This half-open test counts a vertex shared by two edges that pass through y once, and
        // drops horizontal edges before the division. For (4, 0) to (8, 10) and y = 5, t = 0.5 and
        // the crossing is at x = 6: a point at x = 3 counts it, one at x = 7 doesn't.
        if ((a.fY <= y) == (b.fY <= y))
            return;
        const float t = (y - a.fY) / (b.fY - a.fY);
        if (a.fX + t * (b.fX - a.fX) > x)
        {
            winding += b.fY > a.fY ? 1 : -1;
            ++crossings;
        }
    };
    Iter iter (*this);
    SkPoint pts[4], start {}, last {};
    bool open = false;
    for (Verb v; (v = iter.next (pts)) != kDone_Verb;)
    {
        switch (v)
        {
            case kMove_Verb:
                // An open contour is filled as if closed, so its missing side must be tested
                // before start is overwritten.
                if (open)
                    edge (last, start);
                start = last = pts[0];
                open = true;
                break;
            case kLine_Verb: edge (pts[0], pts[1]); last = pts[1]; break;
            case kQuad_Verb:
            case kConic_Verb:
            case kCubic_Verb:
            {
                const int n = v == kCubic_Verb ? 3 : 2;
                const float w = v == kConic_Verb ? iter.conicWeight() : 1.0f;
                SkPoint prev = pts[0];
                for (int i = 1; i <= 32; ++i)
                {
                    const float t = (float) i / 32, u = 1 - t;
                    SkPoint p;
                    if (n == 3)
                    {
                        const float b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
                        p = { b0 * pts[0].fX + b1 * pts[1].fX + b2 * pts[2].fX + b3 * pts[3].fX,
                              b0 * pts[0].fY + b1 * pts[1].fY + b2 * pts[2].fY + b3 * pts[3].fY };
                    }
                    else
                    {
                        const float b0 = u * u, b1 = 2 * u * t * w, b2 = t * t, d = b0 + b1 + b2;
                        p = { (b0 * pts[0].fX + b1 * pts[1].fX + b2 * pts[2].fX) / d,
                              (b0 * pts[0].fY + b1 * pts[1].fY + b2 * pts[2].fY) / d };
                    }
                    edge (prev, p);
                    prev = p;
                }
                last = pts[n];
                break;
            }
            case kClose_Verb:
                edge (last, start);
                last = start;
                open = false;
                break;
            case kDone_Verb: break;
        }
    }
    if (open)
        edge (last, start);
    // The rules differ where contours overlap: two crossings in the same direction give winding 2,
    // inside, but an even count, outside.
    const bool evenOdd = fillType == SkPathFillType::kEvenOdd || fillType == SkPathFillType::kInverseEvenOdd;
    const bool inside = evenOdd ? (crossings & 1) != 0 : winding != 0;
    return isInverseFillType() ? ! inside : inside;
}

// The verb, point and weight indices advance separately, each verb taking as many points as
// pointsForVerb says. The iterator keeps a pointer, so the path must outlive it.
SkPath::Verb SkPath::Iter::next (SkPoint pts[4])
{
    if (path == nullptr || verbIndex >= path->verbs.size())
        return kDone_Verb;
    const auto verb = (SkPathVerb) path->verbs[verbIndex++];
    const auto& p = path->points;
    switch (verb)
    {
        case SkPathVerb::kMove:
            pts[0] = moveTo = last = p[pointIndex++];
            return kMove_Verb;
        case SkPathVerb::kLine:
            pts[0] = last;
            pts[1] = last = p[pointIndex++];
            return kLine_Verb;
        case SkPathVerb::kQuad:
        case SkPathVerb::kConic:
            pts[0] = last;
            pts[1] = p[pointIndex++];
            pts[2] = last = p[pointIndex++];
            weight = verb == SkPathVerb::kConic ? path->conicWeights[weightIndex++] : 1.0f;
            return verb == SkPathVerb::kConic ? kConic_Verb : kQuad_Verb;
        case SkPathVerb::kCubic:
            pts[0] = last;
            pts[1] = p[pointIndex++];
            pts[2] = p[pointIndex++];
            pts[3] = last = p[pointIndex++];
            return kCubic_Verb;
        case SkPathVerb::kClose:
            // A close takes no stored point; pts gets the two ends of the closing side, and last
            // returns to the contour's start.
            pts[0] = last;
            pts[1] = moveTo;
            last = moveTo;
            return kClose_Verb;
    }
    return kDone_Verb;
}
