/*
 * Draws small scenes into raster surfaces, reads the pixels back and compares them with values
 * worked out by geometry or colour arithmetic. Most tests pass a drawing lambda to renderRaster()
 * and examine the returned pixels, either one by one or through coverage(), which adds up alpha as
 * a pixel area. Opaque black is the usual fill because its alpha then equals the covered fraction.
 * Colours read back are premultiplied, and tolerances allow for rounding and curve approximation.
 */
#include "CanvasTestSupport.h"

#include "platform/skia/SkBitmap.h"
#include "platform/skia/SkColorFilter.h"
#include "platform/skia/SkGradientShader.h"
#include "platform/skia/SkImageFilter.h"
#include "platform/skia/SkMaskFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

using namespace corvane::test;

namespace
{
    constexpr double pi = std::numbers::pi;

    // The area is in device pixels, after any transform the scene applies, and assumes an opaque
    // fill.
    struct ShapeCase
    {
        const char* name;
        Scene draw;
        double exactArea;
    };

    /** Standard deviation of the derivative of a row profile across an edge. */
    double measuredEdgeSigma (const Pixels& p, int row, int x0, int x1)
    {
        // Blurring a hard step with a Gaussian gives a ramp whose slope is that Gaussian, so the
        // alpha differences serve as weights for a mean and a variance. Differences of 0.25, 0.5,
        // 0.25 give mean 1, variance 0.5 and sigma 0.71. Column x1 is read too, so it must lie
        // inside the image, and the range must hold a whole ramp: a flat row would make the sum
        // zero and the division meaningless.
        double sum = 0, mean = 0, var = 0;
        std::vector<double> d;
        for (int x = x0; x < x1; ++x)
            d.push_back ((p.alpha (x + 1, row) - p.alpha (x, row)) / 255.0);
        for (size_t i = 0; i < d.size(); ++i)
        {
            sum += d[i];
            mean += d[i] * (double) i;
        }
        mean /= sum;
        for (size_t i = 0; i < d.size(); ++i)
            var += d[i] * ((double) i - mean) * ((double) i - mean);
        return std::sqrt (var / sum);
    }
}

TEST (SkCanvas, FilledShapesCoverTheirExactArea)
{
    // Areas come from plain formulas. A rounded rectangle, for example, loses (4 - pi) * r² at its
    // four corners together, with r² = 144 here.
    const ShapeCase cases[] = {
        { "fractional rect", [] (SkCanvas& c) { c.drawRect (SkRect::MakeLTRB (10.3f, 12.6f, 70.8f, 50.1f), fillPaint (SK_ColorBLACK)); },
          60.5 * 37.5 },
        { "circle", [] (SkCanvas& c) { c.drawCircle (50.3f, 48.7f, 30.0f, fillPaint (SK_ColorBLACK)); }, pi * 900 },
        { "rounded rect", [] (SkCanvas& c) { c.drawRoundRect (SkRect::MakeLTRB (10, 10, 90, 70), 12, 12, fillPaint (SK_ColorBLACK)); },
          80.0 * 60.0 - (4 - pi) * 144 },
        { "triangle path", [] (SkCanvas& c)
          {
              // Half the cross product of two sides: (80 * 70 - 20 * 10) / 2 = 2700.
              SkPath p;
              p.moveTo (10, 10).lineTo (90, 20).lineTo (30, 80).close();
              c.drawPath (p, fillPaint (SK_ColorBLACK));
          },
          0.5 * std::abs ((90.0 - 10) * (80 - 10) - (30.0 - 10) * (20 - 10)) },
        { "even-odd ring", [] (SkCanvas& c)
          {
              SkPath p;
              p.addCircle (50, 50, 40).addCircle (50, 50, 20);
              // Inside the small circle a ray crosses two outlines, an even number, so that part
              // stays empty.
              p.setFillType (SkPathFillType::kEvenOdd);
              c.drawPath (p, fillPaint (SK_ColorBLACK));
          },
          pi * (1600 - 400) },
        { "winding keeps the inner circle", [] (SkCanvas& c)
          {
              SkPath p;
              // Both circles run in the same direction, so the inner region has winding number 2.
              // That is not zero, so the default rule fills it and only the large circle's area
              // counts.
              p.addCircle (50, 50, 40).addCircle (50, 50, 20);
              c.drawPath (p, fillPaint (SK_ColorBLACK));
          },
          pi * 1600 },
        { "quarter wedge", [] (SkCanvas& c) { c.drawArc (SkRect::MakeLTRB (10, 10, 90, 90), 0, 90, true, fillPaint (SK_ColorBLACK)); },
          pi * 1600 / 4 },
        { "scaled and rotated square", [] (SkCanvas& c)
          {
              // The last transform set acts first on the geometry, so the scale works along the
              // square's own sides. The 20 by 20 square grows by 2 * 1.5 to 1200; moving and
              // turning it leave the area alone.
              c.translate (50, 50);
              c.rotate (30);
              c.scale (2, 1.5f);
              c.drawRect (SkRect::MakeLTRB (-10, -10, 10, 10), fillPaint (SK_ColorBLACK));
          },
          400.0 * 3 },
        { "stroked rect outline", [] (SkCanvas& c)
          {
              auto paint = fillPaint (SK_ColorBLACK);
              paint.setStyle (SkPaint::kStroke_Style);
              // The stroke straddles the outline, two units each way: 64 by 44 outside less 56 by
              // 36 inside leaves 800.
              paint.setStrokeWidth (4);
              c.drawRect (SkRect::MakeLTRB (20, 20, 80, 60), paint);
          },
          64.0 * 44 - 56.0 * 36 },
        { "conic quarter circle", [] (SkCanvas& c)
          {
              SkPath p;
              // With weight sqrt(0.5) and its control point at the corner of the square, a conic
              // is an exact quarter circle, here of radius 50 about (10, 10).
              p.moveTo (10, 10).lineTo (60, 10).conicTo (60, 60, 10, 60, std::sqrt (0.5f)).close();
              c.drawPath (p, fillPaint (SK_ColorBLACK));
          },
          pi * 2500 / 4 },
    };

    for (const auto& sc : cases)
    {
        const auto p = renderRaster (100, 100, sc.draw);
        // The margin is 0.4 per cent plus one pixel, so small shapes are not held to less than a
        // pixel.
        EXPECT_NEAR (p.coverage(), sc.exactArea, sc.exactArea * 0.004 + 1.0) << sc.name;
    }
}

