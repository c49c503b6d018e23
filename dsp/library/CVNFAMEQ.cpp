/*
 * Turns responses in dB per bin into windowed FIR kernels and filters audio through one of two
 * convolver sides, A and B. A new kernel is loaded into the side not in use, and the output then
 * crosses over to it. Setters either design at once or leave a request pending; each block runs
 * beginBlock, which moves pending work on, and then filterBlock, which filters and advances the
 * crossover. The flags rebuildPending, designing, kernelReady and crossfading track a response
 * from request to handover, and aIsActive names the side in use. setup comes first: until kernel
 * exists, setters and processing return without effect.
 */
#include "dsp/library/CVNFAMEQ.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"
#include "dsp/library/CVNKaiserWindow.h"
#include "dsp/library/vCVN_vector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <type_traits>

namespace
{
    constexpr double crossoverMs = 75.0;
    // A response that stays below this in each bin becomes an identity kernel instead of being
    // designed.
    constexpr double flatThresholdDb = 1e-6;
    // 300 dB is a factor of 1e15, which float and double both hold.
    constexpr double responseLimitDb = 300.0;
    // Kernels up to this many taps run as a direct FIR.
    constexpr unsigned maxDirectTaps = 256;
}

template <typename S, typename R>
void CVNFAMEQ<S, R>::setup (unsigned blockSizeIn, double sampleRateIn, unsigned channelsIn, unsigned fftSizeIn,
                            bool linearPhaseIn, double windowScale)
{
    // Clearing the lowest set bit leaves zero only for a power of two: 512 & 511 is 0, but 480 &
    // 479 is 448. The throw comes before any member changes, so an earlier setup stays intact.
    if (fftSizeIn < 2 || (fftSizeIn & (fftSizeIn - 1)) != 0)
        throw std::invalid_argument ("CVNFAMEQ: the FFT size must be a power of two of at least 2");

    blockSize = blockSizeIn;
    sampleRate = sampleRateIn;
    channels = channelsIn;
    fftSize = fftSizeIn;
    linearPhase = linearPhaseIn;
    numBins = fftSize / 2;

    newGain = CVNArray<S> (blockSize);
    fade = std::make_unique<CVNEasingFloat<S>> (blockSize, sampleRate);
    fade->setRampTime (S (1), S (crossoverMs));
    fade->minimum = S (0);
    fade->maximum = S (1);
    fade->jumpTo (S (0));

    engineA = std::make_unique<STFT> (channels, fftSize);
    engineB = std::make_unique<STFT> (channels, fftSize);
    // With 256 taps the FIR pair filters, with 512 the engines do. The engines are built in both
    // cases.
    useFIR = fftSize <= maxDirectTaps;
    firA.reset();
    firB.reset();
    if (useFIR)
    {
        firA = std::make_unique<Convolver> (channels, blockSize, fftSize);
        firB = std::make_unique<Convolver> (channels, blockSize, fftSize);
    }

    kernel = std::make_unique<Kernel> (fftSize);
    kernel->setIdentity (linearPhase);

    oldPath = std::make_unique<CVNAudioBuffer<S>> (channels, blockSize);
    conversionBuffer = CVNAudioBuffer<S> (channels, blockSize);
    spectrumWork = CVNArray<double> (fftSize);
    binResponse = CVNArray<double> (numBins);
    oldGain = CVNArray<S> (blockSize);

    window = CVNArray<double> (fftSize);
    // At windowScale 1 and 1024 taps the shape value is 30 in linear phase and 60 in minimum
    // phase; doubling the taps halves it.
    if (linearPhase)
        CVNKaiserWindow (window.data(), fftSize, 30720.0 * windowScale / fftSize, false);
    else
        CVNKaiserWindow (window.data(), fftSize, 61440.0 * windowScale / fftSize, true);

    kernelTaps = CVNArray<S> (fftSize);
    designer = std::make_unique<CVNMinPhase> (fftSize, linearPhase ? 1 : 0);

    rampDelay.reset();
    if (linearPhase)
    {
        rampDelay = std::make_unique<CVNCircularBuffer<S>> (1u, blockSize + fftSize, false);
        // The zeros put numBins samples between writing and reading, so the ramp is read back late
        // by half the kernel's length.
        rampDelay->writeValue (S (0), numBins);
    }

    designWorker.reset(); // a design in flight finishes first
    requestedResponse = CVNArray<double> (numBins);
    requestPending = designing = false;
    designAge = 0;
    // 480 samples at 48000 Hz, and never less than one.
    designDelay = std::max (1u, unsigned (std::lround (sampleRate * 0.01)));

    pendingSource = nullptr;
    rebuildPending = false;
    // The identity kernel set above counts as designed but not yet loaded, so the first block
    // loads it into side B and switches without a fade.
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
        // The finished job has already loaded the idle side, so only the handover is left to do
        // here.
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
    // setup builds a new fade at 75 ms, so a time set here lasts until the next setup.
    if (fade != nullptr)
        fade->setRampTime (S (1), S (ms));
}

