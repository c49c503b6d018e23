#pragma once

#include "platform/skia/SkImageInfo.h"
#include "platform/skia/SkRefCnt.h"

#include <juce_graphics/juce_graphics.h>

/** An immutable picture: premultiplied pixels held in CPU memory. */
class SkImage : public SkRefCnt
{
public:
    /** A copy of the pixmap's pixels (8888 or A8, premultiplied or not); null for an
        empty or unknown layout. */
    static sk_sp<SkImage> MakeRasterCopy (const SkPixmap& pixmap);

    /** Wraps a JUCE image of premultiplied ARGB pixels (the image is shared, not copied:
        the caller must not change it afterwards). */
    static sk_sp<SkImage> MakeFromJuceImage (juce::Image image);

    int width() const { return info.width(); }
    int height() const { return info.height(); }
    SkISize dimensions() const { return info.dimensions(); }
    SkIRect bounds() const { return info.bounds(); }
    const SkImageInfo& imageInfo() const { return info; }
    SkColorType colorType() const { return info.colorType(); }
    SkAlphaType alphaType() const { return info.alphaType(); }
    bool isTextureBacked() const { return false; }
    bool isOpaque() const { return false; }

    /** Copies a block at (srcX, srcY) into dst, converting to its layout; false when the
        layout is not supported or the block lies outside. */
    bool readPixels (const SkImageInfo& dstInfo, void* dstPixels, size_t dstRowBytes, int srcX, int srcY) const;

    /** The pixels as a JUCE ARGB image (premultiplied, rows top-down). */
    const juce::Image& juceImage() const { return image; }

private:
    explicit SkImage (juce::Image img);

    juce::Image image;
    SkImageInfo info;
};
