#include "plugins/rsqa/CVNLoudnessMeter.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <random>
#include <vector>

// The loudness meter against the published test signals of EBU Tech 3341 (loudness) and
// Tech 3342 (loudness range), generated here from their descriptions, and against
// libebur128 on the same signals.

namespace
{
    using Channels = std::vector<std::vector<double>>;
    using M = CVNLoudnessMeter;

    /** One stretch of a test signal: seconds of a 1 kHz sine at a peak level per channel
        (dBFS; -inf: silence). */
    struct Stretch
    {
        double seconds;
        std::vector<double> levels;
    };

    Channels sineStretches (const std::vector<Stretch>& stretches, double rate, double frequency = 1000.0)
    {
        const size_t channels = stretches[0].levels.size();
        Channels x (channels);
        size_t t = 0;
        for (const auto& s : stretches)
        {
            const auto length = size_t (std::llround (s.seconds * rate));
            for (size_t c = 0; c < channels; ++c)
            {
                const double a = std::pow (10.0, s.levels[c] / 20.0);
                for (size_t i = 0; i < length; ++i)
                    x[c].push_back (a * std::sin (2.0 * M_PI * frequency * double (t + i) / rate));
            }
            t += length;
        }
        return x;
    }

    /** Feeds x in blocks of random lengths up to maxBlock; before (position) runs between blocks. */
    template <typename Between>
    void feed (M& meter, const Channels& x, unsigned maxBlock, unsigned seed, Between&& between)
    {
        const auto channels = unsigned (x.size());
        CVNAudioBuffer<double> buffer (channels, maxBlock);
        std::mt19937 rng (seed);
        for (size_t position = 0; position < x[0].size();)
        {
            const auto n = std::min<unsigned> (std::uniform_int_distribution<unsigned> (1, maxBlock) (rng), unsigned (x[0].size() - position));
            for (unsigned c = 0; c < channels; ++c)
                std::copy_n (x[c].begin() + long (position), n, buffer.getChannel (c));
            meter.process (buffer, n);
            position += n;
            between (position);
        }
    }

    void feed (M& meter, const Channels& x, unsigned maxBlock = 512, unsigned seed = 1)
    {
        feed (meter, x, maxBlock, seed, [] (size_t) {});
    }

    /** libebur128 over the same samples, channels in its default order (L, R, C, Ls, Rs). */
    struct Reference
    {
        Reference (unsigned channels, double rate)
            : state (ebur128_init (channels, (unsigned long) rate, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_M | EBUR128_MODE_S))
        {
        }
        ~Reference() { ebur128_destroy (&state); }

        void add (const Channels& x, size_t from, size_t to)
        {
            std::vector<double> interleaved;
            interleaved.reserve ((to - from) * x.size());
            for (size_t i = from; i < to; ++i)
                for (const auto& channel : x)
                    interleaved.push_back (channel[i]);
            ebur128_add_frames_double (state, interleaved.data(), to - from);
        }
        void add (const Channels& x) { add (x, 0, x[0].size()); }

        double integrated() { double v = 0; ebur128_loudness_global (state, &v); return v; }
        double range() { double v = 0; ebur128_loudness_range (state, &v); return v; }
        double momentary() { double v = 0; ebur128_loudness_momentary (state, &v); return v; }
        double shortTerm() { double v = 0; ebur128_loudness_shortterm (state, &v); return v; }

        ebur128_state* state;
    };

    const std::vector<int> stereo { 1, 2 };
    const std::vector<int> fivePointZero { 1, 2, 3, 5, 6 };
    const std::vector<int> fivePointOne { 1, 2, 3, 4, 5, 6 };

    struct LoudnessCase
    {
        const char* name;
        std::vector<Stretch> stretches;
        double expected;
        const std::vector<int>* types;
    };

    constexpr double inf = std::numeric_limits<double>::infinity();

    // EBU Tech 3341, cases 1 to 6 (1 kHz sines; levels are peak levels per channel).
    const std::vector<LoudnessCase> tech3341 {
        { "case 1", { { 20, { -23, -23 } } }, -23.0, &stereo },
        { "case 2", { { 20, { -33, -33 } } }, -33.0, &stereo },
        { "case 3", { { 10, { -36, -36 } }, { 60, { -23, -23 } }, { 10, { -36, -36 } } }, -23.0, &stereo },
        { "case 4", { { 10, { -72, -72 } }, { 10, { -36, -36 } }, { 60, { -23, -23 } }, { 10, { -36, -36 } }, { 10, { -72, -72 } } }, -23.0, &stereo },
        { "case 5", { { 20, { -26, -26 } }, { 20.1, { -20, -20 } }, { 20, { -26, -26 } } }, -23.0, &stereo },
        { "case 6", { { 20, { -28, -28, -24, -30, -30 } } }, -23.0, &fivePointZero },
    };

