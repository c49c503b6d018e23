/*
 * Turns a pan position into a left and right gain and multiplies a two-channel buffer by them in
 * place. While the ramp rests, one gain pair from gainsFor is cached and reused; while it moves,
 * gains are worked out per sample from the ramp's values plus basePosition. The ramp must already
 * have been advanced for the block, either here through ownRamp or by the panner that owns it.
 */
#include "plugins/tk27/CVNPanner.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float quarterPi = 0.785398163397448f;
} // namespace

CVNPanner::CVNPanner (unsigned maxBlockSize, double sampleRate)
    : levelCompensation (std::pow (10.0f, 3.0f / 20.0f)),
      positionBuffer (std::max (1u, maxBlockSize)),
      gainBuffer (2, std::max (1u, maxBlockSize)),
      ownRamp (std::make_unique<CVNEasingFloat<float>> (std::max (1u, maxBlockSize), sampleRate)),
      ramp (ownRamp.get()),
      // 3 dB at the centre: cos (pi/4)^k = 10^(-3/20).
      lawExponent (3.0f * static_cast<float> (std::log (10.0) / std::log (1024.0)))
{
    ownRamp->setRampTime (1.0f, 150.0f);
    ownRamp->reset();
}

void CVNPanner::gainsFor (float b, float& left, float& right) const noexcept
{
    b = std::clamp (b, -1.0f, 1.0f);
    if (panMode == 0)
    {
        // Only the side being panned away from is attenuated: b = 0.5 gives left 0.25 and right 1.
        left = right = 1.0f;
        if (b > 0.0f)
            left = (1.0f - b) * (1.0f - b);
        else if (b < 0.0f)
            right = (1.0f + b) * (1.0f + b);
        return;
    }

    if (b >= 1.0f)
    {
        left = 0.0f;
        right = 1.0f;
    }
    else if (b <= -1.0f)
    {
        left = 1.0f;
        right = 0.0f;
    }
    else
    {
        const float theta = (b + 1.0f) * quarterPi;
        left = std::pow (std::cos (theta), lawExponent);
        right = std::pow (std::sin (theta), lawExponent);
        if (compensationOn)
        {
            left *= levelCompensation;
            right *= levelCompensation;
        }
    }

    // At the centre, cos^k times the compensation is 1 only up to rounding. Snapping to exactly 1
    // lets process skip the multiplication.
    if (std::abs (left - 1.0f) <= 1.0e-4f)
        left = 1.0f;
    if (std::abs (right - 1.0f) <= 1.0e-4f)
        right = 1.0f;
}

void CVNPanner::process (CVNAudioBuffer<float>& buffer, unsigned n) noexcept
{
    // Returning here also leaves ownRamp where it was, so panners following it see no movement
    // either.
    if (n == 0 || ramp == nullptr || buffer.numChannels < 2)
        return;
    n = std::min (n, static_cast<unsigned> (positionBuffer.size()));

    if (ownRamp != nullptr)
        ownRamp->advance (n);

    float* l = buffer.channels[0];
    float* r = buffer.channels[1];

    if (! ramp->isRamping())
    {
        // A change to basePosition, panMode or compensationOn is heard at rest only once cached is
        // false.
        if (! cached)
        {
            gainsFor (ramp->getCurrent() + basePosition, leftGain, rightGain);
            cached = true;
        }
        if (leftGain != 1.0f)
            for (unsigned i = 0; i < n; ++i)
                l[i] *= leftGain;
        if (rightGain != 1.0f)
            for (unsigned i = 0; i < n; ++i)
                r[i] *= rightGain;
        return;
    }

    // The pair is stale once the position moves, so the first resting block recomputes it.
    cached = false;
    const float* v = ramp->getValues();
    float* pos = positionBuffer.data();
    float* gl = gainBuffer.channels[0];
    float* gr = gainBuffer.channels[1];
    for (unsigned i = 0; i < n; ++i)
        pos[i] = std::clamp (v[i] + basePosition, -1.0f, 1.0f);

    const float comp = compensationOn ? levelCompensation : 1.0f;
    for (unsigned i = 0; i < n; ++i)
    {
        const float b = pos[i];
        if (panMode == 0)
        {
            const float a = 1.0f - std::max (b, 0.0f);
            const float c = 1.0f + std::min (b, 0.0f);
            gl[i] = a * a;
            gr[i] = c * c;
        }
        else
        {
            const float theta = (b + 1.0f) * quarterPi;
            // Rounding can take the cosine just below zero at b = 1, and pow of a negative base
            // with this fractional exponent is NaN.
            gl[i] = std::pow (std::max (std::cos (theta), 0.0f), lawExponent) * comp;
            gr[i] = std::pow (std::max (std::sin (theta), 0.0f), lawExponent) * comp;
        }
    }
    for (unsigned i = 0; i < n; ++i)
    {
        l[i] *= gl[i];
        r[i] *= gr[i];
    }
}
