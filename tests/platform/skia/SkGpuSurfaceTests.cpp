/*
 * Draws test scenes through OpenGL render targets and checks the bytes that come back, in the main
 * test against the CPU raster surface's rendering of the same scene. Surfaces are made and
 * released inside a lambda handed to the shared GL context's run, which copies pixels into buffers
 * owned by the test body; the expectations on colours then read those buffers. An ASSERT that
 * fails inside such a lambda leaves only the lambda, so the buffers and flags keep their initial
 * values for the checks that follow. Each test skips itself when there is no GL context. The later
 * tests interleave two surfaces on one context, where the order of save, draw and restore calls is
 * what is being tested.
 */
#include "CanvasTestSupport.h"
#include "GLTestContext.h"

#include "platform/skia/GrBackendSurface.h"
#include "platform/skia/GrDirectContext.h"
#include "platform/skia/SkDashPathEffect.h"
#include "platform/skia/SkDiscretePathEffect.h"
#include "platform/skia/SkGradientShader.h"
#include "platform/skia/SkImageFilter.h"
#include "platform/skia/SkMaskFilter.h"

#include <gtest/gtest.h>

using namespace corvane::test;
using namespace juce::gl;

namespace
{
    // What one GPU rendering produced. It is filled in on the GL side and read by the test once
    // run has returned.
    struct GpuResult
    {
        // Stays false when there is no GL context, no GrDirectContext or no surface even without
        // multisampling; pixels is then left as constructed, so check this before comparing.
        bool made = false;
        // The count the surface reports, which can differ from the one asked for, because a
        // refused multisampled request is retried with 0.
        int samples = 0;
        Pixels pixels;
    };

    // Renders the scene into a fresh render target and reads it back as tightly packed
    // premultiplied BGRA. The lambda captures locals by reference, so this relies on run finishing
    // the work before it returns.
    GpuResult renderGpu (int w, int h, const Scene& scene, int samples, GrSurfaceOrigin origin)
    {
        GpuResult result;
        auto* gl = GLTestContext::get();
        if (gl == nullptr)
            return result;
        gl->run ([&]
        {
            auto context = GrDirectContext::MakeGL();
            if (context == nullptr)
                return;
            // The same info describes the surface and the read-back, so no change of size or pixel
            // format is requested between them.
            auto info = SkImageInfo::Make (w, h, kBGRA_8888_SkColorType, kPremul_SkAlphaType);
            auto surface = SkSurface::MakeRenderTarget (context.get(), SkBudgeted::kNo, info, samples, origin, nullptr);
            // A driver may refuse the sample count; a plain surface still lets the scene be
            // compared, so only a second refusal leaves made false.
            if (surface == nullptr)
                surface = SkSurface::MakeRenderTarget (context.get(), SkBudgeted::kNo, info, 0, origin, nullptr);
            if (surface == nullptr)
                return;
            result.made = true;
            result.samples = surface->sampleCount();
            scene (*surface->getCanvas());
            // The buffer must have its full size before readPixels writes through the raw pointer:
            // w * h * 4 bytes, with w * 4 per row. For 180 by 180 that is 129600 bytes.
            result.pixels = { w, h, kBGRA_8888_SkColorType, std::vector<uint8_t> ((size_t) w * (size_t) h * 4) };
            surface->readPixels (info, result.pixels.bytes.data(), (size_t) w * 4, 0, 0);
        });
        return result;
    }

    // Byte-level distance between two images, on the 0 to 255 scale of a single channel.
    struct Difference
    {
        int maximum = 0;
        double mean = 0;
    };

    // Compares channel by channel, so alpha counts as much as a colour. Only a's size bounds the
    // loop and divides the sum: b must hold at least as many bytes, in the same layout, and a must
    // not be empty. One channel off by 8 in a single pixel of four gives a maximum of 8 and a mean
    // of 8 / 16 = 0.5.
    Difference compare (const Pixels& a, const Pixels& b)
    {
        Difference d;
        for (size_t i = 0; i < a.bytes.size(); ++i)
        {
            const int diff = std::abs ((int) a.bytes[i] - (int) b.bytes[i]);
            d.maximum = std::max (d.maximum, diff);
            d.mean += diff;
        }
        d.mean /= (double) a.bytes.size();
        return d;
    }

