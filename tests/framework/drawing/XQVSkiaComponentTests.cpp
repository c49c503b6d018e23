/*
 * Follows components from their tree to pixels: the tree is flattened into render items, each
 * pairing a scaffold with a snapshot of its component, and the items are then updated, painted
 * into textures and composed on a GL context. Small component types count paints, clicks and frame
 * visits, so a test can tell work done from work skipped. The Compositor keeps its context from
 * frame to frame, which lets tests check when a texture is reused and when it is painted again.
 * Tests that draw are skipped if no GL context can be had; the others check palettes, painter
 * swaps, click routing, enablement and the render list without one.
 */
#include "framework/drawing/XQVComponent.h"
#include "framework/drawing/XQVGPUContext.h"
#include "framework/drawing/XQVLookAndFeel.h"
#include "platform/skia/GLTestContext.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkPaint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace juce;
using namespace juce::gl;
using corvane::test::GLTestContext;

namespace
{
/** Fills the component's bounds with one colour. */
struct FillPainter final : XQVSkiaComponent::PainterBase
{
    FillPainter (XQVSkiaComponent::Scaffold* s, uint32_t c) : PainterBase (s, 2), colour (c) {}

    void paint (SkCanvas* canvas) override
    {
        // The count is how tests tell a fresh paint from a texture that was merely moved or
        // reused.
        ++paints;
        SkPaint p;
        p.setColor (colour);
        // Drawing starts at the component's own origin, so the size of the bounds is used and
        // their position is not.
        const auto b = scaffold->bounds;
        canvas->drawRect (SkRect::MakeWH ((float) b.getWidth(), (float) b.getHeight()), p);
    }

    uint32_t colour;
    std::atomic<int> paints { 0 };
};

// Keeps its own reference to the painter next to the scaffold's, so tests can read the paint
// count. A test that wants the painter freed must drop this reference too.
struct Box : XQVComponent
{
    explicit Box (uint32_t colour = 0xffff0000)
    {
        painter = std::make_shared<FillPainter> (getScaffold().get(), colour);
        setPainter (painter);
    }

    void mouseDown (const MouseEvent& e) override
    {
        ++downs;
        // The base class hands the click on to the parent; without this call it would end here.
        XQVComponent::mouseDown (e);
    }

    std::shared_ptr<FillPainter> painter;
    int downs = 0;
};

// Passes frame updates down to its children, and ends a click by counting it without calling the
// base class.
struct Container : XQVComponent
{
    bool updateFrame (bool force) override { return updateChildFrames (force); }
    void mouseDown (const MouseEvent&) override { ++downs; }
    int downs = 0;
};

struct Ticking : XQVComponent
{
    bool updateFrame (bool) override
    {
        ++visits;
        return wantsRedraw;
    }
    int visits = 0;
    bool wantsRedraw = false;
};

std::vector<XQVSkiaComponent::RenderItem> listOf (Component& root)
{
    std::vector<XQVSkiaComponent::RenderItem> list;
    // An empty optional means that no ancestor has clipped anything yet.
    std::optional<Rectangle<float>> clip;
    collectRenderItems (list, &root, clip);
    return list;
}

bool haveGL()
{
    return GLTestContext::get() != nullptr;
}

/** The render thread's side of an editor frame, into an off-screen target. */
struct Compositor
{
    Compositor (int w, int h) : width (w), height (h) {}

    void frame (const std::vector<XQVSkiaComponent::RenderItem>& list, float scale)
    {
        GLTestContext::get()->run ([&]
        {
            // Created on the first frame, because GL objects need the context that run provides.
            // Later frames reuse them, so textures painted earlier are still there.
            if (ctx == nullptr)
            {
                ctx = std::make_unique<XQVGPUContext>();
                window = std::make_shared<XQVRenderTarget> (0.0f, 0.0f, (float) width, (float) height);
                window->create();
                ctx->track (window);
            }
            ctx->setUiScale (1.0f);
            ctx->setDisplayScale (scale);
            ctx->pushRenderTarget (window.get());
            // glClear respects the scissor box, so one left over from earlier drawing would keep
            // old pixels outside it.
            glDisable (GL_SCISSOR_TEST);
            // Cleared to transparent black, so an alpha of 0 in the result proves that nothing was
            // drawn at that pixel.
            glClearColor (0, 0, 0, 0);
            glClear (GL_COLOR_BUFFER_BIT);
            glEnable (GL_BLEND);
            // The textures hold premultiplied colour, so the source is added as it is and not
            // multiplied by its alpha again.
            glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            const auto copy = list;
            // The three passes run one after the other over the whole list: all snapshots are
            // taken over first, then the textures are painted, and composing comes last, when the
            // textures it draws are ready. Composing in list order puts later items on top of
            // earlier ones.
            for (auto& item : copy)
                item.scaffold->update (item.snapshot);
            for (auto& item : copy)
            {
                item.scaffold->renderToTexture (*ctx);
                for (auto& child : item.scaffold->children)
                    child.scaffold->renderTree (ctx.get());
            }
            for (auto& item : copy)
                item.scaffold->compose (ctx.get());
            glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            // Read back inside run, while the context is current and before the target is popped.
            pixels = read();
            ctx->popRenderTarget();
        });
    }

