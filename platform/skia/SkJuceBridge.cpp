/*
 * Turns canvas paths into JUCE paths, and those into lists of straight-line points. Flattening
 * goes through the JUCE conversion first, so both results share the same treatment of conics. Each
 * contour is gathered in one working polyline that is handed over when the next begins or the path
 * ends.
 */
#include "platform/skia/SkJuceBridge.h"

namespace skjuce
{
    juce::Path toJucePath (const SkPath& path)
    {
        juce::Path result;
        // Only a size hint: a conic can expand into several quadratics, and the path grows if
        // needed.
        result.preallocateSpace (path.countPoints() * 3 + path.countVerbs() * 2);
        SkPath::Iter iter (path);
        SkPoint pts[4];
        for (SkPath::Verb v; (v = iter.next (pts)) != SkPath::kDone_Verb;)
        {
            switch (v)
            {
                case SkPath::kMove_Verb:  result.startNewSubPath (pts[0].fX, pts[0].fY); break;
                case SkPath::kLine_Verb:  result.lineTo (pts[1].fX, pts[1].fY); break;
                case SkPath::kQuad_Verb:  result.quadraticTo (pts[1].fX, pts[1].fY, pts[2].fX, pts[2].fY); break;
                case SkPath::kConic_Verb:
                    // Three levels of halving give at most 2³ = 8 quadratics; a weight of exactly
                    // 1 gives a single one.
                    conicToQuads (pts[0], pts[1], pts[2], iter.conicWeight(), 3,
                                  [&result] (SkPoint c, SkPoint e) { result.quadraticTo (c.fX, c.fY, e.fX, e.fY); });
                    break;
                case SkPath::kCubic_Verb:
                    result.cubicTo (pts[1].fX, pts[1].fY, pts[2].fX, pts[2].fY, pts[3].fX, pts[3].fY);
                    break;
                case SkPath::kClose_Verb: result.closeSubPath(); break;
                case SkPath::kDone_Verb:  break;
            }
        }
        const auto ft = path.getFillType();
        // Inverse rules map to the same winding as their plain forms, so the inversion is lost
        // here.
        result.setUsingNonZeroWinding (ft == SkPathFillType::kWinding || ft == SkPathFillType::kInverseWinding);
        return result;
    }

    std::vector<Polyline> flatten (const SkPath& path, float tolerance)
    {
        std::vector<Polyline> contours;
        // Kept in a named variable because the iterator refers to the path while it runs.
        const auto jucePath = toJucePath (path);
        juce::PathFlatteningIterator it (jucePath, {}, tolerance);
        Polyline current;
        while (it.next())
        {
            // The iterator numbers segments within each sub-path from 0.
            if (it.subPathIndex == 0 || current.points.empty())
            {
                if (current.points.size() > 1)
                    contours.push_back (std::move (current));
                // Resets the closed flag along with the points, so it does not leak into the next
                // contour.
                current = {};
                current.points.push_back ({ it.x1, it.y1 });
            }
            // Segments share end points, so after the first one only the far end is added.
            current.points.push_back ({ it.x2, it.y2 });
            if (it.closesSubPath)
                current.closed = true;
        }
        if (current.points.size() > 1)
            contours.push_back (std::move (current));

        // A closed contour ends where it starts; drop the repeated point.
        for (auto& c : contours)
            if (c.closed && c.points.size() > 2 && c.points.front() == c.points.back())
                c.points.pop_back();
        return contours;
    }
}
