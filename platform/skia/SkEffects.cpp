// Shaders, path effects, mask filters, colour filters and image filters.

#include "platform/skia/SkBlur.h"
#include "platform/skia/SkColorFilter.h"
#include "platform/skia/SkCornerPathEffect.h"
#include "platform/skia/SkDashPathEffect.h"
#include "platform/skia/SkDiscretePathEffect.h"
#include "platform/skia/SkGradientShader.h"
#include "platform/skia/SkImageFilter.h"
#include "platform/skia/SkJuceBridge.h"
#include "platform/skia/SkMaskFilter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace
{
    //==========================================================================
    class GradientShader final : public SkShader
    {
    public:
        // Copies the stops and the local matrix, so the caller's arrays are needed only during the
        // call. count must be at least 2, which both factories check, because even spacing divides
        // by count - 1.
        GradientShader (bool isRadial, SkPoint p0, SkPoint p1, const SkColor* colors, const SkScalar* pos, int count,
                        const SkMatrix* local)
            : radial (isRadial), start (p0), end (p1), localMatrix (local != nullptr ? *local : SkMatrix())
        {
            for (int i = 0; i < count; ++i)
            {
                // Without positions, three colours land at 0, 0.5 and 1. Given positions 0.2, 0.6,
                // 0.4, the last one is raised to 0.6 below.
                const float p = pos != nullptr ? std::clamp (pos[i], 0.0f, 1.0f) : (float) i / (float) (count - 1);
                // Positions must not go backwards.
                stops.push_back ({ stops.empty() ? p : std::max (p, stops.back().position), colors[i] });
            }
            // One translucent stop is enough to make the gradient not opaque, since colours near
            // it are blended with its alpha.
            opaque = std::all_of (stops.begin(), stops.end(), [] (const Stop& s) { return SkColorGetA (s.colour) == 255; });
        }

        // Hands the gradient to JUCE in its own local coordinates and puts the whole mapping to
        // the device into the fill's transform.
        bool asJuceFill (const SkMatrix& ctm, juce::FillType& fill) const override
        {
            juce::ColourGradient g;
            g.isRadial = radial;
            g.point1 = { start.fX, start.fY };
            g.point2 = { end.fX, end.fY };
            // Clamp beyond the first and last stop.
            if (stops.front().position > 0)
                g.addColour (0.0, skjuce::toJuce (stops.front().colour));
            // With stops from 0.2 to 0.7, the extra ones at 0 and 1 repeat the end colours, so 0
            // to 0.2 and 0.7 to 1 stay flat.
            for (const auto& s : stops)
                g.addColour (s.position, skjuce::toJuce (s.colour));
            if (stops.back().position < 1)
                g.addColour (1.0, skjuce::toJuce (stops.back().colour));
            fill = juce::FillType (g);
            // The local matrix acts first and the canvas matrix second; swapping them would apply
            // the shader's own offset in device space.
            fill.transform = skjuce::toJuce (SkMatrix::Concat (ctm, localMatrix));
            return true;
        }

        bool isOpaque() const override { return opaque; }

    private:
        struct Stop
        {
            float position;
            SkColor colour;
        };

        bool radial;
        // For a radial gradient, start is the centre and end a point on the circle, so their
        // distance is the radius.
        SkPoint start, end;
        SkMatrix localMatrix;
        std::vector<Stop> stops;
        bool opaque = false;
    };

    //==========================================================================
    class DashEffect final : public SkPathEffect
    {
    public:
        // Relies on SkDashPathEffect::Make for a finite total above 0: fmod divides by it, and the
        // loops of onFilterPath advance only if some interval has length.
        DashEffect (const SkScalar* intervals, int count, SkScalar phase) : pattern (intervals, intervals + count)
        {
            for (auto v : pattern)
                total += v;
            // fmod keeps the sign of phase, hence the correction. With intervals 10 and 5, a phase
            // of -3 becomes 12, which is 2 into the gap.
            startPhase = std::fmod (phase, total);
            if (startPhase < 0)
                startPhase += total;
        }

    protected:
        // Walks each contour by length and emits only the parts under an "on" interval, as open
        // pieces. Every contour starts the pattern afresh from startPhase.
        bool onFilterPath (SkPath* dst, const SkPath& src) const override
        {
            // Built apart from dst and moved in last, so src is still whole while it is read, even
            // if both are the same path.
            SkPath out;
            for (const auto& contour : skjuce::flatten (src))
            {
                auto pts = contour.points;
                // Repeating the first point gives the closing edge its dashes too.
                if (contour.closed)
                    pts.push_back (pts.front());

                // Find where the phase falls in the pattern.
                size_t index = 0;
                float remaining = pattern[0];
                float skip = startPhase;
                // With intervals 10 and 5 and startPhase 12, the first pass uses up 10 and moves
                // to the gap, and the second takes 2 from it. The contour then begins with 3 of
                // gap left.
                while (skip > 0)
                {
                    if (skip >= remaining)
                    {
                        skip -= remaining;
                        index = (index + 1) % pattern.size();
                        remaining = pattern[index];
                    }
                    else
                    {
                        remaining -= skip;
                        skip = 0;
                    }
                }

                // True while a dash is under way in out. It outlives the segment loop, so a dash
                // that runs round a corner stays one piece with a proper join.
                bool penDown = false;
                for (size_t i = 1; i < pts.size(); ++i)
                {
                    SkPoint a = pts[i - 1];
                    const SkPoint b = pts[i];
                    float segment = SkPoint::Distance (a, b);
                    // Each pass consumes the shorter of segment and interval. With intervals 10
                    // and 5, a segment of 12 draws 10, skips 2 and carries 3 of gap into the next
                    // segment.
                    while (segment > 0)
                    {
                        // Even entries draw and odd ones skip. The even count that Make demands
                        // keeps this true when index wraps to 0.
                        const bool on = (index % 2) == 0;
                        const float take = std::min (segment, remaining);
                        const float t = take / segment;
                        const SkPoint c { a.fX + (b.fX - a.fX) * t, a.fY + (b.fY - a.fY) * t };
                        // An "on" interval of length 0 draws nothing; the pass merely steps to the
                        // next interval.
                        if (on && take > 0)
                        {
                            if (! penDown)
                                out.moveTo (a);
                            out.lineTo (c);
                            penDown = true;
                        }
                        remaining -= take;
                        segment -= take;
                        a = c;
                        // Lifting the pen makes the next dash open with its own moveTo instead of
                        // a line across the gap.
                        if (remaining <= 0)
                        {
                            index = (index + 1) % pattern.size();
                            remaining = pattern[index];
                            penDown = false;
                        }
                    }
                }
            }
            *dst = std::move (out);
            return true;
        }

    private:
        std::vector<SkScalar> pattern;
        // The length of one full period of the pattern.
        float total = 0;
        // The phase brought into a single period, so the search in onFilterPath ends within one
        // round of the pattern.
        float startPhase = 0;
    };

    //==========================================================================
    class DiscreteEffect final : public SkPathEffect
    {
    public:
        DiscreteEffect (SkScalar len, SkScalar dev, uint32_t seed) : segLength (len), deviation (dev), seedAssist (seed) {}

    protected:
        // Resamples each contour at even distances and pushes every sample sideways by a random
        // amount. The contours draw from one generator in turn, so adding or removing one changes
        // the shape of those after it.
        bool onFilterPath (SkPath* dst, const SkPath& src) const override
        {
            // A small linear congruential generator keeps the result deterministic.
            uint32_t state = 0x9e3779b9u ^ seedAssist;
            const auto nextSigned = [&state]
            {
                // Unsigned arithmetic wraps by definition, which the generator needs. The upper 24
                // bits fit a float exactly and map to -1 up to just below 1: 0 gives -1, and the
                // middle value 0.
                state = state * 1664525u + 1013904223u;
                return (float) ((double) (state >> 8) / (double) (1u << 24)) * 2.0f - 1.0f;
            };

            SkPath out;
            for (const auto& contour : skjuce::flatten (src))
            {
                auto pts = contour.points;
                if (contour.closed)
                    pts.push_back (pts.front());
                // Holds the distance from the start to each point, index for index with pts:
                // (0,0), (3,4), (3,10) give 0, 5, 11.
                std::vector<float> cumulative { 0.0f };
                for (size_t i = 1; i < pts.size(); ++i)
                    cumulative.push_back (cumulative.back() + SkPoint::Distance (pts[i - 1], pts[i]));
                const float length = cumulative.back();
                // Drops single points and contours whose points coincide. What remains has at
                // least two points, so seg = 1 below is a valid index.
                if (length <= 0)
                    continue;
                // Pieces are stretched to fit the contour exactly: a length of 25 with segLength
                // 10 gives 2 pieces of 12.5. A contour shorter than segLength stays one piece.
                const int pieces = std::max (1, (int) (length / segLength));
                const float step = length / (float) pieces;

                size_t seg = 1;
                for (int k = 0; k <= pieces; ++k)
                {
                    // Rounding could carry the last sample past the end, so it is capped at the
                    // full length.
                    const float d = std::min (length, (float) k * step);
                    // d never decreases, so seg only moves forward and the scan covers the points
                    // once. A sample exactly on a vertex stays with the segment before it and uses
                    // that segment's normal.
                    while (seg + 1 < cumulative.size() && cumulative[seg] < d)
                        ++seg;
                    const SkPoint a = pts[seg - 1], b = pts[seg];
                    const float segLen = cumulative[seg] - cumulative[seg - 1];
                    // A repeated point makes a segment of length 0, for which the division must be
                    // avoided.
                    const float t = segLen > 0 ? (d - cumulative[seg - 1]) / segLen : 0.0f;
                    SkPoint p { a.fX + (b.fX - a.fX) * t, a.fY + (b.fY - a.fY) * t };
                    // The segment's direction turned by a right angle. At unit length, deviation
                    // is measured in the path's own units.
                    SkVector normal { -(b.fY - a.fY), b.fX - a.fX };
                    normal.normalize();
                    // The last sample of a closed contour is the first one again. It gets no
                    // offset of its own, as close() must lead back to the start as already moved;
                    // an extra random point would leave a notch.
                    const bool closingPoint = contour.closed && k == pieces;
                    if (! closingPoint)
                    {
                        const float offset = nextSigned() * deviation;
                        p += normal * offset;
                    }
                    if (k == 0)
                        out.moveTo (p);
                    else if (closingPoint)
                        out.close();
                    else
                        out.lineTo (p);
                }
            }
            *dst = std::move (out);
            return true;
        }

    private:
        SkScalar segLength, deviation;
        uint32_t seedAssist;
    };

    //==========================================================================
    class CornerEffect final : public SkPathEffect
    {
    public:
        explicit CornerEffect (SkScalar r) : radius (r) {}

    protected:
        // Works on flattened contours, so every inner point counts as a corner, including those
        // that came from a curve. Each corner is cut short on both sides and bridged by a
        // quadratic whose control point is the corner.
        bool onFilterPath (SkPath* dst, const SkPath& src) const override
        {
            SkPath out;
            for (const auto& contour : skjuce::flatten (src, 0.02f))
            {
                const auto& pts = contour.points;
                const size_t n = pts.size();
                // Fewer than three points have no corner to round, so they pass through as lines.
                if (n < 3)
                {
                    out.moveTo (pts[0]);
                    for (size_t i = 1; i < n; ++i)
                        out.lineTo (pts[i]);
                    if (contour.closed)
                        out.close();
                    continue;
                }
                // Points at distance up to radius (at most half a segment) on each side of a corner.
                const auto towards = [this] (SkPoint from, SkPoint to)
                {
                    const float d = SkPoint::Distance (from, to);
                    // The limit of half a segment keeps the cuts from its two ends from crossing:
                    // with radius 10 on a segment of 12, both stop at 6 and meet. Coinciding
                    // points give t = 0 and return from itself.
                    const float t = d > 0 ? std::min (radius, d * 0.5f) / d : 0.0f;
                    return SkPoint { from.fX + (to.fX - from.fX) * t, from.fY + (to.fY - from.fY) * t };
                };
                if (contour.closed)
                {
                    // Starts just past corner 0, which is therefore rounded last.
                    out.moveTo (towards (pts[0], pts[1]));
                    // Running to n with the index wrapped visits corners 1, 2, 3, 0 for four
                    // points. The final quadratic ends on the point of the opening moveTo, so
                    // close() adds no visible edge.
                    for (size_t i = 1; i <= n; ++i)
                    {
                        const SkPoint corner = pts[i % n];
                        out.lineTo (towards (corner, pts[i - 1]));
                        out.quadTo (corner, towards (corner, pts[(i + 1) % n]));
                    }
                    out.close();
                }
                else
                {
                    // The two ends of an open contour stay where they are; the loop rounds only
                    // points 1 to n - 2.
                    out.moveTo (pts[0]);
                    for (size_t i = 1; i + 1 < n; ++i)
                    {
                        out.lineTo (towards (pts[i], pts[i - 1]));
                        out.quadTo (pts[i], towards (pts[i], pts[i + 1]));
                    }
                    out.lineTo (pts[n - 1]);
                }
            }
            *dst = std::move (out);
            return true;
        }

    private:
        SkScalar radius;
    };

    //==========================================================================
    class MatrixColorFilter final : public SkColorFilter
    {
    public:
        // Reads 20 values unchecked; SkColorFilters::Matrix has already refused null and
        // non-finite input.
        explicit MatrixColorFilter (const float m[20]) { std::copy (m, m + 20, matrix.begin()); }

        void filterSpan (float* rgba, int n) const override
        {
            for (int i = 0; i < n; ++i, rgba += 4)
            {
                // The rows overwrite rgba one after another, so they read from a copy. Otherwise
                // green would be computed from the new red.
                const float in[4] { rgba[0], rgba[1], rgba[2], rgba[3] };
                for (int r = 0; r < 4; ++r)
                {
                    const float* row = matrix.data() + r * 5;
                    // The row 0.5, 0, 0, 0, 0.25 turns a red of 1 into 0.75. Clamping keeps the
                    // result in range for a filter that runs after this one.
                    rgba[r] = std::clamp (row[0] * in[0] + row[1] * in[1] + row[2] * in[2] + row[3] * in[3] + row[4], 0.0f, 1.0f);
                }
            }
        }

    private:
        std::array<float, 20> matrix {};
    };

    class TableColorFilter final : public SkColorFilter
    {
    public:
        // Takes the tables in ARGB order but stores them as RGBA, the order of the channels in a
        // span.
        TableColorFilter (const uint8_t* a, const uint8_t* r, const uint8_t* g, const uint8_t* b)
        {
            const uint8_t* sources[4] { r, g, b, a };
            // A missing table is replaced by the identity, so filterSpan can look up every channel
            // without a test.
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < 256; ++i)
                    tables[(size_t) c][(size_t) i] = sources[c] != nullptr ? sources[c][i] : (uint8_t) i;
        }

        void filterSpan (float* rgba, int n) const override
        {
            for (int i = 0; i < n * 4; ++i)
            {
                // Rounds to the nearest entry, so 0.5 reads entry 128. The clamp keeps values
                // outside 0..1 within the table.
                const int index = std::clamp ((int) std::lround (rgba[i] * 255.0f), 0, 255);
                rgba[i] = (float) tables[(size_t) (i % 4)][(size_t) index] * (1.0f / 255);
            }
        }

    private:
        std::array<std::array<uint8_t, 256>, 4> tables {};
    };

    class ComposedColorFilter final : public SkColorFilter
    {
    public:
        // Both filters must be non-null, since filterSpan calls them unchecked; makeComposed
        // handles a null inner before it gets here.
        ComposedColorFilter (sk_sp<SkColorFilter> o, sk_sp<SkColorFilter> i) : outer (std::move (o)), inner (std::move (i)) {}

        void filterSpan (float* rgba, int n) const override
        {
            // Both work in place on the same span, so this order is what makes the result
            // outer(inner(c)).
            inner->filterSpan (rgba, n);
            outer->filterSpan (rgba, n);
        }

    private:
        sk_sp<SkColorFilter> outer, inner;
    };

    //==========================================================================
    SkVector scaledSigma (const SkMatrix& ctm, SkScalar sx, SkScalar sy)
    {
        // Measures how long each axis vector becomes under the matrix. A scale of 2 turns a sigma
        // of 3 into 6, while a pure rotation leaves it at 3.
        return { ctm.mapVector (sx, 0).length(), ctm.mapVector (0, sy).length() };
    }

    class BlurImageFilter final : public SkImageFilter
    {
    public:
        BlurImageFilter (SkScalar x, SkScalar y, SkTileMode mode, sk_sp<SkImageFilter> in)
            : sigmaX (x), sigmaY (y), tileMode (mode), input (std::move (in)) {}

        // Tells how far the result may reach beyond the content on each side, in device pixels:
        // left and top are zero or negative, right and bottom zero or positive.
        SkIRect outsetFor (const SkMatrix& ctm) const override
        {
            const auto s = scaledSigma (ctm, sigmaX, sigmaY);
            // Three sigmas per side, rounded up to whole pixels: a device sigma of 1.5 reserves 5.
            const int ox = (int) std::ceil (3 * s.fX), oy = (int) std::ceil (3 * s.fY);
            SkIRect r { -ox, -oy, ox, oy };
            if (input != nullptr)
            {
                // The reaches add up, because this blur spreads what the input has already spread:
                // 6 after 4 needs 10.
                const auto i = input->outsetFor (ctm);
                r = { r.fLeft + i.fLeft, r.fTop + i.fTop, r.fRight + i.fRight, r.fBottom + i.fBottom };
            }
            return r;
        }

        void filterPixels (uint8_t* pixels, int width, int height, size_t rowBytes,
                           const SkIRect& content, const SkMatrix& ctm) const override
        {
            // The input filter rewrites the same buffer first, so the blur sees its result and not
            // the raw content.
            if (input != nullptr)
                input->filterPixels (pixels, width, height, rowBytes, content, ctm);
            const auto s = scaledSigma (ctm, sigmaX, sigmaY);
            // Clamped edges only make sense against the original content; decal spreads freely.
            skblur::blurPixels (pixels, width, height, rowBytes, s.fX, s.fY,
                                tileMode == SkTileMode::kDecal ? SkIRect::MakeWH (width, height) : content, tileMode);
        }

    private:
        SkScalar sigmaX, sigmaY;
        SkTileMode tileMode;
        sk_sp<SkImageFilter> input;
    };

    class DropShadowFilter final : public SkImageFilter
    {
    public:
        DropShadowFilter (SkScalar x, SkScalar y, SkScalar sx, SkScalar sy, SkColor c, bool only, sk_sp<SkImageFilter> in)
            : dx (x), dy (y), sigmaX (sx), sigmaY (sy), colour (c), shadowOnly (only), input (std::move (in)) {}

        SkIRect outsetFor (const SkMatrix& ctm) const override
        {
            const auto s = scaledSigma (ctm, sigmaX, sigmaY);
            // Mapped as a vector, so the canvas's translation does not move the shadow while its
            // scale and rotation do.
            const auto d = ctm.mapVector (dx, dy);
            const int ox = (int) std::ceil (3 * s.fX), oy = (int) std::ceil (3 * s.fY);
            // Taking the minimum or maximum with 0 keeps the content's own area inside. An offset
            // of 10 to the right with a reach of 6 gives left 0 and right 16, not left 4.
            SkIRect r { std::min (0, (int) std::floor (d.fX) - ox), std::min (0, (int) std::floor (d.fY) - oy),
                        std::max (0, (int) std::ceil (d.fX) + ox), std::max (0, (int) std::ceil (d.fY) + oy) };
            if (input != nullptr)
            {
                const auto i = input->outsetFor (ctm);
                r = { r.fLeft + i.fLeft, r.fTop + i.fTop, r.fRight + i.fRight, r.fBottom + i.fBottom };
            }
            return r;
        }

        void filterPixels (uint8_t* pixels, int width, int height, size_t rowBytes,
                           const SkIRect& content, const SkMatrix& ctm) const override
        {
            if (input != nullptr)
                input->filterPixels (pixels, width, height, rowBytes, content, ctm);

            // Shadow: the alpha, offset, blurred, tinted; then the content over it.
            const auto s = scaledSigma (ctm, sigmaX, sigmaY);
            const auto d = ctm.mapVector (dx, dy);
            // The shadow moves by whole pixels, so its alpha can be copied without interpolation.
            const int ix = (int) std::lround (d.fX), iy = (int) std::lround (d.fY);
            // Starts at zero, so pixels whose source would lie outside the buffer cast no shadow.
            std::vector<uint8_t> shadow ((size_t) width * (size_t) height, 0);
            for (int y = 0; y < height; ++y)
            {
                // Looks backwards from the target: with iy = 5, row 8 takes its alpha from row 3,
                // and rows 0 to 4 have no source.
                const int sy = y - iy;
                if (sy < 0 || sy >= height)
                    continue;
                for (int x = 0; x < width; ++x)
                {
                    const int sx = x - ix;
                    // Only the alpha, byte 3 of a BGRA pixel, shapes the shadow; the content's
                    // colours play no part.
                    if (sx >= 0 && sx < width)
                        shadow[(size_t) y * (size_t) width + (size_t) x] = pixels[(size_t) sy * rowBytes + (size_t) sx * 4 + 3];
                }
            }
            // The mask has one byte per pixel and no padding, so its row length is simply width.
            skblur::blurAlpha (shadow.data(), width, height, (size_t) width, s.fX, s.fY);

            // The tint is premultiplied and scaled to 0..1, so multiplying it by a mask byte gives
            // byte values directly. Half-transparent red, 0x80ff0000, under a full mask gives red
            // 128 and alpha 128.
            const float ca = (float) SkColorGetA (colour) / 255.0f;
            const float cr = (float) SkColorGetR (colour) / 255.0f * ca;
            const float cg = (float) SkColorGetG (colour) / 255.0f * ca;
            const float cb = (float) SkColorGetB (colour) / 255.0f * ca;
            for (int y = 0; y < height; ++y)
            {
                uint8_t* p = pixels + (size_t) y * rowBytes;
                for (int x = 0; x < width; ++x, p += 4)
                {
                    const float m = shadow[(size_t) y * (size_t) width + (size_t) x];
                    // Premultiplied shadow in BGRA order.
                    const float sb = cb * m, sg = cg * m, sr = cr * m, sa = ca * m;
                    // Overwrites the pixel, so the content vanishes and only its shadow remains.
                    if (shadowOnly)
                    {
                        p[0] = (uint8_t) std::lround (sb); p[1] = (uint8_t) std::lround (sg);
                        p[2] = (uint8_t) std::lround (sr); p[3] = (uint8_t) std::lround (sa);
                        continue;
                    }
                    // The shadow shows only where the content lets it through. Over a content
                    // alpha of 128, inv is 127/255, and a full shadow adds 127 to make 255.
                    const float inv = 1.0f - (float) p[3] / 255.0f;
                    // The channels are rounded separately, so a sum might pass 255 and wrap to a
                    // dark value in the byte; the cap prevents that. The literal is long to match
                    // what lround returns.
                    p[0] = (uint8_t) std::min (255L, std::lround (p[0] + sb * inv));
                    p[1] = (uint8_t) std::min (255L, std::lround (p[1] + sg * inv));
                    p[2] = (uint8_t) std::min (255L, std::lround (p[2] + sr * inv));
                    p[3] = (uint8_t) std::min (255L, std::lround (p[3] + sa * inv));
                }
            }
        }

    private:
        SkScalar dx, dy, sigmaX, sigmaY;
        SkColor colour;
        bool shadowOnly;
        sk_sp<SkImageFilter> input;
    };

    // Zero passes here, unlike in SkMaskFilter::MakeBlur, which needs a sigma above 0.
    bool validSigma (SkScalar s) { return std::isfinite (s) && s >= 0; }
}

