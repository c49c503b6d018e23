/*
 * Converts blocks of pixels between RGBA, BGRA and A8 on the CPU. convert first tests both layouts
 * with isSupported, then takes each pixel through one common form, RGBA in the source's alpha
 * form, changes the alpha form if the two sides differ, and writes it out in the destination's
 * order. swapRedBlue is a separate in-place route for data that only needs its channel order
 * changed. Nothing here keeps state between calls.
 */
#include "platform/skia/SkPixelConvert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace skpixels
{
    bool isSupported (const SkImageInfo& info)
    {
        const auto ct = info.colorType();
        const auto at = info.alphaType();
        return (ct == kRGBA_8888_SkColorType || ct == kBGRA_8888_SkColorType || ct == kAlpha_8_SkColorType)
               && at != kUnknown_SkAlphaType;
    }

    // Does the same work in both directions, so a second call over the same block restores it.
    // rowBytes may exceed width * 4; the padding is not touched.
    void swapRedBlue (uint8_t* pixels, int width, int height, size_t rowBytes)
    {
        for (int y = 0; y < height; ++y)
        {
            uint8_t* p = pixels + (size_t) y * rowBytes;
            for (int x = 0; x < width; ++x, p += 4)
            {
                // Goes through memcpy because p need not be aligned for a uint32_t. On a
                // little-endian machine bytes 11 22 33 44 load as 0x44332211, become 0x44112233
                // and are stored as 33 22 11 44.
                uint32_t v;
                std::memcpy (&v, p, 4);
                v = (v & 0xff00ff00u) | ((v >> 16) & 0xffu) | ((v & 0xffu) << 16);
                std::memcpy (p, &v, 4);
            }
        }
    }

    bool convert (const SkImageInfo& dstInfo, void* dst, size_t dstRowBytes,
                  const SkImageInfo& srcInfo, const void* src, size_t srcRowBytes)
    {
        if (! isSupported (dstInfo) || ! isSupported (srcInfo) || dst == nullptr || src == nullptr)
            return false;
        // Only the overlap of the two sizes is converted; destination pixels beyond it keep their
        // old contents.
        const int w = std::min (dstInfo.width(), srcInfo.width());
        const int h = std::min (dstInfo.height(), srcInfo.height());
        const bool srcA8 = srcInfo.colorType() == kAlpha_8_SkColorType;
        const bool dstA8 = dstInfo.colorType() == kAlpha_8_SkColorType;
        // Every alpha type except unpremul counts as premultiplied, so opaque to premultiplied
        // leaves the colours unscaled.
        const bool srcPremul = srcInfo.alphaType() != kUnpremul_SkAlphaType;
        const bool dstPremul = dstInfo.alphaType() != kUnpremul_SkAlphaType;
        const bool srcBGRA = srcInfo.colorType() == kBGRA_8888_SkColorType;
        const bool dstBGRA = dstInfo.colorType() == kBGRA_8888_SkColorType;

        for (int y = 0; y < h; ++y)
        {
            const auto* s = static_cast<const uint8_t*> (src) + (size_t) y * srcRowBytes;
            auto* d = static_cast<uint8_t*> (dst) + (size_t) y * dstRowBytes;
            for (int x = 0; x < w; ++x)
            {
                // To RGBA in source alpha form.
                uint8_t r, g, b, a;
                if (srcA8)
                {
                    // An A8 source has no colour, so it becomes black with that alpha. Black is
                    // the same in either alpha form, which is why the step below skips A8.
                    r = g = b = 0;
                    a = s[x];
                }
                else
                {
                    const uint8_t* p = s + x * 4;
                    r = srcBGRA ? p[2] : p[0];
                    g = p[1];
                    b = srcBGRA ? p[0] : p[2];
                    a = p[3];
                }
                if (srcPremul != dstPremul && ! srcA8)
                {
                    if (srcPremul)
                    {
                        // Unpremultiply, rounding to nearest.
                        if (a == 0)
                            r = g = b = 0;
                        else
                        {
                            // With r = 64 and a = 128 this gives (16320 + 64) / 128 = 128. The cap
                            // matters when a colour exceeds its alpha: 200 at alpha 100 would give
                            // 510, which does not fit a byte.
                            r = (uint8_t) std::min (255, (r * 255 + a / 2) / a);
                            g = (uint8_t) std::min (255, (g * 255 + a / 2) / a);
                            b = (uint8_t) std::min (255, (b * 255 + a / 2) / a);
                        }
                    }
                    else
                    {
                        // Adding 127 rounds to nearest: 128 at alpha 128 gives 16511 / 255 = 64.
                        r = (uint8_t) ((r * a + 127) / 255);
                        g = (uint8_t) ((g * a + 127) / 255);
                        b = (uint8_t) ((b * a + 127) / 255);
                    }
                }
                if (dstA8)
                    d[x] = a;
                else
                {
                    uint8_t* q = d + x * 4;
                    q[0] = dstBGRA ? b : r;
                    q[1] = g;
                    q[2] = dstBGRA ? r : b;
                    q[3] = a;
                }
            }
        }
        return true;
    }
}
