// TK27's panel artwork: the first parse of the compiled-in drawing description with
// every group built once (what an editor pays when it opens), and a full redraw of
// the artwork of the whole panel, advanced pane included, on a raster surface at 1x
// and 2x (what a layout repaint costs once the groups are built).

#include "framework/drawing/XQDrawingData.h"
#include "plugins/tk27/TK27Product.h"

#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkSurface.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
    using namespace juce;

    void useTK27Artwork()
    {
        const auto& p = tk27::product();
        XQDrawingJSON::setSource ({ p.drawingDescription.data(), p.drawingDescription.size(), {} });
    }

    /** A group and where the editor draws it (a control's origin, or 0, 0). */
    struct Placed
    {
        XQDrawingGroup group;
        float x = 0, y = 0;
    };

    std::vector<Placed> buildEveryGroup (const XQDrawingData& data, int theme)
    {
        std::vector<Placed> out;
        for (bool advanced : { false, true })
        {
            out.push_back ({ data.readBackground (theme, advanced, {}) });
            out.push_back ({ data.readClumpLabels (0, theme, advanced, {}) });
        }
        const auto& product = tk27::product();
        for (unsigned i = 0; i < product.numParameters(); ++i)
        {
            const auto& d = product.definition (i);
            const float x = d.bounds.getX(), y = d.bounds.getY();
            out.push_back ({ data.paramBackgrounds ((int) i, theme), x, y });
            out.push_back ({ data.paramLabels ((int) i, 0, theme), x, y });
            for (size_t k = 0; k < d.valueBounds.size(); ++k)
            {
                auto label = data.paramStringTranslations ((int) i, (int) k, 0, theme);
                if (! label.empty())
                    out.push_back ({ std::move (label), d.valueBounds[k].getX(), d.valueBounds[k].getY() });
            }
        }
        return out;
    }

    void BM_ArtworkFirstParseAndEveryGroup (benchmark::State& state)
    {
        useTK27Artwork();
        size_t elements = 0;
        for (auto _ : state)
        {
            // A new holder each time: the embedded gzip is inflated and parsed again.
            auto data = XQDrawingData::get();
            const auto groups = buildEveryGroup (*data, 0);
            elements = 0;
            for (const auto& g : groups)
                elements += g.group.elements.size();
            benchmark::DoNotOptimize (elements);
        }
        state.counters["elements"] = (double) elements;
    }
    BENCHMARK (BM_ArtworkFirstParseAndEveryGroup)->Unit (benchmark::kMillisecond);

    void BM_ArtworkFullPanelRedraw (benchmark::State& state)
    {
        useTK27Artwork();
        const int scale = (int) state.range (0);
        const int theme = (int) state.range (1);
        auto data = XQDrawingData::get();
        const auto groups = buildEveryGroup (*data, theme);
        auto surface = SkSurface::MakeRasterN32Premul (902 * scale, 360 * scale);
        auto* canvas = surface->getCanvas();
        canvas->scale ((float) scale, (float) scale);
        for (auto _ : state)
        {
            canvas->clear (SK_ColorTRANSPARENT);
            for (const auto& g : groups)
            {
                canvas->save();
                canvas->translate (g.x, g.y);
                g.group.draw (canvas);
                canvas->restore();
            }
            benchmark::ClobberMemory();
        }
    }
    BENCHMARK (BM_ArtworkFullPanelRedraw)->ArgsProduct ({ { 1, 2 }, { 0, 1 } })->ArgNames ({ "scale", "theme" })->Unit (benchmark::kMillisecond);
}
