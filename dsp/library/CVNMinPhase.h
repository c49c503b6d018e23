#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNTargetClones.h"
#include "dsp/library/vCVN_FFT.h"

/** Turns a magnitude response into an impulse response by the real cepstrum:
    mode 0 the minimum-phase response, any other mode the zero-phase response
    centred at N/2. Used by the sample-rate converter's minimum-phase option and by
    the FFT-convolution equaliser.

    The caller writes half = N/2 bins (bin 0 = zero frequency) into getMagnitude()
    and calls compute, or hands linear magnitudes to fromLinearMagnitude.
    Construction plans and allocates (set-up time); compute allocates nothing. The
    minimum-phase road takes the cepstrum through a real transform (the even spectrum is
    real) and exponentiates on vectors, so it agrees with an exact design to a few units
    of double rounding rather than bit for bit with the complex-transform road. */
class CVNMinPhase
{
public:
    CVNMinPhase (unsigned size, int mode);

    /** dst receives N samples. isDecibels: the magnitudes are in dB, else linear. */
    void compute (double* dst, bool isDecibels) noexcept;

    /** Copies half linear magnitudes, limited to +-300 dB, then compute (dst, false). */
    void fromLinearMagnitude (const double* magnitudeIn, double* dst) noexcept;

    double* getMagnitude() noexcept { return magnitude.data(); }
    unsigned getSize() const noexcept { return N; }
    unsigned getHalf() const noexcept { return half; }

    /** In place for k < count: re[k] + i im[k] becomes its complex exponential,
        exp (re[k]) x (cos im[k] + i sin im[k]). Runs on vectors within about an ulp of the
        exact values; real parts beyond +-700 and phases beyond 400000 radians, or values
        that are not finite, take the library's scalar calls. */
    static void complexExponential (double* re, double* im, unsigned count) noexcept;

private:
    // The work of complexExponential, per instruction set (called from its own file only).
    static void CVN_TARGET_CLONES complexExponentialClones (double* re, double* im, unsigned count) noexcept;

    int mode;
    unsigned N, half;
    CVNArray<double> magnitude;
    CVNArray<double> zeros; // always zero between calls: the imaginary input of the inverses
    CVNArray<double> workRe, workIm;
    vCVN_FFT::Fwd_RtoC<double> forward;
    vCVN_FFT::Inv_CtoC<double> inverseComplex;
    vCVN_FFT::Inv_CtoR<double> inverseReal;
};
