#pragma once

#include "framework/core/XQVProduct.h"

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>
#include <utility>

namespace juce
{

/** The text of a parameter's plain value, as the host and the controls show it, and
    whether it is a special-value label ("Off", "-Inf", "Min").

    Labels come from the definition: the current language's labels when it has them,
    else the value labels (a single label on a two-state control reads "On"/"Off" unless
    singleLabel is true); a value that cannot index a label (negative or NaN) falls back
    to the number. Numbers use the definition's printf format with its kHz, millisecond
    and precision rules. languageCode is the UI language's code ("en" for host texts).
    keepFormatAtZero 0 lets a style-10 control show an exact zero as "0".
    Throws std::out_of_range for a label list indexed past its end. Message thread. */
std::pair<String, bool> formatParameterValue (const XQVProduct& product, unsigned index, float plain,
                                              bool singleLabel, std::string_view languageCode,
                                              int keepFormatAtZero);

/** One float formatted by a printf format with a single "%[flags][width][.precision]f"
    conversion, as printf does in the C locale, whatever locale the host has set: texts
    always carry a decimal point, so they read back with getValueForText. */
String formatParameterNumber (const std::string& format, float value);

/** The unit shown after a value: "" for a special-value label, "kHz" and "s" where the
    value is shown scaled, else the definition's unit. Unless skipStyleCheck, a style-10
    control drops the unit when its text is longer than one character. Message thread. */
String parameterUnitText (const XQVProduct& product, unsigned index, float plain, bool skipStyleCheck);

} // namespace juce
