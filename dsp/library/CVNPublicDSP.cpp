#include "dsp/library/CVNPublicDSP.h"

#include "dsp/library/CVNCrossfaded.h"
#include "dsp/library/CVNDelay.h"
#include "dsp/library/CVNLatencySanitizer.h"
#include "dsp/library/CVNScopedNoDenormals.h"
#include "dsp/library/vCVN_vector.h"
#include "platform/ipp/ippCore.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <thread>

namespace
{
    constexpr int requiredIppMajor = 2021;
    constexpr int requiredIppMinor = 7;

    // The converters refuse rates below this (they are set up even at equal rates).
    constexpr double minimumSampleRate = 8000.0;
    constexpr double maximumSampleRate = 768000.0;

    constexpr float trimSpanDecibels = 12.0f;
} // namespace

//==============================================================================
/** The master switch: a linear crossfade between the processed and the dry signal, the
    dry signal delayed by the DSP's latency. State true means processed. */
class CVNPublicDSP::BypassBlock
{
public:
    BypassBlock (unsigned channels, unsigned maxBlockSize, unsigned delayLengthToUse, double sampleRate)
        : numChannels (channels),
          delayLength (delayLengthToUse),
          dry (channels, maxBlockSize),
          fade (maxBlockSize, sampleRate > 0.0 ? sampleRate : 44100.0, CVNCrossfaded<float, bool>::linear)
    {
        fade.setFadeTime (static_cast<float> (fadeTimeSeconds * 1000.0));
        fade.setImmediate (true);

        if (delayLength > 0)
        {
            delay = std::make_unique<CVNDelay<float>>();
            delay->setup (numChannels, maxBlockSize, delayLength);
        }
    }

    /** The dry input of the block, before processing: a mono input feeds every channel. */
    void writeDry (const CVNAudioBuffer<float>& input, unsigned n) noexcept
    {
        if (delay != nullptr && input.numChannels == numChannels)
        {
            delay->write (input, n);
            return;
        }

        dry.copyFrom (input, n);
        if (delay != nullptr)
            delay->write (dry, n);
    }

    /** Master switch from the active instance's entry: on = processed. */
    void requestState (bool processed) noexcept { fade.setState (processed); }

    /** Once per block, before processing. */
    void step (unsigned n) noexcept { fade.beginBlock (n); }

    /** Mixes the dry signal into the processed output as the state asks. */
    void process (CVNAudioBuffer<float>& output, unsigned n, int latency) noexcept
    {
        const auto d = static_cast<uint32_t> (std::clamp (latency, 0, static_cast<int> (delayLength)));

        if (fade.isActive())
        {
            if (delay != nullptr)
                delay->read (d, dry, n);
            if (fade.getCurrent())
                fade.process (output, dry, output, n);
            else
                fade.process (dry, output, output, n);
            return;
        }

        if (fade.getCurrent())
            return;

        if (delay != nullptr)
            delay->read (d, output, n);
        else
            output.copyFrom (dry, n);
    }

    void reset() noexcept
    {
        if (delay != nullptr)
            delay->reset();
        // A state asked for right after a reset applies at once.
        fade.getWeight().reset();
    }

    bool isProcessed() const noexcept { return fade.getCurrent(); }
    bool isFading() const noexcept { return fade.isActive(); }

private:
    const unsigned numChannels, delayLength;
    CVNAudioBuffer<float> dry;
    CVNCrossfaded<float, bool> fade;
    std::unique_ptr<CVNDelay<float>> delay;
};

