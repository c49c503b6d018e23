#pragma once

#include "platform/skia/SkMatrix.h"
#include "platform/skia/SkRect.h"

#include <vector>

class SkRRect;

enum class SkPathFillType
{
    kWinding,
    kEvenOdd,
    kInverseWinding,
    kInverseEvenOdd
};

enum class SkPathDirection
{
    kCW,
    kCCW
};

/** Verbs in their stored encoding: 0 move (1 point), 1 line (1), 2 quad (2),
    3 conic (2 and a weight), 4 cubic (3), 5 close (0). */
enum class SkPathVerb : uint8_t
{
    kMove,
    kLine,
    kQuad,
    kConic,
    kCubic,
    kClose
};

/** A vector path of contours made of lines, quadratic, conic and cubic curves,
    with a fill rule. Copies are independent values. */
class SkPath
{
public:
    enum Verb
    {
        kMove_Verb,
        kLine_Verb,
        kQuad_Verb,
        kConic_Verb,
        kCubic_Verb,
        kClose_Verb,
        kDone_Verb
    };

    enum AddPathMode
    {
        kAppend_AddPathMode,
        kExtend_AddPathMode
    };

    SkPath() = default;
    explicit SkPath (SkPathFillType fillType) : fillType (fillType) {}

    /** Builds a path from points and verbs; verbs that would read past the points
        (or past the conic weights) end the path there. */
    static SkPath Make (const SkPoint pts[], int pointCount, const uint8_t verbs[], int verbCount,
                        const SkScalar conicWeights[], int conicWeightCount, SkPathFillType fillType,
                        bool isVolatile = false);
    static SkPath Rect (const SkRect& rect, SkPathDirection dir = SkPathDirection::kCW, unsigned startIndex = 0);
    static SkPath Oval (const SkRect& rect, SkPathDirection dir = SkPathDirection::kCW);
    static SkPath Circle (SkScalar cx, SkScalar cy, SkScalar radius, SkPathDirection dir = SkPathDirection::kCW);
    static SkPath RRect (const SkRRect& rrect, SkPathDirection dir = SkPathDirection::kCW);
    static SkPath Polygon (const SkPoint pts[], int count, bool isClosed, SkPathFillType fillType = SkPathFillType::kWinding, bool isVolatile = false);
    static SkPath Line (SkPoint a, SkPoint b);

    SkPathFillType getFillType() const { return fillType; }
    void setFillType (SkPathFillType ft) { fillType = ft; }
    bool isInverseFillType() const { return fillType == SkPathFillType::kInverseWinding || fillType == SkPathFillType::kInverseEvenOdd; }
    void toggleInverseFillType();
    bool isVolatile() const { return volatileFlag; }
    SkPath& setIsVolatile (bool v) { volatileFlag = v; return *this; }

    /** True when the path has no verbs. */
    bool isEmpty() const { return verbs.empty(); }
    bool isFinite() const;
    int countPoints() const { return (int) points.size(); }
    int countVerbs() const { return (int) verbs.size(); }
    SkPoint getPoint (int index) const;
    int getPoints (SkPoint dst[], int max) const;
    int getVerbs (uint8_t dst[], int max) const;
    bool getLastPt (SkPoint* lastPt) const;
    void setLastPt (SkScalar x, SkScalar y);

    /** Bounds of all points, control points included; empty for no points. */
    const SkRect& getBounds() const;
    /** Bounds of the curves themselves (extrema of every segment). */
    SkRect computeTightBounds() const;

    SkPath& reset();
    SkPath& rewind() { return reset(); }

    SkPath& moveTo (SkScalar x, SkScalar y);
    SkPath& moveTo (SkPoint p) { return moveTo (p.fX, p.fY); }
    SkPath& lineTo (SkScalar x, SkScalar y);
    SkPath& lineTo (SkPoint p) { return lineTo (p.fX, p.fY); }
    SkPath& quadTo (SkScalar x1, SkScalar y1, SkScalar x2, SkScalar y2);
    SkPath& quadTo (SkPoint p1, SkPoint p2) { return quadTo (p1.fX, p1.fY, p2.fX, p2.fY); }
    SkPath& conicTo (SkScalar x1, SkScalar y1, SkScalar x2, SkScalar y2, SkScalar w);
    SkPath& conicTo (SkPoint p1, SkPoint p2, SkScalar w) { return conicTo (p1.fX, p1.fY, p2.fX, p2.fY, w); }
    SkPath& cubicTo (SkScalar x1, SkScalar y1, SkScalar x2, SkScalar y2, SkScalar x3, SkScalar y3);
    SkPath& cubicTo (SkPoint p1, SkPoint p2, SkPoint p3) { return cubicTo (p1.fX, p1.fY, p2.fX, p2.fY, p3.fX, p3.fY); }
    SkPath& rMoveTo (SkScalar dx, SkScalar dy);
    SkPath& rLineTo (SkScalar dx, SkScalar dy);
    SkPath& close();

