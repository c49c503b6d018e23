/*
 * Turns mouse and key input on the filter display into parameter changes for two handles, each a
 * circle (frequency and resonance) with a square for a third value. A press snapshots all mapped
 * values and picks a target; each drag then computes new values from that snapshot and the total
 * pointer travel, and clamps resonances to the visible scale. Keys go to the controls that own the
 * parameters, chosen by the last target or by the control they came from. Drawing reads the stored
 * plain values, moves the controls' shapes to match and paints the squares and connecting lines,
 * while the controls paint the circles.
 */
#include "plugins/rsqa/CVN0347FilterControls.h"

#include "framework/controls/XQVSketchControl.h"

#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkDashPathEffect.h"
#include "platform/skia/SkMaskFilter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace
{
    constexpr int kindExit = 1, kindDown = 2, kindUp = 3, kindMove = 4, kindDrag = 5;
    // These are the raw flag bits of juce::ModifierKeys; 0x70 covers the left, right and middle
    // mouse buttons.
    constexpr int shiftBit = 1, ctrlBit = 2, altBit = 4, buttonBits = 0x70;

    // Checks the map once at construction, so later code can take the scale's first entry and the
    // circles' entries 0 to 2 without testing. Handle 5, the whole display, is not required, and
    // its users test for an empty list.
    const std::map<int32_t, std::vector<int32_t>>& handleMapOf (const juce::XQVProduct& product)
    {
        if (product.filterHandleParameters == nullptr)
            throw std::out_of_range ("invalid map<K, T> key");
        const auto& map = *product.filterHandleParameters;
        // The circles, their squares, the tilt and the scale must all be there.
        for (const auto& [key, size] : { std::pair { 0, 3u }, { 1, 3u }, { 2, 1u }, { 4, 1u } })
            if (const auto it = map.find (key); it == map.end() || it->second.size() < size)
                throw std::out_of_range ("invalid map<K, T> key");
        return map;
    }

    SkColor4f colourOf (const ColourTriple& c, float alpha) noexcept
    {
        return { c.red, c.green, c.blue, alpha };
    }

    SkRect skRect (const juce::Rectangle<float>& r) noexcept
    {
        return SkRect::MakeXYWH (r.getX(), r.getY(), r.getWidth(), r.getHeight());
    }

    /** The circle a frequency (or resonance) control draws for its handle: a soft shadow,
        then the disc in the parameter's colour. */
    juce::XQVSketchControl::ControlPainter::CustomDraw handlePainter (const ColourTriple& colour)
    {
        // The colour is captured by value, because the painter keeps this function and calls it
        // long after handlePainter has returned.
        return [colour] (SkCanvas* canvas, juce::XQVSketchControl::ControlPainter& painter)
        {
            const auto r = painter.getDrawRect();
            if (canvas == nullptr || r.isEmpty())
                return;
            const auto rect = skRect (r);
            // Half the width as corner radius turns the square rectangle into a circle. The shadow
            // is stroked first, so the disc covers its inner half.
            const auto radius = r.getWidth() * 0.5f;
            SkPaint shadow;
            shadow.setAntiAlias (true);
            shadow.setColor (SkColorSetARGB (46, 0, 0, 0));
            shadow.setStyle (SkPaint::kStroke_Style);
            shadow.setStrokeWidth (3.0f);
            shadow.setMaskFilter (SkMaskFilter::MakeBlur (kNormal_SkBlurStyle, SkBlurMask::ConvertRadiusToSigma (7.0f)));
            canvas->drawRoundRect (rect, radius, radius, shadow);
            SkPaint fill;
            fill.setAntiAlias (true);
            fill.setColor (colourOf (colour, 1.0f));
            canvas->drawRoundRect (rect, radius, radius, fill);
        };
    }

    bool isArrow (int code) noexcept
    {
        return code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey || code == juce::KeyPress::upKey
               || code == juce::KeyPress::downKey;
    }

    bool isVertical (int code) noexcept
    {
        return code == juce::KeyPress::upKey || code == juce::KeyPress::downKey;
    }
}

//==============================================================================
juce::Component& CVN0347FilterControls::keyOwnerStandIn()
{
    // One static component serves all instances of this class, so nothing that belongs to a single
    // instance may be kept on it. acceptsKeysFrom decides by the real controls instead.
    static juce::Component standIn;
    return standIn;
}