    // Writes a PNG for a person to look at, and only when CORVANE_SCREENSHOT_DIR is set. The test
    // results do not depend on it. Alpha is forced to 255, so cleared areas do not show up as
    // transparent in the file.
    void saveForViewing (const Pixels& p, const juce::String& name)
    {
        juce::Image img (juce::Image::ARGB, p.width, p.height, true);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                img.setPixelAt (x, y, juce::Colour::fromRGBA (p.red (x, y), p.green (x, y), p.blue (x, y), 255)
                                          .withAlpha ((juce::uint8) 255)
                                          .overlaidWith (juce::Colour ((juce::uint8) 0, 0, 0, (juce::uint8) 0)));
        juce::File dir (juce::SystemStats::getEnvironmentVariable ("CORVANE_SCREENSHOT_DIR", {}));
        if (dir.getFullPathName().isEmpty())
            return;
        dir.createDirectory();
        juce::FileOutputStream out (dir.getChildFile (name + ".png"));
        if (out.openedOk())
        {
            // A JUCE FileOutputStream opens an existing file positioned at its end. Without the
            // rewind and truncate, a second run would append a new PNG after the old one.
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (img, out);
        }
    }

    // Mixes the drawing features that are likely to differ between the two backends: a gradient, a
    // blur, a dashed stroke under an antialiased clip, a translucent layer and a clearing blend.
    // The test samples fixed points of this scene, so moving a shape means updating those checks
    // too.
    void editorScene (SkCanvas& c)
    {
        c.drawColor (SkColorSetARGB (255, 30, 32, 36));
        // The gradient runs diagonally from orange to blue. Pixel (20, 20) lies about 9% along it,
        // giving red near 222, which is what the check for red above 150 relies on.
        const SkColor stops[2] { SkColorSetARGB (255, 240, 120, 40), SkColorSetARGB (255, 40, 120, 240) };
        const SkPoint pts[2] { { 10, 10 }, { 150, 90 } };
        SkPaint gradient;
        gradient.setAntiAlias (true);
        gradient.setShader (SkGradientShader::MakeLinear (pts, stops, nullptr, 2, SkTileMode::kClamp));
        c.drawRoundRect (SkRect::MakeLTRB (10, 10, 150, 90), 10, 10, gradient);

        auto shadow = fillPaint (SkColorSetARGB (160, 0, 0, 0));
        shadow.setMaskFilter (SkMaskFilter::MakeBlur (kNormal_SkBlurStyle, 3));
        c.drawCircle (60, 120, 20, shadow);
        c.drawCircle (58, 117, 20, fillPaint (SkColorSetARGB (255, 200, 200, 210)));

        c.save();
        // The right edge at 170.5 falls in the middle of a pixel, so the antialiased clip has to
        // produce partial coverage there.
        c.clipRect (SkRect::MakeLTRB (100, 100, 170.5f, 150), true);
        auto stroke = fillPaint (SkColorSetARGB (255, 250, 250, 80));
        stroke.setStyle (SkPaint::kStroke_Style);
        stroke.setStrokeWidth (3);
        const SkScalar dash[2] { 8, 4 };
        stroke.setPathEffect (SkDashPathEffect::Make (dash, 2, 0));
        SkPath wave;
        wave.moveTo (90, 125);
        // Eight arcs of 10 units each, from x = 90 to 170, with the control point alternating
        // between 20 above and 20 below the line y = 125. The first arc ends at x = 100, where the
        // clip begins, so the dash pattern has already advanced when the wave becomes visible.
        for (int i = 1; i <= 8; ++i)
            wave.quadTo (90 + i * 10 - 5, i % 2 ? 105.0f : 145.0f, 90 + i * 10, 125);
        c.drawPath (wave, stroke);
        c.restore();

        // Both rectangles are composed opaquely in the layer and faded together by 140 / 255 on
        // restore. Where they overlap, x 50 to 80 and y 150 to 170, the result is faded green with
        // no red showing through; fading each paint separately would differ.
        c.saveLayerAlpha (nullptr, 140);
        c.drawRect (SkRect::MakeLTRB (20, 140, 80, 170), fillPaint (SK_ColorRED));
        c.drawRect (SkRect::MakeLTRB (50, 150, 110, 175), fillPaint (SK_ColorGREEN));
        c.restore();

        // Under kClear the paint's colour does not matter: covered pixels end up fully
        // transparent. This is the scene's last drawing, so nothing fills the hole again before
        // the test reads alpha 0 at (170, 20).
        auto hole = fillPaint (SK_ColorBLACK);
        hole.setBlendMode (SkBlendMode::kClear);
        c.drawCircle (170, 20, 8, hole);
    }
}

