/*
 * Checks shaped text, styled lines and symbols by their returned geometry and by the pixels they
 * leave. Most drawing tests paint on a white raster, copy it into memory with read and then look
 * for ink, so read must come after the drawing and before any look at a pixel. Expected sizes come
 * from the installed fonts' own metrics, not from fixed numbers, and the fonts are set up before
 * each test.
 */
#include "TextFontInstall.h"

#include "framework/drawing/XQVShapedText.h"
#include "framework/drawing/XQVStyledText.h"
#include "framework/drawing/XQVTextDrawing.h"

#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkSurface.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace juce;

namespace
{
/** A white BGRA raster the tests draw into and read back. */
struct Raster
{
    static constexpr int w = 240, h = 80;
    sk_sp<SkSurface> surface = SkSurface::MakeRasterN32Premul (w, h);
    std::vector<uint32_t> pixels = std::vector<uint32_t> ((size_t) (w * h));

    Raster() { surface->getCanvas()->clear (0xffffffff); }
    SkCanvas* canvas() { return surface->getCanvas(); }

    // Until this runs the pixels are zero, which the accessors would take for black ink.
    void read()
    {
        surface->readPixels (SkImageInfo::MakeN32Premul (w, h), pixels.data(), (size_t) w * 4, 0, 0);
    }
    uint8_t channel (int x, int y, int shift) const { return (uint8_t) (pixels[(size_t) (y * w + x)] >> shift); }
    uint8_t red (int x, int y) const { return channel (x, y, 16); }
    uint8_t green (int x, int y) const { return channel (x, y, 8); }
    uint8_t blue (int x, int y) const { return channel (x, y, 0); }
    // Looks at green alone, with a margin for the faintest antialiasing. A colour with full green
    // would not count as ink.
    bool inked (int x, int y) const { return green (x, y) < 250; }

    /** Bounds of every pixel that is not white. */
    SkIRect ink() const
    {
        // Starts inside out, so the first inked pixel sets all four sides. Right and bottom are
        // one past the last pixel; a blank raster keeps 0 there.
        SkIRect r { w, h, 0, 0 };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (inked (x, y))
                    r = { std::min (r.fLeft, x), std::min (r.fTop, y), std::max (r.fRight, x + 1), std::max (r.fBottom, y + 1) };
        return r;
    }
};

class XQVShapedTextTest : public ::testing::Test
{
protected:
    void SetUp() override { installTestFonts(); }
};

float capHeightOf (const XQVTextStyle& style)
{
    SkFontMetrics m;
    style.skFont.getMetrics (&m);
    return m.fCapHeight;
}
}

TEST_F (XQVShapedTextTest, BoundsRunFromTheCapHeightToTheBaselineAcrossTheAdvance)
{
    const XQVTextStyle style (0, 20, 0xff000000, 0);
    XQVShapedText t;
    t.setText ("HH", style, { 10, 30 });
    ASSERT_NE (t.blob, nullptr);
    // The y given to setText is the baseline, so the box reaches from 30 up by the cap height.
    EXPECT_NEAR (t.bounds.fTop, 30 - capHeightOf (style), 1e-3);
    EXPECT_EQ (t.bounds.fBottom, 30);
    EXPECT_EQ (t.bounds.fLeft, 10);
    XQVShapedText ref;
    ref.setText ("H", style, { 0, 0 });
    EXPECT_NEAR (t.bounds.width(), 2 * ref.bounds.width(), 1e-3);

    XQVShapedText empty;
    empty.setText ("", style, { 5, 7 });
    EXPECT_EQ (empty.blob, nullptr);
    EXPECT_EQ (empty.bounds, SkRect::MakeLTRB (5, 7, 5, 7));

    XQVShapedText nul;
    // Five bytes go in, but the text ends at the zero byte, so the width is that of two letters.
    nul.setText (std::string ("HH\0HH", 5), style, { 0, 0 });
    EXPECT_NEAR (nul.bounds.width(), 2 * ref.bounds.width(), 1e-3);
}