CVN0347FilterControls::CVN0347FilterControls (const juce::XQVProduct& p, CVNRange<float> frequencyRange)
    : CVNSketch (p, filterDisplayDefinitionId (p), {}), juce::XQVKeyHandler (keyOwnerStandIn()),
      handles (buildFilterHandleTable (handleMapOf (p))), range (frequencyRange), scaleIndex (handles.handles.at (4).front())
{
    const auto n = (int32_t) p.numParameters();
    // Collects each valid parameter once, even if several handles list it. mapValues and
    // pressValues run parallel to mapIndices, so the three must keep the same order and length.
    for (const auto index : handles.parameters)
        if (index >= 0 && index < n && std::find (mapIndices.begin(), mapIndices.end(), index) == mapIndices.end())
            mapIndices.push_back (index);
    mapValues = std::make_unique<std::atomic<float>[]> (std::max<size_t> (mapIndices.size(), 1));
    // mapValues holds plain values, starting at the defaults, whereas pressValues holds normalised
    // ones and is filled at each press.
    for (size_t i = 0; i < mapIndices.size(); ++i)
        mapValues[i].store (p.parameterDefault ((unsigned) mapIndices[i]));
    pressValues.assign (mapIndices.size(), 0.0f);

    const auto h = getDefinition().bounds.getHeight();
    // The connecting lines start at mid-height until setResponseHeights delivers a curve.
    curveHeights[0] = curveHeights[1] = h * 0.5f;
    zOrder = 10;
    defineSkiaDrawLayer (0, [this] (SkCanvas* c) { drawHandles (c); });
    drawLayers[0].meterLayer = false;
}

CVN0347FilterControls::~CVN0347FilterControls()
{
    // The controls are shared and may outlive this object, so each must drop its pointer to this
    // listener.
    for (auto& control : controls)
        control->removeKeyListener (this);
}

//==============================================================================
bool CVN0347FilterControls::storeValue (int32_t index, float plain) noexcept
{
    // Stores the plain value for the next draw or press to pick up, without requesting a redraw.
    // False means the parameter belongs to no handle.
    for (size_t i = 0; i < mapIndices.size(); ++i)
        if (mapIndices[i] == index)
        {
            mapValues[i].store (plain);
            return true;
        }
    return false;
}

float CVN0347FilterControls::valueOf (int32_t index) const noexcept
{
    for (size_t i = 0; i < mapIndices.size(); ++i)
        if (mapIndices[i] == index)
            return mapValues[i].load();
    // A parameter outside the map reads as its default, and an invalid index as 0, so callers need
    // no check of their own.
    return index >= 0 && (unsigned) index < product.numParameters() ? product.parameterDefault ((unsigned) index) : 0.0f;
}

float CVN0347FilterControls::pressValue (int32_t index) const noexcept
{
    // Drags add their travel to this snapshot, not to the current value; otherwise each event
    // would add the whole distance again.
    for (size_t i = 0; i < mapIndices.size(); ++i)
        if (mapIndices[i] == index)
            return pressValues[i];
    return normalisedDefault (index);
}

float CVN0347FilterControls::normalisedDefault (int32_t index) const noexcept
{
    if (index < 0 || (unsigned) index >= product.numParameters())
        return 0.0f;
    return product.toNormalised ((unsigned) index, product.parameterDefault ((unsigned) index));
}

bool CVN0347FilterControls::setSpan (float s) noexcept
{
    // exchange stores the new span and returns the old one in a single step, so a change is
    // reported once.
    if (span.exchange (s) == s)
        return false;
    drawLayers[0].redrawState = std::max (drawLayers[0].redrawState, 1u);
    return true;
}

const std::vector<int32_t>& CVN0347FilterControls::listOf (int handle) const noexcept
{
    const auto it = handles.handles.find (handle);
    // A missing handle gives the shared list none, so callers always hold a valid reference and
    // test its size before indexing.
    return it != handles.handles.end() ? it->second : handles.none;
}

juce::XQVSketchControl* CVN0347FilterControls::controlOf (int32_t index) const noexcept
{
    // Null when no control for this parameter has been added; callers must test for it.
    for (const auto& control : controls)
        if (control->getParameterIndex() == index)
            return control.get();
    return nullptr;
}

