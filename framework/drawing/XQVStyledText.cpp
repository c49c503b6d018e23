/*
 * Lays styled runs end to end on one line and draws them as a unit. Appending a run places it at
 * the pen position and moves the pen on by its width; drawing joins the runs' boxes and derives
 * one matrix for the whole line from them. Runs stay in line coordinates, so placement and scale
 * can change without shaping again.
 */
#include "framework/drawing/XQVStyledText.h"

#include "platform/skia/SkCanvas.h"

#include <cmath>

namespace juce
{
void XQVStyledText::append (std::string text, const XQVTextStyle& style)
{
    auto& run = runs.emplace_back();
    run.setText (std::move (text), style, { penX, 0 });
    penX += run.bounds.width();
}

void XQVStyledText::clear()
{
    runs.clear();
    penX = 0;
}

XQVStyledText::Area XQVStyledText::bounds() const
{
    SkRect total = SkRect::MakeEmpty();
    for (const auto& run : runs)
        total.join (run.bounds);
    return { total.fLeft, total.fTop, total.width(), total.height() };
}

XQVStyledText::Area XQVStyledText::extent() const
{
    SkRect total = SkRect::MakeEmpty();
    for (const auto& run : runs)
    {
        total.join (run.bounds);
        total.join (run.toPath ({ run.bounds.fLeft, run.bounds.fBottom }).getBounds());
    }
    return { total.fLeft, total.fTop, total.width(), total.height() };
}

SkMatrix XQVStyledText::placementIn (Area area, float s) const
{
    const auto b = bounds();
    // With area x 10 and width 100, bounds from 0 to 40 and s 2, centring gives tx = 10 + 50 - 20
    // * 2 = 20: the line covers 20 to 100, centred on 60.
    float tx;
    if (placement == 1)
        tx = area.x - b.x * s;
    else if (placement == 2)
        tx = area.x + area.width - (b.x + b.width) * s;
    else
        tx = area.x + area.width / 2 - (b.x + b.width / 2) * s;
    const float ty = area.y + area.height / 2 - (b.y + b.height / 2) * s;
    return SkMatrix::MakeAll (s, 0, tx, 0, s, ty);
}

void XQVStyledText::draw (SkCanvas* canvas, Area area, float s) const
{
    if (! visible || canvas == nullptr)
        return;
    const int saved = canvas->save();
    canvas->concat (placementIn (area, s));
    // One layer fades the line as a whole, so overlapping runs don't show through each other.
    // Opacity 0.5 becomes alpha 128.
    if (opacity != 1.0f)
    {
        SkPaint layer;
        layer.setAlpha ((U8CPU) std::lround (std::clamp (opacity, 0.0f, 1.0f) * 255.0f));
        canvas->saveLayer (nullptr, &layer);
    }
    for (const auto& run : runs)
        run.draw (canvas, { 0, 0 }, SkRect::MakeEmpty());
    // Pops the layer as well, if there is one, which blends it into the canvas.
    canvas->restoreToCount (saved);
}
}
