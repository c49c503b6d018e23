#pragma once

// A product's panel driven as the sketch host drives it, without an editor or a GL
// context: parameter values into the value tables, the per-frame update, the layers'
// activation and animation.

#include "framework/core/XQVProduct.h"
#include "framework/drawing/XQVSketchAbstract.h"

#include <atomic>
#include <memory>

namespace corvane::test
{
    /** A panel over its product's tables with the parameters at their defaults, the
        advanced pane open. */
    template <typename Sketch>
    struct PanelSketchRig
    {
        PanelSketchRig (const juce::XQVProduct& p, std::unique_ptr<Sketch> made)
            : product (p), entries (std::make_unique<std::atomic<uint64_t>[]> (product.numParameters())), sketch (std::move (made))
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
        std::unique_ptr<Sketch> sketch;
    };
}
