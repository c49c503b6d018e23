/*
 * Tests a scroll bar by itself, then a viewport that shows such bars when its content needs them.
 * The bar clamps each requested range to its limits, derives its thumb from the result and signals
 * the new start. In the viewport the content's position is the negative of the bars' starts, and a
 * change made through either the bar or the wheel must leave both in step. Input arrives in two
 * ways: through the window, as a user's mouse would, or as hand-built events passed straight to a
 * control. Wheel events that the viewport can't use are expected at its parent.
 */
#include "WidgetHarness.h"

#include "framework/controls/XQVScrollBar.h"
#include "framework/controls/XQVViewport.h"

#include <gtest/gtest.h>

using namespace juce;
using corvane::test::WidgetEditor;

namespace
{
struct Scrolls : XQVSignals::Trackable
{
    explicit Scrolls (XQVScrollBar& b)
    {
        // The lambda captures this, so the recorder must not move or be copied while connected.
        // The test declares it after the bar, so it is destroyed first.
        b.scrolledSignal.connect (this, [this] (XQVScrollBar*, double start) { starts.push_back (start); });
    }
    std::vector<double> starts;
};

MouseWheelDetails wheel (float dx, float dy)
{
    // The braces clear the remaining fields, so the wheel is neither reversed, smooth nor
    // inertial, and only the deltas matter.
    MouseWheelDetails w {};
    w.deltaX = dx;
    w.deltaY = dy;
    return w;
}

/** A viewport in an editor window, with content of a given size. */
struct View
{
    // The window is 40 larger each way and the viewport sits at (20, 20), which leaves a margin of
    // 20 all round. The viewport itself has exactly the size w x h that the expected numbers are
    // based on.
    View (int w, int h, int contentW, int contentH) : window (w + 40, h + 40)
    {
        viewport = std::make_shared<XQVViewport>();
        window.add (viewport, { 20, 20, w, h });
        content = std::make_shared<Component>();
        content->setSize (contentW, contentH);
        // The content has its size before it is handed over, so the first layout already decides
        // the bars from the final size.
        viewport->setViewedComponent (content);
    }

    bool horizontal() { return viewport->getHorizontalScrollBar().isVisible(); }
    bool vertical() { return viewport->getVerticalScrollBar().isVisible(); }

    WidgetEditor window;
    std::shared_ptr<XQVViewport> viewport;
    // Shared with the test, so the content can still be inspected after the viewport has let go of
    // it.
    std::shared_ptr<Component> content;
};
}

TEST (XQVScrollBar, RangesClampAndHideWhenEverythingFits)
{
    XQVScrollBar bar (true);
    bar.setBounds (0, 0, 8, 100);
    Scrolls s (bar);
    bar.setRangeLimits (0, 50);
    // The request is cut to 0 to 50 before it is stored, so range and total are equal and the bar
    // stays hidden despite setVisible (true).
    bar.setCurrentRange (0, 100);
    bar.setVisible (true);
    EXPECT_FALSE (bar.isVisible()) << "the visible range covers it all";
    EXPECT_EQ (bar.getCurrentRange(), Range<double> (0, 50));

    // Longer than the total: the total. A start past the end: pulled back.
    bar.setRangeLimits (0, 400);
    // The result tells whether the stored range changed, not whether the request was met in full:
    // 0 to 50 becomes 0 to 400, hence true.
    EXPECT_TRUE (bar.setCurrentRange (0, 1000));
    EXPECT_EQ (bar.getCurrentRange(), Range<double> (0, 400));
    EXPECT_FALSE (bar.isVisible());
    EXPECT_TRUE (bar.setCurrentRange (390, 490));
    // The length of 100 is kept and the start gives way: 400 - 100 = 300.
    EXPECT_EQ (bar.getCurrentRange(), Range<double> (300, 400));
    // No new setVisible() call was needed. The earlier request still stands, and the bar appears
    // once its range no longer covers the total.
    EXPECT_TRUE (bar.isVisible());
    EXPECT_FALSE (bar.setCurrentRange (300, 400)) << "unchanged";
    // Listeners get the clamped start, 300, and not the 390 that was asked for.
    EXPECT_EQ (s.starts.back(), 300.0);

    bar.setVisible (false);
    EXPECT_FALSE (bar.isVisible());
    // A maximum below the minimum is raised to it.
    bar.setRangeLimits (10, 5);
    EXPECT_EQ (bar.getRangeLimit(), Range<double> (10, 10));
}

