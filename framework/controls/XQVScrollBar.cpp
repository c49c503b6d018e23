/*
 * Maps a visible range inside a total range to a thumb on a pixel track, and maps presses, drags
 * and wheel turns back to a new visible range. All scrolling goes through setCurrentRange, which
 * clamps, moves the thumb and then emits scrolledSignal. The message thread owns the ranges and
 * the pixel values; the painter gets a copy of the geometry under a spin lock, and the hover state
 * as an atomic. Visibility combines the owner's wish with whether the content fits.
 */
#include "framework/controls/XQVScrollBar.h"

#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkPaint.h"
#include "platform/skia/SkRRect.h"

#include <cmath>

namespace juce
{
namespace
{
    constexpr int trackColourId = 0x1000401; // ScrollBar::trackColourId
    constexpr int thumbColourId = 0x1000400; // ScrollBar::thumbColourId
    constexpr float thumbRadius = 4.0f;
    constexpr int minimumThumbArea = 32;

    int roundHalfAway (double v) noexcept
    {
        return (int) std::round (v);
    }
}

XQVScrollBar::Painter::Painter (Scaffold* owner, bool isVertical) : PainterBase (owner, 0), vertical (isVertical)
{
}

XQVScrollBar::Painter::~Painter() = default;

void XQVScrollBar::Painter::setGeometry (const Geometry& g) noexcept
{
    const XQVSpinLock::Scoped hold (lock);
    geometry = g;
}

XQVScrollBar::Geometry XQVScrollBar::Painter::getGeometry() noexcept
{
    // The copy is returned and the lock released, so paint does not hold it while drawing.
    const XQVSpinLock::Scoped hold (lock);
    return geometry;
}

uint32_t XQVScrollBar::Painter::thumbColour (uint32_t c, bool over) noexcept
{
    if (! over)
        return c;
    uint32_t out = c & 0xff000000u;
    for (int shift : { 16, 8, 0 })
    {
        const int v = (int) ((c >> shift) & 0xffu);
        // Takes a fifth off each channel's distance to 255 and leaves alpha alone: 100 becomes 255
        // - 155 * 0.8 = 131, 0 becomes 51 and 255 stays.
        out |= (uint32_t) (int) (255.0 - (255 - v) * 0.8) << shift;
    }
    return out;
}

void XQVScrollBar::Painter::paint (SkCanvas* canvas)
{
    const auto g = getGeometry();
    if (g.thumbAreaSize <= 0)
        return;
    const float W = (float) scaffold->bounds.getWidth(), H = (float) scaffold->bounds.getHeight();

    SkPaint track;
    track.setColor (scaffold->findColour (trackColourId));
    canvas->drawRect (SkRect::MakeXYWH (0, 0, 1, H), track);

    SkPaint thumb;
    thumb.setAntiAlias (true);
    thumb.setColor (thumbColour (scaffold->findColour (thumbColourId), mouseOver.load()));
    // Without room the thumb gets no length, the rectangle is empty and only the track is drawn.
    // With room, a vertical bar 10 wide with a thumb at 60, 50 long, draws it at x 2, y 61, 7 wide
    // and 48 high.
    const bool room = g.doubleThickness < g.thumbAreaSize;
    SkRect r;
    if (vertical)
        r = SkRect::MakeXYWH (2, (float) g.thumbStart + 1, std::max (W - 3, 0.0f), room ? std::max ((float) g.thumbSize - 2, 0.0f) : 0.0f);
    else
        r = SkRect::MakeXYWH ((float) g.thumbStart + 1, 1, room ? std::max ((float) g.thumbSize - 2, 0.0f) : 0.0f, std::max (H - 2, 0.0f));
    if (! r.isEmpty())
        canvas->drawRRect (SkRRect::MakeRectXY (r, thumbRadius, thumbRadius), thumb);
}

//==============================================================================
XQVScrollBar::XQVScrollBar (bool isVertical) : vertical (isVertical)
{
    painter = std::make_shared<Painter> (getScaffold().get(), vertical);
    setPainter (painter);
    publishGeometry();
}

XQVScrollBar::~XQVScrollBar() = default;

void XQVScrollBar::publishGeometry()
{
    painter->setGeometry (getGeometry());
}

bool XQVScrollBar::shouldShow() const noexcept
{
    const double total = totalRange.getLength(), shown = visibleRange.getLength();
    return userVisibilityFlag && total > shown && shown > 0.0;
}

void XQVScrollBar::setRangeLimits (double minimum, double maximum)
{
    maximum = std::max (maximum, minimum);
    if (totalRange.getStart() == minimum && totalRange.getEnd() == maximum)
        return;
    totalRange = { minimum, maximum };
    // Fits the visible range into the new limits. It returns early when that range is unchanged,
    // yet the thumb still depends on the total, hence the separate update after it.
    setCurrentRange (visibleRange.getStart(), visibleRange.getEnd());
    updateThumbPosition();
}

bool XQVScrollBar::setCurrentRange (double start, double end)
{
    const double length = end - start;
    Range<double> next;
    if (length >= totalRange.getLength())
    {
        next = totalRange;
    }
    else
    {
        // Shifts the range inside the limits without shortening it: in 0 to 100, a request for 90
        // to 115 becomes 75 to 100.
        const double s = std::max (totalRange.getStart(), std::min (totalRange.getEnd() - length, start));
        next = { s, s + length };
    }
    if (next == visibleRange)
        return false;
    visibleRange = next;
    updateThumbPosition();
    // Emitted last, so a listener that asks the bar already sees the new range and thumb.
    scrolledSignal.emit (this, visibleRange.getStart());
    return true;
}

void XQVScrollBar::updateThumbPosition()
{
    const double total = totalRange.getLength(), shown = visibleRange.getLength();
    const int doubleThickness = 2 * thickness();

    // The thumb's share of the track equals the visible share: 25 of 100 on 200 pixels gives 50. A
    // thumb shorter than twice the thickness is raised to that, but kept a pixel shorter than the
    // track so that it can still move.
    int size = total > 0.0 ? roundHalfAway (shown * thumbAreaSize / total) : thumbAreaSize;
    if (size < doubleThickness)
        size = std::min (doubleThickness, thumbAreaSize - 1);
    size = std::min (size, thumbAreaSize);

    int start = thumbAreaStart;
    // Spreads the scrollable part over the pixels the thumb leaves free: with those numbers, a
    // visible start of 30 lands at 150 * 30 / 75 = 60. The check above keeps the divisor positive.
    if (total > shown)
        start += roundHalfAway ((thumbAreaSize - size) * (visibleRange.getStart() - totalRange.getStart()) / (total - shown));

    // Calls the base version, because the override would overwrite the owner's wish with the
    // computed state.
    Component::setVisible (shouldShow());

    if (start != thumbStart || size != thumbSize)
    {
        thumbStart = start;
        thumbSize = size;
        publishGeometry();
        markNeedsRedraw();
    }
}

void XQVScrollBar::setVisible (bool shouldBeVisible)
{
    if (shouldBeVisible == userVisibilityFlag)
        return;
    userVisibilityFlag = shouldBeVisible;
    Component::setVisible (shouldShow());
}

void XQVScrollBar::resized()
{
    const int length = vertical ? getHeight() : getWidth();
    // A bar too short for a usable thumb gets a zero area, which stops paint early. At a thickness
    // of 10 the limit is 52 pixels.
    if (length < 2 * thickness() + minimumThumbArea)
    {
        thumbAreaStart = length / 2;
        thumbAreaSize = 0;
    }
    else
    {
        thumbAreaStart = 0;
        thumbAreaSize = length;
    }
    // Published here as well, since updateThumbPosition publishes only when the thumb's start or
    // size changes, not when just the area or thickness does.
    publishGeometry();
    updateThumbPosition();
}

void XQVScrollBar::moveBy (double delta)
{
    setCurrentRange (visibleRange.getStart() + delta, visibleRange.getEnd() + delta);
}

void XQVScrollBar::mouseDown (const MouseEvent& e)
{
    isDraggingThumb = false;
    const int p = positionAlong (e);
    dragStartRange = visibleRange.getStart();
    dragStartMousePos = lastMousePos = p;

    // A press before or after the thumb pages by one visible length and starts no drag.
    if (p < thumbStart)
        moveBy (-visibleRange.getLength());
    else if (p > thumbStart + thumbSize)
        moveBy (visibleRange.getLength());
    else
        isDraggingThumb = 2 * thickness() < thumbAreaSize && thumbSize < thumbAreaSize;
}

void XQVScrollBar::mouseDrag (const MouseEvent& e)
{
    const int p = positionAlong (e);
    if (isDraggingThumb && p != lastMousePos && thumbSize < thumbAreaSize)
    {
        // Measured from where the drag began, so clamping at an end does not build up an offset.
        // With 75 units to scroll and 150 free pixels, 15 pixels move the range by 7.5.
        const double start = dragStartRange
                             + (totalRange.getLength() - visibleRange.getLength()) * (p - dragStartMousePos) / (double) (thumbAreaSize - thumbSize);
        setCurrentRange (start, start + visibleRange.getLength());
    }
    lastMousePos = p;
}

void XQVScrollBar::mouseUp (const MouseEvent&)
{
    isDraggingThumb = false;
    markNeedsRedraw();
}

void XQVScrollBar::mouseWheelMove (const MouseEvent&, const MouseWheelDetails& wheel)
{
    float d = 10.0f * (vertical ? wheel.deltaY : wheel.deltaX);
    // A turn in either direction moves at least one whole step: a delta of 0.05 gives 0.5, raised
    // to 1. A zero delta stays zero.
    if (d < 0.0f)
        d = std::min (d, -1.0f);
    else if (d > 0.0f)
        d = std::max (d, 1.0f);
    moveBy (-d * singleStepSize);
}

void XQVScrollBar::mouseEnter (const MouseEvent&)
{
    painter->mouseOver = true;
    markNeedsRedraw();
}

void XQVScrollBar::mouseExit (const MouseEvent&)
{
    painter->mouseOver = false;
    markNeedsRedraw();
}

void XQVScrollBar::mouseMove (const MouseEvent& e)
{
    painter->mouseOver = getLocalBounds().contains (e.getPosition());
}
}
