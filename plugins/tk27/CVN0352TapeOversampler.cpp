/*
 * Picks the oversampling factor from the sample rate, then sizes the converters, buffers and dry
 * delay from it, relying on the members' declaration order.
 */
#include "plugins/tk27/CVN0352TapeOversampler.h"

#include <algorithm>
#include <cmath>

int CVN0352TapeOversampler::factorFor (double rate) noexcept
{
    // At 44.1 kHz log2 (8) is 3 octaves, so the factor is 8.
    const double octaves = std::round (std::max (std::log2 (352800.0 / rate), 0.0));
    return std::max (1, static_cast<int> (std::exp2 (octaves)));
}

CVN0352TapeOversampler::CVN0352TapeOversampler (unsigned blockLength, double rate)
    : factor (factorFor (rate)),
      converters (blockLength, rate, 2, static_cast<unsigned> (factor), 8),
      upBuffer (2, std::max (1u, converters.up.getMaxDestLength())),
      downBuffer (2, std::max (blockLength, converters.down.getMaxDestLength()))
{
    dryDelay.setup (2, blockLength, converters.latency);
    dryDelay.fixedDelay = 0;
}
