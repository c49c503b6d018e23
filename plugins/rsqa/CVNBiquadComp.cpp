/*
 * Turns the ratio of two magnitude curves into a short FIR kernel and brings it into the signal
 * path by crossfading between two filters. designKernel leaves its result in pending together with
 * the identity and kernelReady flags; process picks it up at its next block and starts the fade.
 * During a fade both filters run on the same input, and endFade swaps their pointers so that the
 * new kernel becomes the active one. Designing and filtering share this state without a lock, so
 * both belong on one thread.
 */
#include "plugins/rsqa/CVNBiquadComp.h"

#include "dsp/library/CVNKaiserWindow.h"
#include "dsp/library/vCVN_vector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    constexpr double tapsPerMillisecond = 1.2;
    constexpr double weightCorner = 0.02;         // x rate: the weight's high-pass corner
    constexpr double holdFraction = 0.46;         // x rate: the correction is held above
    constexpr double holdLimitHz = 21000.0;
    constexpr double identityLimitDb = 0.05;
    constexpr double boostLimitDb = 24.0;
    constexpr double responseLimitDb = 300.0;
    constexpr double windowBeta = 10.0;
    constexpr double magnitudeFloor = 0.00010000000000000015;
    // Trailing taps whose magnitudes sum below 0.01 dB of gain are skipped.
    const double trimThreshold = std::exp (0.0011512925464970227) - 1.0;

    // The smallest power of two not below x. At 48 kHz, 1.2 ms is 57.6 samples, rounded up to 58,
    // which gives a length of 64.
    uint32_t nextPowerOfTwo (double x) noexcept
    {
        uint32_t n = 1;
        while (double (n) < x)
            n *= 2;
        return n;
    }
}

// The arrays take their size from length, so it has to stay declared ahead of them in the class.
template <typename T>
CVNBiquadComp<T>::CVNBiquadComp (const CVNAudioBaseM::Config& config, double secondRate)
    : CVNAudioBaseM (config),
      length (nextPowerOfTwo (std::ceil (tapsPerMillisecond * config.sampleRate / 1000.0))),
      grid (length), baseMagnitude (length), secondMagnitude (length), workA (length), workB (length),
      weight (length), window (length), designer (2 * length, 0), designed (2 * length), pending (length),
      correction (length),
      fade (config.maxBlockSize, config.sampleRate),
      oldPath (uint32_t (std::max (config.numChannels, 1)), config.maxBlockSize),
      newPath (uint32_t (std::max (config.numChannels, 1)), config.maxBlockSize)
{
    const double rate = config.sampleRate;
    for (uint32_t k = 0; k < length; ++k)
        grid[k] = T (double (k) * rate / (2.0 * length));
    baseResponse = std::make_unique<CVNMagnitudeResponse> (rate, grid.data(), length);
    secondResponse = std::make_unique<CVNMagnitudeResponse> (secondRate, grid.data(), length);

    const double corner = weightCorner * rate;
    // At 0 Hz the quotient is infinite and the weight comes out as 0; at the corner itself it is
    // 0.707.
    for (uint32_t k = 0; k < length; ++k)
        weight[k] = T (1.0 / std::sqrt (1.0 + (corner / grid[k]) * (corner / grid[k])));

    const double holdFrom = std::min (holdFraction * rate, holdLimitHz);
    holdIndex = 0;
    // At 48 kHz the limit is 21000 Hz and the step 375 Hz: bin 56 lies exactly on the limit, so
    // holdIndex is 57. It stays 0 when no bin is above, which turns the hold off.
    for (uint32_t k = 0; k < length; ++k)
        if (grid[k] > holdFrom)
        {
            holdIndex = k;
            break;
        }

    CVNKaiserWindow (window.data(), length, windowBeta, true);
    const T first = window[0];
    windowSum = 0;
    for (uint32_t k = 0; k < length; ++k)
    {
        window[k] /= first;
        windowSum += window[k];
    }

    const auto channels = uint32_t (std::max (config.numChannels, 1));
    active = std::make_unique<CVNFIRFilter<T>> (channels, config.maxBlockSize, length);
    incoming = std::make_unique<CVNFIRFilter<T>> (channels, config.maxBlockSize, length);
    for (auto* f : { active.get(), incoming.get() })
        f->setTrim (trimThreshold, true);

    fade.minimum = T (0);
    fade.maximum = T (1);
    fade.jumpTo (T (0));
    setFadeLength (config.maxBlockSize);
}