TEST (SkCanvas, AntiAliasedEdgesCoverFractionsAliasedEdgesSamplePixelCentres)
{
    struct EdgeCase
    {
        float left;
        bool antiAlias;
        double expectedColumn10;
    };
    // Anti-aliased, column 10 gets the part of it right of the edge: an edge at 10.25 leaves 0.75.
    // Aliased, the column's centre at 10.5 decides: an edge at 10.25 lies before it and fills the
    // column, one at 10.6 lies past it and leaves the column empty.
    const EdgeCase cases[] = {
        { 10.25f, true, 0.75 }, { 10.5f, true, 0.5 }, { 10.9f, true, 0.1 },
        { 10.25f, false, 1.0 }, { 10.6f, false, 0.0 },
    };
    for (const auto& ec : cases)
    {
        const auto p = renderRaster (40, 20, [&] (SkCanvas& c) { c.drawRect (SkRect::MakeLTRB (ec.left, 0, 30, 20), fillPaint (SK_ColorBLACK, ec.antiAlias)); });
        // The rectangle spans all 20 rows, so dividing the column's sum by 20 gives the coverage
        // of one pixel.
        EXPECT_NEAR (p.columnCoverage (10) / 20.0, ec.expectedColumn10, 0.02) << ec.left << (ec.antiAlias ? " aa" : " aliased");
        EXPECT_NEAR (p.columnCoverage (15) / 20.0, 1.0, 1e-9);
        EXPECT_EQ (p.columnCoverage (9), 0.0);
    }
}

