#pragma once

/** One second-order section as designed: H(z) = (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2).
    a0 is not normalised; the filter classes divide by it. Default-constructed sections
    are unity, so arrays of them start out passing audio unchanged. */
struct CVNBiquadSection
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0;
    double a0 = 1.0, a1 = 0.0, a2 = 0.0;
};

/** Filter-type codes of designBiquadSections. Product tables use CVNBiquadNone (13)
    for "no filter"; any code outside 0 .. 12 designs nothing. */
enum CVNBiquadType : int
{
    CVNBiquadButterworthLowPass = 0,
    CVNBiquadButterworthHighPass = 1,
    CVNBiquadLinkwitzRileyLowPass = 2,
    CVNBiquadLinkwitzRileyHighPass = 3,
    CVNBiquadLowShelf = 4,
    CVNBiquadHighShelf = 5,
    CVNBiquadPeaking = 6,
    CVNBiquadBandPass = 7,
    CVNBiquadAllPass = 8,
    CVNBiquadGain = 9,
    CVNBiquadLowPass = 10,
    CVNBiquadHighPass = 11,
    CVNBiquadNotch = 12,
    CVNBiquadNone = 13
};