//==============================================================================
sk_sp<SkShader> SkGradientShader::MakeLinear (const SkPoint pts[2], const SkColor colors[], const SkScalar pos[], int count,
                                              SkTileMode, uint32_t, const SkMatrix* localMatrix)
{
    if (pts == nullptr || colors == nullptr || count < 2 || ! pts[0].isFinite() || ! pts[1].isFinite())
        return nullptr;
    return sk_sp<SkShader> (new GradientShader (false, pts[0], pts[1], colors, pos, count, localMatrix));
}

sk_sp<SkShader> SkGradientShader::MakeRadial (const SkPoint& center, SkScalar radius, const SkColor colors[], const SkScalar pos[],
                                              int count, SkTileMode, uint32_t, const SkMatrix* localMatrix)
{
    // The negated test also refuses a radius that is NaN, as every comparison with NaN is false.
    if (colors == nullptr || count < 2 || ! (radius > 0) || ! std::isfinite (radius) || ! center.isFinite())
        return nullptr;
    // Any point on the circle would set the radius; this one lies straight to the right of the
    // centre.
    return sk_sp<SkShader> (new GradientShader (true, center, { center.fX + radius, center.fY }, colors, pos, count, localMatrix));
}

bool SkPathEffect::filterPath (SkPath* dst, const SkPath& src) const
{
    // The one place where dst is tested; the effects above write to it without a check.
    if (dst == nullptr)
        return false;
    return onFilterPath (dst, src);
}

