#pragma once

#include "dsp/library/CVNAbstractDSP.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNEasingFloat.h"
#include "dsp/library/CVNPublishedPointer.h"
#include "dsp/library/CVNSRC.h"
#include "dsp/library/CVNSingleFunctionWorkThread.h"
#include "framework/core/XQVSignals.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

/** The one object through which the audio processor drives a product's DSP.

    Built by the processor in prepareToPlay for one host configuration. Owns the product
    DSP as three shared references (upcoming, active, inactive) so that an instance for
    the other quality mode can be built on the worker thread and swapped in behind a
    short fade when HQ Mode changes; in HQ mode runs the instance at the host rate times
    the product's oversampling factor between two converters. Applies the product's
    input and output trims, and crossfades its master switch against the dry input
    delayed by the DSP's latency.

    Threads: construction on the preparing thread; process, setParameter and reset on the
    audio thread (reset may also come from the preparing thread, never during process).
    None of them allocates, locks or waits: instances are built and released on the
    worker, which gets its jobs without blocking. Only while the host renders offline
    (setNonRealtime) is an instance built and released on the audio thread, so an export
    swaps without waiting for the worker. getActiveDSP may be called from any thread. */
class CVNPublicDSP
{
public:
    using Factory = std::function<std::shared_ptr<CVNAbstractDSP> (const CVNAbstractDSP::HostConfig&, unsigned oversampling)>;

    /** A product's channel rule: the value parameter index takes under this channel
        configuration (0 where the configuration makes it meaningless). Audio thread:
        pure, allocation-free. */
    using LinkRule = float (*) (unsigned index, float value, int numInputChannels, int numOutputChannels) noexcept;

    /** What the wrapper needs of a product: how to build its DSP, its HQ factor, its
        channel rule and the indices of the parameters it handles itself (-1 where the
        product has none). */
    struct Product
    {
        Factory createDSP;
        unsigned oversamplingFactor = 1;
        int masterOnOffIndex = 0;
        int hqModeIndex = -1;
        int inputTrimIndex = -1;
        int outputTrimIndex = -1;
        /** A rise of this parameter clears the DSP's meters (resetMeters), once per rise. */
        int resetMetersIndex = -1;
        /** Applied to every value before it is stored; null: every value passes. */
        LinkRule linkParameterValueForLayout = nullptr;
    };

    /** Fade time of the bypass crossfade, the instance-swap gain and the trims. */
    static constexpr double fadeTimeSeconds = 0.05;

    /** Throws std::runtime_error "CVNVec: ipp init error" / "CVNVec: ipp version mismatch"
        when the vector library is unusable, "CVNPublicDSP: ..." for a configuration it
        cannot run (no block size, a sample rate out of range, no factory), and whatever
        the normal instance's constructor throws. An HQ instance that cannot be built for
        the configuration leaves HQ unavailable (isHQAvailable): the normal instance runs
        whatever HQ Mode says. */
    CVNPublicDSP (const CVNAbstractDSP::HostConfig& config, bool hqMode, Product product);

    /** Stops the worker first (a job not yet started is dropped), then releases buffers
        and instances. */
    ~CVNPublicDSP();

    /** Emitted, in this order, after every instance swap, on the thread that swapped
        (the audio thread once audio runs). */
    XQVSignals::Signal<void()> latencyChanged;
    XQVSignals::Signal<void()> dspChanged;

    /** Audio thread. Processes numSamples (at most maxBlockSize) from the input buffer into
        the output buffer; hasSidechain is handed on to the product DSP. Input samples that
        are not finite or lie beyond CVNAbstractDSP::inputLimit become silence first, on
        every channel of the input buffer. */
    void process (unsigned numSamples, bool hasSidechain = false) noexcept;

    /** Audio thread: one segment from the processor's views. Copies numSamples of the
        input channels into the input buffer and, behind them, the sidechain's when
        hasSidechain is set (zeros otherwise: a missing or short view reads as silence),
        points the output buffer at the output view, then runs process. */
    void processBuffers (std::span<float* const> input, std::span<float* const> output,
                         std::span<float* const> sidechain, unsigned numSamples, bool hasSidechain) noexcept;

    /** Audio thread. Stores a plain value in the active instance and acts on HQ Mode: the
        active instance follows the parameter, one swap after another while it changes. */
    void setParameter (unsigned index, float value) noexcept;

    /** Audio thread or the preparing thread, never during process; waits for nothing.
        Returns converters, crossfades and the active instance to rest; a ready instance is
        swapped in at once (one still being built swaps in, faded, once it is ready). */
    void reset() noexcept;

    /** Any thread: whether the host renders offline. The active instance hears of it with
        the next block. */
    void setNonRealtime (bool isNonRealtime) noexcept { renderingOffline.store (isNonRealtime); }

    /** The latency of an instance in host samples. */
    int getLatencySamples (const std::shared_ptr<CVNAbstractDSP>& dsp) const noexcept;

    /** The latency the host should see: the upcoming instance's once it is ready to swap. */
    int getReportedLatency() const noexcept;

