/*
 * Maps a response in dB to a smoothed path and paints it over a grid and a dashed reference line.
 * The constructor fixes the points, their frequencies and the smoothing kernel. setCurve then maps
 * the values to y, smooths them and rebuilds the path, while setRange changes the scale that yOf
 * and setCurve share. Both mark the layers they affect, and the draw methods paint from the stored
 * state.
 */
#include "plugins/rsqa/CVNFreqResp.h"

#include "dsp/library/vCVN_vector.h"
#include "plugins/rsqa/CVNFilterHandleTable.h"

#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkDashPathEffect.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    // One point per unit of width at smoothing 1, plus one for the far edge: a width of 300 gives
    // 301 points, and smoothing 0.5 gives 151. Smoothing 0 leaves a single point.
    unsigned pointsFor (float width, float smoothing) noexcept
    {
        return (unsigned) (std::abs (smoothing) * width) + 1;
    }

    /** l of the triangular kernel: twice the rounded doubled smoothing, 1 without one. */
    unsigned smoothingLengthFor (float smoothing) noexcept
    {
        // Smoothing 1 gives a = 2 and a length of 4, thus five taps. Below 0.25 the rounding
        // yields 0 and the length 1, which setCurve takes as no smoothing.
        const auto a = (unsigned) std::lround (2.0f * std::max (smoothing, 0.0f));
        return a == 0 || smoothing <= 0.0f ? 1u : 2u * a;
    }
}

// Members initialise in the order the class declares them, so numPoints and smoothingLength must
// stay declared ahead of the arrays sized from them. Construction throws when the product has no
// filter display.
CVNFreqResp::CVNFreqResp (const juce::XQVProduct& p, int, CVNRange<float> frequencyRange, float smoothing)
    : CVNSketch (p, filterDisplayDefinitionId (p), {}),
      numPoints (pointsFor (getDefinition().bounds.getWidth(), smoothing)), smoothingLength (smoothingLengthFor (smoothing)),
      xs (numPoints), frequencies (numPoints), ys (numPoints), flipped (numPoints), work (numPoints + smoothingLength),
      kernel (smoothingLength + 1)
{
    const auto& d = getDefinition();
    lightColour = { d.colour.red, d.colour.green, d.colour.blue, 1.0f };
    darkColour = { d.darkColour.red, d.darkColour.green, d.darkColour.blue, 1.0f };
    fillColour = { d.colour.red * 0.9f, d.colour.green * 0.9f, d.colour.blue * 0.9f, 0.6f };

    vCVN_vLinspace (xs.data(), { 0.0f, d.bounds.getWidth() }, numPoints);
    const auto lo = std::log (frequencyRange.start), hi = std::log (frequencyRange.end);
    // Equal steps in the logarithm: from 20 to 20000 Hz the middle point lies at about 632 Hz.
    // Both ends of the range must be positive, and the divisor of at least 1 avoids 0 / 0 for a
    // single point.
    for (unsigned i = 0; i < numPoints; ++i)
        frequencies[i] = std::max (1.0f, std::exp (lo + (float) i / (float) std::max (numPoints - 1, 1u) * (hi - lo)));
    std::fill_n (ys.data(), numPoints, d.bounds.getHeight() * 0.5f);

    // A triangle of l + 1 taps summing to 1: (1, 2, 3, 2, 1) / 9 for l = 4.
    const auto l = smoothingLength, half = l / 2;
    for (unsigned i = 0; i <= l; ++i)
        kernel[i] = (float) (i < half ? i + 1 : half * 2 + 1 - i) / (float) ((half + 1) * (half + 1));

    defineSkiaDrawLayer (0, [this] (SkCanvas* c) { drawReference (c); });
    defineSkiaDrawLayer (1, [this] (SkCanvas* c) { drawGrid (c); });
    defineSkiaDrawLayer (2, [this] (SkCanvas* c) { drawCurve (c); });
    drawLayers[0].meterLayer = false;
}

CVNFreqResp::~CVNFreqResp() = default;

float CVNFreqResp::yOf (float decibels) const noexcept
{
    const auto h = getDefinition().bounds.getHeight();
    // The range's end lands on 0 and its start on h: with -12 .. 12 dB and h = 100, 0 dB gives 12
    // * -100 / 24 + 100 = 50.
    return (decibels - range.start) * (0.0f - h) / (range.end - range.start) + h;
}

