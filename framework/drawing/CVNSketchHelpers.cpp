/*
 * Blends and packs colours, builds colour filters and draws short texts and frames for sketches.
 * Colour mixing and lightness changes convert to HSL, work there and convert back, leaving alpha
 * out of the conversion. Text takes one of two routes: shaped through XQVShapedText, or measured
 * and placed directly with the style's SkFont for labels. The functions keep no state between
 * calls, apart from one blur filter that is built on first use.
 */
#include "framework/drawing/CVNSketchHelpers.h"

#include "framework/drawing/XQVShapedText.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkFontMetrics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

CVNHsl rgbToHsl (float r, float g, float b) noexcept
{
    const auto maxC = std::max ({ r, g, b });
    const auto minC = std::min ({ r, g, b });
    const auto l = (maxC + minC) * 0.5f;
    // Grey has no hue; returning here also avoids dividing by a zero d. mixColourHsl recognises
    // such colours by their saturation of exactly 0.
    if (maxC == minC)
        return { 0.0f, 0.0f, l };

    const auto d = maxC - minC;
    float h;
    if (maxC == r)
        h = std::fmod ((g - b) / d, 6.0f);
    else if (maxC == g)
        h = (b - r) / d + 2.0f;
    else
        h = (r - g) / d + 4.0f;
    h *= 60.0f;
    // fmod keeps the sign, so hues between magenta and red come out negative: (1, 0, 0.5) gives
    // -0.5, then -30, and becomes 330.
    if (h < 0.0f)
        h += 360.0f;
    const auto s = d / (1.0f - std::abs (2.0f * l - 1.0f));
    return { h, s, l };
}

std::array<float, 3> hslToRgb (const CVNHsl& hsl) noexcept
{
    const auto [h, s, l] = hsl;
    const auto c = (1.0f - std::abs (2.0f * l - 1.0f)) * s;
    const auto x = c * (1.0f - std::abs (std::fmod (h / 60.0f, 2.0f) - 1.0f));
    // The largest channel ends at c + m and the smallest at m, whose mean is l again. For hue 330,
    // s = 1 and l = 0.5, c is 1, x is 0.5 and m is 0, giving (1, 0, 0.5).
    const auto m = l - c * 0.5f;

    // Hue 360 wraps to the first sector; other hues outside the circle give grey.
    std::array<float, 3> rgb { 0.0f, 0.0f, 0.0f };
    if ((h >= 0.0f && h < 60.0f) || h == 360.0f)
        rgb = { c, x, 0.0f };
    else if (h >= 60.0f && h < 120.0f)
        rgb = { x, c, 0.0f };
    else if (h >= 120.0f && h < 180.0f)
        rgb = { 0.0f, c, x };
    else if (h >= 180.0f && h < 240.0f)
        rgb = { 0.0f, x, c };
    else if (h >= 240.0f && h < 300.0f)
        rgb = { x, 0.0f, c };
    else if (h >= 300.0f && h < 360.0f)
        rgb = { c, 0.0f, x };
    return { rgb[0] + m, rgb[1] + m, rgb[2] + m };
}

CVNSketchColour mixColourHsl (const CVNSketchColour& a, const CVNSketchColour& b, float t) noexcept
{
    auto ha = rgbToHsl (a[0], a[1], a[2]);
    auto hb = rgbToHsl (b[0], b[1], b[2]);

    // A grey borrows the other colour's hue. Otherwise its placeholder hue of 0 would take part,
    // and grey to blue (240) would pass through green (120) halfway.
    if (ha[1] == 0.0f)
        ha[0] = hb[0];
    else if (hb[1] == 0.0f)
        hb[0] = ha[0];

    const auto mix = [t] (float u, float v) { return u * (1.0f - t) + v * t; };
    float hue;
    // Takes the shorter way round the circle: 350 and 10 become 350 and 370, whose midpoint 360
    // wraps to 0 instead of passing through 180.
    if (std::abs (ha[0] - hb[0]) > 180.0f)
    {
        if (ha[0] < hb[0])
            ha[0] += 360.0f;
        else
            hb[0] += 360.0f;
        hue = std::fmod (mix (ha[0], hb[0]), 360.0f);
    }
    else
    {
        hue = mix (ha[0], hb[0]);
    }

    const auto rgb = hslToRgb ({ hue, mix (ha[1], hb[1]), mix (ha[2], hb[2]) });
    return { rgb[0], rgb[1], rgb[2], mix (a[3], b[3]) };
}

