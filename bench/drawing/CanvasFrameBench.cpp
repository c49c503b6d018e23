// A representative editor frame on the canvas layer: a few hundred paths, gradients
// and three blurs, on a raster surface and on a GPU surface, at 1× and 2× scale.
// The GPU cases need a display (run under xvfb-run or on a desktop).

#include "bench/support/BenchGL.h"
#include "platform/skia/GrDirectContext.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkDashPathEffect.h"
#include "platform/skia/SkGradientShader.h"
#include "platform/skia/SkMaskFilter.h"
#include "platform/skia/SkSurface.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <chrono>
#include <cmath>

namespace
{
    // Every coordinate in the frame is in these unscaled units. The benchmarks multiply them by
    // the scale for the surface, so scale 2 needs 1804 by 720 pixels.
    constexpr int editorWidth = 902, editorHeight = 360;

    // Paints, shaders, the blur and the path are rebuilt on each call, so their construction
    // counts in both benchmarks' times. The canvas gets its matrix back at the end, which lets a
    // caller repeat the call on one surface.
    void drawEditorFrame (SkCanvas& c, float scale)
    {
        // Pairs with the restore at the end. Without it the scale would compound, and the second
        // iteration at scale 2 would draw at 4.
        c.save();
        c.scale (scale, scale);
        // kSrc replaces the pixels instead of blending, so nothing of the previous iteration's
        // frame shows through.
        c.drawColor (SkColorSetARGB (255, 28, 30, 34), SkBlendMode::kSrc);

        const SkColor panel[2] { SkColorSetARGB (255, 52, 56, 64), SkColorSetARGB (255, 36, 38, 44) };
        const SkPoint panelPts[2] { { 0, 0 }, { 0, (float) editorHeight } };
        SkPaint background;
        background.setAntiAlias (true);
        background.setShader (SkGradientShader::MakeLinear (panelPts, panel, nullptr, 2, SkTileMode::kClamp));
        c.drawRoundRect (SkRect::MakeLTRB (6, 6, editorWidth - 6.0f, editorHeight - 6.0f), 8, 8, background);

        // Three soft shadows under the main sections.
        SkPaint shadow;
        shadow.setAntiAlias (true);
        shadow.setColor (SkColorSetARGB (110, 0, 0, 0));
        // Skia applies the canvas matrix to a mask blur by default, so sigma 4 becomes 8 device
        // pixels at scale 2 and the blur gets dearer with the scale.
        shadow.setMaskFilter (SkMaskFilter::MakeBlur (kNormal_SkBlurStyle, 4));
        for (int i = 0; i < 3; ++i)
            c.drawRoundRect (SkRect::MakeXYWH (20.0f + i * 290, 40, 270, 150), 6, 6, shadow);

        SkPaint fill;
        fill.setAntiAlias (true);
        SkPaint stroke;
        stroke.setAntiAlias (true);
        stroke.setStyle (SkPaint::kStroke_Style);
        stroke.setStrokeWidth (1.5f);
        stroke.setColor (SkColorSetARGB (255, 120, 126, 140));

        // 48 knobs: body, ring, value arc, pointer (192 paths).
        const SkColor knob[2] { SkColorSetARGB (255, 90, 94, 104), SkColorSetARGB (255, 60, 62, 70) };
        for (int i = 0; i < 48; ++i)
        {
            // Sixteen columns and three rows: knob 17 is column 1 of row 1, centred at 94, 120.
            const float cx = 40.0f + (float) (i % 16) * 54, cy = 70.0f + (float) (i / 16) * 50;
            const SkPoint pts[2] { { cx - 14, cy - 14 }, { cx + 14, cy + 14 } };
            // Gradient points are canvas coordinates, not relative to the circle, so each knob
            // needs a shader of its own.
            fill.setShader (SkGradientShader::MakeLinear (pts, knob, nullptr, 2, SkTileMode::kClamp));
            c.drawCircle (cx, cy, 14, fill);
            // A shader takes the place of the paint's colour. The buttons and meters below reuse
            // this paint with plain colours, so it must leave the loop without one.
            fill.setShader (nullptr);
            c.drawCircle (cx, cy, 14, stroke);
            // A copy, so the wider, round-capped orange stroke does not leak into the next ring or
            // the button outlines.
            SkPaint arc = stroke;
            arc.setStrokeWidth (3);
            arc.setStrokeCap (SkPaint::kRound_Cap);
            arc.setColor (SkColorSetARGB (255, 240, 160, 60));
            // Degrees run clockwise from three o'clock, so 135 starts at the lower left. Knob 10
            // gives 370 % 240 = 130 and a sweep of 160. The false keeps the arc open, without
            // lines to the centre.
            c.drawArc (SkRect::MakeLTRB (cx - 18, cy - 18, cx + 18, cy + 18), 135, 30.0f + (float) (i * 37 % 240), false, arc);
            // cos and sin take radians. With y pointing down, the angle turns clockwise like the
            // arc's: knob 10 gives 135 + 100 = 235 degrees, which points up and left.
            const float a = (135.0f + (float) (i * 37 % 270)) * 3.14159265f / 180;
            c.drawLine (cx, cy, cx + 10 * std::cos (a), cy + 10 * std::sin (a), arc);
        }

        // 96 buttons and labels' boxes.
        for (int i = 0; i < 96; ++i)
        {
            // Four rows of 24: box 25 lands at 56, 250.
            const float x = 20.0f + (float) (i % 24) * 36, y = 220.0f + (float) (i / 24) * 30;
            fill.setColor (i % 5 == 0 ? SkColorSetARGB (255, 200, 110, 40) : SkColorSetARGB (255, 70, 74, 84));
            c.drawRoundRect (SkRect::MakeXYWH (x, y, 30, 22), 4, 4, fill);
            c.drawRoundRect (SkRect::MakeXYWH (x, y, 30, 22), 4, 4, stroke);
        }

        // Meters and a dashed response curve.
        for (int i = 0; i < 16; ++i)
        {
            fill.setColor (SkColorSetARGB (255, 80, 200, 120));
            // Bars step leftwards from 880 and share the bottom edge 340. Bar 9 is 117 % 100 = 17
            // high, so it starts at y 323; bar 0 has no height.
            c.drawRect (SkRect::MakeXYWH (880.0f - (float) i * 3, 340.0f - (float) (i * 13 % 100), 2, (float) (i * 13 % 100)), fill);
        }
        SkPath curve;
        curve.moveTo (20, 200);
        for (int i = 1; i <= 60; ++i)
            curve.lineTo (20.0f + (float) i * 14, 200.0f - 20 * std::sin ((float) i * 0.3f));
        const SkScalar dash[2] { 6, 3 };
        SkPaint dashed = stroke;
        // Six units on and three off, starting at the beginning of the pattern. The effect has to
        // cut the 60-segment curve into dashes before stroking it.
        dashed.setPathEffect (SkDashPathEffect::Make (dash, 2, 0));
        c.drawPath (curve, dashed);
        c.restore();
    }

