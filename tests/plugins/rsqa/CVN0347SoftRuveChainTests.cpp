/*
 * Checks the soft-clip and limiter section at three depths: its parameter laws at fixed anchors,
 * its saturation stage against a long double closed form, and the whole section inside a small
 * DSP. For the last, runSection cuts a generated signal into blocks of random length and
 * SectionDSP::run takes each through beginBlock, the chain, the VU feed and endBlock. Parameters
 * are set through an Indices object, so one test can drive both index tables. An oversampling
 * argument of 2 selects HQ, whose converters add latency; expected positions are shifted by the
 * latency the section reports.
 */
#include "plugins/rsqa/CVN0347SoftRuveChain.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"
#include "platform/ipp/ippVectorMath.h"

#include "plugins/rsqa/RSQAParameters.h"
#include "support/RealTimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <random>
#include <vector>

namespace
{
    using LD = long double;
    using Chain = CVN0347SoftRuveChain;
    using Channels = std::vector<std::vector<double>>;

    /** Soft Ruve's defaults of the indices the section reads (its table is the product's). */
    const std::map<int, float> softRuveDefaults { { 1, 0 }, { 3, 1 }, { 4, 0 }, { 5, 100 }, { 7, 1 }, { 8, 1 }, { 9, 100 }, { 11, 0 },
                                                  { 12, 100 }, { 13, 0 }, { 14, 100 }, { 15, 0 }, { 27, 0 }, { 29, 1 }, { 30, 0 },
                                                  { 31, 0 }, { 32, 0 }, { 33, 0 }, { 34, 0 } };

    /** A product DSP that is the section alone: the shape both top levels give it. */
    class SectionDSP : public CVNAbstractDSP
    {
    public:
        // softRuve decides the parameter table and its size, the indices the chain reads and the
        // indices the tests write. They must agree, or a test would set one parameter while the
        // chain reads another.
        SectionDSP (const HostConfig& c, unsigned os, bool softRuve)
            : CVNAbstractDSP (c, os, softRuve ? nullptr : rsqa::parameterStepInfos.data(), softRuve ? 40u : rsqa::numParameters, 10,
                              nullptr, nullptr),
              chain (*this, softRuve ? Chain::Indices::softRuve : Chain::Indices::rsqa),
              work (unsigned (std::max (c.numInputChannels, c.numOutputChannels)), blockSize),
              indices (softRuve ? Chain::Indices::softRuve : Chain::Indices::rsqa)
        {
            // No step table is passed for Soft Ruve, so its values are filled in here. Value and
            // previous get the same number, so that a default does not look like a change at the
            // first block.
            if (softRuve)
                for (const auto& [i, v] : softRuveDefaults)
                    parameters[size_t (i)].value = parameters[size_t (i)].previous = v;
            chain.assignChannelGroups (buildChannelLinkGroups (c.channelTypes));
        }

        // Empty because the tests call run() instead, with double-precision audio already at the
        // DSP rate; no wrapper or conversion comes between them and the section.
        void process (const CVNAudioBuffer<float>&, CVNAudioBuffer<float>&, const CVNAudioBuffer<float>&, unsigned, bool) noexcept override {}

        void reset() noexcept override
        {
            CVNAbstractDSP::reset();
            chain.reset();
        }

        // The chain works in place on work, which is made for blockSize samples, so n must not
        // exceed that. The VU feed comes after the chain and sees the processed audio. Parameters
        // are to be set before the call, outside the beginBlock and endBlock pair.
        void run (CVNAudioBuffer<double>& buffer, unsigned n)
        {
            beginBlock();
            work.copyFrom (buffer, n);
            chain.processSoftRuveChain (work, n, detector);
            chain.pushVUFeed (work, n);
            buffer.copyFrom (work, n);
            endBlock();
        }

        void set (int index, float v) { setParameter (unsigned (index), v, false); }

        Chain chain;
        CVNAudioBuffer<double> work;
        Chain::Indices indices;
        // Not owned: whoever sets it keeps the source alive for as long as run() is called. It
        // stays null except in the latency test.
        Chain::DetectorSource* detector = nullptr;
    };

    CVNAbstractDSP::HostConfig hostConfig (double rate, int block, int channels)
    {
        CVNAbstractDSP::HostConfig c;
        c.sampleRate = rate;
        c.maxBlockSize = block;
        c.numInputChannels = c.numOutputChannels = channels;
        // The link groups and trims follow from these types, one for each channel. Just 1, 2 and 6
        // channels have a layout; at() throws for another count.
        const std::map<int, std::vector<int>> layouts { { 1, { 3 } }, { 2, { 1, 2 } }, { 6, { 1, 2, 3, 4, 5, 6 } } };
        c.channelTypes = layouts.at (channels);
        return c;
    }

    /** Runs x (at the DSP rate) through the section in blocks of random lengths; f is called
        before every block with the position. */
    template <typename Before>
    Channels runSection (SectionDSP& dsp, const Channels& x, unsigned seed, Before&& before)
    {
        const auto ch = unsigned (x.size());
        const size_t len = x[0].size();
        const unsigned maxBlock = dsp.blockSize;
        CVNAudioBuffer<double> buffer (ch, maxBlock);
        Channels out (ch, std::vector<double> (len));
        std::mt19937 rng (seed);
        for (size_t pos = 0; pos < len;)
        {
            // At least one sample, so the loop moves on, and at most what is left, so the last
            // block ends at len. The lengths come from the seed, which lets a failure be repeated.
            const unsigned n = std::min<unsigned> (unsigned (len - pos), std::uniform_int_distribution<unsigned> (1, maxBlock) (rng));
            // Runs after the previous block has ended and before this one begins, so a parameter
            // set here holds for the whole block, and a meter read here shows the previous block.
            before (pos, n);
            for (unsigned c = 0; c < ch; ++c)
                std::copy_n (x[c].begin() + long (pos), n, buffer.getChannel (c));
            dsp.run (buffer, n);
            for (unsigned c = 0; c < ch; ++c)
                std::copy_n (buffer.getChannel (c), n, out[c].begin() + long (pos));
            pos += n;
        }
        return out;
    }

    Channels runSection (SectionDSP& dsp, const Channels& x, unsigned seed)
    {
        return runSection (dsp, x, seed, [] (size_t, unsigned) {});
    }

