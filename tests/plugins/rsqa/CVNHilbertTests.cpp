#include "plugins/rsqa/CVNHilbert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace
{
    constexpr double pi = std::numbers::pi;

    CVNAudioBaseM::Config config (int channels, unsigned block, double rate)
    {
        return CVNAudioBaseM::Config (channels, block, rate, nullptr);
    }

    /** Envelope of a mono signal through the detector in blocks of the given sizes (cycled). */
    std::vector<double> envelopeOf (CVNHilbert<double>& h, const std::vector<double>& x, const std::vector<unsigned>& blocks)
    {
        std::vector<double> out (x.size());
        CVNAudioBuffer<double> in (1, h.maxBlockSize), env (1, h.maxBlockSize);
        size_t pos = 0, b = 0;
        while (pos < x.size())
        {
            const auto n = unsigned (std::min<size_t> (blocks[b++ % blocks.size()], x.size() - pos));
            std::copy_n (x.begin() + long (pos), n, in.getChannel (0));
            h.processEnvelope (in, env, n);
            std::copy_n (env.getChannel (0), n, out.begin() + long (pos));
            pos += n;
        }
        return out;
    }

    std::vector<double> sine (double f, double rate, double amplitude, size_t n)
    {
        std::vector<double> x (n);
        for (size_t i = 0; i < n; ++i)
            x[i] = amplitude * std::sin (2.0 * pi * f * double (i) / rate);
        return x;
    }
}

TEST (CVNHilbert, LengthsAndLatencies)
{
    struct Case { double rate; unsigned factor; unsigned taps, latency; };
    for (const Case c : { Case { 44100.0, 0, 111, 55 }, Case { 48000.0, 0, 119, 59 }, Case { 96000.0, 2, 237, 118 },
                          Case { 88200.0, 2, 221, 110 }, Case { 192000.0, 0, 473, 236 } })
    {
        CVNHilbert<double> h (config (2, 64, c.rate), 0.00245, 3.45, c.factor);
        EXPECT_EQ (h.getNumTaps(), c.taps) << c.rate;
        EXPECT_EQ (h.getLatency(), c.latency) << c.rate;
        EXPECT_EQ (h.getLatency() % std::max (c.factor, 1u), 0u) << "a whole number of host samples";
    }
}

TEST (CVNHilbert, TapsAreTheWindowedIdealTransformer)
{
    // 2 / (pi n) x w at odd n = centre - k, 0 at even n; the window from the Bessel function
    // of the standard library.
    for (const unsigned taps : { 111u, 119u, 237u })
    {
        std::vector<double> h (taps);
        CVNHilbert<double>::designKernel (h.data(), taps, 3.45);
        const double m = taps - 1.0, i0 = std::cyl_bessel_i (0.0, 3.45);
        const int centre = int (taps / 2);
        for (unsigned k = 0; k < taps; ++k)
        {
            const int n = centre - int (k);
            const double w = std::cyl_bessel_i (0.0, 3.45 * 2.0 * std::sqrt (double (k) * (m - k)) / m) / i0;
            const double expected = n % 2 == 0 ? 0.0 : 2.0 / (pi * n) * w;
            EXPECT_NEAR (h[k], expected, 1e-14) << taps << " tap " << k;
            if (n % 2 == 0)
            {
                EXPECT_EQ (h[k], 0.0);
            }
        }
        EXPECT_NEAR (h[size_t (centre - 1)], 0.64, 0.01);
        EXPECT_NEAR (h[size_t (centre + 1)], -0.64, 0.01);
    }
}

