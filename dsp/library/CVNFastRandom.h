#pragma once

#include "dsp/library/CVNRandomGeneric.h"

/** A cheap 32-bit linear congruential generator for audio-rate use: fills whole blocks
    with one multiply-add per value and one vector pass for the mapping. */
class CVNFastRandom : public CVNRandomGeneric
{
public:
    explicit CVNFastRandom (uint32_t initialState = 0) noexcept : state (initialState) {}

    /** Raw states mapped linearly onto [lo, hi] (the largest raw value gives hi). */
    void fill (double* out, uint32_t n, double lo, double hi) noexcept override;

    /** One step; state * (hi - lo) / 4294967295 + lo. */
    double uniform (double lo, double hi) noexcept override;

    /** state = s, then (s mod 10) + 3 steps. */
    void seed (uint32_t s) noexcept override;

    /** state = 0x80000001 - state * 0x7FFFFFF5 (mod 2^32); returns the new state. */
    uint32_t step() noexcept
    {
        state = 0x80000001u - state * 0x7FFFFFF5u;
        return state;
    }

    uint32_t getState() const noexcept { return state; }

private:
    uint32_t range = 4294967295u;
    double rawMin = 0.0;
    double rawMax = 4294967295.0;
    uint32_t state;
    double cachedRawMin = 0.0, cachedRawMax = 4294967295.0, cachedLo = 0.0, cachedHi = 1.0;
    double scale = 1.0 / 4294967295.0, offset = 0.0;
};
