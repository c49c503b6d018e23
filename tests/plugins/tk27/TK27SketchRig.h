#pragma once

// TK27's sketch driven as the sketch host drives it, without an editor or a GL context:
// parameter values into the value tables, the per-frame update, the layers' animation,
// and their drawing into raster pictures.

#include "framework/drawing/MeterMessaging.h"
#include "framework/drawing/SharedMeterTypes.h"
#include "platform/skia/CanvasTestSupport.h"
#include "plugins/tk27/CVN0352XQVSketch.h"
#include "plugins/tk27/TK27Product.h"

#include <atomic>
#include <memory>
#include <vector>

namespace corvane::test
{
    inline XQSketchAudioParams sketchAudio (double rate = 48000.0, uint32_t block = 512)
    {
        return { block, block, rate, rate, 2, 2, 0, 1, 1 };
    }

    /** A float payload as the meter channel delivers it. */
    inline SharedMeterTypes::DataArray<float> floats (const std::vector<float>& values)
    {
        SharedMeterTypes::DataArray<float> d ((unsigned) values.size());
        d.fill (values.data(), (unsigned) values.size());
        return d;
    }

    /** TK27's sketch over TK27's tables with the parameters at their defaults. */
    struct SketchRig
    {
        explicit SketchRig (MeterMessaging* meters = nullptr, XQSketchAudioParams audio = sketchAudio())
            : product (tk27::product()), entries (std::make_unique<std::atomic<uint64_t>[]> (product.numParameters())),
              sketch (std::make_unique<CVN0352XQVSketch> (product, XQSketchHostParams { 902, 360, false }, audio, meters))
        {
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

        /** One frame: the values, the sketch's update, every active layer animated. */
        void frame()
        {
            auto& s = *sketch;
            s.setParameterValues (anyChanged, entries.get(), product.numParameters());
            anyChanged = false;
            s.update (XQVSketchAbstract::frameStep);
            for (auto& layer : s.getLayers())
                if (! s.isLayerInactive (*layer, s.advancedPaneOpen.load(), 0.0f))
                    layer->animate (XQVSketchAbstract::frameStep);
            s.valueGlide.advance();
        }

        void frames (int n)
        {
            for (int i = 0; i < n; ++i)
                frame();
        }

        /** The layer's first draw layer drawn at 1x into a picture of its size, RGBA. */
        static Pixels draw (CVNSketch& layer)
        {
            const auto& b = layer.getDefinition().bounds;
            return renderRaster ((int) b.getWidth(), (int) b.getHeight(), [&layer] (SkCanvas& c) { layer.drawLayers[0].drawFunction (&c); },
                                 kRGBA_8888_SkColorType);
        }

        const juce::XQVProduct& product;
        std::unique_ptr<std::atomic<uint64_t>[]> entries;
        bool anyChanged = true;
        std::unique_ptr<CVN0352XQVSketch> sketch;
    };
}
