/*
 * Makes noise by stepping a bank of modular generators, one per sample position. Each block that
 * is not silent refreshes one generator, advances the first n into a zero-centred output and
 * scales that into the destination. Seeding and refreshing draw on the same random source, so the
 * order of calls decides the sequence.
 */
#include "dsp/library/CVNNoiseSource.h"

#include "dsp/library/vCVN_vector.h"

#include <algorithm>
#include <cstring>

CVNNoiseSource::CVNNoiseSource (uint32_t n) : count (n), output (n), states (n)
{
    seed (defaultSeed);
}

void CVNNoiseSource::seed (uint32_t s) noexcept
{
    random.seed (s);
    for (uint32_t i = 0; i < count; ++i)
        states[i] = random.canonical() * modulus;
    reseedPosition = 0;
}

void CVNNoiseSource::advance (uint32_t n) noexcept
{
    n = std::min (n, count);
    double* s = states.data();
    // The product can pass 2^53 and is then rounded, so other arithmetic here would change the
    // noise.
    vCVN_vScaleOffset (s, multiplier, increment, s, n);
    vCVN_vRemainder (s, modulus, s, n);
    vCVN_vAddScalar (s, -centre, output.data(), n);
}

void CVNNoiseSource::reseedOne() noexcept
{
    if (count == 0)
        return;
    // Stepped before use: after seeding, position 1 is refreshed first, or 0 when count is 1.
    if (++reseedPosition >= count)
        reseedPosition = 0;
    states[reseedPosition] = random.canonical() * modulus;
}

void CVNNoiseSource::generate (double* dst, uint32_t n) const noexcept
{
    const uint32_t valid = std::min (n, count);
    vCVN_vScale (output.data(), level * gain, dst, valid);
    if (n > valid)
        std::memset (dst + valid, 0, sizeof (double) * (n - valid));
}

void CVNNoiseSource::skipBlock (uint32_t n) noexcept
{
    // Silence draws nothing, just as in processBlock, so both leave the sequence at the same
    // point.
    if (silent)
        return;
    reseedOne();
    advance (n);
}

void CVNNoiseSource::processBlock (double* dst, uint32_t n) noexcept
{
    if (silent)
    {
        std::memset (dst, 0, sizeof (double) * n);
        return;
    }
    reseedOne();
    advance (n);
    generate (dst, n);
}
