/*
 * Checks the CPU meter's arithmetic with made-up time points, so no expected value depends on the
 * real clock. A measurement is a startBlock and endBlock pair: the time between them, divided by
 * the block's real length of samples / rate, gives a percentage, and published holds the mean of
 * these. The meter has to be enabled before startBlock, since a pair begun while it is disabled
 * publishes nothing.
 */
#include "framework/core/XQVCPUUsage.h"

#include <gtest/gtest.h>

namespace
{
using juce::XQVCPUUsage;
using Clock = XQVCPUUsage::Clock;
using namespace std::chrono_literals;

void measure (XQVCPUUsage& usage, Clock::duration took, unsigned samples, double rate)
{
    const auto t0 = Clock::time_point (1h);
    usage.startBlock (t0);
    usage.endBlock (samples, rate, t0 + took);
}

struct UsageCase
{
    const char* name;
    Clock::duration took;
    unsigned samples;
    double rate;
    float expected;
};

TEST (XQVCPUUsage, PublishesShareOfRealTimeInPercent)
{
    // Expected is took / (samples / rate) * 100: one frame at 60 Hz lasts 16.67 ms, so 5 ms of it
    // are 30 %.
    const UsageCase cases[] = {
        { "1 ms of a 10 ms block", 1ms, 480, 48000.0, 10.0f },
        { "5 ms render frame at 60 Hz", 5ms, 1, 60.0, 30.0f },
        { "whole block", 10ms, 441, 44100.0, 100.0f },
        { "nothing", 0ms, 64, 48000.0, 0.0f },
    };

    for (const auto& c : cases)
    {
        XQVCPUUsage usage;
        usage.enable();
        measure (usage, c.took, c.samples, c.rate);
        EXPECT_NEAR (usage.published.load(), c.expected, 1e-4) << c.name;
    }
}

TEST (XQVCPUUsage, RunningMeanAndRestartAfterReaderReset)
{
    XQVCPUUsage usage;
    usage.enable();
    measure (usage, 1ms, 480, 48000.0); // 10 %
    measure (usage, 3ms, 480, 48000.0); // 30 %
    EXPECT_NEAR (usage.published.load(), 20.0f, 1e-4);
    // This is the sample variance, divided by n - 1: (10 - 20)² + (30 - 20)² = 200, over 1.
    // Dividing by n would give 100.
    EXPECT_NEAR (usage.variance(), 200.0, 1e-6);

    // A reader's restart: the next measurement is published unchanged.
    usage.published.exchange (XQVCPUUsage::restartValue);
    measure (usage, 2ms, 480, 48000.0);
    EXPECT_NEAR (usage.published.load(), 20.0f, 1e-4);
    // The mean of 10, 30 and 20 is 20 too, so only the count shows that the old values were
    // dropped.
    EXPECT_EQ (usage.count, 1);
}

TEST (XQVCPUUsage, DisabledKeepsLastValueButFinishesOpenMeasurement)
{
    XQVCPUUsage usage;
    measure (usage, 1ms, 480, 48000.0);
    EXPECT_EQ (usage.published.load(), XQVCPUUsage::restartValue) << "nothing measured while disabled";

    usage.enable();
    const auto t0 = Clock::time_point (2h);
    usage.startBlock (t0);
    usage.disable();
    usage.endBlock (480, 48000.0, t0 + 1ms);
    EXPECT_NEAR (usage.published.load(), 10.0f, 1e-4);

    measure (usage, 5ms, 480, 48000.0);
    EXPECT_NEAR (usage.published.load(), 10.0f, 1e-4);
}

TEST (XQVCPUUsage, EndWithoutStartOrWithoutLengthAddsNothing)
{
    XQVCPUUsage usage;
    usage.enable();
    usage.endBlock (480, 48000.0, Clock::time_point (1h));
    EXPECT_EQ (usage.count, 0);

    // Without samples or without a rate the block has no real length to divide by.
    measure (usage, 1ms, 0, 48000.0);
    measure (usage, 1ms, 480, 0.0);
    EXPECT_EQ (usage.count, 0);
    EXPECT_EQ (usage.published.load(), XQVCPUUsage::restartValue);
}

} // namespace
