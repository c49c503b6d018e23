/*
 * Checks the tape compander's level curve, its steady gains, its repeatability and its agreement,
 * sample by sample, with a plain scalar model. In the model a high-passed copy of the input gives
 * the level in dB, a random walk shared by both channels moves the knee, and the curve's gain is
 * smoothed, low-passed and multiplied onto the unfiltered signal. Compander and model both carry
 * state between blocks, so they agree only if they start alike and see the same blocks in the same
 * order.
 */
#include "plugins/tk27/CVN0352TapeCompander.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <sstream>
#include <vector>

namespace
{
// Runs blocks of the compander over a two-channel signal given per sample.
std::vector<double> run (CVN0352TapeCompander& c, const std::function<double (size_t)>& signal, size_t length, unsigned block = 136)
{
    CVNAudioBuffer<double> work (2, block);
    std::vector<double> out;
    // Whole blocks only: 48000 samples in blocks of 136 become 353 blocks or 48008 samples, so
    // signal may be asked for indices past length. Both channels get the same samples and only the
    // first is returned.
    for (size_t start = 0; start < length; start += block)
    {
        for (unsigned ch = 0; ch < 2; ++ch)
            for (unsigned i = 0; i < block; ++i)
                work.getChannel (ch)[i] = signal (start + i);
        c.process (work, block);
        out.insert (out.end(), work.getChannel (0), work.getChannel (0) + block);
    }
    return out;
}

// The magnitude is the same at every sample and the sign flips each time, the highest frequency
// there is, so a high-pass lets it through and the measured level holds still.
double alternating (size_t i, double a) { return (i & 1) ? -a : a; }
}

TEST (CVN0352TapeCompander, TransferCurveMeetsItsEnds)
{
    for (double x : { 0.2, 0.5, 1.0 })
    {
        double u = 0.0;
        const double f = 15.0 * x - 40.0;
        EXPECT_NEAR (CVN0352TapeCompander::transfer (f, x, u), f, 1e-12);
        EXPECT_NEAR (CVN0352TapeCompander::transfer (-12.0, x, u), -12.0, 1e-12);
        EXPECT_DOUBLE_EQ (CVN0352TapeCompander::transfer (0.0, x, u), -12.0);
        EXPECT_EQ (u, 1.0);
        // Lifted inside the knee: 3.4 .. 4.1 dB at -20 dB.
        const double lift = CVN0352TapeCompander::transfer (-20.0, x, u) + 20.0;
        EXPECT_GT (lift, 3.3);
        EXPECT_LT (lift, 4.2);
    }
}

TEST (CVN0352TapeCompander, AmountZeroPassesTheInputUnchanged)
{
    CVN0352TapeCompander c (136, 48000.0, 2, nullptr);
    const auto out = run (c, [] (size_t i) { return std::sin (0.01 * double (i)); }, 136 * 50);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ (out[i], std::sin (0.01 * double (i)));
    EXPECT_FALSE (c.active);
}

TEST (CVN0352TapeCompander, SteadyGains)
{
    struct Case { double level; double expectedDb; };
    // x fixed at 0.2: e = 1.208, knee from -37 dB; 0 dBFS meets the -12 dB ceiling; -60 dBFS
    // lies below the knee: (L - f)(e - 1); below the -120 dB level floor the gain is the -15 dB limit.
    const Case cases[] = { { 1.0, -12.0 }, { 0.001, (-60.0 + 37.0) * 0.208 }, { 1.0e-7, -15.0 } };
    // For -60 dBFS the gain is -23 × 0.208 = -4.78 dB. 1e-7 is -140 dBFS, raised to the floor of
    // -120, where -83 × 0.208 = -17.3 dB is cut to -15.
    for (const auto& k : cases)
    {
        CVN0352TapeCompander c (136, 48000.0, 2, nullptr);
        // With range and scale at zero the walk has no effect and x stays at the offset.
        c.parameterOffset = 0.2;
        c.parameterRange = 0.0;
        c.mapScale = 0.0;
        c.amount.setTarget (1.0);
        const auto out = run (c, [&] (size_t i) { return alternating (i, k.level); }, 48000);
        const double gainDb = 20.0 * std::log10 (std::abs (out.back()) / k.level);
        EXPECT_NEAR (gainDb, k.expectedDb, 0.05) << k.level;
    }
}