TEST (XQVScrollBar, ThumbGeometry)
{
    struct Row
    {
        int length, thumbArea;
        // Both are out of a total of 1000, so a visible 250 means a quarter of the bar.
        double visible, start;
        // With 100 pixels, a visible 250 gives a thumb of 25; start 750 is the last possible one,
        // so the thumb sits at 100 - 25 = 75. A visible 50 would give 5 and is raised to 16, so
        // the last start, 950, maps to 84 and not 95. The start is scaled over the free pixels,
        // which keeps a raised thumb inside the bar.
        int thumbStart, thumbSize;
    };
    // 8 thick: no thumb area below 2 x 8 + 32 = 48 pixels (then the size formula
    // gives min (16, 0 - 1), and nothing is drawn); thumbs never shorter than 16
    // while the area allows.
    const Row rows[] {
        { 40, 0, 100, 0, 20, -1 },
        { 48, 48, 100, 0, 0, 16 },
        { 100, 100, 250, 0, 0, 25 },
        { 100, 100, 250, 750, 75, 25 },
        { 100, 100, 50, 0, 0, 16 },
        { 100, 100, 50, 950, 84, 16 },
        { 100, 100, 500, 250, 25, 50 },
    };
    for (const auto& r : rows)
    {
        XQVScrollBar bar (true);
        bar.setRangeLimits (0, 1000);
        bar.setCurrentRange (r.start, r.start + r.visible);
        // Set after the range, so the thumb has to be worked out again from the new length.
        bar.setBounds (0, 0, 8, r.length);
        const auto g = bar.getGeometry();
        EXPECT_EQ (g.thumbAreaSize, r.thumbArea) << r.length << " " << r.visible;
        EXPECT_EQ (g.thumbStart, r.thumbStart) << r.length << " " << r.visible << " " << r.start;
        EXPECT_EQ (g.thumbSize, r.thumbSize) << r.length << " " << r.visible;
        // The painter reports a geometry of its own, which must match the bar's after the last
        // change or the thumb would be drawn away from where it is grabbed.
        const auto painted = bar.getPainter()->getGeometry();
        EXPECT_EQ (painted.thumbStart, g.thumbStart);
        EXPECT_EQ (painted.thumbSize, g.thumbSize);
    }

    EXPECT_EQ (XQVScrollBar::Painter::thumbColour (0xff737373, false), 0xff737373u);
    // Each colour channel moves a fifth of the way to white, so 0x73 (115) becomes 0x8f (143). The
    // alpha of 0x80 is left as it was.
    EXPECT_EQ (XQVScrollBar::Painter::thumbColour (0x80737373, true), 0x808f8f8fu); // 255 - 140 x 0.8 = 143
}