// A rectangle with its edges along the axes is filled without the path's edge table; the
// same area as a path of another shape (one more corner on its top edge) takes the path
// route and must give the same pixels, anti-aliased or not, moved, scaled, in a layer,
// under clips, in a gradient. Aliased, the path route thresholds each pixel's covered area
// where a rectangle samples its centre: they may differ in the four corner pixels alone.
TEST (SkCanvas, AnAxisAlignedRectangleFillsAsThePathOfTheSameArea)
{
    // The extra point lies in the middle of the straight top edge, so it changes the number of
    // corners but not the area.
    const auto asPath = [] (const SkRect& r, bool extraCorner)
    {
        SkPath p;
        p.moveTo (r.left(), r.top());
        if (extraCorner)
            p.lineTo ((r.left() + r.right()) / 2, r.top());
        p.lineTo (r.right(), r.top());
        p.lineTo (r.right(), r.bottom());
        p.lineTo (r.left(), r.bottom());
        p.close();
        return p;
    };
    struct Case
    {
        const char* name;
        SkRect rect;
        // Runs after save() and before the path is drawn. It may leave clips, transforms or a
        // layer open, as the caller unwinds them.
        std::function<void (SkCanvas&)> setUp;
        bool gradient = false;
    };
    const Case cases[] = {
        { "whole pixels", SkRect::MakeLTRB (4, 5, 30, 27), [] (SkCanvas&) {} },
        { "fractions", SkRect::MakeLTRB (4.3f, 5.6f, 30.7f, 27.25f), [] (SkCanvas&) {} },
        { "scaled and moved", SkRect::MakeLTRB (2.2f, 1.6f, 14.9f, 12.1f), [] (SkCanvas& c) { c.translate (3.5f, 1.25f); c.scale (1.5f, 2.0f); } },
        { "clipped", SkRect::MakeLTRB (1.5f, 2.5f, 38.5f, 37.5f), [] (SkCanvas& c) { c.clipRect (SkRect::MakeLTRB (6.5f, 8, 25, 33.3f), SkClipOp::kIntersect, true); } },
        { "under a clip path", SkRect::MakeLTRB (1.5f, 2.5f, 38.5f, 37.5f), [] (SkCanvas& c)
          {
              SkPath round;
              round.addCircle (20, 20, 14);
              c.clipPath (round, SkClipOp::kIntersect, true);
          } },
        { "in a layer", SkRect::MakeLTRB (3.25f, 4.75f, 33.6f, 30.4f), [] (SkCanvas& c)
          {
              const auto bounds = SkRect::MakeLTRB (7, 9, 36, 35);
              c.saveLayer (&bounds, nullptr);
          } },
        { "in a gradient", SkRect::MakeLTRB (2.6f, 3.4f, 36.4f, 33.7f), [] (SkCanvas&) {}, true },
    };
    for (const auto& k : cases)
        for (const bool antiAlias : { true, false })
        {
            const auto draw = [&] (bool extraCorner)
            {
                return renderRaster (40, 40, [&] (SkCanvas& c)
                {
                    c.save();
                    k.setUp (c);
                    // A translucent colour shows up a pixel that is blended twice, which an opaque
                    // one would hide.
                    auto paint = fillPaint (SkColorSetARGB (200, 30, 120, 220), antiAlias);
                    if (k.gradient)
                    {
                        const SkPoint pts[2] { { 0, 0 }, { 40, 40 } };
                        const SkColor colours[2] { SK_ColorRED, SkColorSetARGB (128, 0, 0, 255) };
                        paint.setShader (SkGradientShader::MakeLinear (pts, colours, nullptr, 2, SkTileMode::kClamp));
                    }
                    c.drawPath (asPath (k.rect, extraCorner), paint);
                    // Returns to the base level whatever setUp opened. In the layer case there are
                    // two levels to pop, the save and the layer, and the layer reaches the surface
                    // only when it is popped.
                    c.restoreToCount (1);
                });
            };
            const auto fast = draw (false), reference = draw (true);
            int worst = 0, differing = 0;
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 40; ++x)
                {
                    // The largest difference over the four channels, so that a wrong colour counts
                    // as much as wrong alpha.
                    int d = 0;
                    for (int channel = 0; channel < 4; ++channel)
                        d = std::max (d, std::abs ((int) fast.at (x, y)[channel] - (int) reference.at (x, y)[channel]));
                    worst = std::max (worst, d);
                    differing += d > 2 ? 1 : 0;
                }
            // Anti-aliased, no pixel may be more than 2 levels off. Aliased, up to four pixels may
            // differ by any amount, one for each corner.
            if (antiAlias)
                EXPECT_LE (worst, 2) << k.name << " anti-aliased";
            else
                EXPECT_LE (differing, 4) << k.name << " aliased";
            // Two blank images would also match, so something must have been drawn.
            EXPECT_GT (fast.coverage(), 10.0) << k.name;
        }
}

TEST (SkCanvas, LinearAndRadialGradientsHitTheirEndColoursAndMidpoints)
{
    const SkColor colours[2] { SkColorSetARGB (255, 255, 0, 0), SkColorSetARGB (255, 0, 0, 255) };
    // The ramp is 100 pixels long from x = 10. Pixel 60 has its centre at 60.5, so it lies 0.505
    // of the way along, giving red about 126 and blue about 129.
    const SkPoint pts[2] { { 10, 0 }, { 110, 0 } };
    auto linear = renderRaster (120, 4, [&] (SkCanvas& c)
    {
        SkPaint paint;
        paint.setShader (SkGradientShader::MakeLinear (pts, colours, nullptr, 2, SkTileMode::kClamp));
        c.drawPaint (paint);
    });
    EXPECT_NEAR (linear.red (2, 1), 255, 2);   // clamped before the start
    EXPECT_NEAR (linear.blue (2, 1), 0, 2);
    EXPECT_NEAR (linear.red (117, 1), 0, 2);   // clamped after the end
    EXPECT_NEAR (linear.blue (117, 1), 255, 2);
    EXPECT_NEAR (linear.red (60, 1), 127, 4);  // halfway, pixel centre 60.5
    EXPECT_NEAR (linear.blue (60, 1), 128, 4);

    auto radial = renderRaster (100, 100, [&] (SkCanvas& c)
    {
        SkPaint paint;
        paint.setShader (SkGradientShader::MakeRadial ({ 50, 50 }, 40, colours, nullptr, 2, SkTileMode::kClamp));
        c.drawPaint (paint);
    });
    // The centre of this pixel is about 0.7 units from the gradient's centre, so red is already a
    // little below 255, hence the wider margin.
    EXPECT_NEAR (radial.red (50, 50), 255, 8);
    EXPECT_NEAR (radial.red (70, 50), 127, 8);  // 20.5 of 40 units out
    EXPECT_NEAR (radial.blue (95, 50), 255, 2);
    EXPECT_NEAR (radial.blue (50, 2), 255, 2);

    // Hard step: [C, C, D] at [0, 0.5, 0.5].
    const SkColor three[3] { SK_ColorRED, SK_ColorRED, SK_ColorBLUE };
    // Two stops at the same position make the colour jump at x = 60 with no ramp. The last stop is
    // not at 1, so the clamp carries blue on from there.
    const SkScalar pos[3] { 0, 0.5f, 0.5f };
    auto step = renderRaster (120, 4, [&] (SkCanvas& c)
    {
        SkPaint paint;
        paint.setShader (SkGradientShader::MakeLinear (pts, three, pos, 3, SkTileMode::kClamp));
        c.drawPaint (paint);
    });
    EXPECT_NEAR (step.red (55, 1), 255, 8);
    EXPECT_NEAR (step.blue (65, 1), 255, 8);
}

