#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/vCVN_FFT.h"

#include <type_traits>

/** Correlates a signal with a fixed kernel: out[k] = sum over j < L of
    kernel[j] x[k + j], by FFT overlap-add, or directly when the block is short
    enough that direct work is cheaper (a fixed cost model). No state is carried
    from one call to the next.

    Construction and setKernel allocate or plan: set-up time. process is
    audio-thread safe. */
template <typename T>
class CVNFFTConvolver
{
    static_assert (std::is_same_v<T, float> || std::is_same_v<T, double>);

public:
    /** Sized for kernels of up to kernelLength taps. */
    explicit CVNFFTConvolver (unsigned kernelLength);

    /** L must not exceed the hop (half the FFT size); at least kernelLength of the
        constructor always fits. */
    void setKernel (const T* kernel, unsigned L) noexcept;

    /** x holds n + L - 1 samples; out receives n. */
    void process (const T* x, T* out, unsigned n) noexcept;

    unsigned getFFTSize() const noexcept { return fftSize; }
    unsigned getDirectThreshold() const noexcept { return directThreshold; }

    /** Forces the direct path (true) or the FFT path (false), for tests. */
    void setDirectThresholdForTesting (unsigned threshold) noexcept { directThreshold = threshold; }

private:
    static unsigned computeDirectThreshold (unsigned hop, unsigned kernelLength) noexcept;

    unsigned fftSize, hop;
    unsigned kernelLength = 0;
    vCVN_FFT::Fwd_RtoC<T> forward;
    vCVN_FFT::Inv_CtoR<T> inverse;
    CVNArray<T> directKernel;
    CVNArray<T> frame;
    CVNArray<T> kernelRe, kernelIm;
    T kernelDC = 0, kernelNyquist = 0;
    CVNArray<T> inputRe, inputIm;
    unsigned headroom = 0;
    unsigned directThreshold = 0;
    CVNArray<T> ring;
    unsigned current = 0, previousHalf = 0;
};