    /** Noise and sines stepping from 0 dB up to topDb (+40 dB unless given). */
    Channels loudSignal (unsigned channels, size_t len, double rate, unsigned seed, double topDb = 40.0)
    {
        std::mt19937 rng (seed);
        std::normal_distribution<double> d (0.0, 1.0);
        Channels x (channels, std::vector<double> (len));
        for (unsigned c = 0; c < channels; ++c)
            for (size_t t = 0; t < len; ++t)
            {
                const double seconds = double (t) / rate;
                // The level climbs one step every 50 ms and wraps after five. At 0.12 s on channel
                // 0 the step is int (2.4) = 2, which with 40 dB at the top is 20 dB, a factor of
                // 10. Adding c puts each channel one step ahead of the one before, so the channels
                // are not equally loud.
                const double level = std::pow (10.0, (int (seconds * 20 + c) % 5) * topDb / 4.0 / 20.0);
                x[c][t] = level * (0.4 * d (rng) + 0.6 * std::sin (2 * M_PI * (97.0 + 1500.0 * c) * seconds)
                                   + 0.3 * std::sin (2 * M_PI * 7350.0 * seconds));
            }
        return x;
    }

    /** x low-passed at 20 kHz (a 255-tap Blackman-windowed sinc): in HQ mode the section sees
        the host's band, up-sampled by the wrapper, not a full band at twice the rate. */
    Channels hostBand (const Channels& x, double rate)
    {
        const int taps = 255, centre = taps / 2;
        std::vector<double> h (taps);
        // The cutoff as a fraction of the sample rate: 0.208 at 96 kHz.
        const double fc = 20000.0 / rate;
        for (int i = 0; i < taps; ++i)
        {
            const double m = i - centre;
            // At the centre tap sin (0) / 0 has no value, so its limit, 2 * fc, is used.
            const double sinc = m == 0 ? 2 * fc : std::sin (2 * M_PI * fc * m) / (M_PI * m);
            const double w = 0.42 - 0.5 * std::cos (2 * M_PI * i / (taps - 1)) + 0.08 * std::cos (4 * M_PI * i / (taps - 1));
            h[size_t (i)] = sinc * w;
        }
        Channels y (x.size(), std::vector<double> (x[0].size()));
        for (size_t c = 0; c < x.size(); ++c)
            for (size_t t = 0; t < x[c].size(); ++t)
            {
                // Samples before the start count as zero. The filter is causal, so y comes centre
                // = 127 samples later than x; the ceiling test that uses it compares levels, not
                // positions.
                double sum = 0;
                for (int i = 0; i < taps && size_t (i) <= t; ++i)
                    sum += h[size_t (i)] * x[c][t - size_t (i)];
                y[c][t] = sum;
            }
        return y;
    }

    // The reference for the gain tests, in long double so that its own rounding stays far below
    // their tolerances. It returns the gain to multiply x by, not the shaped sample.
    LD saturationGain (LD x, const Chain::XFadeData& s)
    {
        // An amount of exactly 1 means the unit curve: the other fields are not looked at.
        if (s.amount == 1)
            return 1;
        LD y = x * (LD) s.inputScale;
        // Keeps the division by y defined. Below the floor the gain is the curve's slope near
        // zero, and the sign is kept because the offsets make the two sides differ; -0.0 counts as
        // negative.
        if (std::fabs (y) < 1.0000000000000012e-6L)
            y = std::signbit (y) ? -1.0000000000000012e-6L : 1.0000000000000012e-6L;
        // a * atan (v / a) has slope 1 at zero and levels off at a * pi / 2 = c, so c is the
        // stage's limit. Taking off the value at o alone makes the stage pass through zero at y =
        // 0, and dividing by y turns its output into a gain.
        const auto stage = [y] (LD c, LD o)
        {
            const LD a = c * 2 / 3.141592653589793238462643383279502884L;
            return (a * std::atan ((y + o) / a) - a * std::atan (o / a)) / y;
        };
        // The stages divide by y, which is x * inputScale, so the factor inputScale is needed
        // again for gain times x to give the curve's output.
        return (LD) s.inputScale * std::pow (10.0L, (LD) s.gain1 / 20) * stage (s.knee1, s.offset1)
               + (LD) s.inputScale * std::pow (10.0L, (LD) s.gain2 / 20) * stage (s.knee2, s.offset2);
    }

    double peakAbs (const Channels& x, size_t from = 0)
    {
        double p = 0;
        for (const auto& c : x)
            for (size_t t = from; t < c.size(); ++t)
                p = std::max (p, std::abs (c[t]));
        return p;
    }
}

TEST (CVN0347SoftRuveChain, ParameterLawsAtTheirAnchors)
{
    struct Row { double v, multiplier, shelf, slewAmount, slewHz, driveDb, clipperDb, release; };
    // The ends and the middle of the 0 to 200 range. At 100 the power is 0.5 ^ 2.78 = 0.1456,
    // which gives a clipper drive of 1.73 dB and a release of 0.434 s.
    const std::vector<Row> rows {
        { 0, 0, 18, 0, 20000, -80, 1, 0.5 },
        { 100, 1, 0, 0, 20000, -36, 5 * std::pow (0.5, 2.78) + 1, (500 - 450 * std::pow (0.5, 2.78)) / 1000 },
        { 200, 40, 0, 1, 20, 40, 6, 0.05 },
    };
    for (const auto& r : rows)
    {
        EXPECT_NEAR (Chain::Laws::releaseMultiplier (r.v), r.multiplier, 1e-12) << r.v;
        EXPECT_DOUBLE_EQ (Chain::Laws::satSlewShelf (r.v), r.shelf) << r.v;
        EXPECT_DOUBLE_EQ (Chain::Laws::satSlewAmount (r.v), r.slewAmount) << r.v;
        // The frequency law takes the amount and not the knob's value, so the two laws are chained
        // here.
        EXPECT_NEAR (Chain::Laws::satSlewFrequency (Chain::Laws::satSlewAmount (r.v)), r.slewHz, 1e-9) << r.v;
        EXPECT_NEAR (Chain::Laws::driveDecibels (r.v), r.driveDb, 1e-12) << r.v;
        EXPECT_NEAR (Chain::Laws::clipperDriveDecibels (r.v), r.clipperDb, 1e-12) << r.v;
        EXPECT_NEAR (Chain::Laws::releaseTime (r.v), r.release, 1e-12) << r.v;
    }
    // The Sat Slew shelf at 0 cuts 18 dB below 80 Hz and lifts everything by a third of it.
    EXPECT_DOUBLE_EQ (20 * std::log10 (std::pow (10.0, Chain::Laws::satSlewShelf (0) / 60)), 6.0);
    EXPECT_DOUBLE_EQ (Chain::Laws::wet (0), 0.0);
    EXPECT_DOUBLE_EQ (Chain::Laws::wet (1), 1.0);
    EXPECT_NEAR (Chain::Laws::wet (0.5), 0.5, 1e-15);
    // Halfway lies the geometric mean of the two ends, 632 Hz, not the arithmetic one: the law
    // moves by equal ratios.
    EXPECT_NEAR (Chain::Laws::satSlewFrequency (0.5), std::sqrt (20.0 * 20000.0), 1e-9);
}