    void rasterFrame (benchmark::State& state)
    {
        const float scale = (float) state.range (0);
        auto surface = SkSurface::MakeRaster (SkImageInfo::Make ((int) (editorWidth * scale), (int) (editorHeight * scale),
                                                                 kRGBA_8888_SkColorType, kPremul_SkAlphaType));
        for (auto _ : state)
        {
            drawEditorFrame (*surface->getCanvas(), scale);
            benchmark::ClobberMemory();
        }
    }

    void gpuFrame (benchmark::State& state)
    {
        auto* gl = corvane::bench::BenchGL::get();
        if (gl == nullptr)
        {
            state.SkipWithError ("no OpenGL context");
            return;
        }
        const float scale = (float) state.range (0);
        // Held outside the lambdas so that context and surface outlive the single run calls.
        sk_sp<GrDirectContext> context;
        sk_sp<SkSurface> surface;
        gl->run ([&]
        {
            context = GrDirectContext::MakeGL();
            const auto info = SkImageInfo::Make ((int) (editorWidth * scale), (int) (editorHeight * scale), kBGRA_8888_SkColorType, kPremul_SkAlphaType);
            // Asks for four samples per pixel first and falls back to none where that surface
            // can't be made, so results from two machines may differ in antialiasing work.
            surface = SkSurface::MakeRenderTarget (context.get(), SkBudgeted::kNo, info, 4, kBottomLeft_GrSurfaceOrigin, nullptr);
            if (surface == nullptr)
                surface = SkSurface::MakeRenderTarget (context.get(), SkBudgeted::kNo, info, 0, kBottomLeft_GrSurfaceOrigin, nullptr);
        });
        if (surface == nullptr)
        {
            state.SkipWithError ("no GPU surface");
            return;
        }
        for (auto _ : state)
        {
            double seconds = 0;
            gl->run ([&]
            {
                const auto start = std::chrono::steady_clock::now();
                drawEditorFrame (*surface->getCanvas(), scale);
                surface->flushAndSubmit();
                // Submitting only queues the commands. glFinish waits until the GPU has carried
                // them out, so the time covers the drawing itself.
                juce::gl::glFinish();
                seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            });
            state.SetIterationTime (seconds);
        }
        // The surface goes before the context that made it, and both go inside run because freeing
        // them deletes GL objects.
        gl->run ([&] { surface.reset(); context.reset(); });
    }
}

BENCHMARK (rasterFrame)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
// Manual time reports the seconds measured inside run, which leaves out the cost of getting there.
BENCHMARK (gpuFrame)->Arg (1)->Arg (2)->UseManualTime()->Unit (benchmark::kMillisecond);
