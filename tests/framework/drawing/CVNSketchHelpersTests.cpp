/*
 * Checks the drawing helpers in two ways. Colour conversions, mixes, filters, integer powers and
 * the canvas matrix are compared with values worked out beforehand, while text and the soft frame
 * are drawn into a cleared pixel buffer and judged by where their ink lands and how dark it is.
 * The buffers belong to the test and the raster surface writes directly into them, so pixels can
 * be read as soon as the drawing call returns. Tests that draw text call installTestFonts first,
 * as their measurements depend on the font.
 */
#include "TextFontInstall.h"

#include "framework/drawing/CVNSketchHelpers.h"

#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
    // References from Python's colorsys (hue scaled to degrees).
    struct HslCase
    {
        // Red, green and blue from 0 to 1, against hue in degrees and saturation and lightness
        // from 0 to 1.
        std::array<float, 3> rgb;
        CVNHsl hsl;
    };

    // For (0.5, 0.25, 0.75) the extremes are 0.75 and 0.25: lightness 0.5, saturation 0.5 / 1 =
    // 0.5, and with blue the largest the hue is 60 × (4 + (0.5 - 0.25) / 0.5) = 270. A grey has no
    // hue and reports 0.
    const HslCase hslCases[] {
        { { 1.0f, 0.0f, 0.0f }, { 0.0f, 1.0f, 0.5f } },
        { { 0.0f, 1.0f, 0.0f }, { 120.0f, 1.0f, 0.5f } },
        { { 0.0f, 0.0f, 1.0f }, { 240.0f, 1.0f, 0.5f } },
        { { 0.5f, 0.25f, 0.75f }, { 270.0f, 0.5f, 0.5f } },
        { { 0.2f, 0.6f, 0.4f }, { 150.0f, 0.5f, 0.4f } },
        { { 0.9f, 0.9f, 0.1f }, { 60.0f, 0.8f, 0.5f } },
        { { 0.3f, 0.3f, 0.3f }, { 0.0f, 0.0f, 0.3f } },
        { { 1.0f, 0.0f, 1.0f / 12.0f }, { 355.0f, 1.0f, 0.5f } },
        { { 0.6f, 0.4f, 0.2f }, { 30.0f, 0.5f, 0.4f } },
        { { 0.46f, 0.78f, 0.94f }, { 200.0f, 0.8f, 0.7f } },
        { { 0.25f, 0.15f, 0.25f }, { 300.0f, 0.25f, 0.2f } },
    };
}

TEST (CVNSketchHelpers, HslConversionsMatchTheReference)
{
    for (const auto& c : hslCases)
    {
        const auto hsl = rgbToHsl (c.rgb[0], c.rgb[1], c.rgb[2]);
        // The hue gets a wider tolerance because its scale runs to 360, which enlarges the
        // rounding error of the same float arithmetic.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR (hsl[(size_t) i], c.hsl[(size_t) i], i == 0 ? 1e-3f : 1e-5f) << "rgb " << c.rgb[0] << " " << c.rgb[1] << " " << c.rgb[2];
        const auto rgb = hslToRgb (c.hsl);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR (rgb[(size_t) i], c.rgb[(size_t) i], 1e-5f) << "hue " << c.hsl[0];
    }
}

// 360 counts as 0, but a hue beyond the circle is not wrapped: it loses its colour and leaves only
// the base m in all three channels, here 0.4 - 0.8 × 0.7 / 2 = 0.12. Callers have to wrap a hue
// before converting it.
TEST (CVNSketchHelpers, HueOutsideTheCircle)
{
    const auto at0 = hslToRgb ({ 0.0f, 0.7f, 0.4f });
    const auto at360 = hslToRgb ({ 360.0f, 0.7f, 0.4f });
    EXPECT_EQ (at0, at360);
    for (float hue : { -10.0f, 400.0f })
    {
        const auto grey = hslToRgb ({ hue, 0.7f, 0.4f });
        const auto m = 0.4f - (1.0f - std::abs (2.0f * 0.4f - 1.0f)) * 0.7f / 2.0f;
        EXPECT_FLOAT_EQ (grey[0], m);
        EXPECT_FLOAT_EQ (grey[1], m);
        EXPECT_FLOAT_EQ (grey[2], m);
    }
}

