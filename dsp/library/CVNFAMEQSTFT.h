#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNCircularBuffer.h"
#include "dsp/library/CVNHalfSizeRealFFT.h"
#include "dsp/library/CVNFIRFilter.h"
#include "dsp/library/vCVN_FFT.h"

#include <cstdint>
#include <memory>
#include <vector>

/** The zero-latency partitioned convolver of the FFT-convolution equaliser (CVNFAMEQ,
    which uses it as CVNFAMEQ::STFT), for a kernel of L taps.

    The kernel is cut into partitions that grow with their distance from the start:
    - taps 0 .. 127 run as a direct FIR, so every sample is answered at once;
    - taps 128 .. 1023 in partitions of 128 on 256-point transforms: the partition at
      tap 128 is due the moment a frame of 128 is complete, so that frame's transform,
      product and inverse run then; the older frames' products for the next result are
      summed in slices over the blocks of the hop before it;
    - taps 1024 .. L - 1 in partitions of 512 on 1024-point transforms: their result
      for a frame is due one full frame after it is complete, so its transform, every
      product and the inverse run in slices over the blocks of that next frame.
    Each group's results come out of its own FIFO, primed with as many zeros as the
    group's first tap, so no latency is added. Small host blocks therefore never carry a
    long transform together with all products: the work of a period is shared out over
    its blocks by the share of the period they cover.

    Construction allocates; install, reset and process allocate nothing and take no
    lock (audio thread). */
class CVNFAMEQSTFT
{
public:
    /** The direct part's length and the hop of the short partitions. */
    static constexpr uint32_t hop = 128;
    /** The short partitions' transform length. */
    static constexpr uint32_t fftSize = 2 * hop;
    /** The hop of the long partitions, and the tap they start at. */
    static constexpr uint32_t longHop = 512;
    static constexpr uint32_t longStart = 2 * longHop;

    /** channels C, kernel length L (at least 1). */
    CVNFAMEQSTFT (uint32_t channels, uint32_t kernelLength);

    /** Takes the kernel (kernelLength taps) and leaves pass-through. The signal state stays:
        the direct part acts at once, results under way keep some of the old kernel for up
        to 1024 samples, then the output is the new kernel's over all input so far. Call
        reset first for output that is the new kernel's from the first sample on. */
    void install (const float* taps) noexcept;

    /** Passes audio untouched until the next install. */
    void setPassThrough() noexcept { passThrough = true; }
    bool isPassThrough() const noexcept { return passThrough; }

    /** Clears every signal state (the kernel stays). */
    void reset() noexcept;

    /** Filters n samples of the first C channels of in into out (may be the same buffer).
        Blocks of any length; both buffers hold at least C channels. */
    void process (const CVNAudioBuffer<float>& in, CVNAudioBuffer<float>& out, uint32_t n) noexcept;

    /** Partitions on transforms: short ones (hop 128), long ones (hop 512). */
    uint32_t getNumShortPartitions() const noexcept;
    uint32_t getNumLongPartitions() const noexcept;
    uint32_t getNumPartitions() const noexcept { return getNumShortPartitions() + getNumLongPartitions(); }

    CVNFAMEQSTFT (const CVNFAMEQSTFT&) = delete;
    CVNFAMEQSTFT& operator= (const CVNFAMEQSTFT&) = delete;

private:
    /** Uniform partitions of H taps from tap firstTap on, on 2H-point transforms over a
        frequency-domain delay line of the input frames (split packed spectra).

        firstTap = H: the newest frame's partition is due when the frame completes; the
        older frames' products for a result are summed while the frame arrives.
        firstTap = 2H: all of a frame's work is done while the next frame arrives. */
    struct Stage
    {
        Stage (uint32_t channels, uint32_t hop, uint32_t firstTap, uint32_t partitions);

        /** taps[0 ..) from the stage's first tap on, count values (the rest is zero). */
        void setKernel (const float* taps, uint32_t count) noexcept;
        void reset() noexcept;
        /** m samples that do not cross a frame boundary. */
        void take (const CVNAudioBuffer<float>& in, uint32_t offset, uint32_t m) noexcept;
        /** Adds the stage's next m output samples to out and consumes them. */
        void addOutput (CVNAudioBuffer<float>& out, uint32_t offset, uint32_t m) noexcept;
        /** After a piece has been taken and answered: the work its progress calls for.
            waitOnce: the piece carries other heavy work, so this stage's slice waits for
            a later piece (unless the frame completes). True when the frame completed. */
        bool advance (bool waitOnce = false) noexcept;

        uint32_t jobWeight (uint32_t job) const noexcept;
        void runJob (uint32_t job) noexcept;
        void runUntil (uint32_t weight) noexcept;
        void startJobs() noexcept;
        void completeNewestFrame() noexcept;
        void transformFrame (uint32_t channel, const float* samples) noexcept;
        void multiplyAccumulate (uint32_t channel, uint32_t slot, uint32_t partition) noexcept;
        void inverseToBlock (uint32_t channel) noexcept;

        const uint32_t C, H, N, first, K;
        const bool dueAtOnce; // first == H
        uint32_t fill = 0;    // samples of the frame being received
        uint32_t nextJob = 0, jobCount = 0, doneWeight = 0, totalWeight = 0;
        CVNHalfSizeRealFFT transform;
        CVNArray<float> kernelRe, kernelIm;                             // K x H bins
        std::vector<std::unique_ptr<CVNCircularBuffer<float>>> history; // per channel: K spectra, oldest first
        CVNAudioBuffer<float> frame, completed;                         // C x H samples
        CVNAudioBuffer<float> accRe, accIm, overlap, blockOut;          // C x H
        CVNArray<float> result, spectrumRe, spectrumIm;
        CVNCircularBuffer<float> output;
    };

    void processPiece (const CVNAudioBuffer<float>& in, CVNAudioBuffer<float>& out, uint32_t offset, uint32_t m) noexcept;

    uint32_t C, L;
    CVNFIRFilter head;
    CVNFIRFilter::Kernel headKernel;
    std::unique_ptr<Stage> shortStage, longStage; // null where the kernel does not reach
    uint32_t phase = 0;                           // samples since reset, modulo longHop
    bool passThrough = true;
};
