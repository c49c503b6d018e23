/*
 * Noise and impulses are sent through a ladder filter, and the output is compared with values
 * worked out separately. One helper builds and sets a filter, another pushes a mono signal through
 * it block by block, and a third lets it settle before capturing an impulse response, whose level
 * is then read at single frequencies. Expected values come from long double closed forms or, in
 * the sample-by-sample test, from a recurrence that reads the filter's own ramps and applies the
 * peak section, eight first-order stages and output level in that order. The filter keeps its
 * state between runs, so the order of runs on one object matters.
 */
#include "dsp/library/CVNBiquadDesign.h"
#include "plugins/rsqa/CVNLadderFilterNoSVF.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace
{
    using cd = std::complex<long double>;
    constexpr long double pi = std::numbers::pi_v<long double>;


    /** Runs x (mono, fed to every channel) through the filter in blocks; channel 0 back. */
    std::vector<double> run (CVNLadderFilterBase& f, const std::vector<double>& x, unsigned channels, unsigned block)
    {
        std::vector<double> y (x.size());
        CVNAudioBuffer<double> b (channels, block);
        for (size_t pos = 0; pos < x.size(); pos += block)
        {
            // The last block may be short: 1000 samples in blocks of 300 end with n = 100, so
            // process must honour n rather than the buffer's size.
            const auto n = unsigned (std::min<size_t> (block, x.size() - pos));
            for (uint32_t c = 0; c < channels; ++c)
                std::copy_n (x.begin() + long (pos), n, b.getChannel (c));
            f.process (b, n);
            // All channels got the same input, so they must agree exactly; a tolerance here would
            // hide state shared or mixed between channels.
            for (uint32_t c = 1; c < channels; ++c)
                for (unsigned i = 0; i < n; ++i)
                    EXPECT_EQ (b.getChannel (c)[i], b.getChannel (0)[i]);
            std::copy_n (b.getChannel (0), n, y.begin() + long (pos));
        }
        return y;
    }

    /** |DFT| of x at frequency f, in dB. */
    double levelAt (const std::vector<double>& x, double f, double fs)
    {
        cd sum = 0;
        // The sum is evaluated directly, so f need not fall on an FFT bin, and 0 and fs / 2 work
        // too. For the response to a unit impulse the result is the filter's gain in dB,
        // comparable between sample rates without scaling.
        for (size_t i = 0; i < x.size(); ++i)
            sum += (long double) x[i] * std::polar (1.0L, -2 * pi * (long double) f * i / fs);
        return double (20 * std::log10 (std::abs (sum)));
    }

    /** The settled impulse response: the controls set, a block to let the first values
        jump in, the peak rung out, then an impulse of `length` samples. */
    std::vector<double> impulseResponse (CVNLadderFilterBase& f, size_t length, unsigned block = 512)
    {
        // Silence for four blocks, 2048 samples by default, goes through the same object that then
        // receives the impulse. The length must cover the whole decay, since the level is summed
        // only over the samples captured.
        run (f, std::vector<double> (size_t (block) * 4, 0.0), 1, block);
        std::vector<double> x (length, 0.0);
        x[0] = 1.0;
        return run (f, x, 1, block);
    }

    // The closed forms of the Part, in long double, for the checks below.
    long double shape (long double e)
    {
        // The argument is the size of the resonance in dB, without its sign. There is no constant
        // term, so 0 gives exactly 0, and 24 gives about 0.807.
        return (((9.65911272516193e-7L * e - 8.426848863881149e-05L) * e + 0.001821032051426L) * e + 0.025097676404604L) * e;
    }

    // Ratio between the cutoff and the stages' own frequency: about 1.609 at u = 0, falling to
    // about 1.507 at u = 0.807. Callers multiply by it for a low-pass and divide by it for a
    // high-pass.
    long double factor (long double u) { return 0.132717427465072L * std::exp (-1.777998524720204L * u) + 1.475876089098149L; }

    /** The bilinear first-order low- or high-pass at f, at z = e^{jw}. */
    cd onePole (long double f, long double fs, long double freq, bool highPass)
    {
        // The tangent below grows without bound towards half the sample rate, so the frequency
        // stops at 99 % of that.
        f = std::min (f, 0.99L * fs / 2);
        const cd z1 = std::polar (1.0L, -2 * pi * freq / fs);
        // The high-pass mirrors the frequency about fs / 4, which lets both types share d and b.
        // With b = (1 - d) / 2 the gain is exactly 1 at 0 Hz for the low-pass and at fs / 2 for
        // the high-pass.
        const long double w = std::tan (pi * (highPass ? fs / 2 - f : f) / fs);
        const long double d = (1 - w) / (1 + w);
        const long double b = (1 - d) / 2;
        return highPass ? b * (1.0L - z1) / (1.0L + d * z1) : b * (1.0L + z1) / (1.0L - d * z1);
    }

    std::unique_ptr<CVNLadderFilterNoSVF> makeFilter (double fs, bool highPass, double cutoff, double resonance, double slope,
                                                      bool compensated, unsigned channels = 1, unsigned block = 512)
    {
        auto f = std::make_unique<CVNLadderFilterNoSVF> (block, fs, channels, highPass, nullptr);
        // The first argument is true to leave compensation out, hence the negation. The second is
        // twice the filter's own rate, because an equal rate would build none either.
        f->buildCompensation (! compensated, 2 * fs);
        f->setCutoff (cutoff);
        f->setResonance (resonance);
        f->setSlope (slope);
        return f;
    }
}