void CVNFreqResp::setRange (CVNRange<float> decibels)
{
    if (decibels == range)
        return;
    range = decibels;
    // The curve layer is not marked, because its points keep the scale they were mapped with; a
    // new range reaches the curve at the next setCurve.
    drawLayers[0].redrawState = std::max (drawLayers[0].redrawState, 1u);
    drawLayers[1].redrawState = std::max (drawLayers[1].redrawState, 1u);
}

void CVNFreqResp::setCurve (const float* decibels) noexcept
{
    const auto h = getDefinition().bounds.getHeight();
    vCVN_vMapRange (decibels, { range.start, range.end }, ys.data(), { h, 0.0f }, numPoints);

    if (smoothingLength > 1)
    {
        // Centred: each end value repeated half the kernel's length beyond its end, so the
        // curve stays on its frequencies.
        const auto half = smoothingLength / 2;
        std::fill_n (work.data(), half, ys[0]);
        std::copy_n (ys.data(), numPoints, work.data() + half);
        std::fill_n (work.data() + half + numPoints, smoothingLength - half, ys[numPoints - 1]);
        // Reads numPoints + smoothingLength values, just what the two fills and the copy have
        // written. The copy in work is needed because the result goes back into ys.
        vCVN_vConvolve (work.data(), kernel.data(), 1, ys.data(), numPoints, smoothingLength + 1);
    }

    path.reset();
    path.moveTo (xs[0], ys[0]);
    for (unsigned i = 1; i < numPoints; ++i)
        path.lineTo (xs[i], ys[i]);
    pathValid = true;
    drawLayers[2].redrawState = std::max (drawLayers[2].redrawState, 1u);
}

void CVNFreqResp::drawReference (SkCanvas* canvas)
{
    if (canvas == nullptr || ! referenceLine)
        return;
    const auto y = yOf (referenceValue);
    SkPaint paint;
    paint.setAntiAlias (true);
    paint.setStyle (SkPaint::kStroke_Style);
    paint.setStrokeWidth (std::max (lineWidth - 0.5f, 0.5f));
    paint.setColor (SkColor4f { fillColour[0], fillColour[1], fillColour[2], fillColour[3] });
    const SkScalar intervals[] = { 3.0f, 1.5f };
    paint.setPathEffect (SkDashPathEffect::Make (intervals, 2, 0.0f));
    canvas->drawLine (0.0f, y, getDefinition().bounds.getWidth(), y, paint);
}

void CVNFreqResp::drawGrid (SkCanvas* canvas)
{
    if (canvas == nullptr || ! grid)
        return;
    const auto w = getDefinition().bounds.getWidth(), h = getDefinition().bounds.getHeight();
    std::vector<SkPoint> points;
    // Starts at the first multiple of 6 inside the range: -10 / 6 rounds up to -1, so -10 .. 10 dB
    // begins at -6. 0 dB gets no grid line; the reference line lies there at its default value.
    for (float v = std::ceil (range.start / 6.0f) * 6.0f; v <= range.end; v += 6.0f)
    {
        const auto y = yOf (v);
        if (v == 0.0f || y < 0.0f || y > h)
            continue;
        // kLines_PointMode takes the points in pairs, so both ends of a line must be added
        // together.
        points.push_back ({ 0.0f, y });
        points.push_back ({ w, y });
    }
    SkPaint paint;
    paint.setAntiAlias (true);
    paint.setStyle (SkPaint::kStroke_Style);
    paint.setStrokeWidth (1.0f);
    paint.setColor (SkColor4f { fillColour[0], fillColour[1], fillColour[2], fillColour[3] });
    canvas->drawPoints (SkCanvas::kLines_PointMode, points.size(), points.data(), paint);
}

void CVNFreqResp::drawCurve (SkCanvas* canvas)
{
    if (canvas == nullptr || ! pathValid)
        return;
    const auto& c = dark ? darkColour : lightColour;
    SkPaint paint;
    paint.setAntiAlias (true);
    paint.setStyle (SkPaint::kStroke_Style);
    paint.setStrokeWidth (lineWidth);
    paint.setStrokeJoin (SkPaint::kRound_Join);
    paint.setBlendMode (SkBlendMode::kSrc);
    paint.setColor (SkColor4f { c[0], c[1], c[2], c[3] });
    canvas->drawPath (path, paint);
}