//==============================================================================
float CVN0347FilterControls::xOf (float hertz) const noexcept
{
    const auto w = getDefinition().bounds.getWidth();
    return (std::log (hertz) - std::log (range.start)) / (std::log (range.end) - std::log (range.start)) * w;
}

float CVN0347FilterControls::frequencyAt (float x) const noexcept
{
    const auto w = getDefinition().bounds.getWidth();
    // The inverse of xOf: on a range of 20 to 20000 Hz, half the width gives the geometric mean,
    // about 632 Hz. Positions outside the display extrapolate and are not clamped here.
    const auto lo = std::log (range.start), hi = std::log (range.end);
    return std::exp (lo + x / w * (hi - lo));
}

float CVN0347FilterControls::yOf (float v) const noexcept
{
    const auto h = getDefinition().bounds.getHeight();
    const auto s = span.load();
    return (v + s) * -h / (2.0f * s) + h;
}

juce::Point<float> CVN0347FilterControls::circleCentre (int handle) const noexcept
{
    const auto& list = listOf (handle);
    if (list.size() < 2)
        return {};
    const auto h = getDefinition().bounds.getHeight();
    // A resonance beyond the span (set on a coarser scale, by a preset or the host) keeps its
    // circle at the display's edge, whole, where it can be seen and taken; a drag clamps
    // resonances well inside this, so it never moves a reachable one.
    const auto y = (1.0f - valueOf (list[1]) / span.load()) * h * 0.5f;
    // The inner max keeps the upper bound from falling below the lower one on a display shorter
    // than a circle, since std::clamp requires ordered bounds.
    return { xOf (valueOf (list[0])), std::clamp (y, circleRadius, std::max (circleRadius, h - circleRadius)) };
}

juce::Path CVN0347FilterControls::handleFor (int handle, int part) const
{
    juce::Path path;
    const auto& list = listOf (handle);
    if ((handle != 0 && handle != 1) || list.size() < 3)
        return path;
    const auto c = circleCentre (handle);
    // Parts 0 and 1 are the same circle, because frequency and resonance share it; part 2 is the
    // square. Any other handle or part gives an empty path.
    if (part == 0 || part == 1)
    {
        path.addRoundedRectangle (c.x - circleRadius, c.y - circleRadius, 2.0f * circleRadius, 2.0f * circleRadius, circleRadius);
    }
    else if (part == 2)
    {
        const auto x = handle == 0 ? c.x - squareOffset : c.x + squareOffset;
        // The square sits left of the first circle or right of the second, and its percentage
        // moves it vertically: at 100 it is raised by squareOffset, at 0 it is level with the
        // circle, at -100 it is lowered by the same amount.
        const auto top = c.y - valueOf (list[2]) * 0.01f * squareOffset - squareSize * 0.5f;
        path.addRoundedRectangle (x - squareSize * 0.5f, top, squareSize, squareSize, 2.0f);
    }
    return path;
}

float CVN0347FilterControls::frequencyFromPosition (const std::vector<int32_t>& list, float dx) const noexcept
{
    if (list.empty())
        return 0.0f;
    const auto i = (unsigned) list[0];
    const auto pressed = product.fromNormalised (i, pressValue (list[0]));
    // The travel is added on the pixel axis, so equal distances multiply the frequency equally.
    // With 20 to 20000 Hz over 300 units, 100 units to the right is a factor of 10.
    return product.toNormalised (i, frequencyAt (xOf (pressed) + dx));
}

float CVN0347FilterControls::valueFromPosition (const std::vector<int32_t>& list, float dy) const noexcept
{
    if (list.size() < 3)
        return 0.0f;
    const auto m = product.parameterMaximum ((unsigned) list[1]);
    const auto h = getDefinition().bounds.getHeight();
    const auto s = span.load();
    // Spreads the normalised value over -m to m, the resonance's range, so that the square moves
    // on the same dB axis as the circle. With m = 24, span 24, h = 200 and a pressed value of 0.5,
    // dragging up by 50 goes from y = 100 to 50, which is 12 dB, and returns (12 + 24) / 48 =
    // 0.75.
    const auto v = pressValue (list[2]) * 2.0f * m - m;
    const auto y = yOf (v) + dy;
    const auto moved = (h * 0.5f - y) * 2.0f * s / h;
    return (moved + m) / (2.0f * m);
}