//==============================================================================
CVNPublicDSP::CVNPublicDSP (const CVNAbstractDSP::HostConfig& c, bool hqMode, Product p)
    : config (c), product (std::move (p))
{
    hostPlaying.value = false;
    hostPlaying.previous = false;
    hostPlaying.changed = true;

    if (ippInit() < 0)
        throw std::runtime_error ("CVNVec: ipp init error");

    const auto* version = ippGetLibVersion();
    if (version == nullptr || version->major != requiredIppMajor || version->minor != requiredIppMinor)
        throw std::runtime_error ("CVNVec: ipp version mismatch");

    if (config.maxBlockSize <= 0)
        throw std::runtime_error ("CVNPublicDSP: the maximum block size must be positive");
    if (! (config.sampleRate >= minimumSampleRate && config.sampleRate <= maximumSampleRate))
        throw std::runtime_error ("CVNSRC: source Sr is out of bounds");
    if (! product.createDSP)
        throw std::runtime_error ("CVNPublicDSP: the product has no DSP");

    product.oversamplingFactor = std::max (1u, product.oversamplingFactor);
    const auto factor = product.oversamplingFactor;
    const auto maxBlock = static_cast<unsigned> (config.maxBlockSize);
    const auto numIn = static_cast<unsigned> (std::max (0, config.numInputChannels));
    const auto numOut = static_cast<unsigned> (std::max (0, config.numOutputChannels));
    const auto numSc = static_cast<unsigned> (std::max (0, config.numSidechainChannels));

    upcomingDSP = makeInstance (false);
    activeDSP = upcomingDSP;

    worker = std::make_unique<CVNSingleFunctionWorkThread>();

    // Linear phase, quality 0; at a factor of 1 the converters only copy.
    const auto hostRate = config.sampleRate;
    inputConverter = std::make_unique<CVNSRC<double>>();
    inputConverter->setup (hostRate, maxBlock, hostRate * factor, numIn, 0, 0);
    if (numSc > 0)
    {
        sidechainConverter = std::make_unique<CVNSRC<float>>();
        sidechainConverter->setup (hostRate, maxBlock, hostRate * factor, numSc, 0, 0);
    }
    converterLatency = inputConverter->getLatency() / factor;
    outputConverter = std::make_unique<CVNSRC<double>>();
    outputConverter->setup (hostRate * factor, maxBlock * factor, hostRate, numOut, 0, 0);
    converterLatency += outputConverter->getLatency();

    // Some configurations cannot run oversampled (a converter refuses the rates): the
    // normal instance runs there and HQ Mode has no effect.
    try
    {
        upcomingDSP = makeInstance (true);
        hqAvailable = true;
    }
    catch (...)
    {
        upcomingDSP.reset();
        hqAvailable = false;
    }

    const auto maxLatency = std::max (getLatencySamples (upcomingDSP), getLatencySamples (activeDSP));

    oversampledInput = std::make_unique<CVNAudioBuffer<float>> (numIn + numSc, maxBlock * factor);
    oversampledOutput = std::make_unique<CVNAudioBuffer<float>> (numOut, maxBlock * factor);
    oversampledInputView = std::make_unique<CVNAudioBuffer<float>> (*oversampledInput, 0u, numIn);
    oversampledSidechainView = std::make_unique<CVNAudioBuffer<float>> (*oversampledInput, numIn, numIn + numSc);

    // A full span of 1 in 50 ms, held to 0 .. 1.
    swapGain = std::make_unique<CVNEasingFloat<float>> (maxBlock, hostRate);
    swapGain->span = 1.0f;
    swapGain->rate = static_cast<float> (1.0 / (fadeTimeSeconds * hostRate));
    swapGain->minimum = 0.0f;
    swapGain->maximum = 1.0f;
    swapGain->jumpTo (1.0f);

    upcomingReady = hqAvailable;
    activeIsHQ = false;
    requestedHQ = hqMode && hqAvailable;
    wantedHQ = hqMode;
    swapPending = activeIsHQ.load() != requestedHQ.load();
    publishedActive.reset (activeDSP);
    swapDSP (false, false);

    upcomingLatency = activeLatency = getLatencySamples (activeDSP);

    inputBuffer = std::make_unique<CVNAudioBuffer<float>> (numIn + numSc, maxBlock);
    outputBuffer = std::make_unique<CVNAudioBuffer<float>> (*oversampledOutput, 0u, numOut);
    inputView = std::make_unique<CVNAudioBuffer<float>> (*inputBuffer, 0u, numIn);
    sidechainView = std::make_unique<CVNAudioBuffer<float>> (*inputBuffer, numIn, numIn + numSc);
    bypass = std::make_unique<BypassBlock> (numOut, maxBlock, static_cast<unsigned> (std::max (0, maxLatency)), hostRate);

    // 12 dB in 50 ms, read as gains.
    const auto trimRate = static_cast<float> (trimSpanDecibels / (fadeTimeSeconds * hostRate));
    for (auto* trim : { &inputTrim, &outputTrim })
    {
        *trim = std::make_unique<CVNEasingFloat<float>> (maxBlock, hostRate);
        (*trim)->span = trimSpanDecibels;
        (*trim)->rate = trimRate;
        (*trim)->jumpTo (0.0f);
        (*trim)->addTransform (0);
        (*trim)->advance (1);
    }
}

