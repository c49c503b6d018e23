#pragma once

#include "framework/core/StepFraction.h"

namespace rsqasoftruve
{

// RSQA Soft Ruve's value conversions by parameter index. All pure, allocation- and
// lock-free, single precision; safe on any thread, the audio thread included. An index
// past the table gives 0 from the range and mapping functions.

float parameterMinimum (unsigned index) noexcept;
float parameterMaximum (unsigned index) noexcept;
float parameterDefault (unsigned index) noexcept;

/** Plain -> normalised. Not clamped: values outside the range give results outside 0..1,
    except at and beyond a curve's pole and for a NaN, which give the nearest end (0 or 1). */
float toNormalised (unsigned index, float plain) noexcept;

/** Normalised -> plain, the inverse curve; neither clamped nor rounded, except at and
    beyond a curve's pole and for a NaN, which give the nearest end of the range. */
float fromNormalised (unsigned index, float normalised) noexcept;

/** fromNormalised landed on the parameter's fine grid and clamped; indices 0 to 39. */
float fromNormalisedRounded (unsigned index, float normalised) noexcept;

/** The step at x in granularity mode 0 fine, 1 standard or 2 coarse (1/1 past the table). */
StepFraction stepSizeFor (unsigned index, float x, int mode = 0) noexcept;
float roundToStepUnclamped (unsigned index, float x, int mode = 0) noexcept;
/** Rounded to the mode's step and clamped to the range. */
float roundToStep (unsigned index, float x, int mode = 0) noexcept;

} // namespace rsqasoftruve