    // EBU Tech 3342, cases 1 to 4 (stereo 1 kHz sines).
    const std::vector<LoudnessCase> tech3342 {
        { "case 1", { { 20, { -20, -20 } }, { 20, { -30, -30 } } }, 10.0, &stereo },
        { "case 2", { { 20, { -20, -20 } }, { 20, { -15, -15 } } }, 5.0, &stereo },
        { "case 3", { { 20, { -40, -40 } }, { 20, { -20, -20 } } }, 20.0, &stereo },
        { "case 4", { { 20, { -50, -50 } }, { 20, { -35, -35 } }, { 20, { -20, -20 } }, { 20, { -35, -35 } }, { 20, { -50, -50 } } }, 15.0, &stereo },
    };

    M makeMeter (unsigned channels, double rate, const std::vector<int>& types, std::vector<int> numbers = { M::all })
    {
        return M (channels, 512, rate, numbers, types);
    }

    /** BS.1770's K-weighting at 48 kHz with its published coefficients, |H| in dB. */
    long double kWeightingDecibels (long double f)
    {
        using C = std::complex<long double>;
        const C z = std::polar (1.0L, -2.0L * (long double) M_PI * f / 48000.0L); // z^-1
        const auto section = [&] (long double b0, long double b1, long double b2, long double a1, long double a2)
        { return (b0 + b1 * z + b2 * z * z) / (1.0L + a1 * z + a2 * z * z); };
        const C h = section (1.53512485958697L, -2.69169618940638L, 1.19839281085285L, -1.69065929318241L, 0.73248077421585L)
                    * section (1.0L, -2.0L, 1.0L, -1.99004745483398L, 0.99007225036621L);
        return 20.0L * std::log10 (std::abs (h));
    }
} // namespace

TEST (CVNLoudnessMeter, KWeightingFollowsTheStandardsCoefficients)
{
    // A sine's momentary loudness is its mean square times the weighting's power gain.
    for (const double f : { 25.0, 38.0, 60.0, 100.0, 500.0, 1000.0, 1500.0, 3000.0, 8000.0, 16000.0 })
    {
        auto meter = makeMeter (1, 48000.0, { 3 });
        feed (meter, sineStretches ({ { 3.0, { -20 } } }, 48000.0, f));
        const auto expected = double (-20.0L - 10.0L * std::log10 (2.0L) - 0.691L + kWeightingDecibels (f));
        ASSERT_TRUE (meter.readout (M::momentary).valid);
        EXPECT_NEAR (meter.readout (M::momentary).value, expected, 0.051) << f << " Hz";
    }
}

class CVNLoudnessMeterRates : public ::testing::TestWithParam<double>
{
};

TEST_P (CVNLoudnessMeterRates, Tech3341IntegratedLoudnessCasesOneToSix)
{
    const double rate = GetParam();
    for (const auto& c : tech3341)
    {
        SCOPED_TRACE (c.name);
        const auto x = sineStretches (c.stretches, rate);
        const auto channels = unsigned (x.size());
        auto meter = makeMeter (channels, rate, *c.types);
        feed (meter, x);
        const auto integrated = meter.readout (M::integrated);
        ASSERT_TRUE (integrated.valid);
        EXPECT_NEAR (integrated.value, c.expected, 0.1);
        EXPECT_NEAR (meter.readout (M::integratedRelative).value, integrated.value + 23.0f, 1.0e-4);

        Reference reference (channels, rate);
        reference.add (x);
        EXPECT_NEAR (integrated.value, reference.integrated(), 0.1);
        // Steady to the end: the last momentary and short-term values are the level's.
        EXPECT_NEAR (meter.readout (M::momentary).value, reference.momentary(), 0.1);
        EXPECT_NEAR (meter.readout (M::shortTerm).value, reference.shortTerm(), 0.1);
    }
}

