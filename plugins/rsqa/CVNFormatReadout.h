#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The text of a panel number: "–" without a value, "-Inf" / "Inf" for an infinite one,
    otherwise the value rounded (halves away from zero, in single precision) to digits
    decimals, numbers of 10 and more losing one decimal per decade when digits > 1; never
    "-0"; "+" before a positive number when showPlus. */
juce::String formatReadout (std::optional<float> value, int digits, bool showPlus);
