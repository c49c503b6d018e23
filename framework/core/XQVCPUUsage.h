#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace juce
{

/** The share of real time a piece of work takes, as a running mean in percent.

    The processor keeps one for its DSP road and one for the editor's render frames, each
    shared with the editor (the processor nests this as XQVAudioProcessor::CPUUsage).
    startBlock and endBlock run on the measured thread only; a reader enables the record
    (enabled = true, published = -1) while it shows the load and reads published from any
    thread. No allocation, no lock. */
struct XQVCPUUsage
{
    using Clock = std::chrono::steady_clock;

    /** Published value meaning "nothing measured yet, or restart with the next one". */
    static constexpr float restartValue = -1.0f;

    std::atomic<bool> enabled { false };
    std::atomic<float> published { restartValue };
    bool measuring = false;
    Clock::time_point start {};
    int32_t count = 0;
    double oldMean = 0.0, newMean = 0.0;
    double oldS = 0.0, newS = 0.0;

    /** Measured thread, where the work begins. */
    void startBlock() noexcept { startBlock (Clock::now()); }
    void startBlock (Clock::time_point now) noexcept
    {
        if (! enabled.load())
            return;

        if (published.load() == restartValue)
            count = 0;

        start = now;
        measuring = true;
    }

    /** Measured thread, after the work: numSamples of audio at sampleRate were processed
        (the render callback passes 1 sample at 60 Hz, one frame). */
    void endBlock (unsigned numSamples, double sampleRate) noexcept { endBlock (numSamples, sampleRate, Clock::now()); }
    void endBlock (unsigned numSamples, double sampleRate, Clock::time_point now) noexcept;

    /** Reader: starts showing the load; the next measurement restarts the statistics. */
    void enable() noexcept
    {
        published.exchange (restartValue);
        enabled.exchange (true);
    }

    /** Reader: stops measuring; a measurement already open is still counted. */
    void disable() noexcept { enabled.exchange (false); }

    /** Variance of the measurements since the last restart (0 below two). */
    double variance() const noexcept { return count > 1 ? newS / (count - 1) : 0.0; }
};

} // namespace juce