TEST_P (CVNLoudnessMeterRates, Tech3342LoudnessRangeCasesOneToFour)
{
    const double rate = GetParam();
    for (const auto& c : tech3342)
    {
        SCOPED_TRACE (c.name);
        const auto x = sineStretches (c.stretches, rate);
        auto meter = makeMeter (2, rate, *c.types, { M::integrated, M::loudnessRange });
        feed (meter, x, 1024, 7);
        const auto lra = meter.readout (M::loudnessRange);
        ASSERT_TRUE (lra.valid);
        EXPECT_NEAR (lra.value, c.expected, 1.0);

        Reference reference (2, rate);
        reference.add (x);
        EXPECT_NEAR (lra.value, reference.range(), 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, CVNLoudnessMeterRates, ::testing::Values (48000.0, 44100.0));

TEST (CVNLoudnessMeter, MaximaHoldTheLoudestMomentaryAndShortTermValues)
{
    const auto x = sineStretches ({ { 5, { -30, -30 } }, { 5, { -18, -18 } }, { 5, { -40, -40 } } }, 48000.0);
    auto meter = makeMeter (2, 48000.0, stereo);
    feed (meter, x);
    EXPECT_NEAR (meter.readout (M::maximumMomentary).value, -18.0, 0.1);
    EXPECT_NEAR (meter.readout (M::maximumShortTerm).value, -18.0, 0.1);
    EXPECT_NEAR (meter.readout (M::momentary).value, -40.0, 0.1);
    EXPECT_NEAR (meter.readout (M::shortTerm).value, -40.0, 0.1);
}

TEST (CVNLoudnessMeter, ChannelsWeighByTheirTypes)
{
    // A -20 dBFS 1 kHz sine alone on one channel of a layout.
    const auto alone = [] (const std::vector<int>& types, size_t channel)
    {
        std::vector<Stretch> s { { 10, std::vector<double> (types.size(), -inf) } };
        s[0].levels[channel] = -20;
        auto meter = makeMeter (unsigned (types.size()), 48000.0, types);
        feed (meter, sineStretches (s, 48000.0));
        return meter.readout (M::integrated);
    };
    const auto left = alone (stereo, 0);
    ASSERT_TRUE (left.valid);
    EXPECT_NEAR (left.value, -23.0, 0.1);

    // Surrounds (channel 3 of 5.0, channels 4 and 5 of 5.1) read 10 log10 1.41 louder.
    for (const auto& [types, channel] : { std::pair { &fivePointZero, 3 }, std::pair { &fivePointZero, 4 }, std::pair { &fivePointOne, 4 },
                                          std::pair { &fivePointOne, 5 } })
    {
        const auto r = alone (*types, size_t (channel));
        ASSERT_TRUE (r.valid);
        EXPECT_NEAR (r.value - left.value, 10.0 * std::log10 (1.41), 0.1) << channel;
    }
    EXPECT_NEAR (alone (fivePointOne, 2).value, left.value, 0.05);

    // The LFE of 5.1 contributes nothing: alone it is never above the gate.
    EXPECT_FALSE (alone (fivePointOne, 3).valid);
    EXPECT_EQ (M::channelWeight (4), 0.0f);
    EXPECT_EQ (M::channelWeight (19), 0.0f);
    for (const int surround : { 5, 6, 10, 11 })
        EXPECT_EQ (M::channelWeight (surround), 1.41f) << surround;
    for (const int other : { 0, 1, 2, 3, 9, 20, 21, 13 })
        EXPECT_EQ (M::channelWeight (other), 1.0f) << other;
}

TEST (CVNLoudnessMeter, SilenceIsNeverValidAndResetForgetsEverything)
{
    auto meter = makeMeter (2, 48000.0, stereo);
    feed (meter, sineStretches ({ { 30, { -inf, -inf } } }, 48000.0));
    for (const int number : { 0, 1, 6 })
        EXPECT_FALSE (meter.readout (number).valid) << number;
    // Momentary and short-term values exist, at minus infinity.
    EXPECT_TRUE (meter.readout (M::momentary).valid);
    EXPECT_EQ (meter.readout (M::momentary).value, -std::numeric_limits<float>::infinity());
    EXPECT_TRUE (meter.readout (M::shortTerm).valid);

    // -75 dBFS stays under the absolute gate too.
    feed (meter, sineStretches ({ { 5, { -75, -75 } } }, 48000.0));
    EXPECT_FALSE (meter.readout (M::integrated).valid);

    feed (meter, sineStretches ({ { 10, { -23, -23 } } }, 48000.0));
    for (int number = 0; number < 7; ++number)
        EXPECT_TRUE (meter.readout (number).valid) << number;
    const auto before = meter.statistics();
    EXPECT_EQ (before.size(), 7u);

    meter.reset();
    for (int number = 0; number < 7; ++number)
    {
        EXPECT_FALSE (meter.readout (number).valid) << number;
        EXPECT_EQ (meter.readout (number).value, 0.0f) << number;
    }
    // Afterwards it measures from the next block on: 0.3 s is not a momentary block yet.
    feed (meter, sineStretches ({ { 0.3, { -33, -33 } } }, 48000.0));
    EXPECT_FALSE (meter.readout (M::momentary).valid);
    feed (meter, sineStretches ({ { 5, { -33, -33 } } }, 48000.0));
    EXPECT_NEAR (meter.readout (M::integrated).value, -33.0, 0.1);
    EXPECT_NEAR (meter.readout (M::maximumMomentary).value, -33.0, 0.1);
}

TEST (CVNLoudnessMeter, OnlyRequestedNumbersAreReported)
{
    auto meter = makeMeter (2, 48000.0, stereo, { M::integrated, M::loudnessRange });
    feed (meter, sineStretches ({ { 5, { -23, -23 } } }, 48000.0));
    const auto s = meter.statistics();
    ASSERT_EQ (s.size(), 2u);
    EXPECT_TRUE (s.at (1).second);
    EXPECT_NEAR (s.at (1).first, -23.0f, 0.1f);
    EXPECT_TRUE (s.at (6).second);
    // Momentary values feed the integrated one but are not reported.
    EXPECT_FALSE (meter.readout (M::momentary).valid);
    EXPECT_FALSE (meter.readout (M::integratedRelative).valid);
    // Readouts are rounded to tenths.
    const auto v = s.at (1).first;
    EXPECT_NEAR (v * 10.0f, std::round (v * 10.0f), 1.0e-3f);
    // Every number but 7 alone.
    EXPECT_EQ (makeMeter (2, 48000.0, stereo, { 4, 7, 2 }).statistics().size(), 7u);
    EXPECT_EQ (makeMeter (2, 48000.0, stereo, { 3, 9, -1 }).statistics().size(), 1u);
}

TEST (CVNLoudnessMeter, RejectsNoChannelsAndImpossibleRates)
{
    EXPECT_THROW (M (0, 512, 48000.0, { 1 }), std::invalid_argument);
    EXPECT_THROW (M (2, 512, 0.0, { 1 }), std::invalid_argument);
}

TEST (CVNLoudnessMeter, AgreesWithTheReferenceOverTwoHoursOfProgramme)
{
    // Noise in stretches of 1 to 20 s at -60 to -8 dBFS, with pauses of silence and stretches
    // under the absolute gate; the integrated loudness and the range cover the whole time,
    // not only the last 1000 s. One channel at a low rate keeps the two hours quick.
    constexpr double rate = 16000.0;
    constexpr double seconds = 2.0 * 3600.0;
    std::mt19937 rng (20);
    std::uniform_real_distribution<double> length (1.0, 20.0), level (-60.0, -8.0), unit (0.0, 1.0);
    uint64_t state = 88172645463325252ull;
    const auto noise = [&state]
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return double (int64_t (state)) * 0x1.0p-63 * 1.7320508075688772; // uniform, variance 1
    };

    auto meter = makeMeter (1, rate, { 3 }, { M::integrated, M::loudnessRange });
    Reference reference (1, rate);
    CVNAudioBuffer<double> buffer (1, 512);
    Channels chunk (1, std::vector<double> (512));

    size_t t = 0, checks = 0;
    const auto total = size_t (seconds * rate);
    double previous = 0.0;
    while (t < total)
    {
        const double pick = unit (rng);
        const double dB = pick < 0.1 ? -inf : pick < 0.15 ? -80.0 : level (rng);
        const double a = std::pow (10.0, dB / 20.0);
        // Louder stretches in the first half hour, quieter ones later: the gates move.
        const double trend = t < size_t (1800 * rate) ? 1.0 : 0.3;
        const auto end = std::min (total, t + size_t (length (rng) * rate));
        for (; t < end;)
        {
            const auto n = unsigned (std::min<size_t> (512, end - t));
            for (unsigned i = 0; i < n; ++i)
            {
                // Gently low-passed noise.
                previous = 0.85 * previous + 0.15 * noise();
                chunk[0][i] = buffer.getChannel (0)[i] = a * trend * previous;
            }
            meter.process (buffer, n);
            reference.add (chunk, 0, n);
            t += n;

            // Every ten minutes after the first 1000 s (rounding as ours).
            if (t >= size_t (1000 * rate) && t / size_t (600 * rate) != (t - n) / size_t (600 * rate))
            {
                ++checks;
                SCOPED_TRACE (double (t) / rate);
                ASSERT_TRUE (meter.readout (M::integrated).valid);
                // The K-weighting designs differ a little at this rate (about 0.1 LU here) and
                // ours is rounded to tenths.
                EXPECT_NEAR (meter.readout (M::integrated).value, reference.integrated(), 0.2);
                // The reference takes a short-term value each second, this meter ten; within
                // Tech 3342's tolerance.
                EXPECT_NEAR (meter.readout (M::loudnessRange).value, reference.range(), 1.0);
            }
        }
    }
    EXPECT_GE (checks, 10u);
}
