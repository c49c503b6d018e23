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

TEST (CVN0352RmsDetector, BlocksOfAnyLengthMatchTheWindowedRms)
{
    // Blocks of 1 sample up to the frame, odd lengths among them, with a short window, so
    // the ring wraps many times at every offset and each block's leaving samples sit
    // anywhere in it; against the RMS summed directly over each window after a separate
    // pre-filter, one and two channels.
    constexpr double rate = 48000.0;
    constexpr unsigned frame = 97;
    constexpr int window = 211;
    for (unsigned channels : { 1u, 2u })
    {
        CVN0352RmsDetector detector (channels, frame, window, rate);
        CVNBiquadM<double> filter (static_cast<int> (channels), 1u, frame, rate, false);
        filter.setFilter (500.0, 0.0, 0.0, 1.0, CVNBiquadButterworthHighPass);
        std::mt19937 rng (31 + channels);
        std::uniform_real_distribution<double> d (-1.0, 1.0);
        std::uniform_int_distribution<unsigned> length (1, frame);
        CVNAudioBuffer<double> input (channels, frame), scratch (channels, frame), filtered (channels, frame);
        std::vector<long double> squares (static_cast<size_t> (window), 0.0L);   // a window of zeros first
        double worst = 0.0, peak = 0.0;
        for (int block = 0; block < 3000; ++block)
        {
            const unsigned n = block % 9 == 0 ? 1u : block % 9 == 1 ? frame : length (rng);
            const double level = (block / 400) % 2 == 0 ? 0.6 : 0.01;
            for (unsigned c = 0; c < channels; ++c)
                for (unsigned i = 0; i < n; ++i)
                    input.getChannel (c)[i] = level * d (rng);
            filtered.copyFrom (input, n);
            filter.process (filtered, n);
            detector.process (input, scratch, n);
            for (unsigned i = 0; i < n; ++i)
            {
                long double s = 0.0L;
                for (unsigned c = 0; c < channels; ++c)
                    s += static_cast<long double> (filtered.getChannel (c)[i]) * filtered.getChannel (c)[i];
                squares.push_back (s);
                long double sum = 0.0L;
                for (size_t j = squares.size() - static_cast<size_t> (window); j < squares.size(); ++j)
                    sum += squares[j];
                const double expected = static_cast<double> (sum / (static_cast<long double> (channels) * window));
                peak = std::max (peak, expected);
                worst = std::max (worst, std::abs (detector.output[i] * detector.output[i] - expected));
            }
        }
        EXPECT_LT (worst, 1e-13 * peak) << channels << " channels";
        EXPECT_GT (peak, 0.05);
    }
}
