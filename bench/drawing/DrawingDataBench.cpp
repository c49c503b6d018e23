// The products' panel artwork (TK27's, RSQA's and RSQA Soft Ruve's): the first parse of
// the compiled-in drawing description with every group built once (what an editor pays
// when it opens), and a full redraw of the artwork of the whole panel, advanced pane
// included (for the RSQA products their page layer with every page, as the editor paints
// it), on a raster surface at 1x and 2x (what a layout repaint costs once the groups are
// built).

#include "framework/drawing/XQDrawingData.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveProduct.h"
#include "plugins/rsqa/RSQAProduct.h"
#include "plugins/tk27/TK27Product.h"

#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkSurface.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
    using namespace juce;

    /** A product and the size of what its layout components paint. */
    struct Panel
    {
        const XQVProduct& (*product)();
        int width, height;
    };

    const Panel tk27Panel { tk27::product, 902, 360 };
    const Panel rsqaPanel { rsqa::product, 1722, 436 };
    const Panel softRuvePanel { rsqasoftruve::product, 1258, 436 };

    void useArtwork (const Panel& panel)
    {
        const auto& p = panel.product();
        XQDrawingJSON::setSource ({ p.drawingDescription.data(), p.drawingDescription.size(), {} });
    }

    /** A group and where the editor draws it (a control's origin, or 0, 0). */
    struct Placed
    {
        XQDrawingGroup group;
        float x = 0, y = 0;
    };

    std::vector<Placed> buildEveryGroup (const XQVProduct& product, const XQDrawingData& data, int theme)
    {
        std::vector<Placed> out;
        for (bool advanced : { false, true })
        {
            out.push_back ({ data.readBackground (theme, advanced, {}) });
            out.push_back ({ data.readClumpLabels (0, theme, advanced, {}) });
        }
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

    void BM_ArtworkFirstParseAndEveryGroup (benchmark::State& state, const Panel& panel)
    {
        useArtwork (panel);
        size_t elements = 0;
        for (auto _ : state)
        {
            // A new holder each time: the embedded gzip is inflated and parsed again.
            auto data = XQDrawingData::get();
            const auto groups = buildEveryGroup (panel.product(), *data, 0);
            elements = 0;
            for (const auto& g : groups)
                elements += g.group.elements.size();
            benchmark::DoNotOptimize (elements);
        }
        state.counters["elements"] = (double) elements;
    }
    BENCHMARK_CAPTURE (BM_ArtworkFirstParseAndEveryGroup, TK27, tk27Panel)->Unit (benchmark::kMillisecond);
    BENCHMARK_CAPTURE (BM_ArtworkFirstParseAndEveryGroup, RSQA, rsqaPanel)->Unit (benchmark::kMillisecond);
    BENCHMARK_CAPTURE (BM_ArtworkFirstParseAndEveryGroup, RSQASoftRuve, softRuvePanel)->Unit (benchmark::kMillisecond);

    void BM_ArtworkFullPanelRedraw (benchmark::State& state, const Panel& panel)
    {
        useArtwork (panel);
        const int scale = (int) state.range (0);
        const int theme = (int) state.range (1);
        auto data = XQDrawingData::get();
        const auto groups = buildEveryGroup (panel.product(), *data, theme);
        auto surface = SkSurface::MakeRasterN32Premul (panel.width * scale, panel.height * scale);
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
    BENCHMARK_CAPTURE (BM_ArtworkFullPanelRedraw, TK27, tk27Panel)->ArgsProduct ({ { 1, 2 }, { 0, 1 } })->ArgNames ({ "scale", "theme" })->Unit (benchmark::kMillisecond);
    BENCHMARK_CAPTURE (BM_ArtworkFullPanelRedraw, RSQA, rsqaPanel)->ArgsProduct ({ { 1, 2 }, { 0, 1 } })->ArgNames ({ "scale", "theme" })->Unit (benchmark::kMillisecond);
    BENCHMARK_CAPTURE (BM_ArtworkFullPanelRedraw, RSQASoftRuve, softRuvePanel)->ArgsProduct ({ { 1, 2 }, { 0, 1 } })->ArgNames ({ "scale", "theme" })->Unit (benchmark::kMillisecond);
}
