#include "dsp/library/CVNFAMEQ.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"
#include "dsp/library/CVNKaiserWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace
{
    constexpr double crossoverMs = 75.0;
    constexpr double flatThresholdDb = 1e-6;
    constexpr double responseLimitDb = 300.0;
    // Kernels up to this many taps run as a direct FIR.
    constexpr unsigned maxDirectTaps = 256;
}

template <typename S, typename R>
void CVNFAMEQ<S, R>::setup (unsigned blockSizeIn, double sampleRateIn, unsigned channelsIn, unsigned fftSizeIn,
                            bool linearPhaseIn, double windowScale)
{
    if (fftSizeIn < 2 || (fftSizeIn & (fftSizeIn - 1)) != 0)
        throw std::invalid_argument ("CVNFAMEQ: the FFT size must be a power of two of at least 2");

    blockSize = blockSizeIn;
    sampleRate = sampleRateIn;
    channels = channelsIn;
    fftSize = fftSizeIn;
    linearPhase = linearPhaseIn;
    numBins = fftSize / 2;

    newGain = CVNArray<float> (blockSize);
    fade = std::make_unique<CVNEasingFloat<float>> (blockSize, sampleRate);
    fade->setRampTime (1.0f, float (crossoverMs));
    fade->minimum = 0.0f;
    fade->maximum = 1.0f;
    fade->jumpTo (0.0f);

    engineA = std::make_unique<STFT> (channels, fftSize);
    engineB = std::make_unique<STFT> (channels, fftSize);
    useFIR = fftSize <= maxDirectTaps;
    firA.reset();
    firB.reset();
    if (useFIR)
    {
        firA = std::make_unique<CVNFIRFilter<float>> (channels, blockSize, fftSize);
        firB = std::make_unique<CVNFIRFilter<float>> (channels, blockSize, fftSize);
    }

    kernel = std::make_unique<CVNFIRFilter<float>::Kernel> (fftSize);
    kernel->setIdentity (linearPhase);

    oldPath = std::make_unique<CVNAudioBuffer<float>> (channels, blockSize);
    floatBuffer = CVNAudioBuffer<float> (channels, blockSize);
    spectrumWork = CVNArray<double> (fftSize);
    binResponse = CVNArray<double> (numBins);
    oldGain = CVNArray<float> (blockSize);

    window = CVNArray<double> (fftSize);
    if (linearPhase)
        CVNKaiserWindow (window.data(), fftSize, 30720.0 * windowScale / fftSize, false);
    else
        CVNKaiserWindow (window.data(), fftSize, 61440.0 * windowScale / fftSize, true);

    floatKernel = CVNArray<float> (fftSize);
    designer = std::make_unique<CVNMinPhase> (fftSize, linearPhase ? 1 : 0);

    rampDelay.reset();
    if (linearPhase)
    {
        rampDelay = std::make_unique<CVNCircularBuffer<float>> (1u, blockSize + fftSize, false);
        rampDelay->writeValue (0.0f, numBins);
    }

    designWorker.reset(); // a design in flight finishes first
    requestedResponse = CVNArray<double> (numBins);
    requestPending = designing = false;
    designAge = 0;
    designDelay = std::max (1u, unsigned (std::lround (sampleRate * 0.01)));

    pendingSource = nullptr;
    rebuildPending = false;
    kernelReady = true;
    crossfading = false;
    aIsActive = true;
    firstBlock = true;
    flatKernel = true;
    samplesSinceFade = 0;
    lastRebuildTime = 0.0;
}

template <typename S, typename R>
void CVNFAMEQ<S, R>::setDesignOnWorker (bool onWorker)
{
    if (onWorker && designWorker == nullptr)
        designWorker = std::make_unique<CVNSingleFunctionWorkThread>();
    else if (! onWorker && designWorker != nullptr)
    {
        designWorker->waitUntilIdle();
        designWorker.reset();
        if (designing)
        {
            designing = false;
            startUsingIdleSide (true);
        }
    }
}

template <typename S, typename R>
void CVNFAMEQ<S, R>::setFadeTime (double ms) noexcept
{
    if (fade != nullptr)
        fade->setRampTime (1.0f, float (ms));
}

template <typename S, typename R>
void CVNFAMEQ<S, R>::getBinFrequencies (R* out) const noexcept
{
    for (unsigned j = 0; j < numBins; ++j)
        out[j] = R (j) * R (sampleRate) / R (fftSize);
}

template <typename S, typename R>
void CVNFAMEQ<S, R>::storeResponse (const R* decibels) noexcept
{
    for (unsigned j = 0; j < numBins; ++j)
    {
        const double v = double (decibels[j]);
        binResponse[j] = std::isnan (v) ? 0.0 : std::clamp (v, -responseLimitDb, responseLimitDb);
    }
}

