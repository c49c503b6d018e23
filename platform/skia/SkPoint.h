/*
 * Provides small value types for integer and float coordinates, with the float one doubling as a
 * vector. They hold no more than two public fields, so they are built from braces, copied freely
 * and compared field by field. The vector operations return new values, apart from set, offset,
 * normalize and the compound assignments, which change the object itself.
 */
#pragma once

#include "platform/skia/SkScalar.h"

#include <cmath>

struct SkIPoint
{
    int32_t fX = 0, fY = 0;

    static constexpr SkIPoint Make (int32_t x, int32_t y) { return { x, y }; }
    constexpr int32_t x() const { return fX; }
    constexpr int32_t y() const { return fY; }
    friend bool operator== (const SkIPoint&, const SkIPoint&) = default;
};

/** A point or a vector in canvas units. */
struct SkPoint
{
    SkScalar fX = 0, fY = 0;

    static constexpr SkPoint Make (SkScalar x, SkScalar y) { return { x, y }; }

    constexpr SkScalar x() const { return fX; }
    constexpr SkScalar y() const { return fY; }
    void set (SkScalar x, SkScalar y) { fX = x; fY = y; }
    void offset (SkScalar dx, SkScalar dy) { fX += dx; fY += dy; }
    /* Exact test: a tiny nonzero value does not count as zero, while negative zero does. */
    bool isZero() const { return fX == 0 && fY == 0; }
    bool isFinite() const { return std::isfinite (fX) && std::isfinite (fY); }
    /* hypot avoids the overflow that squaring large coordinates in float could cause. */
    SkScalar length() const { return std::hypot (fX, fY); }
    static SkScalar Length (SkScalar x, SkScalar y) { return std::hypot (x, y); }
    static SkScalar Distance (const SkPoint& a, const SkPoint& b) { return std::hypot (a.fX - b.fX, a.fY - b.fY); }
    static SkScalar DotProduct (const SkPoint& a, const SkPoint& b) { return a.fX * b.fX + a.fY * b.fY; }
    /* The sign tells the side b lies on: (1, 0) with (0, 1) gives 1, the reverse order gives -1,
       and parallel vectors give 0. */
    static SkScalar CrossProduct (const SkPoint& a, const SkPoint& b) { return a.fX * b.fY - a.fY * b.fX; }

    /* Scales to length 1, so (3, 4) with length 5 becomes (0.6, 0.8). A zero, infinite or NaN
       length returns false and leaves the vector as it was, so callers must check the result
       before relying on unit length. */
    bool normalize()
    {
        const auto len = length();
        if (len <= 0 || ! std::isfinite (len))
            return false;
        fX /= len;
        fY /= len;
        return true;
    }

    SkPoint operator-() const { return { -fX, -fY }; }
    SkPoint& operator+= (const SkPoint& v) { fX += v.fX; fY += v.fY; return *this; }
    SkPoint& operator-= (const SkPoint& v) { fX -= v.fX; fY -= v.fY; return *this; }
    SkPoint operator* (SkScalar s) const { return { fX * s, fY * s }; }
    SkPoint& operator*= (SkScalar s) { fX *= s; fY *= s; return *this; }
    friend SkPoint operator+ (const SkPoint& a, const SkPoint& b) { return { a.fX + b.fX, a.fY + b.fY }; }
    friend SkPoint operator- (const SkPoint& a, const SkPoint& b) { return { a.fX - b.fX, a.fY - b.fY }; }
    friend bool operator== (const SkPoint&, const SkPoint&) = default;
};

using SkVector = SkPoint;
