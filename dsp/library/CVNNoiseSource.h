#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNRandom.h"

/** Block noise from a bank of independent generators modulo 2^31 - 1, one per sample
    position of the largest block, computed in double precision. Each block one generator,
    in rotation, is refreshed from a Mersenne Twister with a fixed seed, so the noise is
    the same on every run. Built at set-up; advance, generate and processBlock are
    audio-thread safe. */
class CVNNoiseSource
{
public:
    /** count = the largest block; seeds with 33333. */
    explicit CVNNoiseSource (uint32_t count);

    /** Restarts every generator; the same seed gives the same noise. */
    void seed (uint32_t s) noexcept;

    /** Steps the generators of the first n positions once (n is limited to the count). */
    void advance (uint32_t n) noexcept;

    /** Refreshes the next generator in rotation from the Mersenne Twister. */
    void reseedOne() noexcept;

    /** dst = the last advanced values times level, about [-1, 1] at level 1; positions
        beyond the count are written as zeros. */
    void generate (double* dst, uint32_t n) const noexcept;

    /** One block as an owner makes it: zeros when silent, else reseedOne, advance, generate. */
    void processBlock (double* dst, uint32_t n) noexcept;

    /** processBlock's draws without its output: the sequence goes on as if the block had
        been made. */
    void skipBlock (uint32_t n) noexcept;

    void setLevel (double newLevel) noexcept
    {
        level = newLevel;
        silent = (newLevel == 0.0);
    }

    double getLevel() const noexcept { return level; }
    bool isSilent() const noexcept { return silent; }
    uint32_t getCount() const noexcept { return count; }

    static constexpr double modulus = 2147483647.0;   // 2^31 - 1
    static constexpr double multiplier = 2147483629.0;
    static constexpr double increment = 2147483587.0;
    static constexpr double centre = 1073741823.0;
    static constexpr uint32_t defaultSeed = 33333;

private:
    uint32_t count;
    CVNRandom random { defaultSeed };
    double gain = 1.0 / 1073741823.0;
    double level = 1.0;
    bool silent = false;
    uint32_t reseedPosition = 0;
    CVNArray<double> output;
    CVNArray<double> states;
};
