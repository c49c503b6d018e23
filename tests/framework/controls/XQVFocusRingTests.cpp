/*
 * Checks a dashed keyboard focus ring from its data record to its pixels. A widget fills the
 * record from its bounds, static functions turn it into a path and dash lengths, a painter strokes
 * them while advancing a phase, and a parent overlay copies the focused widget's record to that
 * painter. The geometry tests call the static functions directly, the pixel tests paint into a
 * memory buffer, and the last two tests drive the overlay, first through real focus changes and
 * then by handing it records.
 */
#include "WidgetHarness.h"

#include "framework/controls/XQVFocusRing.h"
#include "framework/controls/XQVFocusRingParent.h"
#include "platform/skia/SkPathMeasure.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace juce;
using corvane::test::WidgetEditor;

namespace
{
/** A focusable widget with a ring around its whole area. */
struct Focusable : XQVComponent, XQVFocusRing
{
    explicit Focusable (int id) : XQVFocusRing (id) { setWantsKeyboardFocus (true); }

    // JUCE calls this when the size changes, not on a move alone, and the rectangle is in local
    // coordinates, so moving the widget leaves its record as it was.
    void resized() override { setFocusRing (getLocalBounds().toFloat(), 3.0f, 0xff3388ffu); }
};

/** Focusable, but without a ring (like a text field). */
struct PlainField : XQVComponent
{
    PlainField() { setWantsKeyboardFocus (true); }
};

// Every call paints into a fresh transparent buffer, so the only thing carried from one call to
// the next is the painter's own state, such as its phase.
std::vector<uint8_t> paintRing (XQVFocusRingParent::Painter& painter, int w, int h)
{
    std::vector<uint8_t> px ((size_t) w * (size_t) h * 4, 0);
    // The surface draws straight into px without a copy, so the row stride must be exactly w * 4
    // bytes and px must outlive the surface.
    auto surface = SkSurface::MakeRasterDirect (SkImageInfo::Make (w, h, kRGBA_8888_SkColorType, kPremul_SkAlphaType), px.data(), (size_t) w * 4);
    painter.paint (surface->getCanvas());
    return px;
}

int maxAlpha (const std::vector<uint8_t>& px)
{
    int m = 0;
    // Alpha is the fourth byte of each RGBA pixel, hence the start at 3 and the stride of 4. An
    // empty buffer gives 0.
    for (size_t i = 3; i < px.size(); i += 4)
        m = std::max (m, (int) px[i]);
    return m;
}

XQVFocusRing::Data ringOf (int style, float w, float h, float radius)
{
    // Position, dash, gap, outset, stroke width and colour keep the record's defaults; tests that
    // look at pixels set the colour channels they need.
    XQVFocusRing::Data d (5);
    d.style = style;
    d.width = w;
    d.height = h;
    d.cornerRadius = radius;
    d.visible = true;
    return d;
}
}

TEST (XQVFocusRing, RecordDefaultsAndSetFocusRing)
{
    const XQVFocusRing::Data empty;
    EXPECT_EQ ((int) empty.id, -1);
    EXPECT_FLOAT_EQ (empty.dashLength, 4.0f);
    EXPECT_FLOAT_EQ (empty.gapLength, 3.0f);
    EXPECT_FLOAT_EQ (empty.outset, 3.0f);
    EXPECT_FLOAT_EQ (empty.strokeWidth, 2.0f);
    EXPECT_FALSE (empty.visible);
    EXPECT_EQ ((int) empty.style, 0);
    EXPECT_TRUE (empty.transform.get().isIdentity());

    // Box styles keep y; line styles sit one pixel higher.
    struct Row
    {
        int style;
        float y;
    };
    for (const auto row : { Row { 0, 10.0f }, Row { 2, 10.0f }, Row { 3, 9.0f }, Row { 1, 9.0f } })
    {
        XQVFocusRing ring (42);
        // The style has to be set before setFocusRing, which reads it to decide whether y moves:
        // 10 stays 10 for styles 0 and 2 and becomes 9 for 3 and 1.
        ring.ringData->style = row.style;
        // The colour is packed as ARGB and stored as RGBA floats: 0x80 is the alpha, about 0.502,
        // and 0x33 the blue, 51 / 255 = 0.2.
        ring.setFocusRing ({ 4.0f, 10.0f, 30.0f, 12.0f }, 2.5f, 0x80ff0033u);
        const auto& d = *ring.ringData;
        EXPECT_EQ ((int) d.id, 42);
        EXPECT_FLOAT_EQ (d.x, 4.0f);
        EXPECT_FLOAT_EQ (d.y, row.y) << row.style;
        EXPECT_FLOAT_EQ (d.width, 30.0f);
        EXPECT_FLOAT_EQ (d.height, 12.0f);
        EXPECT_FLOAT_EQ (d.cornerRadius, 2.5f);
        EXPECT_FLOAT_EQ (d.colour[0], 1.0f);
        EXPECT_FLOAT_EQ (d.colour[1], 0.0f);
        EXPECT_FLOAT_EQ (d.colour[2], 0x33 / 255.0f);
        EXPECT_FLOAT_EQ (d.colour[3], 0x80 / 255.0f);
        EXPECT_TRUE (d.visible);
    }
}

