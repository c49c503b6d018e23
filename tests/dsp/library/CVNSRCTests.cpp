// The sample-rate converter against independent references: an analytic sine
// delayed by the reported latency, a windowed sinc designed here in long double,
// measured stop-band attenuation and impulse positions.

#include "dsp/library/CVNSRC.h"
#include "dsp/library/CVNSRCPair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
    constexpr double pi = 3.141592653589793238;

    // Returns the message of a std::runtime_error thrown by f. Other exception types pass through
    // and fail the test, and a call that throws nothing yields no text, so it cannot match an
    // expected message.
    std::string errorOf (const std::function<void()>& f)
    {
        try
        {
            f();
        }
        catch (const std::runtime_error& e)
        {
            return e.what();
        }
        return {};
    }

    /** Runs a mono signal through the converter in blocks of the given sizes (cycled). */
    template <typename T>
    std::vector<float> run (CVNSRC<T>& src, const std::vector<float>& in, const std::vector<unsigned>& blocks, unsigned maxBlock)
    {
        // Both buffers are reused for each block, so maxBlock must be at least the largest entry
        // in blocks and no more than the limit given to setup.
        CVNAudioBuffer<float> source (1, maxBlock);
        CVNAudioBuffer<float> dest (1, src.getDestCapacity() + 1);
        std::vector<float> out;
        std::size_t pos = 0;
        for (std::size_t b = 0; pos < in.size(); ++b)
        {
            // The last block is cut to what remains: 20000 samples in blocks of 700 make 28 full
            // blocks and one of 400. At least one entry of blocks must be above zero, or pos would
            // never advance.
            const unsigned n = static_cast<unsigned> (std::min<std::size_t> (blocks[b % blocks.size()], in.size() - pos));
            std::copy (in.begin() + static_cast<long> (pos), in.begin() + static_cast<long> (pos + n), source.channels[0]);
            unsigned produced = 0;
            src.processSrc (source, n, dest, produced);
            // The count produced can differ from block to block, so only that many samples are
            // kept. No silence is fed in afterwards, so the tail still held by the converter is
            // not part of the result.
            out.insert (out.end(), dest.channels[0], dest.channels[0] + produced);
            pos += n;
        }
        return out;
    }

    struct RatePair { double from, to; };
    // The first four pairs have a whole-number ratio of 2 in either direction; the last two reduce
    // to 160:147 and 147:160 and take the rational route.
    const RatePair ratePairs[] = { { 44100, 88200 }, { 88200, 44100 }, { 48000, 96000 }, { 96000, 48000 }, { 44100, 48000 }, { 48000, 44100 } };

    /** The design's taps in long double, read forwards (h, not reversed). */
    std::vector<long double> referenceTaps (unsigned length, double cutoff, double beta)
    {
        std::vector<long double> h (length);
        // The window divides by m, so length must be at least 2.
        const long double m = length - 1;
        const auto i0 = [] (long double x) { return std::cyl_bessel_i (0.0L, x); };
        for (unsigned i = 0; i < length; ++i)
        {
            // The integer division puts the centre on a tap when length is odd: length 5 gives the
            // centre 2 and offsets -2 to 2, each scaled by the cutoff.
            const long double x = (static_cast<long double> (i) - static_cast<long double> (length / 2)) * cutoff;
            // At the centre the quotient would be 0 / 0, so its limit of 1 is used.
            const long double sinc = x == 0 ? 1.0L : std::sin (pi * x) / (pi * x);
            // Kaiser window: the inner term runs from -1 at the first tap to 1 at the last, so the
            // weight is 1 in the middle and 1 / i0(beta) at both ends.
            const long double w = i0 (beta * std::sqrt (1.0L - std::pow (2.0L * i / m - 1.0L, 2.0L))) / i0 (beta);
            h[i] = sinc * cutoff * w;
        }
        return h;
    }

    /** Largest magnitude in dB of the filter's response at normalised frequencies
        (1 = Nyquist of the filter's rate) from f0 to f1. */
    double peakResponseDb (const std::vector<double>& h, double f0, double f1, int points)
    {
        double peak = 0;
        for (int k = 0; k <= points; ++k)
        {
            // Converts the normalised frequency to radians per sample, so 1 becomes pi. The
            // Fourier sum is then evaluated directly at points + 1 frequencies, both ends
            // included.
            const double w = pi * (f0 + (f1 - f0) * k / points);
            double re = 0, im = 0;
            for (std::size_t i = 0; i < h.size(); ++i)
            {
                re += h[i] * std::cos (w * static_cast<double> (i));
                im -= h[i] * std::sin (w * static_cast<double> (i));
            }
            peak = std::max (peak, std::hypot (re, im));
        }
        // The level is relative to a gain of 1, so callers first divide the taps by their sum; 0
        // dB then means the gain at zero frequency.
        return 20.0 * std::log10 (peak);
    }
}

