#include "plugins/rsqa/CVNLevelTracker.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The high-pass of the loudness weighting (BS.1770's RLB curve, about 38 Hz).
    constexpr double highPassW = 239.6107310591773;
    constexpr double highPassQ = 0.500336485098841;
    constexpr double highPassGain = 1.003713542945104;
    // 6 % left after settle x 10 s; 1 % left after 0.3 s and after 1 s.
    constexpr float heldDecay = 2.8134108f;
    constexpr float onePercent = 4.605171f;
    constexpr float restartSettle = 0.01f;
}

CVNLevelTracker::CVNLevelTracker (unsigned blockSizeIn, unsigned channelsIn, double rate)
    : sampleRate (rate), channels (std::max (channelsIn, 1u)), blockSize (std::max (blockSizeIn, 1u)),
      work (channels, blockSize), filter (static_cast<int> (channels), 1, blockSize, rate, false),
      powerCoefficient (std::exp (-onePercent / static_cast<float> (rate * 0.3)))
{
    const double w = highPassW / rate;
    const double s = std::sin (w) / (2.0 * highPassQ);
    const double b[3] = { (std::cos (w) + 1.0) * 0.5 * highPassGain, -(std::cos (w) + 1.0) * highPassGain,
                          (std::cos (w) + 1.0) * 0.5 * highPassGain };
    const double a[3] = { 1.0 + s, -2.0 * std::cos (w), 1.0 - s };
    filter.setSection (b, a, 0);

    // decayPowers[k] = a^(blockSize - 1 - k), so a block of n samples weighs its sample i by
    // decayPowers[blockSize - n + i] = a^(n - 1 - i).
    decayPowers.resize (blockSize);
    double p = 1.0;
    for (unsigned k = blockSize; k-- > 0;)
    {
        decayPowers[k] = p;
        p *= double (powerCoefficient);
    }
}

void CVNLevelTracker::clear() noexcept
{
    held = level = 0.0;
    state = 0.0f;
    heldValid = levelValid = false;
    settle = 1.0f;
    filter.reset();
}

void CVNLevelTracker::process (const CVNAudioBuffer<double>& buffer, unsigned n, bool restart) noexcept
{
    n = std::min (n, blockSize);
    const unsigned used = std::min (channels, buffer.getNumChannels());
    if (n == 0 || used == 0)
        return;
    if (restart)
        settle = restartSettle;
    const float blocksPerSecond = static_cast<float> (sampleRate / n);
    if (heldValid)
    {
        const float c = std::exp (-heldDecay / (blocksPerSecond * settle * 10.0f));
        held = double (c) * (held - double (powerFloor)) + double (powerFloor);
    }

    double* sum = work.getChannel (0);
    for (unsigned c = 0; c < used; ++c)
        std::copy_n (buffer.getChannel (c), n, work.getChannel (c));
    // Channels filtered two at a time (the same results, one pass).
    unsigned c = 0;
    for (; c + 1 < used; c += 2)
        CVNBiquad<double>::processPair (filter.getChannel (static_cast<int> (c)), work.getChannel (c),
                                        filter.getChannel (static_cast<int> (c + 1)), work.getChannel (c + 1), n);
    if (c < used)
        filter.getChannel (static_cast<int> (c)).process (work.getChannel (c), n);
    for (c = 0; c < used; ++c)
    {
        double* x = work.getChannel (c);
        simdDispatcher->squareInPlaceDouble (x, static_cast<int> (n));
        if (c > 0)
            simdDispatcher->addInPlaceDouble (x, sum, static_cast<int> (n));
    }
    // Only the one-pole's last value is read: y = a^n y0 + (1 - a) sum of a^(n - 1 - i) x[i],
    // a dot product with the tail of the powers of a instead of a recursion sample by sample.
    double weighted = 0.0;
    simdDispatcher->dotProductDouble (sum, decayPowers.data() + (blockSize - n), &weighted, n);
    state = static_cast<float> (decayPowers[blockSize - n] * double (powerCoefficient) * double (state)
                                + (1.0 - double (powerCoefficient)) * weighted);

    const auto p = double (std::max (powerFloor, state / static_cast<float> (channels)));
    held = heldValid ? std::max (held, p) : p;
    heldValid = true;

    if (levelValid)
        level = double (std::exp (-onePercent / blocksPerSecond)) * (level - held) + held;
    else
        level = held;
    levelValid = true;
    settle += std::min (1.0f - settle, static_cast<float> (n / (sampleRate * 10.0)));
}
