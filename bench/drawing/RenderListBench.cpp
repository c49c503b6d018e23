/*
 * Measures colour lookups on a scaffold and the painting of a list of render items on a raster
 * canvas. The list is built once, outside the timed loop: each item joins a scaffold, whose
 * painter fills a rectangle with a looked-up colour, to a snapshot with its bounds, position and
 * clip. The painter holds a plain pointer to its scaffold, so the item's shared pointer must keep
 * that scaffold alive while the list is drawn.
 */
#include "framework/drawing/XQVLookAndFeel.h"
#include "framework/drawing/XQVRasterCompose.h"
#include "framework/drawing/XQVSkiaComponent.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkPaint.h"

#include <benchmark/benchmark.h>

using namespace juce;

namespace
{
struct Fill final : XQVSkiaComponent::PainterBase
{
    using PainterBase::PainterBase;
    void paint (SkCanvas* c) override
    {
        SkPaint p;
        p.setColor (scaffold->findColour (panelColourId));
        c->drawRect (SkRect::MakeWH ((float) scaffold->bounds.getWidth(), (float) scaffold->bounds.getHeight()), p);
    }
};

std::vector<XQVSkiaComponent::RenderItem> makeList (int n)
{
    std::vector<XQVSkiaComponent::RenderItem> list;
    for (int i = 0; i < n; ++i)
    {
        XQVSkiaComponent::RenderItem item;
        item.scaffold = std::make_shared<XQVSkiaComponent::Scaffold>();
        item.scaffold->setPainter (std::make_shared<Fill> (item.scaffold.get(), 0));
        item.snapshot.visible = true;
        item.snapshot.bounds = { 0, 0, 40, 20 };
        // Ten items to a row: item 23 sits at 132, 48.
        item.snapshot.position = { (float) (i % 10) * 44.0f, (float) (i / 10) * 24.0f };
        item.snapshot.clip = { 0, 0, 40, 20 };
        list.push_back (std::move (item));
    }
    return list;
}
}

// Colour lookups painters make every frame: component palette, then the shared one.
static void BM_ScaffoldFindColour (benchmark::State& state)
{
    XQVSkiaComponent::Scaffold scaffold;
    scaffold.setColour (3, 0xff102030);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (scaffold.findColour (3));
        benchmark::DoNotOptimize (scaffold.findColour (foregroundColourId));
    }
}
BENCHMARK (BM_ScaffoldFindColour);

// A whole editor-sized list painted on the raster path at drawing scale 2.
static void BM_RasterComposeList (benchmark::State& state)
{
    const auto list = makeList ((int) state.range (0));
    // At scale 2 this shows 450 by 360 units, enough for 100 items, which reach 436 by 236.
    const int w = 900, h = 720;
    // The surface draws straight into this buffer, so the buffer must outlive it.
    std::vector<uint8_t> pixels ((size_t) w * h * 4);
    auto surface = SkSurface::MakeRasterDirect (SkImageInfo::Make (w, h, kRGBA_8888_SkColorType, kPremul_SkAlphaType), pixels.data(), (size_t) w * 4);
    for (auto _ : state)
    {
        drawRenderListOnCanvas (surface->getCanvas(), list, 2.0f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * state.range (0));
}
BENCHMARK (BM_RasterComposeList)->Arg (10)->Arg (100);
