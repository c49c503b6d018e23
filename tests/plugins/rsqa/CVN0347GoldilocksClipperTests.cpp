/*
 * Checks a look-ahead clipper against its formulas, written out again in long double. The helpers
 * form one path: a test signal is built, apply sets a clipper up before its first block, run feeds
 * it block by block and collects the gain that process writes over the gain buffer, and reference
 * works out the same gain sample by sample. Some tests compare a single curve or the quadrature
 * filter with its helper; others look at latency, silence, the limiter's crossfade and long
 * blocks. The dry signal is delayed by the clipper's latency before it goes in, because the
 * brickwall acts on dry times gain.
 */
#include "plugins/rsqa/CVN0347GoldilocksClipper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
    using LD = long double;
    using Channels = std::vector<std::vector<double>>;

    constexpr LD pi = 3.141592653589793238462643383279502884L;

    // -0.01 dB is a factor of 0.99885 and, with HQ, -0.05 dB is 0.99426.
    LD ceilingFor (bool hq) { return std::pow (10.0L, (hq ? -0.05L : -0.01L) / 20); }

    // Where the clip curve starts to bend, as a share of the ceiling. More drive lowers it: 0.9432
    // at 0 dB, 0.6404 at 1 dB, and from about 2.2 dB the floor of 0.1 holds. Below 0 dB the
    // fractional power of a negative number is NaN, which ends at the same floor.
    LD knee (LD p)
    {
        const LD k = 0.9432L - 0.3028L * std::pow (20 * std::log10 (p), 1.296L);
        return k < 0.10000000000000007L || std::isnan (k) ? 0.10000000000000007L : k;
    }

    // t is the level relative to the ceiling. Up to the knee the gain is 1; from the ceiling on,
    // level times gain is held at ceiling / p. The cubic between joins the two without a step: at
    // a = 0 it is p / p = 1, and at a = 1 the terms add up to 1, which leaves 1 / p.
    LD clipGain (LD x, LD p, LD k, LD ceiling)
    {
        const LD t = std::fabs (x) / ceiling;
        if (t <= k)
            return 1;
        if (t >= 1)
            return 1 / (p * t);
        const LD a = std::pow ((t - k) / (1 - k), 0.98L);
        return (p + (4 - 3 * p - k) * a * a + (2 * p + k - 3) * a * a * a) / p;
    }

    // 0.90936 is 1 / 1.09968, so from s = 1 on y times the gain is the ceiling: a level of twice
    // the ceiling gives s = 1.8187 and a gain of 0.5. The gain leaves 1 at 0.7071 * 1.0997 = 0.778
    // of the ceiling, where q is 0, and reaches 0.90936 at q = 1, so the three pieces meet.
    LD brickwallGain (LD y, LD ceiling)
    {
        const LD s = std::fabs (y) / (ceiling * 1.0996766410009446L);
        if (s <= 0.7071060696603892L)
            return 1;
        if (s >= 1)
            return 0.9093582265144623L / s;
        const LD q = std::pow (3.4142052682365223L * s - 2.4142052682365223L, 0.98L);
        return ((-0.006135992663223178L - 0.09354064833772147L * q) * q * q + 1.0996766410009446L) * 0.9093582265144623L;
    }

    // Power series of the modified Bessel function: term holds (x / 2)^k / k! and its square is
    // added. hilbertTaps asks for arguments up to 2.7, where 59 terms are far more than needed.
    LD besselI0 (LD x)
    {
        LD sum = 1, term = 1;
        for (int k = 1; k < 60; ++k)
        {
            term *= (x / 2) / k;
            sum += term * term;
        }
        return sum;
    }

    std::vector<LD> hilbertTaps (unsigned n)
    {
        std::vector<LD> taps (n);
        const LD m = n - 1, beta = 2.7L;
        for (unsigned i = 0; i < n; ++i)
        {
            // t is half the distance from the centre tap. At an even distance sin (pi * t) is
            // zero, so every second tap vanishes; at an odd one the product is 2 / (pi *
            // distance), 0.6366 in size next to the centre, before the window. n has to be odd for
            // the centre to fall on a tap.
            const LD t = m / 4 - LD (i) / 2;
            const LD w = besselI0 (beta * 2 * std::sqrt (LD (i) * (m - i)) / m) / besselI0 (beta);
            const LD sinc = t == 0 ? 1 : std::sin (pi * t) / (pi * t);
            taps[i] = sinc * std::sin (pi * t) * w;
        }
        return taps;
    }

    /** Steady settings: applied before the first block, so every ramp stands at its value. */
    struct Settings
    {
        const char* name;
        unsigned channels = 2;
        double drive = 1.0, driveCompensation = 1.0, outputCompensation = 1.0, inputGainDb = 0.0;
        double wet = 1.0;
        bool limiterOn = true, brickwall = false;
        // 0 leaves the channels on their own, 1 links them softly and 2 gives them a common level,
        // with exceptions for the centre and LFE groups.
        unsigned linkMode = 1;
        double releaseTime = 0.05, multiplier = 1.0;
        std::vector<unsigned> centre {}, lfe {};
        double centreAmount = 1.0, lfeAmount = 1.0;
    };

    void apply (CVN0347GoldilocksClipper& c, const Settings& s)
    {
        c.setLinkMode (s.linkMode);
        c.setReleaseTime (s.releaseTime);
        c.setReleaseTimeMultiplier (s.multiplier);
        if (! s.centre.empty())
            c.setCentreChannels (s.centre);
        if (! s.lfe.empty())
            c.setLfeChannels (s.lfe);
        c.setCentreLinkAmount (s.centreAmount);
        c.setLfeLinkAmount (s.lfeAmount);
        c.setWetAmount (s.wet);
        c.setBrickwall (s.brickwall);
        c.setLimiterOn (s.limiterOn);
        // Comes after the wet amount, the brickwall and the on switch, because it takes them up
        // together as one limiter state.
        c.updateLimiterMix();
        c.getDriveGain().setTarget (s.drive);
        c.getDriveCompensation().setTarget (s.driveCompensation);
        c.getOutputCompensation().setTarget (s.outputCompensation);
        c.getInputGain().setTarget (s.inputGainDb);
    }

    /** The clipper's formulas over a whole signal in long double, without HQ. */
    Channels reference (const Settings& s, const Channels& in, const Channels& dry, const Channels& gain, double sr)
    {
        const unsigned ch = s.channels;
        const size_t len = in[0].size();
        // Half of 8 ms, rounded up: 192 samples at 48 kHz, which makes 385 taps. The look-ahead
        // equals the filter's delay to its centre tap.
        const unsigned e = unsigned (std::ceil (sr * 0.008 / 2)), n = 2 * e + 1, lookAhead = e;
        const auto taps = hilbertTaps (n);
        const LD ceiling = ceilingFor (false), p = s.drive, k = knee (p);
        std::vector<std::vector<LD>> v (ch, std::vector<LD> (len)), d (ch, std::vector<LD> (len));
        for (unsigned c = 0; c < ch; ++c)
            for (size_t t = 0; t < len; ++t)
            {
                LD h = 0;
                for (unsigned i = 0; i < n && i <= t; ++i)
                    h += taps[i] * (LD) in[c][t - i] * s.driveCompensation;
                // Delayed to the filter's centre tap, so d and h belong to the same moment and the
                // root of their squares is the envelope, which stays level for a steady sine. The
                // floor of about 1e-6 keeps the divisions and logarithms further down away from
                // zero.
                d[c][t] = t >= lookAhead ? (LD) in[c][t - lookAhead] * s.driveCompensation : 0;
                LD env = std::max (std::sqrt (d[c][t] * d[c][t] + h * h), (LD) 1.0000000000000012e-6);
                // Pulls loud levels towards 1 and pushes quiet ones down. With p = 1 a level of 4
                // gets the exponent 0.57 and becomes 2.20, a level of 0.25 gets 1.14 and becomes
                // 0.206; at env * p = 0.4217 the level stays as it is.
                env = std::pow (env, std::pow (0.42169650342858245L / (env * p), 0.25L));
                v[c][t] = env;
            }

        std::vector<int> role (ch, 0);
        for (const unsigned c : s.centre)
            role[c] = 1;
        for (const unsigned c : s.lfe)
            role[c] = 2;
        const bool groups = ! s.centre.empty() || ! s.lfe.empty();
        const auto amount = [&] (unsigned c) -> LD { return role[c] == 1 ? s.centreAmount : role[c] == 2 ? s.lfeAmount : 1.0; };
        for (size_t t = 0; t < len && s.linkMode != 0; ++t)
        {
            std::vector<LD> x (ch);
            for (unsigned c = 0; c < ch; ++c)
                x[c] = v[c][t];
            if (s.linkMode == 2 && ! groups)
            {
                const LD m = *std::max_element (x.begin(), x.end());
                for (unsigned c = 0; c < ch; ++c)
                    v[c][t] = m;
            }
            else if (s.linkMode == 2)
            {
                LD rest = 0, cen = 0, lfe = 0;
                for (unsigned c = 0; c < ch; ++c)
                    (role[c] == 0 ? rest : role[c] == 1 ? cen : lfe) = std::max (role[c] == 0 ? rest : role[c] == 1 ? cen : lfe, x[c]);
                // Moves a group's peak towards the rest by its link amount, but not below the
                // rest: amount 0.3, centre 2 and rest 1 give 0.6 + 0.7 = 1.3.
                cen = std::max (s.centreAmount * cen + (1 - s.centreAmount) * rest, rest);
                lfe = std::max (s.lfeAmount * lfe + (1 - s.lfeAmount) * rest, rest);
                const LD m = ! s.centre.empty() && ! s.lfe.empty() ? std::max (cen, lfe) : ! s.centre.empty() ? cen : lfe;
                for (unsigned c = 0; c < ch; ++c)
                    v[c][t] = role[c] == 0 ? m : std::max (amount (c) * m + (1 - amount (c)) * x[c], x[c]);
            }
            else
            {
                LD m = 0;
                // Group channels enter the peak scaled by their amount, so m can lie below such a
                // channel's own level. The lower limit of 1 on r then keeps the link from turning
                // that channel down.
                for (unsigned c = 0; c < ch; ++c)
                    m = std::max (m, groups ? x[c] * amount (c) : x[c]);
                for (unsigned c = 0; c < ch; ++c)
                {
                    LD r = m / x[c];
                    if (role[c] != 0)
                        r = std::max (r, (LD) 1);
                    // The soft link squares the ratio's logarithm to base 4 and takes the smaller
                    // result: a channel at half the peak is raised by 4^0.25 = 1.41 rather than 2,
                    // one at a quarter by the full 4, and beyond that the plain ratio counts.
                    r = std::min (r, std::pow (4.0L, std::pow (std::log (r) / std::log (4.0L), 2)));
                    if (role[c] != 0)
                        r = std::pow (r, amount (c));
                    v[c][t] = x[c] * r;
                }
            }
        }

        // A one-pole low-pass at 4 Hz by the bilinear transform. Its gain at 0 Hz is 2b / (1 + a1)
        // = 1, so a steady envelope passes unchanged.
        const LD kk = std::tan (pi * 4 / sr), b = kk / (1 + kk), a1 = (kk - 1) / (kk + 1);
        const LD a = (s.limiterOn ? 1 : 0) * (LD) s.wet;
        const bool brick = s.brickwall && s.limiterOn && a != 1;
        // The amount a is an exponent and so scales the dB. With the limiter off a is 0 and the
        // output compensation drops out, while the input gain still follows the wet amount: 6 dB
        // at 0.7 becomes 4.2 dB.
        const LD post = std::pow ((LD) s.outputCompensation, a) * std::pow (std::pow (10.0L, (LD) s.inputGainDb / 20), (LD) s.wet);
        Channels out (ch, std::vector<double> (len));
        for (unsigned c = 0; c < ch; ++c)
        {
            LD u = 0, x1 = 0, y1 = 0;
            for (size_t t = 0; t < len; ++t)
            {
                LD x = v[c][t];
                // A rise is taken over at once and a fall releases. Since u starts at 0 and x lies
                // above 0, the first sample counts as a rise.
                if (! (x > u))
                {
                    // The release speeds up with the size of the drop. At 48 kHz a 10 dB gap gives
                    // 10 / 5 = 2, which halves a release of 0.05 s from 2400 samples to 1200.
                    // 4.605 is ln 100, so at constant speed 1 % of the gap would be left after
                    // that time. A multiplier of 0 makes the exponential 0 and the fall instant.
                    const LD sp = std::max (20 * std::log10 (u / x) / (sr * 5 / 48000), 0.01L);
                    x += std::exp (-4.605170185988091L / ((1 / sp) * s.releaseTime * s.multiplier * sr)) * (u - x);
                }
                u = x;
                const LD y = b * x + b * x1 - a1 * y1;
                x1 = x;
                y1 = y;
                const LD envGain = clipGain (y, p, k, ceiling);
                // Two passes of the same curve: the first from the smoothed envelope, the second
                // on the delayed signal as the first leaves it, which catches peaks the slow
                // envelope lets through.
                const LD g = envGain * clipGain (d[c][t] * envGain, p, k, ceiling);
                LD r = (t >= lookAhead ? (LD) gain[c][t - lookAhead] : 0) * std::pow (g, a) * post;
                if (brick)
                    r *= brickwallGain ((LD) dry[c][t] * r, ceiling);
                out[c][t] = double (r);
            }
        }
        return out;
    }

    /** Blocks of random lengths up to maxBlock, or of maxBlock with seed 0. */
    Channels run (CVN0347GoldilocksClipper& clipper, const Channels& in, const Channels& dry, const Channels& gain, unsigned maxBlock,
                  unsigned seed, Channels* metered = nullptr)
    {
        const auto ch = unsigned (in.size());
        const size_t len = in[0].size();
        CVNAudioBuffer<double> bin (ch, maxBlock), bdry (ch, maxBlock), bgain (ch, maxBlock);
        Channels out (ch, std::vector<double> (len));
        if (metered != nullptr)
            metered->assign (ch, std::vector<double> (len));
        std::mt19937 rng (seed);
        for (size_t pos = 0; pos < len;)
        {
            const unsigned draw = seed == 0 ? maxBlock : std::uniform_int_distribution<unsigned> (1, maxBlock) (rng);
            const unsigned n = std::min<unsigned> (unsigned (len - pos), draw);
            for (unsigned c = 0; c < ch; ++c)
                for (unsigned i = 0; i < n; ++i)
                {
                    bin.getChannel (c)[i] = in[c][pos + i];
                    bdry.getChannel (c)[i] = dry[c][pos + i];
                    bgain.getChannel (c)[i] = gain[c][pos + i];
                }
            // process puts its result in the gain buffer in place of the gain it was given, so
            // bgain is filled again before each block and read back after it.
            clipper.process (bin, bdry, bgain, n);
            for (unsigned c = 0; c < ch; ++c)
                for (unsigned i = 0; i < n; ++i)
                {
                    out[c][pos + i] = bgain.getChannel (c)[i];
                    if (metered != nullptr)
                        (*metered)[c][pos + i] = clipper.getMeteredGain().getChannel (c)[i];
                }
            pos += n;
        }
        return out;
    }

    /** Noise whose level steps between quiet, loud and very loud, differently per channel. */
    Channels steppedNoise (unsigned channels, size_t len, double sr, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::normal_distribution<double> d (0.0, 1.0);
        const double levels[] = { 0.05, 1.6, 0.3, 4.0, 0.01, 0.9 };
        Channels x (channels, std::vector<double> (len));
        for (unsigned c = 0; c < channels; ++c)
            for (size_t t = 0; t < len; ++t)
            {
                // Segments last 60 ms, and the channel's index shifts its place in the level
                // table, so neighbouring channels differ at a given moment. 0.4 s holds 6.7
                // segments, enough for a channel to pass through the six levels.
                const auto segment = size_t (double (t) / (0.06 * sr)) + c;
                x[c][t] = levels[segment % 6] * (0.5 * d (rng) + std::sin (2 * M_PI * (220.0 + 130.0 * c) * double (t) / sr));
            }
        return x;
    }

    Channels delayedBy (const Channels& x, unsigned delay)
    {
        Channels y (x.size(), std::vector<double> (x[0].size()));
        for (size_t c = 0; c < x.size(); ++c)
            for (size_t t = delay; t < x[c].size(); ++t)
                y[c][t] = x[c][t - delay];
        return y;
    }

    CVNAudioBaseM::Config configFor (unsigned channels, unsigned block, double rate)
    {
        return CVNAudioBaseM::Config (int (channels), block, rate, nullptr);
    }
}