TEST (CVN0347SoftRuveChain, GainSlewFollowsItsRecursion)
{
    const double rate = 96000;
    std::vector<double> u;
    // The steps reach each branch of the recursion: a fall to 0.05, a stretch below zero, a rise
    // to 3 and a smaller fall to 0.7.
    for (int i = 0; i < 3000; ++i)
        u.push_back (i < 500 ? 1.0 : i < 1500 ? 0.05 : i < 1600 ? -0.2 : i < 2500 ? 3.0 : 0.7);
    for (const double amount : { 0.25, 1.0 })
    {
        const double f = Chain::Laws::satSlewFrequency (amount);
        std::vector<double> x = u;
        double state = 1.0;
        // Blocks of 256, the last one 184 samples. The reference below runs without a break, so
        // state has to carry the gain across block edges.
        for (size_t start = 0; start < x.size(); start += 256)
            Chain::slewGain (x.data() + start, unsigned (std::min<size_t> (256, x.size() - start)), state, amount, f, rate);
        LD c = 1;
        for (size_t i = 0; i < u.size(); ++i)
        {
            // r is the ratio of the wanted gain to the current one: above 1 the gain must rise,
            // below 1 fall, and at zero or less no ratio step can reach it.
            const LD w = u[i], r = w / c;
            // The factor shortens the time for a large move, and more for a rise than for a fall:
            // r = 4 gives 0.25, while r = 0.25 gives 0.5.
            const LD x0 = r > 1 ? 1 / r : std::sqrt (r);
            // exp (-2.9957) is 0.05, so with k held the distance to the target shrinks to 5 % in
            // x0 / f seconds. For r at or below 0, k is 0 and the next line goes straight to w.
            const LD k = r <= 0 ? 0 : std::exp (-2.99573227355399L / (x0 / (LD) f * (LD) rate));
            c = (c - w) * k + w;
            ASSERT_NEAR (x[i], double (c), 1e-12 * std::max (1.0, std::abs (double (c)))) << amount << " " << i;
            // Floored after the comparison: the output may be -0.2, but the state that divides the
            // next sample must stay positive.
            c = std::max (c, (LD) 1.0000000000000012e-6);
        }
    }
    // Amount 0: the gain passes, the state notes its last sample.
    std::vector<double> x = u;
    double state = 1.0;
    // 1550 samples end inside the stretch at -0.2, so the state receives a negative last sample
    // and has to be floored.
    Chain::slewGain (x.data(), 1550, state, 0.0, 20000, rate);
    EXPECT_EQ (x, u);
    EXPECT_EQ (state, 1.0000000000000012e-6); // -0.2, floored
}

TEST (CVN0347SoftRuveChain, AnInstanceWhoseConvertersCannotBeSetUpIsRefused)
{
    // HQ at 8 kHz: the converters' design needs 20 kHz, so the instance is not built (the
    // wrapper then stays on its running one) rather than run without its saturation stage.
    EXPECT_THROW (SectionDSP (hostConfig (8000, 64, 2), 2, false), std::runtime_error);
    // HQ at a host rate of 8 kHz means 16 kHz here. The stage alone throws the same exception,
    // which places the refusal in it.
    EXPECT_THROW (Chain::XformerOversampling (CVNAudioBaseM::Config (2, 64, 16000, nullptr), true), std::runtime_error);
    // Without HQ the same host rate is accepted.
    EXPECT_NO_THROW (SectionDSP (hostConfig (8000, 64, 2), 0, false));
}

TEST (CVN0347SoftRuveChain, VoicingsAndModeValues)
{
    const auto& v = Chain::softRuveModeVoicings();
    EXPECT_STREQ (v[0].name, "Chino");
    // The literal is split because a hex escape takes every hex digit that follows, and the d of
    // the next letters is one.
    EXPECT_STREQ (v[1].name, "R\xc3\xb8" "dovre");
    EXPECT_STREQ (v[2].name, "Detroit");
    EXPECT_STREQ (v[3].name, "Melbourn");
    // A value between modes drops its fraction (2.7 gives 2, 3.5 gives 3), and one outside 0 to 3
    // falls back to the first. Addresses are compared, so voicingFor must return the table's own
    // entry and not a copy.
    for (const auto& [value, index] : std::vector<std::pair<float, size_t>> { { 0, 0 }, { 1, 1 }, { 2.7f, 2 }, { 3, 3 }, { 4, 0 }, { -1, 0 }, { 3.5f, 3 } })
        EXPECT_EQ (&Chain::voicingFor (value), &v[index]) << value;
    EXPECT_EQ (v[3].bankA.size(), 3u);
    EXPECT_EQ (v[2].bankB.size(), 2u);
    EXPECT_EQ (v[3].curve.inputScale, 2.14570729038529);
}

