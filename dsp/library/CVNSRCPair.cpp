/*
 * Sets up the up converter first, because its getMaxDestLength sizes the down converter's input
 * blocks.
 */
#include "dsp/library/CVNSRCPair.h"

#include <cmath>

CVNSRCPair::CVNSRCPair (unsigned maxBlockSize, double sampleRate, unsigned numChannels, unsigned factor, int quality)
{
    up.setSilenceShortcut (false);
    down.setSilenceShortcut (false);
    up.setup (sampleRate, maxBlockSize, sampleRate * factor, numChannels, quality);
    down.setup (sampleRate * factor, up.getMaxDestLength(), sampleRate, numChannels, quality);
    const auto upLatency = static_cast<unsigned> (std::lround (up.getLatency()));
    const auto downLatency = static_cast<unsigned> (std::lround (down.getLatency()));
    // The up delay counts oversampled samples, so dividing by factor gives host samples, rounded
    // down: 90 at factor 4 adds 22.
    latency = upLatency / (factor != 0 ? factor : 1u) + downLatency;
}