TEST (CVN0352TapeCompander, RepeatsAfterReseeding)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> d (-0.5, 0.5);
    std::vector<double> input (136 * 100);
    for (auto& v : input)
        v = d (rng);

    CVN0352TapeCompander c (136, 48000.0, 2, nullptr);
    c.parameterOffset = 0.2;
    c.parameterRange = c.mapScale = 0.7;
    c.amount.setTarget (1.0);
    auto once = [&]
    {
        // The generator, the knee walk and the smoothing carry over from the run before and are
        // put back by hand. The input is exactly 100 blocks, so run does not read past its end.
        c.random.seed (0);
        c.walkState = 0.0;
        c.reset();
        std::fill (c.smoothing.begin(), c.smoothing.end(), 0.0);
        return run (c, [&] (size_t i) { return input[i]; }, input.size());
    };
    const auto first = once();
    const auto second = once();
    EXPECT_EQ (first, second);
    EXPECT_NE (first, input);
}

namespace
{
// The compander's formula sample by sample in double precision, with the smoothing in
// single precision as the stage specifies it; its filters and generator are separate
// instances of the same library blocks, run in the same order.
struct CompanderReference
{
    explicit CompanderReference (unsigned block, double rate)
        : sampleRate (rate),
          levelFilter (2, 1u, block, rate, false, nullptr),
          gainFilter (2, 1u, block, rate, false, nullptr),
          level (2, block), gain (2, block)
    {
        levelFilter.setFilter (160.0, 0.0, 0.0, 1.0, CVNBiquadButterworthHighPass);
        gainFilter.setFilter (1000.0, 0.0, 0.0, 2.0, CVNBiquadLinkwitzRileyLowPass);
    }

    void process (CVNAudioBuffer<double>& work, unsigned n, double offset, double scale)
    {
        level.copyFrom (work, n);
        levelFilter.process (level, n);
        std::vector<double> x (n);
        // Each sample moves the walk by at most 100 / rate, 0.0021 at 48 kHz. The steps are drawn
        // before the channel loop, one per sample, so both channels share one knee.
        random.fill (x.data(), n, -100.0 / sampleRate, 100.0 / sampleRate);
        for (unsigned i = 0; i < n; ++i)
        {
            // The walk itself is clamped, not only its use, so it can turn back from an end at
            // once. With offset 0.2 and scale 0.7, x stays within 0.2 to 0.9.
            walk = std::clamp (walk + x[i], 0.0, 1.0);
            x[i] = std::clamp (walk * scale, 0.0, 1.0) + offset;
        }
        const float rate = static_cast<float> (sampleRate);
        for (unsigned c = 0; c < 2; ++c)
        {
            for (unsigned i = 0; i < n; ++i)
            {
                // The floor keeps log10 finite on silence: a sample of 0 counts as -120 dB.
                const double l = 20.0 * std::log10 (std::max (std::abs (level.getChannel (c)[i]), 1.0000000000000012e-6));
                const double e = x[i] * x[i] * x[i] + 1.2, f = 15.0 * x[i] - 40.0, t = -12.0;
                double curve, u;
                if (l > t)
                {
                    curve = t;
                    u = 1.0;
                    ++above;
                }
                else if (l < f)
                {
                    curve = (l - f) * e + f;
                    u = 0.0;
                    ++below;
                }
                else
                {
                    u = (l - f) / (t - f);
                    const double k = 1.0 - 2.0 * e;
                    // The cubic meets both neighbours in value and slope: at u = 0 it has the
                    // slope e of the line below the knee, at u = 1 it reaches the ceiling with
                    // slope 0. For l = -20 and x = 0.2, u = 17 / 25 = 0.68 and the curve gives
                    // -15.94 dB, a lift of 4.06.
                    curve = (((-3.0 - k) * 0.5 * u + (k + 2.0)) * u + (1.0 - k) * 0.5) * u * (t - f) + f;
                    ++inside;
                }
                const float v = static_cast<float> (std::pow (10.0, std::max (curve - l, -15.0) / 20.0));
                const float uf = static_cast<float> (u);
                const bool rising = v > smoothing[c];
                (rising ? risingSamples : fallingSamples)++;
                // In seconds: a rising gain takes 1 ms at the foot of the knee and 50 ms at the
                // ceiling, a falling one 15 ms and 4 ms.
                const float time = rising ? 0.049f * uf + 0.001f : 0.015f - 0.011f * uf;
                // e^-3.912 is about 0.02, so after that time 2 % of a step is left. 1 ms at 48 kHz
                // is 48 samples, a coefficient of about 0.92.
                const float coefficient = static_cast<float> (std::exp (static_cast<double> (-3.912024f / (time * rate))));
                smoothing[c] = coefficient * (smoothing[c] - v) + v;
                // Kept as the difference from unity, so an unchanged gain is 0 to the low-pass;
                // the 1.0 is added back after the filter.
                gain.getChannel (c)[i] = static_cast<double> (smoothing[c]) - 1.0;
            }
        }
        gainFilter.process (gain, n);
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < n; ++i)
                work.getChannel (c)[i] *= gain.getChannel (c)[i] * 1.0 + 1.0;
    }