TEST (CVNLadderFilter, SlopeAndResonanceZeroLeaveTheAudioBitForBit)
{
    for (bool highPass : { false, true })
    {
        auto f = makeFilter (48000, highPass, 1000, 0, 0, true, 2);
        auto x = corvane::test::noiseDouble (48000, 1);
        // Negative zero compares equal to zero, so only a bytewise comparison notices if the
        // filter loses its sign. Index 1000 lies inside the compared range, which starts at 960.
        x[1000] = -0.0;
        const auto y = run (*f, x, 2, 480);
        // From the third block on (the first takes the moving path, the second rings the
        // identity peak out).
        EXPECT_EQ (std::memcmp (y.data() + 960, x.data() + 960, (x.size() - 960) * sizeof (double)), 0) << highPass;

        // After a resonance that returns to 0: once its peak has rung out, untouched again.
        f->setResonance (12);
        run (*f, corvane::test::noiseDouble (24000, 2), 2, 480);
        f->setResonance (0);
        run (*f, corvane::test::noiseDouble (48000, 3), 2, 480);
        EXPECT_EQ (f->getChannelState (0).peakState, CVNLadderFilterBase::peakSilent);
        const auto z = corvane::test::noiseDouble (9600, 4);
        const auto w = run (*f, z, 2, 480);
        EXPECT_EQ (std::memcmp (w.data(), z.data(), z.size() * sizeof (double)), 0) << highPass;
    }
}

TEST (CVNLadderFilter, PoleModeResponsesMatchTheClosedForm)
{
    // Slope -100 %: eight stages at 1 kHz x q; -50 %: (25^0.5 - 1) / 3 = 1.333 poles, 4/9 of
    // one stage's output and 5/9 of two stages'. Resonance 0: no peak.
    const double fs = 96000;
    for (bool highPass : { false, true })
        for (double s : { -1.0, -0.5, -0.25 })
        {
            auto f = makeFilter (fs, highPass, 1000, 0, s, false);
            const auto h = impulseResponse (*f, 1 << 15);
            // Turns the slope setting into a number of poles: -1 gives (25 - 1) / 3 = 8, and -0.25
            // gives about 0.41.
            const long double x = (std::pow (25.0L, -s) - 1) * 2 / 6;
            const long double f1 = highPass ? 1000 / factor (0) : 1000 * factor (0);
            for (double freq : { 50.0, 300.0, 1000.0, 3000.0, 9000.0, 30000.0 })
            {
                const cd h1 = onePole (f1, fs, freq, highPass);
                cd want = 0;
                for (int k = 0; k <= 8; ++k)
                {
                    const long double t = x - k + 1;
                    // Each gain is a piecewise parabola over t, so neighbouring stage counts
                    // crossfade. With x = 1.333, k = 1 has t = 1.333 and gain 0.667² = 4/9, k = 2
                    // has t = 0.333 and gain 1 - 0.667² = 5/9, and the other gains are 0.
                    const long double g = t > 1 ? std::pow (std::max (0.0L, 2 - t), 2.0L) : std::max (0.0L, 1 - (1 - t) * (1 - t));
                    want += g * std::pow (h1, k);
                }
                const double wantDb = double (20 * std::log10 (std::abs (want)));
                // Far down, double rounding of the response sets the limit.
                EXPECT_NEAR (levelAt (h, freq, fs), wantDb, wantDb > -150.0 ? 1e-6 : 1e-3)
                    << "high-pass " << highPass << " slope " << s << " at " << freq;
            }
        }

    auto half = makeFilter (fs, false, 1000, 0, -0.5, false);
    // The response itself is not needed; the run makes the filter work out its pole gains before
    // they are read.
    impulseResponse (*half, 64);
    EXPECT_NEAR (half->getPoleGains()[1], 4.0 / 9.0, 1e-12);
    EXPECT_NEAR (half->getPoleGains()[2], 5.0 / 9.0, 1e-12);

    // 48 dB per octave well above the cutoff region (an octave of the bilinear transform's
    // warped frequency, tan (pi f / fs), which the stages see).
    auto steep = makeFilter (fs, false, 1000, 0, -1.0, false);
    const auto h = impulseResponse (*steep, 1 << 15);
    // Doubling the tangent instead of the frequency puts the upper point near 18.2 kHz, not 20
    // kHz. There eight stages at about 6.02 dB each give the expected 48 dB.
    const double octaveUp = fs / std::numbers::pi * std::atan (2.0 * std::tan (std::numbers::pi * 10000.0 / fs));
    EXPECT_NEAR (levelAt (h, 10000, fs) - levelAt (h, octaveUp, fs), 48.0, 1.0);
}