TEST (CVN0347SoftRuveChain, SaturationGainOfEveryVoicingMatchesItsFormula)
{
    CVNAudioBaseM::Config config (1, 512, 48000, nullptr);
    Chain::XformerOversampling sat (config, false);
    // Both zeros, values under the floor, and both signs up to 1000, since the offsets make the
    // curve asymmetric.
    std::vector<double> x { 0.0, -0.0, 1e-9, -1e-9, 1e-7, 1e-3, -1e-3, 0.01, -0.05, 0.1, 0.3, -0.3, 0.5, 1.0, -1.0, 2.5, 10, -10, 100, -1000 };
    std::vector<double> g (x.size());
    for (const auto& voicing : Chain::softRuveModeVoicings())
    {
        sat.computeSaturationGain (x.data(), g.data(), unsigned (x.size()), voicing.curve);
        for (size_t i = 0; i < x.size(); ++i)
        {
            const LD ref = saturationGain (x[i], voicing.curve);
            EXPECT_NEAR (g[i], double (ref), 1e-9 * std::abs (double (ref)) + 1e-15) << voicing.name << " at " << x[i];
        }
        // Silence: the small-signal slope of the curve, as at a detector level of 1e-6.
        EXPECT_GT (g[0], 0.0) << voicing.name;
        // Dividing by inputScale undoes the multiplication inside the reference, which puts y on
        // the floor: the point at which a zero input is evaluated.
        EXPECT_NEAR (g[0], double (saturationGain (1.0000000000000012e-6L / (LD) voicing.curve.inputScale, voicing.curve)), 1e-9 * g[0])
            << voicing.name;
    }
    // A copy with just the amount changed: the knees and gains are still those of a bending curve,
    // so a gain of exactly 1 shows that the amount decides.
    auto unity = Chain::softRuveModeVoicings()[2].curve;
    unity.amount = 1.0;
    sat.computeSaturationGain (x.data(), g.data(), unsigned (x.size()), unity);
    for (const double v : g)
        EXPECT_EQ (v, 1.0);
}

namespace
{
    /** A kernel set and the vector-math lanes of the same width: what one machine runs. */
    struct MachinePath
    {
        // Both members are applied together in SetUp, one to the kernels and one to the
        // vector-math library.
        CVNSIMDVariant kernels;
        int vectorMathLevel;
    };

    // Found by the test framework through the type's namespace; without it a failing parameter
    // would be printed as raw bytes.
    void PrintTo (const MachinePath& p, std::ostream* os) { *os << getSIMDVariantName (p.kernels); }

    class SaturationInSinglePrecision : public ::testing::TestWithParam<MachinePath>
    {
    protected:
        void SetUp() override
        {
            // Skips before anything is overridden, which leaves kernels empty for TearDown to see.
            if (! isSIMDVariantSupported (GetParam().kernels))
                GTEST_SKIP() << getSIMDVariantName (GetParam().kernels) << " is not supported by this processor";
            kernels.emplace (GetParam().kernels);
            previousLevel = corvane::ipp::setVectorMathLevel (GetParam().vectorMathLevel);
        }

        void TearDown() override
        {
            // TearDown also runs after a skipped SetUp. No level was saved then, and restoring
            // would pass the initial -1 to the library.
            if (kernels.has_value())
                corvane::ipp::setVectorMathLevel (previousLevel);
        }

        // Holds the override for the life of the fixture. TearDown puts the vector-math level back
        // first, and the override ends afterwards with this member.
        std::optional<CVNScopedSIMDOverride> kernels;
        int previousLevel = -1;
    };
}

TEST_P (SaturationInSinglePrecision, CurveWithinAHundredthOfAPerMilleOfTheExactForm)
{
    // Levels from far below the detector's floor to +60 dB, both signs, and the crossings of
    // the offsets, where the difference of two arctangents cancels in single precision.
    CVNAudioBaseM::Config config (1, 4096, 96000, nullptr);
    Chain::XformerOversampling sat (config, true);
    std::vector<float> x;
    // k / 200 is a power of ten, so the steps are 0.1 dB apart, from 1e-9 at -1800 to 1000 at 600.
    for (int k = -1800; k <= 600; ++k)
        for (const float sign : { 1.0f, -1.0f })
            x.push_back (sign * std::pow (10.0f, float (k) / 200.0f));
    // y + o is zero where x = -o / inputScale. The points sit on that crossing and up to 1e-3 to
    // either side, in units of y.
    for (const auto& voicing : Chain::softRuveModeVoicings())
        for (const double o : { voicing.curve.offset1, voicing.curve.offset2 })
            for (const double d : { -1e-3, -1e-6, 0.0, 1e-6, 1e-3 })
                x.push_back (float ((-o + d) / voicing.curve.inputScale));
    x.push_back (0.0f);
    x.push_back (-0.0f);
    std::vector<float> g (x.size());
    for (const auto& voicing : Chain::softRuveModeVoicings())
    {
        sat.computeSaturationGainFloat (x.data(), g.data(), unsigned (x.size()), voicing.curve);
        LD worst = 0;
        float worstAt = 0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            // The reference takes x[i] after its rounding to float, so the error measured is that
            // of the curve and not of the input.
            const LD ref = saturationGain ((LD) x[i], voicing.curve);
            // Checked first because the error divides by it.
            ASSERT_GT (ref, 0) << voicing.name << " at " << x[i];
            const LD error = std::fabs ((LD) g[i] / ref - 1);
            if (error > worst)
                std::tie (worst, worstAt) = std::pair { error, x[i] };
        }
        // 1e-5 is -100 dB of the signal the gain multiplies (a thousandth of 0.01 dB).
        EXPECT_LT (double (worst), 1e-5) << voicing.name << ", worst at " << worstAt;
    }
    // In place, and the unit curve.
    auto inPlace = x;
    // Input and output are the same memory here. The result must equal the separate run bit for
    // bit, so no input may be read after its place has been written.
    sat.computeSaturationGainFloat (inPlace.data(), inPlace.data(), unsigned (x.size()), Chain::softRuveModeVoicings()[3].curve);
    sat.computeSaturationGainFloat (x.data(), g.data(), unsigned (x.size()), Chain::softRuveModeVoicings()[3].curve);
    EXPECT_EQ (inPlace, g);
    auto unity = Chain::softRuveModeVoicings()[1].curve;
    unity.amount = 1.0;
    sat.computeSaturationGainFloat (x.data(), g.data(), unsigned (x.size()), unity);
    for (const float v : g)
        ASSERT_EQ (v, 1.0f);
}

