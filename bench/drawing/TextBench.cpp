/*
 * Times text shaping, paragraph layout and the drawing of text that is already shaped. The first
 * three benchmarks build a new text object in each iteration, so no result is carried over in the
 * object, while the last shapes once and repeats only the draw. Styles are made before the loops
 * and stay out of the figures.
 */
#include "framework/drawing/XQVParagraph.h"
#include "framework/drawing/XQVShapedText.h"
#include "framework/drawing/XQVTextDrawing.h"

#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkSurface.h"

#include <benchmark/benchmark.h>

// Text costs of one editor frame: shaping a control value, laying out a menu
// item, drawing a shaped label. Fonts come from the maker's root when installed,
// else the compiled-in text font.

namespace
{
void shapeValueText (benchmark::State& state)
{
    const juce::XQVTextStyle style (4, 14, 0xffffffff, 1);
    for (auto _ : state)
    {
        juce::XQVShapedText text;
        text.setText ("-12.5 dB", style, { 0, 0 });
        benchmark::DoNotOptimize (text.blob);
    }
}
BENCHMARK (shapeValueText);

void layoutMenuItem (benchmark::State& state)
{
    const juce::XQVTextStyle style (0, 14, 0xff000000, 0);
    for (auto _ : state)
    {
        juce::XQVParagraph p;
        p.reset (false);
        p.addText ("Copy as URL to Clipboard", style);
        p.layout (300);
        // Reading the height after layout gives the compiler a result it must keep.
        benchmark::DoNotOptimize (p.paragraph->getHeight());
    }
}
BENCHMARK (layoutMenuItem);

void layoutTooltipWrapped (benchmark::State& state)
{
    const juce::XQVTextStyle style (0, 14, 0xff000000, 0);
    for (auto _ : state)
    {
        juce::XQVParagraph p;
        p.reset (false);
        p.addText ("Feedback of line A: how much of the delayed signal returns into the line, "
                   "up to self-oscillation with the tape stage engaged.", style);
        // The same width as the menu item, but with a text long enough to need several lines, so
        // line breaking is part of the cost.
        p.layout (300);
        benchmark::DoNotOptimize (p.paragraph->lineNumber());
    }
}
BENCHMARK (layoutTooltipWrapped);

void drawShapedLabel (benchmark::State& state)
{
    // The argument sets the width of both the surface and the area passed to draw; the text stays
    // the same.
    auto surface = SkSurface::MakeRasterN32Premul ((int) state.range (0), 40);
    juce::XQVShapedText text;
    text.setText ("Feedback", juce::XQVTextStyle (2, 18, 0xff202020, 1), { 0, 0 });
    const SkRect area = SkRect::MakeWH ((float) state.range (0), 40);
    for (auto _ : state)
        benchmark::DoNotOptimize (text.draw (surface->getCanvas(), { 0, 0 }, area));
}
BENCHMARK (drawShapedLabel)->Arg (120)->Arg (240);
}