TEST (CVNSRC, ErrorsCarryTheirMessages)
{
    EXPECT_EQ (errorOf ([] { CVNSRC<double> s; s.setup (7999, 512, 48000, 2); }), "CVNSRC: source Sr is out of bounds");
    EXPECT_EQ (errorOf ([] { CVNSRC<double> s; s.setup (48000, 512, 7999, 2); }), "CVNSRC: dest Sr is out of bounds");
    // Rates no whole-Hz arithmetic can hold, and a NaN, are out of bounds too.
    EXPECT_EQ (errorOf ([] { CVNSRC<double> s; s.setup (48000, 512, 1.0e12, 2); }), "CVNSRC: dest Sr is out of bounds");
    // A NaN makes every ordered comparison false, so the bounds check has to reject what is not
    // inside the range, not just what is below or above it.
    EXPECT_EQ (errorOf ([] { CVNSRC<float> s; s.setup (std::nan (""), 512, 48000, 2); }), "CVNSRC: source Sr is out of bounds");
    EXPECT_EQ (errorOf ([] { CVNSRC<float> s; s.setup (44100, 64, 88200, 1); s.setup (44100, 64, 88200, 1); }),
               "CVNSRC: can't call setup twice");
    EXPECT_EQ (errorOf ([] {
                   CVNSRC<float> s;
                   CVNAudioBuffer<float> a (1, 8), b (1, 32);
                   unsigned n = 0;
                   s.processSrc (a, 8, b, n);
               }),
               "CVNSRC: mSetupSuccess != true");
    EXPECT_EQ (errorOf ([] {
                   CVNSRC<float> s;
                   s.setup (44100, 8, 88200, 1);
                   CVNAudioBuffer<float> a (1, 16), b (1, 64);
                   unsigned n = 0;
                   // The buffer has room for 16 samples, but the limit is the 8 given to setup, so
                   // 9 is refused.
                   s.processSrc (a, 9, b, n);
               }),
               "CVNSRC: sourceLength is too big");
    // Before a setup, reset reports 1; after a successful one it reports 0.
    EXPECT_EQ (CVNSRC<double>().reset(), 1);
}

TEST (CVNSRC, QualityEightBelowTwentyKilohertzIsRefused)
{
    // Its 10 kHz pass edge lies above the Nyquist frequency there (the filter
    // length would come out negative).
    EXPECT_EQ (errorOf ([] { CVNSRC<double> s; s.setup (16000, 64, 32000, 1, 8); }),
               "CVNSRC: quality 8 needs both rates at 20000 Hz or above");
    CVNSRC<double> ok;
    EXPECT_EQ (ok.setup (44100, 64, 88200, 1, 8), 0);
    EXPECT_GT (ok.getFilterLength(), 1u);
}

TEST (CVNSRC, FractionalHostRateKeepsAnIntegerRatio)
{
    CVNSRC<double> s;
    // The destination rate is 88201.4, which would round to 88201 by itself. 44101 and 88201 share
    // no common factor, so a rational design would need a huge filter; keeping the factor of 2
    // gives 88202 and a short one.
    s.setup (44100.7, 256, 44100.7 * 2.0, 2);
    EXPECT_FALSE (s.isRational());
    EXPECT_EQ (s.getSourceRate(), 44101.0);
    EXPECT_EQ (s.getDestRate(), 88202.0);
    EXPECT_LT (s.getFilterLength(), 1000u);
}