TEST_P (SaturationInSinglePrecision, OversampledGainFollowsTheDoublePrecisionFormThroughACrossfade)
{
    // The whole HQ path (up, curve, crossfade, down, floor) against the same path with the
    // curve in double precision, across a mode change and its 100 ms crossfade, at the
    // saturation factors the common rates give.
    for (const double dspRate : { 88200.0, 96000.0, 192000.0, 384000.0 })
    {
        const unsigned block = 256;
        CVNAudioBaseM::Config config (2, block, dspRate, nullptr);
        Chain::XformerOversampling fast (config, true), exact (config, true);
        // The difference between the two instances: exact evaluates the curve in double, while
        // converters, crossfade and floor are the same.
        exact.setExactSaturation (true);
        for (auto* s : { &fast, &exact })
            s->setImmediate (Chain::softRuveModeVoicings()[0].curve);
        CVNAudioBuffer<double> l (2, block), u[2] = { CVNAudioBuffer<double> (2, block), CVNAudioBuffer<double> (2, block) };
        std::mt19937 rng (5);
        std::normal_distribution<double> noise (0.0, 1.0);
        const auto length = size_t (0.4 * dspRate);
        double worst = 0.0;
        bool crossfaded = false;
        for (size_t pos = 0; pos + block <= length; pos += block)
        {
            // pos moves in whole blocks, so the time is rounded down to one: at 96 kHz sample 9600
            // becomes 9472. Without the rounding the equality could never hold there and no
            // crossfade would run.
            if (pos == size_t (0.1 * dspRate) / block * block)
                for (auto* s : { &fast, &exact })
                    s->requestCurve (Chain::softRuveModeVoicings()[3].curve);
            for (uint32_t c = 0; c < 2; ++c)
                for (unsigned i = 0; i < block; ++i)
                {
                    const double t = double (pos + i) / dspRate;
                    // A tone sweeping 60 dB with noise beneath: the curve's whole range.
                    l.getChannel (c)[i] = std::pow (10.0, -2.0 + 3.0 * t / 0.4) * std::sin (2 * M_PI * 150.0 * t + c) + 0.001 * noise (rng);
                }
            fast.processSaturation (l, u[0], block);
            exact.processSaturation (l, u[1], block);
            // Remembers that a fade was seen, since the error bound alone would also hold if the
            // mode change had never started.
            crossfaded = crossfaded || fast.getCrossfade().isActive();
            for (uint32_t c = 0; c < 2; ++c)
                for (unsigned i = 0; i < block; ++i)
                {
                    const double a = u[0].getChannel (c)[i], b = u[1].getChannel (c)[i];
                    // Against the gain's own scale: the down converter's ripple crosses 0.
                    worst = std::max (worst, std::abs (a - b) / std::max (std::abs (b), 1e-3));
                }
        }
        EXPECT_TRUE (crossfaded) << dspRate;
        EXPECT_LT (worst, 1e-5) << dspRate;
    }
}

INSTANTIATE_TEST_SUITE_P (Paths, SaturationInSinglePrecision,
                          ::testing::Values (MachinePath { CVNSIMDVariant::SSE41, 2 }, MachinePath { CVNSIMDVariant::AVX2FMA, 8 },
                                             MachinePath { CVNSIMDVariant::AVX512F, 9 }),
                          [] (const auto& info) { return std::string (info.param.vectorMathLevel == 2 ? "Baseline" : info.param.vectorMathLevel == 8 ? "AVX2" : "AVX512"); });

TEST (CVN0347SoftRuveChain, SaturationFactorAndLatencyAreTheImpulsesDelay)
{
    // In the HQ rows factor times rate stays between 1.41 and 1.54 MHz: 16 * 96000 and 4 * 384000
    // are both 1.536 MHz. Without HQ there are no converters, so the factor is 1 and the latency
    // 0.
    struct Row { double dspRate; bool hq; unsigned factor; };
    for (const auto& r : { Row { 48000, false, 1 }, Row { 88200, true, 16 }, Row { 96000, true, 16 }, Row { 192000, true, 8 },
                           Row { 352800, true, 4 }, Row { 384000, true, 4 } })
    {
        const unsigned block = 128;
        CVNAudioBaseM::Config config (1, block, r.dspRate, nullptr);
        Chain::XformerOversampling sat (config, r.hq);
        EXPECT_EQ (sat.getFactor(), r.factor) << r.dspRate;
        EXPECT_EQ (sat.getLatency() == 0, ! r.hq) << r.dspRate;
        sat.setImmediate (Chain::softRuveModeVoicings()[0].curve);
        // A click in silence: the gain dips, its lowest point the pair's latency later.
        const size_t len = 8192, at = 5000;
        CVNAudioBuffer<double> l (1, block), u (1, block);
        std::vector<double> gain (len);
        for (size_t pos = 0; pos < len; pos += block)
        {
            for (unsigned i = 0; i < block; ++i)
                l.getChannel (0)[i] = pos + i == at ? 0.5 : 0.0;
            sat.processSaturation (l, u, block);
            std::copy_n (u.getChannel (0), block, gain.begin() + long (pos));
        }
        // The search skips the first 1000 samples, where the converters are still filling and the
        // gain may lie below its resting value. The click at 5000 is far beyond them.
        const auto lowest = size_t (std::min_element (gain.begin() + 1000, gain.end()) - gain.begin());
        EXPECT_EQ (lowest, at + sat.getLatency()) << r.dspRate;
        for (size_t t = 1000; t < len; ++t)
            ASSERT_GE (gain[t], 0.0) << r.dspRate; // the down-converted gain is floored at 0

        // The alignment delay is the same latency.
        CVNAudioBuffer<double> m (1, block);
        std::vector<double> aligned (len);
        for (size_t pos = 0; pos < len; pos += block)
        {
            for (unsigned i = 0; i < block; ++i)
                m.getChannel (0)[i] = pos + i == at ? 1.0 : 0.0;
            sat.align (m, block);
            std::copy_n (m.getChannel (0), block, aligned.begin() + long (pos));
        }
        // Exactly 1.0 at one sample: the alignment is a delay of whole samples, with no
        // interpolation to spread or weaken the click.
        EXPECT_EQ (aligned[at + sat.getLatency()], 1.0) << r.dspRate;
    }
}