TEST (CVNHilbert, EnvelopeOfSinesFollowsTheirAmplitude)
{
    const double rate = 44100.0, a = 0.6;
    for (const double f : { 1000.0, 2000.0, 5000.0, 10000.0, 15000.0, 19000.0, 21000.0 })
    {
        CVNHilbert<double> h (config (1, 256, rate), 0.00245, 3.45, 0);
        const auto env = envelopeOf (h, sine (f, rate, a, 8192), { 256 });
        for (size_t i = h.getNumTaps(); i < env.size(); ++i)
            ASSERT_NEAR (env[i], a, 0.01 * a) << f << " Hz at " << i;
    }

    // Below the band the quadrature part falls off: the envelope ripples with the in-phase part.
    CVNHilbert<double> h (config (1, 256, rate), 0.00245, 3.45, 0);
    const auto env = envelopeOf (h, sine (100.0, rate, a, 44100), { 256 });
    const auto [lo, hi] = std::minmax_element (env.begin() + 4410, env.end());
    EXPECT_NEAR (*lo / a, 0.32, 0.02);
    EXPECT_NEAR (*hi / a, 1.0, 0.01);
}

TEST (CVNHilbert, PartsAreAlignedAndBlockSizesDoNotMatter)
{
    const double rate = 48000.0;
    std::vector<double> x (6000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin (0.37 * double (i)) * std::cos (0.011 * double (i));
    CVNHilbert<double> one (config (1, 512, rate), 0.00245, 3.45, 0), many (config (1, 512, rate), 0.00245, 3.45, 0);
    const auto a = envelopeOf (one, x, { 512 });
    const auto b = envelopeOf (many, x, { 1, 7, 512, 33, 100, 3 });
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (a[i], b[i], 1e-12) << i;

    // Against the direct form sum over k of h[k] x[i - k], with odd and even latencies (the
    // quadrature runs over the even and odd samples apart) and blocks of both parities.
    struct Case { double rate; unsigned factor; };
    for (const Case c : { Case { 48000.0, 0 }, Case { 96000.0, 2 }, Case { 44100.0, 0 }, Case { 88200.0, 2 } })
    {
        CVNHilbert<double> h (config (1, 300, c.rate), 0.00245, 3.45, c.factor);
        const unsigned taps = h.getNumTaps(), lat = h.getLatency();
        const auto env = envelopeOf (h, x, { 5, 300, 1, 64, 37, 2, 299 });
        for (size_t i = 0; i < x.size(); ++i)
        {
            long double q = 0.0L;
            for (unsigned k = 0; k < taps && k <= i; ++k)
                q += (long double) h.getTaps()[k] * x[i - k];
            const long double in = i >= lat ? x[i - lat] : 0.0;
            ASSERT_NEAR (env[i], double (std::sqrt (in * in + q * q)), 1e-13) << c.rate << " at " << i;
        }
    }

    // An impulse: the in-phase part comes back after the latency, the quadrature part is
    // the kernel, zero at that same sample (its centre tap).
    CVNHilbert<double> h (config (1, 256, rate), 0.00245, 3.45, 0);
    std::vector<double> impulse (256, 0.0);
    impulse[0] = 1.0;
    const auto env = envelopeOf (h, impulse, { 256 });
    std::vector<double> taps (h.getNumTaps());
    CVNHilbert<double>::designKernel (taps.data(), h.getNumTaps(), 3.45);
    for (unsigned i = 0; i < h.getNumTaps(); ++i)
        ASSERT_NEAR (env[i], i == h.getLatency() ? 1.0 : std::abs (taps[i]), 1e-15) << i;
}

TEST (CVNHilbert, ResetClearsBothParts)
{
    CVNHilbert<double> h (config (1, 64, 48000.0), 0.00245, 3.45, 0);
    CVNAudioBuffer<double> in (1, 64), env (1, 64);
    std::fill_n (in.getChannel (0), 64, 1.0);
    h.processEnvelope (in, env, 64);
    h.reset();
    std::fill_n (in.getChannel (0), 64, 0.0);
    h.processEnvelope (in, env, 64);
    // Silence after a reset has no envelope: neither part remembers the ones.
    for (unsigned i = 0; i < 64; ++i)
        EXPECT_EQ (env.getChannel (0)[i], 0.0) << i;
}