CVNPublicDSP::~CVNPublicDSP()
{
    worker.reset();
}

std::shared_ptr<CVNAbstractDSP> CVNPublicDSP::makeInstance (bool hq)
{
    auto dsp = product.createDSP (config, hq ? product.oversamplingFactor : 0u);
    if (dsp == nullptr)
        throw std::runtime_error ("CVNPublicDSP: the product built no DSP");
    dsp->reset();
    return dsp;
}

int CVNPublicDSP::getLatencySamples (const std::shared_ptr<CVNAbstractDSP>& dsp) const noexcept
{
    if (dsp == nullptr)
        return 0;

    if (dsp->isOversampled)
        return static_cast<int> (static_cast<double> (dsp->getLatencySamples()) / static_cast<double> (product.oversamplingFactor) + converterLatency);

    return dsp->getLatencySamples();
}

int CVNPublicDSP::getReportedLatency() const noexcept
{
    if (swapPending.load() && upcomingReady.load())
        return upcomingLatency.load();
    return activeLatency.load();
}

bool CVNPublicDSP::isBypassed() const noexcept { return ! bypass->isProcessed(); }
bool CVNPublicDSP::isBypassFading() const noexcept { return bypass->isFading(); }

float CVNPublicDSP::entryValue (int index) const noexcept
{
    if (index < 0 || static_cast<size_t> (index) >= activeDSP->parameters.size())
        return 0.0f;
    return activeDSP->parameters[static_cast<size_t> (index)].value;
}

bool CVNPublicDSP::entryChanged (int index) const noexcept
{
    if (index < 0 || static_cast<size_t> (index) >= activeDSP->parameters.size())
        return false;
    return activeDSP->parameters[static_cast<size_t> (index)].changed;
}

//==============================================================================
void CVNPublicDSP::setParameter (unsigned index, float value) noexcept
{
    if (index >= activeDSP->parameters.size())
        return;

    if (product.linkParameterValueForLayout != nullptr)
        value = product.linkParameterValueForLayout (index, value, config.numInputChannels, config.numOutputChannels);

    activeDSP->setParameter (index, value, false);

    if (static_cast<int> (index) != product.hqModeIndex)
        return;

    const bool hq = activeDSP->parameters[index].value == 1.0f;
    // A move of the parameter tries a mode whose instance could not be built again.
    if (hq != wantedHQ.load())
        failedMode = -1;
    wantedHQ = hq;
    followHQ (true);
}

