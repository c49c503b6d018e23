#include "plugins/rsqa/CVNFormatReadout.h"

#include "framework/drawing/CVNSketchHelpers.h"

#include <algorithm>
#include <cmath>

juce::String formatReadout (std::optional<float> value, int digits, bool showPlus)
{
    if (! value.has_value())
        return juce::String::charToString ((juce::juce_wchar) 0x2013);
    const auto v = *value;
    if (! std::isfinite (std::abs (v)))
        return v < 0.0f ? "-Inf" : "Inf";

    if (digits > 1)
        digits = std::max (digits - (int) std::floor (std::log10 (std::max (std::abs (v), 1.0f))), 0);
    digits = std::max (digits, 0);
    const auto step = 1.0f / (float) pow10i ((unsigned) digits);
    auto r = std::round (v / step) * step;
    if (r == 0.0f)
        r = 0.0f;

    juce::String text;
    if (digits > 0)
        text = juce::String (r, digits);
    else if (std::abs (r) < 1.0e15f)
        text = juce::String ((juce::int64) r);
    else
        text = juce::String (r, 0);
    return showPlus && r > 0.0f ? "+" + text : text;
}
