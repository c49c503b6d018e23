#pragma once

#include "platform/skia/SkRect.h"
#include "platform/skia/SkTileMode.h"

#include <vector>

/** Separable Gaussian blur on 8-bit pixel blocks, used by mask and image filters.
    The kernel spans ±ceil(3σ) and is normalised, so the total of each channel is kept
    (apart from rounding) while the block is large enough to hold the spread. */
namespace skblur
{
    /** Normalised kernel for sigma (one tap of weight 1 for sigma below 0.05). */
    std::vector<float> gaussianKernel (float sigma);

    /** Blurs one 8-bit channel; outside the block counts as 0. */
    void blurAlpha (uint8_t* pixels, int width, int height, size_t rowBytes, float sigmaX, float sigmaY);

    /** Blurs four interleaved 8-bit channels. Outside content (a rectangle inside the
        block) counts as 0 for kDecal and as the nearest content pixel otherwise. */
    void blurPixels (uint8_t* pixels, int width, int height, size_t rowBytes, float sigmaX, float sigmaY,
                     const SkIRect& content, SkTileMode tileMode);
}
