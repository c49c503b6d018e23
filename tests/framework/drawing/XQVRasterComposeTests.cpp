/*
 * Draws the same widget tree through the OpenGL path and the raster path and compares the bytes. A
 * render list is collected from the components, then either played onto a Skia canvas over plain
 * memory, or rendered to textures and composed into a framebuffer that is read back. Both give
 * premultiplied RGBA rows from the top down, so they can be compared index by index. A second test
 * uses the raster path alone, for a painter that replaces the pixels under it.
 */
#include "TextFontInstall.h"

#include "framework/drawing/XQVComponent.h"
#include "framework/drawing/XQVGPUContext.h"
#include "framework/drawing/XQVLookAndFeel.h"
#include "framework/drawing/XQVPainterHelpers.h"
#include "framework/drawing/XQVRasterCompose.h"
#include "framework/drawing/XQVTextDrawing.h"
#include "platform/skia/GLTestContext.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkPaint.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace juce;
using namespace juce::gl;
using corvane::test::GLTestContext;

namespace
{
SkRect skRect (Rectangle<float> r)
{
    return SkRect::MakeXYWH (r.getX(), r.getY(), r.getWidth(), r.getHeight());
}

/** A small editor of framework pieces: a panel with a toolbar, a title, a slider
    and a selected row, and a translucent overlay with a child. */
struct Widget : XQVComponent
{
    enum Kind { panel, slider, row, overlay, badge };

    struct Painter final : PainterBase
    {
        // The kind is copied once, so the widget must have it before it builds its painter.
        // Widget's constructor does so by setting kind in its initialiser list and calling
        // setPainter in the body.
        Painter (Widget& w) : PainterBase (w.getScaffold().get(), 1), owner (w.getScaffold().get()), kind (w.kind) {}

        void paint (SkCanvas* c) override
        {
            // Painting starts at the widget's own origin; its place in the editor is applied
            // later, when the list is composed.
            const auto b = scaffold->bounds.withZeroOrigin().toFloat();
            SkPaint p;
            p.setAntiAlias (true);
            auto colour = [this] (int id) { return owner->findColour (id); };
            switch (kind)
            {
                case panel:
                {
                    const auto [bar, body] = splitRect (b, 24, 0);
                    p.setColor (colour (panelColourId));
                    c->drawRect (skRect (body), p);
                    p.setColor (colour (toolbarColourId));
                    c->drawRect (skRect (bar), p);
                    p.setColor (colour (accentColourId));
                    // The accent line is the bottom 3 of the 24 high bar, so it covers y 21 to 24.
                    c->drawRect (skRect (splitRect (bar, 3, 2).strip), p);
                    drawText (c, skRect (bar.reduced (8, 0)), "Delay", XQVTextStyle (2, 14, colour (foregroundColourId), 0), 1);
                    break;
                }
                case slider:
                    p.setColor (colour (sliderFillColourId));
                    // Must follow setColor, which sets the alpha as well and would undo it.
                    p.setAlpha (191);
                    c->drawRoundRect (skRect (b), 4, 4, p);
                    p.setColor (colour (accentColourId));
                    // For the 150 wide slider this is 90 wide, then 86 by 14 once 2 is taken off
                    // each side.
                    c->drawRoundRect (skRect (b.withWidth (b.getWidth() * 0.6f).reduced (2)), 3, 3, p);
                    break;
                case row:
                    p.setColor (colour (selectionColourId));
                    c->drawRect (skRect (b), p);
                    drawText (c, skRect (b.reduced (6, 0)), "Warm Tape", XQVTextStyle (0, 13, colour (foregroundColourId), 0), 1);
                    break;
                case overlay:
                    p.setColor (colour (accentDarkColourId));
                    c->drawRoundRect (skRect (b), 8, 8, p);
                    break;
                case badge:
                    p.setColor (colour (modalForegroundColourId));
                    c->drawCircle (b.getCentreX(), b.getCentreY(), b.getWidth() * 0.4f, p);
                    break;
            }
        }

