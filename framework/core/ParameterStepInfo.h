#pragma once

#include "framework/core/StepFraction.h"

#include <cstdint>
#include <span>

/** The compact constant record of one parameter's range, default and step sizes.

    Every product writes one per parameter as a literal table (`parameterStepInfos`),
    in parameter-index order. The step maths below read it on any thread, the audio
    thread included; the DSP base seeds its parameter entries with the defaults.

    Granularity modes: 0 fine (the grid every written value is rounded to),
    1 standard and 2 coarse (stepping by keys and wheel). The step pairs are stored
    in the order mode 0, mode 2, mode 1. */
struct ParameterStepInfo
{
    int32_t index = 0;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float defaultValue = 0.0f;
    StepFraction stepMode0 {};
    StepFraction stepMode2 {};
    StepFraction stepMode1 {};
    /** The step grows with the value's decade in every mode. */
    bool decadeSteps = false;
    /** The step grows with the value's decade in modes 1 and 2 only. */
    bool decadeStepsWhenStepping = false;
    /** Below magnitude 10 the fine step is a tenth. */
    bool fineBelowTen = false;
    /** Above 0 narrows the clamping range to [max(min, min / d), min(max, max / d)]; -1 for none. */
    float limitDivisor = -1.0f;
    /** The parameter's first short code. */
    const char* shortCode = "";
    /** In modes 1 and 2, below magnitude 1 the step is a tenth unless that is finer than mode 0's. */
    bool fineBelowOne = false;
    /** In modes 1 and 2, a step of exactly 1 becomes the power of two nearest the value. */
    bool powerOfTwoSteps = false;
    /** Acts as fineBelowOne. */
    bool timeFineBelowOne = false;

    /** The stored pair of a granularity mode: 0 fine, 2 coarse, any other value standard. */
    constexpr StepFraction stepForMode (int mode) const noexcept
    {
        return mode == 0 ? stepMode0 : (mode == 2 ? stepMode2 : stepMode1);
    }
};

/** The step of a parameter at plain value x in granularity mode 0, 1 or 2.
    Pure and allocation-free; float maths, step values compared in double. */
StepFraction stepSizeFor (const ParameterStepInfo& info, float x, int mode) noexcept;

/** x rounded half away from zero to a multiple of stepSizeFor (info, x, mode),
    computed in single precision. Non-finite input, and input so large that the
    step grid is finer than float resolution, is returned unchanged. */
float roundToStepUnclamped (const ParameterStepInfo& info, float x, int mode) noexcept;

/** roundToStepUnclamped clamped to the parameter's (possibly narrowed) range.
    A NaN gives the lower bound, so no caller ever stores one. */
float roundToStep (const ParameterStepInfo& info, float x, int mode) noexcept;

// A product's step table read by parameter index, as the products' conversions and the
// framework's product descriptor read it. An index past the table gives 0 for the range,
// the default and the clamped rounding, 1/1 for the step, and x itself unclamped.

inline float minimumAt (std::span<const ParameterStepInfo> table, unsigned index) noexcept
{
    return index < table.size() ? table[index].minimum : 0.0f;
}

inline float maximumAt (std::span<const ParameterStepInfo> table, unsigned index) noexcept
{
    return index < table.size() ? table[index].maximum : 0.0f;
}

inline float defaultAt (std::span<const ParameterStepInfo> table, unsigned index) noexcept
{
    return index < table.size() ? table[index].defaultValue : 0.0f;
}

inline StepFraction stepSizeAt (std::span<const ParameterStepInfo> table, unsigned index, float x, int mode) noexcept
{
    return index < table.size() ? stepSizeFor (table[index], x, mode) : StepFraction { 1, 1 };
}

inline float roundToStepUnclampedAt (std::span<const ParameterStepInfo> table, unsigned index, float x, int mode) noexcept
{
    return index < table.size() ? roundToStepUnclamped (table[index], x, mode) : x;
}

inline float roundToStepAt (std::span<const ParameterStepInfo> table, unsigned index, float x, int mode) noexcept
{
    return index < table.size() ? roundToStep (table[index], x, mode) : 0.0f;
}