    /** Appends an arc of the ellipse inside oval from startAngle sweeping sweepAngle
        (degrees, clockwise on screen), joined to the current contour by a line
        unless forceMoveTo or the path is empty. */
    SkPath& arcTo (const SkRect& oval, SkScalar startAngle, SkScalar sweepAngle, bool forceMoveTo);
    /** Starts a new contour with the arc; a sweep of 360 degrees or more adds the whole oval. */
    SkPath& addArc (const SkRect& oval, SkScalar startAngle, SkScalar sweepAngle);
    SkPath& addRect (const SkRect& rect, SkPathDirection dir = SkPathDirection::kCW, unsigned startIndex = 0);
    SkPath& addRect (SkScalar l, SkScalar t, SkScalar r, SkScalar b, SkPathDirection dir = SkPathDirection::kCW) { return addRect ({ l, t, r, b }, dir); }
    SkPath& addOval (const SkRect& oval, SkPathDirection dir = SkPathDirection::kCW);
    SkPath& addOval (const SkRect& oval, SkPathDirection dir, unsigned startIndex);
    SkPath& addCircle (SkScalar x, SkScalar y, SkScalar radius, SkPathDirection dir = SkPathDirection::kCW);
    SkPath& addRRect (const SkRRect& rrect, SkPathDirection dir = SkPathDirection::kCW);
    SkPath& addRoundRect (const SkRect& rect, SkScalar rx, SkScalar ry, SkPathDirection dir = SkPathDirection::kCW);
    SkPath& addPoly (const SkPoint pts[], int count, bool close);
    SkPath& addPath (const SkPath& src, SkScalar dx, SkScalar dy, AddPathMode mode = kAppend_AddPathMode);
    SkPath& addPath (const SkPath& src, AddPathMode mode = kAppend_AddPathMode) { return addPath (src, SkMatrix::I(), mode); }
    SkPath& addPath (const SkPath& src, const SkMatrix& matrix, AddPathMode mode = kAppend_AddPathMode);

    /** Maps every point; into dst when given, else in place. */
    void transform (const SkMatrix& matrix, SkPath* dst = nullptr) const;
    void transform (const SkMatrix& matrix) { transform (matrix, this); }
    SkPath makeTransform (const SkMatrix& matrix) const { SkPath p; transform (matrix, &p); return p; }
    void offset (SkScalar dx, SkScalar dy, SkPath* dst = nullptr) const;
    SkPath makeOffset (SkScalar dx, SkScalar dy) const { SkPath p; offset (dx, dy, &p); return p; }

    /** Whether (x, y) is inside the fill, by the path's fill rule. */
    bool contains (SkScalar x, SkScalar y) const;

    /** Stored data, for the renderers and path effects of this layer. */
    const std::vector<SkPoint>& pointData() const { return points; }
    const std::vector<uint8_t>& verbData() const { return verbs; }
    const std::vector<SkScalar>& conicWeightData() const { return conicWeights; }

    /** Walks the verbs. next() fills pts with the segment's points, the start
        point first (one point for a move, none for a close), and returns
        kDone_Verb at the end. */
    class Iter
    {
    public:
        Iter() = default;
        explicit Iter (const SkPath& path) : path (&path) {}
        Verb next (SkPoint pts[4]);
        SkScalar conicWeight() const { return weight; }

    private:
        const SkPath* path = nullptr;
        size_t verbIndex = 0, pointIndex = 0, weightIndex = 0;
        SkPoint last {}, moveTo {};
        SkScalar weight = 1;
    };

    friend bool operator== (const SkPath& a, const SkPath& b)
    {
        return a.fillType == b.fillType && a.verbs == b.verbs && a.points == b.points && a.conicWeights == b.conicWeights;
    }

private:
    void injectMoveToIfNeeded();
    void appendArcSegments (const SkRect& oval, SkScalar startDeg, SkScalar sweepDeg);

    std::vector<SkPoint> points;
    std::vector<uint8_t> verbs;
    std::vector<SkScalar> conicWeights;
    SkPathFillType fillType = SkPathFillType::kWinding;
    bool volatileFlag = false;
    int lastMoveToIndex = -1; // point index of the last contour's move
    bool needsMoveTo = true;  // no open contour: the next segment starts one
    mutable SkRect bounds;
    mutable bool boundsValid = false;
};