        Scaffold* owner;
        Kind kind;
    };

    explicit Widget (Kind k) : kind (k) { setPainter (std::make_shared<Painter> (*this)); }
    Kind kind;
};

struct TestEditor : Component
{
    TestEditor()
    {
        setBounds (0, 0, 240, 140);
        // Bounds are relative to the parent, so each parent's place adds up: the badge at 50, 4
        // inside the overlay at 150, 96 lands at 200, 100 in the editor. The overlay's alpha is
        // set with a child inside, which makes both paths deal with a translucent parent.
        add (panelW, { 0, 0, 240, 140 }, *this);
        add (sliderW, { 16, 40, 150, 18 }, panelW);
        add (rowW, { 16, 70, 208, 22 }, panelW);
        add (overlayW, { 150, 96, 80, 36 }, panelW);
        add (badgeW, { 50, 4, 28, 28 }, overlayW);
        overlayW.setAlpha (0.6f);
    }

    void add (Component& c, Rectangle<int> r, Component& parent)
    {
        c.setBounds (r);
        parent.addAndMakeVisible (c);
    }

    void redrawAll()
    {
        // The casts give the braced list one element type, which the loop needs.
        for (XQVSkiaComponent* c : { (XQVSkiaComponent*) &panelW, (XQVSkiaComponent*) &sliderW, (XQVSkiaComponent*) &rowW,
                                     (XQVSkiaComponent*) &overlayW, (XQVSkiaComponent*) &badgeW })
            c->markNeedsRedraw();
    }

    std::vector<XQVSkiaComponent::RenderItem> list()
    {
        std::vector<XQVSkiaComponent::RenderItem> out;
        // Left empty, so the walk starts without a clip.
        std::optional<Rectangle<float>> clip;
        collectRenderItems (out, this, clip);
        return out;
    }