template <typename S, typename R>
void CVNFAMEQ<S, R>::getBinFrequencies (R* out) const noexcept
{
    // The bins stop one short of Nyquist: with 512 taps at 48000 Hz, bin 255 is at 23906.25 Hz.
    for (unsigned j = 0; j < numBins; ++j)
        out[j] = R (j) * R (sampleRate) / R (fftSize);
}

template <typename S, typename R>
bool CVNFAMEQ<S, R>::storeResponse (const R* decibels) noexcept
{
    bool changed = false;
    for (unsigned j = 0; j < numBins; ++j)
    {
        const double v = double (decibels[j]);
        // NaN is replaced before the comparison. It never equals itself, so a stored NaN would
        // make each later call look like a change.
        const double stored = std::isnan (v) ? 0.0 : std::clamp (v, -responseLimitDb, responseLimitDb);
        changed = changed || stored != binResponse[j];
        binResponse[j] = stored;
    }
    return changed;
}

template <typename S, typename R>
void CVNFAMEQ<S, R>::setResponse (const R* decibels) noexcept
{
    if (kernel == nullptr)
        return;

    // A response given directly replaces a source that still waits to be asked.
    pendingSource = nullptr;
    if (designWorker != nullptr)
    {
        // Kept aside: a design in flight still reads binResponse.
        for (unsigned j = 0; j < numBins; ++j)
            requestedResponse[j] = double (decibels[j]);
        // rebuildPending makes applyPending act, and requestPending tells takeRequest where the
        // values are. Clamping and the NaN check follow in storeResponse.
        requestPending = rebuildPending = true;
        return;
    }
    // The newest kernel has this response already (unless another waits to be designed).
    if (! storeResponse (decibels) && ! rebuildPending)
        return;

    // Both sides are in use during a crossover, so none is free for another kernel. binResponse
    // keeps only the newest response, which applyPending designs afterwards.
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

    // With no crossover and no worker the design would run now anyway, so nothing is gained by
    // fetching later.
    if (! crossfading && designWorker == nullptr)
    {
        setResponse (source.currentResponse());
        return;
    }
    // Only the pointer is kept. Dropping requestPending lets this newer request win over values
    // still held in requestedResponse.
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
    // The lower limit of 1 Hz keeps the logarithms below finite when a point lies at 0 Hz.
    for (unsigned i = 0; i < count; ++i)
        f[i] = std::clamp (f[i], R (1), nyquist);

    unsigned i = 0;
    for (unsigned j = 0; j < numBins; ++j)
    {
        // The bins are spread from 0 Hz to Nyquist inclusive, and bin 0 is raised to 1 Hz because
        // zero has no logarithm.
        const double x = std::max (1.0, numBins > 1 ? double (j) / double (numBins - 1) * sampleRate / 2.0 : 1.0);
        double value;
        if (x <= double (f[0]))
            value = double (g[0]);
        else if (x > double (f[count - 1]))
            value = double (g[count - 1]);
        else
        {
            // x rises with j, so the search resumes near the last segment instead of at the first
            // point. i ends at 1 or more, which keeps i - 1 valid.
            i = std::max (i, 1u) - 1;
            while (i < count - 1 && double (f[i]) < x)
                ++i;
            i = std::max (i, 1u);
            // Between 100 Hz at 0 dB and 10000 Hz at 6 dB, x = 1000 Hz gives t = 0.5 and so 3 dB.
            // Equal logarithms give t = 1 rather than a division by zero.
            const double lo = std::log (double (f[i - 1])), hi = std::log (double (f[i]));
            const double t = hi > lo ? std::clamp ((std::log (x) - lo) / (hi - lo), 0.0, 1.0) : 1.0;
            value = double (g[i - 1]) * (1.0 - t) + double (g[i]) * t;
        }
        curve[j] = value;
    }
    // With a worker this copies requestedResponse onto itself, and the call only sets the flags.
    setResponse (curve.data());
}