TEST (CVN0347GoldilocksClipper, ConstructionFixesLatencyWindowAndConverters)
{
    struct Row { double rate; unsigned oversampling, halfWindow, taps, lookAhead, factor; };
    // Without HQ the look-ahead is 4 ms rounded up: 44100 * 0.004 = 176.4 gives 177, with 2 * 177
    // + 1 = 355 taps. With HQ the rounding happens at half the rate and the result is doubled:
    // 88200 gives 2 * 177 = 354, with 709 taps.
    const std::vector<Row> rows {
        { 44100, 0, 177, 355, 177, 1 }, { 48000, 0, 192, 385, 192, 1 }, { 48000, 1, 192, 385, 192, 1 },
        { 96000, 0, 384, 769, 384, 1 }, { 88200, 2, 177, 709, 354, 8 }, { 96000, 2, 192, 769, 384, 8 },
        { 192000, 2, 384, 1537, 768, 4 }, { 352800, 2, 706, 2825, 1412, 2 }, { 384000, 2, 768, 3073, 1536, 2 },
    };
    for (const auto& r : rows)
    {
        CVN0347GoldilocksClipper c (configFor (2, 256, r.rate), r.oversampling);
        const bool hq = r.oversampling >= 2;
        EXPECT_EQ (c.getHilbertLength(), r.taps) << r.rate;
        EXPECT_EQ (c.getLookAhead(), r.lookAhead) << r.rate;
        EXPECT_EQ (c.getConverterFactor(), r.factor) << r.rate;
        EXPECT_EQ (c.isHQ(), hq);
        EXPECT_NEAR (c.getCeiling(), double (ceilingFor (hq)), 4e-16);
        if (hq)
        {
            // A converter pair set up here with the same block size, rate and factor supplies the
            // latency to expect.
            const CVNSRCPair pair (256, r.rate, 2, r.factor, 8);
            EXPECT_GT (c.getConverterLatency(), 0u);
            EXPECT_EQ (c.getConverterLatency(), pair.latency);
        }
        EXPECT_EQ (c.getLatency(), r.lookAhead + c.getConverterLatency()) << r.rate;
    }
}

