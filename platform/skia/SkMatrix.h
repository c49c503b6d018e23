/*
 * Holds a 2D transform as nine floats and offers ways to build, combine, query and apply it.
 * Static factories return new matrices, set methods replace the current one, and pre and post
 * methods multiply into it; these return the matrix itself so that calls can be chained.
 * Everything is reduced to the same products, so order of application is the main thing to watch.
 * A 4 × 4 companion carries the same transform with an added z axis, but stores its values by
 * column rather than by row.
 */
#pragma once

#include "platform/skia/SkRect.h"

/** 3 × 3 transform, row-major: x' = sx·x + kx·y + tx, y' = ky·x + sy·y + ty.
    The canvas renders affine matrices; the perspective row is kept but ignored
    when drawing. */
class SkMatrix
{
public:
    enum
    {
        /* The values are indices into fMat, row by row, so their order must match the storage. */
        kMScaleX, kMSkewX, kMTransX,
        kMSkewY, kMScaleY, kMTransY,
        kMPersp0, kMPersp1, kMPersp2
    };

    /* Fill scales each axis on its own and may distort; the others use one scale for both axes and
       differ only in where the result sits. */
    enum ScaleToFit { kFill_ScaleToFit, kStart_ScaleToFit, kCenter_ScaleToFit, kEnd_ScaleToFit };

    /* Starts as the identity, which reset() and isIdentity() rely on. */
    constexpr SkMatrix() = default;

    static SkMatrix MakeAll (SkScalar sx, SkScalar kx, SkScalar tx, SkScalar ky, SkScalar sy, SkScalar ty,
                             SkScalar p0 = 0, SkScalar p1 = 0, SkScalar p2 = 1)
    {
        SkMatrix m;
        m.setAll (sx, kx, tx, ky, sy, ty, p0, p1, p2);
        return m;
    }
    static SkMatrix Translate (SkScalar dx, SkScalar dy) { return MakeAll (1, 0, dx, 0, 1, dy); }
    static SkMatrix Translate (SkVector d) { return Translate (d.fX, d.fY); }
    static SkMatrix Scale (SkScalar sx, SkScalar sy) { return MakeAll (sx, 0, 0, 0, sy, 0); }
    static SkMatrix RotateDeg (SkScalar degrees);
    static SkMatrix RotateDeg (SkScalar degrees, SkPoint pivot);
    static SkMatrix RotateRad (SkScalar radians);
    static SkMatrix Skew (SkScalar kx, SkScalar ky) { return MakeAll (1, kx, 0, ky, 1, 0); }
    static SkMatrix Concat (const SkMatrix& a, const SkMatrix& b);
    static SkMatrix RectToRect (const SkRect& src, const SkRect& dst, ScaleToFit mode = kFill_ScaleToFit);
    static const SkMatrix& I();

    /* The index is not checked: it must be 0 to 8. */
    SkScalar operator[] (int index) const { return fMat[index]; }
    SkScalar get (int index) const { return fMat[index]; }
    SkScalar rc (int r, int c) const { return fMat[r * 3 + c]; }
    SkMatrix& set (int index, SkScalar v) { fMat[index] = v; return *this; }

    SkScalar getScaleX() const { return fMat[kMScaleX]; }
    SkScalar getScaleY() const { return fMat[kMScaleY]; }
    SkScalar getSkewX() const { return fMat[kMSkewX]; }
    SkScalar getSkewY() const { return fMat[kMSkewY]; }
    SkScalar getTranslateX() const { return fMat[kMTransX]; }
    SkScalar getTranslateY() const { return fMat[kMTransY]; }

    SkMatrix& setAll (SkScalar sx, SkScalar kx, SkScalar tx, SkScalar ky, SkScalar sy, SkScalar ty,
                      SkScalar p0 = 0, SkScalar p1 = 0, SkScalar p2 = 1);
    SkMatrix& setIdentity() { return *this = SkMatrix(); }
    SkMatrix& reset() { return setIdentity(); }
    /* Discards whatever the matrix held, unlike preTranslate() and postTranslate(). */
    SkMatrix& setTranslate (SkScalar dx, SkScalar dy) { return *this = Translate (dx, dy); }
    SkMatrix& setScale (SkScalar sx, SkScalar sy) { return *this = Scale (sx, sy); }
    SkMatrix& setScale (SkScalar sx, SkScalar sy, SkScalar px, SkScalar py);
    SkMatrix& setRotate (SkScalar degrees) { return *this = RotateDeg (degrees); }
    SkMatrix& setRotate (SkScalar degrees, SkScalar px, SkScalar py) { return *this = RotateDeg (degrees, { px, py }); }
    SkMatrix& setConcat (const SkMatrix& a, const SkMatrix& b) { return *this = Concat (a, b); }