template <typename S, typename R>
bool CVNFAMEQ<S, R>::takeRequest() noexcept
{
    // Stays true when nothing waits to be taken: setResponse has then already put the changed
    // values into binResponse.
    bool changed = true;
    if (pendingSource != nullptr)
    {
        changed = storeResponse (pendingSource->currentResponse());
        pendingSource = nullptr;
    }
    else if (requestPending)
        changed = storeResponse (requestedResponse.data());
    requestPending = false;
    return changed;
}

template <typename S, typename R>
void CVNFAMEQ<S, R>::rebuildFilter() noexcept
{
    // An unchanged response leaves kernelReady alone, so no crossover to an identical kernel
    // starts.
    if (! takeRequest())
    {
        rebuildPending = false;
        return;
    }
    designKernel();
    rebuildPending = false;
    // Several designs between two blocks overwrite the same kernel, and the next block loads just
    // the last one.
    kernelReady = true;
    lastRebuildTime = Convolver::now();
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
        // The window is applied in double, and only the product is narrowed to S.
        for (unsigned k = 0; k < fftSize; ++k)
            kernelTaps[k] = S (spectrumWork[k] * window[k]);
        kernel->setTaps (kernelTaps.data());
    }
}

// Takes pending work one step further at the start of a block: hand over a finished design, post
// or run a new one, or load a designed kernel. Without withFade, as in the first block and in
// reset, a new design runs on the calling thread and the switch is immediate.
template <typename S, typename R>
void CVNFAMEQ<S, R>::applyPending (bool withFade, unsigned n) noexcept
{
    // reset comes through here too, so a block after it no longer counts as the first.
    firstBlock = false;

    if (designing)
    {
        // The crossover starts a fixed 10 ms of audio after the request, whatever the
        // worker's timing. In real time a worker that is later than that (or a reset during
        // its design) hands over in the first block after it has finished: nothing waits
        // for it. Offline it is waited for, so an export is the same however it ran.
        if (withFade && designAge < designDelay)
        {
            designAge += n;
            return;
        }
        if (designWorker->isBusy())
        {
            if (! waitsForDesigns)
            {
                designAge += n;
                return;
            }
            designWorker->waitUntilIdle();
        }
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
            if (! takeRequest())
            {
                rebuildPending = false;
                return;
            }
            // If the post fails, rebuildPending stays set. With nothing newer to take, takeRequest
            // then returns true, so the next block tries again with the stored response.
            if (! designWorker->tryPost ([this]
                                         {
                                             designKernel();
                                             loadIdleSide();
                                         }))
                return; // the worker still winds up its last job: the taken response goes with the next block
            rebuildPending = false;
            lastRebuildTime = Convolver::now();
            designing = true;
            // The posting block counts towards the age. With a delay of 480 and blocks of 256, the
            // age is 256 in the second block, which waits, and 512 in the third, which starts the
            // crossover.
            designAge = n;
            return;
        }
        rebuildFilter();
    }
    // kernelReady is set by setup and rebuildFilter; a job on the worker loads the idle side
    // itself and does without it.
    if (! kernelReady || crossfading)
        return;

    // Loading must precede the switch, because an immediate switch flips aIsActive, by which
    // loadIdleSide picks its side.
    loadIdleSide();
    kernelReady = false;
    startUsingIdleSide (withFade);
}