TEST (SkCanvas, BlurMaskFilterKeepsEnergyAndHasItsSigma)
{
    // The expected sigma is in device pixels, while the given one is in canvas units when
    // respectCTM is set.
    struct BlurCase
    {
        float sigma;
        float canvasScale;
        bool respectCTM;
        double expectedSigma;
    };
    // A sigma of 2 on a canvas scaled by 2 becomes 4 pixels if it respects the transform; with
    // respectCTM false, 3 stays 3.
    const BlurCase cases[] = { { 2, 1, true, 2 }, { 4, 1, true, 4 }, { 2, 2, true, 4 }, { 3, 2, false, 3 } };
    for (const auto& bc : cases)
    {
        // A small square: energy. A wide bar: the edge profile.
        const auto square = renderRaster (120, 120, [&] (SkCanvas& c)
        {
            auto paint = fillPaint (SK_ColorBLACK);
            paint.setMaskFilter (SkMaskFilter::MakeBlur (kNormal_SkBlurStyle, bc.sigma, bc.respectCTM));
            c.scale (bc.canvasScale, bc.canvasScale);
            // Dividing by the scale keeps the square at 10 by 10 device pixels in every case.
            // Blurring spreads alpha without adding or losing any, and the square is far enough
            // from the borders to lose none there, so the total stays 100.
            c.drawRect (SkRect::MakeXYWH (50 / bc.canvasScale, 50 / bc.canvasScale, 10 / bc.canvasScale, 10 / bc.canvasScale), paint);
        });
        EXPECT_NEAR (square.coverage(), 100.0, 1.5) << bc.sigma;

        const auto bar = renderRaster (120, 20, [&] (SkCanvas& c)
        {
            auto paint = fillPaint (SK_ColorBLACK);
            paint.setMaskFilter (SkMaskFilter::MakeBlur (kNormal_SkBlurStyle, bc.sigma, bc.respectCTM));
            c.scale (bc.canvasScale, bc.canvasScale);
            // The left edge lands on device column 60 at either scale. The other three edges lie
            // far outside the image, so the profile along row 10 holds one ramp and nothing else.
            c.drawRect (SkRect::MakeLTRB (60 / bc.canvasScale, -50, 500, 50), paint);
        });
        // Thirty columns on either side of the edge are more than seven sigmas of the widest blur,
        // so the whole ramp is measured.
        const double sigma = measuredEdgeSigma (bar, 10, 30, 90);
        EXPECT_NEAR (sigma, bc.expectedSigma, 0.12) << bc.sigma << " at scale " << bc.canvasScale;
    }
}

TEST (SkCanvas, ClipsLimitDrawingAndRestoreBringsThemBack)
{
    const auto p = renderRaster (60, 60, [] (SkCanvas& c)
    {
        c.save();
        c.clipRect (SkRect::MakeLTRB (10, 10, 30.5f, 30), true);
        c.drawPaint (fillPaint (SK_ColorBLACK));
        c.restore();
        c.save();
        // Cuts a 10 by 10 hole out of the 20 by 20 square drawn next.
        c.clipRect (SkRect::MakeLTRB (40, 40, 50, 50), SkClipOp::kDifference, false);
        c.drawRect (SkRect::MakeLTRB (35, 35, 55, 55), fillPaint (SK_ColorBLACK));
        c.restore();
    });
    EXPECT_EQ (p.alpha (9, 15), 0);
    EXPECT_EQ (p.alpha (10, 15), 255);
    EXPECT_NEAR (p.alpha (30, 15), 128, 3); // the half pixel of the anti-aliased clip
    EXPECT_EQ (p.alpha (31, 15), 0);
    EXPECT_EQ (p.alpha (45, 45), 0);        // the difference hole
    EXPECT_EQ (p.alpha (37, 45), 255);
    // 20.5 * 20 = 410 from the first clip, and 400 - 100 = 300 from the square with its hole.
    EXPECT_NEAR (p.coverage(), 20.5 * 20 + 400 - 100, 2.0);

    // Restoring removes the clip for later draws; an empty clip draws nothing.
    const auto q = renderRaster (20, 20, [] (SkCanvas& c)
    {
        EXPECT_EQ (c.getSaveCount(), 1);
        // save() returns the level before it pushes, 1 here. Handing that to restoreToCount()
        // therefore undoes this save and the two nested ones in one call, and the empty clip goes
        // with them.
        const int count = c.save();
        c.clipRect (SkRect::MakeLTRB (0, 0, 0, 0));
        EXPECT_TRUE (c.isClipEmpty());
        c.drawPaint (fillPaint (SK_ColorBLACK));
        c.save();
        c.save();
        c.restoreToCount (count);
        EXPECT_EQ (c.getSaveCount(), 1);
        c.drawRect (SkRect::MakeLTRB (0, 0, 5, 5), fillPaint (SK_ColorBLACK));
    });
    // Only the 5 by 5 square drawn after the restore may show.
    EXPECT_NEAR (q.coverage(), 25.0, 1e-9);
}