TEST (CVNSRC, EqualRatesCopy)
{
    CVNSRC<float> s;
    s.setup (48000, 16, 48000, 2);
    EXPECT_EQ (s.getLatency(), 0.0);
    EXPECT_EQ (s.reset(), 0);
    // The converter is set up for two channels but receives one, so the single source channel must
    // reach both outputs.
    CVNAudioBuffer<float> mono (1, 16), out (2, 16);
    for (unsigned i = 0; i < 16; ++i)
        mono.channels[0][i] = static_cast<float> (i);
    unsigned n = 0;
    s.processSrc (mono, 16, out, n);
    EXPECT_EQ (n, 16u);
    EXPECT_EQ (out.channels[1][15], 15.0f);
}

TEST (CVNSRC, DesignOf44100To88200)
{
    CVNSRC<double> s;
    s.setup (44100, 256, 88200, 1);
    const double p = 40000.0 / 44100.0 * 0.9771;
    EXPECT_NEAR (p, 0.8862585034013606, 1e-15);
    // The cutoff is the midpoint between pass edge p and stop edge 1.02, halved because the filter
    // runs at twice the source rate: (1.02 + 0.88626) / 4 is about 0.4766.
    EXPECT_NEAR (s.getCutoff(), (1.02 + p) * 0.5 * 0.5, 1e-15);
    // A length of the form 4k + 1 is odd, so the filter has a centre tap.
    EXPECT_EQ (s.getFilterLength() % 4, 1u);
    // Kaiser's formula for beta with an attenuation of 132 dB: 123.3 * 0.1102 is about 13.588.
    EXPECT_NEAR (s.getBeta(), (132.0 - 8.7) * 0.1102, 1e-12);

    // The taps (stored reversed, normalised to gain 2) are the windowed sinc.
    const auto ref = referenceTaps (s.getFilterLength(), s.getCutoff(), s.getBeta());
    long double sum = 0;
    for (auto v : ref)
        sum += v;
    const auto& taps = s.getTaps();
    // Index length - 1 - i undoes the reversed storage. Scaling by 2 / sum gives the taps a total
    // of 2, which makes up for the level lost when a zero is placed between source samples.
    for (unsigned i = 0; i < s.getFilterLength(); ++i)
        ASSERT_NEAR (taps[s.getFilterLength() - 1 - i], static_cast<double> (ref[i] * 2.0L / sum), 1e-13) << i;

    // First block of n gives 2n.
    CVNAudioBuffer<float> in (1, 256), out (1, s.getDestCapacity());
    unsigned produced = 0;
    s.processSrc (in, 100, out, produced);
    EXPECT_EQ (produced, 200u);
    // An empty block is valid and must overwrite the previous count of 200 with 0.
    s.processSrc (in, 0, out, produced);
    EXPECT_EQ (produced, 0u);
}

TEST (CVNSRC, MeasuredStopBandMeetsTheQuality)
{
    struct Case { double from, to; int quality; };
    for (const auto c : { Case { 44100, 88200, 0 }, Case { 48000, 96000, 0 }, Case { 96000, 48000, 2 }, Case { 44100, 48000, 0 } })
    {
        CVNSRC<double> s;
        s.setup (c.from, 64, c.to, 1, c.quality);
        std::vector<double> h (s.getTaps().begin(), s.getTaps().end());
        double sum = 0;
        for (double v : h)
            sum += v;
        for (double& v : h)
            v /= sum;
        // Ratio of the filter's rate to the lower of the two stream rates. 44100 to 48000 has L =
        // 160 and M = 147, so the lower Nyquist frequency sits at 1 / 160 of the filter's; the
        // factor-of-2 cases give 1 / 2.
        const double grid = s.isRational() ? std::max (s.getL(), s.getM()) : std::max (c.to / c.from, c.from / c.to);
        const double stopEdge = (c.quality == 0 ? 1.02 : 1.02) / grid;
        // The scan covers one octave above the stop edge, capped at the filter's own Nyquist
        // frequency: for a grid of 2 it runs from 0.51 to 1.0.
        const double stop = peakResponseDb (h, stopEdge, std::min (1.0, stopEdge * 2.0), 400);
        EXPECT_LT (stop, -s.getAttenuation() + 3.0) << c.from << " -> " << c.to;
        const double passRipple = peakResponseDb (h, 0.0, 0.8 / grid, 200);
        EXPECT_LT (std::abs (passRipple), 1e-4) << c.from << " -> " << c.to;
    }
}