TEST (XQVFocusRing, DashesStretchToWholePeriods)
{
    // L from geometry alone; n = round (L / 7), s = L / (7n): dash 4s on, gap 3s off.
    constexpr float pi = MathConstants<float>::pi;
    struct Row
    {
        const char* what;
        XQVFocusRing::Data ring;
        float length; // the path's length worked out by hand
    };
    // In the rounded row, four corners of radius 7 take 8 * 7 = 56 off the straight 192 and add
    // one full circle of about 43.98, which leaves about 179.98.
    const Row rows[] {
        { "square rectangle 40x20, outset 3", ringOf (0, 40, 20, 0), 2 * (46 + 26) },
        { "rounded 60x24 r4: corners of radius r + o", ringOf (0, 60, 24, 4), 2 * (66 + 30) - 8 * 7 + 2 * pi * 7 },
        { "two lines: the first contour, width + o", ringOf (3, 50, 10, 0), 53 },
        { "underline of width 33", ringOf (1, 33, 0, 0), 33 },
        { "diagonal line 30x40", ringOf (7, 30, 40, 0), 50 },
    };

    for (const auto& row : rows)
    {
        const auto path = XQVFocusRingParent::Painter::ringPath (row.ring, {});
        // getLength covers the current contour only, so the two-line style measures 53 and not the
        // sum of both lines.
        SkPathMeasure measure (path, false, 1.0f);
        const float L = measure.getLength();
        EXPECT_NEAR (L, row.length, row.length * 0.002f) << row.what;

        // For the underline, 33 / 7 = 4.71 rounds to 5 periods and s = 33 / 35 = 0.943, giving
        // dashes of 3.77 and gaps of 2.83.
        const float n = std::round (row.length / 7.0f);
        const float s = row.length / (n * 7.0f);
        const auto d = XQVFocusRingParent::Painter::stretchedDashes (row.ring, L, -0.25f);
        EXPECT_NEAR (d.on, 4.0f * s, 0.01f) << row.what;
        EXPECT_NEAR (d.off, 3.0f * s, 0.01f) << row.what;
        // The phase goes in as a fraction of a period and comes out in path units: a quarter of
        // the underline's 6.6 period is -1.65.
        EXPECT_NEAR (d.phase, -0.25f * 7.0f * s, 0.01f) << row.what;
        // A whole number of periods fills the path.
        const float periods = L / (d.on + d.off);
        EXPECT_NEAR (periods, std::round (periods), 1e-3f) << row.what;
    }

    // Shorter than half a period: no whole period, no dashes.
    EXPECT_EQ (XQVFocusRingParent::Painter::stretchedDashes (ringOf (1, 3, 0, 0), 3.0f, 0).on, 0.0f);
}

