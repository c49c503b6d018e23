/*
 * Holds raster output to a reference computed another way, comparing stored bytes or colour
 * channels with no tolerance. The blur test runs a block through the library's blur and through a
 * plain tap-by-tap sum of the same kernel. The image test draws one image over a random ground
 * through the canvas and through JUCE's software renderer, under the same clip and offset. The
 * last test replays scenes on one long-lived canvas and compares each with a rendering by
 * renderRaster. Inputs come from fixed seeds or formulas, so a failing case repeats exactly.
 */
#include "CanvasTestSupport.h"

#include "platform/skia/SkBlur.h"
#include "platform/skia/SkImage.h"
#include "platform/skia/SkMaskFilter.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

using namespace corvane::test;

namespace
{
    /** The separable Gaussian written out directly: each output the sum, tap by tap, of
        input × weight over the whole line, rows first, then columns; outside the content 0
        (decal) or the nearest content sample (clamp). */
    std::vector<uint8_t> directFormBlur (const std::vector<uint8_t>& in, int w, int h, int channels, float sigmaX, float sigmaY,
                                         SkIRect content, SkTileMode mode)
    {
        // The kernels come from the library itself, so the comparison covers how the weights are
        // applied, not the weights. The tap at index size / 2 is taken as the centre.
        const auto kx = skblur::gaussianKernel (sigmaX), ky = skblur::gaussianKernel (sigmaY);
        const auto at = [&] (int x, int y, int c) { return ((size_t) y * (size_t) w + (size_t) x) * (size_t) channels + (size_t) c; };
        std::vector<float> a (in.size());
        // Decal content is cut out before the first pass, so noise outside the rectangle cannot
        // leak in from rows that the column pass reads later.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < channels; ++c)
                    a[at (x, y, c)] = mode == SkTileMode::kDecal && ! content.contains (x, y) ? 0.0f : (float) in[at (x, y, c)];

        // Filters one axis. Samples whose index along that axis lies in lo up to, but not
        // including, hi are read as they are; the mode decides what stands in for the others.
        const auto pass = [&] (const std::vector<float>& src, const std::vector<float>& k, bool alongRows, int lo, int hi)
        {
            // A kernel of one tap or none means no blur on this axis, so the samples pass through
            // without being multiplied.
            if (k.size() <= 1)
                return src;
            // An empty range has no nearest sample, and std::clamp needs its lower bound not to
            // exceed its upper one, so with hi <= lo outside taps count as 0.
            const bool clamp = mode != SkTileMode::kDecal && hi > lo;
            const int r = (int) k.size() / 2;
            std::vector<float> out (src.size());
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < channels; ++c)
                    {
                        float acc = 0;
                        for (int t = 0; t < (int) k.size(); ++t)
                        {
                            // With five taps r is 2, so at x = 0 the first tap looks at j = -2.
                            // For lo = 0, clamp mode reads sample 0 instead, while decal mode
                            // turns j into -1, which adds nothing.
                            int j = (alongRows ? x : y) + t - r;
                            float v = 0;
                            if (j < lo || j >= hi)
                                j = clamp ? std::clamp (j, lo, hi - 1) : -1;
                            if (j >= 0)
                                v = alongRows ? src[at (j, y, c)] : src[at (x, j, c)];
                            // The order of these additions is part of the expected result: float
                            // sums depend on it, and the test allows no difference in the final
                            // bytes.
                            acc += v * k[(size_t) t];
                        }
                        out[at (x, y, c)] = acc;
                    }
            return out;
        };
        // Content may reach past the block, so its edges are cut to the block before they serve as
        // indices: -8 to 72 on a width of 64 becomes 0 to 64.
        a = pass (a, kx, true, std::max (0, content.fLeft), std::min (w, content.fRight));
        // The columns take the unrounded floats of the row pass. Rounding to bytes in between
        // would shift some results by one.
        a = pass (a, ky, false, std::max (0, content.fTop), std::min (h, content.fBottom));