TEST_F (XQVShapedTextTest, DrawTextPlacesTheCapBoxByJustificationAndVerticalMode)
{
    const SkRect area = SkRect::MakeLTRB (20, 10, 220, 70);
    struct Case { int justification, vertical; };
    // Five of the nine pairs, chosen so that each justification and each vertical mode occurs at
    // least once.
    for (const auto c : { Case { 0, 0 }, Case { 1, 1 }, Case { 2, 2 }, Case { 1, 0 }, Case { 0, 2 } })
    {
        const XQVTextStyle style (0, 24, 0xff000000, c.justification);
        Raster r;
        const SkRect b = drawText (r.canvas(), area, "HIH", style, c.vertical);
        if (c.justification == 0) { EXPECT_NEAR (b.fLeft, area.fLeft, 1e-3); }
        if (c.justification == 1) { EXPECT_NEAR (b.centerX(), area.centerX(), 1e-3); }
        if (c.justification == 2) { EXPECT_NEAR (b.fRight, area.fRight, 1e-3); }
        if (c.vertical == 0) { EXPECT_NEAR (b.fTop, area.fTop, 1e-3); }
        if (c.vertical == 1) { EXPECT_NEAR (b.centerY(), area.centerY(), 1e-3); }
        if (c.vertical == 2) { EXPECT_NEAR (b.fBottom, area.fBottom, 1e-3); }
        EXPECT_NEAR (b.height(), capHeightOf (style), 1e-3);
        // Capitals without overshoot fill their cap box, to antialiasing.
        r.read();
        const auto ink = r.ink();
        // Ink edges are whole pixels while the box is fractional, so they may lie up to a pixel
        // apart.
        EXPECT_NEAR ((float) ink.fTop, b.fTop, 1.01f);
        EXPECT_NEAR ((float) ink.fBottom, b.fBottom, 1.01f);
        EXPECT_GE ((float) ink.fLeft, b.fLeft - 1.0f);
        EXPECT_LE ((float) ink.fRight, b.fRight + 1.0f);
    }
}

TEST_F (XQVShapedTextTest, AnOutlineIsDrawnUnderTheFill)
{
    const XQVTextStyle style (2, 40, 0xff0000ff, 1, 0xffff0000, 2);
    Raster r;
    XQVShapedText t;
    t.setText ("O", style, { 0, 0 });
    t.draw (r.canvas(), { 0, 0 }, SkRect::MakeWH ((float) Raster::w, (float) Raster::h));
    r.read();
    int red = 0, blue = 0;
    for (int y = 0; y < Raster::h; ++y)
        for (int x = 0; x < Raster::w; ++x)
        {
            // Each comparison adds 0 or 1. The strict limits leave out the blended pixels where
            // red meets blue or white.
            red += r.red (x, y) > 200 && r.blue (x, y) < 60 && r.green (x, y) < 60;
            blue += r.blue (x, y) > 200 && r.red (x, y) < 60 && r.green (x, y) < 60;
        }
    EXPECT_GT (red, 20);  // the outline shows outside the fill
    EXPECT_GT (blue, 50); // the fill covers the outline inside
}

TEST_F (XQVShapedTextTest, StyledRunsFollowEachOtherAndDrawThroughALayerWhenTranslucent)
{
    XQVStyledText line;
    line.append ("HH", XQVTextStyle (0, 20, 0xff000000, 1));
    line.append ("II", XQVTextStyle (2, 30, 0xff000000, 1));
    ASSERT_EQ (line.runs.size(), 2u);
    EXPECT_NEAR (line.runs[1].bounds.fLeft, line.runs[0].bounds.fRight, 1e-3);
    const auto b = line.bounds();
    EXPECT_NEAR (b.width, line.runs[0].bounds.width() + line.runs[1].bounds.width(), 1e-3);
    EXPECT_NEAR (b.y, line.runs[1].bounds.fTop, 1e-3); // the taller run sets the top

    // Placement: left, right and centred, with a scale.
    const XQVStyledText::Area area { 10, 0, 200, 80 };
    // The expected left edge at scale 2: the area's left at 10, its right at 210 less the doubled
    // width, or its centre at 110 less half the doubled width, which is b.width.
    for (auto [placement, expected] : { std::pair { 1, 10.0f }, { 2, 210 - b.width * 2 }, { 0, 110 - b.width } })
    {
        line.placement = placement;
        const auto m = line.placementIn (area, 2);
        // Maps the middle of the left edge, so x shows the placement and y should be half the
        // area's height of 80.
        EXPECT_NEAR (m.mapXY (b.x, b.y + b.height / 2).fX, expected, 1e-3) << placement;
        EXPECT_NEAR (m.mapXY (b.x, b.y + b.height / 2).fY, 40, 1e-3);
    }

    // Hidden: nothing drawn. Opacity 0.5: black text comes out half grey.
    Raster hidden;
    // Nothing has set visible yet, so this also shows that a new line starts hidden.
    line.draw (hidden.canvas(), area, 1);
    hidden.read();
    EXPECT_EQ (hidden.ink().fRight, 0);

    Raster half;
    line.visible = true;
    line.opacity = 0.5f;
    line.draw (half.canvas(), area, 1);
    half.read();
    int darkest = 255;
    for (int y = 0; y < Raster::h; ++y)
        for (int x = 0; x < Raster::w; ++x)
            darkest = std::min<int> (darkest, half.green (x, y));
    // Black at half opacity over white leaves about 255 / 2. The darkest pixel is used since edges
    // are lighter.
    EXPECT_NEAR (darkest, 127, 2);
    // A fresh canvas has a save count of 1, so the layer for the opacity was restored.
    EXPECT_EQ (half.canvas()->getSaveCount(), 1);
}

