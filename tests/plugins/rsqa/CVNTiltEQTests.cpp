#include "plugins/rsqa/CVNTiltEQ.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace
{
    /** The Part's curve in long double, in dB. */
    long double tiltClosedForm (long double h, long double a, long double f1, long double f2)
    {
        const long double A = 2 * a, E = std::max (std::abs (A), 12.0L);
        const long double F = f2 > 2 * f1 ? f2 : 2 * f1;
        const long double P = std::log (std::pow (10.0L, E / 10) - 1) / std::log (F / f1);
        const long double G = std::pow (10.0L, -E / 10);
        h = std::max (h, 1.0L);
        const long double S = G * std::sqrt (1 / (std::pow (F / h, P) + 1)) + 1 / (std::pow (h / f1, P) + 1);
        return 20 * std::log10 (std::pow (std::sqrt (S), A / -E));
    }

    double kernelLevelAt (const CVNFIRFilter<float>::Kernel& k, double f, double fs)
    {
        std::complex<long double> sum = 0;
        for (uint32_t i = 0; i < k.taps; ++i)
            sum += (long double) k.coefficients[i] * std::polar (1.0L, -2 * std::numbers::pi_v<long double> * (long double) f * i / fs);
        return double (20 * std::log10 (std::abs (sum)));
    }

}

TEST (CVNTiltEQ, CurveMatchesTheClosedForm)
{
    const std::vector<double> freqs { 0.0, 0.5, 1.0, 20.0, 63.0, 100.0, 399.0, 400.0, 1265.0, 2000.0, 4000.0, 9000.0, 20000.0, 23988.0 };
    struct Setting { double amount, f1, f2; };
    // Steep and gentle tilts, f2 at and below 2 x f1 (the transition then ends at 2 x f1).
    for (const auto& s : { Setting { 6, 400, 4000 }, { -12, 400, 4000 }, { 10, 20, 20000 }, { -10, 20, 20000 }, { 30, 20, 20000 },
                           { 2, 400, 4000 }, { -0.5, 1000, 1000 }, { 8, 1000, 1500 }, { -20, 300, 600 } })
    {
        std::vector<double> curve (freqs.size());
        EXPECT_EQ (computeTiltCurve (freqs.data(), s.amount, s.f1, s.f2, nullptr, nullptr, curve.data(), unsigned (freqs.size())), 0.0);
        for (size_t k = 0; k < freqs.size(); ++k)
            EXPECT_NEAR (curve[k], double (tiltClosedForm (freqs[k], s.amount, s.f1, s.f2)), 1e-9)
                << s.amount << " " << s.f1 << " " << s.f2 << " at " << freqs[k];
    }
}

TEST (CVNTiltEQ, TheCurvesExamplePoints)
{
    const std::vector<double> freqs { 20.0, 100.0, 400.0, 1265.0, 4000.0, 20000.0 };
    std::vector<double> curve (6);
    computeTiltCurve (freqs.data(), 6, 400, 4000, nullptr, nullptr, curve.data(), 6);
    const double up[] = { 0.12, 0.74, 2.88, 6.30, 9.68, 11.62 };
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR (curve[size_t (k)], up[k], 0.02) << freqs[size_t (k)];

    computeTiltCurve (freqs.data(), -12, 400, 4000, nullptr, nullptr, curve.data(), 6);
    const double down[] = { -3.01, -12.19, -21.68, -23.95 };
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR (curve[size_t (k + 2)], down[k], 0.02) << freqs[size_t (k + 2)];

    // 30 dB: a span of 60 dB from the lowest frequencies to far above F (at 48 kHz's top
    // bin, 23988 Hz, the curve has reached 58.3 dB of it).
    const double ends[] = { 0.0, 1.0e7, 23988.0 };
    double wide[3];
    computeTiltCurve (ends, 30, 20, 20000, nullptr, nullptr, wide, 3);
    EXPECT_NEAR (wide[1] - wide[0], 60.0, 0.02);
    EXPECT_NEAR (wide[2] - wide[0], 58.33, 0.02);
}

