/*
 * Measures how much of the gain between two signals varies quickly, as a ratio per sample. process
 * divides output by input, splits the quotient with a high-pass, turns both parts into energies
 * and appends them to two rings, from which sliding sums are taken. The rings and the filter carry
 * state from block to block, while fast and slow are reused for each step within one.
 */
#include "plugins/rsqa/CVNAnalogTHD.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"
#include "dsp/library/CVNBiquadSection.h"
#include "dsp/library/vCVN_vector.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float magnitudeFloor = 1e-6f;
    constexpr float levelFloor = 1e-6f;        // of the level's energy
    constexpr double splitFrequency = 20.0;     // Hz: slower gain changes are level, faster distortion
    constexpr float rmsRatioScale = 0.70710677f;

    unsigned channelsOf (const CVNAudioBaseM::Config& c) noexcept { return unsigned (std::max (1, c.numChannels)); }
}

// The window is 1 ms rounded up, 45 samples at 44.1 kHz. Each ring holds a window plus a full
// block, enough for the n + window - 1 values process reads.
template <typename T>
CVNAnalogTHD<T>::CVNAnalogTHD (const CVNAudioBaseM::Config& config)
    : CVNAudioBaseM (config),
      window (unsigned (std::ceil (config.sampleRate / 1000.0))),
      input (channelsOf (config), config.maxBlockSize), output (channelsOf (config), config.maxBlockSize),
      fast (channelsOf (config), config.maxBlockSize), slow (channelsOf (config), config.maxBlockSize),
      result (channelsOf (config), config.maxBlockSize),
      highPass (int (channelsOf (config)), config.maxBlockSize, double (float (config.sampleRate))),
      level (channelsOf (config), window + config.maxBlockSize, true),
      distortion (channelsOf (config), window + config.maxBlockSize, true)
{
    highPass.setFilter (splitFrequency, 0.0, 0.0, 2.0, CVNBiquadLinkwitzRileyHighPass);
}

template <typename T>
void CVNAnalogTHD<T>::reset() noexcept
{
    level.writeValue (levelFloor, level.getCapacity());
    distortion.reset();
}

template <typename T>
void CVNAnalogTHD<T>::process (unsigned n) noexcept
{
    n = std::min (n, maxBlockSize);
    if (n == 0)
        return;
    const auto channels = input.getNumChannels();
    for (uint32_t c = 0; c < channels; ++c)
    {
        T* x = input.getChannel (c);
        T* g = fast.getChannel (c);
        // The floor is applied to the input buffer itself, so its contents change; the output
        // buffer is left alone.
        vCVN_vMagnitudeFloor (x, magnitudeFloor, x, n);
        vCVN_vMagnitudeFloor (output.getChannel (c), magnitudeFloor, g, n);
        simdDispatcher->divideFloat (g, x, g, int (n));
        std::copy_n (g, n, slow.getChannel (c));
    }
    highPass.process (fast, n);
    for (uint32_t c = 0; c < channels; ++c)
    {
        const T* x = input.getChannel (c);
        T* gh = fast.getChannel (c);
        T* gl = slow.getChannel (c);
        // Taking the slow part as the remainder makes both parts add up to the quotient exactly,
        // apart from rounding.
        simdDispatcher->subtractFloat (gl, gh, gl, int (n));
        simdDispatcher->multiplyInPlaceFloat (x, gl, int (n));
        simdDispatcher->squareInPlaceFloat (gl, int (n));
        simdDispatcher->multiplyInPlaceFloat (x, gh, int (n));
        simdDispatcher->squareInPlaceFloat (gh, int (n));
    }
    level.write (slow.getChannels(), n);
    distortion.write (fast.getChannels(), n);

    // The last n windows of W samples, the last one ending at the newest sample.
    const unsigned start = level.getCount() - (n + window - 1);
    for (uint32_t c = 0; c < channels; ++c)
    {
        T* l = slow.getChannel (c);
        T* q = fast.getChannel (c);
        vCVN_vMovingSum (level.getReadPointer (c) + start, l, n, window);
        vCVN_vMovingSum (distortion.getReadPointer (c) + start, q, n, window);
        // These limits keep the divisor above zero and both square roots free of negative
        // arguments.
        simdDispatcher->maximumScalarFloat (l, levelFloor, l, int (n));
        simdDispatcher->maximumScalarFloat (q, 0.0f, q, int (n));
        T* r = result.getChannel (c);
        // Both sums span the same window, so its length cancels: q = 0.0004 and l = 0.04 give 0.1
        // before scaling, 0.0707 after.
        for (unsigned i = 0; i < n; ++i)
            r[i] = rmsRatioScale * std::sqrt (q[i]) / std::sqrt (l[i]);
    }
}

template class CVNAnalogTHD<float>;
