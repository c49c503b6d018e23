/*
 * Checks a real-input FFT that packs its spectrum into n / 2 real and n / 2 imaginary values.
 * Forward transforms are compared with a slow double-precision DFT, and the inverse must return
 * the input, followed by zeros where it was shorter than n. One object is also reused for inputs
 * of different lengths at misaligned addresses. A parameterised suite then demands that the wider
 * vector passes give exactly the results of the four-lane ones.
 */
#include "dsp/library/CVNHalfSizeRealFFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace
{
    // Double-precision DFT of x zero padded to n: bins 0 .. n/2.
    void referenceSpectrum (const std::vector<float>& x, unsigned n, std::vector<double>& re, std::vector<double>& im)
    {
        re.assign (n / 2 + 1, 0.0);
        im.assign (n / 2 + 1, 0.0);
        // Bins above n / 2 mirror these for real input, so they are not computed. The inner loop
        // ends at the size of x because padded zeros would add nothing to the sums.
        for (unsigned k = 0; k <= n / 2; ++k)
            for (unsigned t = 0; t < x.size(); ++t)
            {
                const double a = -2.0 * std::numbers::pi * double (k) * double (t) / double (n);
                re[k] += double (x[t]) * std::cos (a);
                im[k] += double (x[t]) * std::sin (a);
            }
    }
}

TEST (CVNHalfSizeRealFFT, ForwardMatchesTheDFTAndInverseGivesBackTheInput)
{
    struct Case { unsigned n, count; };
    // Covers the smallest size, where each half of the spectrum has one element, as well as full,
    // odd and half-length inputs and a single sample.
    const Case cases[] = { { 2, 2 }, { 4, 3 }, { 8, 8 }, { 16, 5 }, { 256, 128 }, { 256, 255 }, { 1024, 1024 }, { 1024, 1 } };
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "n " << c.n << ", count " << c.count);
        std::vector<float> x (c.count);
        for (auto& v : x)
            v = u (rng);
        CVNHalfSizeRealFFT fft (c.n);
        std::vector<float> re (c.n / 2), im (c.n / 2), back (c.n);
        fft.forward (x.data(), c.count, re.data(), im.data());

        std::vector<double> rr, ri;
        referenceSpectrum (x, c.n, rr, ri);
        // The allowance grows with the input's length and the number of FFT stages, as the
        // rounding error does. For n 256 and count 128 it is 1e-5 * 11.3 * 8.0, about 9e-4.
        const double tolerance = 1e-5 * std::sqrt (double (c.count)) * std::log2 (double (c.n) + 1.0);
        EXPECT_NEAR (re[0], rr[0], tolerance); // DC
        // For real input, the DC and Nyquist bins have no imaginary part, so the Nyquist value can
        // use the free slot im[0]. That is why the loop below starts at bin 1.
        EXPECT_NEAR (im[0], rr[c.n / 2], tolerance); // Nyquist, packed
        for (unsigned k = 1; k < c.n / 2; ++k)
        {
            EXPECT_NEAR (re[k], rr[k], tolerance) << "bin " << k;
            EXPECT_NEAR (im[k], ri[k], tolerance) << "bin " << k;
        }

        // Copies taken before the inverse, to show at the end that it leaves its input arrays as
        // they were.
        const auto spectrumRe = re, spectrumIm = im;
        fft.inverse (re.data(), im.data(), back.data());
        // The inverse includes the scaling, so its output is compared with x directly, and the
        // padded positions must come back as zero.
        for (unsigned t = 0; t < c.n; ++t)
            EXPECT_NEAR (back[t], t < c.count ? x[t] : 0.0f, 1e-5f) << "sample " << t;
        EXPECT_EQ (re, spectrumRe);
        EXPECT_EQ (im, spectrumIm);
    }
}

