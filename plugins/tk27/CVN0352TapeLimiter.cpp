#include "plugins/tk27/CVN0352TapeLimiter.h"

#include <algorithm>
#include <cmath>

CVN0352TapeLimiter::CVN0352TapeLimiter (double rate, unsigned blockLength)
    : sampleRate (rate), state (2, 1.0), envelope (2, blockLength)
{
}

void CVN0352TapeLimiter::reset() noexcept
{
    std::fill (state.begin(), state.end(), 1.0);
}

void CVN0352TapeLimiter::process (CVNAudioBuffer<double>& wet, const CVNAudioBuffer<double>& dry, unsigned n,
                                  const double* after) noexcept
{
    const unsigned channels = std::min ({ numChannels, wet.getNumChannels(), dry.getNumChannels() });
    // The smoothing coefficient for a target of ln-level l, falling or rising (98 % of a step in time).
    const auto coefficient = [this] (double l, bool falling) noexcept
    {
        const double time = falling ? attackScale / (18.861169701161398 * l * l + 1.0) + attackMinimum
                                    : releaseScale / (8.382742089405065 * l * l + 1.0) + releaseMinimum;
        return std::exp (-3.912023005428145 / (time * sampleRate));
    };
    // Below the threshold the target is 1 and ln 1 = 0: the two coefficients are fixed for the block.
    const double unityFall = coefficient (0.0, true), unityRise = coefficient (0.0, false);
    for (unsigned c = 0; c < channels; ++c)
    {
        double* w = wet.getChannel (c);
        const double* d = dry.getChannel (c);
        double* env = envelope.getChannel (c);
        double g = state[c];

        // No level above the threshold and the gain within the dead band of 1: every target
        // is 1, nothing moves, and the block only applies the held gain.
        const double rest = 1.0 - g;
        const bool resting = ! (rest < -1e-6 || rest > 1e-6);
        // Only a resting gain needs the test; it runs 32 samples at a time without an early
        // exit inside them, so each stretch goes a vector at a time.
        const double limit = threshold;
        unsigned above = 0;
        for (unsigned start = 0; resting && start < n && above == 0; start += 32)
        {
            const unsigned end = std::min (n, start + 32);
            for (unsigned i = start; i < end; ++i)
                above |= std::abs (w[i] + d[i]) > limit ? 1u : 0u;
        }
        if (resting && above == 0)
        {
            if (after != nullptr)
                for (unsigned i = 0; i < n; ++i)
                {
                    const double total = w[i] + d[i];
                    env[i] = g;
                    w[i] = (total * g - d[i]) * after[i];
                }
            else
                for (unsigned i = 0; i < n; ++i)
                {
                    const double total = w[i] + d[i];
                    env[i] = g;
                    w[i] = total * g - d[i];
                }
            continue;
        }

        for (unsigned i = 0; i < n; ++i)
        {
            const double total = w[i] + d[i];
            const double level = std::abs (total);
            const double target = level > threshold ? threshold / level : 1.0;
            const double diff = target - g;
            if (diff < -1e-6 || diff > 1e-6)
            {
                const bool falling = diff < 0.0;
                const double k = target == 1.0 ? (falling ? unityFall : unityRise) : coefficient (std::log (target), falling);
                g = k * (g - target) + target;
            }
            env[i] = g;
            w[i] = total * g - d[i];
        }
        state[c] = g;
        if (after != nullptr)
            for (unsigned i = 0; i < n; ++i)
                w[i] *= after[i];
    }
}
