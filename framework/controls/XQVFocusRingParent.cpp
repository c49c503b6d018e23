/*
 * Follows the keyboard focus and strokes moving dashes around the focused widget. On the message
 * thread setFocusedComponent publishes the widget's record and places the overlay. On the render
 * thread updateFocusRing copies a changed record to the painter, whose paint builds the outline,
 * fits the dashes to its length and draws it. The threads meet in the atomic focusedRing pointer.
 */
#include "framework/controls/XQVFocusRingParent.h"

#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkDashPathEffect.h"
#include "platform/skia/SkPaint.h"
#include "platform/skia/SkPathMeasure.h"
#include "platform/skia/SkRRect.h"

#include <cmath>

namespace juce
{
XQVFocusRingParent::Painter::Painter (Scaffold* owner) : PainterBase (owner, 0)
{
}

XQVFocusRingParent::Painter::~Painter() = default;

SkPath XQVFocusRingParent::Painter::ringPath (const XQVFocusRing::Data& ring, Point<float> offset)
{
    const float x0 = offset.x + ring.x, y0 = offset.y + ring.y;
    const float r = ring.cornerRadius, o = ring.outset;
    const float right = x0 + ring.width;

    SkPath path;
    switch (ring.style)
    {
        case 0:
        {
            auto rr = SkRRect::MakeRectXY (SkRect::MakeLTRB (x0, y0, right, y0 + ring.height), r, r);
            // A negative inset grows the rectangle by the outset, and its rounded corners with it.
            rr.inset (-o, -o);
            path.addRRect (rr, SkPathDirection::kCW);
            break;
        }
        case 2:
        {
            const float top = y0 - o, R = right + o, bottom = y0 + ring.height + o;
            path.moveTo (x0, top);
            path.lineTo (R - r, top);
            // A weight of 0.5 gives a corner flatter than a quarter circle, which would need about
            // 0.707.
            path.conicTo (R, top, R, top + r, 0.5f);
            path.lineTo (R, bottom - r);
            path.conicTo (R, bottom, R - r, bottom, 0.5f);
            path.lineTo (x0, bottom);
            break;
        }
        case 3:
        {
            // The two lines are equally long and run in opposite directions, so the dashes travel
            // round the widget in one sense.
            const float top = y0 - o, R = right + o, bottom = y0 + ring.height + o + 2.0f;
            path.moveTo (x0, top);
            path.lineTo (R, top);
            path.moveTo (R, bottom);
            path.lineTo (x0, bottom);
            break;
        }
        default:
        {
            const SkPoint pts[] { { x0, y0 }, { right, y0 + ring.height } };
            path.addPoly (pts, 2, false);
            break;
        }
    }
    return path;
}

// With dash 4, gap 3 and length 100, the period is 7 and 100 / 7 rounds to 14 periods. These would
// fill 98, so both parts are stretched by 100 / 98 and the pattern closes without a cut dash.
XQVFocusRingParent::Painter::Dashes XQVFocusRingParent::Painter::stretchedDashes (const XQVFocusRing::Data& ring, float length,
                                                                                  float phaseNow) noexcept
{
    const float p = ring.dashLength + ring.gapLength;
    const float n = std::round (length / p); // halves away from zero
    // Also catches a period of zero, where the division gives infinity or NaN.
    if (! (n > 0.0f) || ! std::isfinite (n))
        return {};
    const float s = length / (n * p);
    const float on = ring.dashLength * s, off = ring.gapLength * s;
    return { on, off, (on + off) * phaseNow };
}

void XQVFocusRingParent::Painter::paint (SkCanvas* canvas)
{
    if (! ring.visible)
        return;

    const int saved = canvas->save();
    // The overlay begins one margin above and to the left of the widget, while the ring is in the
    // widget's coordinates.
    canvas->translate ((float) margin, (float) margin);

    // std::fmod keeps the sign, so the phase runs from 0 down towards -1 and the dashes move
    // forward one period in 90 drawn frames.
    phase = std::fmod (phase - 1.0f / 90.0f, 1.0f);

    SkPaint paint;
    paint.setAntiAlias (true);
    paint.setStyle (SkPaint::kStroke_Style);
    paint.setStrokeWidth (ring.strokeWidth);
    paint.setColor4f ({ ring.colour[0], ring.colour[1], ring.colour[2], ring.colour[3] * 0.65f });

    const auto path = ringPath (ring, {});
    SkPathMeasure measure (path, false, 1.0f);
    // The length is that of the first contour only, which suits style 3 because its second line is
    // just as long. It is taken before the transform, so the dashes scale with the ring.
    const auto dashes = stretchedDashes (ring, measure.getLength(), phase);
    // A path shorter than half a period has no whole period to fill: drawn solid.
    if (dashes.on > 0.0f)
    {
        const SkScalar intervals[] { dashes.on, dashes.off };
        paint.setPathEffect (SkDashPathEffect::Make (intervals, 2, dashes.phase));
    }

    const AffineTransform t = ring.transform;
    canvas->concat (SkMatrix::MakeAll (t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12, 0, 0, 1));
    canvas->drawPath (path, paint);
    canvas->restoreToCount (saved);
}

//==============================================================================
XQVFocusRingParent::XQVFocusRingParent() : painter (std::make_shared<Painter> (getScaffold().get()))
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setPainter (painter);
}

XQVFocusRingParent::~XQVFocusRingParent()
{
    painter.reset();
    focusedRing.store (nullptr);
}

void XQVFocusRingParent::setFocusedComponent (Component* focused)
{
    auto* ringOwner = dynamic_cast<XQVFocusRing*> (focused);
    auto record = ringOwner != nullptr ? ringOwner->ringData : nullptr;
    const auto previous = focusedRing.exchange (record);
    if (previous == record)
        return;

    // Lets updateFrame ask for one more redraw after the focus has gone, which wipes the old ring.
    ringChanged = true;
    if (ringOwner != nullptr)
    {
        // getLocalArea answers in the overlay's own coordinates; adding its position gives the
        // parent's, which setBounds expects.
        const auto area = getLocalArea (focused, focused->getLocalBounds()) + getPosition();
        setBounds (area.getX() - margin, area.getY() - margin, std::max (0, area.getWidth() + 2 * margin),
                   std::max (0, area.getHeight() + 2 * margin));
    }
}

bool XQVFocusRingParent::updateFrame (bool force)
{
    if (focusedRing.load() == nullptr && ! ringChanged && ! force)
        return false;
    markNeedsRedraw();
    ringChanged = false;
    return true;
}

void XQVFocusRingParent::updateFocusRing (const XQVFocusRing::Data& ring)
{
    if (ring == drawnRing)
        return;
    painter->ring = ring;
    drawnRing = ring;
    markNeedsRedraw();
}
}
