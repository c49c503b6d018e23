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

/** The second-order low-pass (type 10) or high-pass (type 11) at n points of a glide, each
    divided by its a0: point i's b0 b1 b2 a1 a2 go to b0[i] b1[i] b2[i] a1[i] a2[i]. Every
    value is bit for bit what designBiquadSections and the division give for that point's
    frequency and Q (the gain does not enter these types); the block form lets the
    arithmetic after the sine and cosine run over the whole block. Repeated points reuse
    the previous point's sine and cosine. The five output arrays must not overlap each
    other or the inputs. */
void designBiquadPassBlock (double* b0, double* b1, double* b2, double* a1, double* a2, double sampleRate,
                            const double* frequency, const double* q, unsigned n, bool highPass) noexcept;

/** designBiquadPassBlock with a polynomial sine and cosine over the block for angles in
    0 .. pi (frequencies up to Nyquist), the library's elsewhere: each coefficient within
    a few units in the last place (of 1, or of the coefficient when larger) of the exact
    design, not bit for bit. For glides, where the designs are many and each lasts one
    sample. */
void designBiquadPassGlide (double* b0, double* b1, double* b2, double* a1, double* a2, double sampleRate,
                            const double* frequency, const double* q, unsigned n, bool highPass) noexcept;