template <typename S, typename R>
void CVNFAMEQ<S, R>::loadIdleSide() noexcept
{
    // This may run on the worker. A design is posted only when no crossover runs, so aIsActive
    // holds still until the job is done.
    const bool loadA = ! aIsActive;
    if (useFIR)
    {
        auto& fir = loadA ? *firA : *firB;
        // Input left from the side's last use would otherwise sound in the new crossover.
        fir.clear();
        fir.setKernel (*kernel);
    }
    else
    {
        auto& engine = loadA ? *engineA : *engineB;
        engine.reset();
        // Only minimum phase may pass audio straight through; a flat linear-phase kernel still has
        // its delay to apply.
        if (kernel->identity && ! linearPhase)
            engine.setPassThrough();
        else
            engine.install (kernel->coefficients.data());
    }
}

template <typename S, typename R>
void CVNFAMEQ<S, R>::startUsingIdleSide (bool withFade) noexcept
{
    // Describes the incoming kernel from here on, even while the old one is still fading out.
    flatKernel = kernel->identity;

    if (! withFade)
    {
        // Without a fade the sides swap here; with one, filterBlock swaps them when the crossover
        // ends.
        fade->jumpTo (S (1));
        aIsActive = ! aIsActive;
        crossfading = false;
    }
    else
    {
        fade->jumpTo (S (0));
        fade->setTarget (S (1));
        crossfading = true;
    }

    if (linearPhase)
    {
        // Values of the previous ramp are dropped, so the delayed gains start from zero again.
        rampDelay->reset();
        rampDelay->writeValue (S (0), numBins);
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
    // In real time a busy worker is not waited for, so designing can still be true after this
    // call.
    applyPending (false, 0);
    // A design still on the worker loads the idle side itself: only the side in use is
    // cleared then.
    const bool clearA = aIsActive || ! designing, clearB = ! aIsActive || ! designing;
    if (useFIR)
    {
        if (clearA)
            firA->clear();
        if (clearB)
            firB->clear();
    }
    if (clearA)
        engineA->reset();
    if (clearB)
        engineB->reset();
}

template <typename S, typename R>
void CVNFAMEQ<S, R>::filterSide (bool sideA, CVNAudioBuffer<S>& buffer, unsigned n) noexcept
{
    if (useFIR)
        (sideA ? *firA : *firB).process (buffer, buffer, n);
    else
        (sideA ? *engineA : *engineB).process (buffer, buffer, n);
}

template <typename S, typename R>
bool CVNFAMEQ<S, R>::beginBlock (unsigned n) noexcept
{
    // Must run once before each filterBlock, since it also ages a design in flight by n.
    applyPending (! firstBlock, n);
    return crossfading || ! flatKernel || linearPhase;
}

template <typename S, typename R>
bool CVNFAMEQ<S, R>::filterBlock (CVNAudioBuffer<S>& buffer, unsigned n) noexcept
{
    // A flat kernel in linear phase is still filtered: skipping it would drop the delay and shift
    // the audio in time.
    const bool result = ! flatKernel || linearPhase;

    if (! crossfading)
    {
        if (result)
            filterSide (aIsActive, buffer, n);
        return result;
    }

    fade->advance (n);
    const S* v = fade->getValues();
    if (linearPhase)
        rampDelay->write (&v, n);

    // Each path gets the square root of its gain before its filter and again after it. With v =
    // 0.25 the old path has 0.866 twice, making 0.75, and the new one 0.5 twice, making 0.25,
    // which add up to 1.
    for (unsigned i = 0; i < n; ++i)
    {
        oldGain[i] = std::sqrt (S (1) - v[i]);
        newGain[i] = std::sqrt (v[i]);
    }
    for (unsigned c = 0; c < channels; ++c)
    {
        S* x = buffer.getChannel (c);
        S* old = oldPath->getChannel (c);
        // The old path's copy must be taken first, because the next line scales x in place.
        vCVN_vMultiply (oldGain.data(), x, old, n);
        vCVN_vMultiplyInPlace (newGain.data(), x, n);
    }

    filterSide (aIsActive, *oldPath, n);
    filterSide (! aIsActive, buffer, n);

    if (linearPhase)
    {
        // The second half of each gain follows the ramp delayed by the kernel's centre.
        const S* vd = rampDelay->getReadPointer (0);
        // What passes the centre tap comes out numBins samples after it went in, and so meets the
        // ramp value it had on entry. The two gains then add up to 1 again.
        for (unsigned i = 0; i < n; ++i)
        {
            oldGain[i] = std::sqrt (S (1) - vd[i]);
            newGain[i] = std::sqrt (vd[i]);
        }
    }

    for (unsigned c = 0; c < channels; ++c)
    {
        S* x = buffer.getChannel (c);
        S* old = oldPath->getChannel (c);
        vCVN_vMultiplyInPlace (oldGain.data(), old, n);
        vCVN_vMultiplyInPlace (newGain.data(), x, n);
        vCVN_vAddInPlace (old, x, n);
    }

    if (! fade->isRamping())
    {
        if (linearPhase)
            samplesSinceFade += int (n);
        // The delayed ramp trails by numBins samples, so in linear phase both sides keep running
        // after the ramp itself has ended.
        if (! linearPhase || samplesSinceFade >= int (numBins))
        {
            crossfading = false;
            aIsActive = ! aIsActive;
        }
    }

    // As many values leave as were written, which keeps the lag constant: with numBins 256 and n
    // 64, 320 are held after the write and 256 after this.
    if (linearPhase)
        rampDelay->consume (std::min (n, rampDelay->getCount()));
    return true;
}

template <typename S, typename R>
template <typename B>
bool CVNFAMEQ<S, R>::processBuffer (CVNAudioBuffer<B>& buffer, unsigned n) noexcept
{
    // Outside the set-up sizes nothing is touched.
    if (kernel == nullptr || n == 0 || n > blockSize || buffer.getNumChannels() < channels)
        return false;

    // Runs even when the audio is then left alone, so that pending designs and handovers still
    // move on.
    const bool filters = beginBlock (n);
    if constexpr (std::is_same_v<S, B>)
        return filterBlock (buffer, n);
    else
    {
        // A buffer of the other type goes through the conversion buffer, only when the
        // block is filtered, and comes back only then.
        if (! filters)
            return false;
        conversionBuffer.copyFrom (buffer, n);
        const bool result = filterBlock (conversionBuffer, n);
        if (result)
            buffer.copyFrom (conversionBuffer, n);
        return result;
    }
}

template <typename S, typename R>
bool CVNFAMEQ<S, R>::processBlock (CVNAudioBuffer<S>& buffer, unsigned n) noexcept
{
    return processBuffer (buffer, n);
}

// The float equaliser filters this buffer in place; the double one goes through conversionBuffer.
template <typename S, typename R>
bool CVNFAMEQ<S, R>::process (CVNAudioBuffer<float>& buffer, unsigned n) noexcept
{
    return processBuffer (buffer, n);
}

template <typename S, typename R>
bool CVNFAMEQ<S, R>::processInPlace (CVNAudioBuffer<R>& buffer, unsigned n) noexcept
{
    return processBuffer (buffer, n);
}

// The member templates are defined in this source file, so only these two combinations can be
// linked. R is double in both, which lets the double work arrays be passed as responses.
template class CVNFAMEQ<float, double>;
template class CVNFAMEQ<double, double>;
