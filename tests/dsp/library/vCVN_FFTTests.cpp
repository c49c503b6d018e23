/*
 * Checks the FFT wrappers in float and double against a directly summed DFT and by round trips.
 * The real forward transform gives n / 2 bins in split real and imaginary arrays, with the purely
 * real Nyquist bin stored in im[0], where bin 0 would otherwise hold a zero. Forward results are
 * unscaled, and the inverse brings back the original signal without further scaling by the caller.
 */
#include "dsp/library/vCVN_FFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <stdexcept>
#include <vector>

namespace
{
    template <typename T>
    std::vector<T> noise (unsigned n, unsigned seed)
    {
        // Draws in double and then casts, so the float and double runs see the same signal up to
        // rounding.
        std::mt19937 gen (seed);
        std::uniform_real_distribution<double> d (-1, 1);
        std::vector<T> v (n);
        for (auto& x : v)
            x = static_cast<T> (d (gen));
        return v;
    }

    // One DFT bin summed in double; an empty im means a real signal, and a sign of -1 gives the
    // forward direction. Reducing k * j modulo n keeps the angle within one turn, where it loses
    // less precision.
    std::complex<double> dftBin (const std::vector<double>& re, const std::vector<double>& im, unsigned k, double sign)
    {
        const auto n = re.size();
        std::complex<double> sum = 0;
        for (std::size_t j = 0; j < n; ++j)
            sum += std::complex<double> (re[j], im.empty() ? 0.0 : im[j])
                   * std::polar (1.0, sign * 2.0 * M_PI * static_cast<double> ((k * j) % n) / static_cast<double> (n));
        return sum;
    }

    template <typename T>
    class FFTWrapper : public ::testing::Test {};
    using Precisions = ::testing::Types<float, double>;
    TYPED_TEST_SUITE (FFTWrapper, Precisions);

    template <typename T> double tol() { return std::is_same_v<T, float> ? 1e-5 : 1e-12; }
}

TEST (FFTWrapperLength, PowersOfTwoOnly)
{
    for (unsigned n : { 1u, 2u, 4096u })
        EXPECT_NO_THROW (vCVN_FFT::Fwd_RtoC<float> { n });

    for (unsigned n : { 0u, 3u, 6u, 1000u })
    {
        // Caught by hand instead of with EXPECT_THROW because the message is checked as well.
        try
        {
            vCVN_FFT::Inv_CtoC<double> bad (n);
            FAIL() << n << " accepted";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ (e.what(), "vCVN_FFT: FFT length is not a power of two");
        }
    }
}

TYPED_TEST (FFTWrapper, ImpulseGivesFlatUnscaledSpectrumWithNyquistInIm0)
{
    using T = TypeParam;
    const unsigned n = 64;
    vCVN_FFT::Fwd_RtoC<T> fwd (n);
    std::vector<T> x (n, T (0)), re (n / 2), im (n / 2);
    // An impulse at time 0 has the value 1 in each bin, so im[0] is 1 from the Nyquist bin while
    // the other imaginary parts are 0.
    x[0] = 1;
    fwd (x.data(), re.data(), im.data());
    for (unsigned k = 0; k < n / 2; ++k)
    {
        EXPECT_NEAR (re[k], 1.0, tol<T>());
        EXPECT_NEAR (im[k], k == 0 ? 1.0 : 0.0, tol<T>());
    }
}

TYPED_TEST (FFTWrapper, LengthTwoHoldsSumAndDifference)
{
    using T = TypeParam;
    vCVN_FFT::Fwd_RtoC<T> fwd (2);
    const T x[2] = { T (3), T (-1.5) };
    T re = 0, im = 0;
    fwd (x, &re, &im);
    // 3 + (-1.5) = 1.5 is bin 0 and 3 - (-1.5) = 4.5 the Nyquist bin; these values are exact in
    // binary, so equality is fair.
    EXPECT_EQ (re, T (1.5));
    EXPECT_EQ (im, T (4.5));
}

TYPED_TEST (FFTWrapper, RealForwardMatchesDftAndRoundTrips)
{
    using T = TypeParam;
    const unsigned n = 256;
    vCVN_FFT::Fwd_RtoC<T> fwd (n);
    vCVN_FFT::Inv_CtoR<T> inv (n);
    const auto x = noise<T> (n, 5);
    std::vector<T> re (n / 2), im (n / 2), back (n);
    fwd (x.data(), re.data(), im.data());

    const std::vector<double> xd (x.begin(), x.end());
    for (unsigned k : { 1u, 7u, 64u, 127u })
    {
        const auto ref = dftBin (xd, {}, k, -1.0);
        // The bins are sums over n samples, so the tolerance grows with n: 256 * 1e-5 = 2.56e-3
        // for float.
        EXPECT_NEAR (re[k], ref.real(), tol<T>() * n);
        EXPECT_NEAR (im[k], ref.imag(), tol<T>() * n);
    }
    EXPECT_NEAR (re[0], dftBin (xd, {}, 0, -1.0).real(), tol<T>() * n);
    EXPECT_NEAR (im[0], dftBin (xd, {}, n / 2, -1.0).real(), tol<T>() * n);

    // The inverse must leave its input arrays as they were.
    const auto reCopy = re, imCopy = im;
    inv (re.data(), im.data(), back.data());
    EXPECT_EQ (re, reCopy);
    EXPECT_EQ (im, imCopy);
    for (unsigned i = 0; i < n; ++i)
        EXPECT_NEAR (back[i], x[i], tol<T>());
}

TYPED_TEST (FFTWrapper, ComplexRoundTripAndInPlace)
{
    using T = TypeParam;
    const unsigned n = 128;
    vCVN_FFT::Fwd_CtoC<T> fwd (n);
    vCVN_FFT::Inv_CtoC<T> inv (n);
    auto re = noise<T> (n, 1), im = noise<T> (n, 2);
    const auto re0 = re, im0 = im;
    std::vector<T> fr (n), fi (n);
    fwd (re.data(), im.data(), fr.data(), fi.data());

    const std::vector<double> rd (re.begin(), re.end()), id (im.begin(), im.end());
    const auto ref = dftBin (rd, id, 9, -1.0);
    EXPECT_NEAR (fr[9], ref.real(), tol<T>() * n);
    EXPECT_NEAR (fi[9], ref.imag(), tol<T>() * n);

    // Output goes over the input arrays, so this checks the in-place case along with the round
    // trip.
    inv (fr.data(), fi.data(), fr.data(), fi.data());
    for (unsigned i = 0; i < n; ++i)
    {
        EXPECT_NEAR (fr[i], re0[i], tol<T>());
        EXPECT_NEAR (fi[i], im0[i], tol<T>());
    }
}
