#pragma once

/** Filter-design helpers of the sample-rate converter and the equaliser. */

/** Kaiser window of count points with parameter beta. Whole window: w[i] =
    I0(beta * 2 sqrt(i (m - i)) / m) / I0(beta), m = count - 1. halfFromCentre
    writes the half window from the centre outwards: w[0] is the centre value 1
    and w[m] the edge value. */
void CVNKaiserWindow (double* w, unsigned count, double beta, bool halfFromCentre) noexcept;

/** Modified Bessel function of the first kind, order 0: 1 + the sum for
    k = 1 .. 32 of ((x / 2)^k / k!)^2 (exactly 32 terms). */
double besselI0 (double x) noexcept;
/** The same sum in double (all 33 terms, no early stop), rounded to float. */
float besselI0 (float x) noexcept;

/** Euclid's algorithm; gcd (a, 0) = |a|. */
int greatestCommonDivisor (int a, int b) noexcept;