TEST (SkCanvas, ClipPathIsAntiAliasedOrAliasedAsAsked)
{
    for (bool aa : { true, false })
    {
        const auto p = renderRaster (100, 100, [&] (SkCanvas& c)
        {
            c.clipPath (SkPath::Circle (50, 50, 30), aa);
            c.drawPaint (fillPaint (SK_ColorBLACK));
        });
        EXPECT_NEAR (p.coverage(), pi * 900, 20) << aa;
        bool anyPartial = false;
        // Alpha is the fourth byte of each pixel, so the loop starts at 3 and steps by 4.
        for (size_t i = 3; i < p.bytes.size(); i += 4)
            anyPartial = anyPartial || (p.bytes[i] != 0 && p.bytes[i] != 255);
        // The paint itself covers the whole canvas, so partial alpha can come only from the clip's
        // edge: it must appear with anti-aliasing and be absent without.
        EXPECT_EQ (anyPartial, aa);
    }
}

TEST (SkCanvas, BothByteOrdersHoldPremultipliedColour)
{
    for (auto order : { kRGBA_8888_SkColorType, kBGRA_8888_SkColorType })
    {
        const auto p = renderRaster (8, 8, [] (SkCanvas& c)
        {
            // kSrc stores the colour as it is instead of blending it. Premultiplied, red 255 at
            // alpha 128 is held as 128.
            c.drawColor (SkColorSetARGB (128, 255, 0, 0), SkBlendMode::kSrc);
            c.drawRect (SkRect::MakeLTRB (4, 0, 8, 8), fillPaint (SkColorSetARGB (255, 0, 0, 255)));
        }, order);
        EXPECT_NEAR (p.red (1, 1), 128, 1);
        EXPECT_EQ (p.green (1, 1), 0);
        EXPECT_EQ (p.blue (1, 1), 0);
        EXPECT_NEAR (p.alpha (1, 1), 128, 1);
        EXPECT_EQ (p.blue (6, 1), 255);
        EXPECT_EQ (p.red (6, 1), 0);
        // The colour accessors give the same answer for both orders, so the raw bytes are checked
        // as well: red is byte 0 in RGBA and byte 2 in BGRA.
        const uint8_t* raw = p.at (1, 1);
        EXPECT_NEAR (raw[order == kRGBA_8888_SkColorType ? 0 : 2], 128, 1);
    }
}

TEST (SkCanvas, EveryDrawingRouteKeepsTheByteOrder)
{
    // Images, layers, gradients, blurred masks, colour filters and blend modes all reach
    // RGBA memory with red and blue in place.
    auto redImage = [] ()
    {
        auto s = SkSurface::MakeRasterN32Premul (4, 4);
        s->getCanvas()->drawColor (SK_ColorRED);
        return s->makeImageSnapshot();
    }();
    // Six red tiles, each four pixels wide and drawn by a different route, stand side by side. One
    // column inside each tile is sampled below, and red and blue swapped on any route would turn
    // its tile blue.
    const auto scene = [&] (SkCanvas& c)
    {
        c.drawImage (redImage, 0, 0);
        c.saveLayerAlpha (nullptr, 255);
        c.drawRect (SkRect::MakeXYWH (4, 0, 4, 4), fillPaint (SK_ColorRED));
        c.restore();
        // Both ends are red, so the result does not depend on where along the gradient a pixel
        // falls.
        const SkColor reds[2] { SK_ColorRED, SK_ColorRED };
        const SkPoint pts[2] { { 8, 0 }, { 12, 0 } };
        SkPaint gradient;
        gradient.setShader (SkGradientShader::MakeLinear (pts, reds, nullptr, 2, SkTileMode::kClamp));
        c.drawRect (SkRect::MakeXYWH (8, 0, 4, 4), gradient);
        auto blurred = fillPaint (SK_ColorRED);
        blurred.setMaskFilter (SkMaskFilter::MakeBlur (kNormal_SkBlurStyle, 0.3f));
        // The rectangle reaches beyond the canvas above and below, and the blur is narrow, so the
        // sampled pixel at x = 13 keeps its full strength.
        c.drawRect (SkRect::MakeXYWH (12, -4, 4, 12), blurred);
        // The identity matrix, four rows of five: the filter has to run yet leave the colour
        // unchanged.
        const float keepRed[20] { 1, 0, 0, 0, 0,  0, 1, 0, 0, 0,  0, 0, 1, 0, 0,  0, 0, 0, 1, 0 };
        auto filtered = fillPaint (SK_ColorRED);
        filtered.setColorFilter (SkColorFilters::Matrix (keepRed));
        c.drawRect (SkRect::MakeXYWH (16, 0, 4, 4), filtered);
        auto source = fillPaint (SK_ColorRED);
        source.setBlendMode (SkBlendMode::kSrc);
        c.drawCircle (22, 2, 2, source);
    };
    const auto rgba = renderRaster (24, 4, scene, kRGBA_8888_SkColorType);
    const auto bgra = renderRaster (24, 4, scene, kBGRA_8888_SkColorType);
    for (int x : { 1, 5, 9, 13, 17, 22 })
    {
        EXPECT_EQ (rgba.red (x, 2), 255) << x;
        EXPECT_EQ (rgba.blue (x, 2), 0) << x;
        EXPECT_EQ (bgra.red (x, 2), 255) << x;
        EXPECT_EQ (bgra.blue (x, 2), 0) << x;
    }
}

