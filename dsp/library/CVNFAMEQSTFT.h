#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNCircularBuffer.h"
#include "dsp/library/CVNHalfSizeRealFFT.h"
#include "dsp/library/CVNRealFFT.h"
#include "dsp/library/CVNFIRFilter.h"
#include "dsp/library/vCVN_FFT.h"

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

/** The zero-latency partitioned convolver of the FFT-convolution equaliser (CVNFAMEQ,
    which uses it as CVNFAMEQ::STFT), for a kernel of L taps.

    The kernel is cut into partitions that grow with their distance from the start:
    - taps 0 .. 1023 in partitions of 128 on 256-point transforms over frames of 128. A
      frame's output is its own partition-0 share plus one result of all the other
      products, inverted once the previous frame is complete (the older frames' products
      are summed in slices over the blocks of the hop before). A frame handed over whole
      in one call is answered from its transform: its partition-0 product joins that
      result before the one inverse. A frame that arrives in parts is answered for the
      samples before its end by a direct convolution with taps 0 .. 127 over its own
      samples alone (short at its start), and for the samples of the piece that
      completes it by the inverse of its partition-0 product; what spills over into the
      next frame always comes from the transforms, so both roads mix freely;
    - taps 1024 .. L - 1 in partitions of 512 on 1024-point transforms: their result
      for a frame is due one full frame after it is complete, so its transform, every
      product and the inverse run in slices over the blocks of that next frame, and come
      out of a FIFO primed with 1024 zeros.
    Kernels of at most directLimit taps run as a direct FIR alone (128 in float; 176 in
    double, where the direct form measures the faster up to about that length at host
    blocks of 512, and up to some 220 taps at blocks of 64). No latency is added. Small host
    blocks never carry a long transform together with all products: the work of a period
    is shared out over its blocks by the share of the period they cover.

    T is the sample type (float or double: the transforms, spectra and histories are in
    it). Construction allocates; install, reset and process allocate nothing and take no
    lock (audio thread). */
template <typename T>
class CVNFAMEQSTFT
{
    static_assert (std::is_same_v<T, float> || std::is_same_v<T, double>);

    // The float engine runs on the half-size transform, the double one on the plain one.
    using Transform = std::conditional_t<std::is_same_v<T, float>, CVNHalfSizeRealFFT, CVNRealFFT<T>>;

public:
    /** The first partition's length (the direct part's) and the hop of the short partitions. */
    static constexpr uint32_t hop = 128;
    /** The short partitions' transform length. */
    static constexpr uint32_t fftSize = 2 * hop;
    /** The hop of the long partitions, and the tap they start at. */
    static constexpr uint32_t longHop = 512;
    static constexpr uint32_t longStart = 2 * longHop;
    /** The longest kernel run by the direct FIR alone. */
    static constexpr uint32_t directLimit = std::is_same_v<T, double> ? 176u : hop;

    /** channels C, kernel length L (at least 1). */
    CVNFAMEQSTFT (uint32_t channels, uint32_t kernelLength);

    /** Takes the kernel (kernelLength taps) and leaves pass-through. The signal state stays:
        the direct part acts at once, results under way keep some of the old kernel for up
        to 1024 samples, then the output is the new kernel's over all input so far. Call
        reset first for output that is the new kernel's from the first sample on. */
    void install (const T* taps) noexcept;

    /** Passes audio untouched until the next install. */
    void setPassThrough() noexcept { passThrough = true; }
    bool isPassThrough() const noexcept { return passThrough; }

    /** Clears every signal state (the kernel stays). */
    void reset() noexcept;

    /** Filters n samples of the first C channels of in into out (may be the same buffer).
        Blocks of any length; both buffers hold at least C channels. */
    void process (const CVNAudioBuffer<T>& in, CVNAudioBuffer<T>& out, uint32_t n) noexcept;

    /** Partitions after the first: short ones (hop 128), long ones (hop 512). */
    uint32_t getNumShortPartitions() const noexcept;
    uint32_t getNumLongPartitions() const noexcept;
    uint32_t getNumPartitions() const noexcept { return getNumShortPartitions() + getNumLongPartitions(); }

    CVNFAMEQSTFT (const CVNFAMEQSTFT&) = delete;
    CVNFAMEQSTFT& operator= (const CVNFAMEQSTFT&) = delete;

private:
    /** The partitions of 128 from tap 0 on, up to tap 1024 (see the class comment). */
    struct Front
    {
        Front (uint32_t channels, uint32_t partitions);

