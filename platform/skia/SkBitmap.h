#pragma once

#include "platform/skia/SkColor.h"
#include "platform/skia/SkImage.h"
#include "platform/skia/SkImageInfo.h"

#include <vector>

/** Pixels in CPU memory that the caller writes directly (8888 or A8). */
class SkBitmap
{
public:
    SkBitmap() = default;

    /** Allocates zeroed pixels; false for an unsupported layout or an empty size. */
    bool tryAllocPixels (const SkImageInfo& info);
    /** As tryAllocPixels; throws std::bad_alloc when it fails. */
    void allocPixels (const SkImageInfo& info);
    void allocN32Pixels (int width, int height, bool isOpaque = false);
    void reset() { *this = SkBitmap(); }

    const SkImageInfo& info() const { return pixInfo; }
    int width() const { return pixInfo.width(); }
    int height() const { return pixInfo.height(); }
    size_t rowBytes() const { return pixInfo.minRowBytes(); }
    bool empty() const { return pixInfo.isEmpty(); }
    bool drawsNothing() const { return empty() || pixels.empty(); }
    void* getPixels() { return pixels.empty() ? nullptr : pixels.data(); }
    const void* getPixels() const { return pixels.empty() ? nullptr : pixels.data(); }
    SkPixmap pixmap() const { return { pixInfo, getPixels(), rowBytes() }; }

    /** The 32-bit pixel at (x, y) (8888 layouts). */
    uint32_t* getAddr32 (int x, int y);
    uint8_t* getAddr8 (int x, int y);
    /** Fills every pixel with c (premultiplied for premultiplied layouts). */
    void eraseColor (SkColor c);
    void notifyPixelsChanged() {}

    /** A copy of the current pixels as an image. */
    sk_sp<SkImage> asImage() const;

private:
    SkImageInfo pixInfo;
    std::vector<uint8_t> pixels;
};