float CVN0347FilterControls::clampResonance (int32_t index, float normalised) const noexcept
{
    // Only the circles' resonances are limited; other parameters pass unchanged, so mouseEvent can
    // send every change through here.
    const auto at = findFilterHandleOfParameter (handles, index);
    if (at.position != 1 || (at.handle != 0 && at.handle != 1))
        return normalised;
    // The limit is the largest multiple of 6 dB within the span: 24 stays 24, 20 gives 18 and 15
    // gives 12.
    const auto limit = std::floor (span.load() / 6.0f) * 6.0f;
    const auto plain = std::clamp (product.fromNormalised ((unsigned) index, normalised), -limit, limit);
    return product.toNormalised ((unsigned) index, plain);
}

void CVN0347FilterControls::focus (int32_t index, bool when) const
{
    if (! when)
        return;
    if (auto* control = controlOf (index))
        if (! control->hasKeyboardFocus (false))
            control->grabKeyboardFocus();
}

//==============================================================================
void CVN0347FilterControls::addSketchComponents (std::vector<std::shared_ptr<juce::XQVComponent>> components)
{
    const auto w = getDefinition().bounds.getWidth(), h = getDefinition().bounds.getHeight();
    // The base class appends to controls, so only those from this index on are new. Starting at 0
    // would give older controls the listener and painter setup again.
    const auto before = controls.size();
    CVNSketch::addSketchComponents (std::move (components));
    for (size_t i = before; i < controls.size(); ++i)
    {
        auto& control = *controls[i];
        control.addKeyListener (this);
        const auto index = control.getParameterIndex();
        if (index == scaleIndex)
        {
            // The strip is the scale's: it takes the clicks there and prints no value over
            // the labels the background draws in it.
            control.setValueTextShown (false);
            control.setSketchShape ({ w - stripWidth, 0.0f, stripWidth, h }, 0.0f);
            // The scale belongs to no circle, so it skips the handle painter below.
            continue;
        }
        const auto at = findFilterHandleOfParameter (handles, index);
        if ((at.handle == 0 || at.handle == 1) && at.position <= 1)
            control.getSketchPainter()->setCustomDraw (handlePainter (product.definition ((unsigned) index).colour));
    }
    // Binding waits until the whole batch is in, because it has to find the frequency and
    // resonance controls together.
    bindControls (listOf (0));
    bindControls (listOf (1));
    drawLayers[0].redrawState = std::max (drawLayers[0].redrawState, 1u);
}

void CVN0347FilterControls::bindControls (const std::vector<int32_t>& list, int32_t shown)
{
    if (list.size() < 3)
        return;
    // The frequency control holds the circle unless the resonance is the one shown; the
    // other one of the two neither draws nor takes the mouse, and the layer draws the square.
    const auto circle = shown == list[1] ? list[1] : list[0];
    for (const auto index : list)
        if (auto* control = controlOf (index))
        {
            // With this set, hiding a control's shape also takes it out of hit testing, so of the
            // handle's three controls only the circle's holder takes the mouse.
            control->hitOnlyWhenShown = true;
            control->setShapeHidden (index != circle);
        }
}

void CVN0347FilterControls::setHighlightedParameter (int index)
{
    CVNSketch::setHighlightedParameter (index);
    const auto at = findFilterHandleOfParameter (handles, index);
    for (const int k : { 0, 1 })
        bindControls (listOf (k), at.handle == k && at.position <= 1 ? index : -1);
    drawLayers[0].redrawState = std::max (drawLayers[0].redrawState, 1u);
}

void CVN0347FilterControls::setResponseHeights (const float* flipped, float)
{
    // Requested even without data, so a null pointer still redraws with the earlier heights.
    drawLayers[0].redrawState = std::max (drawLayers[0].redrawState, 1u);
    if (flipped == nullptr)
        return;
    const auto w = getDefinition().bounds.getWidth(), h = getDefinition().bounds.getHeight();
    const auto last = (unsigned) w;
    for (const int k : { 0, 1 })
    {
        const auto d = std::clamp (circleCentre (k).x, 0.0f, w);
        const auto i = std::min ((unsigned) d, last);
        // Interpolates the curve between whole units: at d = 10.25 with heights 40 and 44 it gives
        // 41, and h = 200 then puts the line's start at y = 159. The array must have (unsigned) w
        // + 1 entries, and index i + 1 is capped at the last.
        const auto height = flipped[i] + (flipped[std::min (i + 1, last)] - flipped[i]) * (d - (float) i);
        curveHeights[k] = h - height;
    }
}