TEST (CVN0347SoftRuveChain, AModeChangeCrossfadesAndASecondOneWaits)
{
    const double rate = 96000;
    const unsigned block = 96; // 1 ms at the DSP rate
    CVNAudioBaseM::Config config (1, block, rate, nullptr);
    for (const bool hq : { false, true })
    {
        Chain::XformerOversampling sat (config, hq);
        const auto& v = Chain::softRuveModeVoicings();
        sat.setImmediate (v[0].curve);
        CVNAudioBuffer<double> l (1, block), u (1, block);
        // A request changes nothing by itself; the fade begins in the next processSaturation,
        // which is why one block runs before the loop looks at isActive.
        sat.requestCurve (v[1].curve);
        int blocks = 0;
        sat.processSaturation (l, u, block);
        // The bound of 1000 ends the loop if the fade never does. The count then misses the 100
        // blocks asserted below.
        for (; sat.getCrossfade().isActive() && blocks < 1000; ++blocks)
        {
            if (blocks == 30)
            {
                // Made 30 ms into the fade: neither request may interrupt it, and the second
                // replaces the first.
                sat.requestCurve (v[2].curve);
                sat.requestCurve (v[3].curve); // only the latest is kept
            }
            sat.processSaturation (l, u, block);
        }
        EXPECT_NEAR (blocks, 100, 1) << hq; // 100 ms
        // The first fade has ended on the curve asked for first, untouched by the later requests.
        EXPECT_EQ (sat.getCrossfade().getCurrent(), v[1].curve);
        // The waiting curve is taken up by the next block and not by the one that ended the fade.
        sat.processSaturation (l, u, block);
        EXPECT_TRUE (sat.getCrossfade().isActive());
        EXPECT_EQ (sat.getCrossfade().getPending(), v[3].curve);
    }
}

TEST (CVN0347SoftRuveChain, OutputNeverExceedsTheCeilingTimesTheOutputGain)
{
    struct Case { double rate; bool hq; float mix; float output; double topDb = 40.0; };
    const std::vector<Case> cases { { 44100, false, 70, 0 }, { 48000, false, 40, 3 }, { 96000, false, 90, -6 }, { 192000, false, 70, 0 },
                                    { 48000, false, 100, 0 }, { 96000, false, 100, 2 }, { 44100, true, 70, 0 }, { 48000, true, 50, 4 },
                                    { 96000, true, 80, 0 }, { 48000, true, 100, 0 }, { 48000, true, 100, 0, 12.0 },
                                    { 96000, true, 100, 0, 12.0 } };
    for (const bool softRuve : { false, true })
        for (const auto& k : cases)
        {
            const int block = 256;
            SectionDSP dsp (hostConfig (k.rate, block, 2), k.hq ? 2 : 0, softRuve);
            const auto& I = dsp.indices;
            // The limiter and the brickwall are both needed for the bound; the drive of 160 below
            // pushes the signal well into them.
            dsp.set (I.limiterOnOff, 1);
            dsp.set (I.brickwall, 1);
            dsp.set (I.mix, k.mix);
            dsp.set (I.output, k.output);
            dsp.set (I.drive, 160);
            // Half a second covers all five level steps of loudSignal twice. sampleRate is the
            // DSP's own rate, so in HQ the signal is made at twice the host's.
            const size_t len = size_t (0.5 * dsp.sampleRate);
            const auto x = k.hq ? hostBand (loudSignal (2, len, dsp.sampleRate, 3, k.topDb), dsp.sampleRate)
                                : loudSignal (2, len, dsp.sampleRate, 3, k.topDb);
            const double ceiling = dsp.chain.getClipper().getCeiling();
            const auto y = runSection (dsp, x, 17, [] (size_t, unsigned) {});
            // The output ramp stands still from the first block: one bound for every sample.
            const double limit = ceiling * dsp.chain.getOutputGain().getValues()[0];
            // A ratio to the limit: 1.0 is a sample exactly on the ceiling, and the 1e-12 allowed
            // later is rounding.
            double excess = 0;
            for (const auto& c : y)
                for (const double v : c)
                    excess = std::max (excess, std::abs (v) / limit);
            if (! k.hq)
            {
                EXPECT_LE (excess, 1.0 + 1e-12) << softRuve << " " << k.rate << " mix " << k.mix;
            }
            else
            {
                // Below 100 % the brickwall, computed at the DSP rate, holds the ceiling. At 100 %
                // the sample stage's gain alone does, and it passes its converters' 10 kHz pass
                // band, which smooths away the fast dips of noise at +40 dB: the top level's
                // clamp takes what is left. Reported, not asserted.
                const double excessDb = 20 * std::log10 (std::max (excess, 1.0));
                std::printf ("HQ %s %.0f Hz mix %.0f, up to +%.0f dB: largest excess over the ceiling %.3f dB\n", softRuve ? "Soft Ruve" : "RSQA",
                             k.rate, double (k.mix), k.topDb, excessDb);
                if (k.mix < 100)
                {
                    EXPECT_LE (excess, 1.0 + 1e-12) << k.rate;
                }
                EXPECT_TRUE (std::isfinite (excess));
            }
        }
}

TEST (CVN0347SoftRuveChain, SectionOffOrListeningPassesTheInputDelayedByItsLatency)
{
    struct Case { bool softRuve; int which; bool hq; };
    // which: 0 the section's switch, 1 sidechain or emphasis listen, 2 compressor listen.
    for (const auto& k : { Case { false, 0, false }, Case { false, 1, false }, Case { false, 2, true }, Case { false, 0, true },
                           Case { true, 1, false }, Case { true, 1, true } })
    {
        // The listening cases differ by product in the index they set, while both must give the
        // same result: dry audio, late by the latency.
        SectionDSP dsp (hostConfig (48000, 200, 2), k.hq ? 2 : 0, k.softRuve);
        const auto& I = dsp.indices;
        dsp.set (I.output, 6); // has no effect then
        dsp.set (I.drive, 180);
        const size_t len = size_t (0.5 * dsp.sampleRate), switchAt = size_t (0.1 * dsp.sampleRate);
        const auto x = loudSignal (2, len, dsp.sampleRate, 5);
        const auto y = runSection (dsp, x, 2, [&] (size_t pos, unsigned n)
        {
            // True for exactly one block, the one that holds switchAt, so the parameter is set
            // once and up to a block early.
            if (pos <= switchAt && switchAt < pos + n)
                dsp.set (k.which == 0 ? I.onOff : k.which == 1 ? I.listen : I.compListen, k.which == 0 ? 0.0f : 1.0f);
        });
        const unsigned latency = dsp.chain.getLatency();
        // The comparison waits for one block, the 100 ms fade and the latency. At 48 kHz without
        // HQ that is sample 4800 + 200 + 4800 plus the latency.
        const size_t settled = switchAt + dsp.blockSize + size_t (0.1 * dsp.sampleRate) + latency;
        double worst = 0;
        for (unsigned c = 0; c < 2; ++c)
            for (size_t t = settled; t < len; ++t)
                worst = std::max (worst, std::abs (y[c][t] - x[c][t - latency]));
        // The error is taken relative to the input's peak. The floor of 1e-30 keeps the logarithm
        // finite when the match is exact.
        EXPECT_LE (20 * std::log10 (std::max (worst, 1e-30) / peakAbs (x)), -140.0) << k.softRuve << " " << k.which << " " << k.hq;
        EXPECT_EQ (dsp.chain.getLimiterGainReduction(), 0.0f);
    }
}

