/*
 * Allocates, addresses and fills pixels in CPU memory, with pixInfo describing the layout of the
 * bytes in pixels. Allocation must succeed before the address methods are used, and x and y must
 * lie inside the bitmap.
 */
#include "platform/skia/SkBitmap.h"
#include "platform/skia/SkPixelConvert.h"

#include <new>

bool SkBitmap::tryAllocPixels (const SkImageInfo& info)
{
    // Checked before anything changes, so a refused layout or size leaves the earlier pixels in
    // place. A successful call invalidates addresses taken before it.
    if (! skpixels::isSupported (info) || info.isEmpty())
        return false;
    pixInfo = info;
    pixels.assign (info.computeMinByteSize(), 0);
    return true;
}

void SkBitmap::allocPixels (const SkImageInfo& info)
{
    if (! tryAllocPixels (info))
        throw std::bad_alloc();
}

void SkBitmap::allocN32Pixels (int width, int height, bool isOpaque)
{
    allocPixels (SkImageInfo::Make (width, height, kN32_SkColorType, isOpaque ? kOpaque_SkAlphaType : kPremul_SkAlphaType));
}

uint32_t* SkBitmap::getAddr32 (int x, int y)
{
    return reinterpret_cast<uint32_t*> (pixels.data() + (size_t) y * rowBytes() + (size_t) x * 4);
}

uint8_t* SkBitmap::getAddr8 (int x, int y)
{
    return pixels.data() + (size_t) y * rowBytes() + (size_t) x;
}

void SkBitmap::eraseColor (SkColor c)
{
    if (drawsNothing())
        return;
    // Unpremultiplied layouts keep c as given; others, opaque included, store colour scaled by
    // alpha, so red 255 at alpha 128 becomes about 128.
    const auto premul = pixInfo.alphaType() == kUnpremul_SkAlphaType ? c : SkPreMultiplyColor (c);
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x)
        {
            // A8 pixels hold coverage only, so the colour channels of c are dropped.
            if (pixInfo.colorType() == kAlpha_8_SkColorType)
                *getAddr8 (x, y) = (uint8_t) SkColorGetA (c);
            else
            {
                uint8_t* p = reinterpret_cast<uint8_t*> (getAddr32 (x, y));
                // Bytes are written one by one, so the channel order in memory does not depend on
                // how the processor orders a 32-bit word.
                const bool bgra = pixInfo.colorType() == kBGRA_8888_SkColorType;
                p[0] = (uint8_t) (bgra ? SkColorGetB (premul) : SkColorGetR (premul));
                p[1] = (uint8_t) SkColorGetG (premul);
                p[2] = (uint8_t) (bgra ? SkColorGetR (premul) : SkColorGetB (premul));
                p[3] = (uint8_t) SkColorGetA (premul);
            }
        }
}

sk_sp<SkImage> SkBitmap::asImage() const
{
    return SkImage::MakeRasterCopy (pixmap());
}