TEST (CVNSRC, SineComesOutDelayedByTheReportedLatency)
{
    // Quality 0 upsamples by polyphase filtering, quality 4 (a longer filter)
    // through the FFT convolver.
    for (const int quality : { 0, 4 })
    for (const auto& rp : ratePairs)
    {
        CVNSRC<double> s;
        const unsigned maxBlock = 512;
        s.setup (rp.from, maxBlock, rp.to, 1, quality);
        const double f = 1000.0;
        std::vector<float> in (static_cast<std::size_t> (rp.from * 0.25));
        for (std::size_t i = 0; i < in.size(); ++i)
            in[i] = static_cast<float> (0.5 * std::sin (2.0 * pi * f * static_cast<double> (i) / rp.from));

        const auto out = run (s, in, { maxBlock }, maxBlock);
        const double latency = s.getLatency();
        // Skips the start-up part, where the filter still sees the silence before the sine. A
        // rational filter's length is counted at L times the source rate, hence the division by L.
        const auto skip = static_cast<std::size_t> (latency + 3 * s.getFilterLength() / (s.isRational() ? s.getL() : 1));
        double worst = 0;
        std::size_t checked = 0;
        for (std::size_t o = skip; o < out.size(); ++o)
        {
            // Output sample o shows the input as it was latency samples earlier, so the delay is
            // removed before converting to seconds at the destination rate.
            const double t = (static_cast<double> (o) - latency) / rp.to;
            worst = std::max (worst, std::abs (out[o] - 0.5 * std::sin (2.0 * pi * f * t)));
            ++checked;
        }
        // Without this, a skip longer than the output would leave worst at 0 and the test would
        // pass having compared nothing.
        EXPECT_GT (checked, 1000u);
        EXPECT_LT (worst, 2e-6) << rp.from << " -> " << rp.to << " quality " << quality << " latency " << latency;
    }
}

TEST (CVNSRC, ImpulseLandsAtTheReportedLatency)
{
    for (const auto& rp : ratePairs)
    {
        CVNSRC<double> s;
        s.setup (rp.from, 256, rp.to, 1);
        std::vector<float> in (8192, 0.0f);
        in[0] = 1.0f;
        const auto out = run (s, in, { 256 }, 256);
        // Energy centre of the (symmetric) response.
        double e = 0, et = 0;
        for (std::size_t i = 0; i < out.size(); ++i)
        {
            // Squared samples act as weights, so et / e is a mean position. It can fall between
            // samples, as equal energy at 10 and 11 gives 10.5, which suits the fractional latency
            // of the rational ratios.
            e += static_cast<double> (out[i]) * out[i];
            et += static_cast<double> (i) * out[i] * out[i];
        }
        EXPECT_NEAR (et / e, s.getLatency(), 0.02) << rp.from << " -> " << rp.to;
        if (! s.isRational())
        {
            const auto peak = std::max_element (out.begin(), out.end(),
                                                [] (float a, float b) { return std::abs (a) < std::abs (b); }) - out.begin();
            // With a whole-number ratio the latency is a whole count of output samples, so the
            // largest sample must sit exactly on it.
            EXPECT_EQ (static_cast<double> (peak), s.getLatency()) << rp.from << " -> " << rp.to;
        }
    }
}

