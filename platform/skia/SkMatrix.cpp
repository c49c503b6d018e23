/*
 * Implements the arithmetic behind the 3 × 3 transform and its conversion to and from the 4 × 4
 * form. Factories build matrices that Concat combines, with the right-hand operand applied first.
 * Points go through the full matrix including the perspective divide, while vectors, radii and the
 * scale queries use only the upper-left 2 × 2 part. Classification relies on exact comparisons
 * with 0 and 1, which is why quarter turns are built from exact values.
 */
#include "platform/skia/SkMatrix.h"

#include <cmath>

const SkMatrix& SkMatrix::I()
{
    // Built once, on first use; later calls return the same object.
    static const SkMatrix identity;
    return identity;
}

SkMatrix& SkMatrix::setAll (SkScalar sx, SkScalar kx, SkScalar tx, SkScalar ky, SkScalar sy, SkScalar ty,
                            SkScalar p0, SkScalar p1, SkScalar p2)
{
    fMat[kMScaleX] = sx; fMat[kMSkewX] = kx; fMat[kMTransX] = tx;
    fMat[kMSkewY] = ky; fMat[kMScaleY] = sy; fMat[kMTransY] = ty;
    fMat[kMPersp0] = p0; fMat[kMPersp1] = p1; fMat[kMPersp2] = p2;
    return *this;
}

// Maps (1, 0) to (cos, sin), so positive angles turn the x axis towards positive y, which is
// clockwise where y points down.
SkMatrix SkMatrix::RotateRad (SkScalar radians)
{
    const auto s = std::sin (radians), c = std::cos (radians);
    return MakeAll (c, -s, 0, s, c, 0);
}

SkMatrix SkMatrix::RotateDeg (SkScalar degrees)
{
    // Exact quarter turns keep axis-aligned rectangles exact.
    const auto d = std::fmod (degrees, 360.0f);
    // fmod keeps the sign and drops whole turns, so 450 becomes 90 and -450 becomes -90, hence the
    // paired tests. Going through sin and cos would leave tiny non-zero terms, and rectStaysRect()
    // would then return false.
    if (d == 0) return SkMatrix();
    if (d == 90 || d == -270) return MakeAll (0, -1, 0, 1, 0, 0);
    if (d == 180 || d == -180) return MakeAll (-1, 0, 0, 0, -1, 0);
    if (d == 270 || d == -90) return MakeAll (0, 1, 0, -1, 0, 0);
    return RotateRad (SkDegreesToRadians (degrees));
}

SkMatrix SkMatrix::RotateDeg (SkScalar degrees, SkPoint pivot)
{
    // Read from right to left: move the pivot to the origin, turn, move back. With 90° about (10,
    // 0), the point (11, 0) goes to (1, 0), then (0, 1), then (10, 1).
    return Concat (Translate (pivot.fX, pivot.fY), Concat (RotateDeg (degrees), Translate (-pivot.fX, -pivot.fY)));
}

// Returns a × b, so b acts on a point first. Concat (Translate (10, 0), Scale (2, 2)) sends (1, 1)
// to (12, 2); the operands swapped send it to (22, 2).
SkMatrix SkMatrix::Concat (const SkMatrix& a, const SkMatrix& b)
{
    // Built in a separate matrix, so callers may assign the result over either operand.
    SkMatrix r;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r.fMat[row * 3 + col] = a.fMat[row * 3 + 0] * b.fMat[0 * 3 + col]
                                  + a.fMat[row * 3 + 1] * b.fMat[1 * 3 + col]
                                  + a.fMat[row * 3 + 2] * b.fMat[2 * 3 + col];
    return r;
}

