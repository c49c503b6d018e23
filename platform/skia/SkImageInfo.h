/*
 * Describes blocks of pixels without holding any: one value type gives size, colour layout and
 * alpha type, and a second pairs that description with a borrowed address and row stride. Byte
 * sizes are derived on demand from the layout, so nothing cached can go stale. The make methods
 * return altered copies and leave the original as it was.
 */
#pragma once

#include "platform/skia/SkColor.h"
#include "platform/skia/SkRect.h"
#include "platform/skia/SkRefCnt.h"

#include "platform/skia/SkColorSpace.h"

enum SkColorType
{
    kUnknown_SkColorType,
    kAlpha_8_SkColorType,
    kRGBA_8888_SkColorType,
    kBGRA_8888_SkColorType,
    /* An alias of BGRA, so the two names compare equal and cannot both be cases of one switch. */
    kN32_SkColorType = kBGRA_8888_SkColorType
};

/** Size, pixel layout and alpha type of a pixel block. */
class SkImageInfo
{
public:
    SkImageInfo() = default;

    /* The colour space argument is accepted but not stored; colorSpace() returns null whatever was
       passed. */
    static SkImageInfo Make (int width, int height, SkColorType ct, SkAlphaType at, sk_sp<SkColorSpace> = nullptr)
    {
        SkImageInfo info;
        info.size = { width, height };
        info.ct = ct;
        info.at = at;
        return info;
    }
    static SkImageInfo Make (SkISize size, SkColorType ct, SkAlphaType at) { return Make (size.fWidth, size.fHeight, ct, at); }
    static SkImageInfo MakeN32Premul (int width, int height) { return Make (width, height, kN32_SkColorType, kPremul_SkAlphaType); }
    static SkImageInfo MakeA8 (int width, int height) { return Make (width, height, kAlpha_8_SkColorType, kPremul_SkAlphaType); }

    int width() const { return size.fWidth; }
    int height() const { return size.fHeight; }
    SkISize dimensions() const { return size; }
    SkIRect bounds() const { return SkIRect::MakeSize (size); }
    SkColorType colorType() const { return ct; }
    SkAlphaType alphaType() const { return at; }
    SkColorSpace* colorSpace() const { return nullptr; }
    bool isEmpty() const { return size.isEmpty(); }
    /* An unknown layout counts as 0 bytes, which makes minRowBytes() 0 as well. */
    int bytesPerPixel() const { return ct == kAlpha_8_SkColorType ? 1 : (ct == kUnknown_SkColorType ? 0 : 4); }
    /* A negative width is clamped before the cast, since size_t would turn it into a huge number. */
    size_t minRowBytes() const { return (size_t) std::max (0, size.fWidth) * (size_t) bytesPerPixel(); }
    /* The last row is counted without its padding: 10 × 4 BGRA pixels with 64-byte rows take 64 ×
       3 + 40 = 232 bytes, not 256. */
    size_t computeByteSize (size_t rowBytes) const { return size.isEmpty() ? 0 : rowBytes * (size_t) (size.fHeight - 1) + minRowBytes(); }
    size_t computeMinByteSize() const { return computeByteSize (minRowBytes()); }
    SkImageInfo makeWH (int w, int h) const { SkImageInfo i = *this; i.size = { w, h }; return i; }
    SkImageInfo makeColorType (SkColorType newType) const { SkImageInfo i = *this; i.ct = newType; return i; }
    SkImageInfo makeAlphaType (SkAlphaType newType) const { SkImageInfo i = *this; i.at = newType; return i; }

    friend bool operator== (const SkImageInfo& a, const SkImageInfo& b) { return a.size == b.size && a.ct == b.ct && a.at == b.at; }

private:
    SkISize size;
    SkColorType ct = kUnknown_SkColorType;
    SkAlphaType at = kUnknown_SkAlphaType;
};

/** Pixels in memory that the caller owns, with their layout. */
class SkPixmap
{
public:
    SkPixmap() = default;
    SkPixmap (const SkImageInfo& info, const void* addr, size_t rowBytes) : pixInfo (info), pixels (addr), bytesPerRow (rowBytes) {}

    const SkImageInfo& info() const { return pixInfo; }
    const void* addr() const { return pixels; }
    /* Casts away const, so writing is valid only if the memory given to the constructor was itself
       writable. */
    void* writable_addr() const { return const_cast<void*> (pixels); }
    size_t rowBytes() const { return bytesPerRow; }
    int width() const { return pixInfo.width(); }
    int height() const { return pixInfo.height(); }

private:
    SkImageInfo pixInfo;
    const void* pixels = nullptr;
    size_t bytesPerRow = 0;
};