TEST (CVNLadderFilter, ShelfModeRaisesTheFarSideBy24dB)
{
    const double fs = 48000;
    for (bool highPass : { false, true })
    {
        auto f = makeFilter (fs, highPass, 1000, 0, 1.0, false);
        const auto h = impulseResponse (*f, 1 << 15);
        const double far = highPass ? 0.0 : fs / 2;   // where the stages' response is 0
        const double nearSide = highPass ? 20000.0 : 20.0;
        EXPECT_NEAR (levelAt (h, far, fs), 24.0, 0.05) << highPass;
        EXPECT_NEAR (levelAt (h, nearSide, fs), 0.0, 0.1) << highPass;
    }
}

TEST (CVNLadderFilter, ResonanceMakesAPeakOrADipAtTheCutoff)
{
    const double fs = 96000;
    // +24 dB: Q about 1.88, the output 6 dB down; -24 dB: a dip of Q about 1.90.
    EXPECT_NEAR (ladderPeakQ (double (shape (24)), 24.0), 1.88, 0.01);
    EXPECT_NEAR (ladderPeakQ (double (shape (24)), -24.0), 1.90, 0.01);
    for (auto [boost, q] : { std::pair { 6.0, 0.19 }, { 12.0, 0.41 }, { 18.0, 1.03 } })
        EXPECT_NEAR (ladderPeakQ (double (shape (boost)), boost), q, 0.01) << boost;

    // With slope 0 only the peak and the output level shape the sound, so the 24 dB peak and the 6
    // dB cut can be read off separately, at 2 kHz and at 20 Hz.
    auto up = makeFilter (fs, false, 2000, 24, 0, false);
    const auto h = impulseResponse (*up, 1 << 15);
    EXPECT_NEAR (levelAt (h, 2000, fs), 24.0 - 6.0, 0.01);
    EXPECT_NEAR (levelAt (h, 20, fs), -6.0, 0.05);
    EXPECT_NEAR (up->getLevelRamp().getOutput(), std::pow (10.0, -6.0 / 20.0), 1e-12);

    auto down = makeFilter (fs, true, 2000, -24, 0, false);
    const auto d = impulseResponse (*down, 1 << 15);
    EXPECT_NEAR (levelAt (d, 2000, fs), -24.0, 0.01);
    EXPECT_NEAR (levelAt (d, 20, fs), 0.0, 0.05);
    // The dip's width: -12 dB points about a Q's worth apart.
    double lo = 2000, hi = 2000;
    // Each edge moves outwards in 1 % steps from the centre, where the level is -24 dB, so the
    // measured ratio is only as fine as those steps.
    while (levelAt (d, lo, fs) < -12.0)
        lo /= 1.01;
    while (levelAt (d, hi, fs) < -12.0)
        hi *= 1.01;
    EXPECT_GT (hi / lo, 1.2);
    EXPECT_LT (hi / lo, 1.9);
}