namespace
{
    // Panel artwork as the drawing description draws it: aliased fills, roughened
    // outlines, clipped blurred shadows, strokes.
    void artworkScene (SkCanvas& c)
    {
        const SkColor panel[2] { SkColorSetARGB (255, 214, 208, 196), SkColorSetARGB (255, 170, 162, 150) };
        const SkPoint pts[2] { { 0, 0 }, { 0, 180 } };
        SkPaint background;
        background.setShader (SkGradientShader::MakeLinear (pts, panel, nullptr, 2, SkTileMode::kClamp));
        c.drawRect (SkRect::MakeWH (180, 180), background);

        SkPath blob;
        blob.moveTo (30, 40).cubicTo (60, 10, 120, 20, 150, 50).lineTo (140, 110).quadTo (90, 140, 40, 110).close();
        c.save();
        // The clip cuts into the shadow: the middle of the blob's top curve is at y = 22.5 and its
        // shadow 4 lower, at 26.5, above the clip's top edge at 30.
        c.clipRect (SkRect::MakeLTRB (20, 30, 170, 160), true);
        SkPaint shadow;
        shadow.setColor (SkColorSetARGB (0x90, 0, 0, 0));
        shadow.setMaskFilter (SkMaskFilter::MakeBlur (kNormal_SkBlurStyle, SkBlurMask::ConvertRadiusToSigma (4 * 0.5f)));
        c.drawPath (blob.makeOffset (3, 4), shadow);
        c.restore();

        SkPaint rough;
        rough.setColor (SkColorSetARGB (255, 120, 60, 40));
        // The fixed seed 0 gives both backends the same roughened outline; a seed that varied
        // would make the two renderings incomparable.
        rough.setPathEffect (SkDiscretePathEffect::Make (6, 1.5f, 0));
        c.drawPath (blob, rough);

        SkPaint outline;
        outline.setStyle (SkPaint::kStroke_Style);
        outline.setStrokeWidth (2);
        outline.setColor (SkColorSetARGB (255, 40, 30, 20));
        c.drawPath (blob, outline);

        SkPaint label;
        label.setColor (SkColorSetARGB (255, 30, 30, 30));
        c.saveLayerAlpha (nullptr, 128);
        // The fractional edges are drawn without asking for antialiasing, so both backends have to
        // settle on the same whole pixels or the difference limits will notice.
        c.drawRect (SkRect::MakeLTRB (30.4f, 140.6f, 150.2f, 150.3f), label);
        c.restore();
    }
}

TEST (SkGpuSurface, MatchesTheRasterSurfaceWithinATolerance)
{
    if (GLTestContext::get() == nullptr)
        GTEST_SKIP() << "no OpenGL context (run under xvfb-run)";
    const auto raster = renderRaster (180, 180, editorScene);
    // Both origins must read back the same way up, because the raster reference is the same for
    // all four combinations.
    for (auto origin : { kBottomLeft_GrSurfaceOrigin, kTopLeft_GrSurfaceOrigin })
        for (int samples : { 0, 4 })
        {
            const auto gpu = renderGpu (180, 180, editorScene, samples, origin);
            ASSERT_TRUE (gpu.made);
            const auto d = compare (raster, gpu.pixels);
            EXPECT_LE (d.mean, 1.0) << "origin " << origin << " samples " << samples;
            EXPECT_LE (d.maximum, 96) << "origin " << origin << " samples " << samples;
            // Upright: the gradient's top-left corner is orange, the bottom band red-green.
            EXPECT_GT (gpu.pixels.red (20, 20), 150);
            // Also a check on orientation: in an upside-down picture this point would show row
            // 159, which is opaque background, instead of the cleared hole.
            EXPECT_EQ (gpu.pixels.alpha (170, 20), 0);
            if (origin == kTopLeft_GrSurfaceOrigin && samples == 4)
                saveForViewing (gpu.pixels, "gpu-editor-scene");
        }
    saveForViewing (raster, "raster-editor-scene");

    const auto artRaster = renderRaster (180, 180, artworkScene);
    const auto artGpu = renderGpu (180, 180, artworkScene, 4, kTopLeft_GrSurfaceOrigin);
    ASSERT_TRUE (artGpu.made);
    const auto d = compare (artRaster, artGpu.pixels);
    EXPECT_LE (d.mean, 1.0);
    EXPECT_LE (d.maximum, 96);
    saveForViewing (artGpu.pixels, "gpu-artwork-scene");
}

