#pragma once

#include "framework/core/XQVSignals.h"
#include "framework/drawing/XQVComponent.h"
#include "framework/drawing/XQVSpinLock.h"

#include <atomic>
#include <memory>

namespace juce
{
/** The framework's scroll bar, vertical or horizontal, drawn by its painter: a
    thin track and a rounded thumb that brightens under the mouse. Clicks beside
    the thumb page, dragging the thumb scrolls, the wheel steps. It shows only
    while its owner wants it and the content does not fit. Message thread,
    except the painter. */
class XQVScrollBar : public XQVComponent
{
public:
    /** The pixel geometry the painter draws, copied under the spin lock. */
    struct Geometry
    {
        int thumbAreaSize = 0, thumbStart = 0, thumbSize = 0, doubleThickness = 0;
    };

    struct Painter final : PainterBase
    {
        Painter (Scaffold* owner, bool vertical);
        ~Painter() override;

        void paint (SkCanvas* canvas) override;

        void setGeometry (const Geometry& g) noexcept;
        Geometry getGeometry() noexcept;

        /** The thumb colour, lighter while the mouse is over the bar. */
        static uint32_t thumbColour (uint32_t colour, bool mouseOver) noexcept;

        const bool vertical;
        std::atomic<bool> mouseOver { false };

    private:
        XQVSpinLock lock;
        Geometry geometry;
    };

    explicit XQVScrollBar (bool vertical);
    ~XQVScrollBar() override;

    /** The whole scrollable range; a maximum below the minimum is raised to it. */
    void setRangeLimits (double minimum, double maximum);
    /** Clamped into the total range, keeping its length; false when nothing changed. */
    bool setCurrentRange (double start, double end);
    Range<double> getRangeLimit() const noexcept { return totalRange; }
    Range<double> getCurrentRange() const noexcept { return visibleRange; }

    void updateThumbPosition();

    /** Whether the owner wants the bar; it shows only while the content does not fit. */
    void setVisible (bool shouldBeVisible) override;

    void mouseMove (const MouseEvent&) override;
    void mouseEnter (const MouseEvent&) override;
    void mouseExit (const MouseEvent&) override;
    void mouseDown (const MouseEvent&) override;
    void mouseDrag (const MouseEvent&) override;
    void mouseUp (const MouseEvent&) override;
    void mouseWheelMove (const MouseEvent&, const MouseWheelDetails&) override;
    void resized() override;

    bool isVertical() const noexcept { return vertical; }
    Geometry getGeometry() const noexcept { return { thumbAreaSize, thumbStart, thumbSize, 2 * thickness() }; }
    const std::shared_ptr<Painter>& getPainter() const noexcept { return painter; }

    /** (this bar, new start of the visible range) whenever the range changes. */
    XQVSignals::Signal<void (XQVScrollBar*, double)> scrolledSignal;

    /** One wheel step, in range units. */
    double singleStepSize = 0.1;

private:
    int thickness() const noexcept { return std::min (getWidth(), getHeight()); }
    int positionAlong (const MouseEvent& e) const noexcept { return vertical ? e.y : e.x; }
    bool shouldShow() const noexcept;
    void moveBy (double delta);
    void publishGeometry();

    std::shared_ptr<Painter> painter;
    Range<double> totalRange { 0.0, 1.0 };
    Range<double> visibleRange { 0.0, 1.0 };
    double dragStartRange = 0.0;
    int dragStartMousePos = 0, lastMousePos = 0;
    int thumbAreaStart = 0, thumbAreaSize = 0, thumbStart = 0, thumbSize = 0;
    const bool vertical;
    bool isDraggingThumb = false;
    bool userVisibilityFlag = false;

    JUCE_DECLARE_NON_COPYABLE (XQVScrollBar)
};
}