TEST (CVNTiltEQ, SizesFollowTheRate)
{
    struct Case { double rate; unsigned single, twice; };
    for (const auto& c : { Case { 44100, 4096, 1024 }, { 48000, 4096, 1024 }, { 88200, 8192, 2048 }, { 96000, 8192, 2048 },
                           { 192000, 16384, 4096 } })
    {
        EXPECT_EQ (CVNTiltEQ<float>::fftSizeFor (c.rate), c.single) << c.rate;
        EXPECT_EQ (CVNTiltEQ<double>::fftSizeFor (c.rate), c.twice) << c.rate;
    }
    CVNTiltEQ<float> tilt (256, 2, 96000);
    EXPECT_EQ (tilt.getNumBins(), 4096u);
    EXPECT_EQ (tilt.getBinFrequencies()[1], 96000.0 / 8192.0);
}

TEST (CVNTiltEQ, WeightedSidechainTiltAt48kHz)
{
    CVNTiltEQ<float> tilt (512, 2, 48000);
    ASSERT_EQ (tilt.getFFTSize(), 4096u);
    // The weighting peaks near 370 Hz at about -13.6 dB.
    const double* w = tilt.getWeighting();
    unsigned peak = 0;
    for (unsigned k = 1; k < tilt.getNumBins(); ++k)
        if (w[k] > w[peak])
            peak = k;
    EXPECT_NEAR (tilt.getBinFrequencies()[peak], 370.0, 15.0);
    EXPECT_NEAR (20 * std::log10 (w[peak]), -13.6, 0.1);

    EXPECT_NEAR (tilt.setWeightedTilt (10, 20, 20000), -11.90, 0.02);
    const double* curve = tilt.getCurve();
    EXPECT_NEAR (curve[0], -11.35, 0.02);
    EXPECT_NEAR (curve[85], -0.51, 0.02);     // 996 Hz
    EXPECT_NEAR (curve[853], 4.68, 0.02);     // 10 kHz
    EXPECT_NEAR (curve[2047], 6.02, 0.02);    // 23988 Hz
    EXPECT_NEAR (tilt.setWeightedTilt (-10, 20, 20000), 10.73, 0.02);

    // The designed kernel follows the curve (away from the lowest bins, where the window
    // smooths it).
    tilt.setWeightedTilt (10, 20, 20000);
    const auto& k = tilt.getEqualiser().getKernel();
    for (unsigned bin : { 40u, 85u, 300u, 853u, 1500u, 2000u })
        EXPECT_NEAR (kernelLevelAt (k, tilt.getBinFrequencies()[bin], 48000), tilt.getCurve()[bin], 0.15) << bin;
}

TEST (CVNTiltEQ, ZeroTiltLeavesTheSignalBitForBit)
{
    CVNTiltEQ<float> tilt (256, 2, 48000);
    EXPECT_EQ (tilt.setWeightedTilt (0, 20, 20000), 0.0);
    for (unsigned k = 0; k < tilt.getNumBins(); ++k)
        ASSERT_EQ (tilt.getCurve()[k], 0.0);
    CVNAudioBuffer<double> b (2, 256);
    auto x = corvane::test::noiseDouble (256, 1);
    for (uint32_t c = 0; c < 2; ++c)
        std::copy (x.begin(), x.end(), b.getChannel (c));
    for (int block = 0; block < 8; ++block)
    {
        EXPECT_FALSE (tilt.process (b, 256));
        for (uint32_t c = 0; c < 2; ++c)
            ASSERT_EQ (std::memcmp (b.getChannel (c), x.data(), 256 * sizeof (double)), 0);
    }
}