//==============================================================================
SketchFocusRing CVN0347FilterControls::getFocusRing()
{
    const auto t = target.load();
    // The scale strip has no ring, nor does anything before the first press has set a target.
    if (t < 0 || t == scaleIndex)
        return {};
    const auto& d = getDefinition();
    const auto colour = colourToARGB (CVNSketchColour { d.colour.red, d.colour.green, d.colour.blue, 1.0f });
    const auto& whole = listOf (5);
    // The whole display's ring is inset by 4 units on each side to stay inside its bounds.
    if (! whole.empty() && t == whole.front())
        return { t, colour, 4.0f, 4.0f, d.bounds.getWidth() - 8.0f, d.bounds.getHeight() - 8.0f, 0.0f };
    const auto at = findFilterHandleOfParameter (handles, t);
    if (at.handle != 0 && at.handle != 1)
        return {};
    // Frequency and resonance both ring the circle, and position 2 rings the square.
    const auto b = handleFor (at.handle, at.position == 2 ? 2 : 0).getBounds();
    return { t, colour, b.getX(), b.getY(), b.getWidth(), b.getHeight(), b.getWidth() * 0.5f };
}

//==============================================================================
bool CVN0347FilterControls::mouseEvent (int kind, const juce::MouseEvent& e, std::vector<SketchParameterChange>& changes)
{
    const auto w = getDefinition().bounds.getWidth(), h = getDefinition().bounds.getHeight();
    const auto position = e.position;
    pointerX.store (position.x);
    pointerY.store (position.y);

    if (kind == kindExit || kind == kindUp)
    {
        if (kind == kindUp)
            if (auto* control = controlOf (pressedControl))
                focus (pressedControl, control->keyboardFocusMode == 0 || e.getNumberOfClicks() == 2);
        dragging = false;
        dragged = pressedControl = -1;
        hover.store (false);
        modifiers = axisLock = 0;
        pressPosition = {};
        return true;
    }

    if (kind == kindMove)
        hover.store (position.x >= w - stripWidth);
    if (kind == kindDrag)
        modifiers = e.mods.getRawFlags() & ~buttonBits;

    if (kind == kindDown)
    {
        const auto m = e.mods;
        // A plain right click is declined and changes nothing here, while one with a modifier is
        // handled like any other press.
        if (m.isRightButtonDown() && ! m.isShiftDown() && ! m.isCtrlDown() && ! m.isAltDown())
            return false;

        const auto* source = dynamic_cast<const juce::XQVSketchControl*> (e.originalComponent);
        pressedControl = source != nullptr ? source->getParameterIndex() : -1;
        pressPosition = position;
        modifiers = m.getRawFlags() & ~buttonBits;
        axisLock = 0;
        // Taken before the first change is pushed, so the whole gesture, including the other
        // handle's values, refers to the state at the press.
        for (size_t i = 0; i < mapIndices.size(); ++i)
            pressValues[i] = product.toNormalised ((unsigned) mapIndices[i], mapValues[i].load());

        int32_t hit = -1;
        const auto& low = listOf (0);
        const auto& high = listOf (1);
        const auto& whole = listOf (5);
        // Order matters where shapes overlap: circles win over squares, the first handle over the
        // second, and all of them over the display and the scale strip. The circles are tested by
        // their bounding box, the squares by their path.
        if (handleFor (0, 0).getBounds().contains (position))
            hit = low[0];
        else if (handleFor (1, 0).getBounds().contains (position))
            hit = high[0];
        else if (handleFor (0, 2).contains (position, 1.0f))
            hit = low[2];
        else if (handleFor (1, 2).contains (position, 1.0f))
            hit = high[2];
        else if (juce::Rectangle<float> (0.0f, 0.0f, w - stripWidth, h).contains (position))
            hit = whole.empty() ? -1 : whole.front();
        else if (position.x >= w - stripWidth)
        {
            // A click in the strip steps the scale at once and starts no drag. The target is still
            // set, so that later arrow keys move both handles together.
            target.store (scaleIndex);
            if (auto* scale = controlOf (scaleIndex))
                scale->stepUp (modifiers & (shiftBit | ctrlBit | altBit));
            return true;
        }

        if (hit < 0)
        {
            hover.store (false);
            dragging = false;
            return false;
        }
        dragging = true;
        dragged = hit;
        // The target outlives the release, because the focus ring and the key routing read it,
        // whereas dragged lasts only for the gesture.
        target.store (hit);
    }

    // The caller's list may already hold changes, so only those added from here on are clamped.
    const auto first = changes.size();
    pushDrag (kind, e, changes);
    for (auto i = first; i < changes.size(); ++i)
        changes[i].second = clampResonance (changes[i].first, changes[i].second);
    return true;
}