TEST_F (XQVShapedTextTest, SymbolsDrawCentredAsTextOrAsAScaledPath)
{
    const SkRect area = SkRect::MakeLTRB (40, 0, 200, 80);
    const char* check = "\xE2\x9C\x94";
    Raster text;
    const SkRect box = drawSymbol (text.canvas(), area, check, 30, 0xff000000);
    const XQVTextStyle style (3, 30, 0xff000000, 1);
    // The returned box is that of the shaped text before centring: left at 0, baseline at 0 and
    // the top a cap height above.
    EXPECT_NEAR (box.fTop, -capHeightOf (style), 1e-3);
    EXPECT_EQ (box.fLeft, 0);
    EXPECT_NEAR (box.fRight, style.skFont.measureText (check, 3, SkTextEncoding::kUTF8), 1e-3);
    text.read();
    const auto ink = text.ink();
    EXPECT_GT (ink.fRight, ink.fLeft);
    // Wide tolerance, because the advance is centred and the ink may sit off centre within it.
    EXPECT_NEAR ((ink.fLeft + ink.fRight) / 2.0f, area.centerX(), 6.0f);

    // The path form returns the shaped, unmoved bounds; scale 2 doubles the ink about the centre.
    Raster one, two;
    const SkRect b1 = symbolPath (one.canvas(), area, "\xEE\x84\x80", 20, 0xff000000, 1);
    symbolPath (two.canvas(), area, "\xEE\x84\x80", 20, 0xff000000, 2);
    EXPECT_EQ (b1.fLeft, 0);
    EXPECT_EQ (b1.fBottom, 0);
    one.read();
    two.read();
    const auto i1 = one.ink(), i2 = two.ink();
    // Both widths are rounded out to whole pixels, and doubling also doubles the first one's
    // error, hence 3.
    EXPECT_NEAR ((float) i2.width(), 2.0f * (float) i1.width(), 3.0f);
    EXPECT_NEAR ((i2.fLeft + i2.fRight) / 2.0f, (i1.fLeft + i1.fRight) / 2.0f, 1.5f);
}

TEST_F (XQVShapedTextTest, ToPathHoldsEveryGlyphOutlineAtItsPosition)
{
    const XQVTextStyle style (0, 20, 0xff000000, 1);
    XQVShapedText t;
    t.setText ("H H", style, { 0, 0 });
    const SkPath path = t.toPath ({ 5, 50 });
    // A lone H at the origin gives the offsets from pen position to outline.
    SkPath h;
    style.skFont.getPath (style.skFont.unicharToGlyph ('H'), &h);
    const SkRect hb = h.getBounds();
    EXPECT_NEAR (path.getBounds().fLeft, 5 + hb.fLeft, 1e-3);
    EXPECT_NEAR (path.getBounds().fTop, 50 + hb.fTop, 1e-3);
    // The right edge is the start plus the full advance, less the gap between the last H's outline
    // and its own advance. The space has no outline but still moves that H along.
    EXPECT_NEAR (path.getBounds().fRight, 5 + t.bounds.width() - (style.skFont.measureText ("H", 1, SkTextEncoding::kUTF8) - hb.fRight), 0.05f);
}
