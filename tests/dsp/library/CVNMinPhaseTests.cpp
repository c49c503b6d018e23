#include "dsp/library/CVNMinPhase.h"
#include "dsp/library/vCVN_FFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST (CVNMinPhase, FlatMagnitudeGivesAUnitImpulse)
{
    CVNMinPhase mp (256, 0);
    std::vector<double> mag (mp.getHalf(), 1.0), out (mp.getSize());
    mp.fromLinearMagnitude (mag.data(), out.data());
    EXPECT_NEAR (out[0], 1.0, 1e-12);
    for (unsigned i = 1; i < out.size(); ++i)
        ASSERT_NEAR (out[i], 0.0, 1e-12);
}

TEST (CVNMinPhase, KeepsTheMagnitudeAndPutsEnergyUpFront)
{
    // A low-pass magnitude: the minimum-phase response must have (nearly) that
    // magnitude and more early energy than any other phase, here the zero-phase one.
    const unsigned n = 1024;
    CVNMinPhase mp (n, 0), zp (n, 1);
    std::vector<double> mag (n / 2), minimum (n), zero (n);
    for (unsigned k = 0; k < n / 2; ++k)
        mag[k] = 1.0 / std::sqrt (1.0 + std::pow (k / 40.0, 8.0));
    mp.fromLinearMagnitude (mag.data(), minimum.data());
    std::copy (mag.begin(), mag.end(), zp.getMagnitude());
    zp.compute (zero.data(), false);

    vCVN_FFT::Fwd_RtoC<double> fft (n);
    std::vector<double> re (n / 2), im (n / 2);
    fft (minimum.data(), re.data(), im.data());
    for (unsigned k = 1; k < n / 2; k += 17)
        EXPECT_NEAR (std::hypot (re[k], im[k]), mag[k], 1e-3 + 0.01 * mag[k]) << k;

    double eMin = 0, eZero = 0;
    for (unsigned i = 0; i < 32; ++i)
    {
        eMin += minimum[i] * minimum[i];
        eZero += zero[i] * zero[i];
    }
    EXPECT_GT (eMin, eZero);

    // Zero phase is symmetric around N/2.
    for (unsigned i = 1; i < 100; ++i)
        EXPECT_NEAR (zero[n / 2 + i], zero[n / 2 - i], 1e-12);
}

TEST (CVNMinPhase, DecibelInputEqualsLinear)
{
    CVNMinPhase a (128, 0), b (128, 0);
    std::vector<double> outA (128), outB (128);
    for (unsigned k = 0; k < 64; ++k)
    {
        const double db = -0.3 * k;
        a.getMagnitude()[k] = db;
        b.getMagnitude()[k] = std::pow (10.0, db / 20.0);
    }
    a.compute (outA.data(), true);
    b.compute (outB.data(), false);
    for (unsigned i = 0; i < 128; ++i)
        EXPECT_NEAR (outA[i], outB[i], 1e-12);
}