TEST (XQVFocusRing, BracketStyleOpensToTheLeft)
{
    auto ring = ringOf (2, 40, 20, 5);
    // The second argument is an origin added to the ring's own position, which leaves room for the
    // outset on the left and top.
    const auto path = XQVFocusRingParent::Painter::ringPath (ring, { 8, 8 });
    const auto b = path.computeTightBounds();
    // From x0 to the right edge plus the outset, outset above and below.
    EXPECT_NEAR (b.fLeft, 8.0f, 1e-4f);
    EXPECT_NEAR (b.fRight, 8.0f + 40.0f + 3.0f, 1e-4f);
    EXPECT_NEAR (b.fTop, 8.0f - 3.0f, 1e-4f);
    EXPECT_NEAR (b.fBottom, 8.0f + 20.0f + 3.0f, 1e-4f);
    SkPoint last;
    ASSERT_TRUE (path.getLastPt (&last));
    EXPECT_FLOAT_EQ (last.fX, 8.0f); // open: it ends back at the left
    EXPECT_FLOAT_EQ (last.fY, 31.0f);
}

TEST (XQVFocusRing, PainterDrawsOnlyVisibleRingsAtReducedAlpha)
{
    XQVSkiaComponent::Scaffold scaffold;
    XQVFocusRingParent::Painter painter (&scaffold);
    painter.ring = ringOf (0, 40, 20, 3);
    painter.ring.visible = false;
    EXPECT_EQ (maxAlpha (paintRing (painter, 60, 40)), 0);
    EXPECT_FLOAT_EQ (painter.phase, 0.0f); // nothing drawn, nothing advanced

    painter.ring.visible = true;
    for (int i = 0; i < 4; ++i)
        painter.ring.colour[i] = 1.0f;
    // Full alpha gives 255 × 0.65 = 165.75, hence the 166 expected below.
    const auto px = paintRing (painter, 60, 40);
    // Opaque white at alpha × 0.65.
    EXPECT_NEAR (maxAlpha (px), 166, 2);
    EXPECT_NEAR (painter.phase, -1.0f / 90.0f, 1e-6f);

    // Dashed: along the top edge (y = 8 - 3) some pixels are drawn and some not.
    int on = 0, off = 0;
    // With the outset the ring spans x 5 to 51 and its corners have radius 6, so x 11 to 44 is the
    // straight part. The threshold of 80 is about half the full alpha, which sorts the soft dash
    // ends to one side or the other.
    for (int x = 8 + 3; x < 8 + 37; ++x)
        (px[(size_t) ((5 * 60 + x) * 4 + 3)] > 80 ? on : off)++;
    EXPECT_GT (on, 8);
    EXPECT_GT (off, 4);

    // With the one visible paint above this makes 45 steps of 1/90, half a period. The hidden
    // paint did not count.
    for (int i = 0; i < 44; ++i)
        paintRing (painter, 60, 40);
    EXPECT_NEAR (painter.phase, -0.5f, 1e-4f);
    // The 90th step completes the period. Rounding can leave the sum just short of the wrap or
    // just past it, so a range is checked instead of exactly 0.
    for (int i = 0; i < 45; ++i)
        paintRing (painter, 60, 40);
    EXPECT_LE (painter.phase, 0.0f);
    EXPECT_GT (painter.phase, -1.0f / 90.0f); // wrapped, within one step of 0
}

TEST (XQVFocusRing, TransformIsAppliedToTheCanvas)
{
    XQVSkiaComponent::Scaffold scaffold;
    XQVFocusRingParent::Painter painter (&scaffold);
    painter.ring = ringOf (1, 20, 0, 0);
    painter.ring.y = 4.0f;
    // Only alpha is set because only alpha is read back.
    painter.ring.colour[3] = 1.0f;
    painter.ring.transform = AffineTransform::translation (0.0f, 20.0f);
    const auto px = paintRing (painter, 60, 60);
    auto alphaAt = [&] (int x, int y) { return (int) px[(size_t) ((y * 60 + x) * 4 + 3)]; };
    int moved = 0, unmoved = 0;
    // Taking the maximum along the whole line keeps the result independent of where the gaps fall.
    for (int x = 8; x < 28; ++x)
    {
        moved = std::max (moved, alphaAt (x, 8 + 4 + 20));
        unmoved = std::max (unmoved, alphaAt (x, 8 + 4));
    }
    EXPECT_GT (moved, 60);
    EXPECT_EQ (unmoved, 0);
}