    const CVNAbstractDSP::HostConfig& getConfig() const noexcept { return config; }
    unsigned getOversamplingFactor() const noexcept { return product.oversamplingFactor; }

    /** Audio thread (and the preparing thread while no audio runs). */
    CVNAbstractDSP& getActive() const noexcept { return *activeDSP; }

    /** Any thread: a shared reference to the instance that processes now. The audio
        thread swaps instances; this copy stays valid whatever it does meanwhile. */
    std::shared_ptr<CVNAbstractDSP> getActiveDSP() const noexcept { return publishedActive.load(); }

    /** The segment's input (input channels, then sidechain channels); filled by the
        processor before process. */
    CVNAudioBuffer<float>& getInputBuffer() noexcept { return *inputBuffer; }

    /** Channels without storage: the processor points them at its output scratch buffer
        at the segment's start before process. */
    CVNAudioBuffer<float>& getOutputBuffer() noexcept { return *outputBuffer; }

    /** The host's playing state as the processor last handed it on. */
    CVNAbstractDSP::TrackedFlag hostPlaying;

    bool isActiveHQ() const noexcept { return activeIsHQ.load(); }
    /** Whether this configuration can run oversampled; fixed at construction. */
    bool isHQAvailable() const noexcept { return hqAvailable; }
    /** The mode HQ Mode asked for last (what the active instance follows). */
    bool isHQWanted() const noexcept { return wantedHQ.load(); }
    bool isSwapPending() const noexcept { return swapPending.load(); }
    bool isUpcomingReady() const noexcept { return upcomingReady.load(); }
    bool isBypassed() const noexcept;
    bool isBypassFading() const noexcept;

    /** Tests and the destructor, never the audio thread: returns once the worker has
        finished its jobs. */
    void waitForWorker() { worker->waitUntilIdle(); }

private:
    class BypassBlock;

    std::shared_ptr<CVNAbstractDSP> makeInstance (bool hq);
    void initUpcomingDSP() noexcept;
    /** Worker: one silent block and a reset, so the instance's first block on the audio
        thread costs no more than any other. */
    static void prime (CVNAbstractDSP& dsp);
    void followHQ (bool fromParameter) noexcept;
    void swapDSP (bool onlyWhenFadedOut, bool cleanupAsync) noexcept;
    void cleanupInactiveDSP (bool async) noexcept;
    void releaseOldInstances() noexcept;
    void runNormal (unsigned n, bool hasSidechain, bool swapGainInUse) noexcept;
    void runHQ (unsigned n, bool hasSidechain, bool swapGainInUse) noexcept;
    void updateMasterAndTrims() noexcept;
    float entryValue (int index) const noexcept;
    bool entryChanged (int index) const noexcept;

    CVNAbstractDSP::HostConfig config;
    Product product;
    bool hasProcessed = false;
    bool hqAvailable = false;
    // A swap's cleanup that could not be handed to the worker yet: retried every block.
    bool cleanupWaiting = false;
    // The mode whose instance could not be built (1 HQ, 0 normal, -1 none): not tried
    // again until HQ Mode moves. Written by the worker.
    std::atomic<int> failedMode { -1 };
    std::atomic<int> upcomingLatency { 0 };
    std::atomic<int> activeLatency { 0 };
    double converterLatency = 0.0;

    std::shared_ptr<CVNAbstractDSP> upcomingDSP, activeDSP, inactiveDSP;
    // What getActiveDSP hands out; the audio thread publishes each swap's instance without
    // blocking (retried with the next blocks while a reader copies) and the cleanup job
    // releases the one it replaced.
    CVNPublishedPointer<CVNAbstractDSP> publishedActive;
    bool publishWaiting = false;

    std::unique_ptr<CVNEasingFloat<float>> swapGain;
    std::unique_ptr<CVNSRC<double>> inputConverter, outputConverter;
    std::unique_ptr<CVNSRC<float>> sidechainConverter;
    std::unique_ptr<CVNAudioBuffer<float>> oversampledInput, oversampledOutput;
    std::unique_ptr<CVNAudioBuffer<float>> inputBuffer, outputBuffer;
    std::unique_ptr<CVNAudioBuffer<float>> inputView, sidechainView;
    std::unique_ptr<CVNAudioBuffer<float>> oversampledInputView, oversampledSidechainView;
    std::unique_ptr<BypassBlock> bypass;
    std::unique_ptr<CVNEasingFloat<float>> inputTrim, outputTrim;

    std::atomic<bool> swapPending { false };
    std::atomic<bool> upcomingReady { false };
    std::atomic<bool> activeIsHQ { false };
    std::atomic<bool> requestedHQ { false };
    std::atomic<bool> wantedHQ { false };
    std::atomic<bool> renderingOffline { false };

    std::unique_ptr<CVNSingleFunctionWorkThread> worker;

    CVNPublicDSP (const CVNPublicDSP&) = delete;
    CVNPublicDSP& operator= (const CVNPublicDSP&) = delete;
};