    // glReadPixels delivers the bottom row first, so the rows are copied in reverse to put y = 0
    // at the top as in component coordinates. At height 64, row 0 comes from row 63. RGBA rows are
    // a multiple of 4 bytes, so the pack alignment adds no padding.
    std::vector<uint8_t> read() const
    {
        std::vector<uint8_t> rows ((size_t) width * (size_t) height * 4);
        glBindFramebuffer (GL_FRAMEBUFFER, window->framebuffer);
        glPixelStorei (GL_PACK_ALIGNMENT, 4);
        glReadPixels (0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        std::vector<uint8_t> flipped (rows.size());
        for (int y = 0; y < height; ++y)
            std::memcpy (flipped.data() + (size_t) y * (size_t) width * 4, rows.data() + (size_t) (height - 1 - y) * (size_t) width * 4, (size_t) width * 4);
        return flipped;
    }

    // Returns premultiplied red, green, blue and alpha. The coordinates are pixels of the target
    // and are not checked, so they must lie inside it.
    std::array<int, 4> at (int x, int y) const
    {
        const auto* p = pixels.data() + ((size_t) y * (size_t) width + (size_t) x) * 4;
        return { p[0], p[1], p[2], p[3] };
    }

    // GL objects have to be freed with their context current, hence the run. The window is let go
    // before the queue is emptied, and the context goes last. If no frame was drawn there is
    // nothing to free.
    ~Compositor()
    {
        if (ctx != nullptr)
            GLTestContext::get()->run ([this]
            {
                window.reset();
                ctx->releaseQueued();
                ctx.reset();
            });
    }

    int width, height;
    std::unique_ptr<XQVGPUContext> ctx;
    std::shared_ptr<XQVRenderTarget> window;
    std::vector<uint8_t> pixels;
};
}

//==============================================================================
TEST (XQVSkiaComponent, ColoursFallBackOnTheLookAndFeel)
{
    Box box;
    auto& s = *box.getScaffold();
    EXPECT_EQ (box.findColour (foregroundColourId), s.lookAndFeel->palette.find (foregroundColourId).value());
    EXPECT_EQ (box.findColour (0x3000123), 0u);

    s.setColour (3, 0xff112233);
    const auto first = s.colours.load();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (box.findColour (3), 0xff112233u);

    s.setColour (3, 0xff112233);
    EXPECT_EQ (s.colours.load(), first); // same colour: untouched
    s.setColour (3, 0xff445566);
    EXPECT_EQ (s.colours.load(), first); // held id: changed in place
    EXPECT_EQ (box.findColour (3), 0xff445566u);

    s.setColour (foregroundColourId, 0xff000001);
    // A new id leads to a new palette that takes over the existing entry, so it holds two colours
    // and id 3 keeps 0xff445566.
    const auto second = s.colours.load();
    EXPECT_NE (second, first);
    EXPECT_EQ (second->size(), 2u);
    EXPECT_EQ (box.findColour (3), 0xff445566u);
    EXPECT_EQ (box.findColour (foregroundColourId), 0xff000001u);
    EXPECT_EQ (first->find (foregroundColourId), std::nullopt); // a reader of the old palette is undisturbed
}

TEST (XQVSkiaComponent, PainterSwapRequestsRedraw)
{
    Box box;
    auto& s = *box.getScaffold();
    s.redrawRequested = false;
    auto next = std::make_shared<FillPainter> (&s, 0xff00ff00);
    std::weak_ptr<FillPainter> old = box.painter;
    // With the box's own reference gone, the scaffold holds the last one, and the weak pointer can
    // show that the swap releases the old painter.
    box.painter.reset();
    box.setPainter (next);
    EXPECT_TRUE (s.redrawRequested.load());
    EXPECT_EQ (s.painter.load(), next);
    EXPECT_TRUE (old.expired());

    s.redrawRequested = false;
    box.setVisible (true);
    EXPECT_TRUE (s.redrawRequested.load());
    s.redrawRequested = false;
    box.setAlpha (0.5f);
    EXPECT_TRUE (s.redrawRequested.load());
}

TEST (XQVSkiaComponent, ScaffoldOutlivesItsComponent)
{
    std::shared_ptr<XQVSkiaComponent::Scaffold> held;
    {
        Box box;
        held = box.getScaffold();
    }
    // A count of one means that the component gave up its share when it was destroyed. The painter
    // lives on, because the scaffold holds it as well.
    EXPECT_EQ (held.use_count(), 1);
    EXPECT_NE (held->painter.load(), nullptr);
}

TEST (XQVComponent, ClicksPassToTheParentUnchanged)
{
    Container root;
    Box passive;
    XQVComponent plain;
    root.setBounds (0, 0, 100, 100);
    passive.setBounds (10, 10, 20, 20);
    root.addAndMakeVisible (passive);
    passive.addAndMakeVisible (plain);

    auto source = Desktop::getInstance().getMainMouseSource();
    const MouseEvent e (source, { 5, 5 }, ModifierKeys::rightButtonModifier, 0, 0, 0, 0, 0, &plain, &plain,
                        Time::getCurrentTime(), { 5, 5 }, Time::getCurrentTime(), 1, false);
    // The click starts at the innermost component, which passes it to the box. The box counts it
    // and passes it on, and the root counts it and stops it there.
    plain.mouseDown (e);
    EXPECT_EQ (passive.downs, 1);
    EXPECT_EQ (root.downs, 1);

    XQVComponent orphan;
    orphan.mouseDown (e); // no parent: nothing
}

TEST (XQVComponent, DisablingTheParentStopsChildClicks)
{
    Container root;
    Box a, b;
    root.addAndMakeVisible (a);
    root.addAndMakeVisible (b);
    struct Counter : XQVSignals::Trackable
    {
        int n = 0;
    } counter;
    a.enablementSignal.connect (&counter, [&counter] { ++counter.n; });
    b.enablementSignal.connect (&counter, [&counter] { ++counter.n; });

    root.setEnabled (false);
    // Two children each signal once for the parent's change, giving 2, and enabling the parent
    // again brings the count to 4.
    EXPECT_EQ (counter.n, 2);
    // Both start as true, so the false values below must come from the call. The later query
    // starts from those false values for the same reason.
    bool self = true, children = true;
    a.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);

