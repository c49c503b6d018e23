#pragma once

#include "platform/skia/SkImageInfo.h"

/** Pixel-layout conversions between the 8888 orders, premultiplied or not, and A8. */
namespace skpixels
{
    bool isSupported (const SkImageInfo& info);

    /** Converts width × height pixels; false for a layout it does not handle. */
    bool convert (const SkImageInfo& dstInfo, void* dst, size_t dstRowBytes,
                  const SkImageInfo& srcInfo, const void* src, size_t srcRowBytes);

    /** Swaps bytes 0 and 2 of every pixel in the block (RGBA <-> BGRA). */
    void swapRedBlue (uint8_t* pixels, int width, int height, size_t rowBytes);
}