    double sampleRate;
    CVNBiquadM<double> levelFilter, gainFilter;
    CVNAudioBuffer<double> level, gain;
    // Left at its default seed, which has to give the same sequence as the compander's own
    // generator.
    CVNFastRandom random;
    double walk = 0.0;
    float smoothing[2] = { 0.0f, 0.0f };
    long above = 0, below = 0, inside = 0, risingSamples = 0, fallingSamples = 0;
};
}

TEST (CVN0352TapeCompander, MatchesAScalarReferenceAcrossTheKneeRisingAndFalling)
{
    // Stepped levels through all three regions of the curve (0 dBFS above the ceiling,
    // -30 dBFS inside the knee, -60 dBFS below it), so the gain both rises and falls, with
    // the knee wandering. The vector functions are within 4 ulp of the reference's calls;
    // in the single-precision smoothing such a difference in a coefficient near 1 changes
    // the step response by a few ulp of float over the time constant, so the output stays
    // within 2e-6 of the signal's scale (some 3e-7 seen).
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        // Odd, so a loop over two or four lanes has samples left over in each block.
        constexpr unsigned block = 137;
        CVN0352TapeCompander c (block, rate, 2, nullptr);
        c.parameterOffset = 0.2;
        c.parameterRange = c.mapScale = 0.7;
        c.amount.setTarget (1.0);
        CompanderReference reference (block, rate);

        std::mt19937 rng (7);
        std::normal_distribution<double> noise (0.0, 0.02);
        const double levels[] = { 1.0, 0.0316, 0.001, 1.0, 0.001, 0.0316, 1.0 };
        const auto segment = static_cast<size_t> (0.15 * rate);
        CVNAudioBuffer<double> work (2, block), expected (2, block);
        double worst = 0.0;
        for (size_t start = 0; start < segment * std::size (levels); start += block)
        {
            for (unsigned i = 0; i < block; ++i)
            {
                const size_t t = start + i;
                // The last block can run past the final segment: at 48 kHz 368 blocks make 50416
                // samples against 50400, and the clamp keeps the extra 16 at the last level.
                const double amplitude = levels[std::min (t / segment, std::size (levels) - 1)];
                work.getChannel (0)[i] = amplitude * (std::sin (2.0 * M_PI * 1000.0 * double (t) / rate) + noise (rng));
                work.getChannel (1)[i] = amplitude * (std::cos (2.0 * M_PI * 700.0 * double (t) / rate) + noise (rng));
            }
            expected.copyFrom (work, block);
            c.process (work, block);
            reference.process (expected, block, 0.2, 0.7);
            for (unsigned ch = 0; ch < 2; ++ch)
                for (unsigned i = 0; i < block; ++i)
                {
                    // The error is taken relative to that sample's level, so one in the -60 dB
                    // stretches weighs as much as one at 0 dB.
                    const double amplitude = levels[std::min ((start + i) / segment, std::size (levels) - 1)];
                    worst = std::max (worst, std::abs (work.getChannel (ch)[i] - expected.getChannel (ch)[i]) / amplitude);
                }
        }
        EXPECT_LT (worst, 2e-6) << rate;
        // The comparison means little unless the signal went through each region and both
        // directions at this rate.
        EXPECT_GT (reference.above, 1000) << rate;
        EXPECT_GT (reference.inside, 1000) << rate;
        EXPECT_GT (reference.below, 1000) << rate;
        EXPECT_GT (reference.risingSamples, 1000) << rate;
        EXPECT_GT (reference.fallingSamples, 1000) << rate;
        RecordProperty ("worst_relative_" + std::to_string (int (rate)), (std::ostringstream() << worst).str());
    }
}
