#include "dsp/library/CVNKaiserWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST (CVNKaiserWindow, BesselAgainstPublishedValues)
{
    // I0 values from Abramowitz and Stegun, table 9.8.
    EXPECT_EQ (besselI0 (0.0), 1.0);
    EXPECT_NEAR (besselI0 (1.0), 1.2660658777520082, 1e-15);
    EXPECT_NEAR (besselI0 (5.0), 27.239871823604442, 1e-12);
    EXPECT_NEAR (besselI0 (10.0) / 2815.716628466254, 1.0, 1e-14);
}

TEST (CVNKaiserWindow, WholeAndHalfWindows)
{
    const double beta = 8.6;
    std::vector<double> w (9), h (9);
    CVNKaiserWindow (w.data(), 9, beta, false);
    EXPECT_NEAR (w[4], 1.0, 1e-15);
    EXPECT_NEAR (w[0], 1.0 / besselI0 (beta), 1e-15);
    for (unsigned i = 0; i < 9; ++i)
        EXPECT_NEAR (w[i], w[8 - i], 1e-15);
    // Reference: I0(beta sqrt(1 - (2i/m - 1)^2)) / I0(beta).
    EXPECT_NEAR (w[2], besselI0 (beta * std::sqrt (1.0 - 0.25)) / besselI0 (beta), 1e-14);

    CVNKaiserWindow (h.data(), 9, beta, true);
    EXPECT_NEAR (h[0], 1.0, 1e-15);
    EXPECT_GT (h[0], h[8]);
    for (unsigned i = 1; i < 9; ++i)
        EXPECT_LE (h[i], h[i - 1]);
}

TEST (CVNKaiserWindow, GreatestCommonDivisor)
{
    EXPECT_EQ (greatestCommonDivisor (44100, 48000), 300);
    EXPECT_EQ (greatestCommonDivisor (48000, 44100), 300);
    EXPECT_EQ (greatestCommonDivisor (96000, 48000), 48000);
    EXPECT_EQ (greatestCommonDivisor (7, 0), 7);
    EXPECT_EQ (greatestCommonDivisor (17, 13), 1);
}

TEST (CVNKaiserWindow, SinglePrecisionBesselSumsAllTermsInDouble)
{
    EXPECT_EQ (besselI0 (0.0f), 1.0f);
    // Every argument: the double sum rounded once.
    for (float x : { 0.5f, 2.7f, 3.45f, 10.0f, 30.0f })
        EXPECT_EQ (besselI0 (x), float (besselI0 (double (x)))) << x;
    // Far out the 33 terms no longer reach I0 (about 1.49e34 at 80): no early stop or
    // other series stands in.
    long double sum = 0, term = 1;
    for (int k = 0; k <= 32; ++k)
    {
        if (k > 0)
            term *= 40.0L / k;
        sum += term * term;
    }
    EXPECT_NEAR (double (besselI0 (80.0f)) / double (sum), 1.0, 1e-6);
    EXPECT_LT (double (sum), 1.0e34);
}