        std::vector<uint8_t> out (in.size());
        // Adding a half before the cast rounds to the nearest byte: 17.4 gives 17 and 17.5 gives
        // 18.
        for (size_t i = 0; i < a.size(); ++i)
            out[i] = (uint8_t) std::clamp ((int) (a[i] + 0.5f), 0, 255);
        // A premultiplied colour may not exceed its alpha, so the reference caps it: a colour of
        // 121 beside an alpha of 120 is stored as 120.
        if (channels == 4)
            for (size_t i = 0; i < out.size(); i += 4)
                for (size_t c = 0; c < 3; ++c)
                    out[i + c] = std::min (out[i + c], out[i + 3]);
        return out;
    }

    /** Premultiplied pixels: transparent, opaque and partly covered ones mixed. */
    void premultipliedPixel (std::mt19937& rng, uint8_t* p)
    {
        // About a quarter of the pixels are forced transparent and a quarter opaque; the rest draw
        // any alpha from 0 to 255.
        const int kind = (int) (rng() % 4);
        const uint8_t a = kind == 0 ? 0 : kind == 1 ? 255 : (uint8_t) (rng() % 256);
        // The remainder by a + 1 lies in 0 to a, which keeps the pixel premultiplied. The three
        // colour bytes are drawn alike, so the helper serves any order that has alpha last.
        for (int c = 0; c < 3; ++c)
            p[c] = a == 0 ? 0 : (uint8_t) (rng() % (a + 1u));
        p[3] = a;
    }

    // One row of the blur table. The sigma serves both axes. Content and mode reach the library
    // only for four channels; blurAlpha takes neither, so the one-channel rows describe the whole
    // block in decal mode.
    struct BlurCase
    {
        const char* name;
        int width, height, channels;
        float sigma;
        SkIRect content;
        SkTileMode mode;
        // Receives a zeroed buffer with its width, height and channel count, and writes only what
        // should be non-zero.
        std::function<void (std::vector<uint8_t>&, int, int, int)> fill;
    };

    void nothing (std::vector<uint8_t>&, int, int, int) {}

    // Sets each channel of the centre pixel to 200, alpha included, so with four channels it is
    // still a valid premultiplied pixel.
    void onePixel (std::vector<uint8_t>& p, int w, int h, int ch)
    {
        for (int c = 0; c < ch; ++c)
            p[((size_t) (h / 2) * (size_t) w + (size_t) (w / 2)) * (size_t) ch + (size_t) c] = 200;
    }

    /** A band from the top down to a wandering trace, as the history fills its reduction. */
    void filledTrace (std::vector<uint8_t>& p, int w, int h, int ch)
    {
        for (int x = 0; x < w; ++x)
        {
            // For h = 40 the depth wanders between about 2 and 22 rows. At x = 0 it is 12: rows 0
            // to 9 get the faint fill, rows 10 and 11 the full 255, and the rows below stay zero.
            const int depth = (int) ((double) h * (0.3 + 0.25 * std::sin (x * 0.07)));
            for (int y = 0; y < depth; ++y)
                for (int c = 0; c < ch; ++c)
                    p[((size_t) y * (size_t) w + (size_t) x) * (size_t) ch + (size_t) c] = (uint8_t) (y + 2 >= depth ? 255 : (c == ch - 1 ? 31 : 17));
        }
    }

    void noise (std::vector<uint8_t>& p, int w, int h, int ch)
    {
        // Seeded anew on each call, so a case's noise does not depend on the cases before it.
        std::mt19937 rng (7);
        for (int i = 0; i < w * h; ++i)
        {
            // The other branch steps four bytes per pixel, so ch must be 1 or 4.
            if (ch == 1)
                p[(size_t) i] = (uint8_t) (rng() % 256);
            else
                premultipliedPixel (rng, p.data() + (size_t) i * 4);
        }
    }
}