CVNSketchColour adjustLightness (const CVNSketchColour& colour, float delta) noexcept
{
    auto hsl = rgbToHsl (colour[0], colour[1], colour[2]);
    const auto l = hsl[2] + delta;
    // Lightness stops at 0 and 1, where the result is black or white whatever the hue.
    hsl[2] = l > 0.0f ? (l < 1.0f ? l : 1.0f) : 0.0f;
    const auto rgb = hslToRgb (hsl);
    return { rgb[0], rgb[1], rgb[2], colour[3] };
}

SkMatrix canvasMatrix (SkCanvas* canvas)
{
    // A null canvas gives the identity matrix.
    return canvas != nullptr ? canvas->getLocalToDevice().asM33() : SkMatrix();
}

SkRect drawSketchText (SkCanvas* canvas, SkRect rect, const char* text, const juce::XQVTextStyle& style)
{
    juce::XQVShapedText shaped;
    shaped.setText (text != nullptr ? text : "", style, { 0.0f, 0.0f });
    const auto origin = shaped.alignedOrigin (rect, 1);
    return shaped.draw (canvas, origin, SkRect::MakeEmpty());
}

float sketchTextWidth (const char* text, const juce::XQVTextStyle& style)
{
    juce::XQVShapedText shaped;
    shaped.setText (text != nullptr ? text : "", style, { 0.0f, 0.0f });
    return shaped.bounds.width();
}

sk_sp<SkColorFilter> composeColorFilter (sk_sp<SkColorFilter> outer, sk_sp<SkColorFilter> inner)
{
    if (outer == nullptr)
        return inner;
    // The inner filter runs first and outer works on its result; a null inner gives outer back
    // unchanged.
    return outer->makeComposed (std::move (inner));
}

namespace
{
    uint32_t channelByte (float v) noexcept
    {
        // std::lround rounds halves away from zero; out-of-range values wrap as the
        // packing of an unclamped channel does.
        return (uint32_t) std::lround (v * 255.0f) & 0xffu;
    }

    // Channels are expected in 0..1: a value of 1.01 becomes 258 and wraps to 2, which turns an
    // opaque alpha almost transparent.
    uint32_t packARGB (float r, float g, float b, float a) noexcept
    {
        return (channelByte (a) << 24) | (channelByte (r) << 16) | (channelByte (g) << 8) | channelByte (b);
    }
}

uint32_t colourToARGB (const SkColor4f& c) noexcept
{
    return packARGB (c.fR, c.fG, c.fB, c.fA);
}

uint32_t colourToARGB (const CVNSketchColour& c) noexcept
{
    return packARGB (c[0], c[1], c[2], c[3]);
}

// Builds a soft step around level that Skia applies to all four channels, alpha included. With
// level 128 and ramp 10, input 123 gives 63, 128 gives 127 and 133 gives 190. A ramp of 0 makes a
// hard step: the branches that divide by r are then never reached.
sk_sp<SkColorFilter> makeThresholdTableFilter (uint8_t level, uint8_t ramp)
{
    uint8_t table[256];
    const int l = level, r = ramp;
    for (int i = 0; i < 256; ++i)
    {
        if (i < l - r)
            table[i] = 0;
        else if (i < l)
            table[i] = (uint8_t) (double (1.0f - float (l - i) / float (r)) * 127.5);
        else if (i == l)
            table[i] = 127;
        else if (i < l + r)
            table[i] = (uint8_t) (double (float (i - l) / float (r)) * 127.5 + 127.0);
        else
            table[i] = 255;
    }
    return SkTableColorFilter::Make (table);
}