void CVNPublicDSP::followHQ (bool fromParameter) noexcept
{
    // One swap at a time: a change during a swap is taken up once its cleanup is done.
    if (swapPending.load() || ! hqAvailable)
        return;

    const bool wanted = wantedHQ.load();
    const bool offline = renderingOffline.load();

    if (wanted != requestedHQ.load())
    {
        if (failedMode.load() == (wanted ? 1 : 0))
            return;

        requestedHQ = wanted;
        swapPending = true;

        if (! upcomingReady.load())
        {
            // An export must not wait for the worker: offline the instance is built here.
            if (offline)
                initUpcomingDSP();
            else if (! worker->tryPost ([this] { initUpcomingDSP(); }))
            {
                // The worker still holds a job: ask again with the next block.
                requestedHQ = ! wanted;
                swapPending = false;
                return;
            }
        }

        // Before any audio (or right after a reset) a ready instance swaps in at once;
        // otherwise the output fades out and the swap follows once it is silent.
        if (! hasProcessed && upcomingReady.load())
            swapDSP (false, ! offline);
        else
            swapGain->setTarget (0.0f);
    }
    else if (fromParameter && upcomingReady.load())
    {
        // HQ Mode confirms the mode already running: the spare built at construction goes.
        swapPending = true;
        upcomingReady = false;
        cleanupInactiveDSP (! offline);
    }
}

void CVNPublicDSP::initUpcomingDSP() noexcept
{
    const bool hq = requestedHQ.load();
    try
    {
        auto dsp = makeInstance (hq);
        // The instance takes over complete (TK27's spring with its responses) and warm: what
        // a first block does once (designs, first touches of its memory) is done here.
        dsp->finishBackgroundWork();
        prime (*dsp);
        upcomingDSP = std::move (dsp);
    }
    catch (...)
    {
        // No instance: stay on the running one and fade back in.
        failedMode = hq ? 1 : 0;
        upcomingDSP = activeDSP;
        requestedHQ = activeIsHQ.load();
    }

    upcomingLatency = getLatencySamples (upcomingDSP);
    upcomingReady = true;
}

void CVNPublicDSP::prime (CVNAbstractDSP& dsp)
{
    const auto n = std::max (1u, dsp.blockSize);
    CVNAudioBuffer<float> silence (static_cast<unsigned> (std::max ({ 1, dsp.numInputChannels, dsp.numSidechainChannels })), n);
    CVNAudioBuffer<float> output (static_cast<unsigned> (std::max (1, dsp.numOutputChannels)), n);
    silence.clear (n);
    const CVNScopedNoDenormals noDenormals;
    dsp.beginBlock();
    dsp.process (silence, output, silence, n, false);
    dsp.postProcess (output, n);
    dsp.endBlock();
    dsp.reset();
}

void CVNPublicDSP::swapDSP (bool onlyWhenFadedOut, bool cleanupAsync) noexcept
{
    if (! swapPending.load())
        return;
    if (onlyWhenFadedOut && swapGain->getCurrent() != 0.0f)
        return;
    if (! upcomingReady.exchange (false))
        return;

    const bool toHQ = requestedHQ.load();
    if (toHQ && ! activeIsHQ.load())
    {
        // The HQ road starts from silence: nothing of an earlier HQ run is left in the
        // converters (they run only while an HQ instance is active).
        inputConverter->reset();
        if (sidechainConverter != nullptr)
            sidechainConverter->reset();
        outputConverter->reset();
    }
    activeIsHQ = toHQ;

    if (upcomingDSP != activeDSP)
    {
        // Equal sizes: element-wise assignment, nothing allocated.
        upcomingDSP->parameters = activeDSP->parameters;
        upcomingDSP->copyTransportFrom (*activeDSP);
    }
    for (auto& entry : upcomingDSP->parameters)
        entry.changed = true;

    inactiveDSP = activeDSP;
    activeDSP = upcomingDSP;
    publishWaiting = ! publishedActive.tryPublish (activeDSP);
    activeLatency = getLatencySamples (activeDSP);

    latencyChanged();
    dspChanged();

    if (hasProcessed)
        swapGain->setTarget (1.0f);
    else
        swapGain->jumpTo (1.0f);

    cleanupInactiveDSP (cleanupAsync);
}

