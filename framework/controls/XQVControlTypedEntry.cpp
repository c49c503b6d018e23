// XQVControl's typed value entry: characters collected while they fit the kind's
// pattern, applied on Return, Tab or (digits only) by themselves after a pause.

#include "framework/controls/XQVControl.h"

#include "framework/controls/XQVControlClock.h"
#include "framework/controls/XQVTypedEntry.h"
#include "framework/core/XQVHelpers.h"

#include <cmath>
#include <regex>

namespace juce
{
namespace
{
    constexpr double digitPauseMs = 250.0;

    // Accepts ASCII digits only; digits of other scripts fall through to the pattern check.
    bool isDecimalDigit (juce_wchar c) noexcept { return c >= '0' && c <= '9'; }
}

void XQVControl::setStatusText (const String&) {}

// The one place where the entry changes. The new text is stored before the callback runs, so a
// callback that reads the entry sees the new state, and clearing an entry that is already empty
// notifies nobody.
void XQVControl::setEntryText (const String& text)
{
    if (text == entryText)
        return;
    entryText = text;
    if (statusTextCallback)
        statusTextCallback (text);
}

void XQVControl::appendEntryText (const String& text)
{
    setEntryText (entryText + text);
    markPainterForRedraw();
    caretPhase = 0.0f;
}

// Takes one typed character and returns true when the key is used up. Shortcuts come first and
// work only on an empty entry; digit kinds then collect or apply at once, and everything else must
// fit the kind's pattern.
bool XQVControl::validateEntryText (juce_wchar c)
{
    if (entryText.isEmpty())
    {
        if (c == '`')
        {
            parseEntryText();
            moveKeyboardFocusToSibling (false);
            return true;
        }
        // Once an entry has begun, a t no longer taps the tempo but goes to the pattern check like
        // any other letter.
        if ((c == 't' || c == 'T') && tapState != nullptr)
        {
            tapTempo (tapFromKey, (double) XQVControlClock::wallMilliseconds());
            return true;
        }
    }

    if (options.entryKind == XQVTypedEntry::digits && isDecimalDigit (c))
    {
        // A digit beyond the limit is swallowed, leaving the entry as it was.
        if ((size_t) entryText.length() >= XQVTypedEntry::maxLength)
            return true;

        // The largest value that may be chosen decides whether one digit is enough.
        int largest = 0;
        const auto& refused = definition.choiceFlags;
        if (! refused.empty())
        {
            // Stays -1 when every choice is refused, so a single digit then ends the entry.
            largest = -1;
            for (int k = (int) refused.size(); --k >= 0;)
                if (! refused[(size_t) k])
                {
                    largest = k;
                    break;
                }
        }
        else
        {
            largest = (int) product.parameterMaximum (index);
        }

        appendEntryText (String::charToString (c));
        // Typed numbers count from one. If the largest choice is 8 it is typed as 9, so one digit
        // settles it; if it is 9 it is typed as 10, and the entry has to wait for a possible
        // second digit.
        if (largest + 1 > 9)
        {
            // Set again by each digit, so the pause counts from the last one typed.
            lastDigitTime = XQVControlClock::steadyMilliseconds();
            digitPending = true;
        }
        else
        {
            parseEntryText();
        }
        return true;
    }

    // Control characters and keys without text are never part of an entry.
    if (c < 0x20 || c == 0x7f)
        return entryText.isNotEmpty();

    if (entryText.isEmpty() && CharacterFunctions::isWhitespace (c))
        return false;

    // The whole text including the new character is tested before anything is stored, so a misfit
    // leaves the entry untouched.
    const auto candidate = entryText + String::charToString (c);
    if (XQVTypedEntry::fitsPattern (options.entryKind, tempoCapable, candidate.toStdString()))
    {
        appendEntryText (String::charToString (c));
        return true;
    }

    // A misfit is still used up while an entry is under way; with no entry it is reported as
    // unused.
    return entryText.isNotEmpty();
}

void XQVControl::applyTypedValue (double value)
{
    // Clamped while still a double, so no value ever turns infinite on its way to float.
    const double lo = std::min (product.parameterMinimum (index), product.parameterMaximum (index));
    // The limits are sorted because a parameter's minimum may lie above its maximum, and
    // std::clamp needs lo <= hi.
    const double hi = std::max (product.parameterMinimum (index), product.parameterMaximum (index));
    const auto plain = (float) std::clamp (value, lo, hi);

    if (definition.momentary == 1)
    {
        // A momentary value acts while it is held: the gesture stays open until the focus goes.
        beginKeyGesture();
        setPlainValue (plain, true);
        return;
    }

    parameter->beginGesture (XQVAudioParameter::gestureKeys);
    XQVAudioParameter::GestureGuard guard (*parameter, XQVAudioParameter::gestureKeys);
    setPlainValue (plain, true);
}

// Turns a number counted from one into an allowed value: "12" becomes 11, and both "0" and "1"
// become 0. With a range of 0 to 11, "40" is clamped to 11. A refused value is replaced by
// searching outwards in steps of one; the result is empty when nothing in the range is allowed.
std::optional<float> XQVControl::choiceForDigits (const String& text) const
{
    const auto v = XQVTypedEntry::readNumber (text.toStdString());
    const auto minimum = product.parameterMinimum (index), maximum = product.parameterMaximum (index);
    double b = v - 1.0 > 0.0 ? v - 1.0 : 0.0;
    b = std::clamp (b, (double) std::min (minimum, maximum), (double) std::max (minimum, maximum));
    const auto c = product.roundToStep (index, (float) b, 0);

    if (parameter->isValueAllowed (c))
        return c;

    // The nearest allowed choice; the lower one only when strictly nearer.
    std::optional<float> below, above;
    for (auto x = c - 1.0f; x >= minimum; x -= 1.0f)
        if (parameter->isValueAllowed (x))
        {
            below = x;
            break;
        }
    for (auto x = c + 1.0f; x <= maximum; x += 1.0f)
        if (parameter->isValueAllowed (x))
        {
            above = x;
            break;
        }

    // With 5 refused and 3 and 7 allowed, both are 2 away and 7 is taken; with 4 and 7 allowed, 4
    // wins.
    if (below && above)
        return (c - *below) < (*above - c) ? below : above;
    return below ? below : above;
}

// Ends the entry and applies what it says. True means the entry was dealt with, even if no value
// came of it; false means it was empty or the kind takes no typed values.
bool XQVControl::parseEntryText()
{
    if (entryText.isEmpty())
        return false;

    const auto kind = options.entryKind;
    if (kind == XQVTypedEntry::number || kind == XQVTypedEntry::numberOrNote || kind == XQVTypedEntry::ratio)
    {
        const auto text = entryText.toStdString();

        // Patterns are tried before the text is read as a number. The first one to match the
        // entire text wins, and its position is the value applied; null patterns are skipped but
        // keep their position.
        for (size_t k = 0; k < definition.entryPatterns.size(); ++k)
        {
            const auto& pattern = definition.entryPatterns[k];
            if (pattern != nullptr && std::regex_match (text, *pattern))
            {
                cancelTypedEntry();
                applyTypedValue ((double) k);
                return true;
            }
        }

        XQVTypedEntry::Context context;
        context.kind = kind;
        context.displayKind = definition.displayKind;
        context.tempoCapable = tempoCapable;
        context.hostTempo = hostTempo;
        context.hostTempoKnown = hostTempoKnown;
        auto value = XQVTypedEntry::parseValue (text, context);

        if (value && ! definition.choiceValues.empty())
            value = XQVTypedEntry::nearestChoice (definition.choiceValues, *value, product.parameterMinimum (index),
                                                  product.parameterMaximum (index));

        // Text that gives no value still ends the entry; the parameter then keeps its value.
        cancelTypedEntry();
        if (value)
            applyTypedValue (*value);
        return true;
    }

    if (kind == XQVTypedEntry::digits)
    {
        // Worked out before the entry is cleared, since it reads the entry text.
        const auto choice = choiceForDigits (entryText);
        setEntryText ({});
        if (choice)
        {
            applyTypedValue (*choice);
            restartAnimatedValue (painter->animations, 2);
        }
        return true;
    }

    return false;
}

void XQVControl::cancelTypedEntry()
{
    if (options.entryKind == XQVTypedEntry::none)
        return;
    if (options.entryKind == XQVTypedEntry::digits)
    {
        setEntryText ({});
        return;
    }
    // On an entry that is already empty the callback stays silent, but the redraw is still
    // requested.
    setEntryText ({});
    markPainterForRedraw();
    textDirty = true;
}
}
