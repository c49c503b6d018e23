/*
 * Keeps pixels in a JUCE ARGB image and describes them as premultiplied BGRA. Both factories turn
 * unusable input into null before they reach the constructor, which checks nothing itself. Pixels
 * leave through readPixels, which converts from that one layout to the caller's.
 */
#include "platform/skia/SkImage.h"
#include "platform/skia/SkPixelConvert.h"

SkImage::SkImage (juce::Image img)
    : image (std::move (img)),
      info (SkImageInfo::Make (image.getWidth(), image.getHeight(), kBGRA_8888_SkColorType, kPremul_SkAlphaType))
{
}

sk_sp<SkImage> SkImage::MakeFromJuceImage (juce::Image img)
{
    if (! img.isValid())
        return nullptr;
    // The constructor labels any image BGRA, so other formats must be converted first.
    if (img.getFormat() != juce::Image::ARGB)
        img = img.convertedToFormat (juce::Image::ARGB);
    return sk_sp<SkImage> (new SkImage (std::move (img)));
}

sk_sp<SkImage> SkImage::MakeRasterCopy (const SkPixmap& pixmap)
{
    if (! skpixels::isSupported (pixmap.info()) || pixmap.info().isEmpty() || pixmap.addr() == nullptr)
        return nullptr;
    juce::Image img (juce::Image::ARGB, pixmap.width(), pixmap.height(), false, juce::SoftwareImageType());
    {
        // The inner scope ends this write access before the image is moved into the result.
        juce::Image::BitmapData data (img, juce::Image::BitmapData::writeOnly);
        const auto dstInfo = SkImageInfo::Make (pixmap.width(), pixmap.height(), kBGRA_8888_SkColorType, kPremul_SkAlphaType);
        skpixels::convert (dstInfo, data.data, (size_t) data.lineStride, pixmap.info(), pixmap.addr(), pixmap.rowBytes());
    }
    return sk_sp<SkImage> (new SkImage (std::move (img)));
}

bool SkImage::readPixels (const SkImageInfo& dstInfo, void* dstPixels, size_t dstRowBytes, int srcX, int srcY) const
{
    if (! skpixels::isSupported (dstInfo) || dstPixels == nullptr)
        return false;
    const SkIRect area = SkIRect::MakeXYWH (srcX, srcY, dstInfo.width(), dstInfo.height());
    SkIRect inside = area;
    // A partly outside request fails instead of being trimmed: with a 10-pixel-wide image, srcX 8
    // and width 4 intersect to width 2, which differs from area.
    if (! inside.intersect (bounds()) || inside != area)
        return false;
    const juce::Image::BitmapData data (image, srcX, srcY, dstInfo.width(), dstInfo.height());
    // data already begins at srcX, srcY, so the source takes the request's size, not the image's.
    const auto srcInfo = SkImageInfo::Make (dstInfo.width(), dstInfo.height(), kBGRA_8888_SkColorType, kPremul_SkAlphaType);
    return skpixels::convert (dstInfo, dstPixels, dstRowBytes, srcInfo, data.data, (size_t) data.lineStride);
}