TEST (XQVFocusRingParent, FollowsTheFocusAndGrowsByItsMargin)
{
    WidgetEditor editor (300, 200);
    auto a = std::make_shared<Focusable> (1);
    auto b = std::make_shared<Focusable> (2);
    auto plain = std::make_shared<PlainField>();
    editor.add (a, { 20, 30, 60, 24 });
    editor.add (b, { 150, 100, 80, 40 });
    editor.add (plain, { 20, 150, 100, 20 });
    auto& ring = *editor.ringParent;

    // Both start as true, so the false results must have been written by the call.
    bool self = true, children = true;
    ring.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    EXPECT_FALSE (ring.getWantsKeyboardFocus());

    editor.frame();
    EXPECT_EQ (ring.getFocusedRing(), nullptr);
    EXPECT_FALSE (ring.updateFrame (false)); // nothing focused, nothing changed

    a->grabKeyboardFocus();
    ASSERT_TRUE (a->hasKeyboardFocus (false));
    editor.frame();
    // The overlay hands out the widget's own record, compared here by pointer, while the painter
    // holds a separate copy compared by value.
    EXPECT_EQ (ring.getFocusedRing(), a->ringData);
    // The overlay is the widget's bounds grown by 8 on each side: 20 - 8 = 12, 30 - 8 = 22, 60 +
    // 16 = 76 and 24 + 16 = 40.
    EXPECT_EQ (ring.getBounds(), Rectangle<int> (12, 22, 76, 40));
    EXPECT_TRUE (ring.getPainter()->ring == *a->ringData);
    EXPECT_TRUE (ring.updateFrame (false)); // redrawn every frame while focused

    // The focused widget moves: the overlay stays where it was.
    a->setTopLeftPosition (40, 30);
    // Following the move would have put the left edge at 40 - 8 = 32.
    editor.frame();
    EXPECT_EQ (ring.getBounds(), Rectangle<int> (12, 22, 76, 40));

    b->grabKeyboardFocus();
    editor.frame();
    EXPECT_EQ (ring.getFocusedRing(), b->ringData);
    EXPECT_EQ (ring.getBounds(), Rectangle<int> (142, 92, 96, 56));
    EXPECT_EQ ((int) ring.getPainter()->ring.id, 2);

    // A field without a ring: the ring goes, the overlay stays put.
    plain->grabKeyboardFocus();
    editor.frame();
    EXPECT_EQ (ring.getFocusedRing(), nullptr);
    // Only the painter's copy is hidden.
    EXPECT_FALSE (ring.getPainter()->ring.visible);
    EXPECT_EQ (ring.getBounds(), Rectangle<int> (142, 92, 96, 56));
    // One redraw clears the old ring, then it rests.
    EXPECT_FALSE (ring.updateFrame (false));
}

TEST (XQVFocusRingParent, AnySingleFieldChangeMakesANewCopy)
{
    XQVFocusRingParent parent;
    auto base = ringOf (0, 40, 20, 2);
    parent.updateFocusRing (base);
    // A reference to the scaffold's own flag, so it can be cleared by hand before each update and
    // then shows whether that one call asked for a redraw.
    auto& redraw = parent.getScaffold()->redrawRequested;

    redraw = false;
    parent.updateFocusRing (base);
    EXPECT_FALSE (redraw.load()) << "an equal record is not copied";

    using Edit = std::function<void (XQVFocusRing::Data&)>;
    // Each edit touches a single field, down to one entry of the transform, so a comparison that
    // skipped one of these fields would fail under that field's name.
    const std::pair<const char*, Edit> edits[] {
        { "blue", [] (auto& d) { d.colour[2] = 0.5f; } },
        { "style", [] (auto& d) { d.style = 3; } },
        { "transform entry", [] (auto& d) { d.transform = AffineTransform (1, 0, 0, 0, 1, 0.25f); } },
        { "visible", [] (auto& d) { d.visible = false; } },
        { "outset", [] (auto& d) { d.outset = 2.0f; } },
        { "id", [] (auto& d) { d.id = 9; } },
    };
    for (const auto& [what, edit] : edits)
    {
        auto changed = base;
        edit (changed);
        redraw = false;
        parent.updateFocusRing (changed);
        EXPECT_TRUE (redraw.load()) << what;
        EXPECT_TRUE (parent.getPainter()->ring == changed) << what;
        // Restoring the base keeps the next edit one field away from what the parent holds. This
        // update raises the flag too, which is why the loop clears it just before the call under
        // test.
        parent.updateFocusRing (base);
    }
}
