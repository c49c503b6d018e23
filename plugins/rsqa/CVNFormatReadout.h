#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The text of a panel number: "–" without a value, "-Inf" / "Inf" for an infinite one,
    otherwise the value rounded (halves away from zero, in single precision) to digits
    decimals, numbers of 10 and more losing one decimal per decade when digits > 1; never
    "-0"; "+" before a positive number when showPlus. */
juce::String formatReadout (std::optional<float> value, int digits, bool showPlus);

/** What formatReadout shows, as numbers: two values that compare equal give the same
    text. For the layers that redraw only when their text would change; never allocates. */
struct ReadoutShown
{
    bool hasValue = false;
    /** The rounded value (an infinity as it is). */
    float rounded = 0.0f;
    int digits = 0;
    /** A layer's own mark beside the number (the gain delta's ">"). */
    bool marked = false;

    bool operator== (const ReadoutShown&) const = default;
};

ReadoutShown readoutShown (std::optional<float> value, int digits) noexcept;
