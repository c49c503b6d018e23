#include "plugins/tk27/CVN0352TapeCompander.h"

#include "platform/ipp/ipp.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double ceilingDb = -12.0;
    constexpr double gainFloorDb = -15.0;
    constexpr double levelFloor = 1.0000000000000012e-6;   // -120 dB
    constexpr double ln10Over20 = 0.11512925464970228;     // 10^(x / 20) = e^(x ln 10 / 20)
    constexpr double twentyOverLn10 = 8.685889638065035;   // 20 log10 x = 20 / ln 10 x ln x

    // The transfer curve in dB and the knee position (transfer() is its public face), here
    // so that it inlines into the block loop.
    inline double curve (double l, double x, double& u) noexcept
    {
        const double e = x * x * x + 1.2;
        const double f = 15.0 * x - 40.0;
        if (l > ceilingDb)
        {
            u = 1.0;
            return ceilingDb;
        }
        if (l < f)
        {
            u = 0.0;
            return (l - f) * e + f;
        }
        // Cubic through (f, f) with slope e and (T, T) with slope 0.
        u = (l - f) / (ceilingDb - f);
        const double c = 1.0 - 2.0 * e;
        return (((-3.0 - c) * 0.5 * u + (c + 2.0)) * u + (1.0 - c) * 0.5) * u * (ceilingDb - f) + f;
    }
}

CVN0352TapeCompander::CVN0352TapeCompander (unsigned blockLength, double rate, unsigned channels, std::shared_ptr<CVNResetter> resetter)
    : sampleRate (rate),
      walkStep (100.0 / rate),
      gain (channels, blockLength),
      knee (channels, blockLength),
      smoothing (channels, 0.0),
      level (channels, blockLength),
      levelFilter (static_cast<int> (channels), 1u, blockLength, rate, false, resetter),
      gainFilter (static_cast<int> (channels), 1u, blockLength, rate, false, resetter),
      amount (blockLength, rate, resetter),
      randomValues (blockLength),
      risingCoefficients (channels * blockLength),
      fallingCoefficients (channels * blockLength),
      numChannels (channels)
{
    levelFilter.setFilter (160.0, 0.0, 0.0, 1.0, CVNBiquadButterworthHighPass);
    gainFilter.setFilter (1000.0, 0.0, 0.0, 2.0, CVNBiquadLinkwitzRileyLowPass);
    amount.minimum = 0.0;
    amount.maximum = 1.0;
    amount.setRampTime (1.0, 75.0);
    amount.jumpTo (0.0);
    amount.snapNext = true;
}

void CVN0352TapeCompander::reset() noexcept
{
    levelFilter.reset();
    gainFilter.reset();
    // The gain smoothing restarts too, so output after a reset does not depend on history.
    std::fill (smoothing.begin(), smoothing.end(), 0.0);
    active = false;
}

double CVN0352TapeCompander::transfer (double l, double x, double& u) noexcept
{
    return curve (l, x, u);
}