TEST (SkCanvas, SourceAndClearBlendModesReplacePixels)
{
    const auto p = renderRaster (40, 40, [] (SkCanvas& c)
    {
        c.drawColor (SK_ColorWHITE);
        // kClear ignores the paint's colour and uses only its shape, so black erases to
        // transparent.
        auto eraser = fillPaint (SK_ColorBLACK);
        eraser.setBlendMode (SkBlendMode::kClear);
        c.drawCircle (20, 20, 10, eraser);
        c.save();
        c.clipRect (SkRect::MakeLTRB (0, 0, 10, 40));
        // With kSrc a transparent colour replaces what is there; ordinary blending would leave the
        // white untouched. The clip limits this to the left ten columns.
        c.drawColor (SK_ColorTRANSPARENT, SkBlendMode::kSrc);
        c.restore();
        auto src = fillPaint (SkColorSetARGB (64, 0, 255, 0));
        src.setBlendMode (SkBlendMode::kSrc);
        c.drawRect (SkRect::MakeLTRB (30, 30, 40, 40), src);
    });
    EXPECT_EQ (p.alpha (20, 20), 0);
    EXPECT_EQ (p.alpha (5, 35), 0);
    EXPECT_EQ (p.alpha (35, 5), 255);
    EXPECT_EQ (p.alpha (35, 35), 64);
    EXPECT_EQ (p.green (35, 35), 64);
    // From 1600 white pixels go the circle, the 400 of the strip and the 100 of the square; the
    // square then adds back 100 * 64 / 255, about 25. The three regions do not overlap, so nothing
    // is subtracted twice.
    EXPECT_NEAR (p.coverage(), 1600 - pi * 100 - 400 - 100 + 100 * 64 / 255.0, 3.0);
}

TEST (SkCanvas, LayersCompositeAsOneWithTheirAlpha)
{
    const auto p = renderRaster (60, 30, [] (SkCanvas& c)
    {
        // The alpha applies once, when restore() puts the finished layer on the canvas. Two
        // rectangles drawn directly at alpha 128 would reach about 192 where they overlap, in
        // columns 20 to 39.
        c.saveLayerAlpha (nullptr, 128);
        c.drawRect (SkRect::MakeLTRB (0, 0, 40, 30), fillPaint (SK_ColorBLACK));
        c.drawRect (SkRect::MakeLTRB (20, 0, 60, 30), fillPaint (SK_ColorBLACK));
        c.restore();
    });
    EXPECT_NEAR (p.alpha (10, 10), 128, 1);
    EXPECT_EQ (p.alpha (30, 10), p.alpha (10, 10)); // overlap: no double blending inside the layer
    EXPECT_EQ (p.alpha (50, 10), p.alpha (10, 10));
}

TEST (SkCanvas, DropShadowAndBlurImageFilters)
{
    const auto p = renderRaster (60, 30, [] (SkCanvas& c)
    {
        SkPaint layer;
        // Offset 10 across, 0 down, and no blur. As the filter sits on the layer's paint, it takes
        // effect at restore(), on everything drawn in the layer.
        layer.setImageFilter (SkImageFilters::DropShadow (10, 0, 0, 0, SkColorSetARGB (255, 0, 0, 255), nullptr));
        c.saveLayer (nullptr, &layer);
        c.drawRect (SkRect::MakeLTRB (10, 10, 20, 20), fillPaint (SK_ColorRED));
        c.restore();
    });
    EXPECT_EQ (p.red (15, 15), 255);
    EXPECT_EQ (p.blue (25, 15), 255); // the shadow, 10 px to the right
    EXPECT_EQ (p.alpha (35, 15), 0);

    const auto q = renderRaster (80, 80, [] (SkCanvas& c)
    {
        SkPaint paint = fillPaint (SK_ColorBLACK);
        // kDecal treats everything outside the shape as transparent, so the 400 pixels of alpha
        // are spread out but kept in sum.
        paint.setImageFilter (SkImageFilters::Blur (3, 3, SkTileMode::kDecal, nullptr));
        c.drawRect (SkRect::MakeLTRB (30, 30, 50, 50), paint);
    });
    EXPECT_NEAR (q.coverage(), 400, 4);
    // Column 27 lies outside the square and must pick up some blur; column 31 lies just inside and
    // must have lost some of its alpha.
    EXPECT_GT (q.alpha (27, 40), 0);
    EXPECT_LT (q.alpha (31, 40), 200);
}

