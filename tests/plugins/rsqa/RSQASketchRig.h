#pragma once

// RSQA's panel driven as the sketch host drives it, without an editor or a GL context:
// parameter values into the value tables, the per-frame update, the layers' animation, and
// their drawing into raster pictures.

#include "framework/drawing/MeterMessaging.h"
#include "platform/skia/CanvasTestSupport.h"
#include "plugins/rsqa/CVN0347XQVSketch.h"
#include "plugins/rsqa/RSQAProduct.h"

#include <atomic>
#include <memory>

namespace corvane::test
{
    inline XQSketchAudioParams rsqaAudio (double rate = 48000.0, uint32_t block = 512)
    {
        return { block, block, rate, rate, 2, 2, 0, 1, 1 };
    }

    /** RSQA's panel over RSQA's tables with the parameters at their defaults, the advanced
        pane open. */
    struct RSQASketchRig
    {
        explicit RSQASketchRig (MeterMessaging* meters = nullptr, XQSketchAudioParams audio = rsqaAudio())
            : product (rsqa::product()), entries (std::make_unique<std::atomic<uint64_t>[]> (product.numParameters()))
        {
            const auto& layout = *product.editorLayout;
            sketch = std::make_unique<CVN0347XQVSketch> (product, XQSketchHostParams { layout.openWidth, layout.height, false }, audio,
                                                         meters);
            for (unsigned i = 0; i < product.numParameters(); ++i)
                write (i, product.toNormalised (i, product.parameterDefault (i)));
            sketch->advancedPaneOpen = true;
        }

        /** A plain value, as the editor writes it. */
        void set (unsigned index, float plain) { write (index, product.toNormalised (index, plain)); }

        void write (unsigned index, float normalised)
        {
            entries[index].store (XQVSketchAbstract::packValues (normalised, normalised));
            anyChanged = true;
        }

        /** One frame: the values, the panel's update, every active layer animated. */
        void frame()
        {
            auto& s = *sketch;
            s.setParameterValues (anyChanged, entries.get(), product.numParameters());
            anyChanged = false;
            s.update (XQVSketchAbstract::frameStep);
            for (auto& layer : s.getLayers())
                if (! s.isLayerInactive (*layer, s.advancedPaneOpen.load(), s.paneOffset.load()))
                {
                    if (! layer->active)
                    {
                        layer->active = true;
                        layer->activeStateChanged();
                    }
                    layer->animate (XQVSketchAbstract::frameStep);
                }
            s.valueGlide.advance();
        }

        void frames (int n)
        {
            for (int i = 0; i < n; ++i)
                frame();
        }

        /** Draw layer k of the layer at 1x into a picture of its size, RGBA. */
        static Pixels draw (CVNSketch& layer, unsigned k = 0)
        {
            const auto& b = layer.getDefinition().bounds;
            return renderRaster ((int) b.getWidth(), (int) b.getHeight(), [&layer, k] (SkCanvas& c) { layer.drawLayers[k].drawFunction (&c); },
                                 kRGBA_8888_SkColorType);
        }

        const juce::XQVProduct& product;
        std::unique_ptr<std::atomic<uint64_t>[]> entries;
        bool anyChanged = true;
        std::unique_ptr<CVN0347XQVSketch> sketch;
    };
}
