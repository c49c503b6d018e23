#include "framework/core/XQVCPUUsage.h"

namespace juce
{

void XQVCPUUsage::endBlock (unsigned numSamples, double sampleRate, Clock::time_point now) noexcept
{
    if (! measuring)
        return;

    measuring = false;

    // Without a real-time length the share is undefined: such a block adds nothing.
    if (numSamples == 0 || ! (sampleRate > 0.0))
        return;

    const auto elapsedNs = static_cast<double> (std::chrono::duration_cast<std::chrono::nanoseconds> (now - start).count());

    // Elapsed milliseconds over the block's length in milliseconds, times 100.
    const auto x = elapsedNs * 1e-6 / numSamples * sampleRate * 0.1;

    ++count;

    if (count == 1)
    {
        newMean = oldMean = x;
        oldS = 0.0;
        newS = 0.0;
    }
    else
    {
        // Welford's running mean and sum of squared deviations.
        newMean = oldMean + (x - oldMean) / count;
        newS = oldS + (x - oldMean) * (x - newMean);
        oldMean = newMean;
        oldS = newS;
    }

    published.exchange (static_cast<float> (newMean));
}

} // namespace juce