// A sweep takes the moving path: every sample's coefficients come from the ramps' values
// by the Part's formulas. The reference here follows them in long double.
TEST (CVNLadderFilter, MovingControlsUpdateTheCoefficientsEverySample)
{
    const double fs = 48000;
    const unsigned block = 128;
    for (bool highPass : { false, true })
    {
        auto f = makeFilter (fs, highPass, 300, 6, -0.6, false, 1, block);
        // The rate doubles as the length: 48000 samples are exactly 375 blocks of 128, so every
        // copy below can take a full block.
        const auto x = corvane::test::noiseDouble (fs, 9);
        std::vector<double> y (x.size()), want (x.size());

        long double xs[8] = {}, ys[8] = {}, p1 = 0, p2 = 0, q1 = 0, q2 = 0;
        CVNAudioBuffer<double> b (1, block);
        for (size_t pos = 0; pos < x.size(); pos += block)
        {
            if (pos == 4800)
            {
                f->setCutoff (6000);
                f->setResonance (-9);
                f->setSlope (0.7);
            }
            std::copy_n (x.begin() + long (pos), block, b.getChannel (0));
            f->process (b, block);
            std::copy_n (b.getChannel (0), block, y.begin() + long (pos));

            for (unsigned i = 0; i < block; ++i)
            {
                // The ramps are read straight after process, while they hold the values used for
                // this block.
                const long double cutoff = f->getCutoffRamp().getValues()[i], slope = f->getSlopeRamp().getValues()[i];
                const long double r = std::clamp<long double> (f->getResonanceRamp().getValues()[i], -24, 24), e = std::abs (r);
                const long double u = shape (e), fq = factor (u);
                const long double f1 = std::min (highPass ? cutoff / fq : cutoff * fq, 0.99L * fs / 2);
                const long double ratio = highPass ? f1 / cutoff : cutoff / f1;
                // Loss in dB of one first-order stage at the cutoff, always negative because the
                // stages sit beyond it.
                const long double level = 20 * std::log10 (1 / std::sqrt (ratio * ratio + 1));
                // The peak is raised to make up for what the poles take away at the cutoff,
                // weighted by resonance. At 6 dB and two poles the level is about -1.48, so the
                // gain is 6 + 0.25 × 2.96 = 6.74 dB. A negative ramp slope adds nothing.
                const long double gain = (e + std::clamp (e / 24, 0.0L, 1.0L) * std::max (0.0L, -slope * level)) * (r > 0 ? 1 : (r < 0 ? -1 : 0));

                long double in = x[pos + i];
                if (gain != 0)
                {
                    const long double c = 0.570809831826749L * std::exp (1.502143669255157L * u)
                                          + 1.699608885133215e-6L * std::exp (14.598913161294163L * u);
                    // The cubed sine blends from k at u = 0 to c at u = 1, so weak resonance stays
                    // near the starting Q, which is twice as large for dips as for peaks.
                    const long double s = std::sin (u * pi / 2), k = r >= 0 ? 0.172743461570277L : 0.345486923140554L;
                    CVNBiquadSection sec[1];
                    designBiquadSections (sec, fs, double (cutoff), double (gain), double (s * s * s * (c - k) + k), 1, 6, false);
                    const long double out = (sec[0].b0 * in + sec[0].b1 * p1 + sec[0].b2 * p2 - sec[0].a1 * q1 - sec[0].a2 * q2) / sec[0].a0;
                    p2 = p1; p1 = in; q2 = q1; q1 = out;
                    in = out;
                }
                else
                {
                    // A peak of 0 dB passes the input through, yet both histories still advance,
                    // so a later sample with gain finds the right past values.
                    p2 = p1; p1 = in; q2 = q1; q1 = in;
                }

                const long double w = std::tan (pi * (highPass ? fs / 2 - f1 : f1) / fs), d = (1 - w) / (1 + w);
                // The recurrence subtracts c2, so the low-pass feedback d is stored negated.
                const long double c0 = (1 - d) / 2, c1 = highPass ? -c0 : c0, c2 = highPass ? d : -d;
                long double g[9];
                for (int kk = 0; kk <= 8; ++kk)
                {
                    // The ramp's sign is opposite to that of setSlope: positive values count
                    // poles, negative ones set a shelf of up to 6 dB per stage. A ramp value of
                    // -2.5 gives stages of 6, 6 and 3 dB and leaves the rest at 0.
                    const long double t = slope - kk + 1;
                    g[kk] = slope >= 0 ? (t > 1 ? std::pow (std::max (0.0L, 2 - t), 2.0L) : std::max (0.0L, 1 - (1 - t) * (1 - t)))
                                       : (kk == 0 ? g[0] : std::max (0.0L, std::pow (10.0L, std::min (-6 * slope - 6 * (kk - 1), 6.0L) / 20) - 1));
                }
                long double out = slope > 0 ? g[0] * in : in;
                long double v = in;
                for (int kk = 0; kk < 8; ++kk)
                {
                    const long double yk = c0 * v + c1 * xs[kk] - c2 * ys[kk];
                    xs[kk] = v;
                    ys[kk] = yk;
                    // Pole mode chains the stages and sums weighted taps. Shelf mode boosts the
                    // part each stage removes, so a signal the stage passes whole keeps its level,
                    // and one it blocks is multiplied by 1 + g.
                    if (slope > 0)
                    {
                        out += g[kk + 1] * yk;
                        v = yk;
                    }
                    else if (slope < 0)
                        v = out = v + (v - yk) * g[kk + 1];
                }
                const long double res = f->getResonanceRamp().getValues()[i];
                (void) res;
                want[pos + i] = double (out * f->getLevelRamp().getValues()[i]);
            }
        }
        // The tolerance is absolute up to a magnitude of 1 and relative above it.
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR (y[i], want[i], 1e-9 * std::max (1.0, std::abs (want[i]))) << "high-pass " << highPass << " at " << i;
    }
}

