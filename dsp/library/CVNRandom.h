#pragma once

#include "dsp/library/CVNRandomGeneric.h"

#include <random>

/** High-quality generator: the 32-bit Mersenne Twister (MT19937), seeded from the
    operating system's non-deterministic source, or from a given number for sequences
    that must repeat. */
class CVNRandom : public CVNRandomGeneric
{
public:
    /** Seeds from eight values of the system's random device through the standard seed
        sequence. */
    CVNRandom();

    explicit CVNRandom (uint32_t s) { seed (s); }

    /** Values in [lo, hi): u * (hi - lo) + lo with u from canonical(). */
    void fill (double* out, uint32_t n, double lo, double hi) noexcept override;
    double uniform (double lo, double hi) noexcept override;

    /** The standard MT19937 seeding with one value. */
    void seed (uint32_t s) noexcept override { engine.seed (s); }

    /** u = (x1 + x2 * 2^32) / 2^64 of two successive outputs, in [0, 1). */
    double canonical() noexcept;

    /** The next raw 32-bit output. */
    uint32_t next() noexcept { return uint32_t (engine()); }

private:
    std::mt19937 engine;
};