void CVNPublicDSP::cleanupInactiveDSP (bool async) noexcept
{
    if (! async)
    {
        // Not the audio thread in real time: readers in flight may be waited for.
        while (publishWaiting)
        {
            publishWaiting = ! publishedActive.tryPublish (activeDSP);
            if (publishWaiting)
                std::this_thread::yield();
        }
        releaseOldInstances();
        return;
    }
    // Retried with every block until the new instance is published and the worker takes
    // the job; the swap stays pending until then.
    cleanupWaiting = publishWaiting || ! worker->tryPost ([this] { releaseOldInstances(); });
}

void CVNPublicDSP::releaseOldInstances() noexcept
{
    // When upcoming and active are one instance, only a reference goes; the old active
    // instance is destroyed here, on the worker once audio runs.
    publishedActive.releaseStale();
    upcomingDSP.reset();
    inactiveDSP.reset();
    swapPending = false;
}

void CVNPublicDSP::reset() noexcept
{
    hasProcessed = false;
    inputConverter->reset();
    if (sidechainConverter != nullptr)
        sidechainConverter->reset();
    outputConverter->reset();
    swapDSP (false, ! renderingOffline.load());
    bypass->reset();
    inputTrim->reset();
    outputTrim->reset();
    activeDSP->reset();
}

//==============================================================================
void CVNPublicDSP::updateMasterAndTrims() noexcept
{
    const auto master = product.masterOnOffIndex;
    const bool masterChanged = entryChanged (master);

    if (masterChanged)
        bypass->requestState (entryValue (master) != 0.0f);

    // With the master switch off both trims return to 0 dB.
    const auto masterGain = master >= 0 ? entryValue (master) : 1.0f;
    if (product.inputTrimIndex >= 0 && (masterChanged || entryChanged (product.inputTrimIndex)))
        inputTrim->setTarget (masterGain * entryValue (product.inputTrimIndex));
    if (product.outputTrimIndex >= 0 && (masterChanged || entryChanged (product.outputTrimIndex)))
        outputTrim->setTarget (entryValue (product.outputTrimIndex) * masterGain);
}

void CVNPublicDSP::process (unsigned numSamples, bool hasSidechain) noexcept
{
    const CVNScopedNoDenormals noDenormals;

    const auto n = std::min (numSamples, static_cast<unsigned> (config.maxBlockSize));
    const bool offline = renderingOffline.load();

    if (publishWaiting)
        publishWaiting = ! publishedActive.tryPublish (activeDSP);
    if (cleanupWaiting)
        cleanupInactiveDSP (true);
    if (activeDSP->nonRealtime != offline)
        activeDSP->setNonRealtime (offline);

    // A fault is silence before anything hears it: the converters' filters would carry it
    // into the next block, the dry path to the output.
    for (uint32_t ch = 0; ch < inputBuffer->numChannels; ++ch)
        vCVN_vSanitise (inputBuffer->channels[ch], CVNAbstractDSP::inputLimit, inputBuffer->channels[ch], n);

    bypass->writeDry (*inputView, n);
    updateMasterAndTrims();
    // The rise is flagged until the segment ends, so a press and release handed over in
    // one segment still clears the meters, and only once.
    if (const auto r = product.resetMetersIndex; r >= 0 && static_cast<size_t> (r) < activeDSP->parameters.size()
                                                 && activeDSP->parameters[static_cast<size_t> (r)].wentUp)
        activeDSP->resetMeters();
    hasProcessed = true;
    bypass->step (n);
    swapDSP (true, ! offline);
    // The next swap starts once the last one is cleaned up, if HQ Mode moved meanwhile.
    followHQ (false);

    activeDSP->beginBlock();

    swapGain->advance (n);
    // In use while it moves (through the block in which it arrives) and while it is not 1.
    const bool swapGainInUse = swapGain->isRamping() || swapGain->getCurrent() != 1.0f;

    if (activeIsHQ.load())
        runHQ (n, hasSidechain, swapGainInUse);
    else
        runNormal (n, hasSidechain, swapGainInUse);

    activeDSP->endBlock();
}