TEST (CVN0347GoldilocksClipper, ConstructionFailsWhenAConverterCannotBeSetUp)
{
    // The sample stage's converters need a rate of 20 kHz or more: an HQ instance at
    // 16 kHz is refused whole rather than left without a sample stage.
    EXPECT_THROW (CVN0347GoldilocksClipper (configFor (2, 64, 16000), 2), std::runtime_error);
    EXPECT_NO_THROW (CVN0347GoldilocksClipper (configFor (2, 64, 16000), 0));
}

TEST (CVN0347GoldilocksClipper, HilbertKernelIsAQuadratureFilterAtItsDelay)
{
    CVN0347GoldilocksClipper c (configFor (1, 64, 48000), 0);
    const auto& fir = c.getHilbert();
    ASSERT_EQ (fir.getNumTaps(), 385u);
    const double* k = fir.getTaps();
    const auto ref = hilbertTaps (385);
    for (unsigned i = 0; i < 385; ++i)
    {
        EXPECT_NEAR (k[i], double (ref[i]), 1e-14) << i;
        // The centre tap is 192, so even indices lie at even distances from it, where the ideal
        // value is zero. The kernel must hold exact zeros there, while the sines in the reference
        // leave a rounding residue.
        if (i % 2 == 0)
        {
            EXPECT_EQ (k[i], 0.0) << i;
        }
    }
    const auto response = [&] (double f)
    {
        std::complex<LD> sum = 0;
        // Phases are counted from tap 192, which takes out the delay; what remains of an
        // antisymmetric kernel is purely imaginary, at 90 degrees.
        for (unsigned i = 0; i < 385; ++i)
            sum += (LD) k[i] * std::polar (1.0L, -2 * pi * (LD) f * (LD) (LD (i) - 192) / 48000);
        return sum;
    };
    // One period at 100 Hz is 10 ms, longer than the filter's 8 ms, so the magnitude falls short
    // of 1 here.
    EXPECT_NEAR (double (std::abs (response (100))), 0.90, 0.01);
    for (const double f : { 1000.0, 3000.0, 10000.0, 20000.0 })
    {
        const auto h = response (f);
        EXPECT_GT (double (std::abs (h)), 0.99) << f;
        EXPECT_NEAR (double (std::abs (std::abs (std::arg (h)) - pi / 2)), 0.0, 1e-9) << f; // 90 degrees
    }
}