// Asks for an absurd sample count and expects a null surface rather than a silent downgrade, since
// renderGpu depends on that null to retry. The flags start out false, and refused and fallback are
// only set if the lambda gets past its ASSERT.
TEST (SkGpuSurface, MultisampledRequestsFallBackWhenRefused)
{
    if (GLTestContext::get() == nullptr)
        GTEST_SKIP() << "no OpenGL context (run under xvfb-run)";
    bool refused = false, fallback = false;
    GLTestContext::get()->run ([&]
    {
        auto context = GrDirectContext::MakeGL();
        ASSERT_NE (context, nullptr);
        // The limit is only ever lowered here. The exact check that follows therefore also
        // requires the context to start with a limit of at least 64 MiB (64 << 20 = 67108864
        // bytes).
        context->setResourceCacheLimit (std::min<size_t> (64 << 20, context->getResourceCacheLimit()));
        EXPECT_EQ (context->getResourceCacheLimit(), (size_t) 64 << 20);
        const auto info = SkImageInfo::Make (32, 32, kBGRA_8888_SkColorType, kPremul_SkAlphaType);
        refused = SkSurface::MakeRenderTarget (context.get(), SkBudgeted::kNo, info, 4096, kBottomLeft_GrSurfaceOrigin, nullptr) == nullptr;
        auto plain = SkSurface::MakeRenderTarget (context.get(), SkBudgeted::kNo, info, 0, kBottomLeft_GrSurfaceOrigin, nullptr);
        // A request for 0 samples must report a count of 1, and the surface must name the context
        // it was made with.
        fallback = plain != nullptr && plain->sampleCount() == 1 && plain->recordingContext() == context.get();
    });
    EXPECT_TRUE (refused);
    EXPECT_TRUE (fallback);
}

