#pragma once

// One frame of one sketch layer as the sketch host runs it, without the host: its
// animation, its continuous-redraw tests, and the redraw of what is due into the layer's
// canvas. The tests' driver and the benchmarks share it.

#include "framework/drawing/CVNSketch.h"
#include "framework/drawing/XQVSketchAbstract.h"
#include "platform/skia/SkCanvas.h"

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
}
