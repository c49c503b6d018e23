/*
 * Draws and operates a parameter control whose states each have a rectangle, with a rectangle's
 * place in the list serving as the state number. Presses, drags and keys are turned into a plain
 * parameter value, either by hit-testing the rectangles or by stepping from the current value. In
 * the other direction, refreshValue moves a highlight towards the current state's rectangle and
 * hands it to the painter. The painter draws that highlight either as an outline over the state
 * artwork or as the disc of a ring-and-bar switch.
 */
#include "framework/controls/XQVToggle.h"

#include "framework/controls/XQVControlClock.h"
#include "framework/controls/XQVTypedEntry.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkPaint.h"
#include "platform/skia/SkRRect.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace juce
{
namespace
{
    constexpr int powerSwitchStyle = 7;
    constexpr float switchInset = 4.25f;

    SkRect toSk (Rectangle<float> r) noexcept { return SkRect::MakeXYWH (r.getX(), r.getY(), r.getWidth(), r.getHeight()); }

    /** Grown by 1 on every side, width and height at least 0. */
    Rectangle<float> grownByOne (Rectangle<float> r) noexcept
    {
        return { r.getX() - 1.0f, r.getY() - 1.0f, std::max (r.getWidth() + 2.0f, 0.0f), std::max (r.getHeight() + 2.0f, 0.0f) };
    }

    /** Left and top edges inside, right and bottom outside. */
    bool holds (Rectangle<float> r, Point<float> p) noexcept { return r.contains (p); }
}

//==============================================================================
XQVToggle::ControlPainter::ControlPainter (Scaffold* owner, const XQVProduct& product, unsigned index, float initialValue, Layout l)
    : Painter (owner, numAnimations, product, index, initialValue), layout (std::move (l))
{
    if (layout.perStateLabels)
        buildStateArtwork (data.staging);
}

XQVToggle::ControlPainter::~ControlPainter() = default;

void XQVToggle::ControlPainter::buildStateArtwork (const Data& d)
{
    // Cleared before the test below, so when state 0 has no strings the old labels go too and only
    // the outline is painted.
    stateArtwork.clear();
    if (drawing == nullptr || drawing->paramStringTranslations (definition.index, 0, d.language, d.theme).empty())
        return;
    const auto opacity = (float) textColour (definition, d.theme, d.covered).getAlpha() / 255.0f;
    const int states = (int) definition.numSteps;
    for (int i = 0; i < states; ++i)
    {
        auto group = drawing->paramStringTranslations (definition.index, i, d.language, d.theme);
        group.opacity = opacity;
        // Empty groups are stored as well, which keeps entry i paired with rectangle i; painting
        // skips them.
        stateArtwork.push_back (std::move (group));
    }
}

void XQVToggle::ControlPainter::paintControl (SkCanvas* canvas, const Data& d)
{
    const auto h = getHighlight();
    // The exchange comes first, so a request is consumed even when there are no labels to rebuild.
    // One that arrives during the rebuild sets the flag again and is served by the next paint.
    if (redraw.exchange (false) && layout.perStateLabels)
        buildStateArtwork (d);

    const auto c = parameterColour (definition, d.theme);
    const auto& rects = layout.stateRects;

    if (definition.controlStyle == powerSwitchStyle)
    {
        // A table that gives the switch fewer than its two rectangles draws nothing.
        if (rects.size() < 2)
            return;
        const auto r0 = rects[0], r1 = rects[1];
        // With a 28.5 by 28.5 rectangle the ring is 20 wide, so its radius is 10. The radius
        // follows the width alone.
        const float ringW = std::max (r0.getWidth() - 2 * switchInset, 0.0f), ringH = std::max (r0.getHeight() - 2 * switchInset, 0.0f);
        const float ringX = r0.getX() + switchInset + ringW / 2, ringY = r0.getY() + switchInset + ringH / 2, ringR = ringW / 2;
        const float barH = std::max (r1.getHeight() - 2 * switchInset, 0.0f) - 0.5f;
        // The bar is centred in the second rectangle: at 20 by 20 it runs from 9.5 to 10.5 across
        // and from 4.5 to 15.5 down.
        const auto bar = SkRect::MakeXYWH (r1.getX() + switchInset + (std::max (r1.getWidth() - 2 * switchInset, 0.0f) - 1.0f) / 2,
                                           r1.getY() + 4.5f, 1.0f, barH);

        SkPaint fill;
        fill.setAntiAlias (true);
        SkPaint ring;
        ring.setAntiAlias (true);
        ring.setStyle (SkPaint::kStroke_Style);
        ring.setStrokeWidth (0.75f);

        // Only exactly 1 draws as on; other values take the off branch.
        const bool on = product.fromNormalised ((unsigned) definition.index, d.value) == 1.0f;
        if (on)
        {
            fill.setColor (c.getARGB());
            canvas->drawCircle (h.getCentreX(), h.getCentreY(), h.getWidth() / 2, fill);
            ring.setColor (c.withMultipliedAlpha (0.5f).getARGB());
            canvas->drawCircle (ringX, ringY, ringR, ring);
            fill.setColor (Colours::white.withAlpha ((uint8_t) 217).getARGB());
            canvas->drawRect (bar, fill);
        }
        else
        {
            // Keeps the hue, cuts saturation to a fifth (0.8 becomes 0.16) and replaces the
            // brightness according to the theme.
            const auto muted = Colour::fromHSV (c.getHue(), std::min (c.getSaturation() * 0.2f, 1.0f), c.getBrightness(), c.getFloatAlpha())
                                   .withBrightness (d.theme == 1 ? 0.25f : 0.8f);
            fill.setColor (muted.getARGB());
            canvas->drawCircle (h.getCentreX(), h.getCentreY(), h.getWidth() / 2, fill);
            canvas->drawRect (bar, fill);
            ring.setColor (SK_ColorBLACK);
            // Clear mode erases what is under the stroke whatever its colour, so the ring must
            // come after the disc to show as a gap in it. With the highlight settled on a 28.5
            // wide first rectangle, the disc's radius is 12 and the cut is made at 10.
            ring.setBlendMode (SkBlendMode::kClear);
            canvas->drawCircle (ringX, ringY, ringR, ring);
        }
        return;
    }

    for (size_t i = 0; i < stateArtwork.size() && i < rects.size(); ++i)
    {
        const auto& group = stateArtwork[i];
        if (group.empty())
            continue;
        const auto r = rects[i];
        const float x = std::round (r.getX()), y = std::round (r.getY()), w = std::round (r.getWidth()), hh = std::round (r.getHeight());
        const auto b = group.bounds();
        const int saved = canvas->save();
        // The rectangle is rounded before the artwork is centred in it, so the result can still
        // fall on a fraction: x 10.4 and width 30.2 become 10 and 30, and artwork 21 wide starts
        // at 14.5.
        canvas->translate (x + (w - b.getWidth()) / 2, y + (hh - b.getHeight()) / 2);
        group.draw (canvas);
        canvas->restoreToCount (saved);
    }

    SkPaint outline;
    outline.setAntiAlias (true);
    outline.setStyle (SkPaint::kStroke_Style);
    outline.setStrokeWidth (2.0f);
    outline.setColor (c.withAlpha ((uint8_t) 191).getARGB());
    // refreshValue grows the focus ring under the same condition; change both together or the
    // outline and the ring no longer coincide.
    const auto shown = definition.controlKind == ParameterDefinition::controlToggle ? grownByOne (h) : h;
    canvas->drawRRect (SkRRect::MakeRectXY (toSk (shown), definition.cornerRadius, definition.cornerRadius), outline);
}

//==============================================================================
ControlOptions XQVToggle::optionsFor (XQVAudioParameter* parameter, unsigned index)
{
    // Runs before the base class is constructed, so the definition is looked up from the
    // arguments.
    ControlOptions o;
    o.entryKind = XQVTypedEntry::digits;
    o.gestureOnPress = true;
    o.ignoreKeyRepeat = true;
    addTapTempo (o, definitionFor (parameter, index), false);
    return o;
}

XQVToggle::XQVToggle (XQVAudioParameter* p, unsigned i, const std::vector<Rectangle<float>>& toggleAreas)
    : XQVControl (p, i, optionsFor (p, i))
{
    layout.perStateLabels = definition.controlKind == 7 && definition.controlStyle != powerSwitchStyle;
    const auto origin = definition.bounds.getPosition();
    // The areas share the coordinates of the definition's bounds and are made relative to the
    // control's corner, to be comparable with mouse positions. For a control at (100, 40), an area
    // at (130, 45) is stored at (30, 5). Their order must stay that of the states.
    for (const auto& area : toggleAreas)
        layout.stateRects.push_back (area - origin);

    if (! layout.perStateLabels)
    {
        ringData->dashLength = 3.0f;
        ringData->gapLength = 2.0f;
        ringData->outset = 2.0f;
    }

    // The painter takes its own copy of the layout and builds the labels in its constructor, so
    // the rectangles and the label flag must be final by now.
    togglePainter = std::make_shared<ControlPainter> (getScaffold().get(), product, index, normalisedValue, layout);
    togglePainter->animations[0].setDecayTime (75.0f);
    installPainter (togglePainter);

    finishConstruction();
}

XQVToggle::~XQVToggle() = default;

int XQVToggle::currentState() const
{
    // The result can lie outside the rectangle list, so callers check or clamp it before indexing.
    return (int) product.fromNormalisedRounded (index, normalisedValue);
}

// The index of the first rectangle holding the point is sent as the plain value, so a hit in the
// third one selects 2. A point in a gap returns false and leaves the value alone.
bool XQVToggle::setFromPosition (Point<float> p)
{
    for (size_t i = 0; i < layout.stateRects.size(); ++i)
    {
        if (holds (layout.stateRects[i], p))
        {
            const auto n = product.toNormalised (index, (float) i);
            parameter->setValue (n);
            parameter->sendValueChangedMessageToListeners (n);
            return true;
        }
    }
    return false;
}

void XQVToggle::toggleValue()
{
    auto plain = product.fromNormalisedRounded (index, normalisedValue);
    const auto step = product.stepSizeFor (index, plain, 1);
    // Adds one step and wraps past the maximum: with a range of 0 to 1 and a step of 1, 0 gives 1,
    // and 1 gives 2, which wraps to 0. With more states this cycles through them.
    plain += (float) step.numerator / (float) step.denominator;
    if (plain > product.parameterMaximum (index))
        plain = product.parameterMinimum (index);
    writePlain (plain);
}

void XQVToggle::mouseDown (const MouseEvent& e)
{
    if (takePress (e))
        return;

    // Relies on startValue being set whenever takePress returns false.
    const int s = (int) product.fromNormalisedRounded (index, *startValue);
    if (s >= 0 && (size_t) s < layout.stateRects.size() && holds (layout.stateRects[(size_t) s], e.position))
        return; // the release decides

    // The power switch flips wherever else it is pressed, while the other styles need a hit on a
    // state's rectangle.
    if (definition.controlStyle == powerSwitchStyle)
        toggleValue();
    else
        setFromPosition (e.position);
}

void XQVToggle::mouseDrag (const MouseEvent& e)
{
    if (checkDragModifiers (e))
        return;
    // Crossing into another rectangle selects that state at once; over a gap the last one stays.
    setFromPosition (e.position);
}

void XQVToggle::mouseUp (const MouseEvent& e)
{
    // Milliseconds between the click that gave the focus and this press, whole.
    const auto sinceFocusClick = (int64) (RelativeTime::milliseconds (lastPressTime - focusClickTime).inSeconds() * 1000.0);
    bool onAState = false;
    for (const auto& r : layout.stateRects)
        onAState = onAState || holds (r, pressPosition);

    // Comparing with startValue stops a double change. Pressing state 1 while 0 is shown already
    // changes the value in mouseDown, so the release leaves it; pressing the shown state 0 changes
    // nothing until this toggles it to 1. The interval is cut to whole milliseconds, so 50.9
    // counts as 50 and does not toggle.
    if (dragging && definition.numSteps == 2.0f && ! dragMoved && e.position == pressPosition && startValue.has_value()
        && *startValue == normalisedValue && sinceFocusClick > 50 && onAState)
        toggleValue();

    XQVControl::mouseUp (e);
}

void XQVToggle::mouseMove (const MouseEvent& e)
{
    if (! definition.fullValueLabels.empty())
    {
        for (size_t i = 0; i < layout.stateRects.size(); ++i)
        {
            if (holds (layout.stateRects[i], e.position))
            {
                // Without a label for this state the previous tooltip stays.
                if (i < definition.fullValueLabels.size())
                    setTooltipText (String::fromUTF8 (definition.fullValueLabels[i]));
                break;
            }
        }
    }
    XQVControl::mouseMove (e);
}

void XQVToggle::resized()
{
    updateFrame (true);
}

bool XQVToggle::keyDown (const HeldKey& k)
{
    if (k.key.getKeyCode() == KeyPress::returnKey)
    {
        // The gesture opened here is closed by keyUp when Return is released.
        beginKeyGesture();
        toggleValue();
        return true;
    }
    return XQVControl::keyDown (k);
}

bool XQVToggle::keyUp (const HeldKey& k)
{
    if (k.key.getKeyCode() == KeyPress::returnKey)
    {
        endKeyGesture();
        return true;
    }
    return XQVControl::keyUp (k);
}

void XQVToggle::keyStep (const HeldKey& k)
{
    if (definition.controlKind != 7)
    {
        XQVControl::keyStep (k);
        return;
    }

    // With two states the direction of the key is ignored. Repeats keep toggling within the
    // gesture begun by the first press.
    if (definition.numSteps == 2.0f)
    {
        if (! k.repeat)
            beginKeyGesture();
        toggleValue();
        return;
    }

    // Moving through the states as they lie on the panel.
    const int code = k.key.getKeyCode();
    const auto c = currentState();
    const int lowest = (int) product.parameterMinimum (index), highest = (int) product.parameterMaximum (index);
    // At either end the missing neighbour becomes the current state itself, for which direction
    // returns 0.
    const int previous = c == lowest ? c : c - 1, next = c == highest ? c : c + 1;
    const auto& rects = layout.stateRects;
    const auto inRange = [&] (int s) { return s >= 0 && (size_t) s < rects.size(); };
    if (! inRange (c) || ! inRange (previous) || ! inRange (next))
    {
        XQVControl::keyStep (k);
        return;
    }

    const bool vertical = code == KeyPress::upKey || code == KeyPress::downKey;
    const float sign = (code == KeyPress::downKey || code == KeyPress::rightKey) ? 1.0f : -1.0f;
    // Gives 1 when a state lies more than one unit ahead in the key's direction, -1 when it lies
    // behind and 0 when level. For Down, centres at y 20 and 50 give 1; for Up they give -1.
    const auto direction = [&] (int s)
    {
        const auto here = rects[(size_t) c].getCentre(), there = rects[(size_t) s].getCentre();
        const float d = (vertical ? there.y - here.y : there.x - here.x) * sign;
        return d > 1.0f ? 1 : (d < -1.0f ? -1 : 0);
    };

    const int u = direction (previous), w = direction (next);
    // Equal results mean the panel's geometry cannot choose, as with Left in a vertical column,
    // where both are 0.
    if (u == w)
    {
        XQVControl::keyStep (k);
        return;
    }

    if (! k.repeat)
        beginKeyGesture();
    const int request = keyboardModifiers (k.key.getModifiers());
    // With state 0 on top and state 1 current, Down finds the next state ahead and steps up to 2;
    // were the column reversed, it would step down to 0. At the top, Up finds nothing ahead and
    // the value stays.
    if (u == 1)
        stepDown (request);
    else if (w == 1)
        stepUp (request);
}

void XQVToggle::refreshValue()
{
    if (layout.stateRects.empty())
        return;

    // The early return for an empty list keeps the clamp's upper bound from falling below 0.
    const auto s = (size_t) std::clamp (currentState(), 0, (int) layout.stateRects.size() - 1);
    auto target = layout.stateRects[s];
    if (definition.controlStyle == powerSwitchStyle)
        target = { target.getX() + 2.25f, target.getY() + 2.25f, std::max (target.getWidth() - 4.5f, 0.0f),
                   std::max (target.getHeight() - 4.5f, 0.0f) };

    if (const auto f = pressEaseFactor())
    {
        // The factor is the share of the distance that remains: from 10 towards 50, a factor of
        // 0.25 gives 40. The highlight is kept between calls, so each eased call continues from
        // the last position.
        const auto ease = [f] (float current, float to) { return (current - to) * *f + to; };
        highlight = { ease (highlight.getX(), target.getX()), ease (highlight.getY(), target.getY()),
                      ease (highlight.getWidth(), target.getWidth()), ease (highlight.getHeight(), target.getHeight()) };
    }
    else
    {
        highlight = target;
    }
    togglePainter->setHighlight (highlight);

    const auto colour = Painter::parameterColour (definition, painter->data.staging.theme);
    const auto ring = definition.controlKind == ParameterDefinition::controlToggle ? grownByOne (highlight) : highlight;
    setFocusRing (ring, definition.cornerRadius, colour.getARGB());
}
}
