#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNCircularBuffer.h"
#include "dsp/library/CVNEasingFloat.h"
#include "dsp/library/CVNFAMEQBase.h"
#include "dsp/library/CVNFAMEQSTFT.h"
#include "dsp/library/CVNFIRFilter.h"
#include "dsp/library/CVNMinPhase.h"
#include "dsp/library/CVNSingleFunctionWorkThread.h"

#include <memory>

/** The FFT-convolution equaliser: turns a magnitude response into a windowed FIR kernel of
    fftSize taps (minimum phase, or linear phase centred at fftSize / 2) and filters with it
    at no added latency (minimum phase) through the partitioned convolver, or through a
    direct FIR for kernels of at most 256 taps.

    A new response never interrupts the sound: the new kernel goes into the idle one of
    two convolvers and the output crosses over to it (75 ms; in linear phase the crossover
    runs on for the kernel's delay). A response set during a crossover is designed and
    crossed over once it has finished. A response equal to the newest kernel's is neither
    designed nor crossed over (an owner that sets every target afresh costs nothing). A
    flat response at minimum phase leaves the audio untouched.

    S is the sample type of the processing (float or double: buffers, ramps, kernels and
    convolution), R that of responses and double buffers. The slot that takes a buffer of
    the other type converts into the processing type, and back only when the block was
    filtered. */
template <typename S, typename R>
class CVNFAMEQ : public CVNFAMEQBase<R>
{
public:
    using STFT = CVNFAMEQSTFT<S>;
    using Convolver = CVNFIRFilter<S>;
    using Kernel = typename CVNFIRFilter<S>::Kernel;

    CVNFAMEQ() = default;
    ~CVNFAMEQ() override = default;

    void setup (unsigned blockSize, double sampleRate, unsigned channels, unsigned fftSize, bool linearPhase,
                double windowScale) override;
    void reset() noexcept override;
    void setFadeTime (double ms) noexcept override;
    unsigned getNumBins() const noexcept override { return numBins; }
    void getBinFrequencies (R* out) const noexcept override;
    void setResponse (const R* decibels) noexcept override;
    void setResponseFromCurve (R* frequencies, const R* gainsDb, unsigned count) noexcept override;
    bool processInPlace (CVNAudioBuffer<R>& buffer, unsigned n) noexcept override;
    bool process (CVNAudioBuffer<float>& buffer, unsigned n) noexcept override;

    /** Filters n samples of a buffer of the processing type in place; false when the audio
        was left as it was (a flat response at minimum phase, no crossfade). */
    bool processBlock (CVNAudioBuffer<S>& buffer, unsigned n) noexcept;

    /** Supplies a response on demand (setResponseFrom). */
    struct ResponseSource
    {
        virtual ~ResponseSource() = default;
        /** The response in dB per bin, as setResponse takes it. Audio thread. */
        virtual const R* currentResponse() noexcept = 0;
    };

    /** setResponse (source.currentResponse()), except that during a crossover the response
        is fetched only when it is designed: a caller that changes it on every block does
        that work once per design. The source must stay alive until then. */
    void setResponseFrom (ResponseSource& source) noexcept;

    /** Designs changed responses on a worker thread instead of in the audio thread's
        block, so a response change costs no block the design's time. Set after setup,
        before processing. A change is then picked up only by processing: the block that
        finds it posts the design, and the first block starting 10 ms of audio later
        starts the crossover, waiting for the worker only if it has not finished by then.
        Which block that is depends on the block lengths alone, never on the worker's
        timing, so the output is repeatable as long as the worker keeps that pace. In real
        time a later worker hands over in the first block after it has finished, for
        nothing on the audio thread waits for it; offline (setNonRealtime) it is waited
        for, so an export is repeatable however fast it runs. The first block and reset
        still design at once (in real time a reset during a design hands that design over
        once it is done). Allocates (starts the thread). */
    void setDesignOnWorker (bool onWorker);

    /** Audio thread, before a block: whether the host renders offline (see
        setDesignOnWorker). */
    void setNonRealtime (bool offline) noexcept { waitsForDesigns = offline; }
    bool isDesigning() const noexcept { return designing; }

    bool isCrossfading() const noexcept { return crossfading; }
    bool usesFIR() const noexcept { return useFIR; }
    /** The newest designed kernel (fftSize taps). */
    const Kernel& getKernel() const noexcept { return *kernel; }

    CVNFAMEQ (const CVNFAMEQ&) = delete;
    CVNFAMEQ& operator= (const CVNFAMEQ&) = delete;

private:
    /** False when the request it took asks for the response the newest kernel already has. */
    bool takeRequest() noexcept;
    void rebuildFilter() noexcept;
    void designKernel() noexcept;
    /** Whether the stored response changed. */
    bool storeResponse (const R* decibels) noexcept;
    void applyPending (bool withFade, unsigned n) noexcept;
    void loadIdleSide() noexcept;
    void startUsingIdleSide (bool withFade) noexcept;
    /** Installs what is pending for a block of n samples; whether it will be filtered. */
    bool beginBlock (unsigned n) noexcept;
    /** The block after beginBlock, in place; false when the audio was left as it was. */
    bool filterBlock (CVNAudioBuffer<S>& buffer, unsigned n) noexcept;
    template <typename B>
    bool processBuffer (CVNAudioBuffer<B>& buffer, unsigned n) noexcept;
    void filterSide (bool sideA, CVNAudioBuffer<S>& buffer, unsigned n) noexcept;

    unsigned channels = 0;
    double sampleRate = 0.0;
    unsigned blockSize = 0;
    unsigned fftSize = 0;
    unsigned numBins = 0;
    bool linearPhase = false;
    std::unique_ptr<CVNEasingFloat<S>> fade;
    CVNArray<S> newGain, oldGain;
    std::unique_ptr<CVNAudioBuffer<S>> oldPath;
    CVNAudioBuffer<S> conversionBuffer; // the other type's slot converts through it
    std::unique_ptr<STFT> engineA, engineB;
    std::unique_ptr<Convolver> firA, firB;
    bool useFIR = false;
    std::unique_ptr<Kernel> kernel;
    CVNArray<double> spectrumWork;
    CVNArray<double> binResponse;
    CVNArray<double> window;
    CVNArray<S> kernelTaps;
    std::unique_ptr<CVNMinPhase> designer;
    std::unique_ptr<CVNCircularBuffer<S>> rampDelay;
    ResponseSource* pendingSource = nullptr;
    bool rebuildPending = false;
    bool kernelReady = false;
    bool crossfading = false;
    bool aIsActive = true;
    bool firstBlock = true;
    bool flatKernel = true;
    int samplesSinceFade = 0;
    double lastRebuildTime = 0.0;
    // With the design on the worker: the request waiting for processing (the audio thread
    // may not touch binResponse while a design runs), the design in flight and its age.
    std::unique_ptr<CVNSingleFunctionWorkThread> designWorker;
    CVNArray<double> requestedResponse;
    bool requestPending = false;
    bool designing = false;
    bool waitsForDesigns = false;
    unsigned designAge = 0, designDelay = 0;
};