// Between red at 0 and hue 350 the short way is 10 degrees through 355; the long way would pass
// green and blue. Alpha is mixed linearly, so 1 and 0 give 0.5 halfway.
TEST (CVNSketchHelpers, MixTakesTheShortWayRoundAndKeepsTheHueOfGrey)
{
    const CVNSketchColour red { 1.0f, 0.0f, 0.0f, 1.0f };
    const auto rgb350 = hslToRgb ({ 350.0f, 1.0f, 0.5f });
    const CVNSketchColour hue350 { rgb350[0], rgb350[1], rgb350[2], 0.0f };
    const auto half = mixColourHsl (red, hue350, 0.5f);
    EXPECT_NEAR (rgbToHsl (half[0], half[1], half[2])[0], 355.0f, 0.01f);
    EXPECT_FLOAT_EQ (half[3], 0.5f);
    for (float t : { 0.1f, 0.3f, 0.7f, 0.9f })
    {
        const auto c = mixColourHsl (red, hue350, t);
        const auto hue = rgbToHsl (c[0], c[1], c[2])[0];
        // A hue just below the full circle may round to exactly 0, so 0 is accepted next to the
        // range from 350 upwards.
        EXPECT_TRUE (hue >= 350.0f || hue == 0.0f) << "passes through hue " << hue;
        EXPECT_NEAR (c[1], 0.0f, 1e-6f) << "no green on the way";
    }

    // rgbToHsl reports hue 0 for the grey, but mixing from that would tint the path with hues
    // between red and blue. The mix takes the hue of blue instead, and only the saturation grows,
    // from 0 to 1 in step with t.
    const CVNSketchColour grey { 0.5f, 0.5f, 0.5f, 1.0f }, blue { 0.0f, 0.0f, 1.0f, 1.0f };
    for (float t : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
    {
        const auto c = mixColourHsl (grey, blue, t);
        // At t = 0 the result is still pure grey and has no hue to compare.
        if (t > 0.0f)
        {
            EXPECT_NEAR (rgbToHsl (c[0], c[1], c[2])[0], 240.0f, 0.01f) << t;
        }
        EXPECT_NEAR (rgbToHsl (c[0], c[1], c[2])[1], t, 1e-5f);
    }
}

TEST (CVNSketchHelpers, AdjustLightnessHoldsTheRange)
{
    // The amount is added to the HSL lightness: red goes from 0.5 to 0.75, which is (1, 0.5, 0.5).
    // Alpha passes through unchanged.
    const auto clip = adjustLightness ({ 1.0f, 0.0f, 0.0f, 0.6f }, 0.25f);
    EXPECT_NEAR (clip[0], 1.0f, 1e-6f);
    EXPECT_NEAR (clip[1], 0.5f, 1e-6f);
    EXPECT_NEAR (clip[2], 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ (clip[3], 0.6f);

    // The lightness of 0.4 plus 2 is held at 1, plain white; minus 2 it is held at 0, plain black
    // that still keeps its alpha of 0.3.
    const auto white = adjustLightness ({ 0.2f, 0.4f, 0.6f, 1.0f }, 2.0f);
    EXPECT_EQ (white, (CVNSketchColour { 1.0f, 1.0f, 1.0f, 1.0f }));
    const auto black = adjustLightness ({ 0.2f, 0.4f, 0.6f, 0.3f }, -2.0f);
    EXPECT_EQ (black, (CVNSketchColour { 0.0f, 0.0f, 0.0f, 0.3f }));
}

// Exponent 0 gives 1 even for base 0, and a negative base keeps its sign for odd exponents only. A
// result beyond int is not covered: 10^9 is close to the top of a 32-bit int.
TEST (CVNSketchHelpers, IntPow)
{
    const struct { int base; unsigned exponent; int expected; } cases[] {
        { 2, 10, 1024 }, { 7, 0, 1 }, { 0, 0, 1 }, { -3, 3, -27 }, { -3, 4, 81 }, { 5, 1, 5 }, { 10, 9, 1000000000 }, { 1, 1000, 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (intPow (c.base, c.exponent), c.expected) << c.base << "^" << c.exponent;
}

TEST (CVNSketchHelpers, CanvasMatrixIsTheCanvasTransform)
{
    auto surface = SkSurface::MakeRasterN32Premul (16, 16);
    auto* canvas = surface->getCanvas();
    canvas->translate (0.25f, 0.5f);
    canvas->scale (2.0f, 3.0f);
    // The last call applies to the point first: scaled to (2, 3), then moved to (2.25, 3.5). The
    // other order would give (2.5, 4.5).
    const auto m = canvasMatrix (canvas);
    const auto p = m.mapXY (1.0f, 1.0f);
    EXPECT_FLOAT_EQ (p.fX, 2.25f);
    EXPECT_FLOAT_EQ (p.fY, 3.5f);
}

//==============================================================================
TEST (CVNSketchHelpers, ColourToARGBRoundsHalvesAwayFromZero)
{
    struct Case
    {
        SkColor4f colour;
        uint32_t argb;
    };
    // 0.5 × 255 = 127.5 exactly: a half, rounded up; 0.498 × 255 = 126.99 and 0.502 × 255 = 128.01.
    const Case cases[] {
        { { 0.0f, 0.0f, 0.0f, 0.0f }, 0x00000000u },
        { { 1.0f, 1.0f, 1.0f, 1.0f }, 0xffffffffu },
        { { 0.5f, 0.25f, 0.75f, 1.0f }, 0xff8040bfu }, // 127.5 -> 128, 63.75 -> 64, 191.25 -> 191
        { { 0.498f, 0.502f, 0.0f, 0.5f }, 0x807f8000u },
        { { 1.0f / 255.0f, 2.0f / 255.0f, 254.0f / 255.0f, 0.25f }, 0x400102feu }, // 0.25 × 255 = 63.75 -> 64
        { { 0.1f, 0.2f, 0.4f, 0.8f }, 0xcc1a3366u },                                // 25.5000004 -> 26
    };
    // Both overloads, for SkColor4f and for CVNSketchColour, have to give the same packed value,
    // with alpha in the top byte.
    for (const auto& c : cases)
    {
        EXPECT_EQ (colourToARGB (c.colour), c.argb) << std::hex << c.argb;
        EXPECT_EQ (colourToARGB (CVNSketchColour { c.colour.fR, c.colour.fG, c.colour.fB, c.colour.fA }), c.argb) << std::hex << c.argb;
    }
}

TEST (CVNSketchHelpers, ThresholdTableSteps)
{
    // The table on the red byte (alpha held at 255 goes through the same table: 255 -> 255).
    const auto mapped = [] (const sk_sp<SkColorFilter>& f, int i) { return (int) SkColorGetR (f->filterColor (SkColorSetARGB (255, (U8CPU) i, 0, 0))); };

    // Ramp 0: a hard step at the level.
    const auto hard = makeThresholdTableFilter (128, 0);
    ASSERT_NE (hard, nullptr);
    // With ramp 0 the formula for the slope would divide by zero, so this is a case of its own: 0
    // below the level, 127 exactly on it and 255 above.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ (mapped (hard, i), i < 128 ? 0 : i == 128 ? 127 : 255) << i;

    // Ramp 10 at level 100: truncated (1 - (100 - i) / 10) × 127.5 below, (i - 100) / 10 × 127.5 + 127 above.
    const auto soft = makeThresholdTableFilter (100, 10);
    // Traced for level 100: 95 gives (1 - 5 / 10) × 127.5 = 63.75, cut to 63, and 105 gives 5 / 10
    // × 127.5 + 127 = 190.75, cut to 190. Rounding instead of cutting would make them 64 and 191.
    // From 10 steps away on either side the table stays at 0 or 255.
    const std::pair<int, int> expected[] { { 0, 0 },    { 89, 0 },    { 90, 0 },    { 91, 12 },   { 95, 63 },   { 99, 114 },
                                           { 100, 127 }, { 101, 139 }, { 105, 190 }, { 109, 241 }, { 110, 255 }, { 255, 255 } };
    for (const auto& [i, v] : expected)
        EXPECT_EQ (mapped (soft, i), v) << i;
    // All four channels take the table.
    const auto all = soft->filterColor (SkColorSetARGB (255, 95, 101, 109));
    EXPECT_EQ (all, SkColorSetARGB (255, 63, 139, 241));
}

TEST (CVNSketchHelpers, ComposedColourFiltersRunTheInnerFirst)
{
    const auto hard = makeThresholdTableFilter (128, 0);
    // Inverts red: 1 - r.
    const float invertRed[20] { -1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0 };
    const auto invert = SkColorFilters::Matrix (invertRed);
    const auto red = [] (const sk_sp<SkColorFilter>& f, int r) { return (int) SkColorGetR (f->filterColor (SkColorSetARGB (255, (U8CPU) r, 0, 0))); };

    // Threshold first, then invert: 127 -> 0 -> 255 and 128 -> 127 -> 128; the other way
    // round 127 -> 128 -> 127 and 128 -> 127 -> 0.
    const auto thresholdThenInvert = composeColorFilter (invert, hard);
    // The first argument is the outer filter, which receives the result of the second. Inputs 127
    // and 128 are chosen because the two orders differ on both of them.
    const auto invertThenThreshold = composeColorFilter (hard, invert);
    EXPECT_EQ (red (thresholdThenInvert, 127), 255);
    EXPECT_EQ (red (thresholdThenInvert, 128), 128);
    EXPECT_EQ (red (invertThenThreshold, 127), 127);
    EXPECT_EQ (red (invertThenThreshold, 128), 0);

    // Without an outer filter the inner one itself, empty or not.
    EXPECT_EQ (composeColorFilter (nullptr, hard), hard);
    EXPECT_EQ (composeColorFilter (nullptr, nullptr), nullptr);
}

namespace
{
    // The bounds are half open: right and bottom lie one past the last inked pixel, so right -
    // left is the width. The starting values are reversed so that the first pixel replaces all
    // four, and right stays at -1 when nothing was inked.
    struct Ink
    {
        int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
        bool any() const { return right >= 0; }
    };

    /** Where a label drawn in area lands on a transparent canvas. */
    Ink inkOfLabel (const SkRect& area, const char* text, int justification, SkRect* box = nullptr, float widthScale = 1.0f)
    {
        constexpr int w = 240, h = 80;
        std::vector<uint32_t> pixels ((size_t) (w * h), 0u);
        auto surface = SkSurface::MakeRasterDirect (SkImageInfo::Make (w, h, kRGBA_8888_SkColorType, kPremul_SkAlphaType), pixels.data(),
                                                    (size_t) w * 4u);
        const auto b = drawSketchLabel (surface->getCanvas(), area, text, 20.0f, 0xff000000u, justification, widthScale);
        if (box != nullptr)
            *box = b;
        Ink ink;
        // The top byte of a pixel is its alpha. Only values above 100 count, so faint antialiased
        // edges do not widen the bounds.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((pixels[(size_t) (y * w + x)] >> 24) > 100)
                {
                    ink.left = std::min (ink.left, x);
                    ink.right = std::max (ink.right, x + 1);
                    ink.top = std::min (ink.top, y);
                    ink.bottom = std::max (ink.bottom, y + 1);
                }
        return ink;
    }
}

// The area spans 30 to 210 across and 10 to 60 down, which puts its centre at (120, 35).
// Justification 0 starts the text at the left edge, 2 ends it at the right edge and 1 centres it;
// the height at which it sits stays the same for all of them.
TEST (CVNSketchHelpers, LabelsArePlacedByJustificationWithTheirCapitalsCentred)
{
    installTestFonts();
    const auto area = SkRect::MakeXYWH (30.0f, 10.0f, 180.0f, 50.0f);
    SkRect box;
    const auto centred = inkOfLabel (area, "80", 1, &box);
    ASSERT_TRUE (centred.any());
    // The box from the origin: up by the cap height, as wide as the text.
    EXPECT_EQ (box.left(), 0.0f);
    EXPECT_EQ (box.bottom(), 0.0f);
    EXPECT_GT (box.width(), 20.0f);
    EXPECT_LT (box.width(), 60.0f);
    // The box is measured from the baseline origin with y pointing down, so its top is minus the
    // cap height.
    EXPECT_NEAR (-box.top(), (float) (centred.bottom - centred.top), 1.5f) << "a figure is as tall as a capital";
    EXPECT_LE (centred.right - centred.left, (int) std::ceil (box.width()));

    // The figures (as tall as capitals) centred on the area's middle (35), across (120) when centred.
    EXPECT_NEAR ((centred.top + centred.bottom) * 0.5f, 35.0f, 1.0f);
    EXPECT_NEAR ((centred.left + centred.right) * 0.5f, 120.0f, 1.5f);

    const auto left = inkOfLabel (area, "80", 0), right = inkOfLabel (area, "80", 2);
    EXPECT_GE (left.left, 30);
    EXPECT_LE (left.left, 30 + 4) << "from the left edge (a side bearing in)";
    EXPECT_LE (right.right, 210);
    EXPECT_GE (right.right, 210 - 4);
    EXPECT_EQ (left.top, centred.top);
    EXPECT_EQ (right.bottom, centred.bottom);
    // Any other value centres as 1 does.
    const auto other = inkOfLabel (area, "80", 7);
    EXPECT_EQ (other.left, centred.left);
    EXPECT_EQ (other.right, centred.right);

    // Nothing to draw: an empty box, no ink, and a null canvas only measures.
    const auto none = inkOfLabel (area, "", 1, &box);
    EXPECT_FALSE (none.any());
    EXPECT_EQ (box.width(), 0.0f);
    EXPECT_GT (drawSketchLabel (nullptr, area, "80", 20.0f, 0xff000000u, 1).width(), 20.0f);
}

//==============================================================================
// Condensed, a label keeps its height and its place by the justification; its width, drawn
// and returned, shrinks by the factor. A factor that is no width draws as designed.
TEST (CVNSketchHelpers, ACondensedLabelIsNarrowerOnlyAcross)
{
    installTestFonts();
    const auto area = SkRect::MakeXYWH (30.0f, 10.0f, 180.0f, 50.0f);
    SkRect full, narrow;
    const auto wide = inkOfLabel (area, "10K", 1, &full), condensed = inkOfLabel (area, "10K", 1, &narrow, 0.8f);
    ASSERT_TRUE (wide.any());
    ASSERT_TRUE (condensed.any());
    EXPECT_NEAR (narrow.width(), full.width() * 0.8f, 1e-3f);
    EXPECT_EQ (narrow.top(), full.top());
    EXPECT_NEAR (condensed.right - condensed.left, (wide.right - wide.left) * 0.8f, 1.5f);
    EXPECT_NEAR (condensed.top, wide.top, 1);
    EXPECT_NEAR (condensed.bottom, wide.bottom, 1);
    // left + right is twice the centre, so the tolerance of 2 allows the centre to move by one
    // pixel.
    EXPECT_NEAR (condensed.left + condensed.right, wide.left + wide.right, 2) << "still centred";
    EXPECT_LE (inkOfLabel (area, "10K", 2, nullptr, 0.8f).right, 210) << "still ends at the right edge";
    EXPECT_GE (inkOfLabel (area, "10K", 2, nullptr, 0.8f).right, 210 - 4);
    // Each of these falls back to a factor of 1. NaN fails every comparison, so a check such as
    // factor <= 0 alone would let it through to the layout.
    for (const float bad : { 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        SkRect box;
        const auto ink = inkOfLabel (area, "10K", 1, &box, bad);
        EXPECT_EQ (box, full) << bad;
        EXPECT_EQ (ink.left, wide.left) << bad;
        EXPECT_EQ (ink.right, wide.right) << bad;
    }
}

TEST (CVNSketchHelpers, PowersOfTen)
{
    // Nine is the largest exponent here because 10^10 no longer fits a 32-bit int.
    const std::pair<unsigned, int> cases[] { { 0, 1 }, { 1, 10 }, { 2, 100 }, { 3, 1000 }, { 5, 100000 }, { 9, 1000000000 } };
    for (const auto& [n, expected] : cases)
        EXPECT_EQ (pow10i (n), expected) << n;
}

TEST (CVNSketchHelpers, LerpInHslOfThePanelColours)
{
    // The filter display's light colour 0xa9b9d1: (169, 185, 209) / 255.
    const auto hsl = rgbToHsl (169.0f / 255.0f, 185.0f / 255.0f, 209.0f / 255.0f);
    // The extremes are 209 and 169: lightness 378 / 510 = 0.74118, saturation 40 / 132 = 0.30303,
    // hue 60 × (4 + (169 - 185) / 40) = 216. The way back has to hit the same bytes after
    // rounding.
    EXPECT_NEAR (hsl[0], 216.0f, 1e-3f);
    EXPECT_NEAR (hsl[1], 0.30303f, 1e-5f);
    EXPECT_NEAR (hsl[2], 0.74118f, 1e-5f);
    const auto back = hslToRgb (hsl);
    EXPECT_EQ (colourToARGB (CVNSketchColour { back[0], back[1], back[2], 1.0f }), 0xffa9b9d1u);

    // From 350° to 10° the hue passes 0°, never 180°.
    const auto at = [] (float hue) { const auto c = hslToRgb ({ hue, 0.8f, 0.5f }); return CVNSketchColour { c[0], c[1], c[2], 1.0f }; };
    const std::pair<float, float> path[] { { 0.25f, 355.0f }, { 0.5f, 0.0f }, { 0.75f, 5.0f } };
    for (const auto& [t, hue] : path)
    {
        const auto c = lerpColourHsl (at (350.0f), at (10.0f), t);
        // Around 0 the hue can come back as 359.99, which is close on the circle but far as a
        // number. Taking off 360 makes it -0.01, so the tolerance works.
        auto h = rgbToHsl (c[0], c[1], c[2])[0];
        if (hue == 0.0f && h > 180.0f)
            h -= 360.0f;
        EXPECT_NEAR (h, hue, 0.02f) << t;
    }
}

namespace
{
    // Pixels are read as 32-bit words of premultiplied RGBA, where red is the lowest byte and
    // alpha the highest. There is no bounds check on x and y.
    struct Picture
    {
        int w, h;
        std::vector<uint32_t> pixels;
        int alpha (int x, int y) const { return (int) (pixels[(size_t) (y * w + x)] >> 24); }
        int red (int x, int y) const { return (int) (pixels[(size_t) (y * w + x)] & 0xff); }
    };

    template <typename Draw>
    Picture picture (int w, int h, Draw&& draw)
    {
        // The surface draws straight into this vector, so it gets its full size first and must not
        // be resized while the surface is in use.
        Picture p { w, h, std::vector<uint32_t> ((size_t) (w * h), 0u) };
        auto surface = SkSurface::MakeRasterDirect (SkImageInfo::Make (w, h, kRGBA_8888_SkColorType, kPremul_SkAlphaType), p.pixels.data(),
                                                    (size_t) w * 4u);
        draw (surface->getCanvas());
        return p;
    }
}

TEST (CVNSketchHelpers, SoftFrameIsAFaintBlurredLineAroundTheRectangle)
{
    const auto p = picture (80, 80, [] (SkCanvas* c) { drawSoftFrame (c, SkRect::MakeLTRB (20, 20, 60, 60)); });

    // Across the left edge on the middle row: the 0.75 px line at alpha 38 spread by a blur
    // of sigma 2.23 px, so its coverage (38 × 0.75 ≈ 28.5) lies over some 13 pixels.
    int sum = 0, peak = 0, peakX = 0, lit = 0;
    // The range reaches 15 pixels to either side of the edge at 20, more than six sigma, so it
    // takes in the whole blur and nothing of the edge at 60.
    for (int x = 5; x < 36; ++x)
    {
        const auto a = p.alpha (x, 40);
        sum += a;
        if (a > peak)
            peak = a, peakX = x;
        lit += a > 0 ? 1 : 0;
        EXPECT_EQ (p.red (x, 40), 0) << "black";
    }
    // Blurring spreads the line's alpha without changing its sum. The tolerance covers rounding to
    // whole alpha steps, which weighs heavily when the peak is only about 28.5 / (2.23 × 2.5) = 5.
    EXPECT_NEAR (sum, 28.5, 4.0);
    EXPECT_NEAR (peakX, 20, 1);
    EXPECT_GE (peak, 3);
    EXPECT_LE (peak, 8);
    EXPECT_GE (lit, 9) << "blurred, not a hairline";
    EXPECT_EQ (p.alpha (40, 40), 0) << "the inside stays clear";
    EXPECT_EQ (p.alpha (2, 2), 0);
    // All four sides alike.
    EXPECT_EQ (p.alpha (60, 40), p.alpha (20, 40));
    // The edges lie on pixel boundaries, so pixels 20 and 60 are both half a pixel from their
    // edge, one inside the frame and the other outside, and must be equal.
    EXPECT_EQ (p.alpha (40, 20), p.alpha (20, 40));
    EXPECT_EQ (p.alpha (40, 60), p.alpha (20, 40));

    drawSoftFrame (nullptr, SkRect::MakeWH (4, 4)); // no canvas: nothing happens
}

TEST (CVNSketchHelpers, VariableFontTextTakesItsAxes)
{
    installTestFonts();
    const auto rect = SkRect::MakeXYWH (10, 0, 200, 40);
    // Returns the bounds of the solid ink together with the sum of all alpha, faint edges
    // included. The sum measures how dark the text is, which bounds alone would not show for a
    // heavier weight.
    const auto ink = [&] (float width, float weight, int justification, SkRect* bounds)
    {
        const auto p = picture (220, 40, [&] (SkCanvas* c) { *bounds = drawVariableFontText (c, rect, "LUFS 88", 20, 0xff000000u, justification, width, weight); });
        Ink i;
        long total = 0;
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
                if (const auto a = p.alpha (x, y); a > 0)
                {
                    total += a;
                    if (a > 100)
                    {
                        i.left = std::min (i.left, x);
                        i.right = std::max (i.right, x + 1);
                        i.top = std::min (i.top, y);
                        i.bottom = std::max (i.bottom, y + 1);
                    }
                }
        return std::make_pair (i, total);
    };

    SkRect wide, narrow, heavy;
    const auto [wideInk, wideTotal] = ink (100, 400, 0, &wide);
    const auto [narrowInk, narrowTotal] = ink (60, 400, 0, &narrow);
    const auto [heavyInk, heavyTotal] = ink (100, 800, 0, &heavy);
    ASSERT_TRUE (wideInk.any());
    EXPECT_LT (narrow.width(), wide.width() * 0.85f) << "the width axis narrows the text";
    EXPECT_LT (narrowInk.right - narrowInk.left, wideInk.right - wideInk.left);
    EXPECT_GT (heavyTotal, wideTotal * 1.2) << "the weight axis darkens it";
    EXPECT_NEAR ((wideInk.top + wideInk.bottom) * 0.5, 20.0, 2.0) << "centred vertically";
    EXPECT_GE (wideInk.left, 10);
    EXPECT_LE (wideInk.left, 13);

    SkRect right;
    const auto [rightInk, rightTotal] = ink (100, 400, 2, &right);
    EXPECT_LE (rightInk.right, 210);
    EXPECT_GE (rightInk.right, 206);
    // The total may differ slightly because the text can start at another fraction of a pixel,
    // which changes its antialiasing.
    EXPECT_NEAR ((double) rightTotal, (double) wideTotal, wideTotal * 0.01) << "the same text, moved";
}

TEST (CVNSketchHelpers, LabelTextIsTheCentredLabel)
{
    installTestFonts();
    const auto area = SkRect::MakeXYWH (20, 5, 100, 30);
    const auto a = picture (140, 40, [&] (SkCanvas* c) { drawLabelText (c, area, "-12", 14, 0xff202020u); });
    const auto b = picture (140, 40, [&] (SkCanvas* c) { drawSketchLabel (c, area, "-12", 14, 0xff202020u, 1); });
    // Comparing the whole buffers catches any difference in place, size or colour. With a null
    // canvas both calls only measure, so the colour 0 has no effect there.
    EXPECT_EQ (a.pixels, b.pixels);
    EXPECT_EQ (drawLabelText (nullptr, area, "-12", 14, 0), drawSketchLabel (nullptr, area, "-12", 14, 0, 1));
}