    Widget panelW { Widget::panel }, sliderW { Widget::slider }, rowW { Widget::row }, overlayW { Widget::overlay }, badgeW { Widget::badge };
};

using Rgba = std::vector<uint8_t>;

Rgba rasterFrame (const std::vector<XQVSkiaComponent::RenderItem>& list, int w, int h, float scale)
{
    // The surface draws straight into this buffer, so no read back is needed. It starts at zero,
    // which is transparent, matching the clear on the GPU path, and must outlive the surface.
    Rgba px ((size_t) w * (size_t) h * 4, 0);
    auto surface = SkSurface::MakeRasterDirect (SkImageInfo::Make (w, h, kRGBA_8888_SkColorType, kPremul_SkAlphaType), px.data(), (size_t) w * 4);
    drawRenderListOnCanvas (surface->getCanvas(), list, scale);
    return px;
}

Rgba gpuFrame (const std::vector<XQVSkiaComponent::RenderItem>& list, int w, int h, float scale)
{
    Rgba px ((size_t) w * (size_t) h * 4);
    // The context is used without a null check, so a caller has to test get() first, as the test
    // below does by skipping. All GL work, including the release of its objects, stays inside this
    // callback.
    GLTestContext::get()->run ([&]
    {
        XQVGPUContext ctx;
        ctx.setDisplayScale (scale);
        auto window = std::make_shared<XQVRenderTarget> (0.0f, 0.0f, (float) w, (float) h);
        window->create();
        ctx.track (window);
        ctx.pushRenderTarget (window.get());
        glDisable (GL_SCISSOR_TEST);
        glClearColor (0, 0, 0, 0);
        glClear (GL_COLOR_BUFFER_BIT);
        glEnable (GL_BLEND);
        // Source factor one, because the textures hold premultiplied colour; multiplying by alpha
        // again would darken translucent parts.
        glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // Three passes in a fixed order: each scaffold first takes its snapshot, then all textures
        // are rendered, and only then is anything composed. Composing earlier would draw textures
        // not yet filled for this frame.
        for (auto& item : list)
            item.scaffold->update (item.snapshot);
        for (auto& item : list)
        {
            item.scaffold->renderToTexture (ctx);
            for (auto& child : item.scaffold->children)
                child.scaffold->renderTree (&ctx);
        }
        // Follows the list order, so later items cover earlier ones.
        for (auto& item : list)
            item.scaffold->compose (&ctx);
        glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

        Rgba rows (px.size());
        // Binds the window's framebuffer explicitly, so that the read does not depend on what
        // composing left bound.
        glBindFramebuffer (GL_FRAMEBUFFER, window->framebuffer);
        glPixelStorei (GL_PACK_ALIGNMENT, 4);
        glReadPixels (0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        // GL returns the bottom row first. Output row 0 takes row h - 1, which puts the image the
        // same way up as the raster frame.
        for (int y = 0; y < h; ++y)
            std::memcpy (px.data() + (size_t) y * (size_t) w * 4, rows.data() + (size_t) (h - 1 - y) * (size_t) w * 4, (size_t) w * 4);
        // The target is popped before the last local reference to it goes, and the queue is
        // released while the context is still in use by this callback.
        ctx.popRenderTarget();
        window.reset();
        ctx.releaseQueued();
    });
    return px;
}

void writePng (const Rgba& px, int w, int h, const std::string& name)
{
    Image img (Image::ARGB, w, h, true, SoftwareImageType());
    Image::BitmapData d (img, Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto* p = px.data() + ((size_t) y * (size_t) w + (size_t) x) * 4;
            // The buffer holds R, G, B, A, while PixelARGB takes alpha first.
            d.setPixelColour (x, y, Colour (PixelARGB (p[3], p[0], p[1], p[2])));
        }
    const File dir = File (CORVANE_BINARY_DIR).getChildFile ("screenshots");
    dir.createDirectory();
    const File file = dir.getChildFile (name);
    // FileOutputStream appends to a file that exists, so an older picture has to go first.
    file.deleteFile();
    FileOutputStream out (file);
    PNGImageFormat().writeImageToStream (img, out);
}

// Counts are per channel byte, not per pixel: a pixel off by 6 in three channels adds 3 to over4.
struct Difference
{
    int worst = 0;
    double mean = 0;
    int over4 = 0;
};

// Both frames must have the same size and not be empty, since the loop and the mean use only the
// size of a. Bytes 200 and 206 give e = 6, which raises worst to at least 6 and adds one to over4.
Difference compare (const Rgba& a, const Rgba& b)
{
    Difference d;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const int e = std::abs ((int) a[i] - (int) b[i]);
        d.worst = std::max (d.worst, e);
        d.over4 += e > 4 ? 1 : 0;
        sum += e;
    }
    d.mean = sum / (double) a.size();
    return d;
}

std::array<int, 4> pixel (const Rgba& px, int w, int x, int y)
{
    const auto* p = px.data() + ((size_t) y * (size_t) w + (size_t) x) * 4;
    return { p[0], p[1], p[2], p[3] };
}
}