TEST (CVNTiltEQ, ResponsesCrossfadeInOrderAndTheLatestWins)
{
    const unsigned block = 480;
    CVNTiltEQ<float> tilt (block, 1, 48000);
    auto& eq = tilt.getEqualiser();
    eq.setFadeTime (500);
    CVNAudioBuffer<double> b (1, block);
    const auto step = [&] { b.clear (block); tilt.process (b, block); };

    // The first response is installed without a crossfade.
    tilt.setWeightedTilt (6, 20, 20000);
    step();
    EXPECT_FALSE (eq.isCrossfading());
    const double top = tilt.getBinFrequencies()[2000];
    const double first = kernelLevelAt (eq.getKernel(), top, 48000);

    // The next crossfades for 500 ms; responses set meanwhile wait, the latest is kept.
    tilt.setWeightedTilt (-6, 20, 20000);
    step();
    EXPECT_TRUE (eq.isCrossfading());
    const double second = kernelLevelAt (eq.getKernel(), top, 48000);
    EXPECT_LT (second, first - 6.0);
    tilt.setWeightedTilt (3, 20, 20000);
    tilt.setWeightedTilt (9, 20, 20000);
    int blocks = 1;
    while (eq.isCrossfading() && blocks < 200)
    {
        EXPECT_NEAR (kernelLevelAt (eq.getKernel(), top, 48000), second, 1e-9);
        step();
        ++blocks;
    }
    EXPECT_NEAR (blocks * block, 24000, block);
    // The next block starts the crossfade to the latest (9 dB), designed only now.
    step();
    EXPECT_TRUE (eq.isCrossfading());
    CVNTiltEQ<float> reference (block, 1, 48000);
    reference.setWeightedTilt (9, 20, 20000);
    EXPECT_NEAR (kernelLevelAt (eq.getKernel(), top, 48000), kernelLevelAt (reference.getEqualiser().getKernel(), top, 48000), 1e-6);
}

TEST (CVNTiltEQ, ATiltRequestedEveryBlockOnTheWorkerEndsOnTheLatestCurve)
{
    // As the sections ask for it: a request every block, designed on the worker (offline,
    // so repeatable), the curve made only when a design starts. Once the requests stop the
    // kernel is the one setWeightedTilt gives for the last of them, and the curve handed over
    // is that setting's.
    const unsigned block = 480;
    CVNTiltEQ<float> tilt (block, 1, 48000);
    tilt.designOnWorker();
    tilt.getEqualiser().setNonRealtime (true);
    CVNAudioBuffer<double> b (1, block);
    const auto step = [&] { b.clear (block); tilt.process (b, block); };
    for (int k = 0; k < 60; ++k)
    {
        tilt.requestWeightedTilt (-12.0 + 0.4 * k, 20, 20000);
        step();
    }
    // A second's blocks: the running crossover ends, the last request is designed and
    // crossed over.
    for (int k = 0; k < 100; ++k)
        step();
    ASSERT_FALSE (tilt.getEqualiser().isCrossfading());

    CVNTiltEQ<float> reference (block, 1, 48000);
    const double last = -12.0 + 0.4 * 59;
    reference.setWeightedTilt (last, 20, 20000);
    const auto& k = tilt.getEqualiser().getKernel();
    const auto& r = reference.getEqualiser().getKernel();
    ASSERT_EQ (k.taps, r.taps);
    for (uint32_t i = 0; i < k.taps; ++i)
        ASSERT_EQ (k.coefficients[i], r.coefficients[i]) << i;
    for (unsigned bin = 0; bin < tilt.getNumBins(); bin += 97)
        EXPECT_EQ (tilt.getCurve()[bin], reference.getCurve()[bin]) << bin;
}

TEST (CVNTiltEQ, DoubleFormFollowsItsCurveWithoutLatency)
{
    for (double rate : { 48000.0, 96000.0 })
    {
        CVNTiltEQ<double> tilt (512, 2, rate);
        EXPECT_EQ (tilt.getFFTSize(), rate > 48000 ? 2048u : 1024u);
        EXPECT_EQ (tilt.getWeighting(), nullptr);
        tilt.setTilt (6, 400, 4000);
        const auto& k = tilt.getEqualiser().getKernel();
        // The window is steep at this length (beta 60 or 30): the kernel's response is the
        // curve smoothed; it keeps the curve's shape within a few tenths of a dB.
        for (double f : { 100.0, 400.0, 1265.0, 4000.0, 15000.0 })
        {
            std::complex<long double> sum = 0;
            for (uint32_t i = 0; i < k.taps; ++i)
                sum += (long double) k.coefficients[i] * std::polar (1.0L, -2 * std::numbers::pi_v<long double> * (long double) f * i / rate);
            EXPECT_NEAR (double (20 * std::log10 (std::abs (sum))), double (tiltClosedForm (f, 6, 400, 4000)), 0.3) << rate << " " << f;
        }

        // An impulse gives the kernel at once: no latency.
        CVNAudioBuffer<double> b (2, 512);
        b.clear (512);
        b.getChannel (0)[0] = b.getChannel (1)[0] = 1.0;
        EXPECT_TRUE (tilt.process (b, 512));
        for (unsigned i = 0; i < 512; ++i)
            ASSERT_NEAR (b.getChannel (1)[i], k.coefficients[i], 1e-15);
    }
}