TEST (CVN0347GoldilocksClipper, ClipCurveMatchesItsFormulaAtEveryDriveAndLevel)
{
    CVN0347GoldilocksClipper c (configFor (1, 512, 48000), 0);
    EXPECT_DOUBLE_EQ (CVN0347GoldilocksClipper::kneeFor (1.0), 0.9432);
    EXPECT_EQ (CVN0347GoldilocksClipper::kneeFor (0.5), 0.10000000000000007); // below 0 dB: no power
    EXPECT_EQ (CVN0347GoldilocksClipper::kneeFor (100.0), 0.10000000000000007); // below the floor
    const LD ceiling = ceilingFor (false);
    std::vector<double> x;
    // Alternating signs at levels from 0 to nearly 3 times the ceiling, so the flat part, the
    // cubic and the held part are crossed at the drives below.
    for (double t = 0; t < 3; t += 0.0173)
        x.push_back ((x.size() % 2 ? -t : t) * double (ceiling));
    x.push_back (double (ceiling)); // exactly at the ceiling
    x.push_back (0.0);
    std::vector<double> out (x.size());
    for (const double p : { 1.0, 1.1220184543019633, 1.5, 1.9952623149688795, 0.8 })
    {
        auto& drive = c.getDriveGain();
        drive.jumpTo (p);
        drive.advance (unsigned (x.size()));
        ASSERT_FALSE (drive.isRamping());
        c.computeRuveGain (x.data(), out.data(), unsigned (x.size()), unsigned (x.size()));
        for (size_t i = 0; i < x.size(); ++i)
            EXPECT_NEAR (out[i], double (clipGain (x[i], p, knee (p), ceiling)), 1e-13) << "P " << p << " x " << x[i];
        if (p == 1.0)
        {
            EXPECT_DOUBLE_EQ (out[x.size() - 2], 1.0); // 0 dB drive: gain 1 at the ceiling
        }
        // For drives of 1 or more the bound is the ceiling itself; at 0.8 the curve is held at
        // ceiling / 0.8, 1.25 times the ceiling.
        for (size_t i = 0; i < x.size(); ++i)
            EXPECT_LE (std::abs (x[i]) * out[i], double (ceiling) / std::min (p, 1.0) * (1 + 1e-12));
    }

    // While the drive moves, P and the knee run linearly across the block.
    auto& drive = c.getDriveGain();
    drive.setTarget (1.9);
    drive.advance (64);
    ASSERT_TRUE (drive.isRamping());
    const unsigned count = unsigned (x.size());
    // The first and last of the 64 drive values are spread over count points. The knee is
    // interpolated between its own two end values, not worked out from the interpolated drive.
    const LD p0 = drive.getValues()[0], p1 = drive.getValues()[63];
    c.computeRuveGain (x.data(), out.data(), count, 64);
    for (unsigned i = 0; i < count; ++i)
    {
        const LD f = LD (i) / (count - 1);
        const LD p = p0 + (p1 - p0) * f, k = knee (p0) + (knee (p1) - knee (p0)) * f;
        EXPECT_NEAR (out[i], double (clipGain (x[i], p, k, ceiling)), 1e-13) << i;
    }
}