    root.setEnabled (true);
    EXPECT_EQ (counter.n, 4);
    b.getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);
}

TEST (XQVComponent, HiddenContainerSkipsChildrenUnlessForced)
{
    Container root;
    Ticking a, b;
    root.addAndMakeVisible (a);
    root.addAndMakeVisible (b);
    a.wantsRedraw = true;

    EXPECT_FALSE (root.updateFrame (false)); // not on a desktop, so not showing
    EXPECT_EQ (a.visits + b.visits, 0);
    // Forcing gets past the visibility check. The true result comes from the first child alone,
    // since the second asks for nothing.
    EXPECT_TRUE (root.updateFrame (true));
    EXPECT_EQ (a.visits, 1);
    EXPECT_EQ (b.visits, 1); // visited after one already asked
}

//==============================================================================
TEST (XQVRenderList, PlainComponentsAreTransparentAndHiddenOnesLeftOut)
{
    Component root;
    root.setBounds (0, 0, 200, 100);
    Box top;
    top.setBounds (10, 10, 100, 50);
    root.addAndMakeVisible (top);
    Component plain;
    plain.setBounds (5, 5, 60, 30);
    top.addAndMakeVisible (plain);
    // The plain parent is 60 by 30, so from (50, 20) just 10 by 10 of this box remains visible.
    // The plain component gets no item of its own, and the box becomes a child of the nearest
    // listed ancestor.
    Box inner;
    inner.setBounds (50, 20, 40, 40); // half outside plain
    plain.addAndMakeVisible (inner);
    Box hiddenParent;
    hiddenParent.setBounds (0, 0, 10, 10);
    root.addChildComponent (hiddenParent);
    // Visible in itself, but its hidden parent keeps it out of the list.
    Box visibleChild;
    visibleChild.setBounds (0, 0, 5, 5);
    hiddenParent.addAndMakeVisible (visibleChild);

    const auto list = listOf (root);
    ASSERT_EQ (list.size(), 1u);
    const auto& s = list[0].snapshot;
    EXPECT_EQ (list[0].scaffold, top.getScaffold());
    EXPECT_EQ (s.bounds, Rectangle<int> (10, 10, 100, 50));
    EXPECT_EQ (s.position, Point<float> (10, 10));
    ASSERT_EQ (s.children.size(), 1u);
    const auto& c = s.children[0].snapshot;
    EXPECT_EQ (s.children[0].scaffold, inner.getScaffold());
    // The clip is in the box's own coordinates, while the position adds up the offsets from the
    // root: 10 + 5 + 50 = 65 and 10 + 5 + 20 = 35.
    EXPECT_EQ (c.clip, Rectangle<float> (0, 0, 10, 10));
    EXPECT_EQ (c.position, Point<float> (65, 35));
    EXPECT_FLOAT_EQ (c.opacity, 1.0f);
}

