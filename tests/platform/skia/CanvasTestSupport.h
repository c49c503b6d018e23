/*
 * Draws a scene into plain memory and lets tests read the resulting pixels. renderRaster allocates
 * the zeroed bytes inside a Pixels, wraps a Skia surface around them and runs the scene on its
 * canvas, so the drawing lands directly in the returned object. Colours read back are
 * premultiplied by alpha.
 */
#pragma once

#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkSurface.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace corvane::test
{
    /** Premultiplied pixels of a test picture, one byte order, rows top-down. */
    struct Pixels
    {
        int width = 0, height = 0;
        SkColorType order = kBGRA_8888_SkColorType;
        std::vector<uint8_t> bytes;

        /* There is no bounds check, so x and y must lie inside the picture. With width 10, (3, 2)
           is byte (20 + 3) * 4 = 92. */
        const uint8_t* at (int x, int y) const { return bytes.data() + ((size_t) y * (size_t) width + (size_t) x) * 4; }
        uint8_t alpha (int x, int y) const { return at (x, y)[3]; }
        /* Any order other than BGRA is read as RGBA. */
        uint8_t red (int x, int y) const { return at (x, y)[order == kBGRA_8888_SkColorType ? 2 : 0]; }
        uint8_t green (int x, int y) const { return at (x, y)[1]; }
        uint8_t blue (int x, int y) const { return at (x, y)[order == kBGRA_8888_SkColorType ? 0 : 2]; }

        /** Total alpha coverage in pixels (sum of alpha / 255). */
        double coverage() const
        {
            double sum = 0;
            for (size_t i = 3; i < bytes.size(); i += 4)
                sum += bytes[i] / 255.0;
            return sum;
        }

        double columnCoverage (int x) const
        {
            double sum = 0;
            for (int y = 0; y < height; ++y)
                sum += alpha (x, y) / 255.0;
            return sum;
        }
    };

    using Scene = std::function<void (SkCanvas&)>;

    /** Draws scene on a zeroed raster surface over plain memory. */
    inline Pixels renderRaster (int w, int h, const Scene& scene, SkColorType order = kBGRA_8888_SkColorType)
    {
        Pixels p { w, h, order, std::vector<uint8_t> ((size_t) w * (size_t) h * 4, 0) };
        auto surface = SkSurface::MakeRasterDirect (SkImageInfo::Make (w, h, order, kPremul_SkAlphaType), p.bytes.data(), (size_t) w * 4);
        /* If no surface could be made, the scene is not run and the picture stays fully
           transparent. */
        if (surface != nullptr)
            scene (*surface->getCanvas());
        return p;
    }

    inline SkPaint fillPaint (SkColor colour, bool antiAlias = true)
    {
        SkPaint paint;
        paint.setColor (colour);
        paint.setAntiAlias (antiAlias);
        return paint;
    }
}