TEST (CVN0347GoldilocksClipper, BrickwallCurveMatchesItsFormulaAndHoldsTheCeiling)
{
    for (const unsigned os : { 0u, 2u })
    {
        CVN0347GoldilocksClipper c (configFor (1, 512, 96000), os);
        const LD ceiling = ceilingFor (os == 2);
        std::vector<double> dry, gain;
        for (double y = -6; y < 6; y += 0.0071)
        {
            dry.push_back (y);
            // Gains between 0.5 and 1.5 that change from point to point, so the curve has to be
            // taken at dry times gain and not at dry alone.
            gain.push_back (0.5 + std::fmod (std::abs (y) * 7.3, 1.0));
        }
        std::vector<double> out (dry.size());
        for (size_t start = 0; start < dry.size(); start += 512)
        {
            const auto n = unsigned (std::min<size_t> (512, dry.size() - start));
            c.computeBrickwallGain (dry.data() + start, gain.data() + start, out.data() + start, n);
        }
        for (size_t i = 0; i < dry.size(); ++i)
        {
            const LD y = (LD) dry[i] * gain[i];
            EXPECT_NEAR (out[i], double (brickwallGain (y, ceiling)), 1e-13) << y;
            EXPECT_LE (double (std::fabs (y) * out[i]), double (ceiling) * (1 + 1e-13)) << y;
        }
    }
}