sk_sp<SkPathEffect> SkDashPathEffect::Make (const SkScalar intervals[], int count, SkScalar phase)
{
    if (intervals == nullptr || count < 2 || (count & 1) != 0 || ! std::isfinite (phase))
        return nullptr;
    float total = 0;
    for (int i = 0; i < count; ++i)
    {
        // Written as a negation so that NaN is refused along with negative lengths.
        if (! (intervals[i] >= 0) || ! std::isfinite (intervals[i]))
            return nullptr;
        total += intervals[i];
    }
    // All-zero intervals would leave DashEffect walking for ever, and finite lengths can still
    // overflow to infinity when summed.
    if (! (total > 0) || ! std::isfinite (total))
        return nullptr;
    return sk_sp<SkPathEffect> (new DashEffect (intervals, count, phase));
}

sk_sp<SkPathEffect> SkDiscretePathEffect::Make (SkScalar segLength, SkScalar deviation, uint32_t seedAssist)
{
    // The lower limit also bounds the work: above 0.5, a contour is cut into fewer than two pieces
    // per unit of length.
    if (! std::isfinite (segLength) || ! std::isfinite (deviation) || segLength <= 0.5f)
        return nullptr;
    return sk_sp<SkPathEffect> (new DiscreteEffect (segLength, deviation, seedAssist));
}