TEST (SkCanvas, ColourMatrixReplacesColourAndScalesAlpha)
{
    // Rows produce red, green, blue and alpha; the columns weigh the same four inputs, and the
    // fifth is a constant where 1 is full strength. The colour rows hold only constants, so white
    // turns into a fixed colour, while the last row halves alpha to about 128.
    const float matrix[20] { 0, 0, 0, 0, 0.2f,
                             0, 0, 0, 0, 0.4f,
                             0, 0, 0, 0, 0.6f,
                             0, 0, 0, 0.5f, 0 };
    const auto p = renderRaster (10, 10, [&] (SkCanvas& c)
    {
        auto paint = fillPaint (SK_ColorWHITE);
        paint.setColorFilter (SkColorFilters::Matrix (matrix));
        c.drawPaint (paint);
    });
    EXPECT_NEAR (p.alpha (5, 5), 128, 1);
    EXPECT_NEAR (p.red (5, 5), 26, 1);  // 0.2 × 0.5 premultiplied
    EXPECT_NEAR (p.green (5, 5), 51, 1);
    EXPECT_NEAR (p.blue (5, 5), 77, 1);
}

TEST (SkCanvas, SurfaceDrawAndSnapshotCopyPixels)
{
    auto source = SkSurface::MakeRasterN32Premul (10, 10);
    ASSERT_NE (source, nullptr);
    source->getCanvas()->drawColor (SK_ColorRED);
    // Taken before the surface is painted blue. The snapshot must stay red, while drawing the
    // surface itself shows its current content.
    auto snapshot = source->makeImageSnapshot();
    source->getCanvas()->drawColor (SK_ColorBLUE, SkBlendMode::kSrc);
    const auto p = renderRaster (30, 10, [&] (SkCanvas& c)
    {
        c.drawImage (snapshot, 0, 0);
        source->draw (&c, 10, 0);
    });
    EXPECT_EQ (p.red (5, 5), 255);
    EXPECT_EQ (p.blue (15, 5), 255);
    EXPECT_EQ (p.alpha (25, 5), 0);
}

TEST (SkCanvas, RejectsBadSurfaceRequests)
{
    // A row of 16 pixels takes 64 bytes. Each call below has one unusable argument: a stride
    // shorter than a row, zero width, no memory, unpremultiplied alpha, or a null context. Each
    // must return null.
    std::vector<uint8_t> memory (16 * 16 * 4);
    EXPECT_EQ (SkSurface::MakeRasterDirect (SkImageInfo::MakeN32Premul (16, 16), memory.data(), 8), nullptr);
    EXPECT_EQ (SkSurface::MakeRasterDirect (SkImageInfo::MakeN32Premul (0, 16), memory.data(), 64), nullptr);
    EXPECT_EQ (SkSurface::MakeRasterDirect (SkImageInfo::MakeN32Premul (16, 16), nullptr, 64), nullptr);
    EXPECT_EQ (SkSurface::MakeRasterDirect (SkImageInfo::Make (16, 16, kRGBA_8888_SkColorType, kUnpremul_SkAlphaType), memory.data(), 64), nullptr);
    EXPECT_EQ (SkSurface::MakeRenderTarget (nullptr, SkBudgeted::kNo, SkImageInfo::MakeN32Premul (16, 16)), nullptr);
}

TEST (SkCanvas, DrawsOverTheBitmapDataOfAJuceImage)
{
    // As the component bridge does: a BGRA canvas over a JUCE image's pixels, scaled.
    juce::Image image (juce::Image::ARGB, 30, 20, true, juce::NativeImageType());
    {
        // The inner scope ends the bitmap access before the pixels are read back through the
        // image. The surface draws straight into this memory without owning it, so it must not
        // outlive the bitmap data; being declared later, it is destroyed first.
        juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
        // The image's own stride is passed on, as its rows may be longer than width times four.
        auto surface = SkSurface::MakeRasterDirect (SkImageInfo::Make (image.getWidth(), image.getHeight(), kBGRA_8888_SkColorType, kPremul_SkAlphaType),
                                                    data.data, (size_t) data.lineStride);
        ASSERT_NE (surface, nullptr);
        auto* canvas = surface->getCanvas();
        canvas->scale (2, 2);
        canvas->drawColor (SK_ColorTRANSPARENT, SkBlendMode::kSrc);
        // Scaled by 2, the square covers device pixels 2 to 9, so (1, 1) and (11, 5) stay
        // transparent.
        canvas->drawRect (SkRect::MakeLTRB (1, 1, 5, 5), fillPaint (SkColorSetARGB (255, 0, 128, 255)));
    }
    const auto inside = image.getPixelAt (5, 5);
    EXPECT_EQ (inside.getAlpha(), 255);
    EXPECT_EQ (inside.getBlue(), 255);
    EXPECT_EQ (inside.getGreen(), 128);
    EXPECT_EQ (image.getPixelAt (11, 5).getAlpha(), 0); // 5 × 2 = 10 is the edge
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
}

