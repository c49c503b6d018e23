#pragma once

#include "dsp/library/CVNRandomGeneric.h"

/** A bounded random walk: each value moves from the last by a uniform step of at most
    maxStep and is kept within [lower, upper]. Does not own its source. */
class CVNRandomWalk
{
public:
    CVNRandomWalk (CVNRandomGeneric& source, double start, double lower, double upper, double maxStep) noexcept
        : source (source), value (start), lower (lower), upper (upper), step (maxStep) {}

    /** Writes the next n values of the walk; the value carries over to the next call. */
    void fill (double* out, uint32_t n) noexcept
    {
        source.fill (out, n, -step, step);
        for (uint32_t i = 0; i < n; ++i)
        {
            const double next = value + out[i];
            value = next > lower ? next : lower;
            value = value < upper ? value : upper;
            out[i] = value;
        }
    }

    double getValue() const noexcept { return value; }

private:
    CVNRandomGeneric& source;
    double value, lower, upper, step;
};
