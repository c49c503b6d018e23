/*
 * Scrolls by moving the content inside a clipping holder, so the content's position is the real
 * scroll state and lastVisibleArea a record of it. Bar signals and the wheel turn a view position
 * into a clamped content position and move the content. As a listener on the content, the viewport
 * answers each move or resize with updateLayout, which sizes the holder, sets the bars and
 * corrects the position if needed. That correction calls updateLayout again, until the position
 * already matches its clamped target.
 */
#include "framework/controls/XQVViewport.h"

#include <cmath>

namespace juce
{
XQVViewport::XQVViewport()
    : verticalBar (std::make_unique<XQVScrollBar> (true)), horizontalBar (std::make_unique<XQVScrollBar> (false))
{
    // Neither the holder nor the viewport takes clicks itself, only their children do, so a click
    // on an empty part reaches what lies behind.
    holder.setInterceptsMouseClicks (false, true);
    addAndMakeVisible (holder);
    addChildComponent (*verticalBar);
    addChildComponent (*horizontalBar);
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (false, true);
    verticalBar->scrolledSignal.connect (this, &XQVViewport::scrollBarMoved);
    horizontalBar->scrolledSignal.connect (this, &XQVViewport::scrollBarMoved);
    updateLayout();
}

XQVViewport::~XQVViewport()
{
    // The content is shared and may outlive the viewport, so it must lose both its listener and
    // its parent here.
    if (content != nullptr)
    {
        content->removeComponentListener (this);
        holder.removeChildComponent (content.get());
        content.reset();
    }
    removeAllChildren();
}

void XQVViewport::setViewedComponent (std::shared_ptr<Component> next)
{
    if (next == content)
        return;
    if (content != nullptr)
    {
        content->removeComponentListener (this);
        holder.removeChildComponent (content.get());
        content.reset();
    }
    content = std::move (next);
    if (content != nullptr)
    {
        content->setVisible (true);
        holder.addChildComponent (content.get());
        // Placed before the listener is attached, so this move triggers no layout; the
        // updateLayout call at the end covers it.
        content->setTopLeftPosition (viewPositionToContentPosition ({ 0, 0 }));
        content->removeComponentListener (this);
        content->addComponentListener (this);
    }
    updateLayout();
}

Point<int> XQVViewport::viewPositionToContentPosition (Point<int> view) const
{
    if (content == nullptr)
        return {};
    const auto b = content->getBoundsInParent();
    // With a holder 100 wide and content 300 wide, x stays within -200 to 0: view 250 gives -200
    // and view -5 gives 0. Content narrower than the holder is held at 0.
    const int x = std::max (std::min (0, holder.getWidth() - b.getWidth()), std::min (0, -view.x));
    const int y = std::max (std::min (0, holder.getHeight() - b.getHeight()), std::min (0, -view.y));
    Point<int> p (x, y);
    // The clamping uses bounds after the transform, but setTopLeftPosition takes a position before
    // it, so the point is mapped back.
    if (content->isTransformed())
        p = p.transformedBy (content->getTransform().inverted());
    return p;
}

void XQVViewport::moveContentTo (Point<int> view)
{
    if (content != nullptr)
        content->setTopLeftPosition (viewPositionToContentPosition (view));
}

void XQVViewport::updateLayout()
{
    const int W = getWidth(), H = getHeight();
    const bool room = W >= barThickness + 1 && H >= barThickness + 1;
    const bool canH = room && showHorizontalScrollbar, canV = room && showVerticalScrollbar;

    bool showH = false, showV = false;
    Rectangle<int> area (0, 0, W, H);
    if (content != nullptr)
    {
        const auto b = content->getBounds();
        if (! area.contains (b))
        {
            showH = canH && (b.getX() < 0 || b.getRight() > W);
            showV = canV && (b.getY() < 0 || b.getBottom() > H);
            if (showV)
                area.setWidth (W - barThickness);
            if (showH)
                area.setHeight (H - barThickness);
            if (! area.contains (b))
            {
                showH = showH || (canH && b.getRight() > area.getWidth());
                showV = showV || (canV && b.getBottom() > area.getHeight());
            }
        }
    }

    // The holder needs its new size before the clamping further down, which measures the content
    // against it.
    holder.setBounds (area);

    // The content's area as the holder sees it, transform included. Content at x = -40 means the
    // view starts at 40, hence the negated origin.
    const auto b = content != nullptr ? holder.getLocalArea (content.get(), content->getLocalBounds()) : Rectangle<int>();
    Point<int> origin (-b.getX(), -b.getY());

    horizontalBar->setBounds (0, area.getHeight(), area.getWidth(), barThickness);
    horizontalBar->setRangeLimits (0.0, b.getWidth());
    horizontalBar->setCurrentRange (origin.x, origin.x + area.getWidth());
    horizontalBar->singleStepSize = 16.0;
    // Once the content fits, its hidden bar could not scroll it back, so the offset returns to 0.
    // An axis whose bar is not allowed keeps its offset.
    if (canH && ! showH)
        origin.x = 0;

    verticalBar->setBounds (area.getWidth(), 0, barThickness, area.getHeight());
    verticalBar->setRangeLimits (0.0, b.getHeight());
    verticalBar->setCurrentRange (origin.y, origin.y + area.getHeight());
    verticalBar->singleStepSize = 16.0;
    if (canV && ! showV)
        origin.y = 0;

    horizontalBar->setVisible (showH);
    verticalBar->setVisible (showV);

    if (content != nullptr)
    {
        const auto target = viewPositionToContentPosition (origin);
        if (target != content->getPosition())
        {
            // The move comes back here through componentMovedOrResized.
            content->setTopLeftPosition (target);
            return;
        }
    }

    // Must be stored before the two calls below, because scrollBarMoved takes the other axis from
    // it. Content smaller than the holder limits the size to its own.
    lastVisibleArea = { origin.x, origin.y, std::min (b.getWidth() - origin.x, area.getWidth()),
                        std::min (b.getHeight() - origin.y, area.getHeight()) };

    scrollBarMoved (horizontalBar.get(), horizontalBar->getCurrentRange().getStart());
    scrollBarMoved (verticalBar.get(), verticalBar->getCurrentRange().getStart());
}

// A bar knows only its own axis, so the other coordinate comes from lastVisibleArea and stays as
// it was.
void XQVViewport::scrollBarMoved (XQVScrollBar* bar, double newStart)
{
    const int start = (int) std::round (newStart);
    Point<int> view;
    if (bar == horizontalBar.get())
        view = { start, lastVisibleArea.getY() };
    else if (bar == verticalBar.get())
        view = { lastVisibleArea.getX(), start };
    else
        return;
    moveContentTo (view);
}

void XQVViewport::componentMovedOrResized (Component&, bool, bool)
{
    updateLayout();
}

void XQVViewport::resized()
{
    updateLayout();
}

void XQVViewport::mouseWheelMove (const MouseEvent& e, const MouseWheelDetails& wheel)
{
    const bool hVisible = horizontalBar->isVisible(), vVisible = verticalBar->isVisible();
    auto toParent = [&]
    {
        if (auto* parent = getParentComponent())
            parent->mouseWheelMove (e.getEventRelativeTo (parent), wheel);
    };
    if (e.mods.isAltDown() || e.mods.isCtrlDown() || (! hVisible && ! vVisible))
    {
        toParent();
        return;
    }

    auto scaled = [] (float delta)
    {
        if (delta == 0.0f)
            return 0;
        float d = delta * wheelPixels;
        // A tiny delta still moves one whole pixel instead of rounding to nothing: 0.002 * 224 is
        // about 0.45 and becomes 1.
        d = d < 0.0f ? std::min (d, -1.0f) : std::max (d, 1.0f);
        return (int) std::round (d);
    };
    const int dx = scaled (wheel.deltaX), dy = scaled (wheel.deltaY);

    auto view = lastVisibleArea.getPosition();
    const auto before = view;
    if (dx != 0 && dy != 0 && hVisible && vVisible)
    {
        view -= Point<int> (dx, dy);
    }
    else if (hVisible && (dx != 0 || e.mods.isShiftDown() || ! vVisible))
    {
        view.x -= dx != 0 ? dx : dy;
    }
    else if (vVisible && dy != 0)
    {
        view.y -= dy;
    }

    if (view != before)
    {
        const auto target = viewPositionToContentPosition (view);
        // At the end of the content the clamped target equals the current position, so the event
        // passes on to the parent, which may scroll instead.
        if (content != nullptr && target != content->getPosition())
        {
            content->setTopLeftPosition (target);
            return;
        }
    }
    toParent();
}
}
