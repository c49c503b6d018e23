#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNAudioBuffer.h"

#include <cstdint>
#include <vector>

/** A direct multichannel FIR filter: out[i] = sum over u < active length of
    coefficient[u] x in[i - u], with each channel's history carried between blocks.
    The FFT-convolution equaliser runs short kernels and the first taps of long ones on it.

    Construction allocates; setKernel, process and clear are audio-thread safe. */
class CVNFIRFilter
{
public:
    /** A kernel with its bookkeeping. */
    struct Kernel
    {
        /** A unit impulse at index 0 of taps coefficients. */
        explicit Kernel (uint32_t taps);

        /** All zeros but 1 at taps / 2 (centred) or at 0. */
        void setIdentity (bool centred) noexcept;

        /** Every tap is used (trimming of silent tails is not done). */
        void updateActiveLength() noexcept;

        /** Copies taps coefficients from src (taps values), marks the kernel as designed. */
        void setCoefficients (const float* src) noexcept;

        uint32_t taps;
        bool identity = true;
        CVNArray<float> coefficients;
        double timeStamp = 0.0;      ///< steady-clock milliseconds when last set
        uint32_t activeLength;
        uint32_t zeroTail = 0;
        double threshold = 0.0;
        bool trim = false;
    };

    /** channels x blockSize of input at most, kernels of taps coefficients. */
    CVNFIRFilter (uint32_t channels, uint32_t blockSize, uint32_t taps);

    /** Takes over a kernel of the same number of taps (coefficients, flags, lengths). */
    void setKernel (const Kernel& k) noexcept;
    const Kernel& getKernel() const noexcept { return kernel; }

    /** Filters n <= blockSize samples of every channel of in into out (in and out may be the
        same buffer). A one-channel input feeds every history channel. */
    void process (const CVNAudioBuffer<float>& in, CVNAudioBuffer<float>& out, uint32_t n) noexcept;

    /** One channel: src into dst (may be the same array). */
    void processChannel (const float* src, float* dst, uint32_t channel, uint32_t n) noexcept;

    /** Appends n samples to a channel's history without producing output. */
    void pushHistory (const float* src, uint32_t channel, uint32_t n) noexcept;

    /** Zeros every history. */
    void clear() noexcept;

    /** Milliseconds on the steady clock (the kernels' time stamps). */
    static double now() noexcept;

private:
    void append (const float* src, uint32_t channel, uint32_t n) noexcept;
    void convolve (uint32_t channel, float* dst, uint32_t n) noexcept;
    void updateReversed() noexcept;

    Kernel kernel;
    CVNArray<float> reversed;  // the active taps last to first, forwards for the kernels
    // Per channel: the last taps samples, then room for several blocks, so the history
    // moves back to the start only when the room is used up, not after every block.
    CVNAudioBuffer<float> history;
    std::vector<uint32_t> writePos; // where each channel's next sample goes
    uint32_t blockSize;
};