TEST (XQVRenderList, PositionsAreInUnscaledLayoutUnits)
{
    Component root;
    root.setBounds (0, 0, 400, 400);
    Component zoomed;
    zoomed.setBounds (0, 0, 200, 200);
    zoomed.setTransform (AffineTransform::scale (2.0f));
    root.addAndMakeVisible (zoomed);
    Box box;
    box.setBounds (30, 40, 10, 10);
    zoomed.addAndMakeVisible (box);
    box.setAlpha (0.5f);

    const auto list = listOf (root);
    ASSERT_EQ (list.size(), 1u);
    // The parent's scale of 2 is left out; with it the position would be (60, 80).
    EXPECT_EQ (list[0].snapshot.position, Point<float> (30, 40));
    // Component alpha is stored in 8 bits, so 0.5 comes back within one step of 1/255.
    EXPECT_NEAR (list[0].snapshot.opacity, 0.5f, 1.0f / 255.0f);
}

//==============================================================================
TEST (XQVRenderTree, TextureSizeAndSubPixelPlacement)
{
    // Both results are one above the scaled size: 10 × 1.5 = 15 gives 16, and 0 gives 1, so a
    // texture is never empty. These checks need no GL and run before the skip.
    EXPECT_EQ (XQVSkiaComponent::Scaffold::textureSizeFor ({ 10, 10 }, 1.5f), Point<int> (16, 16));
    EXPECT_EQ (XQVSkiaComponent::Scaffold::textureSizeFor ({ 0, 0 }, 2.0f), Point<int> (1, 1));
    if (! haveGL())
        GTEST_SKIP() << "no OpenGL context (run under xvfb-run)";

    Component root;
    root.setBounds (0, 0, 64, 64);
    Box box;
    root.addAndMakeVisible (box);
    Compositor gpu (64, 64);
    auto& s = *box.getScaffold();

    // 0 × 0 is not listed and owns no texture; at 10 × 10 and scale 1.5 the texture is 16 × 16.
    box.setBounds (0, 0, 0, 0);
    EXPECT_TRUE (listOf (root).empty());
    box.setBounds (0, 0, 10, 10);
    gpu.frame (listOf (root), 1.5f);
    auto tex = s.texture.lock();
    ASSERT_NE (tex, nullptr);
    EXPECT_EQ (tex->width, 16);
    EXPECT_EQ (tex->height, 16);
}