TEST (CVNSRC, OutputDoesNotDependOnTheBlockSplit)
{
    std::mt19937 gen (9);
    std::uniform_real_distribution<float> d (-1, 1);
    std::vector<float> in (20000);
    for (auto& x : in)
        x = d (gen);

    for (const auto& rp : ratePairs)
        for (bool useFloat : { false, true })
        {
            const unsigned maxBlock = 700;
            std::vector<float> whole, split;
            if (useFloat)
            {
                // Quality 3 takes the FFT route when upsampling.
                CVNSRC<float> a, b;
                a.setup (rp.from, maxBlock, rp.to, 1, 3);
                b.setup (rp.from, maxBlock, rp.to, 1, 3);
                whole = run (a, in, { maxBlock }, maxBlock);
                // The sizes mix single samples, odd counts and the full 700, so block boundaries
                // fall at many different filter positions. None may exceed maxBlock.
                split = run (b, in, { 1, 700, 13, 64, 3, 511, 2, 699 }, maxBlock);
            }
            else
            {
                CVNSRC<double> a, b;
                a.setup (rp.from, maxBlock, rp.to, 1);
                b.setup (rp.from, maxBlock, rp.to, 1);
                whole = run (a, in, { maxBlock }, maxBlock);
                split = run (b, in, { 1, 700, 13, 64, 3, 511, 2, 699 }, maxBlock);
            }
            // The sizes must match before the loop indexes split by whole's length, so this has to
            // stop the test on failure.
            ASSERT_EQ (whole.size(), split.size()) << rp.from << " -> " << rp.to;
            for (std::size_t i = 0; i < whole.size(); ++i)
                ASSERT_NEAR (whole[i], split[i], 2e-6f) << rp.from << " -> " << rp.to << " at " << i;
        }
}

TEST (CVNSRC, RationalCountsFollowTheRatioAcrossTheCounterWrap)
{
    CVNSRC<float> s;
    // Dividing both rates by their common factor 300 gives 160 and 147. A block of 441 is three
    // times 147 and so corresponds to 480 output samples.
    s.setup (44100, 441, 48000, 2);
    EXPECT_TRUE (s.isRational());
    EXPECT_EQ (s.getL(), 160u);
    EXPECT_EQ (s.getM(), 147u);

    // Three seconds of a sine: the positions wrap each second without a glitch.
    const double f = 997.0;
    std::vector<float> in (44100 * 3);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float> (0.5 * std::sin (2.0 * pi * f * static_cast<double> (i) / 44100.0));
    const auto out = run (s, in, { 441 }, 441);
    // 132300 input samples * 160 / 147 is 144000, three seconds at 48000 Hz; the check below
    // allows 3 samples for the position at which the stream stops.
    const double expected = static_cast<double> (in.size()) * 160.0 / 147.0;
    EXPECT_NEAR (static_cast<double> (out.size()), expected, 3.0);
    double worst = 0;
    for (std::size_t o = 2000; o < out.size(); ++o)
    {
        const double t = (static_cast<double> (o) - s.getLatency()) / 48000.0;
        worst = std::max (worst, std::abs (out[o] - 0.5 * std::sin (2.0 * pi * f * t)));
    }
    EXPECT_LT (worst, 1e-5);
}

TEST (CVNSRC, DownsamplingTakesOddBlocksUpToTheMaximum)
{
    CVNSRC<float> s;
    s.setup (96000, 64, 48000, 2);
    CVNAudioBuffer<float> in (2, 64), out (2, s.getDestCapacity());
    unsigned n = 0;
    // At a ratio of 2:1 an odd block leaves half an output step over, so the count for the next
    // block depends on those before it. The capacity reported after setup has to cover either
    // outcome.
    for (unsigned block : { 63u, 64u, 1u, 64u, 63u, 64u })
        EXPECT_NO_THROW (s.processSrc (in, block, out, n)) << block;
}