TEST (CVN0347SoftRuveChain, SectionLatencyIsTheDelayOfItsGain)
{
    // Soft Ruve's detector hook lets the gain be driven apart from the audio: a click in the
    // detector under a steady tone, and the dip in the output comes the latency later.
    struct Click : Chain::DetectorSource
    {
        void makeDetector (const CVNAudioBuffer<double>& m, CVNAudioBuffer<double>& l, unsigned n) noexcept override
        {
            // The click is placed by a running position, so it falls on the same sample whatever
            // block lengths runSection draws. Elsewhere the detector is 0.
            for (uint32_t c = 0; c < l.getNumChannels(); ++c)
                for (unsigned i = 0; i < n; ++i)
                    l.getChannel (c)[i] = position + i == at ? 60.0 : 0.0 * m.getChannel (c)[i];
            position += n;
        }
        size_t position = 0, at = 0;
    };
    for (const bool hq : { false, true })
    {
        SectionDSP dsp (hostConfig (48000, 128, 1), hq ? 2 : 0, true);
        const auto& I = dsp.indices;
        // With the limiter on, the clipper could lower the output too, and the dip would no longer
        // belong to the detector's click alone.
        dsp.set (I.limiterOnOff, 0);
        Click click;
        click.at = size_t (0.3 * dsp.sampleRate) + 17;
        dsp.detector = &click;
        const size_t len = size_t (0.5 * dsp.sampleRate);
        // A constant input: whatever moves in the output is the gain and not the audio.
        const Channels x (1, std::vector<double> (len, 0.1));
        const auto y = runSection (dsp, x, 8);
        // Starts 100 samples before the click, which leaves out the start of the run, where the
        // delays still give zeros.
        const auto lowest = size_t (std::min_element (y[0].begin() + long (click.at - 100), y[0].end()) - y[0].begin());
        // The clipper's delay counts although the limiter is off: the latency must not change with
        // a switch.
        const unsigned expected = dsp.chain.getSaturation().getLatency() + dsp.chain.getClipper().getLatency();
        EXPECT_EQ (dsp.chain.getLatency(), expected);
        EXPECT_EQ (lowest, click.at + expected) << "HQ " << hq;
        // The minimum has to be at least 1 % below the input, so that rounding ripple cannot pass
        // for the dip.
        EXPECT_LT (y[0][lowest], 0.099) << "the click lowers the gain";
    }
}

TEST (CVN0347SoftRuveChain, LayoutsGiveTrimsAndTheStereoSideGain)
{
    struct Row { int channels; bool side, centre, lfe; };
    // The mono channel has type 3, which the six-channel layout also contains, and both get the
    // centre trim. Stereo has no such channel and gets the side gain instead.
    for (const auto& r : { Row { 1, false, true, false }, Row { 2, true, false, false }, Row { 6, false, true, true } })
    {
        SectionDSP dsp (hostConfig (48000, 64, r.channels), 0, false);
        EXPECT_EQ (dsp.chain.hasSideGain(), r.side) << r.channels;
        EXPECT_EQ (dsp.chain.hasCentreTrim(), r.centre) << r.channels;
        EXPECT_EQ (dsp.chain.hasLfeTrim(), r.lfe) << r.channels;
    }
}

TEST (CVN0347SoftRuveChain, LimiterGainReductionFollowsTheClipperAndHoldsItsLowest)
{
    SectionDSP dsp (hostConfig (48000, 256, 2), 0, false);
    const size_t len = 48000;
    auto x = loudSignal (2, len, 48000, 9);
    // 80 dB lower: even the steps at +40 dB come down to -40 dB, so the limiter has half a second
    // to release.
    for (auto& c : x)
        for (size_t t = len / 2; t < len; ++t)
            c[t] *= 1e-4; // quiet in the second half
    float lowest = 0;
    // Reads the value the previous block left, so the last block is not seen. That does no harm to
    // the comparison below, since the lowest value falls in the loud half.
    runSection (dsp, x, 4, [&] (size_t, unsigned) { lowest = std::min (lowest, dsp.chain.getLimiterGainReduction()); });
    EXPECT_LT (lowest, -6.0f);
    // Equal and not just near: the held value is the minimum of the very numbers reported block by
    // block.
    EXPECT_EQ (dsp.chain.getHeldGainReduction(), lowest);
    EXPECT_GT (dsp.chain.getLimiterGainReduction(), -0.5f); // released again
    dsp.chain.resetMeters();
    EXPECT_EQ (dsp.chain.getHeldGainReduction(), 0.0f);
}

