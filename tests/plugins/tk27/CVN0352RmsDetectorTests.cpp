#include "plugins/tk27/CVN0352RmsDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

TEST (CVN0352RmsDetector, MatchesTheWindowedRmsOfTheFilteredSignal)
{
    // Against the RMS summed directly over each window (long double prefix sums), after a
    // separate pre-filter of the same design: loud, quiet and silent stretches longer than
    // the window, so it fills, follows a fall of 40 dB and empties.
    constexpr double rate = 48000.0;
    constexpr unsigned frame = 136;
    const int window = static_cast<int> (std::round (rate * 0.5));
    CVN0352RmsDetector detector (2, frame, window, rate);
    CVNBiquadM<double> filter (2, 1u, frame, rate, false);
    filter.setFilter (500.0, 0.0, 0.0, 1.0, CVNBiquadButterworthHighPass);

    std::mt19937 rng (13);
    std::uniform_real_distribution<double> d (-1.0, 1.0);
    CVNAudioBuffer<double> input (2, frame), scratch (2, frame), filtered (2, frame);
    std::vector<long double> prefix (static_cast<size_t> (window) + 1, 0.0L);   // a window of zeros first
    const size_t total = static_cast<size_t> (rate * 2.5);
    double worst = 0.0, peak = 0.0;
    for (size_t start = 0; start < total; start += frame)
    {
        const double level = start < rate * 0.8 ? 0.5 : start < rate * 1.6 ? 0.005 : 0.0;
        for (unsigned i = 0; i < frame; ++i)
        {
            input.getChannel (0)[i] = level * d (rng);
            input.getChannel (1)[i] = level * d (rng);
        }
        filtered.copyFrom (input, frame);
        filter.process (filtered, frame);
        detector.process (input, scratch, frame);
        for (unsigned i = 0; i < frame; ++i)
        {
            const long double a = filtered.getChannel (0)[i], b = filtered.getChannel (1)[i];
            prefix.push_back (prefix.back() + a * a + b * b);
            const size_t end = prefix.size() - 1;
            const long double sum = prefix[end] - prefix[end - static_cast<size_t> (window)];
            const double expected = static_cast<double> (std::sqrt (std::max (sum, 0.0L) / (2.0L * window)));
            peak = std::max (peak, expected);
            // In mean squares: a running sum keeps a residue of its loudest values' rounding,
            // which the square root magnifies once the window holds silence.
            worst = std::max (worst, std::abs (detector.output[i] * detector.output[i] - expected * expected));
            if (start > rate * 2.2)
            {
                ASSERT_LT (detector.output[i], 1e-6) << "silence after the window has passed";
            }
        }
    }
    EXPECT_LT (worst, 1e-12 * peak * peak);
    EXPECT_GT (peak, 0.2);
}

TEST (CVN0352RmsDetector, ResetEmptiesTheWindow)
{
    CVN0352RmsDetector detector (2, 64, 1000, 48000.0);
    CVNAudioBuffer<double> input (2, 64), scratch (2, 64);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 64; ++i)
            input.getChannel (c)[i] = i % 2 == 0 ? 0.5 : -0.5;
    for (int k = 0; k < 20; ++k)
        detector.process (input, scratch, 64);
    EXPECT_GT (detector.output[63], 0.0);
    detector.reset();
    input.clear (64);
    detector.process (input, scratch, 64);
    for (unsigned i = 0; i < 64; ++i)
        ASSERT_EQ (detector.output[i], 0.0);
}