TEST (CVNLadderFilter, CompensationBringsTheResponseTowardsTheOversampledOne)
{
    // The same filter at 96 kHz is the target: the compensated 48 kHz response lies closer
    // to it than the plain one up to the hold frequency (21 kHz).
    struct Setting { bool highPass; double cutoff, resonance, slope; };
    const Setting settings[] = { { false, 8000, 12, -0.5 }, { false, 12000, 0, -1.0 }, { true, 6000, 18, -0.3 }, { false, 5000, 9, 0.6 } };
    for (const auto& s : settings)
    {
        auto plain = makeFilter (48000, s.highPass, s.cutoff, s.resonance, s.slope, false);
        auto compensated = makeFilter (48000, s.highPass, s.cutoff, s.resonance, s.slope, true);
        auto target = makeFilter (96000, s.highPass, s.cutoff, s.resonance, s.slope, false);
        ASSERT_TRUE (compensated->hasCompensation());
        const auto hp = impulseResponse (*plain, 4096), hc = impulseResponse (*compensated, 4096);
        // Twice the samples at twice the rate cover the same 85 ms as the two shorter responses.
        const auto ht = impulseResponse (*target, 8192);
        double errorPlain = 0, errorCompensated = 0;
        for (double f = 2000; f <= 21000; f += 1000)
        {
            const double t = levelAt (ht, f, 96000);
            errorPlain += std::pow (levelAt (hp, f, 48000) - t, 2);
            errorCompensated += std::pow (levelAt (hc, f, 48000) - t, 2);
        }
        EXPECT_LT (errorCompensated, 0.05 * errorPlain) << s.cutoff << " " << s.resonance << " " << s.slope;
        // Below the region where the rates differ the compensation leaves the level alone.
        EXPECT_NEAR (levelAt (hc, 100, 48000), levelAt (hp, 100, 48000), 0.1);
    }
}

TEST (CVNLadderFilter, NoCompensationWhenOversampled)
{
    // Compensation needs both a clear flag and a target rate above the filter's own, so each
    // condition is broken once before both hold.
    CVNLadderFilterNoSVF f (256, 96000, 2, false, nullptr);
    f.buildCompensation (true, 192000);
    EXPECT_FALSE (f.hasCompensation());
    f.buildCompensation (false, 96000);
    EXPECT_FALSE (f.hasCompensation());
    f.buildCompensation (false, 192000);
    EXPECT_TRUE (f.hasCompensation());
}