SkRect drawSketchLabel (SkCanvas* canvas, const SkRect& area, const char* text, float size, uint32_t argb, int justification,
                        float widthScale)
{
    const juce::XQVTextStyle style (juce::XQVNumbers, size, argb, justification, 0xff111111, 0);
    const auto* utf8 = text != nullptr ? text : "";
    const auto bytes = std::strlen (utf8);
    auto font = style.skFont;
    // Zero, negative, infinite and NaN scales fall back to the normal width.
    font.setScaleX (widthScale > 0.0f && std::isfinite (widthScale) ? widthScale : 1.0f);
    const auto w = font.measureText (utf8, bytes, SkTextEncoding::kUTF8);
    SkFontMetrics metrics;
    font.getMetrics (&metrics);
    const auto cap = metrics.fCapHeight;

    float x;
    if (justification == 0)
        x = area.left();
    else if (justification == 2)
        x = area.right() - w;
    else
        x = area.left() + (area.width() - w) / 2.0f;
    // y is the baseline, placed so that capitals are centred: in an area from 0 to 20 with a cap
    // height of 10 it is 15, and capitals span 5 to 15.
    const auto y = (area.top() + area.bottom()) / 2.0f + cap / 2.0f;

    if (canvas != nullptr)
    {
        SkPaint paint;
        paint.setAntiAlias (true);
        paint.setColor (style.colour);
        canvas->drawSimpleText (utf8, bytes, SkTextEncoding::kUTF8, x, y, font, paint);
    }
    // Relative to the text's origin on the baseline, not to area; a null canvas therefore still
    // yields the size.
    return SkRect::MakeLTRB (0.0f, -cap, w, 0.0f);
}

int intPow (int base, unsigned exponent) noexcept
{
    if (exponent == 0)
        return 1;
    if (exponent == 1)
        return base;
    // Halving the exponent keeps the recursion short: for 10 to the 5th, p is 100, its square
    // 10000, and the odd exponent adds one more factor of 10.
    const auto p = intPow (base, exponent / 2);
    // Wrapping, as int arithmetic of the same width would, without undefined overflow.
    const auto square = (int) ((unsigned) p * (unsigned) p);
    return (exponent & 1u) != 0 ? (int) ((unsigned) square * (unsigned) base) : square;
}

int pow10i (unsigned n) noexcept
{
    // Exact up to n = 9; 10 to the 10th no longer fits an int and wraps to 1410065408.
    return intPow (10, n);
}

CVNSketchColour lerpColourHsl (const CVNSketchColour& a, const CVNSketchColour& b, float t) noexcept
{
    return mixColourHsl (a, b, t);
}

SkRect drawLabelText (SkCanvas* canvas, const SkRect& area, const char* text, float size, uint32_t argb, float widthScale)
{
    // Justification 1 centres the text in area.
    return drawSketchLabel (canvas, area, text, size, argb, 1, widthScale);
}

void drawSoftFrame (SkCanvas* canvas, const SkRect& rect)
{
    if (canvas == nullptr)
        return;
    // The mask filter is the same for every frame: made once.
    static const sk_sp<SkMaskFilter> blur = SkMaskFilter::MakeBlur (kNormal_SkBlurStyle, SkBlurMask::ConvertRadiusToSigma (3.0f));
    SkPaint paint;
    paint.setAntiAlias (true);
    paint.setColor (SkColorSetARGB (38, 0, 0, 0));
    paint.setStyle (SkPaint::kStroke_Style);
    paint.setStrokeWidth (0.75f);
    paint.setMaskFilter (blur);
    // The stroke straddles the edge of rect and the blur widens it, so the canvas needs some room
    // outside rect.
    canvas->drawRect (rect, paint);
}

juce::XQVTextStyle variableFontStyle (int font, float size, uint32_t argb, int justification, float widthAxis, float weightAxis)
{
    // The tags are the OpenType width and weight axes, so the values are in the font's own axis
    // units, where a regular weight is 400.
    return juce::XQVTextStyle (font, size, argb, justification, 0xff111111, 0,
                               { { SkSetFourByteTag ('w', 'd', 't', 'h'), widthAxis }, { SkSetFourByteTag ('w', 'g', 'h', 't'), weightAxis } });
}

SkRect drawVariableFontText (SkCanvas* canvas, const SkRect& rect, const char* text, float size, uint32_t argb, int justification,
                             float widthAxis, float weightAxis)
{
    return drawSketchText (canvas, rect, text, variableFontStyle (juce::XQVTextVariable, size, argb, justification, widthAxis, weightAxis));
}
