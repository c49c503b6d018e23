#pragma once

// Product descriptors for the fuzz targets: only the tables and conversions the readers
// under test look at (no layout, artwork or DSP).

#include "framework/core/XQVProduct.h"

#include <span>

namespace corvane::fuzz
{
inline juce::XQVProduct makeProduct (std::span<const ParameterDefinition> definitions, std::span<const ParameterStepInfo> steps,
                                     juce::XQVProduct::ValueConversion toNormalised,
                                     juce::XQVProduct::ValueConversion fromNormalised, juce::XQVProduct::ValueOfIndex minimum,
                                     juce::XQVProduct::ValueOfIndex maximum, juce::XQVProduct::ValueOfIndex defaultValue)
{
    juce::XQVProduct p;
    p.parameterDefinitions = definitions;
    p.parameterStepInfos = steps;
    p.toNormalisedFunction = toNormalised;
    p.fromNormalisedFunction = fromNormalised;
    p.parameterMinimumFunction = minimum;
    p.parameterMaximumFunction = maximum;
    p.parameterDefaultFunction = defaultValue;
    return p;
}
} // namespace corvane::fuzz