TEST (CVNSRC, SidechainSilenceGivesZerosOnlyOnceTheFifoIsSilent)
{
    CVNSRC<float> s;
    s.setup (48000, 64, 96000, 1);
    CVNAudioBuffer<float> in (1, 64), out (1, s.getDestCapacity());
    unsigned n = 0;
    in.channels[0][10] = 1.0f;
    s.processSrc (in, 64, out, n);
    // From here on the input is silent, so a non-zero output can come only from the impulse still
    // inside the converter.
    in.channels[0][10] = 0.0f;

    bool sawRinging = false, sawZeros = false;
    for (int block = 0; block < 20; ++block)
    {
        s.processSrc (in, 64, out, n);
        bool allZero = true;
        for (unsigned i = 0; i < n; ++i)
            allZero = allZero && out.channels[0][i] == 0.0f;
        if (! allZero)
        {
            // Once a block is all zeros, later ones must be too; a non-zero block afterwards would
            // mean the tail had been cut short and then resumed.
            EXPECT_FALSE (sawZeros) << "ringing after the shortcut started";
            sawRinging = true;
        }
        else
            sawZeros = true;
    }
    // Both phases must occur: without the first, a converter that dropped the tail at once would
    // pass, and without the second, one that never fell silent would.
    EXPECT_TRUE (sawRinging);
    EXPECT_TRUE (sawZeros);
}

TEST (CVNSRC, ResetRestartsTheStream)
{
    CVNSRC<double> s;
    s.setup (44100, 128, 48000, 1);
    std::vector<float> in (3000);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float> (std::sin (0.01 * static_cast<double> (i)));
    const auto first = run (s, in, { 128 }, 128);
    EXPECT_EQ (s.reset(), 0);
    const auto second = run (s, in, { 128 }, 128);
    ASSERT_EQ (first.size(), second.size());
    // Exact equality is possible because both runs use the same block sizes and hence the same
    // arithmetic; any state left over by reset would show as a difference.
    for (std::size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ (first[i], second[i]);
}

TEST (CVNSRC, MinimumPhaseKeepsTheMagnitudeWithoutTheDelay)
{
    CVNSRC<double> lin, minimum;
    lin.setup (48000, 256, 96000, 1, 4);
    minimum.setup (48000, 256, 96000, 1, 4, 1);
    EXPECT_EQ (minimum.getLatency(), 0.0);
    EXPECT_NEAR (minimum.getAttenuation(), 198.0, 1e-12);

    std::vector<float> in (4096, 0.0f);
    in[0] = 1.0f;
    const auto out = run (minimum, in, { 256 }, 256);
    const auto peak = std::max_element (out.begin(), out.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }) - out.begin();
    // A minimum-phase response has its energy near the start, so the peak must come within the
    // first quarter of the linear-phase filter's delay.
    EXPECT_LT (peak, static_cast<long> (lin.getLatency() / 4));

    std::vector<double> h (minimum.getTaps().begin(), minimum.getTaps().end());
    double sum = 0;
    for (double v : h)
        sum += v;
    for (double& v : h)
        v /= sum;
    // peakResponseDb uses only the magnitude, so it works for this asymmetric filter too. At 96000
    // Hz the pass range ends at 19200 Hz and the stop range below begins at 24240 Hz.
    EXPECT_LT (std::abs (peakResponseDb (h, 0.0, 0.4, 100)), 1e-3);
    EXPECT_LT (peakResponseDb (h, 1.01 / 2.0, 1.0, 200), -150.0);
}

TEST (CVNSRCPair, RoundTripLatencyIsWhatItReports)
{
    CVNSRCPair pair (128, 48000, 1, 2, 0);
    // The middle buffer takes its size from the up converter's capacity, since that converter
    // writes it and the down converter reads it.
    CVNAudioBuffer<float> in (1, 128), mid (1, pair.up.getDestCapacity()), out (1, pair.down.getDestCapacity());
    std::vector<float> result;
    for (int block = 0; block < 16; ++block)
    {
        in.clear (128);
        if (block == 0)
            in.channels[0][0] = 1.0f;
        unsigned m = 0, k = 0;
        pair.up.processSrc (in, 128, mid, m);
        // The down converter must be given m, the count just produced, and not a fixed multiple of
        // the block size.
        pair.down.processSrc (mid, m, out, k);
        result.insert (result.end(), out.channels[0], out.channels[0] + k);
    }
    const auto peak = std::max_element (result.begin(), result.end()) - result.begin();
    EXPECT_EQ (static_cast<unsigned> (peak), pair.latency);
}

