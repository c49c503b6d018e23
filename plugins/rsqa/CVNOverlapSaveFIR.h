#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/vCVN_FFT.h"

#include <cstdint>

/** A multichannel FIR of fixed taps (double): out[i] = sum over u of taps[u] x in[i - u],
    with each channel's history carried between blocks. Blocks of any length up to the
    block size cost one complex transform pair per two channels (overlap-save, the two
    channels as the real and imaginary parts of one signal); short blocks, where that
    costs more than the sums themselves, are summed directly. The two ways agree to within
    the transforms' rounding (about 1e-15 of the signal's level).

    The soft clipper's Hilbert transformer runs on it. Construction allocates and plans;
    process and clear run on the audio thread without allocation or lock. */
class CVNOverlapSaveFIR
{
public:
    CVNOverlapSaveFIR (uint32_t channels, uint32_t blockSize, const double* taps, uint32_t numTaps);

    /** n <= blockSize samples of every channel of in into out (in and out may be the same). */
    void process (const CVNAudioBuffer<double>& in, CVNAudioBuffer<double>& out, uint32_t n) noexcept;

    /** Zeros every history. */
    void clear() noexcept;

    /** Blocks shorter than this are summed directly. */
    uint32_t getDirectBelow() const noexcept { return directBelow; }
    void setDirectBelowForTesting (uint32_t n) noexcept { directBelow = n; }

    const double* getTaps() const noexcept { return taps.data(); }
    uint32_t getNumTaps() const noexcept { return taps.size(); }
    uint32_t getFFTSize() const noexcept { return fftSize; }

    CVNOverlapSaveFIR (const CVNOverlapSaveFIR&) = delete;
    CVNOverlapSaveFIR& operator= (const CVNOverlapSaveFIR&) = delete;

private:
    uint32_t blockSize, fftSize, directBelow;
    CVNArray<double> taps, reversed, kernelRe, kernelIm, re, im;
    CVNAudioBuffer<double> history; // per channel the last fftSize inputs, oldest first
    vCVN_FFT::Fwd_CtoC<double> forward;
    vCVN_FFT::Inv_CtoC<double> inverse;
};