template <typename S, typename R>
void CVNFAMEQ<S, R>::setResponse (const R* decibels) noexcept
{
    if (kernel == nullptr)
        return;

    pendingSource = nullptr;
    if (designWorker != nullptr)
    {
        // Kept aside: a design in flight still reads binResponse.
        for (unsigned j = 0; j < numBins; ++j)
            requestedResponse[j] = double (decibels[j]);
        requestPending = rebuildPending = true;
        return;
    }
    storeResponse (decibels);

    if (crossfading)
        rebuildPending = true;
    else
        rebuildFilter();
}

template <typename S, typename R>
void CVNFAMEQ<S, R>::setResponseFrom (ResponseSource& source) noexcept
{
    if (kernel == nullptr)
        return;

    if (! crossfading && designWorker == nullptr)
    {
        setResponse (source.currentResponse());
        return;
    }
    pendingSource = &source;
    requestPending = false;
    rebuildPending = true;
}

template <typename S, typename R>
void CVNFAMEQ<S, R>::setResponseFromCurve (R* f, const R* g, unsigned count) noexcept
{
    if (kernel == nullptr)
        return;

    // The worker's design uses spectrumWork: the curve then goes straight to the request.
    auto& curve = designWorker != nullptr ? requestedResponse : spectrumWork;

    // A curve with no points is flat.
    if (count == 0 || f == nullptr || g == nullptr)
    {
        curve.fill (0.0);
        setResponse (curve.data());
        return;
    }

    const R nyquist = R (sampleRate / 2.0);
    for (unsigned i = 0; i < count; ++i)
        f[i] = std::clamp (f[i], R (1), nyquist);

    unsigned i = 0;
    for (unsigned j = 0; j < numBins; ++j)
    {
        const double x = std::max (1.0, numBins > 1 ? double (j) / double (numBins - 1) * sampleRate / 2.0 : 1.0);
        double value;
        if (x <= double (f[0]))
            value = double (g[0]);
        else if (x > double (f[count - 1]))
            value = double (g[count - 1]);
        else
        {
            i = std::max (i, 1u) - 1;
            while (i < count - 1 && double (f[i]) < x)
                ++i;
            i = std::max (i, 1u);
            const double lo = std::log (double (f[i - 1])), hi = std::log (double (f[i]));
            const double t = hi > lo ? std::clamp ((std::log (x) - lo) / (hi - lo), 0.0, 1.0) : 1.0;
            value = double (g[i - 1]) * (1.0 - t) + double (g[i]) * t;
        }
        curve[j] = value;
    }
    setResponse (curve.data());
}

template <typename S, typename R>
void CVNFAMEQ<S, R>::takeRequest() noexcept
{
    if (pendingSource != nullptr)
    {
        storeResponse (pendingSource->currentResponse());
        pendingSource = nullptr;
    }
    else if (requestPending)
        storeResponse (requestedResponse.data());
    requestPending = false;
}

template <typename S, typename R>
void CVNFAMEQ<S, R>::rebuildFilter() noexcept
{
    takeRequest();
    designKernel();
    rebuildPending = false;
    kernelReady = true;
    lastRebuildTime = CVNFIRFilter<float>::now();
}

template <typename S, typename R>
void CVNFAMEQ<S, R>::designKernel() noexcept
{
    double largest = 0.0;
    for (unsigned j = 0; j < numBins; ++j)
        largest = std::max (largest, std::abs (binResponse[j]));

    if (largest < flatThresholdDb)
        kernel->setIdentity (linearPhase);
    else
    {
        std::memcpy (designer->getMagnitude(), binResponse.data(), sizeof (double) * numBins);
        designer->compute (spectrumWork.data(), true);
        for (unsigned k = 0; k < fftSize; ++k)
            floatKernel[k] = float (spectrumWork[k] * window[k]);
        kernel->setTaps (floatKernel.data());
    }
}

template <typename S, typename R>
void CVNFAMEQ<S, R>::applyPending (bool withFade, unsigned n) noexcept
{
    firstBlock = false;

    if (designing)
    {
        if (withFade && designAge < designDelay)
        {
            designAge += n;
            return;
        }
        designWorker->waitUntilIdle();
        designing = false;
        startUsingIdleSide (withFade);
        // A reset also hands over what was asked for meanwhile.
        if (withFade)
            return;
    }

    if (rebuildPending && ! crossfading)
    {
        if (designWorker != nullptr && withFade)
        {
            // The response is taken here, on the audio thread (a source is the owner's);
            // the worker touches only the kernel, its work arrays and the idle side.
            takeRequest();
            rebuildPending = false;
            lastRebuildTime = CVNFIRFilter<float>::now();
            designing = true;
            designAge = n;
            designWorker->post ([this]
                                {
                                    designKernel();
                                    loadIdleSide();
                                });
            return;
        }
        rebuildFilter();
    }
    if (! kernelReady || crossfading)
        return;

    loadIdleSide();
    kernelReady = false;
    startUsingIdleSide (withFade);
}