TEST (CVNSRC, FloatPolyphaseUpsamplingKeepsEveryPhaseInPlace)
{
    // The short quality-8 filters upsample by polyphase sub-filters; the float converter
    // interleaves its phase outputs in groups of four phases (factors 4, 8 and 16, the
    // saturation's) or two at a time, the double one two at a time for a factor of 2 and
    // sample by sample otherwise.
    // Both follow a delayed sine, and agree to float rounding, whatever the block split.
    for (const unsigned factor : { 2u, 3u, 4u, 8u, 16u })
    {
        // 96000 Hz is above the 20000 Hz that quality 8 requires; the highest destination, at
        // factor 16, is 1536000 Hz.
        const double from = 96000.0, to = from * factor;
        const unsigned maxBlock = 300;
        CVNSRC<float> f;
        CVNSRC<double> d;
        f.setup (from, maxBlock, to, 1, 8);
        d.setup (from, maxBlock, to, 1, 8);
        std::vector<float> in (9000);
        for (std::size_t i = 0; i < in.size(); ++i)
            in[i] = static_cast<float> (0.5 * std::sin (2.0 * pi * 1000.0 * static_cast<double> (i) / from));
        // The float run uses uneven blocks and the double run even ones, so the comparison below
        // covers sample type and block split together.
        const auto a = run (f, in, { 300, 7, 129, 1, 64, 250 }, maxBlock);
        const auto b = run (d, in, { 300 }, maxBlock);
        ASSERT_EQ (a.size(), b.size()) << factor;
        ASSERT_GT (a.size(), 8000u * factor);
        const double latency = f.getLatency();
        for (std::size_t o = 0; o < a.size(); ++o)
        {
            ASSERT_NEAR (a[o], b[o], 2e-6f) << factor << " at " << o;
            // The sine is compared only after the latency and two filter lengths have passed; the
            // float and double outputs are compared from the first sample.
            if (o > static_cast<std::size_t> (latency) + 2 * f.getFilterLength())
            {
                const double t = (static_cast<double> (o) - latency) / to;
                ASSERT_NEAR (a[o], 0.5 * std::sin (2.0 * pi * 1000.0 * t), 1e-4) << factor << " at " << o;
            }
        }
    }
}

// The saturation stage's quality-8 pairs: the latency they report is where an impulse
// comes back (band-limited to 10 kHz, so well below 1).
TEST (CVNSRCPair, QualityEightPairsReportTheImpulsesDelay)
{
    struct Case { double rate; unsigned factor; };
    // The last three cases all reach 768000 Hz between the two converters, and the first reaches
    // 705600 Hz.
    for (const auto& c : { Case { 44100, 16 }, Case { 48000, 16 }, Case { 96000, 8 }, Case { 192000, 4 } })
    {
        for (unsigned offset : { 0u, 37u })
        {
            const unsigned block = 256;
            CVNSRCPair pair (block, c.rate, 1, c.factor, 8);
            CVNAudioBuffer<float> in (1, block), mid (1, pair.up.getDestCapacity()), out (1, pair.down.getDestCapacity());
            std::vector<float> result;
            for (int b = 0; b < 12; ++b)
            {
                in.clear (block);
                // The impulse goes into the second block, so the pair has already processed one
                // silent block. Offset 37 moves it away from the block's edge.
                if (b == 1)
                    in.channels[0][offset] = 1.0f;
                unsigned m = 0, k = 0;
                pair.up.processSrc (in, block, mid, m);
                pair.down.processSrc (mid, m, out, k);
                // The pair must return exactly one block for each block sent, or positions in
                // result would no longer line up with input positions.
                ASSERT_EQ (k, block);
                result.insert (result.end(), out.channels[0], out.channels[0] + k);
            }
            const auto peak = std::max_element (result.begin(), result.end()) - result.begin();
            // Subtracting the impulse's own position leaves the delay: with offset 37 it was sent
            // at 256 + 37 = 293. A peak earlier than that would wrap to a huge unsigned value and
            // fail.
            EXPECT_EQ (unsigned (peak) - block - offset, pair.latency) << c.rate << " x" << c.factor;
        }
    }
}
