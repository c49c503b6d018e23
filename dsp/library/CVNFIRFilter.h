#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNAudioBuffer.h"

#include <cstdint>
#include <type_traits>
#include <vector>

/** A direct multichannel FIR filter (float or double samples and taps): out[i] = sum over
    u < active length of coefficient[u] x in[i - u], with each channel's history (the last
    taps inputs) carried between blocks. The FFT-convolution equalisers run short kernels
    and the first taps of long ones on it (as CVNFAMEQ::Convolver); the RSQA blocks use it
    for their Hilbert and compensation filters.

    A kernel marked identity with its unit at tap 0 only moves the history on and copies
    the input. A kernel with trimming on skips its negligible tail (Kernel::updateActiveLength).

    Construction allocates; setKernel, process and clear are audio-thread safe. */
template <typename T>
class CVNFIRFilter
{
    static_assert (std::is_same_v<T, float> || std::is_same_v<T, double>);

public:
    /** A kernel with its bookkeeping. */
    struct Kernel
    {
        /** A unit impulse at index 0 of taps coefficients. */
        explicit Kernel (uint32_t taps);

        /** All zeros but 1 at taps / 2 (centred) or at 0; marked identity. */
        void setIdentity (bool centred) noexcept;

        /** The number of leading taps the convolution uses. Trim off (or at most one tap):
            all of them. Trim on: walking from the last tap towards the first and summing
            the magnitudes, the tap at which the sum first exceeds the threshold is dropped
            together with every tap after it, so its index is the active length (at least
            1). Runs after every change of the taps. */
        void updateActiveLength() noexcept;

        /** Copies taps coefficients from src (taps values), marks the kernel as designed. */
        void setTaps (const T* src) noexcept;

        uint32_t taps;
        bool identity = true;
        CVNArray<T> coefficients;
        double timeStamp = 0.0;      ///< steady-clock milliseconds when last set
        uint32_t activeLength;
        uint32_t zeroTail = 0;       ///< taps - activeLength
        double threshold = 0.0;
        bool trim = false;
    };

    /** channels x blockSize of input at most, kernels of taps coefficients. */
    CVNFIRFilter (uint32_t channels, uint32_t blockSize, uint32_t taps);

    /** Takes over a kernel of the same number of taps (coefficients, flags, lengths). */
    void setKernel (const Kernel& k) noexcept;
    const Kernel& getKernel() const noexcept { return kernel; }

    /** Loads taps into the own kernel (designed, active length by its trim settings). */
    void setTaps (const T* taps) noexcept;
    /** The own kernel becomes the identity. */
    void setIdentity (bool centred) noexcept;
    /** Trim settings of the own kernel; they take effect with the next load. */
    void setTrim (double threshold, bool on) noexcept;

    /** Filters n <= blockSize samples of every channel of in into out (in and out may be the
        same buffer). A one-channel input feeds every history channel. */
    void process (const CVNAudioBuffer<T>& in, CVNAudioBuffer<T>& out, uint32_t n) noexcept;

    /** One channel: src into dst (may be the same array). */
    void processChannel (const T* src, T* dst, uint32_t channel, uint32_t n) noexcept;

    /** Appends n samples to a channel's history without producing output. */
    void pushHistory (const T* src, uint32_t channel, uint32_t n) noexcept;

    /** Every channel's history becomes other's last taps inputs (same sizes). */
    void copyHistoryFrom (const CVNFIRFilter& other) noexcept;

    /** Zeros every history. */
    void clear() noexcept;

    uint32_t getNumChannels() const noexcept { return history.getNumChannels(); }

    /** Milliseconds on the steady clock (the kernels' time stamps). */
    static double now() noexcept;

private:
    void append (const T* src, uint32_t channel, uint32_t n) noexcept;
    void keepInput (const T* src, uint32_t channel, uint32_t n) noexcept;
    void convolve (uint32_t channel, T* dst, uint32_t n) noexcept;
    void updateReversed() noexcept;
    bool passesThrough() const noexcept;

    Kernel kernel;
    uint32_t keep;         // inputs kept from block to block: the taps and up to a vector more
    CVNArray<T> reversed;  // the active taps last to first, forwards for the kernels, after zeros up to span
    // Per channel: the last kept samples, then room for several blocks, so the history
    // moves back to the start only when the room is used up, not after every block.
    CVNAudioBuffer<T> history;
    std::vector<uint32_t> writePos; // where each channel's next sample goes
    uint32_t blockSize;
    uint32_t lanes;        // samples per vector of the kernels
    uint32_t span = 0;     // taps convolved: the active ones, rounded up to whole vectors
};