template <typename T>
void CVNBiquadComp<T>::setFadeLength (unsigned fadeSamples) noexcept
{
    const double ms = 1000.0 * double (std::max (fadeSamples, 1u)) / sampleRate;
    fade.setRampTime (T (1), T (ms));
}

template <typename T>
void CVNBiquadComp<T>::designKernel (const T* m1, const T* m2) noexcept
{
    T* r = correction.data();
    // The floor keeps a zero in m1 from becoming a division by zero.
    for (uint32_t k = 0; k < length; ++k)
        r[k] = m2[k] / std::max (m1[k], T (magnitudeFloor));
    vCVN_vToDecibels (r, r, length);
    for (uint32_t k = 0; k < length; ++k)
        r[k] *= weight[k];
    // Runs after the weighting, so the value held is the weighted one of the last bin below the
    // limit.
    if (holdIndex > 0 && holdIndex < length)
        std::fill (r + holdIndex, r + length, r[holdIndex - 1]);

    T largest = 0;
    for (uint32_t k = 0; k < length; ++k)
        largest = std::max (largest, std::abs (r[k]));

    if (largest < T (identityLimitDb))
        identity = true;
    else
    {
        T* db = designer.getMagnitude();
        for (uint32_t k = 0; k < length; ++k)
            db[k] = std::clamp (std::min (r[k], T (boostLimitDb)), T (-responseLimitDb), T (responseLimitDb));
        designer.compute (designed.data(), true);

        // 0 dB at 0 Hz once windowed: the offset spread by the window makes the sum 1.
        T s = 0;
        for (uint32_t k = 0; k < length; ++k)
            s += designed[k] * window[k];
        // With s = 0.9 and a window sum of 20 the offset is 0.005, which adds 0.1 over the whole
        // kernel.
        const T offset = (T (1) - s) / windowSum;
        for (uint32_t k = 0; k < length; ++k)
            pending[k] = (designed[k] + offset) * window[k];
        identity = false;
    }
    kernelReady = true;
}

// The request is cleared first, so a step from identity to identity uses it up too. Copying the
// history lets the incoming filter start from the same past samples as the active one.
template <typename T>
void CVNBiquadComp<T>::startFade() noexcept
{
    kernelReady = false;
    // From one identity to another there is nothing to fade.
    if (identity && active->getKernel().identity)
        return;
    fade.jumpTo (T (0));
    fade.setTarget (T (1));
    incoming->copyHistoryFrom (*active);
    if (identity)
        incoming->setIdentity (false);
    else
        incoming->setTaps (pending.data());
    fading = true;
}

template <typename T>
void CVNBiquadComp<T>::endFade() noexcept
{
    std::swap (active, incoming);
    fading = false;
}

// An empty or oversized block is left as it is. A kernel designed during a fade waits until that
// fade has ended.
template <typename T>
void CVNBiquadComp<T>::process (CVNAudioBuffer<T>& buffer, unsigned n) noexcept
{
    if (n == 0 || n > maxBlockSize)
        return;
    if (kernelReady && ! fading)
        startFade();

    // Read before the advance, because a ramp that arrives within this block still needs its mix.
    const bool moving = fade.isRamping();
    fade.advance (n);

    if (fading && moving)
    {
        const uint32_t channels = std::min (buffer.getNumChannels(), oldPath.getNumChannels());
        // Writes to oldPath and not in place, since incoming has yet to read the same input.
        active->process (buffer, oldPath, n);
        incoming->process (buffer, newPath, n);
        for (uint32_t c = 0; c < channels; ++c)
            fade.crossfade (newPath.getChannel (c), oldPath.getChannel (c), buffer.getChannel (c), n);
        // The ramp has arrived once its last value is 1, though it reports the move ended
        // only at its next advance.
        if (! fade.isRamping() || fade.getCurrent() == T (1))
            endFade();
        return;
    }
    if (fading)
        endFade();
    active->process (buffer, buffer, n);
}

template <typename T>
void CVNBiquadComp<T>::reset() noexcept
{
    if (fading)
        endFade();
    else if (kernelReady)
    {
        if (identity)
            active->setIdentity (false);
        else
            active->setTaps (pending.data());
    }
    kernelReady = false;
    fade.jumpTo (T (0));
    fade.reset();
    active->clear();
    incoming->clear();
}

template class CVNBiquadComp<double>;