sk_sp<SkPathEffect> SkCornerPathEffect::Make (SkScalar radius)
{
    if (! (radius > 0) || ! std::isfinite (radius))
        return nullptr;
    return sk_sp<SkPathEffect> (new CornerEffect (radius));
}

sk_sp<SkMaskFilter> SkMaskFilter::MakeBlur (SkBlurStyle style, SkScalar sigma, bool respectCTM)
{
    if (! (sigma > 0) || ! std::isfinite (sigma))
        return nullptr;
    return sk_sp<SkMaskFilter> (new SkMaskFilter (style, sigma, respectCTM));
}

SkScalar SkBlurMask::ConvertRadiusToSigma (SkScalar radius)
{
    // A radius of 10 gives about 6.27. Zero and below mean no blur and skip the added 0.5.
    return radius > 0 ? 0.57735f * radius + 0.5f : 0.0f;
}

SkScalar SkBlurMask::ConvertSigmaToRadius (SkScalar sigma)
{
    // Undoes ConvertRadiusToSigma, so 6.2735 gives 10 again. Sigmas up to 0.5 have no positive
    // radius and give 0.
    return sigma > 0.5f ? (sigma - 0.5f) / 0.57735f : 0.0f;
}

sk_sp<SkColorFilter> SkColorFilter::makeComposed (sk_sp<SkColorFilter> inner) const
{
    // Takes a further reference, so the composed filter keeps this one alive after the caller lets
    // go. The object must therefore be held by reference count, not on the stack.
    auto self = sk_ref_sp (const_cast<SkColorFilter*> (this));
    if (inner == nullptr)
        return self;
    return sk_sp<SkColorFilter> (new ComposedColorFilter (std::move (self), std::move (inner)));
}