TEST (XQVScrollBar, PagingDraggingAndTheWheel)
{
    WidgetEditor window (100, 240);
    auto bar = std::make_shared<XQVScrollBar> (true);
    window.add (bar, { 10, 10, 8, 200 });
    bar->setRangeLimits (0, 1000);
    bar->setCurrentRange (0, 100);
    bar->setVisible (true);
    bar->singleStepSize = 16;
    ASSERT_TRUE (bar->isVisible());
    // 100 of 1000 visible on 200 pixels gives 20, which leaves 180 pixels for the thumb to travel.
    EXPECT_EQ (bar->getGeometry().thumbSize, 20);

    // A press after the thumb pages forward, before it back.
    window.clickAt ({ 14, 10 + 150 });
    EXPECT_EQ (bar->getCurrentRange(), Range<double> (100, 200));
    // After the page forward the thumb starts at 100 / 900 * 180 = 20, so a press 1 pixel down
    // lies before it.
    window.clickAt ({ 14, 10 + 1 });
    EXPECT_EQ (bar->getCurrentRange(), Range<double> (0, 100));

    // Dragging the thumb by 18 pixels of the 180 free moves a tenth of the 900 free.
    window.dragThrough ({ { 14, 10 + 5 }, { 14, 10 + 14 }, { 14, 10 + 23 } });
    // Movement counts from the press, 5 pixels into the thumb: 23 - 5 = 18 pixels. The thumb must
    // not jump to put its edge under the pointer.
    EXPECT_NEAR (bar->getCurrentRange().getStart(), 90.0, 1e-9);
    EXPECT_NEAR (bar->getCurrentRange().getLength(), 100.0, 1e-9);

    // A wheel notch of 0.05 (0.5 raised to 1) moves one step towards the start.
    bar->mouseWheelMove ({ Desktop::getInstance().getMainMouseSource(), {}, {}, 0, 0, 0, 0, 0, bar.get(), bar.get(), Time(), {}, Time(), 1, false },
                         wheel (0, 0.05f));
    EXPECT_NEAR (bar->getCurrentRange().getStart(), 74.0, 1e-9);
    bar->mouseWheelMove ({ Desktop::getInstance().getMainMouseSource(), {}, {}, 0, 0, 0, 0, 0, bar.get(), bar.get(), Time(), {}, Time(), 1, false },
                         wheel (0, -0.3f));
    // 0.3 makes 3 steps of 16, and the negative sign moves towards the end: 74 + 48 = 122. The
    // tolerance is wider because 0.3f is not exact.
    EXPECT_NEAR (bar->getCurrentRange().getStart(), 74.0 + 3 * 16, 1e-6);

    // The mouse over the bar lightens its thumb.
    window.mouseMoveTo ({ 14, 100 });
    EXPECT_TRUE (bar->getPainter()->mouseOver.load());
    window.mouseMoveTo ({ 60, 100 });
    EXPECT_FALSE (bar->getPainter()->mouseOver.load());
}

TEST (XQVViewport, BarsAppearByContentSize)
{
    // A 200 x 100 viewport: bars 8 thick take room from the content area, which
    // can make the other bar necessary too.
    struct Row
    {
        int contentW, contentH;
        bool horizontal, vertical;
    };
    // Content that fits exactly needs no bar. One bar brings in the other only if the 8 pixels it
    // takes are missed: 300 x 95 doesn't fit in the 92 left down, but 300 x 90 does and keeps a
    // single bar.
    const Row rows[] {
        { 150, 80, false, false },
        { 200, 100, false, false },
        { 201, 80, true, false },
        { 150, 101, false, true },
        { 195, 150, true, true },  // the vertical bar leaves 192 across
        { 300, 95, true, true },   // the horizontal bar leaves 92 down
        { 300, 90, true, false },
        { 300, 300, true, true },
    };
    for (const auto& r : rows)
    {
        View v (200, 100, r.contentW, r.contentH);
        EXPECT_EQ (v.horizontal(), r.horizontal) << r.contentW << " x " << r.contentH;
        EXPECT_EQ (v.vertical(), r.vertical) << r.contentW << " x " << r.contentH;
        EXPECT_EQ (v.content->getPosition(), Point<int> (0, 0));
    }

    // Smaller than 9 pixels either way: never a bar.
    View tiny (8, 100, 500, 500);
    EXPECT_FALSE (tiny.horizontal());
    EXPECT_FALSE (tiny.vertical());

    View off (200, 100, 500, 500);
    off.viewport->showVerticalScrollbar = false;
    // The flag is a plain field, so the layout has to be run by hand for it to take effect.
    off.viewport->updateLayout();
    EXPECT_TRUE (off.horizontal());
    EXPECT_FALSE (off.vertical());
}