TEST (SkCanvas, StretchesAOneRowBitmapUnderAnAliasedClipPath)
{
    SkBitmap strip;
    strip.allocN32Pixels (4, 1);
    const SkColor colours[4] { SK_ColorRED, SK_ColorGREEN, SK_ColorBLUE, SK_ColorWHITE };
    for (int x = 0; x < 4; ++x)
        *strip.getAddr32 (x, 0) = SkPreMultiplyColor (colours[x]);
    const auto p = renderRaster (40, 20, [&] (SkCanvas& c)
    {
        SkPath under;
        under.moveTo (0, 10).lineTo (40, 10).lineTo (40, 20).lineTo (0, 20).close();
        c.save();
        c.clipPath (under, false);
        // Each of the four source pixels becomes a band ten columns wide. The default sampling
        // takes the nearest pixel and does not mix neighbours, so the middle of each band has its
        // pure colour.
        c.drawImageRect (strip.asImage(), SkRect::MakeWH (40, 20), SkSamplingOptions());
        c.restore();
    });
    EXPECT_EQ (p.alpha (5, 5), 0);
    EXPECT_EQ (p.red (5, 15), 255);
    EXPECT_EQ (p.green (15, 15), 255);
    EXPECT_EQ (p.blue (25, 15), 255);
    EXPECT_EQ (p.green (35, 15), 255);
    // The clip leaves only the lower half, 40 by 10.
    EXPECT_NEAR (p.coverage(), 400, 0.5);
}

TEST (SkCanvas, InverseFillsAndDifferenceClipsCoverTheOutside)
{
    const auto inverse = renderRaster (60, 60, [] (SkCanvas& c)
    {
        SkPath hole = SkPath::Circle (30, 30, 20);
        // An inverse fill covers everything outside the path up to the canvas edge: 3600 - pi *
        // 400, about 2343. The difference clip below must reach the same area by another route.
        hole.setFillType (SkPathFillType::kInverseWinding);
        c.drawPath (hole, fillPaint (SK_ColorBLACK));
    });
    EXPECT_NEAR (inverse.coverage(), 3600 - pi * 400, 4);
    EXPECT_EQ (inverse.alpha (30, 30), 0);
    EXPECT_EQ (inverse.alpha (1, 1), 255);

    const auto difference = renderRaster (60, 60, [] (SkCanvas& c)
    {
        c.clipPath (SkPath::Circle (30, 30, 20), SkClipOp::kDifference, true);
        c.drawPaint (fillPaint (SK_ColorBLACK));
    });
    EXPECT_NEAR (difference.coverage(), 3600 - pi * 400, 4);
    EXPECT_EQ (difference.alpha (30, 30), 0);
}

TEST (SkCanvas, NonFiniteAndHugeGeometryDrawNothingOrClipSafely)
{
    const auto p = renderRaster (20, 20, [] (SkCanvas& c)
    {
        // Row 15 must stay empty through all the draws in this scene, while row 5 is filled by the
        // clipped rectangle at the end.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        c.drawRect (SkRect::MakeLTRB (nan, 0, 10, 10), fillPaint (SK_ColorBLACK));
        c.drawRect (SkRect::MakeLTRB (0, 0, inf, 10), fillPaint (SK_ColorBLACK, false));
        auto blurred = fillPaint (SK_ColorBLACK);
        blurred.setMaskFilter (SkMaskFilter::MakeBlur (kNormal_SkBlurStyle, 2));
        c.drawCircle (nan, 5, 3, blurred);
        c.save();
        c.clipRect (SkRect::MakeLTRB (-1e30f, -1e30f, 1e30f, 10));
        // The rectangle reaches far below the canvas, so only the clip's bottom edge at y = 10
        // keeps it out of row 15.
        c.drawRect (SkRect::MakeLTRB (-1e6f, 0, 1e6f, 1e6f), fillPaint (SK_ColorBLACK, false));
        c.restore();
    });
    EXPECT_EQ (p.alpha (5, 15), 0);
    EXPECT_EQ (p.alpha (5, 5), 255);

    const auto scaled = renderRaster (20, 20, [] (SkCanvas& c)
    {
        // 1e30 still fits in a float, but the product of two such numbers does not.
        c.scale (1e30f, 1e30f);
        c.drawRect (SkRect::MakeWH (1, 1), fillPaint (SK_ColorBLACK));
    });
    EXPECT_EQ (scaled.alpha (5, 15), 255); // the hugely scaled square covers everything
}