TEST (CVNHalfSizeRealFFT, OneObjectPadsEveryInputLengthAndTakesMisalignedArrays)
{
    // Shorter inputs after longer ones must not see the longer ones' samples; arrays off
    // the vector alignment give the same values as aligned ones.
    const unsigned n = 64;
    CVNHalfSizeRealFFT fft (n);
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    // Going from 64 to 40 would expose samples 40 to 63 if the object kept them from the call
    // before. A count of 0 must give an all-zero spectrum.
    for (unsigned count : { 64u, 40u, 63u, 3u, 0u, 32u, 64u, 1u })
    {
        SCOPED_TRACE (testing::Message() << "count " << count);
        std::vector<float> storage (n + 1);
        // The whole array is filled, also past count, so a transform that read too far would pick
        // up noise instead of padding.
        for (auto& v : storage)
            v = u (rng);
        const std::vector<float> x (storage.begin() + 1, storage.begin() + 1 + count);
        std::vector<float> re (n / 2 + 1), im (n / 2 + 1);
        // Starting one float into each array breaks the vector alignment, and so bin k is found at
        // index k + 1 in the checks below.
        fft.forward (storage.data() + 1, count, re.data() + 1, im.data() + 1);

        std::vector<double> rr, ri;
        referenceSpectrum (x, n, rr, ri);
        EXPECT_NEAR (re[1], rr[0], 1e-4);
        EXPECT_NEAR (im[1], rr[n / 2], 1e-4);
        for (unsigned k = 1; k < n / 2; ++k)
        {
            EXPECT_NEAR (re[k + 1], rr[k], 1e-4) << "bin " << k;
            EXPECT_NEAR (im[k + 1], ri[k], 1e-4) << "bin " << k;
        }

        std::vector<float> back (n + 1);
        fft.inverse (re.data() + 1, im.data() + 1, back.data() + 1);
        for (unsigned t = 0; t < n; ++t)
            EXPECT_NEAR (back[t + 1], t < count ? x[t] : 0.0f, 1e-5f) << "sample " << t;
    }
}

/** The wide passes by their lane count: 8 (AVX2) and 16 (AVX-512). A processor without
    the instruction set shows the case as skipped. */
class CVNHalfSizeRealFFTWide : public ::testing::TestWithParam<unsigned>
{
protected:
    void SetUp() override
    {
        // The builtin accepts only string literals, hence a call for each instruction set instead
        // of one with a chosen name. Any parameter other than 8 is treated as the AVX-512 case.
        const bool supported = GetParam() == 8 ? __builtin_cpu_supports ("avx2") : __builtin_cpu_supports ("avx512f");
        if (! supported)
            GTEST_SKIP() << GetParam() << "-lane passes need " << (GetParam() == 8 ? "AVX2" : "AVX-512")
                         << ", which this processor lacks";
    }
};

TEST_P (CVNHalfSizeRealFFTWide, PassesGiveTheBaselineResultsBitForBit)
{
    // Every size the convolvers use, full and short inputs forward, and inverses of
    // arbitrary spectra (not only those of real signals), so each lane and each mirror
    // position of the wide loops and of the loops after them is compared.
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    const unsigned lanes = GetParam();
    for (unsigned n = 2; n <= 65536; n *= 2)
    {
        SCOPED_TRACE (testing::Message() << "n " << n << ", at most " << lanes << " lanes");
        CVNHalfSizeRealFFT wide (n, lanes), baseline (n, 4);
        ASSERT_EQ (baseline.getPassLanes(), 4u);
        // The lane count passed to the constructor is an upper limit. Only from n = 64 on is the
        // full width required; for smaller sizes just the results are compared.
        if (n >= 64)
        {
            EXPECT_EQ (wide.getPassLanes(), lanes);
        }
        std::vector<float> x (n);
        for (auto& v : x)
            v = u (rng);
        // n / 2 + 1 is the shortest input that passes the middle of the transform, for example 33
        // of 64. For n = 2 both counts are 2.
        for (unsigned count : { n, n / 2 + 1 })
        {
            std::vector<float> wideRe (n / 2), wideIm (n / 2), re (n / 2), im (n / 2);
            wide.forward (x.data(), count, wideRe.data(), wideIm.data());
            baseline.forward (x.data(), count, re.data(), im.data());
            // No tolerance here: a wide pass has to round just as the baseline does, so the order
            // of its arithmetic cannot be changed freely.
            EXPECT_EQ (wideRe, re) << "count " << count;
            EXPECT_EQ (wideIm, im) << "count " << count;
        }

        std::vector<float> re (n / 2), im (n / 2), wideOut (n), out (n);
        // Every slot may hold any value, because im[0] is the packed Nyquist bin and not a part
        // that must be zero.
        for (unsigned k = 0; k < n / 2; ++k)
        {
            re[k] = u (rng);
            im[k] = u (rng);
        }
        wide.inverse (re.data(), im.data(), wideOut.data());
        baseline.inverse (re.data(), im.data(), out.data());
        EXPECT_EQ (wideOut, out);
    }
}

INSTANTIATE_TEST_SUITE_P (Lanes, CVNHalfSizeRealFFTWide, ::testing::Values (8u, 16u));
