#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNCircularBuffer.h"
#include "dsp/library/CVNFIRFilter.h"
#include "dsp/library/vCVN_FFT.h"

#include <cstdint>
#include <memory>
#include <vector>

/** The zero-latency partitioned convolver of the FFT-convolution equaliser (CVNFAMEQ,
    which uses it as CVNFAMEQ::STFT): a kernel of L taps cut into P partitions of 128.

    The first 256 taps (partitions 0 and 1) run without delay: as a direct FIR on pieces
    that do not line up with the 128-sample hop, or through 256-point FFTs on aligned
    blocks. Partitions 2 .. P - 1 run on a frequency-domain delay line of the input
    frames; their result for a frame is finished once more than half of the next hop has
    arrived and is read out of an output FIFO 256 samples after the frame's first sample,
    which is where partition 2 starts, so no latency is added.

    Construction allocates; install, reset and process are audio-thread safe. */
class CVNFAMEQSTFT
{
public:
    static constexpr uint32_t fftSize = 256;
    static constexpr uint32_t hop = 128;

    /** channels C, kernel length L (at least two partitions are kept). */
    CVNFAMEQSTFT (uint32_t channels, uint32_t kernelLength);

    /** Takes the kernel (kernelLength taps) and leaves pass-through. */
    void install (const float* taps) noexcept;

    /** Passes audio untouched until the next install. */
    void setPassThrough() noexcept { passThrough = true; }
    bool isPassThrough() const noexcept { return passThrough; }

    /** Clears every signal state (the kernel stays). */
    void reset() noexcept;

    /** Filters n samples of the first C channels of in into out (may be the same buffer).
        Blocks of any length; both buffers hold at least C channels. */
    void process (const CVNAudioBuffer<float>& in, CVNAudioBuffer<float>& out, uint32_t n) noexcept;

    uint32_t getNumPartitions() const noexcept { return P; }

private:
    void processPiece (const CVNAudioBuffer<float>& in, CVNAudioBuffer<float>& out, uint32_t offset, uint32_t m) noexcept;
    void finishPendingTail() noexcept;
    void analyseFrame() noexcept;
    void headByFFT() noexcept;
    void accumulate (uint32_t channel, uint32_t frame, uint32_t partition) noexcept;
    const float* historyRe (uint32_t channel, uint32_t frame) const noexcept;
    const float* historyIm (uint32_t channel, uint32_t frame) const noexcept;

    uint32_t C, L, P;
    CVNFIRFilter head;
    CVNArray<float> frame;
    CVNArray<float> kernelRe, kernelIm;
    CVNAudioBuffer<float> accRe, accIm, tailOverlap, headOverlap, blockOut, spectrum;
    bool headStale = false;
    bool framePending = false;
    int tailProgress = 0;
    CVNArray<float> scratch;
    vCVN_FFT::Fwd_RtoC<float> forward;
    vCVN_FFT::Inv_CtoR<float> inverse;
    std::vector<std::unique_ptr<CVNCircularBuffer<float>>> history;
    CVNCircularBuffer<float> inputFifo, outputFifo;
    bool passThrough = true;
};