void CVN0347FilterControls::pushDrag (int kind, const juce::MouseEvent& e, std::vector<SketchParameterChange>& changes)
{
    const auto w = getDefinition().bounds.getWidth(), h = getDefinition().bounds.getHeight();
    auto dx = e.position.x - pressPosition.x, dy = e.position.y - pressPosition.y;
    if (dragging && axisLock == 0)
    {
        const auto d = std::abs (dx) - std::abs (dy);
        // Locks the gesture to an axis once one direction leads by more than 0.5 units: a travel
        // of 3 across and 1 down gives 1 (horizontal), while 1 and 1 stays undecided. The lock
        // then holds until the pointer is released or leaves.
        axisLock = d > 0.5f ? 1 : d < -0.5f ? 2 : 0;
    }
    // Moves without a press get this far and end here.
    if (dragged < 0)
        return;

    const bool down = kind == kindDown;
    const bool shift = (modifiers & shiftBit) != 0, ctrl = (modifiers & ctrlBit) != 0, alt = (modifiers & altBit) != 0;
    const bool doubleClick = e.getNumberOfClicks() == 2;
    const auto at = findFilterHandleOfParameter (handles, dragged);
    const auto& list = listOf (at.handle);
    const auto push = [&changes] (int32_t index, float value) { changes.emplace_back (index, value); };
    // True when the control is absent or its focus mode is 0. In that case a double click resets
    // the value; otherwise the double click is left for focusing.
    const auto prefOff = [this] (int32_t index)
    {
        const auto* control = controlOf (index);
        return control == nullptr || control->keyboardFocusMode == 0;
    };
    const auto s = span.load();

    if (at.handle == 5)
    {
        const auto& low = listOf (0);
        const auto& high = listOf (1);
        if (! alt)
        {
            // Both frequencies shift by the same normalised amount, so the handles keep their
            // distance; a full display width is the full range.
            push (high[0], pressValue (high[0]) + dx / w);
            push (low[0], pressValue (low[0]) + dx / w);
        }
        else if (down)
        {
            if (! shift)
                for (const auto* l : { &low, &high })
                    push ((*l)[0], normalisedDefault ((*l)[0]));
            for (const auto* l : { &low, &high })
                push ((*l)[1], normalisedDefault ((*l)[1]));
            if (ctrl)
                for (const auto* l : { &low, &high })
                    push ((*l)[2], normalisedDefault ((*l)[2]));
        }
        return;
    }
    // Also turns away lists too short to hold frequency, resonance and square, which the code
    // below indexes freely.
    if (at.handle < 0 || at.handle > 4 || list.size() < 3)
        return;

    const bool altCtrl = alt && ctrl;
    // Ctrl alone slows the drag to a fifth; together with Alt it selects another mode at full
    // speed. The axis lock above used the unscaled travel, so fine drags lock as early as normal
    // ones.
    const float factor = ! altCtrl && ctrl ? 0.2f : 1.0f;
    dy *= factor;
    // Adds a dB amount to the resonance at the press. With span 24 and h = 200, dragging up by 50
    // units passes 50 * 48 / 200 = 12 dB, so the circle stays under the pointer.
    const auto resonanceMoved = [&] (float delta)
    {
        const auto i = (unsigned) list[1];
        return product.toNormalised (i, product.fromNormalised (i, pressValue (list[1])) + delta);
    };

    if (at.position == 0)
    {
        dx *= factor;
        // Alt with Ctrl moves the square's value against the pointer, and the code below still
        // moves the resonance with it: dragging up raises one and lowers the other.
        if (altCtrl)
            push (list[2], valueFromPosition (list, -dy));
        else if (alt || (doubleClick && prefOff (list[1])))
        {
            if (down)
            {
                // The reset happens once at the press, and later drag events return without
                // effect. Shift spares the frequency.
                push (list[1], normalisedDefault (list[1]));
                if (! shift)
                    push (list[0], normalisedDefault (list[0]));
            }
            return;
        }

        // Focus follows only a press that began on the frequency's control, so a drag begun
        // elsewhere does not take it.
        const bool fromFrequency = pressedControl == list[0];
        if (shift)
        {
            // Shift restricts the drag to the locked axis: horizontal changes only the frequency,
            // vertical only the resonance, and nothing moves while the axis is undecided.
            if (axisLock == 1 && ! altCtrl)
            {
                focus (list[0], prefOff (list[0]) || doubleClick);
                push (list[0], frequencyFromPosition (list, dx));
                return;
            }
            if (axisLock == 0 && ! altCtrl)
                return;
            focus (list[1], fromFrequency);
        }
        else
        {
            push (list[0], frequencyFromPosition (list, dx));
            focus (list[0], fromFrequency);
        }
        push (list[1], resonanceMoved (-dy * 2.0f * s / h));
    }
    else if (at.position == 2)
    {
        if (altCtrl)
            push (list[1], resonanceMoved (dy * 2.0f * s / h));
        else if (! alt && ! (doubleClick && prefOff (list[2])))
            push (dragged, valueFromPosition (list, dy));
        else if (down)
        {
            // Resets at the press only. A double click with Ctrl held also resets the resonance.
            push (list[2], normalisedDefault (list[2]));
            if (ctrl)
                push (list[1], normalisedDefault (list[1]));
        }
    }
}