SkColor4f SkColorFilter::filterColor4f (const SkColor4f& c) const
{
    float rgba[4] { c.fR, c.fG, c.fB, c.fA };
    // One colour is a span of length 1, so single colours and whole rows go through the same code.
    filterSpan (rgba, 1);
    return { rgba[0], rgba[1], rgba[2], rgba[3] };
}

SkColor SkColorFilter::filterColor (SkColor c) const
{
    // Goes through floats and back, so the result is clamped and rounded to bytes once, after the
    // whole chain has run.
    return filterColor4f (SkColor4f::FromColor (c)).toSkColor();
}

sk_sp<SkColorFilter> SkColorFilters::Matrix (const float rowMajor[20])
{
    if (rowMajor == nullptr)
        return nullptr;
    // The clamp in filterSpan does not remove NaN, so bad coefficients have to be stopped here.
    for (int i = 0; i < 20; ++i)
        if (! std::isfinite (rowMajor[i]))
            return nullptr;
    return sk_sp<SkColorFilter> (new MatrixColorFilter (rowMajor));
}

sk_sp<SkColorFilter> SkColorFilters::Compose (sk_sp<SkColorFilter> outer, sk_sp<SkColorFilter> inner)
{
    // A null side counts as "no change". makeComposed deals with a null inner, and if both are
    // null the result is null.
    if (outer == nullptr)
        return inner;
    return outer->makeComposed (std::move (inner));
}

