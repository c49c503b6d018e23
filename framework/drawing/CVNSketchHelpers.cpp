#include "framework/drawing/CVNSketchHelpers.h"

#include "framework/drawing/XQVShapedText.h"
#include "platform/skia/SkCanvas.h"

#include <algorithm>
#include <cmath>

CVNHsl rgbToHsl (float r, float g, float b) noexcept
{
    const auto maxC = std::max ({ r, g, b });
    const auto minC = std::min ({ r, g, b });
    const auto l = (maxC + minC) * 0.5f;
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

    if (ha[1] == 0.0f)
        ha[0] = hb[0];
    else if (hb[1] == 0.0f)
        hb[0] = ha[0];

    const auto mix = [t] (float u, float v) { return u * (1.0f - t) + v * t; };
    float hue;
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
    hsl[2] = l > 0.0f ? (l < 1.0f ? l : 1.0f) : 0.0f;
    const auto rgb = hslToRgb (hsl);
    return { rgb[0], rgb[1], rgb[2], colour[3] };
}

SkMatrix canvasMatrix (SkCanvas* canvas)
{
    return canvas != nullptr ? canvas->getLocalToDevice().asM33() : SkMatrix();
}

SkRect drawSketchText (SkCanvas* canvas, SkRect rect, const char* text, const juce::XQVTextStyle& style)
{
    juce::XQVShapedText shaped;
    shaped.setText (text != nullptr ? text : "", style, { 0.0f, 0.0f });
    const auto origin = shaped.alignedOrigin (rect, 1);
    return shaped.draw (canvas, origin, SkRect::MakeEmpty());
}

int intPow (int base, unsigned exponent) noexcept
{
    if (exponent == 0)
        return 1;
    if (exponent == 1)
        return base;
    const auto p = intPow (base, exponent / 2);
    // Wrapping, as int arithmetic of the same width would, without undefined overflow.
    const auto square = (int) ((unsigned) p * (unsigned) p);
    return (exponent & 1u) != 0 ? (int) ((unsigned) square * (unsigned) base) : square;
}