TEST (XQVViewport, ScrollingMovesTheContentWithinItsLimits)
{
    // The vertical bar leaves 192 across, enough for 190, so only the vertical direction scrolls.
    // Its furthest view position is 500 - 100 = 400.
    View v (200, 100, 190, 500);
    ASSERT_TRUE (v.vertical());
    ASSERT_FALSE (v.horizontal());
    // Takes a view position and returns where the content must go, with the sign turned and the
    // result limited: 1000 down becomes -400, and positions before the start become 0.
    EXPECT_EQ (v.viewport->viewPositionToContentPosition ({ 0, 1000 }), Point<int> (0, -400));
    EXPECT_EQ (v.viewport->viewPositionToContentPosition ({ -50, -50 }), Point<int> (0, 0));

    // The bar drives the content.
    v.viewport->getVerticalScrollBar().setCurrentRange (150.4, 250.4);
    // The content sits on whole pixels, so a start of 150.4 puts it at -150.
    EXPECT_EQ (v.content->getY(), -150);
    EXPECT_EQ (v.viewport->getVisibleArea().getY(), 150);

    // One wheel notch of 0.05 scrolls 11 pixels (0.05 x 224 = 11.2) back.
    v.window.mouseMoveTo ({ 100, 60 });
    v.window.peer().handleMouseWheel (MouseInputSource::InputSourceType::mouse, { 100, 60 }, Time::currentTimeMillis(), wheel (0, 0.05f));
    EXPECT_EQ (v.content->getY(), -139);
    // The bar follows the content to the whole pixel, 150 - 11 = 139.
    EXPECT_EQ (v.viewport->getVerticalScrollBar().getCurrentRange().getStart(), 139);
    // Far down, it stops at the end.
    v.window.peer().handleMouseWheel (MouseInputSource::InputSourceType::mouse, { 100, 60 }, Time::currentTimeMillis(), wheel (0, -5.0f));
    // The wheel asks for 5 x 224 = 1120 pixels, far more than the 261 left.
    EXPECT_EQ (v.content->getY(), -400);

    // Content that shrinks to fit hides the bars and returns to (0, 0).
    v.content->setSize (150, 90);
    // updateLayout() is not called here: the viewport has to notice the resize of its content by
    // itself.
    EXPECT_FALSE (v.vertical());
    EXPECT_FALSE (v.horizontal());
    EXPECT_EQ (v.content->getPosition(), Point<int> (0, 0));

    // A new content replaces the old, from view position (0, 0).
    auto other = std::make_shared<Component>();
    other->setBounds (30, 30, 600, 50);
    v.viewport->setViewedComponent (other);
    EXPECT_EQ (v.content->getParentComponent(), nullptr);
    // The new content was placed at (30, 30) on purpose, to show that its own position is not
    // kept.
    EXPECT_EQ (other->getPosition(), Point<int> (0, 0));
    EXPECT_TRUE (v.horizontal());
}

TEST (XQVViewport, WheelGoesToTheParentWhenNothingScrolls)
{
    // Counts the wheel events that reach it and does nothing else with them, so wheels is exactly
    // the number the viewport passed on.
    struct Parent : XQVComponent
    {
        void mouseWheelMove (const MouseEvent&, const MouseWheelDetails&) override { ++wheels; }
        int wheels = 0;
    };
    WidgetEditor window (240, 140);
    auto parent = std::make_shared<Parent>();
    window.add (parent, { 0, 0, 240, 140 });
    auto viewport = std::make_shared<XQVViewport>();
    viewport->setBounds (20, 20, 200, 100);
    // Adding by reference gives the parent no ownership; the shared pointer in the test keeps the
    // viewport alive.
    parent->addAndMakeVisible (*viewport);
    auto content = std::make_shared<Component>();
    content->setSize (100, 50);
    viewport->setViewedComponent (content);

    const MouseEvent e (Desktop::getInstance().getMainMouseSource(), {}, {}, 0, 0, 0, 0, 0, viewport.get(), viewport.get(),
                        Time(), {}, Time(), 1, false);
    viewport->mouseWheelMove (e, wheel (0, 1));
    EXPECT_EQ (parent->wheels, 1) << "no bar visible";

    // Now taller than the viewport, so the vertical bar shows. From here on, a wheel event that is
    // passed on has some other reason than a missing bar.
    content->setSize (100, 500);
    const MouseEvent ctrl (Desktop::getInstance().getMainMouseSource(), {}, ModifierKeys::ctrlModifier, 0, 0, 0, 0, 0,
                           viewport.get(), viewport.get(), Time(), {}, Time(), 1, false);
    viewport->mouseWheelMove (ctrl, wheel (0, -1));
    EXPECT_EQ (parent->wheels, 2) << "Ctrl: zooming belongs to the parent";
    EXPECT_EQ (content->getY(), 0);
    viewport->mouseWheelMove (e, wheel (0, 1));
    EXPECT_EQ (parent->wheels, 3) << "already at the top";
    viewport->mouseWheelMove (e, wheel (0, -1));
    EXPECT_EQ (parent->wheels, 3);
    // One full delta of -1 moves 224 pixels. The viewport used the event itself, so the parent's
    // count stayed at 3.
    EXPECT_EQ (content->getY(), -224);
}