SkMatrix SkMatrix::RectToRect (const SkRect& src, const SkRect& dst, ScaleToFit mode)
{
    // An empty source would mean dividing by zero below, so the result is the identity.
    if (src.isEmpty())
        return SkMatrix();
    auto sx = dst.width() / src.width();
    auto sy = dst.height() / src.height();
    auto tx = dst.fLeft - src.fLeft * sx;
    auto ty = dst.fTop - src.fTop * sy;
    if (mode != kFill_ScaleToFit)
    {
        // The smaller scale makes the whole source fit, and dx and dy are the space left over. For
        // a 100 × 50 source in a 200 × 200 target, s = min (2, 4) = 2, leaving dx = 0 and dy =
        // 100.
        const auto s = std::min (sx, sy);
        auto dx = dst.width() - src.width() * s;
        auto dy = dst.height() - src.height() * s;
        // Start drops the spare space, centre halves it, and end keeps it all: a dy of 100 gives
        // 0, 50 or 100.
        if (mode == kStart_ScaleToFit) dx = dy = 0;
        else if (mode == kCenter_ScaleToFit) { dx *= 0.5f; dy *= 0.5f; }
        sx = sy = s;
        tx = dst.fLeft - src.fLeft * s + dx;
        ty = dst.fTop - src.fTop * s + dy;
    }
    return MakeAll (sx, 0, tx, 0, sy, ty);
}

SkMatrix& SkMatrix::setScale (SkScalar sx, SkScalar sy, SkScalar px, SkScalar py)
{
    // The translation keeps the pivot fixed: with sx = 2 and px = 10 it is -10, and x = 10 maps to
    // 20 - 10 = 10.
    return setAll (sx, 0, px - sx * px, 0, sy, py - sy * py);
}

SkMatrix& SkMatrix::preScale (SkScalar sx, SkScalar sy, SkScalar px, SkScalar py)
{
    SkMatrix m;
    m.setScale (sx, sy, px, py);
    return preConcat (m);
}

bool SkMatrix::isTranslate() const
{
    // True for the identity too, as the offset is not examined.
    return fMat[kMScaleX] == 1 && fMat[kMScaleY] == 1 && fMat[kMSkewX] == 0 && fMat[kMSkewY] == 0 && ! hasPerspective();
}

bool SkMatrix::rectStaysRect() const
{
    if (hasPerspective())
        return false;
    // Zero scales are excluded because they collapse a rectangle to a line or point. Negative ones
    // pass, since a mirrored rectangle is still one.
    const bool axisAligned = fMat[kMSkewX] == 0 && fMat[kMSkewY] == 0 && fMat[kMScaleX] != 0 && fMat[kMScaleY] != 0;
    // Quarter turns, where x and y trade places and only the skew entries are non-zero.
    const bool swapped = fMat[kMScaleX] == 0 && fMat[kMScaleY] == 0 && fMat[kMSkewX] != 0 && fMat[kMSkewY] != 0;
    return axisAligned || swapped;
}

bool SkMatrix::isFinite() const
{
    for (auto v : fMat)
        if (! std::isfinite (v))
            return false;
    return true;
}

// Divides the matrix of cofactors by the determinant, working in double to limit rounding. Scaling
// by (2, 4) with an x offset of 10 has determinant 8, and its inverse scales by (0.5, 0.25) with
// an x offset of -5.
bool SkMatrix::invert (SkMatrix* inverse) const
{
    const double a = fMat[0], b = fMat[1], c = fMat[2];
    const double d = fMat[3], e = fMat[4], f = fMat[5];
    const double g = fMat[6], h = fMat[7], i = fMat[8];
    const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const double det = a * A + b * B + c * C;
    if (det == 0 || ! std::isfinite (det))
        return false;
    const double inv = 1.0 / det;
    SkMatrix r;
    r.fMat[0] = (float) (A * inv);
    r.fMat[1] = (float) (-(b * i - c * h) * inv);
    r.fMat[2] = (float) ((b * f - c * e) * inv);
    r.fMat[3] = (float) (B * inv);
    r.fMat[4] = (float) ((a * i - c * g) * inv);
    r.fMat[5] = (float) (-(a * f - c * d) * inv);
    r.fMat[6] = (float) (C * inv);
    r.fMat[7] = (float) (-(a * h - b * g) * inv);
    r.fMat[8] = (float) ((a * e - b * d) * inv);
    // Values that fit in double can overflow when narrowed to float, so the result is tested
    // again.
    if (! r.isFinite())
        return false;
    // Written only on success, so a failed call leaves the caller's matrix alone; null merely asks
    // whether an inverse exists.
    if (inverse != nullptr)
        *inverse = r;
    return true;
}