TEST (XQVRenderTree, MovedComponentSettlesOnTheThirdFrame)
{
    if (! haveGL())
        GTEST_SKIP() << "no OpenGL context (run under xvfb-run)";

    Component root;
    root.setBounds (0, 0, 64, 64);
    Box box;
    box.setBounds (0, 0, 8, 8);
    root.addAndMakeVisible (box);
    Compositor gpu (64, 64);
    auto& s = *box.getScaffold();

    auto list = listOf (root);
    // Component bounds are whole numbers, so the fractional position is written into the snapshot
    // by hand. At scale 2, 10.25 becomes 20.5: the texture sits at 20 and the remaining 0.5 is
    // painted into it.
    list[0].snapshot.position = { 10.25f, 4.0f };
    gpu.frame (list, 2.0f);
    auto tex = s.texture.lock();
    ASSERT_NE (tex, nullptr);
    EXPECT_EQ (tex->x, 20.0f);
    EXPECT_EQ (tex->y, 8.0f);
    EXPECT_EQ (s.subpixelOffset, Point<float> (0.5f, 0.0f));
    EXPECT_EQ (box.painter->paints.load(), 1);

    list[0].snapshot.position = { 10.55f, 4.0f };
    gpu.frame (list, 2.0f); // moved: the old texture slides
    // The new position is 10.55 × 2 = 21.1. The old texture already contains an offset of 0.5, so
    // it is placed at 20.6 without painting. The later repaint splits 21.1 into 21 and 0.1.
    EXPECT_NEAR (tex->x, 20.6f, 1e-4f);
    EXPECT_EQ (box.painter->paints.load(), 1);
    gpu.frame (list, 2.0f);
    EXPECT_EQ (box.painter->paints.load(), 1);
    gpu.frame (list, 2.0f); // third frame without change: repainted at its exact offset
    EXPECT_EQ (box.painter->paints.load(), 2);
    EXPECT_EQ (tex->x, 21.0f);
    EXPECT_NEAR (s.subpixelOffset->x, 0.1f, 1e-4f);
    gpu.frame (list, 2.0f);
    EXPECT_EQ (box.painter->paints.load(), 2);

    box.markNeedsRedraw();
    // The fresh list also moves the box back to (0, 0), but a move alone would not paint in its
    // first frame. The third paint therefore comes from the redraw request.
    gpu.frame (listOf (root), 2.0f);
    EXPECT_EQ (box.painter->paints.load(), 3);
}

TEST (XQVRenderTree, ColouredPixelArrivesUnswapped)
{
    if (! haveGL())
        GTEST_SKIP() << "no OpenGL context (run under xvfb-run)";

    Component root;
    root.setBounds (0, 0, 32, 32);
    Box box (0xffc8280a); // R 200, G 40, B 10
    box.setBounds (4, 4, 16, 16);
    root.addAndMakeVisible (box);
    Compositor gpu (32, 32);
    gpu.frame (listOf (root), 1.0f);

    // Three different channel values make a mix-up visible: with red and blue swapped this pixel
    // would read 10, 40, 200. The two transparent pixels lie outside the box, which spans 4 to 20.
    const auto p = gpu.at (10, 10);
    EXPECT_NEAR (p[0], 200, 1);
    EXPECT_NEAR (p[1], 40, 1);
    EXPECT_NEAR (p[2], 10, 1);
    EXPECT_EQ (p[3], 255);
    EXPECT_EQ (gpu.at (2, 2)[3], 0);
    EXPECT_EQ (gpu.at (25, 10)[3], 0);
}

TEST (XQVRenderTree, TranslucentSubtreeFadesAsOneThroughARenderTarget)
{
    if (! haveGL())
        GTEST_SKIP() << "no OpenGL context (run under xvfb-run)";

    Component root;
    root.setBounds (0, 0, 40, 40);
    Box parent (0xff0000ff);
    parent.setBounds (0, 0, 20, 20);
    root.addAndMakeVisible (parent);
    Box child (0xffff0000);
    child.setBounds (5, 5, 10, 10);
    parent.addAndMakeVisible (child);
    Compositor gpu (40, 40);
    auto& s = *parent.getScaffold();

    gpu.frame (listOf (root), 1.0f);
    // An opaque subtree is composed directly and needs no intermediate target.
    EXPECT_EQ (s.renderTarget.lock(), nullptr);

    parent.setAlpha (0.5f);
    gpu.frame (listOf (root), 1.0f);
    auto target = s.renderTarget.lock();
    ASSERT_NE (target, nullptr);
    const auto tex = s.texture.lock();
    EXPECT_EQ (target->width, (float) tex->width);
    EXPECT_EQ (target->height, (float) tex->height);

    // The child replaces the parent where it covers it, and the pair is then halved:
    // not the child blended over a half-transparent parent.
    const auto over = gpu.at (10, 10), beside = gpu.at (2, 2);
    const float a = 128.0f;
    EXPECT_NEAR (over[0], a, 3);
    EXPECT_NEAR (over[2], 0, 3);
    EXPECT_NEAR (over[3], a, 3);
    EXPECT_NEAR (beside[2], a, 3);
    EXPECT_NEAR (beside[3], a, 3);

    parent.setAlpha (1.0f);
    gpu.frame (listOf (root), 1.0f);
    // The local variable still holds the target, so null here means that the scaffold dropped its
    // own reference.
    EXPECT_EQ (s.renderTarget.lock(), nullptr);
    EXPECT_EQ (gpu.at (10, 10)[3], 255);
}