//==============================================================================
bool CVN0347FilterControls::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    // keyDown receives no component, so the origin has to be recorded before the base class
    // handles the key.
    keyOrigin = origin;
    return juce::XQVKeyHandler::keyPressed (key, origin);
}

bool CVN0347FilterControls::acceptsKeysFrom (juce::Component* component) const
{
    for (const auto& control : controls)
        if (control.get() == component)
            return true;
    return false;
}

bool CVN0347FilterControls::keyDown (const HeldKey& key)
{
    return routeKey (key, keyOrigin);
}

bool CVN0347FilterControls::keyUp (const HeldKey& key)
{
    // Releases exactly the controls that were stepped when the key went down, even if the target
    // or the focus has changed since.
    const auto it = routed.find (key.key.getKeyCode());
    if (it == routed.end())
        return false;
    for (auto* control : it->second)
        control->keyUp (key);
    routed.erase (it);
    return true;
}

bool CVN0347FilterControls::keyPressed (const juce::KeyPress& key)
{
    // Without an origin, routeKey can only act while the scale is the target.
    return routeKey ({ key, 0, 0, false }, nullptr);
}

bool CVN0347FilterControls::keyStateChanged (const juce::KeyPress& key)
{
    return keyUp ({ key, 0, 0, false });
}

bool CVN0347FilterControls::routeKey (const HeldKey& key, juce::Component* origin)
{
    const auto code = key.key.getKeyCode();
    const auto& low = listOf (0);
    const auto& high = listOf (1);
    const auto step = [&] (std::initializer_list<int32_t> indices)
    {
        // Keyed by key code, so several held keys keep separate lists. The list is rebuilt on
        // every call, which keeps a repeating key from adding the same control twice.
        auto& targets = routed[code];
        targets.clear();
        for (const auto index : indices)
            if (auto* control = controlOf (index))
            {
                control->keyStep (key);
                targets.push_back (control);
            }
        return true;
    };

    const auto* scale = controlOf (scaleIndex);
    if (target.load() == scaleIndex && (origin == nullptr || origin == scale))
    {
        // With the scale as target the arrows act on both handles at once: up and down step the
        // resonances, left and right the frequencies.
        if (isArrow (code))
            return isVertical (code) ? step ({ low[1], high[1] }) : step ({ low[0], high[0] });
        if (code == juce::KeyPress::tabKey)
        {
            // Tab leaves the strip for the second handle, and Shift with Tab for the first.
            focus (key.key.getModifiers().isShiftDown() ? low[0] : high[0], true);
            return true;
        }
        return false;
    }

    const auto* source = dynamic_cast<const juce::XQVSketchControl*> (origin);
    if (source == nullptr || ! isArrow (code))
        return false;
    const auto at = findFilterHandleOfParameter (handles, source->getParameterIndex());
    if (at.handle != 0 && at.handle != 1)
        return false;
    const auto& list = listOf (at.handle);
    // A frequency control passes up and down to its handle's resonance. Left and right return
    // false, which leaves them unhandled here.
    if (at.position == 0 && isVertical (code))
        return step ({ list[1] });
    if (at.position == 1 && ! isVertical (code))
    {
        // The reverse case also moves the focus, because the frequency control is the circle's
        // usual holder.
        focus (list[0], true);
        return step ({ list[0] });
    }
    return false;
}

