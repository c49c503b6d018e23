/*
 * Keeps a running sum over all channels by adding each new sample and subtracting the one that
 * leaves the window.
 */
#include "plugins/rsqa/CVNMovingAverage.h"

#include <algorithm>

CVNMovingAverage::CVNMovingAverage (unsigned numChannelsIn, unsigned blockSize, unsigned windowIn)
    : numChannels (std::max (1u, numChannelsIn)), window (std::max (1u, windowIn)),
      history (numChannels, blockSize + window, true)
{
}

void CVNMovingAverage::process (const float* const* channels, float* out, unsigned n) noexcept
{
    if (n == 0)
        return;
    history.write (channels, n);
    // With n <= blockSize, newest is at least window, so the leaving sample is still in the
    // history.
    const unsigned newest = history.getCount() - n;
    for (unsigned j = 0; j < n; ++j)
    {
        for (unsigned c = 0; c < numChannels; ++c)
        {
            const float* h = history.getReadPointer (c);
            sum += double (h[newest + j]) - double (h[newest + j - window]);
        }
        out[j] = float (sum);
    }
    // Four samples of two channels give 1 / 8.
    const float scale = 1.0f / float (double (window) * numChannels);
    for (unsigned j = 0; j < n; ++j)
        out[j] *= scale;
}