TEST (CVNTiltEQ, SinglePrecisionCurveMatchesTheClosedForm)
{
    std::vector<float> freqs;
    for (float f = 0.5f; f < 80000.0f; f *= 1.37f)
        freqs.push_back (f);
    const auto n = (unsigned) freqs.size();
    struct Setting { float amount, f1, f2; };
    for (const auto& s : { Setting { 10, 20, 20000 }, { -10, 20, 20000 }, { 30, 20, 20000 }, { -30, 20, 20000 }, { 2, 400, 4000 },
                           { 8, 1000, 1500 }, { 0, 20, 20000 } })
    {
        std::vector<float> curve (n);
        EXPECT_EQ (computeTiltCurve (freqs.data(), s.amount, s.f1, s.f2, nullptr, nullptr, nullptr, curve.data(), n), 0.0f);
        for (unsigned k = 0; k < n; ++k)
            EXPECT_NEAR (curve[k], double (tiltClosedForm (freqs[k], s.amount, s.f1, s.f2)), 2e-3)
                << s.amount << " " << s.f1 << " " << s.f2 << " at " << freqs[k];
    }

    // Less t, the panel's tilt runs from -t far below 20 Hz to +t far above 20 kHz.
    const float ends[] = { 1.0f, 20.0f, 20000.0f, 1.0e6f };
    for (float t : { 10.0f, -10.0f })
    {
        float curve[4];
        computeTiltCurve (ends, t, 20.0f, 20000.0f, nullptr, nullptr, nullptr, curve, 4);
        EXPECT_NEAR (curve[0] - t, -t, 0.6f) << t;
        EXPECT_NEAR (curve[3] - t, t, 0.6f) << t;
        EXPECT_GT ((curve[2] - curve[1]) * t, 0.0f) << t;
    }
}

TEST (CVNTiltEQ, SinglePrecisionCompensationWeighsByBothArrays)
{
    // A band weighting split into two factors gives the compensation of their product,
    // which equals the double form's with the product as its weights.
    const unsigned n = 512;
    std::vector<float> freqs (n), a (n), b (n), ab (n), scratch (n), curve (n);
    std::vector<double> freqsD (n), abD (n), scratchD (n), curveD (n);
    for (unsigned k = 0; k < n; ++k)
    {
        freqs[k] = (float) k * 48000.0f / 1024.0f;
        a[k] = 1.0f / std::sqrt (1.0f + std::pow (200.0f / std::max (freqs[k], 1.0f), 2.0f));
        b[k] = 1.0f / std::sqrt (1.0f + std::pow (std::max (freqs[k], 1.0f) / 3000.0f, 4.0f));
        ab[k] = a[k] * b[k];
        freqsD[k] = freqs[k];
        abD[k] = (double) a[k] * (double) b[k];
    }
    for (float amount : { 10.0f, -6.0f, 24.0f })
    {
        const double reference = computeTiltCurve (freqsD.data(), amount, 20, 20000, abD.data(), scratchD.data(), curveD.data(), n);
        const float both = computeTiltCurve (freqs.data(), amount, 20, 20000, a.data(), b.data(), scratch.data(), curve.data(), n);
        const float product = computeTiltCurve (freqs.data(), amount, 20, 20000, ab.data(), nullptr, scratch.data(), curve.data(), n);
        const float first = computeTiltCurve (freqs.data(), amount, 20, 20000, a.data(), nullptr, scratch.data(), curve.data(), n);
        EXPECT_NEAR (both, reference, 2e-3) << amount;
        EXPECT_NEAR (product, reference, 2e-3) << amount;
        EXPECT_GT (std::abs (first - both), 0.1f) << amount << ": the second weighting counts";
        // The curve is left in dB, whatever the weights.
        for (unsigned k = 0; k < n; k += 37)
            EXPECT_NEAR (curve[k], curveD[k], 2e-3) << amount << " at " << freqs[k];
    }
}
