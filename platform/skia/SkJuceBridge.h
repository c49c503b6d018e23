#pragma once

#include "platform/skia/SkColor.h"
#include "platform/skia/SkMatrix.h"
#include "platform/skia/SkPath.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Conversions between the canvas layer's types and JUCE's, for the renderers. */
namespace skjuce
{
    inline juce::AffineTransform toJuce (const SkMatrix& m)
    {
        return { m.getScaleX(), m.getSkewX(), m.getTranslateX(), m.getSkewY(), m.getScaleY(), m.getTranslateY() };
    }

    inline juce::Colour toJuce (SkColor c) { return juce::Colour ((juce::uint32) c); }

    inline juce::Colour toJuce (const SkColor4f& c)
    {
        return juce::Colour::fromFloatRGBA (c.fR, c.fG, c.fB, c.fA);
    }

    /** The path in JUCE form; conics become quadratic pieces; the fill rule is kept
        (inverse rules are the caller's to handle). */
    juce::Path toJucePath (const SkPath& path);

    /** One flattened contour. */
    struct Polyline
    {
        std::vector<SkPoint> points;
        bool closed = false;
    };

    /** Flattens every contour into straight segments within tolerance (path units). */
    std::vector<Polyline> flatten (const SkPath& path, float tolerance = 0.05f);

    /** Calls fn (p1, p2) for each quadratic piece approximating the conic from p0. */
    template <typename Fn>
    void conicToQuads (SkPoint p0, SkPoint p1, SkPoint p2, float w, int levels, Fn&& fn)
    {
        if (levels <= 0 || w == 1.0f)
        {
            fn (p1, p2);
            return;
        }
        const float s = 1.0f / (1.0f + w);
        const SkPoint a { (p0.fX + w * p1.fX) * s, (p0.fY + w * p1.fY) * s };
        const SkPoint b { (w * p1.fX + p2.fX) * s, (w * p1.fY + p2.fY) * s };
        const SkPoint m { (a.fX + b.fX) * 0.5f, (a.fY + b.fY) * 0.5f };
        const float w2 = std::sqrt ((1.0f + w) * 0.5f);
        conicToQuads (p0, a, m, w2, levels - 1, fn);
        conicToQuads (m, b, p2, w2, levels - 1, fn);
    }
}