TEST (XQVRasterCompose, TestEditorMatchesOnGpuAndRasterInBothThemes)
{
    installTestFonts();
    if (GLTestContext::get() == nullptr)
        GTEST_SKIP() << "no OpenGL context (run under xvfb-run)";

    TestEditor editor;
    auto laf = editor.panelW.getScaffold()->lookAndFeel;
    // The frame is the 240 by 140 editor at this scale: 240 * 1.5 = 360 and 140 * 1.5 = 210.
    // Change one and the others must follow.
    const float scale = 1.5f;
    const int w = 360, h = 210;

    for (int theme : { 0, 1 })
    {
        SCOPED_TRACE (theme);
        // Theme and palette come first, then the redraw marks, then the list, so that both frames
        // are drawn from one list in the new colours.
        laf->theme = theme;
        laf->palette.setMany (themeColours (theme));
        editor.redrawAll();

        const auto list = editor.list();
        const auto gpu = gpuFrame (list, w, h, scale);
        const auto raster = rasterFrame (list, w, h, scale);
        const auto name = std::string ("test-editor-") + (theme == 1 ? "dark" : "default");
        writePng (gpu, w, h, name + "-gpu.png");
        writePng (raster, w, h, name + "-raster.png");

        // Anti-aliased curve edges may differ by a few levels in a handful of pixels.
        const auto diff = compare (gpu, raster);
        // One bound for the worst byte, one for the average and one for how many bytes stray, so
        // neither a single bad spot nor a slight shift across the frame can pass.
        EXPECT_LE (diff.worst, 16);
        EXPECT_LT (diff.mean, 0.25);
        EXPECT_LT (diff.over4, 40);

        // The panel body in the theme's own panel colour, byte for byte on both paths.
        const uint32_t panelWord = theme == 1 ? 0xff393939 : 0xfff2f2f2;
        // Splits the ARGB word into the buffer's byte order: 0xff393939 becomes 57, 57, 57, 255.
        const std::array<int, 4> panelPx { (int) (panelWord >> 16) & 0xff, (int) (panelWord >> 8) & 0xff, (int) panelWord & 0xff, 255 };
        // At scale 1.5 this pixel is about 6.7, 120 in the editor: below the toolbar and the row,
        // which ends at 92, and left of the slider and overlay.
        EXPECT_EQ (pixel (gpu, w, 10, 180), panelPx);
        EXPECT_EQ (pixel (raster, w, 10, 180), panelPx);
    }

    // The loop ends on theme 1, so the look and feel is put on theme 2 before leaving.
    laf->theme = 2;
    laf->palette.setMany (themeColours (2));
}

TEST (XQVRasterCompose, PainterThatReplacesPixelsGetsItsOwnLayer)
{
    // A backdrop painted with a source blend covers what lies under it at its
    // own alpha, as its texture would on the GPU path, instead of wiping it.
    struct Fill final : XQVSkiaComponent::PainterBase
    {
        Fill (XQVSkiaComponent::Scaffold* s, uint32_t c, bool replace) : PainterBase (s, 0), colour (c), mode (replace)
        {
            // Set only for the replacing painter; it asks for a layer, so that the source blend
            // replaces pixels there and not in the frame.
            needsOwnLayer = replace;
        }
        void paint (SkCanvas* c) override { c->drawColor (colour, mode ? SkBlendMode::kSrc : SkBlendMode::kSrcOver); }
        uint32_t colour;
        bool mode;
    };
    struct Node : XQVComponent
    {
        Node (uint32_t c, bool replace) { setPainter (std::make_shared<Fill> (getScaffold().get(), c, replace)); }
    };

    Component root;
    root.setBounds (0, 0, 8, 8);
    Node under (0xff0000ff, false), over (0x80ff0000, true);
    under.setBounds (0, 0, 8, 8);
    // Only the top half is covered, which leaves y 6 as the untouched sample.
    over.setBounds (0, 0, 8, 4);
    root.addAndMakeVisible (under);
    root.addAndMakeVisible (over);

    std::vector<XQVSkiaComponent::RenderItem> list;
    std::optional<Rectangle<float>> clip;
    collectRenderItems (list, &root, clip);
    const auto px = rasterFrame (list, 8, 8, 1.0f);
    auto at = [&] (int x, int y, int ch) { return (int) px[(size_t) ((y * 8 + x) * 4 + ch)]; };
    // Red at half alpha over opaque blue: opaque, half red, half blue.
    EXPECT_EQ (at (3, 1, 3), 255);
    // Red at alpha 128 gives 128, and the blue beneath keeps 255 * 127 / 255 = 127. Without the
    // layer the blue would be 0 and the alpha 128.
    EXPECT_NEAR (at (3, 1, 0), 128, 1);
    EXPECT_NEAR (at (3, 1, 2), 127, 1);
    // Outside the backdrop the blue stays.
    EXPECT_EQ (at (3, 6, 2), 255);
    EXPECT_EQ (at (3, 6, 0), 0);
}
