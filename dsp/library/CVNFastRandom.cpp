/*
 * Maps the generator's raw 32-bit states linearly onto a requested range, by block or singly, and
 * recomputes the block mapping only when its limits change.
 */
#include "dsp/library/CVNFastRandom.h"

#include "dsp/library/vCVN_vector.h"

void CVNFastRandom::fill (double* out, uint32_t n, double lo, double hi) noexcept
{
    if (rawMin != cachedRawMin || rawMax != cachedRawMax || lo != cachedLo || hi != cachedHi)
    {
        cachedRawMin = rawMin;
        cachedRawMax = rawMax;
        cachedLo = lo;
        cachedHi = hi;
        scale = (hi - lo) / (rawMax - rawMin);
        offset = lo - scale * rawMin;
    }
    for (uint32_t i = 0; i < n; ++i)
        out[i] = double (step());
    vCVN_vScaleOffset (out, scale, offset, out, n);
}

double CVNFastRandom::uniform (double lo, double hi) noexcept
{
    return double (step()) * (hi - lo) / double (range) + lo;
}

void CVNFastRandom::seed (uint32_t s) noexcept
{
    state = s;
    // Seed 27 takes 7 + 3 = 10 steps; even a multiple of ten takes three.
    for (uint32_t i = 0; i < s % 10u + 3u; ++i)
        step();
}
