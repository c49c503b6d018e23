#include "framework/drawing/CVNSketchHelpers.h"

#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkSurface.h"

#include <gtest/gtest.h>

namespace
{
    // References from Python's colorsys (hue scaled to degrees).
    struct HslCase
    {
        std::array<float, 3> rgb;
        CVNHsl hsl;
    };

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
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR (hsl[(size_t) i], c.hsl[(size_t) i], i == 0 ? 1e-3f : 1e-5f) << "rgb " << c.rgb[0] << " " << c.rgb[1] << " " << c.rgb[2];
        const auto rgb = hslToRgb (c.hsl);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR (rgb[(size_t) i], c.rgb[(size_t) i], 1e-5f) << "hue " << c.hsl[0];
    }
}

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
        EXPECT_TRUE (hue >= 350.0f || hue == 0.0f) << "passes through hue " << hue;
        EXPECT_NEAR (c[1], 0.0f, 1e-6f) << "no green on the way";
    }

    const CVNSketchColour grey { 0.5f, 0.5f, 0.5f, 1.0f }, blue { 0.0f, 0.0f, 1.0f, 1.0f };
    for (float t : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
    {
        const auto c = mixColourHsl (grey, blue, t);
        if (t > 0.0f)
        {
            EXPECT_NEAR (rgbToHsl (c[0], c[1], c[2])[0], 240.0f, 0.01f) << t;
        }
        EXPECT_NEAR (rgbToHsl (c[0], c[1], c[2])[1], t, 1e-5f);
    }
}

TEST (CVNSketchHelpers, AdjustLightnessHoldsTheRange)
{
    const auto clip = adjustLightness ({ 1.0f, 0.0f, 0.0f, 0.6f }, 0.25f);
    EXPECT_NEAR (clip[0], 1.0f, 1e-6f);
    EXPECT_NEAR (clip[1], 0.5f, 1e-6f);
    EXPECT_NEAR (clip[2], 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ (clip[3], 0.6f);

    const auto white = adjustLightness ({ 0.2f, 0.4f, 0.6f, 1.0f }, 2.0f);
    EXPECT_EQ (white, (CVNSketchColour { 1.0f, 1.0f, 1.0f, 1.0f }));
    const auto black = adjustLightness ({ 0.2f, 0.4f, 0.6f, 0.3f }, -2.0f);
    EXPECT_EQ (black, (CVNSketchColour { 0.0f, 0.0f, 0.0f, 0.3f }));
}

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
    const auto m = canvasMatrix (canvas);
    const auto p = m.mapXY (1.0f, 1.0f);
    EXPECT_FLOAT_EQ (p.fX, 2.25f);
    EXPECT_FLOAT_EQ (p.fY, 3.5f);
}
