#pragma once

#include "dsp/library/CVNBiquadSection.h"

/** Designs a cascade of biquad sections for one filter description and writes it into
    sections[0 .. count - 1]; returns count. Pure: no state, no allocation, any thread.

    - frequency in Hz, gainDb in dB (the resonance for the Butterworth types), q the Q
      (the shelf slope S for the shelves), order the filter order (Butterworth and
      Linkwitz-Riley types only);
    - type is a CVNBiquadType; codes outside 0 .. 12 write nothing and return 0;
    - invert negates the numerator of section 0, inverting the whole cascade.

    The caller sizes the array for its largest design: Butterworth order N needs
    floor(N / 2) + (N odd) sections, Linkwitz-Riley order N twice those of order N / 2
    (one for N = 2), every other type one. Types 0, 1, 4, 5 and 6 limit the frequency
    to 0.99 x Nyquist; the others take it as given (a zero frequency or Q gives
    infinities or NaN, which the caller avoids). */
unsigned designBiquadSections (CVNBiquadSection* sections, double sampleRate, double frequency,
                               double gainDb, double q, double order, int type, bool invert) noexcept;

/** The number of sections designBiquadSections writes for this type and order (frequency,
    gain and Q do not change it), so a caller can check a design fits its array. */
unsigned designBiquadSectionCount (double order, int type) noexcept;
