/*
 * Rounds an optional number for display and turns the result into text. formatReadout works from
 * readoutShown alone, so equal ReadoutShown values give equal text for the same showPlus.
 */
#include "plugins/rsqa/CVNFormatReadout.h"

#include "framework/drawing/CVNSketchHelpers.h"

#include <algorithm>
#include <cmath>

ReadoutShown readoutShown (std::optional<float> value, int digits) noexcept
{
    ReadoutShown shown;
    if (! value.has_value())
        return shown;
    shown.hasValue = true;
    const auto v = *value;
    if (! std::isfinite (std::abs (v)))
    {
        shown.rounded = v;
        return shown;
    }
    // With digits = 2, 12.34 has a logarithm of 1.09 and keeps 2 - 1 = 1 decimal (12.3), and 123.4
    // keeps none. The floor of 1 stops small values from gaining decimals.
    if (digits > 1)
        digits = std::max (digits - (int) std::floor (std::log10 (std::max (std::abs (v), 1.0f))), 0);
    shown.digits = std::max (digits, 0);
    const auto step = 1.0f / (float) pow10i ((unsigned) shown.digits);
    shown.rounded = std::round (v / step) * step;
    // Negative zero compares equal to zero, so this drops its sign.
    if (shown.rounded == 0.0f)
        shown.rounded = 0.0f;
    return shown;
}

juce::String formatReadout (std::optional<float> value, int digits, bool showPlus)
{
    const auto shown = readoutShown (value, digits);
    if (! shown.hasValue)
        return juce::String::charToString ((juce::juce_wchar) 0x2013);
    const auto r = shown.rounded;
    if (! std::isfinite (std::abs (r)))
        return r < 0.0f ? "-Inf" : "Inf";

    juce::String text;
    if (shown.digits > 0)
        text = juce::String (r, shown.digits);
    else if (std::abs (r) < 1.0e15f)
        text = juce::String ((juce::int64) r);
    else
        text = juce::String (r, 0);
    return showPlus && r > 0.0f ? "+" + text : text;
}
