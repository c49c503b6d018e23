/*
 * Stateless helpers that round scalars to int, compare them within a tolerance, test for finite
 * values and convert angles.
 */
#pragma once

#include "platform/skia/SkTypes.h"

#include <cmath>

/* Halves round towards positive infinity: 2.5 gives 3, but -2.5 gives floor (-2.0) = -2, where
   std::round would give -3. */
inline int SkScalarRoundToInt (SkScalar x) { return (int) std::floor (x + 0.5f); }
inline int SkScalarFloorToInt (SkScalar x) { return (int) std::floor (x); }
inline int SkScalarCeilToInt (SkScalar x) { return (int) std::ceil (x); }
inline bool SkScalarNearlyZero (SkScalar x, SkScalar tolerance = SK_ScalarNearlyZero) { return std::abs (x) <= tolerance; }
inline bool SkScalarNearlyEqual (SkScalar a, SkScalar b, SkScalar tolerance = SK_ScalarNearlyZero) { return std::abs (a - b) <= tolerance; }
inline bool SkScalarIsFinite (SkScalar x) { return std::isfinite (x); }
inline SkScalar SkDegreesToRadians (SkScalar degrees) { return degrees * (SK_ScalarPI / 180.0f); }
inline SkScalar SkRadiansToDegrees (SkScalar radians) { return radians * (180.0f / SK_ScalarPI); }