template <typename S, typename R>
void CVNFAMEQ<S, R>::loadIdleSide() noexcept
{
    const bool loadA = ! aIsActive;
    if (useFIR)
    {
        auto& fir = loadA ? *firA : *firB;
        fir.clear();
        fir.setKernel (*kernel);
    }
    else
    {
        auto& engine = loadA ? *engineA : *engineB;
        engine.reset();
        if (kernel->identity && ! linearPhase)
            engine.setPassThrough();
        else
            engine.install (kernel->coefficients.data());
    }
}

template <typename S, typename R>
void CVNFAMEQ<S, R>::startUsingIdleSide (bool withFade) noexcept
{
    flatKernel = kernel->identity;

    if (! withFade)
    {
        fade->jumpTo (1.0f);
        aIsActive = ! aIsActive;
        crossfading = false;
    }
    else
    {
        fade->jumpTo (0.0f);
        fade->setTarget (1.0f);
        crossfading = true;
    }

    if (linearPhase)
    {
        rampDelay->reset();
        rampDelay->writeValue (0.0f, numBins);
        samplesSinceFade = 0;
    }
}

template <typename S, typename R>
void CVNFAMEQ<S, R>::reset() noexcept
{
    if (kernel == nullptr)
        return;

    // A running crossover ends on the incoming kernel.
    if (crossfading)
    {
        crossfading = false;
        aIsActive = ! aIsActive;
    }
    applyPending (false, 0);
    if (useFIR)
    {
        firA->clear();
        firB->clear();
    }
    engineA->reset();
    engineB->reset();
}

template <typename S, typename R>
void CVNFAMEQ<S, R>::filterSide (bool sideA, CVNAudioBuffer<float>& buffer, unsigned n) noexcept
{
    if (useFIR)
        (sideA ? *firA : *firB).process (buffer, buffer, n);
    else
        (sideA ? *engineA : *engineB).process (buffer, buffer, n);
}

template <typename S, typename R>
bool CVNFAMEQ<S, R>::processBlock (CVNAudioBuffer<float>& buffer, unsigned n) noexcept
{
    // Outside the set-up sizes nothing is touched.
    if (kernel == nullptr || n == 0 || n > blockSize || buffer.getNumChannels() < channels)
        return false;

    applyPending (! firstBlock, n);
    const bool result = ! flatKernel || linearPhase;

    if (! crossfading)
    {
        if (result)
            filterSide (aIsActive, buffer, n);
        return result;
    }

    fade->advance (n);
    const float* v = fade->getValues();
    if (linearPhase)
        rampDelay->write (&v, n);

    for (unsigned i = 0; i < n; ++i)
    {
        oldGain[i] = std::sqrt (1.0f - v[i]);
        newGain[i] = std::sqrt (v[i]);
    }
    for (unsigned c = 0; c < channels; ++c)
    {
        float* x = buffer.getChannel (c);
        float* old = oldPath->getChannel (c);
        simdDispatcher->multiplyFloat (oldGain.data(), x, old, int (n));
        simdDispatcher->multiplyInPlaceFloat (newGain.data(), x, int (n));
    }

    filterSide (aIsActive, *oldPath, n);
    filterSide (! aIsActive, buffer, n);

    if (linearPhase)
    {
        // The second half of each gain follows the ramp delayed by the kernel's centre.
        const float* vd = rampDelay->getReadPointer (0);
        for (unsigned i = 0; i < n; ++i)
        {
            oldGain[i] = std::sqrt (1.0f - vd[i]);
            newGain[i] = std::sqrt (vd[i]);
        }
    }

    for (unsigned c = 0; c < channels; ++c)
    {
        float* x = buffer.getChannel (c);
        float* old = oldPath->getChannel (c);
        simdDispatcher->multiplyInPlaceFloat (oldGain.data(), old, int (n));
        simdDispatcher->multiplyInPlaceFloat (newGain.data(), x, int (n));
        simdDispatcher->addInPlaceFloat (old, x, int (n));
    }

    if (! fade->isRamping())
    {
        if (linearPhase)
            samplesSinceFade += int (n);
        if (! linearPhase || samplesSinceFade >= int (numBins))
        {
            crossfading = false;
            aIsActive = ! aIsActive;
        }
    }

    if (linearPhase)
        rampDelay->consume (std::min (n, rampDelay->getCount()));
    return true;
}

template <typename S, typename R>
bool CVNFAMEQ<S, R>::process (CVNAudioBuffer<float>& buffer, unsigned n) noexcept
{
    return processBlock (buffer, n);
}

template <typename S, typename R>
bool CVNFAMEQ<S, R>::processInPlace (CVNAudioBuffer<R>& buffer, unsigned n) noexcept
{
    if (kernel == nullptr || n == 0 || n > blockSize || buffer.getNumChannels() < channels)
        return false;
    floatBuffer.copyFrom (buffer, n);
    const bool result = processBlock (floatBuffer, n);
    if (result)
        buffer.copyFrom (floatBuffer, n);
    return result;
}

template class CVNFAMEQ<float, double>;
