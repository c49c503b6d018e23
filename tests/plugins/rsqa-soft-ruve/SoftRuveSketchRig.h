#pragma once

// RSQA Soft Ruve's panel driven as the sketch host drives it, without an editor or a GL
// context: parameter values into the value tables, the per-frame update, the layers'
// animation.

#include "framework/drawing/MeterMessaging.h"
#include "plugins/rsqa-soft-ruve/CVN0348XQVSketch.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveProduct.h"

#include <atomic>
#include <memory>

namespace corvane::test
{
    inline XQSketchAudioParams softRuveAudio (double rate = 48000.0, uint32_t block = 512, uint32_t channels = 2)
    {
        return { block, block, rate, rate, channels, channels, 0, 1, 1 };
    }

    /** The sketch area the host gives every sketch of the product: its open editor. */
    inline XQSketchHostParams softRuveHost()
    {
        return { 870, 436, false };
    }

    /** The panel over a product's tables (RSQA Soft Ruve's unless given) with the
        parameters at their defaults, the advanced pane open. */
    struct SoftRuveSketchRig
    {
        explicit SoftRuveSketchRig (MeterMessaging* meters = nullptr, XQSketchAudioParams audio = softRuveAudio(),
                                    const juce::XQVProduct& p = rsqasoftruve::product())
            : product (p), entries (std::make_unique<std::atomic<uint64_t>[]> (product.numParameters()))
        {
            sketch = std::make_unique<CVN0348XQVSketch> (product, softRuveHost(), audio, meters);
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

        const juce::XQVProduct& product;
        std::unique_ptr<std::atomic<uint64_t>[]> entries;
        bool anyChanged = true;
        std::unique_ptr<CVN0348XQVSketch> sketch;
    };
}