SkPoint SkMatrix::mapXY (SkScalar x, SkScalar y) const
{
    auto rx = fMat[0] * x + fMat[1] * y + fMat[2];
    auto ry = fMat[3] * x + fMat[4] * y + fMat[5];
    if (hasPerspective())
    {
        const auto w = fMat[6] * x + fMat[7] * y + fMat[8];
        // With w = 0 the point has no finite image, and the undivided coordinates are returned.
        if (w != 0)
        {
            rx /= w;
            ry /= w;
        }
    }
    return { rx, ry };
}

void SkMatrix::mapPoints (SkPoint dst[], const SkPoint src[], int count) const
{
    for (int i = 0; i < count; ++i)
        dst[i] = mapXY (src[i].fX, src[i].fY);
}

SkVector SkMatrix::mapVector (SkScalar dx, SkScalar dy) const
{
    return { fMat[0] * dx + fMat[1] * dy, fMat[3] * dx + fMat[4] * dy };
}

void SkMatrix::mapVectors (SkVector dst[], const SkVector src[], int count) const
{
    for (int i = 0; i < count; ++i)
        dst[i] = mapVector (src[i].fX, src[i].fY);
}

bool SkMatrix::mapRect (SkRect* dst, const SkRect& src) const
{
    // All corners are mapped before dst is written, so dst may be the source itself. A quarter
    // turn of (0, 0, 10, 20) gives bounds (-20, 0, 0, 10) and returns true.
    const SkPoint corners[4] { mapXY (src.fLeft, src.fTop), mapXY (src.fRight, src.fTop),
                               mapXY (src.fRight, src.fBottom), mapXY (src.fLeft, src.fBottom) };
    dst->setBounds (corners, 4);
    return rectStaysRect();
}

SkScalar SkMatrix::mapRadius (SkScalar radius) const
{
    const auto a = mapVector (radius, 0).length();
    const auto b = mapVector (0, radius).length();
    // Geometric mean of the two mapped axis lengths: radius 3 under Scale (4, 1) gives sqrt (12 ×
    // 3) = 6.
    return std::sqrt (a * b);
}

SkScalar SkMatrix::getMinScale() const
{
    // Singular values of the 2 × 2 part.
    const double a = fMat[0], b = fMat[1], c = fMat[3], d = fMat[4];
    // For Scale (3, 4), s1 = 25 and s2 = 7, so this returns sqrt (9) = 3 and getMaxScale() returns
    // sqrt (16) = 4.
    const double s1 = a * a + b * b + c * c + d * d;
    const double s2 = std::sqrt (std::max (0.0, (a * a + b * b - c * c - d * d) * (a * a + b * b - c * c - d * d)
                                                 + 4 * (a * c + b * d) * (a * c + b * d)));
    // Rounding can push s1 - s2 just below zero when the matrix is nearly singular; the clamp
    // keeps the root real.
    return (SkScalar) std::sqrt (std::max (0.0, (s1 - s2) * 0.5));
}

SkScalar SkMatrix::getMaxScale() const
{
    const double a = fMat[0], b = fMat[1], c = fMat[3], d = fMat[4];
    const double s1 = a * a + b * b + c * c + d * d;
    const double s2 = std::sqrt (std::max (0.0, (a * a + b * b - c * c - d * d) * (a * a + b * b - c * c - d * d)
                                                 + 4 * (a * c + b * d) * (a * c + b * d)));
    return (SkScalar) std::sqrt ((s1 + s2) * 0.5);
}

SkM44::SkM44 (const SkMatrix& m)
{
    // Indices 0, 1, 2 become 0, 1, 3, which puts the translation in the last column. The third row
    // and column keep their identity defaults, so z passes through unchanged.
    setRC (0, 0, m.rc (0, 0)); setRC (0, 1, m.rc (0, 1)); setRC (0, 3, m.rc (0, 2));
    setRC (1, 0, m.rc (1, 0)); setRC (1, 1, m.rc (1, 1)); setRC (1, 3, m.rc (1, 2));
    setRC (3, 0, m.rc (2, 0)); setRC (3, 1, m.rc (2, 1)); setRC (3, 3, m.rc (2, 2));
}

SkMatrix SkM44::asM33() const
{
    return SkMatrix::MakeAll (rc (0, 0), rc (0, 1), rc (0, 3),
                              rc (1, 0), rc (1, 1), rc (1, 3),
                              rc (3, 0), rc (3, 1), rc (3, 3));
}