sk_sp<SkColorFilter> SkTableColorFilter::Make (const uint8_t table[256])
{
    return MakeARGB (table, table, table, table);
}

sk_sp<SkColorFilter> SkTableColorFilter::MakeARGB (const uint8_t a[256], const uint8_t r[256], const uint8_t g[256], const uint8_t b[256])
{
    // The constructor copies all four tables, so the caller's memory may go away after the call.
    return sk_sp<SkColorFilter> (new TableColorFilter (a, r, g, b));
}

sk_sp<SkImageFilter> SkImageFilters::Blur (SkScalar sigmaX, SkScalar sigmaY, SkTileMode tileMode,
                                           sk_sp<SkImageFilter> input, const CropRect&)
{
    if (! validSigma (sigmaX) || ! validSigma (sigmaY))
        return nullptr;
    return sk_sp<SkImageFilter> (new BlurImageFilter (sigmaX, sigmaY, tileMode, std::move (input)));
}

sk_sp<SkImageFilter> SkImageFilters::DropShadow (SkScalar dx, SkScalar dy, SkScalar sigmaX, SkScalar sigmaY,
                                                 SkColor color, sk_sp<SkImageFilter> input, const CropRect&)
{
    // Offsets may be negative but must be finite, because filterPixels rounds them to whole
    // pixels.
    if (! validSigma (sigmaX) || ! validSigma (sigmaY) || ! std::isfinite (dx) || ! std::isfinite (dy))
        return nullptr;
    return sk_sp<SkImageFilter> (new DropShadowFilter (dx, dy, sigmaX, sigmaY, color, false, std::move (input)));
}

sk_sp<SkImageFilter> SkImageFilters::DropShadowOnly (SkScalar dx, SkScalar dy, SkScalar sigmaX, SkScalar sigmaY,
                                                     SkColor color, sk_sp<SkImageFilter> input, const CropRect&)
{
    if (! validSigma (sigmaX) || ! validSigma (sigmaY) || ! std::isfinite (dx) || ! std::isfinite (dy))
        return nullptr;
    // Differs from DropShadow only in this flag, which makes filterPixels replace the content
    // instead of drawing the shadow beneath it.
    return sk_sp<SkImageFilter> (new DropShadowFilter (dx, dy, sigmaX, sigmaY, color, true, std::move (input)));
}
