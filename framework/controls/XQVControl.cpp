/*
 * Turns presses, drags, wheel movement and tempo taps into writes on one bound parameter, and
 * carries the states the editor sets to a painter. Input is worked out as normalised values or
 * plain units, normally rounded to the product's steps, and sent to the parameter with a change
 * message; the control's own copy of the value follows only through parameterChanged. A press goes
 * through beginDrag, later drag events through checkDragModifiers, and mouseUp clears the drag
 * state they share. State setters edit the painter's data and raise textDirty or a redraw flag,
 * which updateFrame picks up on its next call. A subclass constructor has to end with
 * finishConstruction, which depends on virtual methods.
 */
#include "framework/controls/XQVControl.h"

#include "framework/controls/XQVControlClock.h"
#include "framework/core/XQVHelpers.h"
#include "framework/editor/XQVLanguage.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace juce
{
namespace
{
    constexpr int shiftKey = ModifierKeys::shiftModifier, ctrlKey = ModifierKeys::ctrlModifier, altKey = ModifierKeys::altModifier;

    // The wheel's deltas in pixels of drag, and the pause after which a stepping wheel steps again.
    constexpr float wheelPixels = 4.266667f;
    constexpr int64 wheelStepPauseMs = 150;

    // ln (10 / 3): an interval of the old smoothing weighs 30 % after one span of it.
    constexpr double tapSmoothing = 1.2039728043259357;
    constexpr double longestTapSpan = 4.0;

    const XQVProduct& productOf (const XQVAudioParameter* parameter)
    {
        if (parameter == nullptr)
            throw std::invalid_argument ("XQVControl: no parameter to bind");
        return parameter->getProduct();
    }

    // The longest useful tap interval comes from the slow end of the range, plus 20 % of
    // tolerance, and is capped at 5 s. A rate with scale 60 and minimum 20 gives 60 / 20 = 3 s, so
    // 3.6 s; a time with scale 1000 and maximum 2000 gives 2 s, so 2.4 s.
    double tapMaxInterval (const ParameterDefinition& d)
    {
        const double k = d.tapTempoScale;
        double x = 5.0;
        if (d.displayKind == ParameterDefinition::displayHertz || d.displayKind == ParameterDefinition::displayBpm)
            x = k / d.minimum;
        else if (d.displayKind == ParameterDefinition::displayMilliseconds)
            x = d.maximum / k;
        // A minimum of 0 makes the quotient infinite and a zero scale can make it 0 or NaN. The
        // negated comparison catches NaN too, and all of these fall back to 5 s.
        if (! (x > 0.0) || ! std::isfinite (x))
            x = 5.0;
        return std::min (1.2 * x, 5.0);
    }

    bool computeTempoCapable (const ParameterDefinition& d)
    {
        return d.displayKind == ParameterDefinition::displayMilliseconds || d.displayKind == 13
            || (d.displayKind == ParameterDefinition::displayHertz && ! d.pitchedFrequency);
    }
}

//==============================================================================
void XQVControl::TapTempoState::stop() noexcept
{
    running = false;
    firstTapTime = lastTapTime = 0.0;
    hasSmoothed = false;
    // No tap source is 0, so the next tap of either source counts as a change of source and starts
    // a new sequence. smoothedInterval may keep its old number because hasSmoothed guards its use.
    source = 0;
}

//==============================================================================
XQVControl::XQVControl (XQVAudioParameter* p, unsigned i, ControlOptions o)
    : XQVFocusRing ((int) i),
      XQVKeyHandler (static_cast<Component&> (*this)),
      parameter (p),
      index (i),
      options (o),
      definition (productOf (p).definition (i)),
      product (productOf (p)),
      numParameters (product.numParameters()),
      drawing (XQDrawingData::get()),
      isSketchControl (definition.controlKind == ParameterDefinition::controlSketch),
      isBipolar (definition.valueRestriction == 0 && definition.minimum < 0.0f && definition.maximum > 0.0f),
      tempoCapable (computeTempoCapable (definition)),
      disabledBy (std::make_unique<std::atomic<bool>[]> (numParameters))
{
    for (unsigned k = 0; k < numParameters; ++k)
        disabledBy[k] = false;
    normalisedValue = parameter->getRoundedValue();

    statusTextCallback = [this] (String text) { setStatusText (text); };

    // Collects the parameters that list this one among their dependants; each starts out as
    // enabling. Parameter 0 is left out because updateInactiveState looks at it separately, as a
    // plain disabler.
    if (definition.dependencyOption == 1)
        for (unsigned k = 1; k < numParameters; ++k)
        {
            const auto& deps = product.definition (k).dependants;
            if (std::find (deps.begin(), deps.end(), (int32_t) index) != deps.end())
                controllingParameters[k] = true;
        }

    if (options.tapTempo)
    {
        tapState = std::make_unique<TapTempoState>();
        tapState->maxInterval = tapMaxInterval (definition);
    }

    addKeyListener (this);
    ignoreKeyRepeat = options.ignoreKeyRepeat;

    setTooltipText (String::fromUTF8 (definition.displayName));

    // The base painter has to exist before markPainterForRedraw, which dereferences it. A subclass
    // may replace it later through installPainter.
    painter = std::make_shared<Painter> (getScaffold().get(), Painter::numAnimations, product, index, normalisedValue);
    setPainter (painter);
    painter->animations[6].setDecayTime (90.0f);

    setWantsKeyboardFocus (true);
    markPainterForRedraw();
}

XQVControl::~XQVControl()
{
    removeKeyListener (this);
    // The host must never be left inside a gesture the editor can no longer end.
    endAllKeyGestures();
    endMouseGesture();
    clearHeldKeys();
}

const ParameterDefinition& XQVControl::definitionFor (const XQVAudioParameter* p, unsigned i)
{
    return productOf (p).definition (i);
}

// tapTempo and tapOnClick are overwritten whatever they held. ignoreKeyRepeat is touched only with
// swallowRepeats, and a tap scale of 0 then switches it off.
void XQVControl::addTapTempo (ControlOptions& o, const ParameterDefinition& d, bool swallowRepeats)
{
    const bool tap = d.tapTempoScale != 0.0f;
    o.tapTempo = tap;
    o.tapOnClick = tap && d.controlKind != ParameterDefinition::controlSlider;
    if (swallowRepeats)
        o.ignoreKeyRepeat = tap;
}

// startValue can only be set after beginDrag, which clears it. A modifier click also leaves the
// drag state set, so mouseUp still runs its cleanup and closes a gesture opened by the press.
bool XQVControl::takePress (const MouseEvent& e)
{
    const auto valueAtPress = normalisedValue;
    if (beginDrag (e))
        return true;
    startValue = valueAtPress;
    return handleModifierClick (e);
}

void XQVControl::installPainter (std::shared_ptr<Painter> newPainter)
{
    painter = std::move (newPainter);
    // The decay time belongs to the painter's own animation array, so the value set in the
    // constructor is gone with the replaced painter and is set again here.
    painter->animations[6].setDecayTime (90.0f);
    setPainter (painter);
    markPainterForRedraw();
}

// Runs from the subclass constructor because updateCursor, refreshSelection and refreshValue are
// virtual: called from the base constructor they would reach only the base versions. Both forced
// calls are needed, since setSuppressed would otherwise return on an unchanged flag and
// updateFrame on a control not yet on screen.
void XQVControl::finishConstruction()
{
    if (definition.noFade)
        painter->animations[0].glideEnabled = false;
    updateCursor();
    setSuppressed (false, true);
    refreshSelection();
    updateFrame (true);
}

void XQVControl::markPainterForRedraw() noexcept
{
    painter->redraw.store (true);
    markNeedsRedraw();
}

// Looks one frame ahead. At level 0.5 with increment 0.25 the next level is 0.75 and the factor is
// returned; at 0.75 the next level reaches 1, so the result is empty and the caller has to land on
// the target.
std::optional<float> XQVControl::pressEaseFactor() const
{
    const auto& press = painter->animations[0];
    const auto level = press.level.load();
    if (press.active.load() && level < 1.0f && level + press.increment.load() < 1.0f)
        return press.frameFactor.load();
    return std::nullopt;
}

int XQVControl::keyboardModifiers (const ModifierKeys& mods) noexcept
{
    return mods.getRawFlags() & (shiftKey | ctrlKey | altKey);
}

// The modifier set is compared as a whole, so Shift+Ctrl or a set with Alt in it gets the same
// mode as no modifier: 1 normally, 2 with the coarse preference.
int XQVControl::granularityMode (int modifiers) const noexcept
{
    const bool coarse = coarseGranularity == 1;
    if (modifiers == shiftKey)
        return coarse ? 1 : 2;
    if (modifiers == ctrlKey)
        return 0;
    return coarse ? 2 : 1;
}

//==============================================================================
// Gestures
void XQVControl::beginKeyGesture()
{
    parameter->beginGesture (XQVAudioParameter::gestureKeys);
    ++openKeyGestures;
}

// A call without an open gesture is ignored, so a repeated key release or cleanup cannot end a
// gesture that this control did not begin.
void XQVControl::endKeyGesture()
{
    if (openKeyGestures <= 0)
        return;
    --openKeyGestures;
    parameter->endGesture (XQVAudioParameter::gestureKeys);
}

void XQVControl::endAllKeyGestures()
{
    while (openKeyGestures > 0)
        endKeyGesture();
}

// A flag rather than a count, unlike the key gestures: a second begin while one is open does
// nothing, and a single end closes it.
void XQVControl::beginMouseGesture()
{
    if (mouseGestureOpen)
        return;
    mouseGestureOpen = true;
    parameter->beginGesture (XQVAudioParameter::gestureMouse);
}

void XQVControl::endMouseGesture()
{
    if (! mouseGestureOpen)
        return;
    mouseGestureOpen = false;
    parameter->endGesture (XQVAudioParameter::gestureMouse);
}

//==============================================================================
// Writing values
float XQVControl::setNormalisedValue (float value, int mode)
{
    auto plain = product.roundToStep (index, product.fromNormalised (index, value), mode);

    if (mode == 2 && ! definition.guideValues.empty())
    {
        const auto& snaps = definition.guideValues;
        if (plain <= snaps.front())
            plain = snaps.front();
        else if (plain >= snaps.back())
            plain = snaps.back();
        else
        {
            // guideValues must be in ascending order. Values at or beyond the ends are settled
            // above, so a neighbour below exists. With guides 0, 10 and 20, a value of 14 has
            // distances 6 and 4 and becomes 10; a tie such as 15 also goes to the lower guide.
            const auto above = std::lower_bound (snaps.begin(), snaps.end(), plain);
            const auto below = above - 1;
            plain = (*above - plain) < (plain - *below) ? *above : *below;
        }
    }

    if (plain == 0.0f)
        plain = 0.0f; // no negative zero

    // Converting the rounded plain value back tells the caller what was really written.
    // normalisedValue is not changed here and stays at the old value until parameterChanged is
    // called.
    const auto n = product.toNormalised (index, plain);
    parameter->setValue (n);
    parameter->sendValueChangedMessageToListeners (n);
    return n;
}

float XQVControl::setPlainValue (float plain, bool markRedraw)
{
    const auto n = product.toNormalised (index, product.roundToStep (index, plain, 0));
    parameter->setValue (n);
    parameter->sendValueChangedMessageToListeners (n);
    if (markRedraw)
    {
        markPainterForRedraw();
        textDirty = true;
    }
    return n;
}

float XQVControl::writePlain (float plain)
{
    return setPlainValue (plain, false);
}

// The step size is looked up once, at plain, and used for all n steps. Multiplying before dividing
// keeps rounding error low: three steps of 1/10 are computed as 3/10, not as three times a rounded
// 0.1.
float XQVControl::addFineSteps (float plain, int n) const
{
    if (n == 0)
        return plain;
    const auto step = product.stepSizeFor (index, plain, 0);
    return plain + (float) n * (float) step.numerator / (float) step.denominator;
}

void XQVControl::resetToDefault()
{
    parameter->beginGesture (XQVAudioParameter::gestureMouse);
    XQVAudioParameter::GestureGuard guard (*parameter, XQVAudioParameter::gestureMouse);
    const auto n = product.toNormalised (index, product.parameterDefault (index));
    parameter->setValue (n);
    parameter->sendValueChangedMessageToListeners (n);
}

//==============================================================================
// Mouse
bool XQVControl::beginDrag (const MouseEvent& e)
{
    lastPressTime = e.eventTime.toMilliseconds();
    hideTooltip();

    // With tapOnClick a double click is simply two quick taps, so it must not reset the value. The
    // second press then continues below as an ordinary press.
    const bool resettable = definition.valueRestriction == 0 && ! options.tapOnClick;

    if (e.mods.isRightButtonDown())
    {
        if (e.originalComponent == this)
            if (auto* parent = getParentComponent())
                parent->mouseDown (e);
        return true;
    }

    if (e.getNumberOfClicks() == 2)
    {
        // For this one parameter a double click during MIDI learn does not take the keyboard
        // focus. It still ends in one of the returns below, so no drag starts and no value
        // changes.
        const bool learnException = midiLearnMode && (int) index == product.hqModeIndex;
        if (keyboardFocusMode == 1 && ! learnException)
        {
            grabKeyboardFocus();
            return true;
        }
        if (resettable)
        {
            if (! midiLearnMode)
                resetToDefault();
            return true;
        }
    }

    if (midiLearnMode)
        return true;

    if (keyboardFocusMode == 1 && ! hasKeyboardFocus (true))
        releaseEditorFocus (this);

    // Opened only after all the early returns. A press that was taken above never sets dragging
    // for itself, so mouseUp could not be relied on to close a gesture begun earlier in this
    // method.
    if (options.gestureOnPress)
        beginMouseGesture();

    // From here until mouseUp, dragging and pressModifiersValid are true together. startValue is
    // left empty on purpose: the caller has to fill it, as takePress does, before fineDrag
    // dereferences it.
    dragging = true;
    dragMoved = false;
    anchor.reset();
    startValue.reset();
    pressModifiers = keyboardModifiers (e.mods);
    pressModifiersValid = true;
    pressPosition = e.position;
    return false;
}

void XQVControl::mouseDown (const MouseEvent& e)
{
    beginDrag (e);
}

bool XQVControl::handleModifierClick (const MouseEvent& e)
{
    const int m = keyboardModifiers (e.mods);
    const bool alt = (m & altKey) != 0;

    float plain = 0.0f;
    bool toDefault = false;
    // A control that is not bipolar resets on every combination containing Alt. A bipolar one
    // resets on Alt alone and negates on Shift+Alt, so 3 becomes -3; its other combinations return
    // false and the press goes on as a drag.
    if ((! isBipolar && alt) || m == altKey)
        toDefault = true;
    else if (isBipolar && m == (shiftKey | altKey))
        plain = product.roundToStep (index, -product.fromNormalised (index, normalisedValue), 0);
    else
        return false;

    const auto write = [&]
    {
        if (toDefault)
        {
            const auto n = product.toNormalised (index, product.parameterDefault (index));
            parameter->setValue (n);
            parameter->sendValueChangedMessageToListeners (n);
        }
        else
        {
            writePlain (plain);
        }
    };

    // With gestureOnPress, beginDrag has already opened the mouse gesture and mouseUp closes it.
    // Without it the write needs a short gesture of its own.
    if (options.gestureOnPress)
    {
        write();
    }
    else
    {
        parameter->beginGesture (XQVAudioParameter::gestureMouse);
        XQVAudioParameter::GestureGuard guard (*parameter, XQVAudioParameter::gestureMouse);
        write();
    }
    return true;
}

bool XQVControl::checkDragModifiers (const MouseEvent& e)
{
    if (! dragging)
        return true;

    const int m = keyboardModifiers (e.mods);
    if (m == altKey)
        return true;
    // Applies only until the first real movement. Once dragMoved is set, returning to the exact
    // press position is a valid drag position and must be processed.
    if (! dragMoved && e.position == pressPosition)
        return true;

    if (! pressModifiersValid)
        throw std::runtime_error ("CVNChecked: value not valid");

    dragMoved = true;
    if (m == pressModifiers)
        return false;

    // Shift or Ctrl changed: the drag goes on from here, from the value written last, so
    // the change of granularity itself moves nothing.
    pressModifiers = m;
    // Only the coordinate along the drag axis is kept; the other is set to 0.
    anchor = definition.horizontal ? Point<int> (e.x, 0) : Point<int> (0, e.y);
    // Read from the parameter because normalisedValue may not have caught up with the last write
    // of this drag.
    startValue = parameter->getRoundedValue();
    return true;
}

// Moving by the full content width or height covers the full normalised range, and upwards raises
// the value. From 0.5 on a 200 pixel high control, an offset of -20 gives 0.6. With invertDrag the
// sum is done on the mirrored value: 0.3 becomes 0.7, moves to 0.8 and is written as 0.2. Without
// an extent the start value itself is written, after rounding.
float XQVControl::dragToValue (float start, Point<float> offset, int mode)
{
    const auto& area = definition.contentBounds;
    const float s = definition.invertDrag ? 1.0f - start : start;
    float v = s;
    if (definition.horizontal)
    {
        if (area.getWidth() > 0.0f)
            v = s + offset.x / area.getWidth();
    }
    else if (area.getHeight() > 0.0f)
    {
        v = s - offset.y / area.getHeight();
    }

    // NaN fails both comparisons and passes through the clamp, so the next test can replace it
    // with the start value.
    v = v <= 0.0f ? 0.0f : (v >= 1.0f ? 1.0f : v);
    if (! (v == v))
        v = s;
    if (definition.invertDrag)
        v = 1.0f - v;
    return setNormalisedValue (v, mode);
}

// startValue must be set. On a vertical control a positive d lowers the value, and inverted flips
// that direction. The sign of s is worked out first because the normalised scale need not be
// linear, so one step up and one step down can span different numbers of pixels.
void XQVControl::fineDrag (const MouseEvent& e, float d, float extent, bool inverted, float (*pixelsPerStep) (float))
{
    const bool horizontal = definition.horizontal;
    const auto plain = product.fromNormalised (index, *startValue);
    const auto fine = product.stepSizeFor (index, plain, 0);
    float s = (float) fine.numerator / (float) fine.denominator;
    if ((horizontal ? d : -d) < 0.0f)
        s = -s;
    if (inverted)
        s = -s;

    const auto spanned = std::abs (product.toNormalised (index, plain + s) - *startValue) * extent;
    // lround takes halves away from zero: with 4 pixels per step, a d of 10 gives 2.5 and so 3
    // steps, which become -3 on a vertical control that is not inverted.
    auto steps = (int) std::lround (d / pixelsPerStep (spanned));
    if (! horizontal)
        steps = -steps;
    if (inverted)
        steps = -steps;

    const auto moved = addFineSteps (plain, steps);
    // The anchor stays put when nothing moved, so slow movement adds up over several events.
    // Re-anchoring each time would discard every distance shorter than half a step.
    if (moved == plain)
        return;
    startValue = writePlain (moved);
    anchor = Point<int> (e.x, e.y);
}

void XQVControl::mouseUp (const MouseEvent& e)
{
    if (! dragging)
        return;

    // The tap carries the time of the press, so how long the button was held does not distort the
    // interval. This has to come before the reset below, which clears dragMoved.
    if (options.tapOnClick && tapState != nullptr && ! dragMoved && e.position == pressPosition && ! e.mods.isAltDown())
        tapTempo (tapFromMouse, (double) lastPressTime);

    dragging = false;
    dragMoved = false;
    anchor.reset();
    startValue.reset();
    pressModifiersValid = false;

    if (options.gestureOnPress)
        endMouseGesture();
}

void XQVControl::mouseWheelMove (const MouseEvent& e, const MouseWheelDetails& wheel)
{
    if (! wheelEnabled || midiLearnMode)
        return;

    if (! hasKeyboardFocus (false) && getMouseClickGrabsKeyboardFocus())
        grabKeyboardFocus();

    const auto time = e.eventTime.toMilliseconds();
    const auto elapsed = time - lastWheelTime;
    // A second event with the same time stamp is dropped, and the wheel cannot compete with a drag
    // in progress.
    if (elapsed == 0 || dragging)
        return;
    lastWheelTime = time;

    float dy = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    if (options.invertWheel)
        dy = -dy;
    float dx = wheel.deltaX;

    const int modifiers = keyboardModifiers (e.mods);
    const int mode = granularityMode (modifiers);

    if (wheel.isInertial)
    {
        dx *= 0.5f;
        dy *= 0.5f;
    }

    const float factor = (mode == 0 ? 0.25f : 1.0f) * wheelPixels;
    dx *= factor;
    dy *= factor;

    // The axis with the larger movement wins, and the vertical one wins a tie. Horizontal movement
    // is negated to share one direction with the vertical.
    const float delta = std::abs (dx) > std::abs (dy) ? -dx : dy;
    if (delta == 0.0f || ! std::isfinite (delta))
        return;

    parameter->beginGesture (XQVAudioParameter::gestureMouse);
    XQVAudioParameter::GestureGuard guard (*parameter, XQVAudioParameter::gestureMouse);

    const bool steppingKind = definition.controlKind == ParameterDefinition::controlIndexedButtons;
    const auto current = parameter->getRoundedValue();
    // The offset is given as delta and -delta because dragToValue adds x but subtracts y; a
    // positive delta therefore acts the same way on both orientations.
    const auto written = steppingKind ? current : dragToValue (current, { delta, -delta }, mode);

    // A small wheel delta can round back to the current value and would never get anywhere, so one
    // step is taken instead. Indexed buttons skip the drag and only step, with more than 150 ms
    // between two steps, so one flick does not run through all choices.
    if (written == current && (! steppingKind || time - lastWheelStepTime > wheelStepPauseMs))
    {
        if (delta > 0.0f)
            stepUp (modifiers);
        else
            stepDown (modifiers);
        lastWheelStepTime = time;
    }
}

//==============================================================================
// Hover, tooltip, focus
void XQVControl::hoverChanged (bool hovered)
{
    if (! painter->data.staging.hoverMarkers)
        return;
    editData()->hovered = hovered;
    restartAnimatedValue (painter->animations, 5);
    textDirty = true;
}

void XQVControl::mouseEnter (const MouseEvent&)
{
    hoverChanged (true);
    hovered = true;
}

void XQVControl::mouseExit (const MouseEvent&)
{
    hoverChanged (false);
    hideTooltip();
}

void XQVControl::mouseMove (const MouseEvent& e)
{
    if (isInActiveArea (e.position) && tooltipsEnabled)
    {
        showTooltip();
    }
    else if (shown)
    {
        setTooltip ({});
        shown = false;
    }
}

bool XQVControl::isInActiveArea (Point<float> p) const
{
    return definition.contentBounds.contains (p);
}

void XQVControl::focusGained (FocusChangeType cause)
{
    if (cause == focusChangedByMouseClick)
        focusClickTime = XQVControlClock::wallMilliseconds();
    clearHeldKeys();
    textDirty = true;
}

void XQVControl::focusLost (FocusChangeType)
{
    // Ends the tap sequence, so the first tap after the focus returns is not measured against one
    // from before.
    if (tapState != nullptr)
        tapState->stop();
    cancelTypedEntry();
    clearHeldKeys();
    // Every key gesture this control holds: held arrows and momentary typed entries alike.
    endAllKeyGestures();
    textDirty = true;
}

//==============================================================================
// States the editor drives
void XQVControl::parameterChanged (float n)
{
    // Repeated calls with the same value must not restart the animation. Past this point
    // normalisedValue is updated first, so that refreshSelection works with the new value.
    if (n == normalisedValue)
        return;
    normalisedValue = n;
    editData()->value = n;
    restartAnimatedValue (painter->animations, 0);
    refreshSelection();
    markPainterForRedraw();
    textDirty = true;
}

void XQVControl::updateInactiveState()
{
    bool now = false;
    if (definition.dependencyOption == 1)
    {
        // With dependency option 1, parameter 0 and the control's own entry can each disable it
        // outright. Otherwise it needs at least one controlling parameter that enables it and is
        // not itself disabled; with no controlling parameters it is inactive.
        now = disabledBy[0].load() || disabledBy[index].load();
        if (! now)
        {
            bool enabledByAny = false;
            for (const auto& [k, enables] : controllingParameters)
                if (enables.load() && ! disabledBy[k].load())
                {
                    enabledByAny = true;
                    break;
                }
            now = ! enabledByAny;
        }
    }
    else
    {
        for (unsigned k = 0; k < numParameters && ! now; ++k)
            now = disabledBy[k].load();
    }

    // The exchange stores the new state and reports the old one in one step, so the fade restarts
    // only on a real change.
    if (inactive.exchange (now) != now)
        restartAnimatedValue (painter->animations, 1);
}

void XQVControl::setDisabledBy (unsigned k, bool disables)
{
    if (k >= numParameters)
        throw std::out_of_range ("XQVControl: no parameter of that index");
    if (disabledBy[k].exchange (disables) != disables)
        updateInactiveState();
}

// An index that is not a controlling parameter is ignored, whereas setDisabledBy throws for one
// outside the table.
void XQVControl::setControllingParameterEnables (unsigned k, bool enables)
{
    const auto found = controllingParameters.find (k);
    if (found != controllingParameters.end() && found->second.exchange (enables) != enables)
        updateInactiveState();
}

void XQVControl::setSuppressed (bool s, bool force)
{
    if (suppressed.exchange (s) == s && ! force)
        return;

    const bool enabled = parameter->isEnabled() && parameter->isActive();
    parameterEnabled = enabled;
    setEnabled (enabled && ! s);
    // The control's own slot in disabledBy records that its parameter is switched off. Suppression
    // is kept out of it: a suppressed control is disabled as a component but does not become
    // inactive for that reason.
    if (disabledBy[index].exchange (! enabled) != ! enabled)
        updateInactiveState();

    const bool textVisible = definition.index != 0 && definition.momentary != 1 && ! s;
    // Compared first so that an unchanged flag does not cause a needless edit of the painter's
    // data.
    if (painter->data.staging.valueTextVisible != textVisible)
        editData()->valueTextVisible = textVisible;
    textDirty = true;
}

void XQVControl::setCovered (bool c)
{
    if (painter->data.staging.covered == c)
        return;
    editData()->covered = c;
    restartAnimatedValue (painter->animations, 3);
    // The laid-out value text carries the covered colour (transparent): lay it out again,
    // or a value that changed under a form stays invisible once the form closes.
    textDirty = true;
}

void XQVControl::setLocked (bool locked)
{
    if (painter->data.staging.locked == locked)
        return;
    editData()->locked = locked;
    markPainterForRedraw();
}

void XQVControl::setParameterEnabled (bool enabled)
{
    if (parameterEnabled.exchange (enabled) == enabled)
        return;
    setEnabled (enabled && ! suppressed.load());
    setDisabledBy (index, ! enabled);
}

void XQVControl::setHostTempo (double bpm)
{
    hostTempo = bpm;
    hostTempoKnown = true;
}

void XQVControl::setVisible (bool v)
{
    // The caller's wish is stored separately, so it is not lost while the parameter itself is
    // hidden.
    requestedVisible = v;
    Component::setVisible (v && parameter->isVisible());
}

bool XQVControl::hitTest (int x, int y)
{
    const Point<float> p ((float) x, (float) y);
    // All four edges count as inside. Empty rectangles have to be skipped for that reason: a
    // zero-sized one at 0, 0 would otherwise block the point 0, 0.
    for (const auto& r : definition.hitExclusions)
        if (r.getWidth() > 0.0f && r.getHeight() > 0.0f && p.x >= r.getX() && p.x <= r.getRight() && p.y >= r.getY()
            && p.y <= r.getBottom())
            return false;
    return Component::hitTest (x, y);
}

void XQVControl::setLanguage (const LanguageSettings& s)
{
    const auto code = XQVLanguage::languageCode ((XQVLanguage::Language) s.language);
    const auto offset = definition.languageOffsets.find (code);
    // The pair holds the vertical offset first and the horizontal one second, hence the swapped
    // order.
    if (offset != definition.languageOffsets.end())
        setTransform (AffineTransform::translation (offset->second.second, offset->second.first));

    {
        // One edit covers all the fields, and the inner scope ends it before the redraw flag is
        // raised. Hover is cleared along with the markers because hoverChanged returns early while
        // they are off.
        auto d = editData();
        d->language = s.language;
        d->theme = s.theme;
        d->hoverMarkers = s.hoverMarkers;
        if (! s.hoverMarkers)
            d->hovered = false;
    }
    markPainterForRedraw();
    textDirty = true;
}

//==============================================================================
bool XQVControl::updateFrame (bool force)
{
    // Returning before textDirty is read keeps the pending change for the first frame on which the
    // control is showing again.
    if (! isShowingOnScreen (*this) && ! force)
        return false;

    // The exchange comes first so that the flag is cleared on a forced update too. A change
    // flagged after this point is left for the next frame.
    const bool dirty = textDirty.exchange (false) || force;
    auto& animations = painter->animations;

    if (animations[1].active.load() || dirty)
    {
        const auto c = Painter::parameterColour (definition, painter->data.staging.theme);
        editData()->inactiveAlpha = inactive.load() ? 1.0f : 0.0f;
        ringData->colour[0] = c.getFloatRed();
        ringData->colour[1] = c.getFloatGreen();
        ringData->colour[2] = c.getFloatBlue();
        ringData->colour[3] = 1.0f;
    }

    if (animations[3].active.load())
        markNeedsRedraw();

    bool result = false;
    if (options.entryKind == 2)
    {
        // Digits are applied once more than 250 ms have passed since the last one, which leaves
        // time to type a number of several digits.
        if (digitPending && XQVControlClock::steadyMilliseconds() - lastDigitTime > 250.0)
        {
            digitPending = false;
            parseEntryText();
        }
    }
    else
    {
        // For the other entry kinds, text in the entry keeps every frame updating even when no
        // animation runs.
        result = options.entryKind != 0 && entryText.isNotEmpty();
    }

    bool running = false;
    for (const auto& a : animations)
        running = running || a.active.load();

    if (! running && ! dirty && ! result)
        return result;

    // refreshValue takes no argument, so the flag is handed over through this member and is valid
    // only during the call.
    frameTextDirty = dirty;
    refreshValue();
    frameTextDirty = false;
    markNeedsRedraw();
    // Acknowledged last, so that refreshValue and the tests above all work from the same animation
    // state.
    for (auto& a : animations)
        acknowledgeAnimatedValue (a);
    return true;
}

//==============================================================================
// Tap tempo
void XQVControl::tapTempo (int source, double milliseconds)
{
    if (tapState == nullptr)
        return;

    auto& s = *tapState;
    const double t = milliseconds * 0.001;

    const auto restart = [&]
    {
        s.running = true;
        s.firstTapTime = s.lastTapTime = t;
        s.hasSmoothed = false;
    };

    // Taps from keys and from the mouse are never mixed: a change of source makes this tap the
    // first of a new sequence, and nothing is written.
    if (source != s.source)
    {
        s.source = source;
        restart();
        return;
    }
    if (! s.running)
    {
        restart();
        return;
    }

    double c = t - s.lastTapTime;
    s.lastTapTime = t;
    // A pause that is too long, or a time that did not advance, makes this tap the new first one.
    // Past this test the time since the first tap is above zero, so the division below is valid.
    if (! (c > 0.0) || c > s.maxInterval)
    {
        restart();
        return;
    }

    if (s.hasSmoothed)
    {
        // The old interval counts for less the longer it is compared with the sequence so far.
        // With 0.5 s smoothed and a new 0.6 s ending 1.1 s after the first tap, f is about 0.58
        // and the result about 0.54 s. Capping the span at 4 s stops f from creeping towards 1, so
        // a long sequence still follows a change of tempo.
        const auto f = std::exp (-tapSmoothing * s.smoothedInterval / std::min (t - s.firstTapTime, longestTapSpan));
        c = c + (s.smoothedInterval - c) * f;
    }
    s.smoothedInterval = c;
    s.hasSmoothed = true;

    const double k = definition.tapTempoScale;
    double value = 0.0;
    // Rates divide by the interval and times multiply by it. For 0.5 s, a scale of 60 gives a rate
    // of 120 and a scale of 1000 gives a time of 500. Other display kinds write nothing.
    if (definition.displayKind == ParameterDefinition::displayHertz || definition.displayKind == ParameterDefinition::displayBpm)
        value = k / c;
    else if (definition.displayKind == ParameterDefinition::displayMilliseconds)
        value = c * k;
    else
        return;

    restartAnimatedValue (painter->animations, 6);

    // Mouse taps use the key gesture as well, which keeps this write apart from a mouse gesture
    // that the press may still hold open.
    parameter->beginGesture (XQVAudioParameter::gestureKeys);
    XQVAudioParameter::GestureGuard guard (*parameter, XQVAudioParameter::gestureKeys);
    const auto n = product.toNormalised (index, product.roundToStep (index, (float) value, 0));
    parameter->setValue (n);
    parameter->sendValueChangedMessageToListeners (n);
}
}
