/*
 * Reduces a block of audio to one peak over its channels, turns it into decibels when the meter
 * takes linear input and clamps it to the meter's range. The bar meter gets that value as its
 * target, the indicator gets it together with the block's duration.
 */
#include "plugins/rsqa/LevelMeterWithIndicator.h"

#include "framework/drawing/SharedMeterTypes.h"

#include <algorithm>
#include <cmath>

LevelMeterWithIndicator::LevelMeterWithIndicator (std::shared_ptr<CVNLevelMeter> m, std::shared_ptr<CVNLevelIndicator> i)
    : meter (std::move (m)), indicator (std::move (i))
{
}

void LevelMeterWithIndicator::onMeterData (const MeterData& data) noexcept
{
    const auto* block = dynamic_cast<const SharedMeterTypes::CVNAudioBufferMeter<double>*> (&data);
    if (block == nullptr || meter == nullptr)
        return;
    const auto n = std::min (block->numSamples, block->capacity);
    if (n == 0)
        return;

    double peak = 0.0;
    for (uint32_t c = 0; c < block->buffer.numChannels; ++c)
    {
        const auto* x = block->buffer.channels[c];
        for (uint32_t i = 0; i < n; ++i)
        {
            // A NaN fails this comparison and leaves the peak as it was.
            const auto a = std::abs (x[i]);
            peak = a > peak ? a : peak;
        }
    }
    if (std::isinf (peak))
        return;

    // A peak of 0.5 gives ln 0.5 = -0.693, times 8.686 = -6.02 dB.
    constexpr double decibelsPerNeper = 8.685889638065037; // 20 / ln 10
    // A silent block is minus infinity, held at the meter's floor.
    const auto level = meter->linearInput ? std::log (peak) * decibelsPerNeper : peak;
    const auto held = (float) std::clamp (level, (double) meter->rangeMin, (double) meter->rangeMax);
    meter->targetLevel = held;
    // The rate is a divisor below: 480 samples at 48000 Hz count as 0.01 s.
    if (indicator != nullptr && indicator->audio.dspSampleRate > 0.0)
        indicator->accumulate (held, (float) ((double) n / indicator->audio.dspSampleRate));
}