void CVNPublicDSP::processBuffers (std::span<float* const> input, std::span<float* const> output,
                                   std::span<float* const> sidechain, unsigned numSamples, bool hasSidechain) noexcept
{
    const auto n = std::min (numSamples, static_cast<unsigned> (config.maxBlockSize));
    const auto numIn = static_cast<size_t> (std::max (0, config.numInputChannels));

    for (size_t ch = 0; ch < inputBuffer->numChannels; ++ch)
    {
        const float* source = nullptr;
        if (ch < numIn)
            source = ch < input.size() ? input[ch] : nullptr;
        else if (hasSidechain)
            source = ch - numIn < sidechain.size() ? sidechain[ch - numIn] : nullptr;

        if (source != nullptr)
            std::copy_n (source, n, inputBuffer->channels[ch]);
        else
            std::fill_n (inputBuffer->channels[ch], n, 0.0f);
    }

    for (size_t ch = 0; ch < outputBuffer->numChannels && ch < output.size(); ++ch)
        outputBuffer->channels[ch] = output[ch];
    outputBuffer->numSamples = n;

    process (n, hasSidechain);
}

void CVNPublicDSP::runNormal (unsigned n, bool hasSidechain, bool swapGainInUse) noexcept
{
    if (swapGainInUse)
        swapGain->applyGain (*inputBuffer, n);

    inputTrim->advance (n);
    inputTrim->applyGain (*inputView, n);

    outputBuffer->numSamples = n;
    activeDSP->process (*inputView, *outputBuffer, *sidechainView, n, hasSidechain);
    activeDSP->postProcess (*outputBuffer, n);

    outputTrim->advance (n);
    outputTrim->applyGain (*outputBuffer, n);
    bypass->process (*outputBuffer, n, activeLatency.load());

    if (swapGainInUse)
        swapGain->applyGain (*outputBuffer, n);
}

void CVNPublicDSP::runHQ (unsigned n, bool hasSidechain, bool swapGainInUse) noexcept
{
    unsigned m = 0;

    if (swapGainInUse)
        swapGain->applyGain (*inputBuffer, n);

    inputTrim->advance (n);
    inputTrim->applyGain (*inputView, n);

    unsigned produced = 0;

    // The guards keep the converters from throwing; should one throw all the same, the
    // block stays silent rather than the exception reaching the host.
    try
    {
        if (inputConverter->isSetUp() && n <= inputConverter->getMaxSourceLength())
            inputConverter->processSrc (*inputView, n, *oversampledInputView, m);
        if (sidechainConverter != nullptr && sidechainConverter->isSetUp() && n <= sidechainConverter->getMaxSourceLength())
            sidechainConverter->processSrc (*sidechainView, n, *oversampledSidechainView, m);

        activeDSP->process (*oversampledInputView, *oversampledOutput, *oversampledSidechainView, m, hasSidechain);

        if (activeDSP->latencySanitizer != nullptr)
            activeDSP->latencySanitizer->process (*oversampledOutput, m);

        if (outputConverter->isSetUp() && m <= outputConverter->getMaxSourceLength())
            outputConverter->processSrc (*oversampledOutput, m, *outputBuffer, produced);
    }
    catch (...)
    {
        produced = 0;
    }

    // A block the converters could not take leaves silence rather than stale samples.
    for (unsigned ch = 0; ch < outputBuffer->numChannels; ++ch)
        std::fill (outputBuffer->channels[ch] + std::min (produced, n), outputBuffer->channels[ch] + n, 0.0f);

    activeDSP->postProcess (*outputBuffer, produced);
    outputTrim->advance (n);
    outputTrim->applyGain (*outputBuffer, n);
    bypass->process (*outputBuffer, n, activeLatency.load());

    if (swapGainInUse)
        swapGain->applyGain (*outputBuffer, std::min (produced, n));
}