TEST (CVN0347GoldilocksClipper, WholeClipperMatchesTheFormulasInLongDouble)
{
    const double sr = 48000;
    // The rows steer reference through its branches: the three link modes, groups under soft and
    // full link, the brickwall at a wet amount below 1, a release multiplier of 0, the limiter
    // off, and a drive below 0 dB, where the knee is at its floor.
    const std::vector<Settings> table {
        { .name = "soft link, auto compensation", .drive = 1.5, .driveCompensation = 0.9, .outputCompensation = 1.35, .inputGainDb = 3.0 },
        { .name = "no link, brickwall, slow release", .drive = 1.12, .wet = 0.6, .brickwall = true, .linkMode = 0, .releaseTime = 0.2,
          .multiplier = 4.0 },
        { .name = "full link, instant release", .drive = 2.0, .inputGainDb = -2.0, .linkMode = 2, .multiplier = 0.0 },
        { .name = "soft link with a centre group", .channels = 3, .drive = 1.3, .wet = 0.8, .brickwall = true, .centre = { 2 },
          .centreAmount = 0.5 },
        { .name = "full link with centre and LFE", .channels = 4, .drive = 1.7, .linkMode = 2, .releaseTime = 0.5, .centre = { 2 },
          .lfe = { 3 }, .centreAmount = 0.3, .lfeAmount = 0.7 },
        { .name = "full link with a centre group only", .channels = 3, .drive = 1.4, .linkMode = 2, .centre = { 0 }, .centreAmount = 0.6 },
        { .name = "limiter off", .drive = 1.6, .outputCompensation = 1.6, .inputGainDb = 6.0, .wet = 0.7, .limiterOn = false,
          .brickwall = true },
        { .name = "drive below 0 dB", .drive = 0.8, .driveCompensation = 1.2 },
        { .name = "mono", .channels = 1, .drive = 1.25, .releaseTime = 0.1, .multiplier = 40.0 },
    };
    for (const auto& s : table)
    {
        const size_t len = size_t (0.4 * sr);
        const auto in = steppedNoise (s.channels, len, sr, 11);
        const auto dry = delayedBy (in, 192);
        Channels gain (s.channels, std::vector<double> (len));
        for (unsigned c = 0; c < s.channels; ++c)
            for (size_t t = 0; t < len; ++t)
                gain[c][t] = 0.8 + 0.3 * std::sin (double (t) * 0.001 + c);
        CVN0347GoldilocksClipper clipper (configFor (s.channels, 512, sr), 0);
        apply (clipper, s);
        const auto out = run (clipper, in, dry, gain, 512, 3);
        const auto ref = reference (s, in, dry, gain, sr);
        double worst = 0;
        for (unsigned c = 0; c < s.channels; ++c)
            for (size_t t = 0; t < len; ++t)
                worst = std::max (worst, std::abs (out[c][t] - ref[c][t]) / std::max (std::abs (ref[c][t]), 1e-3));
        EXPECT_LT (worst, 1e-9) << s.name;
    }
}