TEST (SkBlur, SparseAndDenseBlocksBlurAsTheDirectFormBitForBit)
{
    const SkIRect whole = SkIRect::MakeWH (64, 40);
    // In the rows with content inside the block, noise also fills the pixels around the content,
    // so a blur that read them would give other bytes. The 5 by 3 block makes taps run off both
    // ends of a line at once.
    const BlurCase cases[] = {
        { "empty block", 64, 40, 4, 2.5f, whole, SkTileMode::kClamp, nothing },
        { "one pixel", 64, 40, 4, 2.5f, whole, SkTileMode::kClamp, onePixel },
        { "filled trace, clamped", 64, 40, 4, 2.5f, whole, SkTileMode::kClamp, filledTrace },
        { "filled trace, content beyond the block", 64, 40, 4, 2.5f, SkIRect::MakeLTRB (-8, -30, 72, 48), SkTileMode::kClamp, filledTrace },
        { "filled trace, decal", 64, 40, 4, 5.0f, whole, SkTileMode::kDecal, filledTrace },
        { "noise, content inside, clamped", 64, 40, 4, 1.5f, SkIRect::MakeLTRB (9, 5, 50, 31), SkTileMode::kClamp, noise },
        { "noise, content inside, decal", 64, 40, 4, 1.5f, SkIRect::MakeLTRB (9, 5, 50, 31), SkTileMode::kDecal, noise },
        { "kernel wider than the block", 5, 3, 4, 3.0f, SkIRect::MakeWH (5, 3), SkTileMode::kClamp, noise },
        { "one channel, one pixel", 33, 21, 1, 2.0f, SkIRect::MakeWH (33, 21), SkTileMode::kDecal, onePixel },
        { "one channel, noise", 33, 21, 1, 0.8f, SkIRect::MakeWH (33, 21), SkTileMode::kDecal, noise },
    };
    for (const auto& bc : cases)
    {
        SCOPED_TRACE (bc.name);
        std::vector<uint8_t> pixels ((size_t) bc.width * (size_t) bc.height * (size_t) bc.channels, 0);
        bc.fill (pixels, bc.width, bc.height, bc.channels);
        // The reference has to be taken first, because the library blurs the buffer in place.
        const auto expected = directFormBlur (pixels, bc.width, bc.height, bc.channels, bc.sigma, bc.sigma, bc.content, bc.mode);
        if (bc.channels == 1)
            skblur::blurAlpha (pixels.data(), bc.width, bc.height, (size_t) bc.width, bc.sigma, bc.sigma);
        else
            skblur::blurPixels (pixels.data(), bc.width, bc.height, (size_t) bc.width * 4, bc.sigma, bc.sigma, bc.content, bc.mode);
        // Differences are counted and reported once per case; a 64 by 40 block has 10240 bytes to
        // compare.
        size_t differing = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
            differing += pixels[i] != expected[i] ? 1 : 0;
        EXPECT_EQ (differing, 0u);
    }
}