// Draws into a texture created with plain GL calls and reads it back with plain GL as well, so the
// row order is checked without going through the surface's own readPixels.
TEST (SkGpuSurface, DrawsIntoAWrappedTextureTopRowFirst)
{
    if (GLTestContext::get() == nullptr)
        GTEST_SKIP() << "no OpenGL context (run under xvfb-run)";
    std::vector<uint8_t> rows (16 * 16 * 4);
    GLTestContext::get()->run ([&]
    {
        auto context = GrDirectContext::MakeGL();
        GLuint texture = 0;
        glGenTextures (1, &texture);
        glBindTexture (GL_TEXTURE_2D, texture);
        // A null data pointer allocates storage with undefined contents, which is why the surface
        // is cleared before drawing; row 8 could not be expected to be empty otherwise.
        glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture (GL_TEXTURE_2D, 0);
        {
            GrBackendTexture backend (16, 16, GrMipmapped::kNo, { GL_TEXTURE_2D, texture, GL_RGBA8 });
            auto surface = SkSurface::MakeFromBackendTexture (context.get(), backend, kTopLeft_GrSurfaceOrigin, 1, kRGBA_8888_SkColorType, nullptr, nullptr);
            ASSERT_NE (surface, nullptr);
            surface->getCanvas()->clear (SK_ColorTRANSPARENT);
            surface->getCanvas()->drawRect (SkRect::MakeLTRB (0, 0, 16, 4), fillPaint (SK_ColorRED));
            surface->flushAndSubmit();
        }
        // The texture's first row (as uploaded raster rows are) holds the top of the picture.
        GLuint fb = 0;
        // Texture contents are read by attaching the texture to a temporary framebuffer. Row 0 of
        // glReadPixels is then the texture's first row.
        glGenFramebuffers (1, &fb);
        glBindFramebuffer (GL_FRAMEBUFFER, fb);
        glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glReadPixels (0, 0, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers (1, &fb);
        glDeleteTextures (1, &texture);
    });
    EXPECT_EQ (rows[0], 255);                 // row 0: red
    EXPECT_EQ (rows[3], 255);
    // Byte 8 * 16 * 4 + 3 = 515 is the alpha of the first pixel in row 8, well below the red band
    // of rows 0 to 3.
    EXPECT_EQ (rows[(size_t) 8 * 16 * 4 + 3], 0); // row 8: empty
}

// Creates the surface inside run but draws and reads outside it. The calls must return normally,
// the drawing must leave no trace, and readPixels must still report success with transparent
// pixels.
TEST (SkGpuSurface, DrawingOffTheGLThreadIsDroppedNotFatal)
{
    if (GLTestContext::get() == nullptr)
        GTEST_SKIP() << "no OpenGL context (run under xvfb-run)";
    sk_sp<GrDirectContext> context;
    sk_sp<SkSurface> surface;
    GLTestContext::get()->run ([&]
    {
        context = GrDirectContext::MakeGL();
        surface = SkSurface::MakeRenderTarget (context.get(), SkBudgeted::kNo, SkImageInfo::MakeN32Premul (8, 8), 0, kBottomLeft_GrSurfaceOrigin, nullptr);
    });
    ASSERT_NE (surface, nullptr);
    surface->getCanvas()->drawRect (SkRect::MakeWH (8, 8), fillPaint (SK_ColorRED));
    surface->getCanvas()->clear (SK_ColorBLUE);
    // Prefilled with 1 so that a zero alpha can only come from readPixels writing it. Had the red
    // or the blue arrived, alpha would be 255.
    std::vector<uint8_t> pixels (8 * 8 * 4, 1);
    EXPECT_TRUE (surface->readPixels (SkImageInfo::MakeN32Premul (8, 8), pixels.data(), 32, 0, 0));
    EXPECT_EQ (pixels[3], 0);
    // The last references are dropped back inside run, where GL objects can be deleted, and the
    // surface goes before the context it was made with.
    GLTestContext::get()->run ([&]
    {
        surface.reset();
        context.reset();
    });
}

// Uses one multisampled surface as the source for a GPU target and for a raster canvas, checking
// offset, paint opacity and orientation.
TEST (SkGpuSurface, SurfacesDrawIntoOtherGpuAndRasterCanvases)
{
    if (GLTestContext::get() == nullptr)
        GTEST_SKIP() << "no OpenGL context (run under xvfb-run)";
    std::vector<uint8_t> gpuPixels (32 * 32 * 4), rasterPixels (32 * 32 * 4);
    GLTestContext::get()->run ([&]
    {
        auto context = GrDirectContext::MakeGL();
        const auto info = SkImageInfo::MakeN32Premul (32, 32);
        auto source = SkSurface::MakeRenderTarget (context.get(), SkBudgeted::kNo, info, 4, kBottomLeft_GrSurfaceOrigin, nullptr);
        auto target = SkSurface::MakeRenderTarget (context.get(), SkBudgeted::kNo, info, 0, kBottomLeft_GrSurfaceOrigin, nullptr);
        ASSERT_NE (source, nullptr);
        ASSERT_NE (target, nullptr);
        source->getCanvas()->clear (SK_ColorTRANSPARENT);
        source->getCanvas()->drawRect (SkRect::MakeLTRB (0, 0, 16, 8), fillPaint (SK_ColorRED));
        target->getCanvas()->clear (SK_ColorBLUE);
        SkPaint half;
        half.setAlphaf (0.5f);
        // The red block of 16 by 8 lands at x 8 to 24 and y 8 to 16. Over opaque blue at half
        // opacity, red and blue both come to about 127.5, hence the tolerance of 2. Point (4, 4)
        // lies before the offset and must stay blue.
        source->draw (target->getCanvas(), 8, 8, &half);
        target->readPixels (info, gpuPixels.data(), 32 * 4, 0, 0);

        auto raster = SkSurface::MakeRasterN32Premul (32, 32);
        source->draw (raster->getCanvas(), 0, 0);
        raster->readPixels (info, rasterPixels.data(), 32 * 4, 0, 0);
    });
    const auto at = [] (const std::vector<uint8_t>& p, int x, int y) { return p.data() + ((size_t) y * 32 + (size_t) x) * 4; };
    // Red at half opacity over blue, moved by (8, 8); BGRA order.
    EXPECT_NEAR (at (gpuPixels, 12, 10)[2], 128, 2);
    EXPECT_NEAR (at (gpuPixels, 12, 10)[0], 127, 2);
    EXPECT_EQ (at (gpuPixels, 4, 4)[0], 255);
    EXPECT_EQ (at (rasterPixels, 4, 4)[2], 255);
    // Row 12 is below the 8 red rows, so the source's transparent part must leave the raster
    // canvas's alpha at 0.
    EXPECT_EQ (at (rasterPixels, 4, 12)[3], 0);
}

// Splits the target into three bands: red from the source for x 0 to 20, the blue clear for 20 to
// 30, and green for 30 to 40.
TEST (SkGpuSurface, ACanvasKeepsDrawingAfterAnotherSurfacesRendererCameAndWent)
{
    if (GLTestContext::get() == nullptr)
        GTEST_SKIP() << "no OpenGL context (run under xvfb-run)";
    // The target's renderer is made by its save(); the source's renderer is made while
    // drawing and ended when it is drawn into the target, which unbinds the buffers the
    // target's renderer was made with.
    std::vector<uint8_t> pixels (40 * 30 * 4);
    GLTestContext::get()->run ([&]
    {
        auto context = GrDirectContext::MakeGL();
        const auto info = SkImageInfo::MakeN32Premul (40, 30);
        auto target = SkSurface::MakeRenderTarget (context.get(), SkBudgeted::kNo, info, 0, kBottomLeft_GrSurfaceOrigin, nullptr);
        auto source = SkSurface::MakeRenderTarget (context.get(), SkBudgeted::kNo, info, 4, kBottomLeft_GrSurfaceOrigin, nullptr);
        ASSERT_NE (target, nullptr);
        ASSERT_NE (source, nullptr);
        auto* c = target->getCanvas();
        c->clear (SK_ColorBLUE);
        // This save has to precede the source's drawing: it sets up the target's renderer first,
        // so that the source's renderer comes and goes while the target's is still in use.
        c->save();
        c->resetMatrix();
        source->getCanvas()->clear (SK_ColorTRANSPARENT);
        source->getCanvas()->drawRect (SkRect::MakeLTRB (0, 0, 20, 30), fillPaint (SK_ColorRED));
        source->draw (c, 0, 0, nullptr);
        // The draw under test, issued between the source's draw and the restore, while the
        // target's state is still saved.
        c->drawRect (SkRect::MakeLTRB (30, 0, 40, 30), fillPaint (SK_ColorGREEN));
        c->restore();
        target->readPixels (info, pixels.data(), 40 * 4, 0, 0);
    });
    const auto at = [&pixels] (int x, int y) { return pixels.data() + ((size_t) y * 40 + (size_t) x) * 4; };
    EXPECT_EQ (at (10, 15)[2], 255); // red from the source (BGRA)
    EXPECT_EQ (at (25, 15)[0], 255); // the blue clear
    EXPECT_EQ (at (35, 15)[1], 255); // green drawn after the source's renderer ended
}

TEST (SkGpuSurface, AntialiasedDrawingSurvivesAnotherCanvasTakingTheRenderer)
{
    if (GLTestContext::get() == nullptr)
        GTEST_SKIP() << "no OpenGL context (run under xvfb-run)";
    // JUCE's GL renderer draws into whatever framebuffer is bound: while the source still
    // holds queued antialiased fills, the target's save() takes the renderer, and the
    // source is then drawn into the target.
    std::vector<uint8_t> source (40 * 30 * 4), target (40 * 30 * 4);
    GLTestContext::get()->run ([&]
    {
        auto context = GrDirectContext::MakeGL();
        const auto info = SkImageInfo::MakeN32Premul (40, 30);
        auto into = SkSurface::MakeRenderTarget (context.get(), SkBudgeted::kNo, info, 0, kBottomLeft_GrSurfaceOrigin, nullptr);
        auto from = SkSurface::MakeRenderTarget (context.get(), SkBudgeted::kNo, info, 4, kBottomLeft_GrSurfaceOrigin, nullptr);
        ASSERT_NE (into, nullptr);
        ASSERT_NE (from, nullptr);
        into->getCanvas()->clear (SK_ColorBLUE);
        from->getCanvas()->clear (SK_ColorTRANSPARENT);
        SkPath triangle;
        // The slanted edge runs from (40, 0) to (0, 30), so a point is inside when x / 40 + y / 30
        // is below 1: (5, 5) gives about 0.29 and (35, 25) about 1.71.
        triangle.moveTo (0, 0);
        triangle.lineTo (40, 0);
        triangle.lineTo (0, 30);
        triangle.close();
        from->getCanvas()->drawPath (triangle, fillPaint (SK_ColorRED));
        auto* c = into->getCanvas();
        // Nothing has flushed the source explicitly at this point; reading it before the save
        // would change the sequence being tested.
        c->save();
        c->resetMatrix();
        from->draw (c, 0, 0, nullptr);
        c->restore();
        // The source is read after it was drawn into the target, so this covers both the fill
        // itself and its survival of that draw.
        from->readPixels (info, source.data(), 40 * 4, 0, 0);
        into->readPixels (info, target.data(), 40 * 4, 0, 0);
    });
    const auto at = [] (const std::vector<uint8_t>& p, int x, int y) { return p.data() + ((size_t) y * 40 + (size_t) x) * 4; };
    EXPECT_EQ (at (source, 5, 5)[2], 255) << "the source keeps its fill";
    EXPECT_EQ (at (source, 35, 25)[3], 0);
    EXPECT_EQ (at (target, 5, 5)[2], 255) << "the fill reached the target the right way up";
    EXPECT_EQ (at (target, 35, 25)[0], 255) << "the blue clear stays where the triangle is not";
}

TEST (SkGpuSurface, ASurfaceDrawnThroughALayerReachesAGpuCanvas)
{
    if (GLTestContext::get() == nullptr)
        GTEST_SKIP() << "no OpenGL context (run under xvfb-run)";
    // The layer is raster: drawing the source into it reads the source's pixels, which
    // binds the GL context's own framebuffer under the target's renderer.
    std::vector<uint8_t> target (40 * 30 * 4);
    GLTestContext::get()->run ([&]
    {
        auto context = GrDirectContext::MakeGL();
        const auto info = SkImageInfo::MakeN32Premul (40, 30);
        auto into = SkSurface::MakeRenderTarget (context.get(), SkBudgeted::kNo, info, 0, kBottomLeft_GrSurfaceOrigin, nullptr);
        auto from = SkSurface::MakeRenderTarget (context.get(), SkBudgeted::kNo, info, 4, kBottomLeft_GrSurfaceOrigin, nullptr);
        ASSERT_NE (into, nullptr);
        ASSERT_NE (from, nullptr);
        from->getCanvas()->clear (SK_ColorWHITE);
        auto* c = into->getCanvas();
        c->clear (SK_ColorBLACK);
        c->save();
        // Alpha 102 is 0.4 of 255, so white over the black clear comes to 255 * 0.4 = 102 per
        // colour channel, while the opaque black underneath keeps the target's alpha at 255.
        c->saveLayerAlpha (nullptr, 102);
        from->draw (c, 0, 0, nullptr);
        // The first restore composites the layer into the target; the second one undoes the plain
        // save.
        c->restore();
        c->restore();
        into->readPixels (info, target.data(), 40 * 4, 0, 0);
    });
    EXPECT_NEAR (target[(15 * 40 + 20) * 4], 102, 1);
    EXPECT_EQ (target[(15 * 40 + 20) * 4 + 3], 255);
}
