/*
 * Places a parameter control over a shape in a sketch: it draws the two value lines fitted into a
 * rounded, possibly rotated rectangle and passes mouse events on to a target component.
 * setSketchShape and the other setters store the shape's state in the painter, and paintControl,
 * valueLineArea and hitTest all work from it. The mouse handlers here do not call the base class's
 * versions, so the target decides what a press or drag does. Keyboard focus, typed entry and
 * tooltips stay with the control.
 */
#include "framework/controls/XQVSketchControl.h"

#include "framework/controls/XQVTypedEntry.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkRRect.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace juce
{
//==============================================================================
XQVSketchControl::ControlPainter::ControlPainter (Scaffold* owner, const XQVProduct& product, unsigned index, float initialValue)
    : Painter (owner, numAnimations, product, index, initialValue)
{
}

XQVSketchControl::ControlPainter::~ControlPainter() = default;

void XQVSketchControl::ControlPainter::paintControl (SkCanvas* canvas, const Data& d)
{
    const bool isHidden = hidden.load();
    // The loaded pointer keeps the callback alive while it runs, even if setCustomDraw replaces it
    // meanwhile. It runs before the save below and outside the rotation and clip, so canvas state
    // it changes is not restored here.
    if (const auto draw = customDraw.load(); ! isHidden && draw != nullptr && *draw)
        (*draw) (canvas, *this);

    const auto r = getDrawRect();
    if (isHidden || r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
        return;

    const int saved = canvas->save();
    // Rotating about the centre before clipping turns the clip and the text together with the
    // shape.
    if (const auto a = angle.load(); a != 0.0f)
        canvas->rotate (radiansToDegrees (a), r.getCentreX(), r.getCentreY());
    const float radius = cornerRadius.load();
    canvas->clipRRect (SkRRect::MakeRectXY (SkRect::MakeXYWH (r.getX(), r.getY(), r.getWidth(), r.getHeight()), radius, radius), true);

    if (d.text != nullptr && valueTextShown.load())
        for (int line = 0; line < 2; ++line)
        {
            const auto area = lineAreaFor (r, line);
            const auto& text = d.text->lines[(size_t) line];
            text.draw (canvas, area, fitScale (text, area, r));
        }
    canvas->restoreToCount (saved);
}

XQVStyledText::Area XQVSketchControl::ControlPainter::lineAreaFor (Rectangle<float> r, int line) const
{
    return { r.getX() + 4.0f, r.getY() - 3.0f + (line == 1 ? 11.5f : 0.0f), std::max (r.getWidth() - 8.0f, 0.0f), std::max (r.getHeight() - 2.0f, 0.0f) };
}

float XQVSketchControl::ControlPainter::fitScale (const XQVStyledText& text, XQVStyledText::Area area, Rectangle<float> shape) const
{
    const auto b = text.bounds();
    if (! text.visible || b.width <= 0.0f || b.height <= 0.0f)
        return 1.0f;
    // The shape inset by the margin, as a rounded rectangle: a point is inside when it is no
    // farther than the radius from the rectangle of the corner circles' centres.
    const auto inner = shape.reduced (textMargin);
    const auto radius = std::clamp (cornerRadius.load() - textMargin, 0.0f, std::min (inner.getWidth(), inner.getHeight()) * 0.5f);
    const auto core = inner.reduced (radius);
    const auto inside = [&] (float x, float y)
    {
        if (x < inner.getX() || x > inner.getRight() || y < inner.getY() || y > inner.getBottom())
            return false;
        const auto dx = std::max ({ core.getX() - x, 0.0f, x - core.getRight() });
        const auto dy = std::max ({ core.getY() - y, 0.0f, y - core.getBottom() });
        // Outside the core only the corner distance counts. With an inner rectangle of 60 by 30
        // and a radius of 6, the point 1, 1 is 5 away on each axis, and 50 exceeds 36, so it is
        // out; 2, 2 gives 32 and is in.
        return dx * dx + dy * dy <= radius * radius;
    };
    const auto fits = [&] (float s)
    {
        const auto m = text.placementIn (area, s);
        const auto box = m.mapRect (SkRect::MakeXYWH (b.x, b.y, b.width, b.height));
        // A rounded rectangle is convex, so four corners inside mean that the whole text box is
        // inside.
        return inside (box.fLeft, box.fTop) && inside (box.fRight, box.fTop) && inside (box.fLeft, box.fBottom) && inside (box.fRight, box.fBottom);
    };
    if (fits (1.0f))
        return 1.0f;
    // Below a quarter of its size a text is no longer read: it stays there, clipped.
    float lo = 0.25f, hi = 1.0f;
    // Twelve halvings narrow the span of 0.75 to less than 0.0002. The lower bound is returned
    // because it is the last scale that passed, or the floor of 0.25 if none did.
    for (int i = 0; i < 12; ++i)
    {
        const auto mid = (lo + hi) * 0.5f;
        (fits (mid) ? lo : hi) = mid;
    }
    return lo;
}

Rectangle<float> XQVSketchControl::ControlPainter::valueLineArea (const Data& d, int line) const
{
    const auto r = getDrawRect();
    if (d.text == nullptr || line < 0 || line > 1 || r.isEmpty())
        return {};
    const auto& text = d.text->lines[(size_t) line];
    const auto b = text.bounds();
    if (! text.visible || b.width <= 0.0f)
        return {};
    const auto area = lineAreaFor (r, line);
    // Repeats paintControl's area and scale, so the result matches the drawn line before the
    // shape's rotation, which is not applied here. Without text, a visible line or a shape, the
    // result is an empty rectangle.
    const auto box = text.placementIn (area, fitScale (text, area, r)).mapRect (SkRect::MakeXYWH (b.x, b.y, b.width, b.height));
    return { box.fLeft, box.fTop, box.width(), box.height() };
}

void XQVSketchControl::ControlPainter::setCustomDraw (CustomDraw draw)
{
    // An empty function is stored as null, which paintControl takes as nothing to draw.
    customDraw.store (draw ? std::make_shared<const CustomDraw> (std::move (draw)) : nullptr);
}

//==============================================================================
ControlOptions XQVSketchControl::optionsFor (XQVAudioParameter* parameter, unsigned index)
{
    // Runs while the base class is still being constructed, so it works from its arguments alone
    // and touches no member.
    const auto& d = definitionFor (parameter, index);
    ControlOptions o;
    if (d.displayKind == ParameterDefinition::displayHertz)
        o.entryKind = XQVTypedEntry::numberOrNote;
    else if (d.displayKind == ParameterDefinition::displayChoice)
    {
        o.entryKind = XQVTypedEntry::digits;
        o.wrapAround = true;
    }
    else
        o.entryKind = XQVTypedEntry::number;
    o.gestureOnPress = true;
    addTapTempo (o, d, true);
    return o;
}

XQVSketchControl::XQVSketchControl (XQVAudioParameter* p, unsigned i, Component* t)
    : XQVControl (p, i, optionsFor (p, i)), target (t)
{
    setMouseClickGrabsKeyboardFocus (true);
    // Clicks go to the sketch host beneath until the enabled state next changes.
    setInterceptsMouseClicks (false, false);
    ringData->outset = 2.0f;

    sketchPainter = std::make_shared<ControlPainter> (getScaffold().get(), product, index, normalisedValue);
    installPainter (sketchPainter);

    finishConstruction();
}

XQVSketchControl::~XQVSketchControl() = default;

void XQVSketchControl::setSketchShape (Rectangle<float> shape, float radius, float a)
{
    sketchPainter->cornerRadius = radius;
    sketchPainter->angle = a;
    sketchPainter->setDrawRect (shape);
    sketchPainter->setHitRect (shape);
    // The ring keeps the control's colour in atomics (the frame updates it with the theme),
    // so the shape can come from the render thread.
    const auto& ring = *ringData;
    // setFocusRing needs a colour as well as a shape, so the ring's current one is read back and
    // passed in again, made fully opaque.
    const auto colour = Colour::fromFloatRGBA (ring.colour[0], ring.colour[1], ring.colour[2], 1.0f);
    setFocusRing (shape, radius, colour.getARGB());
    markNeedsRedraw();
}

void XQVSketchControl::setValueTextShown (bool shown)
{
    if (sketchPainter->valueTextShown.exchange (shown) != shown)
        markNeedsRedraw();
}

void XQVSketchControl::setShapeHidden (bool h)
{
    sketchPainter->hidden = h;
    // The focus ring is drawn apart from the shape, so it has to be hidden along with it.
    ringData->visible = ! h;
    markNeedsRedraw();
}

void XQVSketchControl::clearShownTooltip()
{
    // The tooltip is emptied only if it had been shown, but the hover state is dropped either way.
    // After a press, it takes the next mouseEnter to set it again here.
    if (shown)
    {
        setTooltip ({});
        shown = false;
    }
    hovered = false;
}

void XQVSketchControl::mouseMove (const MouseEvent& e)
{
    if (target != nullptr)
        target->mouseMove (e.getEventRelativeTo (target));
}

void XQVSketchControl::mouseEnter (const MouseEvent& e)
{
    hovered = true;
    if (tooltipsEnabled)
        showTooltip();
    if (target != nullptr)
        target->mouseEnter (e.getEventRelativeTo (target));
}

void XQVSketchControl::mouseExit (const MouseEvent& e)
{
    clearShownTooltip();
    if (target != nullptr)
        target->mouseExit (e.getEventRelativeTo (target));
}

void XQVSketchControl::mouseDown (const MouseEvent& e)
{
    clearShownTooltip();
    // In focus mode 0 each press takes the keyboard focus; in the other modes only the second
    // click of a double click does.
    if (keyboardFocusMode == 0 || e.getNumberOfClicks() == 2)
        grabKeyboardFocus();
    if (target != nullptr)
        target->mouseDown (e.getEventRelativeTo (target));
}

void XQVSketchControl::mouseDrag (const MouseEvent& e)
{
    if (target != nullptr)
        target->mouseDrag (e.getEventRelativeTo (target));
}

void XQVSketchControl::mouseUp (const MouseEvent& e)
{
    if (target != nullptr)
        target->mouseUp (e.getEventRelativeTo (target));
}

bool XQVSketchControl::hitTest (int x, int y)
{
    // A hidden shape refuses hits only when hitOnlyWhenShown is set; otherwise it still takes
    // them.
    if (hitOnlyWhenShown && sketchPainter->hidden.load())
        return false;
    Path shape;
    shape.addRoundedRectangle (sketchPainter->getHitRect(), sketchPainter->cornerRadius.load());
    // The last argument is the accuracy with which the curved corners are flattened, not a margin
    // around the shape.
    return shape.contains ((float) x, (float) y, 1.0f);
}

void XQVSketchControl::focusGained (FocusChangeType cause)
{
    // Raises the control above its siblings. Passing false keeps toFront from grabbing the focus
    // again from inside this callback.
    toFront (false);
    XQVControl::focusGained (cause);
}

void XQVSketchControl::refreshValue()
{
    // The value text is rebuilt only when marked dirty or while a typed entry is in progress, but
    // the tooltip text is set on each call, either the name alone or the name, a colon and the
    // value with its unit.
    if (frameTextDirty || entryText.isNotEmpty())
        updateTextData();
    const auto name = String::fromUTF8 (definition.displayName);
    setTooltipText (valueInTooltip ? name + ": " + parameter->getTextWithUnit (product.fromNormalised (index, normalisedValue)) : name);
}
}