    /** this = this × other: other applies first. */
    SkMatrix& preConcat (const SkMatrix& other) { return *this = Concat (*this, other); }
    /** this = other × this: other applies last. */
    SkMatrix& postConcat (const SkMatrix& other) { return *this = Concat (other, *this); }
    /* The offset is subject to the existing transform: on Scale (2, 2), preTranslate (5, 0) gives
       an x offset of 10, while postTranslate (5, 0) gives 5. */
    SkMatrix& preTranslate (SkScalar dx, SkScalar dy) { return preConcat (Translate (dx, dy)); }
    SkMatrix& preScale (SkScalar sx, SkScalar sy) { return preConcat (Scale (sx, sy)); }
    SkMatrix& preScale (SkScalar sx, SkScalar sy, SkScalar px, SkScalar py);
    SkMatrix& preRotate (SkScalar degrees) { return preConcat (RotateDeg (degrees)); }
    SkMatrix& preRotate (SkScalar degrees, SkScalar px, SkScalar py) { return preConcat (RotateDeg (degrees, { px, py })); }
    SkMatrix& preSkew (SkScalar kx, SkScalar ky) { return preConcat (Skew (kx, ky)); }
    SkMatrix& postTranslate (SkScalar dx, SkScalar dy) { return postConcat (Translate (dx, dy)); }
    SkMatrix& postScale (SkScalar sx, SkScalar sy) { return postConcat (Scale (sx, sy)); }
    SkMatrix& postRotate (SkScalar degrees) { return postConcat (RotateDeg (degrees)); }

    bool isIdentity() const { return *this == SkMatrix(); }
    bool isTranslate() const;
    /* Says nothing about the scale values: zero and negative scales also return true. */
    bool isScaleTranslate() const { return fMat[kMSkewX] == 0 && fMat[kMSkewY] == 0 && ! hasPerspective(); }
    bool rectStaysRect() const;
    /* Any last row other than exactly 0, 0, 1 counts, so a lone kMPersp2 of 2 also makes mapXY()
       divide. */
    bool hasPerspective() const { return fMat[kMPersp0] != 0 || fMat[kMPersp1] != 0 || fMat[kMPersp2] != 1; }
    bool isFinite() const;

    /* Returns false for a zero or non-finite determinant or a result that overflows float, leaving
       *inverse untouched. A null pointer is allowed. */
    bool invert (SkMatrix* inverse) const;
    /* Does the full inversion and discards it; call invert() directly when the inverse is needed
       too. */
    bool invertible() const { SkMatrix m; return invert (&m); }

    SkPoint mapXY (SkScalar x, SkScalar y) const;
    SkPoint mapPoint (SkPoint p) const { return mapXY (p.fX, p.fY); }
    void mapXY (SkScalar x, SkScalar y, SkPoint* result) const { *result = mapXY (x, y); }
    void mapPoints (SkPoint dst[], const SkPoint src[], int count) const;
    /* Works in place because each point is read completely before its slot is overwritten. */
    void mapPoints (SkPoint pts[], int count) const { mapPoints (pts, pts, count); }
    /** Maps without the translation. */
    void mapVectors (SkVector dst[], const SkVector src[], int count) const;
    SkVector mapVector (SkScalar dx, SkScalar dy) const;
    /** Bounds of the mapped corners; returns whether the result is still a rectangle. */
    bool mapRect (SkRect* dst, const SkRect& src) const;
    bool mapRect (SkRect* rect) const { return mapRect (rect, *rect); }
    SkRect mapRect (const SkRect& src) const { SkRect r; mapRect (&r, src); return r; }
    /** Mean radius a circle of this radius maps to (square root of the area scale). */
    SkScalar mapRadius (SkScalar radius) const;

    /* The least and greatest factors by which a vector's length can change, whatever its
       direction; translation and perspective play no part. */
    SkScalar getMinScale() const;
    SkScalar getMaxScale() const;

    friend bool operator== (const SkMatrix& a, const SkMatrix& b)
    {
        /* Compares exact values, so 0 equals -0, and a matrix containing NaN does not equal even
           itself. */
        for (int i = 0; i < 9; ++i)
            if (a.fMat[i] != b.fMat[i])
                return false;
        return true;
    }

private:
    SkScalar fMat[9] { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
};

/** 4 × 4 matrix, column vectors, as the canvas reports its local-to-device transform. */
class SkM44
{
public:
    SkM44() = default;
    /* Explicit, so a 3 × 3 matrix does not silently become a 4 × 4 one. */
    explicit SkM44 (const SkMatrix& m);

    /* Column-major, the opposite of SkMatrix::rc: the x translation, rc (0, 3), sits at fMat[12]. */
    SkScalar rc (int r, int c) const { return fMat[c * 4 + r]; }
    void setRC (int r, int c, SkScalar v) { fMat[c * 4 + r] = v; }
    /** Drops the third row and column. */
    SkMatrix asM33() const;

    friend bool operator== (const SkM44& a, const SkM44& b)
    {
        for (int i = 0; i < 16; ++i)
            if (a.fMat[i] != b.fMat[i])
                return false;
        return true;
    }

private:
    SkScalar fMat[16] { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
};
