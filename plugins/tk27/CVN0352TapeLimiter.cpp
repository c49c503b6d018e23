#include "plugins/tk27/CVN0352TapeLimiter.h"

#include "platform/ipp/ipp.h"

#include <algorithm>
#include <cmath>

namespace
{
    // 98 % of a step in the smoothing time: exp (ln 0.02 / (time x rate)).
    constexpr double ln50 = 3.912023005428145;
    constexpr double fallCurve = 18.861169701161398;
    constexpr double riseCurve = 8.382742089405065;
    constexpr double deadBand = 1e-6;
}

CVN0352TapeLimiter::CVN0352TapeLimiter (double rate, unsigned blockLength)
    : sampleRate (rate), state (2, 1.0), envelope (2, blockLength), falling (blockLength), rising (blockLength)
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
    n = std::min (n, falling.size());
    const double rate = sampleRate;
    // Below the threshold the target is 1 and ln 1 = 0: the two coefficients are fixed.
    const double unityFall = std::exp (-ln50 / ((attackScale + attackMinimum) * rate));
    const double unityRise = std::exp (-ln50 / ((releaseScale + releaseMinimum) * rate));
    const double limit = threshold;
    for (unsigned c = 0; c < channels; ++c)
    {
        double* __restrict w = wet.getChannel (c);
        const double* __restrict d = dry.getChannel (c);
        double* __restrict env = envelope.getChannel (c);
        double g = state[c];

        // The sums into wet and the targets into the envelope, on vectors.
        unsigned above = 0;
        for (unsigned i = 0; i < n; ++i)
        {
            const double total = w[i] + d[i];
            const double level = std::abs (total);
            w[i] = total;
            env[i] = level > limit ? limit / level : 1.0;
            above |= level > limit ? 1u : 0u;
        }

        const double rest = 1.0 - g;
        if (above == 0 && ! (rest < -deadBand || rest > deadBand))
        {
            // Every target is 1 and the gain within the dead band of it: nothing moves.
            if (after != nullptr)
                for (unsigned i = 0; i < n; ++i)
                {
                    env[i] = g;
                    w[i] = (w[i] * g - d[i]) * after[i];
                }
            else
                for (unsigned i = 0; i < n; ++i)
                {
                    env[i] = g;
                    w[i] = w[i] * g - d[i];
                }
            continue;
        }

        // Both coefficients of every target below 1, from its logarithm, over the
        // stretch from the first to the last sample above the threshold.
        double* __restrict fall = falling.data();
        double* __restrict rise = rising.data();
        unsigned first = 0, last = 0;
        if (above != 0)
        {
            while (first < n && env[first] == 1.0)
                ++first;
            last = n;
            while (last > first && env[last - 1] == 1.0)
                --last;
            const int count = static_cast<int> (last - first);
            ippsLn_64f_A53 (env + first, fall + first, count);
            for (unsigned i = first; i < last; ++i)
            {
                const double l = fall[i];
                const double attack = attackScale / (fallCurve * l * l + 1.0) + attackMinimum;
                const double release = releaseScale / (riseCurve * l * l + 1.0) + releaseMinimum;
                fall[i] = -ln50 / (attack * rate);
                rise[i] = -ln50 / (release * rate);
            }
            ippsExp_64f_A53 (fall + first, fall + first, count);
            ippsExp_64f_A53 (rise + first, rise + first, count);
        }

        // The recursion: larger gain changes are followed faster in both directions.
        for (unsigned i = 0; i < n; ++i)
        {
            const double target = env[i];
            const double diff = target - g;
            if (diff < -deadBand || diff > deadBand)
            {
                const bool down = diff < 0.0;
                const double k = target == 1.0 ? (down ? unityFall : unityRise) : (down ? fall[i] : rise[i]);
                g = k * (g - target) + target;
            }
            env[i] = g;
        }
        state[c] = g;

        if (after != nullptr)
            for (unsigned i = 0; i < n; ++i)
                w[i] = (w[i] * env[i] - d[i]) * after[i];
        else
            for (unsigned i = 0; i < n; ++i)
                w[i] = w[i] * env[i] - d[i];
    }
}