void CVN0352TapeCompander::process (CVNAudioBuffer<double>& work, uint32_t n) noexcept
{
    n = std::min (n, randomValues.size() > 0 ? static_cast<uint32_t> (randomValues.size()) : 0u);
    amount.advance (n);
    if (amount.getCurrent() == 0.0 && ! amount.isRamping())
    {
        if (active)
            reset();
        return;
    }
    active = true;

    const unsigned channels = std::min (numChannels, work.getNumChannels());
    const int count = static_cast<int> (n);
    level.copyFrom (work, n);
    levelFilter.process (level, n);
    for (unsigned c = 0; c < channels; ++c)
    {
        double* l = level.getChannel (c);
        for (uint32_t i = 0; i < n; ++i)
            l[i] = std::max (std::abs (l[i]), levelFloor);
        ippsLn_64f_A53 (l, l, count);
        for (uint32_t i = 0; i < n; ++i)
            l[i] *= twentyOverLn10;
    }

    // The knee parameter: one bounded random walk shared by every channel.
    double* x = randomValues.data();
    random.fill (x, n, -walkStep, walkStep);
    // Locals, so the walk's chain does not go through memory the arrays might share.
    double walk = walkState;
    const double lower = walkLower, upper = walkUpper, scale = mapScale, offset = mapOffset, base = parameterOffset;
    for (uint32_t i = 0; i < n; ++i)
    {
        walk = std::clamp (walk + x[i], lower, upper);
        x[i] = std::clamp (walk * scale + offset, 0.0, 1.0) + base;
    }
    walkState = walk;

    // Everything but the smoothing recursion runs over the block first: the target gains
    // and, per sample, both smoothing coefficients (98 % of a step in the given time;
    // rising gain is slower deeper in the knee). The recursion then only picks one.
    const float rate = static_cast<float> (sampleRate);
    // Each channel's coefficients at their own stride of the block length.
    const auto stride = static_cast<uint32_t> (randomValues.size());
    for (unsigned c = 0; c < channels; ++c)
    {
        const double* l = level.getChannel (c);
        double* g = gain.getChannel (c);
        double* u = knee.getChannel (c);
        float* rise = risingCoefficients.data() + c * stride;
        float* fall = fallingCoefficients.data() + c * stride;
        for (uint32_t i = 0; i < n; ++i)
        {
            const double gainDb = std::max (curve (l[i], x[i], u[i]) - l[i], gainFloorDb);
            g[i] = gainDb * ln10Over20;
            const float uf = static_cast<float> (u[i]);
            rise[i] = -3.912024f / ((0.049f * uf + 0.001f) * rate);
            fall[i] = -3.912024f / ((0.015f - 0.011f * uf) * rate);
        }
        ippsExp_64f_A53 (g, g, count);
        ippsExp_32f_A24 (rise, rise, count);
        ippsExp_32f_A24 (fall, fall, count);
    }

    // The smoothing recursions, two channels per loop so their chains overlap.
    unsigned c = 0;
    for (; c + 2 <= channels; c += 2)
    {
        double* g0 = gain.getChannel (c);
        double* g1 = gain.getChannel (c + 1);
        const float* rise0 = risingCoefficients.data() + c * stride;
        const float* fall0 = fallingCoefficients.data() + c * stride;
        const float* rise1 = rise0 + stride;
        const float* fall1 = fall0 + stride;
        float s0 = static_cast<float> (smoothing[c]), s1 = static_cast<float> (smoothing[c + 1]);
        for (uint32_t i = 0; i < n; ++i)
        {
            const float v0 = static_cast<float> (g0[i]), v1 = static_cast<float> (g1[i]);
            s0 = (v0 > s0 ? rise0[i] : fall0[i]) * (s0 - v0) + v0;
            s1 = (v1 > s1 ? rise1[i] : fall1[i]) * (s1 - v1) + v1;
            g0[i] = static_cast<double> (s0) - 1.0;
            g1[i] = static_cast<double> (s1) - 1.0;
        }
        smoothing[c] = static_cast<double> (s0);
        smoothing[c + 1] = static_cast<double> (s1);
    }
    for (; c < channels; ++c)
    {
        double* g = gain.getChannel (c);
        const float* rise = risingCoefficients.data() + c * stride;
        const float* fall = fallingCoefficients.data() + c * stride;
        float s = static_cast<float> (smoothing[c]);
        for (uint32_t i = 0; i < n; ++i)
        {
            const float v = static_cast<float> (g[i]);
            s = (v > s ? rise[i] : fall[i]) * (s - v) + v;
            g[i] = static_cast<double> (s) - 1.0;
        }
        smoothing[c] = static_cast<double> (s);
    }

    gainFilter.process (gain, n);
    const double* a = amount.getValues();
    for (unsigned c = 0; c < channels; ++c)
    {
        const double* g = gain.getChannel (c);
        double* w = work.getChannel (c);
        for (uint32_t i = 0; i < n; ++i)
            w[i] *= g[i] * a[i] + 1.0;
    }
}
