/*
 * Describes a rounded rectangle as bounds, four corner radii and a cached type. The setters and
 * the factories built on them keep the three consistent, so the type queries just read the stored
 * value. Moving the shape changes only the bounds, while inset and outset go back through the
 * setters because radii and type may change.
 */
#pragma once

#include "platform/skia/SkRect.h"

/** A rectangle with an elliptical radius pair per corner (upper-left, upper-right,
    lower-right, lower-left). Radii are scaled down together when they do not fit. */
class SkRRect
{
public:
    enum Type
    {
        kEmpty_Type,
        kRect_Type,
        kOval_Type,
        kSimple_Type,
        kNinePatch_Type,
        kComplex_Type
    };

    /* The values index cornerRadii directly, so their order must match the array: clockwise from
       the upper left. */
    enum Corner
    {
        kUpperLeft_Corner,
        kUpperRight_Corner,
        kLowerRight_Corner,
        kLowerLeft_Corner
    };

    SkRRect() = default;

    static SkRRect MakeEmpty() { return {}; }
    static SkRRect MakeRect (const SkRect& r) { SkRRect rr; rr.setRect (r); return rr; }
    static SkRRect MakeOval (const SkRect& oval) { SkRRect rr; rr.setOval (oval); return rr; }
    static SkRRect MakeRectXY (const SkRect& rect, SkScalar xRad, SkScalar yRad) { SkRRect rr; rr.setRectXY (rect, xRad, yRad); return rr; }

    /* Assigns a default-constructed object, which clears bounds, radii and type together. */
    void setEmpty() { *this = {}; }
    void setRect (const SkRect& rect);
    void setOval (const SkRect& oval);
    void setRectXY (const SkRect& rect, SkScalar xRad, SkScalar yRad);
    void setRectRadii (const SkRect& rect, const SkVector radii[4]);

    Type getType() const { return rrType; }
    Type type() const { return rrType; }
    bool isEmpty() const { return rrType == kEmpty_Type; }
    bool isRect() const { return rrType == kRect_Type; }
    bool isOval() const { return rrType == kOval_Type; }
    bool isSimple() const { return rrType == kSimple_Type; }

    const SkRect& rect() const { return bounds; }
    const SkRect& getBounds() const { return bounds; }
    SkScalar width() const { return bounds.width(); }
    SkScalar height() const { return bounds.height(); }
    SkVector radii (Corner corner) const { return cornerRadii[corner]; }
    /* Returns the upper-left radii, which speak for the whole shape only when all four corners are
       equal; for a complex type use radii() per corner. */
    SkVector getSimpleRadii() const { return cornerRadii[0]; }

    void inset (SkScalar dx, SkScalar dy, SkRRect* dst) const;
    /* Passes itself as the destination, which works because the const overload finishes reading
       before it writes. */
    void inset (SkScalar dx, SkScalar dy) { inset (dx, dy, this); }
    /* Outset is inset with the signs flipped: growing by 4 turns a radius of 10 into 14, while a
       square corner stays square. */
    void outset (SkScalar dx, SkScalar dy, SkRRect* dst) const { inset (-dx, -dy, dst); }
    void outset (SkScalar dx, SkScalar dy) { inset (-dx, -dy, this); }
    void offset (SkScalar dx, SkScalar dy) { bounds.offset (dx, dy); }
    SkRRect makeOffset (SkScalar dx, SkScalar dy) const { SkRRect r = *this; r.offset (dx, dy); return r; }

    /* The type is left out of the comparison because the setters derive it from the bounds and
       radii. The floats are compared exactly. */
    friend bool operator== (const SkRRect& a, const SkRRect& b)
    {
        if (a.bounds != b.bounds)
            return false;
        for (int i = 0; i < 4; ++i)
            if (a.cornerRadii[i] != b.cornerRadii[i])
                return false;
        return true;
    }

private:
    void computeType();

    SkRect bounds;
    SkVector cornerRadii[4] {};
    /* A cache that must follow every change of size or radii; code that writes those fields
       directly has to update it too. */
    Type rrType = kEmpty_Type;
};