TEST (SkCanvas, UnscaledImagesAtWholePixelsCompositeAsTheToolkitDrawsThem)
{
    // The toolkit's own renderer, drawing the image over the same ground under the same clip,
    // is the reference for every whole-pixel draw, into either byte order and into a layer.
    constexpr int w = 48, h = 36;
    // One generator fills first the source and then the ground, so changing the size of the source
    // changes the ground too.
    std::mt19937 rng (11);
    juce::Image source (juce::Image::ARGB, 30, 20, true, juce::SoftwareImageType());
    {
        // The inner scope ends the write access before the image is wrapped and drawn.
        juce::Image::BitmapData bd (source, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < bd.height; ++y)
            for (int x = 0; x < bd.width; ++x)
                premultipliedPixel (rng, bd.getPixelPointer (x, y));
    }
    std::vector<uint8_t> ground ((size_t) w * h * 4);
    for (size_t i = 0; i < ground.size(); i += 4)
        premultipliedPixel (rng, ground.data() + i);

    // The offset places the source's top left corner and may be negative; the clip is in target
    // pixels. The byte order applies to the canvas side only, as the reference has one fixed
    // order.
    struct Case
    {
        const char* name;
        int dx, dy;
        SkIRect clip;
        SkColorType order;
        bool inLayer;
    };
    // At (-9, 22) the 30 by 20 source spans x -9 to 21 and y 22 to 42, so 21 by 14 pixels land on
    // the 48 by 36 target. At (5, 7) under the clip 11, 3, 29, 19 an 18 by 12 part remains.
    const Case cases[] = {
        { "inside, whole clip", 5, 7, SkIRect::MakeWH (w, h), kBGRA_8888_SkColorType, false },
        { "partly outside the target", -9, 22, SkIRect::MakeWH (w, h), kBGRA_8888_SkColorType, false },
        { "cut by a clip", 5, 7, SkIRect::MakeLTRB (11, 3, 29, 19), kBGRA_8888_SkColorType, false },
        { "into RGBA memory", 13, -4, SkIRect::MakeLTRB (2, 0, 40, 30), kRGBA_8888_SkColorType, false },
        { "into a layer", 5, 7, SkIRect::MakeLTRB (8, 9, 31, 33), kBGRA_8888_SkColorType, true },
        { "into a layer over RGBA memory", 20, 18, SkIRect::MakeWH (w, h), kRGBA_8888_SkColorType, true },
    };
    const auto image = SkImage::MakeFromJuceImage (source);
    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        const bool rgba = tc.order == kRGBA_8888_SkColorType;
        Pixels drawn { w, h, tc.order, ground };
        // The ground is laid out blue first. Swapping bytes 0 and 2 gives the RGBA target the same
        // colours, so one reference serves both orders.
        if (rgba)
            for (size_t i = 0; i < drawn.bytes.size(); i += 4)
                std::swap (drawn.bytes[i], drawn.bytes[i + 2]);
        {
            // The surface draws straight into drawn.bytes, so the pixels can be compared without a
            // read-back.
            auto surface = SkSurface::MakeRasterDirect (SkImageInfo::Make (w, h, tc.order, kPremul_SkAlphaType), drawn.bytes.data(), (size_t) w * 4);
            ASSERT_NE (surface, nullptr);
            auto* canvas = surface->getCanvas();
            canvas->clipRect (SkRect::Make (tc.clip));
            // The clip is set before the layer opens, so it also bounds what restore() composites
            // onto the ground.
            if (tc.inLayer)
                canvas->saveLayer (nullptr, nullptr);
            canvas->drawImage (image, (float) tc.dx, (float) tc.dy);
            if (tc.inLayer)
                canvas->restore();
        }

        // The image is created uncleared because the copy below overwrites each row. Rows are
        // copied one at a time, since the image's line stride need not be w * 4.
        juce::Image expected (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());
        {
            juce::Image::BitmapData bd (expected, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < h; ++y)
                std::memcpy (bd.getLinePointer (y), ground.data() + (size_t) y * w * 4, (size_t) w * 4);
        }
        {
            juce::LowLevelGraphicsSoftwareRenderer r (expected);
            r.clipToRectangle ({ tc.clip.fLeft, tc.clip.fTop, tc.clip.width(), tc.clip.height() });
            // JUCE takes an image's opacity from the alpha of the current fill, so an opaque
            // colour draws it at full strength.
            r.setFill (juce::Colours::black);
            if (tc.inLayer)
            {
                // The layer is a transparent image of the target's size, drawn without the clip;
                // the clip acts when the layer is laid over the ground.
                juce::Image layer (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
                {
                    juce::LowLevelGraphicsSoftwareRenderer l (layer);
                    l.setFill (juce::Colours::black);
                    l.drawImage (source, juce::AffineTransform::translation ((float) tc.dx, (float) tc.dy));
                }
                r.drawImage (layer, {});
            }
            else
            {
                r.drawImage (source, juce::AffineTransform::translation ((float) tc.dx, (float) tc.dy));
            }
        }
        const juce::Image::BitmapData e (expected, juce::Image::BitmapData::readOnly);
        int differing = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const uint8_t* p = e.getPixelPointer (x, y);
                // Compared by channel rather than by raw byte, since the drawn memory may be RGBA
                // while the reference has blue first.
                const bool same = drawn.blue (x, y) == p[0] && drawn.green (x, y) == p[1] && drawn.red (x, y) == p[2] && drawn.alpha (x, y) == p[3];
                differing += same ? 0 : 1;
            }
        EXPECT_EQ (differing, 0);
    }
}