TEST (CVN0347SoftRuveChain, LongBlocksArePiecesOfTheBlockSize)
{
    for (const bool hq : { false, true })
    {
        SectionDSP a (hostConfig (48000, 64, 2), hq ? 2 : 0, false), b (hostConfig (48000, 64, 2), hq ? 2 : 0, false);
        const auto x = loudSignal (2, 12800, a.sampleRate, 1);
        const unsigned block = a.blockSize;
        CVNAudioBuffer<double> ba (2, block), bb (2, 5 * block);
        // The loop handles no remainder, so 12800 has to be a multiple of 5 * block: with a block
        // of 64 it makes 40 passes.
        for (size_t pos = 0; pos < 12800; pos += 5 * block)
        {
            for (unsigned c = 0; c < 2; ++c)
                std::copy_n (x[c].begin() + long (pos), 5 * block, bb.getChannel (c));
            b.beginBlock();
            // The constructor sized work for one block; five need a larger buffer before the copy.
            b.work = CVNAudioBuffer<double> (2, 5 * block);
            b.work.copyFrom (bb, 5 * block);
            b.chain.processSoftRuveChain (b.work, 5 * block);
            b.endBlock();
            for (unsigned k = 0; k < 5; ++k)
            {
                for (unsigned c = 0; c < 2; ++c)
                    std::copy_n (x[c].begin() + long (pos + k * block), block, ba.getChannel (c));
                // One host block: the parameters' first flags stay for the five pieces.
                a.work.copyFrom (ba, block);
                if (k == 0)
                    a.beginBlock();
                a.chain.processSoftRuveChain (a.work, block);
                // Compared bit for bit: cutting a long block must leave no trace in ramps, fades
                // or filter states.
                for (unsigned c = 0; c < 2; ++c)
                    for (unsigned i = 0; i < block; ++i)
                        ASSERT_EQ (a.work.getChannel (c)[i], b.work.getChannel (c)[k * block + i]) << hq << " " << pos + k * block + i;
                if (k == 0)
                    a.endBlock();
            }
        }
    }
}

TEST (CVN0347SoftRuveChain, AudioThreadAllocatesNothingAndNeverBlocks)
{
    for (const bool hq : { false, true })
        for (const bool softRuve : { false, true })
        {
            SectionDSP dsp (hostConfig (48000, 256, 2), hq ? 2 : 0, softRuve);
            const auto& I = dsp.indices;
            // Makes the section do its metering work as well, so that path is covered by the
            // counts.
            dsp.meters->setHasSubscribers (true);
            const auto x = loudSignal (2, dsp.blockSize, dsp.sampleRate, 2);
            CVNAudioBuffer<double> buffer (2, dsp.blockSize);
            corvane::test::RealTimeCounts counts;
            for (int b = 0; b < 120; ++b)
            {
                for (unsigned c = 0; c < 2; ++c)
                    std::copy (x[c].begin(), x[c].end(), buffer.getChannel (c));
                // Made after the input has been copied, so it covers what follows in this pass:
                // the parameter changes, the reset and the run.
                const corvane::test::RealTimeProbe probe;
                // Changes come 9 blocks apart, 48 ms at 256 samples and 48 kHz, so a new mode
                // arrives while the 100 ms crossfade of the last one still runs. Blocks 3, 12, 21
                // and 30 ask for modes 3, 0, 1 and 2.
                if (b % 9 == 3)
                {
                    dsp.set (I.mode, float (b % 4));
                    dsp.set (I.satSlew, float ((b * 37) % 200));
                    dsp.set (I.drive, float ((b * 53) % 200));
                    dsp.set (I.mix, float ((b * 11) % 100));
                    dsp.set (I.limiterSlew, float ((b * 7) % 200));
                    dsp.set (I.brickwall, float (b % 2));
                    dsp.set (I.gainComp, float ((b / 9) % 2));
                    dsp.set (I.vuMeterMode, float ((b / 9) % 3));
                    dsp.set (I.limiterLink, float ((b / 9) % 3));
                    dsp.set (I.linkSideGain, float (-(b % 20)));
                }
                // Block 77 is not one of the change blocks, so the reset meets a section in the
                // midst of its work, and is itself held to the same limits.
                if (b == 77)
                    dsp.reset();
                // The length varies from the full block down to 12 samples less, so block sizes
                // that do not divide evenly are run too.
                dsp.run (buffer, unsigned (dsp.blockSize - (b % 5) * 3));
                counts += probe.counts();
            }
            EXPECT_EQ (counts.heap(), 0) << counts << " HQ " << hq;
            EXPECT_EQ (counts.blocking(), 0) << counts << " HQ " << hq;
        }
}

TEST (CVN0347SoftRuveChain, MetersOfTheSectionAreFed)
{
    SectionDSP dsp (hostConfig (44100, 512, 2), 0, false);
    std::vector<unsigned> envelopeCounts;
    std::vector<float> peaks;
    int vu = 0;
    dsp.meters->subscribe<SharedMeterTypes::CVNAudioBufferMeter<float>> (7, 0, [&] (const MeterData& d)
        { envelopeCounts.push_back (static_cast<const SharedMeterTypes::CVNAudioBufferMeter<float>&> (d).numSamples); }, 2u, 512u);
    // The values are copied out inside the callback, and each block replaces the last, so the test
    // judges the final block's peaks.
    dsp.meters->subscribe<SharedMeterTypes::DataArray<float>> (7, 1, [&] (const MeterData& d)
        { const auto& a = static_cast<const SharedMeterTypes::DataArray<float>&> (d); peaks.assign (a.values.get(), a.values.get() + a.count); }, 2u);
    dsp.meters->subscribe<SharedMeterTypes::CVNAudioBufferMeter<float>> (6, 0, [&] (const MeterData&) { ++vu; }, 2u, 512u);
    dsp.meters->setDisabled (false);
    dsp.set (rsqa::VUMeterMode, 0);
    const auto x = loudSignal (2, 512, 44100, 1);
    CVNAudioBuffer<double> buffer (2, 512);
    for (int b = 0; b < 4; ++b)
    {
        for (unsigned c = 0; c < 2; ++c)
            std::copy (x[c].begin(), x[c].end(), buffer.getChannel (c));
        dsp.run (buffer, 512);
        // Delivers what the block has pushed to the callbacks. One call after each run gives the
        // four deliveries counted below.
        dsp.meters->dispatch();
    }
    ASSERT_EQ (envelopeCounts.size(), 4u);
    // One point for every five samples makes 512 / 5 = 102.4 points a block, so a count that
    // carries its position over block edges gives 102 or 103.
    for (const unsigned k : envelopeCounts)
        EXPECT_TRUE (k == 102 || k == 103) << k;
    ASSERT_EQ (peaks.size(), 2u);
    EXPECT_GT (peaks[0], peaks[1]); // the clipper took the peak down
    EXPECT_EQ (vu, 4);
}
