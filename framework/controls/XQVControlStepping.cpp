// XQVControl's keys and value stepping: arrows in three granularities, the search for
// the next grid or snap value, wrap-around and restricted values.

#include "framework/controls/XQVControl.h"

#include "framework/core/XQVHelpers.h"

#include <algorithm>
#include <cmath>

namespace juce
{
namespace
{
    bool isArrow (int keyCode) noexcept
    {
        return keyCode == KeyPress::leftKey || keyCode == KeyPress::upKey || keyCode == KeyPress::rightKey
            || keyCode == KeyPress::downKey;
    }

    // Every search walks a finite grid; these bound it even where a product's steps do
    // not move (a zero step) or no value can ever be accepted.
    constexpr int maxFineWalk = 1 << 20;
    constexpr int maxCandidates = 1 << 16;
}

bool XQVControl::acceptsKeysFrom (Component* component) const
{
    return ! menuOpen && XQVKeyHandler::acceptsKeysFrom (component);
}

bool XQVControl::keyDown (const HeldKey& k)
{
    auto* focused = Component::getCurrentlyFocusedComponent();
    // Keys count only while this control or a component nested inside it has the focus.
    if (focused == nullptr || (focused != this && ! isParentOf (focused)))
        return false;

    const int code = k.key.getKeyCode();

    if (code == KeyPress::escapeKey)
    {
        cancelTypedEntry();
        releaseEditorFocus (this);
        return true;
    }

    if (isArrow (code))
    {
        cancelTypedEntry();
        keyStep (k);
        return true;
    }

    if (code == KeyPress::returnKey)
    {
        // With focus mode 1, Return gives up the focus and is consumed even if nothing was
        // applied. Otherwise the result tells whether the entry was taken.
        const bool applied = parseEntryText();
        if (keyboardFocusMode == 1)
        {
            releaseEditorFocus (this);
            return true;
        }
        return applied;
    }

    if (code == KeyPress::tabKey)
    {
        // The entry is applied and the held keys are cleared before the focus moves, since the key
        // releases may then go to the sibling. Shift as the only modifier reverses the direction.
        parseEntryText();
        clearHeldKeys();
        moveKeyboardFocusToSibling (keyboardModifiers (k.key.getModifiers()) != ModifierKeys::shiftModifier);
        return true;
    }

    if (code == KeyPress::backspaceKey)
    {
        if (options.entryKind == 0 || options.entryKind == 2 || entryText.isEmpty())
            return false;
        setEntryText (entryText.dropLastCharacters (1));
        // Phase 0 lies in the visible half of the blink, so the caret shows right after an edit.
        caretPhase = 0.0f;
        markPainterForRedraw();
        textDirty = true;
        return true;
    }

    // Any other key is offered as a typed character, and the entry's own rules decide whether it
    // is consumed.
    return validateEntryText (k.key.getTextCharacter());
}

bool XQVControl::keyUp (const HeldKey& k)
{
    if (! isArrow (k.key.getKeyCode()))
        return false;
    endKeyGesture();
    return true;
}

void XQVControl::keyStep (const HeldKey& k)
{
    // Auto-repeat continues the gesture begun by the first press, so holding an arrow is one
    // gesture until keyUp ends it.
    if (! k.repeat)
        beginKeyGesture();

    const int code = k.key.getKeyCode();
    const int request = keyboardModifiers (k.key.getModifiers());
    if (code == KeyPress::leftKey || code == KeyPress::downKey)
        stepDown (request);
    else
        stepUp (request);
}

//==============================================================================
bool XQVControl::isStepAcceptable (float current, float candidate, int mode) const
{
    if (mode != 2 || definition.displayKind != 10 || definition.controlKind != ParameterDefinition::controlToggle)
        return true;

    // Coarse steps of the tempo multiplier stay in their family: straight, triplet, dotted.
    const int c = (int) current, k = (int) candidate;
    if (product.discreteMultiplier (index, c) == 0.0f)
        return true;
    // Index modulo 3 is the family: from 7, both 4 and 10 pass but 8 does not. Candidates with a
    // zero multiplier are refused, whereas a start with one may go anywhere.
    return product.discreteMultiplier (index, k) != 0.0f && c % 3 == k % 3;
}

float XQVControl::nextStepUp (float x, int mode) const
{
    const auto minimum = product.parameterMinimum (index), maximum = product.parameterMaximum (index);
    if (options.wrapAround && x == maximum)
        return minimum;

    const auto& snaps = definition.guideValues;
    if (mode == 2 && ! snaps.empty())
    {
        // Handling the last snap first guarantees that upper_bound finds an element. The snaps
        // must be in ascending order: with 0, 10, 20, a step from 3 gives 10 and from 10 gives 20.
        if (x >= snaps.back())
            return snaps.back();
        return *std::upper_bound (snaps.begin(), snaps.end(), x);
    }

    const auto c = product.roundToStepUnclamped (index, x, mode);
    // Rounding may already have moved upwards, and then that grid value is the answer. With a grid
    // of 1 and rounding to the nearest, 3.6 gives 4 at once, while 3.2 rounds to 3 and needs the
    // walk below.
    if (x < c)
        return c;

    const auto top = product.roundToStepUnclamped (index, maximum, mode);
    auto l = c;
    for (int i = 0; i < maxFineWalk; ++i)
    {
        // Asks for the fine step anew at each position because it can vary along the range. The
        // walk goes on until the rounded value leaves c, so from 3 in steps of 0.1 it ends when
        // rounding yields 4.
        const auto fine = product.stepSizeFor (index, l, 0);
        const auto next = product.roundToStep (index, l + (float) fine.numerator / (float) fine.denominator, 0);
        if (! (next > l))
            return top; // the walk can go no further up
        l = next;
        const auto r = product.roundToStepUnclamped (index, l, mode);
        if (r == top || r > c)
            return r;
    }
    return top;
}

float XQVControl::nextStepDown (float x, int mode) const
{
    const auto minimum = product.parameterMinimum (index), maximum = product.parameterMaximum (index);
    if (options.wrapAround && x == minimum)
        return maximum;

    const auto& snaps = definition.guideValues;
    if (mode == 2 && ! snaps.empty())
    {
        if (x <= snaps.front())
            return snaps.front();
        if (x > snaps.back())
            return snaps.back();
        // Here x is above the first snap, so lower_bound is past the beginning and one back is
        // valid. With 0, 10, 20, a step from 13 gives 10 and from 10 gives 0.
        return *(std::lower_bound (snaps.begin(), snaps.end(), x) - 1);
    }

    const auto c = product.roundToStepUnclamped (index, x, mode);
    // Mirror of the upward case: 3.2 rounds to 3, which is returned at once, while 3.6 rounds to 4
    // and walks down.
    if (x > c)
        return c;

    const auto bottom = product.roundToStepUnclamped (index, minimum, mode);
    auto l = c;
    for (int i = 0; i < maxFineWalk; ++i)
    {
        const auto fine = product.stepSizeFor (index, l, 0);
        const auto next = product.roundToStep (index, l - (float) fine.numerator / (float) fine.denominator, 0);
        if (! (next < l))
            return bottom;
        l = next;
        const auto r = product.roundToStepUnclamped (index, l, mode);
        if (r == bottom || r < c)
            return r;
    }
    return bottom;
}

void XQVControl::stepUp (int request)
{
    stepTowards (request, true);
}

void XQVControl::stepDown (int request)
{
    stepTowards (request, false);
}

// Tries grid values in one direction until one is accepted, and writes at most once. If none is
// accepted the value stays as it was.
void XQVControl::stepTowards (int request, bool up)
{
    cancelTypedEntry();
    const int mode = granularityMode (request);
    const auto end = up ? product.parameterMaximum (index) : product.parameterMinimum (index);
    // On the fine grid: the normalised round trip can land a hair below a grid point,
    // which would make the next grid point the value itself.
    const auto current = product.fromNormalisedRounded (index, normalisedValue);

    auto x = current;
    for (int i = 0; i < maxCandidates; ++i)
    {
        const auto candidate = up ? nextStepUp (x, mode) : nextStepDown (x, mode);
        // Unless the value restriction is 1, the first candidate is taken unchecked.
        const bool accepted = definition.valueRestriction != 1
                           || (parameter->isValueAllowed (candidate) && isStepAcceptable (current, candidate, mode));
        if (accepted)
        {
            writePlain (candidate);
            return;
        }
        // Without wrap-around the end of the range ends the search; with it, coming
        // round to where it started (or not moving at all) means no value is allowed.
        const bool atEnd = up ? candidate >= end : candidate <= end;
        if ((! options.wrapAround && atEnd) || candidate == x || candidate == current)
            return;
        // The search goes on from the rejected value, while current stays fixed for the family
        // test and for noticing a full round. On a wrapping grid of 0 to 5 with 5 and 0
        // disallowed, a step up from 4 tries 5, 0 and then writes 1.
        x = candidate;
    }
}
}
