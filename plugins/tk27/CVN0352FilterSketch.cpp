/*
 * Maps a filter's frequency and amount to two corner positions from 0 to 1, which setCorners
 * stores before marking the layer for a redraw and drawLayer later scales to the bounds as a
 * vertical bar.
 */
#include "plugins/tk27/CVN0352FilterSketch.h"

#include "platform/skia/SkCanvas.h"

#include <cmath>

namespace
{
    constexpr float lowestHz = 20.0f, highestHz = 20000.0f;

    /** Where hz lies between 20 Hz and 20 kHz on a log scale, not clamped. */
    float logPosition (float hz) noexcept
    {
        return (std::log (hz) - std::log (lowestHz)) / (std::log (highestHz) - std::log (lowestHz));
    }
}

CVN0352FilterSketch::CVN0352FilterSketch (const juce::XQVProduct& productIn, int idIn) : CVNSketch (productIn, idIn, {})
{
    zOrder = -1000;
    defineSkiaDrawLayer ([this] (SkCanvas* c) { drawLayer (c); });
}

CVN0352FilterSketch::~CVN0352FilterSketch() = default;

float CVN0352FilterSketch::frequencyToLogPosition (float hz) noexcept
{
    const float p = logPosition (hz);
    // The negated test also catches NaN, which the logarithm of a negative frequency gives; 0 Hz
    // gives minus infinity and ends here too.
    if (! (p > 0.0f))
        return 0.0f;
    return p >= 1.0f ? 1.0f : p;
}

void CVN0352FilterSketch::setCorners (float frequencyHz, float amountPercent)
{
    const float c = logPosition (frequencyHz) * axisOctaves + axisLowOctave;
    // b is the share of the distance to each axis end that stays open. At 50 % and about 632 Hz, c
    // is 9.30 and b 0.5: the corners are 2^6.69 (103 Hz) and 2^11.92 (3.9 kHz), at positions 0.24
    // and 0.76.
    const float b = 1.0f - amountPercent * 0.01f;
    const float low = std::exp2 (c - (c - axisLowOctave) * b - quarterOctave);
    const float high = std::exp2 ((axisHighOctave - c) * b + c + quarterOctave);
    lowCornerPosition = frequencyToLogPosition (low);
    highCornerPosition = frequencyToLogPosition (high);
    drawLayers[0].redrawState = 1;
}

void CVN0352FilterSketch::drawLayer (SkCanvas* canvas)
{
    if (canvas == nullptr)
        return;
    const auto& c = dark ? definition->darkColour : definition->colour;
    SkPaint bar;
    bar.setAntiAlias (true);
    bar.setStyle (SkPaint::kStroke_Style);
    bar.setStrokeWidth (strokeWidth);
    // The round caps reach half the stroke width, 4 units, past both corners.
    bar.setStrokeCap (SkPaint::kRound_Cap);
    bar.setColor4f ({ c.red, c.green, c.blue, barAlpha });
    const float w = definition->bounds.getWidth(), h = definition->bounds.getHeight();
    // Low frequencies at the bottom.
    canvas->drawLine (w * 0.5f, h * (1.0f - highCornerPosition), w * 0.5f, h * (1.0f - lowCornerPosition), bar);
}
