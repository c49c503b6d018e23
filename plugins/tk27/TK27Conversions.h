#pragma once

#include "framework/core/StepFraction.h"

namespace tk27
{

// TK27's value conversions by parameter index. All pure, allocation- and lock-free,
// single precision; safe on any thread, the audio thread included. An index past the
// table gives 0.

float parameterMinimum (unsigned index) noexcept;
float parameterMaximum (unsigned index) noexcept;
float parameterDefault (unsigned index) noexcept;

/** Plain -> normalised. Not clamped: values outside the range give results outside 0..1. */
float toNormalised (unsigned index, float plain) noexcept;

/** Normalised -> plain, the inverse curve; neither clamped nor rounded. */
float fromNormalised (unsigned index, float normalised) noexcept;

/** fromNormalised landed on the parameter's fine grid and clamped. */
float fromNormalisedRounded (unsigned index, float normalised) noexcept;

/** The multiplier of a Tempo Multiplier Discrete choice (0.25, 0.5, 1, 2, 4); 0 otherwise. */
float discreteMultiplier (unsigned index, int choice) noexcept;

/** The step at x in granularity mode 0 fine, 1 standard or 2 coarse. */
StepFraction stepSizeFor (unsigned index, float x, int mode) noexcept;
float roundToStepUnclamped (unsigned index, float x, int mode) noexcept;
/** Rounded to the mode's step and clamped to the range. */
float roundToStep (unsigned index, float x, int mode) noexcept;

} // namespace tk27
