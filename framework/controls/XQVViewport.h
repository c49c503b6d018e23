#pragma once

#include "framework/controls/XQVScrollBar.h"
#include "framework/core/XQVSignals.h"
#include "framework/drawing/XQVSkiaComponent.h"

#include <memory>

namespace juce
{
/** Shows a part of a larger content component, with the framework's scroll bars
    (vertical at the right, horizontal at the bottom, 8 pixels thick) that show
    only while the content does not fit, and the mouse wheel (the preset
    browser's list). Message thread. */
class XQVViewport : public XQVSkiaComponent,
                    public XQVSignals::Trackable,
                    private ComponentListener
{
public:
    static constexpr int barThickness = 8;
    /** Pixels one wheel unit scrolls: 14 steps of 16 pixels. */
    static constexpr float wheelPixels = 224.0f;

    XQVViewport();
    ~XQVViewport() override;

    /** The content, shown from view position (0, 0) at its own size. */
    void setViewedComponent (std::shared_ptr<Component> content);
    Component* getViewedComponent() const noexcept { return content.get(); }

    void updateLayout();
    /** A bar moved to a new start: the content follows. */
    void scrollBarMoved (XQVScrollBar* bar, double newStart);
    /** Where the content goes for a view position; never right of or below the
        holder's origin, never so far that empty space shows after its end. */
    Point<int> viewPositionToContentPosition (Point<int> viewPosition) const;

    /** The view position and size of the content area in view. */
    Rectangle<int> getVisibleArea() const noexcept { return lastVisibleArea; }

    void mouseWheelMove (const MouseEvent&, const MouseWheelDetails&) override;
    void resized() override;

    XQVScrollBar& getVerticalScrollBar() noexcept { return *verticalBar; }
    XQVScrollBar& getHorizontalScrollBar() noexcept { return *horizontalBar; }

    bool showHorizontalScrollbar = true;
    bool showVerticalScrollbar = true;

private:
    void componentMovedOrResized (Component&, bool wasMoved, bool wasResized) override;
    void moveContentTo (Point<int> viewPosition);

    std::unique_ptr<XQVScrollBar> verticalBar, horizontalBar;
    Component holder;
    std::shared_ptr<Component> content;
    Rectangle<int> lastVisibleArea;

    JUCE_DECLARE_NON_COPYABLE (XQVViewport)
};
}
