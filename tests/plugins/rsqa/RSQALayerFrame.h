#pragma once

// One frame of one sketch layer as the sketch host runs it, without the host: its
// animation, its continuous-redraw tests, and the redraw of what is due into the layer's
// canvas; and a raster layer canvas to run it on. The tests' driver and the benchmarks
// share them.

#include "framework/drawing/CVNSketch.h"
#include "framework/drawing/XQVSketchAbstract.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkSurface.h"

#include <cmath>
#include <vector>

namespace corvane::test
{
    /** Returns whether the layer was drawn into canvas (cleared first) in this frame. */
    inline bool runLayerFrame (CVNSketch& layer, SkCanvas& canvas)
    {
        layer.animate (XQVSketchAbstract::frameStep);
        bool wants = layer.needsFullRedraw || layer.dirty;
        for (auto& d : layer.drawLayers)
        {
            if (d.animatesContinuously && d.animatesContinuously())
                d.redrawState = 2;
            wants = wants || d.redrawState != 0;
        }
        if (! wants)
            return false;
        canvas.drawColor (SK_ColorTRANSPARENT, SkBlendMode::kSrc);
        const auto save = canvas.save();
        layer.draw (&canvas, false);
        canvas.restoreToCount (save);
        layer.needsFullRedraw = false;
        layer.dirty = false;
        return true;
    }

    /** A layer canvas as the sketch host's raster path makes it (RGBA, scaled). */
    struct LayerCanvas
    {
        LayerCanvas (const CVNSketch& layer, float scale)
        {
            const auto& b = layer.getDefinition().bounds;
            const int w = (int) std::ceil (b.getWidth() * scale), h = (int) std::ceil (b.getHeight() * scale);
            pixels.assign ((size_t) w * (size_t) h * 4, 0);
            surface = SkSurface::MakeRasterDirect (SkImageInfo::Make (w, h, kRGBA_8888_SkColorType, kPremul_SkAlphaType), pixels.data(),
                                                   (size_t) w * 4);
            surface->getCanvas()->scale (scale, scale);
        }

        /** One frame; redrawAll as in the frame that redraws everything once a second. */
        void frame (CVNSketch& layer, bool redrawAll = false)
        {
            layer.needsFullRedraw = layer.needsFullRedraw || redrawAll;
            runLayerFrame (layer, *surface->getCanvas());
        }

        std::vector<uint8_t> pixels;
        sk_sp<SkSurface> surface;
    };
}
