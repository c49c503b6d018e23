#pragma once

#include <cstdint>

/** A step size of numerator / denominator in a parameter's unit (1/10 = 0.1).
    Products write their step tables with these; a default one is 0/1. */
struct StepFraction
{
    int32_t numerator = 0;
    int32_t denominator = 1;

    /** The step as a number. Steps are compared in double precision. */
    constexpr double value() const noexcept { return double (numerator) / double (denominator); }

    friend constexpr bool operator== (const StepFraction&, const StepFraction&) = default;
};
