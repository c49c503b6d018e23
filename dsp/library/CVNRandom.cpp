/*
 * Spreads system entropy through the engine's state at construction, then makes doubles by joining
 * two raw outputs per draw, so each value from uniform or fill uses up two engine steps.
 */
#include "dsp/library/CVNRandom.h"

#include <array>
#include <cmath>

CVNRandom::CVNRandom()
{
    std::random_device device;
    std::array<uint32_t, 8> entropy {};
    for (auto& word : entropy)
        word = device();
    std::seed_seq sequence (entropy.begin(), entropy.end());
    engine.seed (sequence);
}

double CVNRandom::canonical() noexcept
{
    const uint64_t x1 = engine();
    const uint64_t x2 = engine();
    const double u = double (x1 + (x2 << 32)) / 18446744073709551616.0;
    // The sum rounds up to 2^64 for the very largest draws; keep the interval half-open.
    constexpr double belowOne = 1.0 - 1.0 / 9007199254740992.0;
    return u < 1.0 ? u : belowOne;
}

double CVNRandom::uniform (double lo, double hi) noexcept
{
    // With u = 0.25, lo = -1 and hi = 3 this gives 0.25 * 4 - 1 = 0.
    return canonical() * (hi - lo) + lo;
}

void CVNRandom::fill (double* out, uint32_t n, double lo, double hi) noexcept
{
    for (uint32_t i = 0; i < n; ++i)
        out[i] = uniform (lo, hi);
}