TEST (CVN0347GoldilocksClipper, SilenceLeavesTheGainAtOne)
{
    for (const unsigned os : { 0u, 2u })
    {
        CVN0347GoldilocksClipper clipper (configFor (2, 256, 96000), os);
        apply (clipper, { .name = "", .drive = 2.0, .brickwall = true });
        const size_t len = 4000;
        const Channels zero (2, std::vector<double> (len)), one (2, std::vector<double> (len, 1.0));
        Channels metered;
        const auto out = run (clipper, zero, zero, one, 256, 5, &metered);
        for (unsigned c = 0; c < 2; ++c)
            for (size_t t = clipper.getLatency(); t < len; ++t)
            {
                ASSERT_EQ (metered[c][t], 1.0) << os << " " << t;
                ASSERT_EQ (out[c][t], 1.0) << os << " " << t;
            }
    }
}

TEST (CVN0347GoldilocksClipper, ClickIsLimitedAtTheReportedLatency)
{
    for (const unsigned os : { 0u, 2u })
    {
        const double sr = 96000;
        CVN0347GoldilocksClipper clipper (configFor (1, 128, sr), os);
        apply (clipper, { .name = "", .channels = 1, .drive = 1.2 });
        const size_t len = 30000, at = 20011;
        Channels in (1, std::vector<double> (len)), one (1, std::vector<double> (len, 1.0));
        in[0][at] = 5.0;
        const auto dry = delayedBy (in, clipper.getLatency());
        Channels metered;
        const auto out = run (clipper, in, dry, one, 128, 9, &metered);
        // Without HQ the look-ahead at 96 kHz is 384, so the click at 20011 must give its lowest
        // gain at 20395. dry has the same delay, so the click and its gain meet at that index.
        const auto lowest = size_t (std::min_element (metered[0].begin(), metered[0].end()) - metered[0].begin());
        EXPECT_EQ (lowest, at + clipper.getLatency()) << "HQ " << os;
        const double level = std::abs (dry[0][lowest] * out[0][lowest]);
        // In HQ mode the sample stage's gain passes the converters' 10 kHz pass band, which
        // smears a single sample's dip; the top level's clamp holds the ceiling there.
        if (os == 0)
        {
            EXPECT_LE (level, double (ceilingFor (false)) * (1 + 1e-12));
        }
    }
}

