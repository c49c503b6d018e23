#include "plugins/tk27/CVN0352TapeWobble.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    constexpr float slowestHz = 0.55f;
    constexpr float fastestHz = 13.7f;

    bool isPositiveZero (double x) noexcept
    {
        const double zero = 0.0;
        return std::memcmp (&x, &zero, sizeof x) == 0;
    }
}

CVN0352TapeWobble::CVN0352TapeWobble (unsigned channels, unsigned blockLength, double rate, std::shared_ptr<CVNResetter> resetter)
    : sampleRate (rate),
      baseScale (0.05f * static_cast<float> (rate)),
      limit (std::round (baseScale / std::pow (slowestHz, 1.4f))),
      output (channels, blockLength),
      smoothing (static_cast<int> (channels), 1u, blockLength, rate, true, std::move (resetter)),
      numChannels (channels),
      walk (channels, 0.0),
      noise (blockLength)
{
    smoothing.setRampTime (250.0);
    update();
}

void CVN0352TapeWobble::update() noexcept
{
    const float x = std::clamp (depth, 0.0f, 1.0f);
    wobbleRate = std::exp2 ((std::log2 (fastestHz) - std::log2 (slowestHz)) * x + std::log2 (slowestHz));
    excursion = ((1.75f * x - 2.0f) * x + 1.25f) * x / std::pow (wobbleRate, 1.4f);

    // One noise step lies within +-0.25 x excursion x scale; at depth 0 the source keeps
    // drawing (while the scale is above 0) but the bounds hold the walk at 0.
    if (excursion == 0.0f)
    {
        lowerBound = upperBound = 0.0;
        noise.setLevel (0.05000000074505806 * static_cast<double> (scale * 0.25f));
    }
    else
    {
        const double bound = static_cast<double> (excursion * scale);
        lowerBound = -bound;
        upperBound = bound;
        noise.setLevel (static_cast<double> (excursion) * static_cast<double> (scale * 0.25f));
    }

    const float emphasisDb = 20.0f - (wobbleRate - slowestHz) * 12.5f / 13.15f;
    smoothing.setFilter (wobbleRate, 0.0, std::pow (10.0f, emphasisDb / 20.0f), 2.0, CVNBiquadLowPass);
}

void CVN0352TapeWobble::renderChannel (unsigned channel, double* buffer, uint32_t n) noexcept
{
    noise.processBlock (buffer, n);
    // While few steps reach the bounds, testing them on a branch keeps the clamp off the
    // walk's chain of additions; while many do (bounds at 0 clamp every step), the clamp
    // without branches is quicker. Both give the same values; the last block's share of
    // clamped steps picks the loop.
    double state = walk[channel];
    const double lo = lowerBound, hi = upperBound;
    // Bounds at +0 with the walk at +0 (depth 0): +0 plus any finite step clamps to +0
    // or is +0 already, so the walk stays at +0 (the noise has still drawn its block).
    if (isPositiveZero (lo) && isPositiveZero (hi) && isPositiveZero (state))
    {
        std::memset (buffer, 0, sizeof (double) * n);
        return;
    }
    unsigned clamped = 0;
    if (branchyWalk)
        for (uint32_t i = 0; i < n; ++i)
        {
            double v = state + buffer[i];
            if (__builtin_expect (! (v >= lo && v <= hi), 0))
            {
                v = std::clamp (v, lo, hi);
                ++clamped;
            }
            state = v;
            buffer[i] = v;
        }
    else
        for (uint32_t i = 0; i < n; ++i)
        {
            const double v = state + buffer[i];
            clamped += ! (v >= lo && v <= hi);
            state = std::clamp (v, lo, hi);
            buffer[i] = state;
        }
    branchyWalk = clamped * 4u <= n;
    walk[channel] = state;
}

bool CVN0352TapeWobble::walkHeldAtZero() const noexcept
{
    if (! isPositiveZero (lowerBound) || ! isPositiveZero (upperBound))
        return false;
    return std::all_of (walk.begin(), walk.end(), isPositiveZero);
}

void CVN0352TapeWobble::advance (uint32_t n) noexcept
{
    n = std::min (n, output.getNumSamples());
    // Resting: the walk renders +0 (see renderChannel) and the filter turns it into +0
    // without changing, so only the noise's draws are left to make.
    if (walkHeldAtZero() && smoothing.isIdle (n))
    {
        const unsigned rendered = mono ? 1u : numChannels;
        for (unsigned c = 0; c < rendered; ++c)
            noise.skipBlock (n);
        if (silentSamples < n)
        {
            for (unsigned c = 0; c < numChannels; ++c)
                std::memset (output.getChannel (c), 0, sizeof (double) * n);
            silentSamples = n;
        }
        return;
    }
    silentSamples = 0;

    if (mono)
    {
        renderChannel (0, output.getChannel (0), n);
        for (unsigned c = 1; c < numChannels; ++c)
        {
            std::memcpy (output.getChannel (c), output.getChannel (0), sizeof (double) * n);
            walk[c] = walk[0];
        }
    }
    else
    {
        for (unsigned c = 0; c < numChannels; ++c)
            renderChannel (c, output.getChannel (c), n);
    }

    smoothing.process (output, n);

    const double l = static_cast<double> (limit);
    for (unsigned c = 0; c < numChannels; ++c)
    {
        double* data = output.getChannel (c);
        for (uint32_t i = 0; i < n; ++i)
            data[i] = std::clamp (data[i], -l, l);
    }
}

void CVN0352TapeWobble::reseed (uint32_t seed) noexcept
{
    noise.seed (seed);
    std::fill (walk.begin(), walk.end(), 0.0);
    smoothing.reset();
}