        /** count <= P x 128 taps from tap 0 on (the rest is zero). */
        void setKernel (const T* taps, uint32_t count) noexcept;
        void reset() noexcept;
        /** m samples of in from offset on that do not cross a frame boundary, answered into
            out (which may be in). True when the piece completed a frame. */
        bool process (const CVNAudioBuffer<T>& in, CVNAudioBuffer<T>& out, uint32_t offset, uint32_t m) noexcept;

        void runUntil (uint32_t weight) noexcept;
        /** Where spectrum slot starts in the ring (slots counted from the oldest kept). */
        uint32_t spectrumAt (uint32_t slot) const noexcept;
        void invertInto (T* re, T* im) noexcept;
        void directPart (uint32_t channel, uint32_t start, uint32_t m, T* dst) noexcept;

        const uint32_t C, P;
        uint32_t fill = 0;                       // samples of the frame being received
        uint32_t nextJob = 0, jobCount = 0;      // the older frames' products for the next result
        uint32_t current = 0;                    // which accumulator sums the next result
        Transform transform;
        CVNArray<T> kernelRe, kernelIm;      // P x 128 bins
        CVNArray<T> headReversed;            // taps 127 .. 0
        CVNAudioBuffer<T> spectraRe, spectraIm; // C x (P - 1) x 128: the last frames' spectra, a ring
        uint32_t oldest = 0;                     // the ring's slot of the oldest
        CVNAudioBuffer<T> frame;             // C x 384: 128 zeros, the frame, 128 zeros
        CVNAudioBuffer<T> accRe[2], accIm[2]; // C x 128
        CVNAudioBuffer<T> due;               // C x 128: the frame's output but its own partition-0 share
        CVNAudioBuffer<T> overlap;           // C x 128: what spills over into the next frame
        CVNArray<T> result;                  // 256
    };

    /** Uniform partitions of H taps from tap 2H on, on 2H-point transforms over a
        frequency-domain delay line of the input frames (split packed spectra): all of a
        frame's work is done while the next frame arrives. */
    struct Stage
    {
        Stage (uint32_t channels, uint32_t hop, uint32_t partitions);

        /** taps[0 ..) from the stage's first tap on, count values (the rest is zero). */
        void setKernel (const T* taps, uint32_t count) noexcept;
        void reset() noexcept;
        /** m samples that do not cross a frame boundary. */
        void take (const CVNAudioBuffer<T>& in, uint32_t offset, uint32_t m) noexcept;
        /** Adds the stage's next m output samples to out and consumes them. */
        void addOutput (CVNAudioBuffer<T>& out, uint32_t offset, uint32_t m) noexcept;
        /** After a piece has been taken and answered: the work its progress calls for.
            waitOnce: the piece carries other heavy work, so this stage's slice waits for
            a later piece (unless the frame completes). */
        void advance (bool waitOnce = false) noexcept;

        uint32_t jobWeight (uint32_t job) const noexcept;
        void runJob (uint32_t job) noexcept;
        void runUntil (uint32_t weight) noexcept;
        void startJobs() noexcept;
        void transformFrame (uint32_t channel, const T* samples) noexcept;
        /** Channel c's product, and channel c + 1's if there is one. */
        void multiplyAccumulate (uint32_t channel, uint32_t slot, uint32_t partition) noexcept;
        void inverseToBlock (uint32_t channel) noexcept;

        const uint32_t C, H, N, first, K;
        uint32_t fill = 0;    // samples of the frame being received
        uint32_t nextJob = 0, jobCount = 0, doneWeight = 0, totalWeight = 0;
        Transform transform;
        CVNArray<T> kernelRe, kernelIm;                             // K x H bins
        std::vector<std::unique_ptr<CVNCircularBuffer<T>>> history; // per channel: K spectra, oldest first
        CVNAudioBuffer<T> frame, completed;                         // C x H samples
        CVNAudioBuffer<T> accRe, accIm, overlap, blockOut;          // C x H
        CVNArray<T> result, spectrumRe, spectrumIm;
        CVNCircularBuffer<T> output;
    };

    void processPiece (const CVNAudioBuffer<T>& in, CVNAudioBuffer<T>& out, uint32_t offset, uint32_t m) noexcept;

    uint32_t C, L;
    CVNFIRFilter<T> head;                            // kernels of at most directLimit taps
    typename CVNFIRFilter<T>::Kernel headKernel;
    std::unique_ptr<Front> front;                 // longer kernels
    std::unique_ptr<Stage> longStage;             // null where the kernel does not reach
    uint32_t phase = 0;                           // samples since reset, modulo longHop
    bool passThrough = true;
};