TEST (CVN0347GoldilocksClipper, ALimiterChangeCrossfadesAndASecondOneWaits)
{
    const double sr = 48000;
    const unsigned block = 240; // 5 ms
    CVN0347GoldilocksClipper clipper (configFor (1, block, sr), 0);
    apply (clipper, { .name = "", .channels = 1, .wet = 1.0 });
    CVNAudioBuffer<double> in (1, block), dry (1, block), gain (1, block);
    const auto step = [&]
    {
        gain.getChannel (0)[0] = 1.0;
        clipper.process (in, dry, gain, block);
    };
    step();
    EXPECT_FALSE (clipper.getLimiterState().isActive());
    EXPECT_EQ (clipper.getLimiterState().getCurrent(), std::make_pair (1.0, false));

    clipper.setWetAmount (0.5);
    clipper.setBrickwall (true);
    clipper.updateLimiterMix();
    int fadeBlocks = 0;
    // This block starts the fade and the loop counts the ones after it: 100 ms in blocks of 5 ms
    // are 20.
    step();
    for (; clipper.getLimiterState().isActive() && fadeBlocks < 100; ++fadeBlocks)
    {
        if (fadeBlocks == 4)
        {
            clipper.setWetAmount (0.25);
            clipper.updateLimiterMix(); // waits for the running fade
            EXPECT_EQ (clipper.getLimiterState().getPending(), std::make_pair (0.5, true));
        }
        step();
    }
    EXPECT_NEAR (fadeBlocks, 20, 1); // 100 ms, and the block that ends it
    EXPECT_EQ (clipper.getLimiterState().getCurrent(), std::make_pair (0.5, true));
    // The amount of 0.25 asked for during the fade is taken up by the first block after its end,
    // as a new fade from (0.5, true).
    step();
    EXPECT_TRUE (clipper.getLimiterState().isActive());
    EXPECT_EQ (clipper.getLimiterState().getPending(), std::make_pair (0.25, true));

    // With the limiter amount at exactly 1 the brickwall is off whatever is asked.
    CVN0347GoldilocksClipper full (configFor (1, block, sr), 0);
    apply (full, { .name = "", .channels = 1, .brickwall = true });
    EXPECT_EQ (full.getLimiterState().getCurrent(), std::make_pair (1.0, false));
    full.setBrickwall (false);
    full.updateLimiterMix();
    full.setBrickwall (true);
    full.updateLimiterMix();
    // Taking the brickwall off and asking for it again leaves the effective pair at (1.0, false),
    // so there is nothing to fade to.
    EXPECT_FALSE (full.getLimiterState().isActive());
    EXPECT_EQ (full.getLimiterState().getTarget(), std::make_pair (1.0, false));
}

TEST (CVN0347GoldilocksClipper, LongBlocksGiveWhatTheirPiecesGive)
{
    for (const unsigned os : { 0u, 2u })
    {
        const double sr = 48000;
        const Settings s { .name = "", .drive = 1.8, .wet = 0.9, .brickwall = true };
        const size_t len = 6000;
        const auto in = steppedNoise (2, len, sr, 4);
        const Channels gain (2, std::vector<double> (len, 1.0));
        CVN0347GoldilocksClipper a (configFor (2, 100, sr), os), b (configFor (2, 100, sr), os);
        apply (a, s);
        apply (b, s);
        const auto dry = delayedBy (in, a.getLatency());
        const auto pieces = run (a, in, dry, gain, 100, 0);
        // b takes blocks of up to 700 samples, seven times its configured size.
        CVNAudioBuffer<double> bin (2, 700), bdry (2, 700), bgain (2, 700);
        Channels whole (2, std::vector<double> (len));
        for (size_t pos = 0; pos < len; pos += 700)
        {
            const auto n = unsigned (std::min<size_t> (700, len - pos));
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < n; ++i)
                {
                    bin.getChannel (c)[i] = in[c][pos + i];
                    bdry.getChannel (c)[i] = dry[c][pos + i];
                    bgain.getChannel (c)[i] = 1.0;
                }
            b.process (bin, bdry, bgain, n);
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < n; ++i)
                    whole[c][pos + i] = bgain.getChannel (c)[i];
        }
        for (unsigned c = 0; c < 2; ++c)
            for (size_t t = 0; t < len; ++t)
                ASSERT_EQ (whole[c][t], pieces[c][t]) << os << " " << t;
    }
}