TEST (XQVRenderTree, GpuComposeMatchesTheRasterReference)
{
    if (! haveGL())
        GTEST_SKIP() << "no OpenGL context (run under xvfb-run)";

    // Combines a smooth edge with a half-transparent rectangle, so both edge coverage and blending
    // are compared. It never touches the scaffold, which is why the reference below can paint with
    // a null one.
    struct Disc final : XQVSkiaComponent::PainterBase
    {
        using PainterBase::PainterBase;
        void paint (SkCanvas* c) override
        {
            SkPaint p;
            p.setAntiAlias (true);
            p.setColor (0xff3388ff);
            c->drawCircle (12, 12, 9, p);
            p.setColor (0x80ff8800);
            c->drawRect (SkRect::MakeXYWH (4, 14, 16, 6), p);
        }
    };

    Component root;
    root.setBounds (0, 0, 48, 48);
    XQVComponent comp;
    comp.setBounds (8, 8, 24, 24);
    root.addAndMakeVisible (comp);
    comp.setPainter (std::make_shared<Disc> (comp.getScaffold().get(), 0));
    Compositor gpu (48, 48);
    gpu.frame (listOf (root), 1.0f);

    // Same size, channel order and premultiplied alpha as the pixels read back, so the two buffers
    // compare byte by byte.
    std::vector<uint8_t> ref (48 * 48 * 4, 0);
    auto surface = SkSurface::MakeRasterDirect (SkImageInfo::Make (48, 48, kRGBA_8888_SkColorType, kPremul_SkAlphaType), ref.data(), 48 * 4);
    auto* canvas = surface->getCanvas();
    // Takes the place of the component's position, which the GL path gets from the snapshot.
    canvas->translate (8, 8);
    Disc (nullptr, 0).paint (canvas);

    int worst = 0;
    for (size_t i = 0; i < ref.size(); ++i)
        worst = std::max (worst, std::abs ((int) ref[i] - (int) gpu.pixels[i]));
    // The largest difference in any channel may be 2 of 255, which leaves room for rounding on the
    // two paths.
    EXPECT_LE (worst, 2);
}

TEST (XQVRenderTree, ScrollingChangesTheClipAndRepaints)
{
    if (! haveGL())
        GTEST_SKIP() << "no OpenGL context (run under xvfb-run)";

    Component root;
    root.setBounds (0, 0, 64, 64);
    Component viewport;
    viewport.setBounds (0, 0, 40, 40);
    root.addAndMakeVisible (viewport);
    Box content;
    content.setBounds (0, 30, 20, 20);
    viewport.addAndMakeVisible (content);
    Compositor gpu (64, 64);

    auto list = listOf (root);
    ASSERT_EQ (list.size(), 1u);
    // The viewport ends at y = 40 and the content starts at 30, so 10 of its 20 rows are visible.
    // Moved to 25, it shows 15.
    EXPECT_EQ (list[0].snapshot.clip, Rectangle<float> (0, 0, 20, 10));
    gpu.frame (list, 1.0f);
    EXPECT_EQ (content.painter->paints.load(), 1);
    EXPECT_EQ (gpu.at (5, 35)[3], 255);
    EXPECT_EQ (gpu.at (5, 45)[3], 0); // clipped by the viewport

    gpu.frame (listOf (root), 1.0f);
    EXPECT_EQ (content.painter->paints.load(), 1);

    content.setTopLeftPosition (0, 25);
    list = listOf (root);
    EXPECT_EQ (list[0].snapshot.clip, Rectangle<float> (0, 0, 20, 15));
    gpu.frame (list, 1.0f);
    // A move alone would slide the old texture, so this immediate paint is due to the changed
    // clip: the rows that came into view were not in the old texture.
    EXPECT_EQ (content.painter->paints.load(), 2);
}

TEST (XQVRenderTree, ComponentWithoutPainterIsTransparent)
{
    if (! haveGL())
        GTEST_SKIP() << "no OpenGL context (run under xvfb-run)";

    Component root;
    root.setBounds (0, 0, 32, 32);
    XQVComponent bare;
    bare.setBounds (0, 0, 16, 16);
    root.addAndMakeVisible (bare);
    Compositor gpu (32, 32);
    const auto list = listOf (root);
    // A component without a painter is still listed and still gets a texture, which has to come
    // out fully transparent.
    ASSERT_EQ (list.size(), 1u);
    gpu.frame (list, 1.0f);
    EXPECT_NE (bare.getScaffold()->texture.lock(), nullptr);
    EXPECT_EQ (gpu.at (8, 8)[3], 0);
}