TEST (SkCanvas, ABlurredShapeDrawnAgainLooksAsWhenDrawnAlone)
{
    // One canvas draws each scene in turn over a cleared surface; each must come out as on a
    // canvas of its own, whatever the canvas drew before.
    constexpr int w = 60, h = 44;
    // Makes a thin stroked paint with a blur mask; only colour and sigma vary between scenes.
    const auto blurred = [] (SkColor colour, float sigma)
    {
        auto paint = fillPaint (colour);
        paint.setStyle (SkPaint::kStroke_Style);
        paint.setStrokeWidth (0.75f);
        paint.setMaskFilter (SkMaskFilter::MakeBlur (kNormal_SkBlurStyle, sigma));
        return paint;
    };
    const SkRect frame = SkRect::MakeLTRB (6, 5, 50, 36);
    // The order matters. The first scene is repeated at once, then colour, matrix, sigma, clip and
    // shape change one by one, and the last entry returns to the first. A result carried over from
    // an earlier scene under too loose a match would show here.
    const std::pair<const char*, Scene> scenes[] = {
        { "a soft frame", [&] (SkCanvas& c) { c.drawRect (frame, blurred (SkColorSetARGB (38, 0, 0, 0), 2.2f)); } },
        { "the same again", [&] (SkCanvas& c) { c.drawRect (frame, blurred (SkColorSetARGB (38, 0, 0, 0), 2.2f)); } },
        { "in another colour", [&] (SkCanvas& c) { c.drawRect (frame, blurred (SkColorSetARGB (200, 255, 0, 0), 2.2f)); } },
        { "moved by the matrix", [&] (SkCanvas& c)
          {
              c.translate (3, 2);
              c.drawRect (frame, blurred (SkColorSetARGB (38, 0, 0, 0), 2.2f));
          } },
        { "scaled by the matrix", [&] (SkCanvas& c)
          {
              c.scale (0.5f, 0.5f);
              c.drawRect (frame, blurred (SkColorSetARGB (38, 0, 0, 0), 2.2f));
          } },
        { "a wider blur", [&] (SkCanvas& c) { c.drawRect (frame, blurred (SkColorSetARGB (38, 0, 0, 0), 4.0f)); } },
        { "under a clip", [&] (SkCanvas& c)
          {
              c.clipRect (SkRect::MakeLTRB (0, 0, 30, 20));
              c.drawRect (frame, blurred (SkColorSetARGB (38, 0, 0, 0), 2.2f));
          } },
        { "another shape", [&] (SkCanvas& c) { c.drawCircle (30, 22, 12, blurred (SkColorSetARGB (120, 0, 0, 255), 2.2f)); } },
        { "the first again", [&] (SkCanvas& c) { c.drawRect (frame, blurred (SkColorSetARGB (38, 0, 0, 0), 2.2f)); } },
    };

    Pixels kept { w, h, kBGRA_8888_SkColorType, std::vector<uint8_t> ((size_t) w * h * 4, 0) };
    auto surface = SkSurface::MakeRasterDirect (SkImageInfo::Make (w, h, kBGRA_8888_SkColorType, kPremul_SkAlphaType), kept.bytes.data(), (size_t) w * 4);
    ASSERT_NE (surface, nullptr);
    auto* canvas = surface->getCanvas();
    for (const auto& [name, scene] : scenes)
    {
        SCOPED_TRACE (name);
        // kSrc replaces the pixels. Blending a transparent colour over them would leave the
        // previous scene in place.
        canvas->drawColor (SK_ColorTRANSPARENT, SkBlendMode::kSrc);
        // Scenes move, scale and clip the canvas without undoing it. Returning to this count drops
        // those changes before the next clear and the next scene.
        const int saved = canvas->save();
        scene (*canvas);
        canvas->restoreToCount (saved);
        const auto alone = renderRaster (w, h, scene);
        // Two blank images would also be equal, so the scene must have drawn something.
        EXPECT_GT (alone.coverage(), 0.0);
        EXPECT_TRUE (kept.bytes == alone.bytes);
    }
}