//==============================================================================
void CVN0347FilterControls::drawHandles (SkCanvas* canvas)
{
    // Comes before the canvas test, so the controls' shapes, and with them their hit areas, follow
    // the values even when nothing is painted.
    updateShapes();
    if (canvas == nullptr)
        return;
    const auto& d = getDefinition();
    const auto w = d.bounds.getWidth(), h = d.bounds.getHeight();
    // The frame is drawn before the clip is set, so the clip does not cut it.
    drawSoftFrame (canvas, SkRect::MakeWH (w, h));
    canvas->save();
    canvas->clipRect (SkRect::MakeWH ((float) (int) w, (float) (int) h), true);

    for (const int k : { 0, 1 })
    {
        const auto& list = listOf (k);
        const auto centre = circleCentre (k);
        const auto square = handleFor (k, 2).getBounds();
        const auto squareCentre = square.getCentre();
        canvas->save();

        SkPaint line;
        line.setAntiAlias (true);
        line.setStyle (SkPaint::kStroke_Style);
        line.setStrokeWidth (0.5f);
        line.setColor (colourOf (d.colour, 1.0f));
        // Copied before the dash effect is set, so the line to the square stays solid.
        auto dashed = line;
        const SkScalar intervals[] = { 2.0f, 2.0f };
        dashed.setPathEffect (SkDashPathEffect::Make (intervals, 2, 0.0f));
        canvas->drawLine (centre.x, curveHeights[k], centre.x, centre.y, dashed);
        // Ends at the square's centre; the square is filled afterwards and hides that end.
        canvas->drawLine (squareCentre.x, squareCentre.y, centre.x, centre.y, line);

        SkPaint shadow;
        shadow.setAntiAlias (true);
        shadow.setStyle (SkPaint::kStroke_Style);
        shadow.setStrokeWidth (1.0f);
        shadow.setColor (SkColorSetARGB (64, 0, 0, 0));
        shadow.setMaskFilter (SkMaskFilter::MakeBlur (kNormal_SkBlurStyle, SkBlurMask::ConvertRadiusToSigma (4.0f)));
        canvas->drawRoundRect (skRect (square), 2.0f, 2.0f, shadow);
        SkPaint fill;
        fill.setAntiAlias (true);
        fill.setColor (colourOf (product.definition ((unsigned) list[2]).colour, 1.0f));
        canvas->drawRoundRect (skRect (square), 2.0f, 2.0f, fill);
        canvas->restore();
    }
    canvas->restore();
}

void CVN0347FilterControls::updateShapes()
{
    for (const auto& control : controls)
    {
        const auto index = control->getParameterIndex();
        if (index == scaleIndex)
            continue;
        const auto at = findFilterHandleOfParameter (handles, index);
        if (at.handle != 0 && at.handle != 1)
            continue;

        Shape shape;
        float radius = circleRadius;
        if (at.position == 2)
        {
            const auto square = handleFor (at.handle, 2).getBounds();
            shape.rect = square.expanded (1.0f);
            radius = 2.0f;
            const auto c = circleCentre (at.handle), q = square.getCentre();
            // Both differences point to the right, from square to circle for the first handle and
            // from circle to square for the second, so the angle stays within a quarter turn
            // either way. At 100 % the first handle gives 45 degrees, halved to 22.5.
            const auto delta = at.handle == 0 ? c - q : q - c;
            shape.angle = 0.5f * std::atan2 (delta.y, delta.x);
        }
        else
        {
            shape.rect = handleFor (at.handle, 0).getBounds();
        }

        auto& last = shapes[index];
        // Unchanged shapes are skipped, so a redraw does not set each control's shape again. The
        // radius need not be compared, because it depends only on the parameter's position in its
        // handle.
        if (last.rect == shape.rect && last.angle == shape.angle)
            continue;
        last = shape;
        control->setSketchShape (shape.rect, radius, shape.angle);
    }
}
