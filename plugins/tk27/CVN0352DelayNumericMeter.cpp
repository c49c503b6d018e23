/*
 * Shows a pair of times as two lines of text and redraws when the wording changes. Values arrive
 * through receiveReadout(), which just stores them and raises a flag. animate() later turns the
 * flag into a redraw request if the formatted text differs, and drawLayer() formats the stored
 * values again to paint them.
 */
#include "plugins/tk27/CVN0352DelayNumericMeter.h"

#include "dsp/library/vCVN_vector.h"
#include "framework/drawing/CVNSketchHelpers.h"
#include "framework/drawing/SharedMeterTypes.h"
#include "framework/drawing/XQVPainterHelpers.h"
#include "framework/drawing/XQVTextStyle.h"

#include "platform/skia/SkCanvas.h"

#include <cmath>
#include <cstdio>

CVN0352DelayNumericMeter::CVN0352DelayNumericMeter (const juce::XQVProduct& productIn, int idIn) : CVNSketch (productIn, idIn, {})
{
    zOrder = 10;
    defineSkiaDrawLayer ([this] (SkCanvas* c) { drawLayer (c); });
}

CVN0352DelayNumericMeter::~CVN0352DelayNumericMeter() = default;

std::string CVN0352DelayNumericMeter::formatTime (float ms)
{
    char text[32];
    // The unit follows the unrounded value, so 999.6 reads as "1000ms" while 1000 reads as
    // "1.00s".
    if (ms < 1000.0f)
        std::snprintf (text, sizeof text, "%lldms", (long long) std::llround (ms));
    else
        std::snprintf (text, sizeof text, "%.2fs", (double) (ms * 0.001f));
    return text;
}

void CVN0352DelayNumericMeter::receiveReadout (const MeterData& data)
{
    const auto* values = dynamic_cast<const SharedMeterTypes::DataArray<float>*> (&data);
    // A payload of another type casts to null and is dropped, and values beyond the first two are
    // ignored. NaN has to be kept out because it compares unequal to itself and would raise the
    // flag with each delivery.
    if (values == nullptr || values->count < readoutValues.size()
        || ! vCVN_vIsFinite (values->values.get(), (uint32_t) readoutValues.size()))
        return;
    const std::array<float, 2> pair { values->values[0], values->values[1] };
    if (pair == readoutValues)
        return;
    readoutValues = pair;
    readoutChanged = true;
}

void CVN0352DelayNumericMeter::animate (float)
{
    if (! readoutChanged)
        return;
    readoutChanged = false;
    // A new pair that reads as the one shown (375.2 and 375.4 ms are both 375ms) draws nothing.
    std::array<std::string, 2> texts { text (0), text (1) };
    // shownTextsValid starts false, so the first pass draws even if both texts happen to match the
    // empty defaults.
    if (shownTextsValid && texts == shownTexts)
        return;
    shownTexts = std::move (texts);
    shownTextsValid = true;
    drawLayers[0].redrawState = 1;
}

void CVN0352DelayNumericMeter::resetMeters()
{
    readoutValues = { 0.0f, 0.0f };
    // Only raises the flag. If both lines already read "0ms", animate() finds the same texts and
    // requests no redraw.
    readoutChanged = true;
}

void CVN0352DelayNumericMeter::drawLayer (SkCanvas* canvas)
{
    if (canvas == nullptr)
        return;

    const auto& c = dark ? definition->darkColour : definition->colour;
    const auto colour = juce::Colour::fromFloatRGBA (c.red, c.green, c.blue, textAlpha).getARGB();
    const juce::XQVTextStyle style (juce::XQVTextVariable, textSize, colour, 1, 0xff111111, 0);

    const auto& b = definition->bounds;
    // The inset comes off both top and bottom: bounds 60 high leave an area from 8 to 52, and the
    // two strips sit at its ends.
    const juce::Rectangle<float> area { 0.0f, areaInset, b.getWidth(), b.getHeight() - 2.0f * areaInset };
    for (int line = 0; line < 2; ++line)
    {
        // Line A at the top of the strip, line B at its bottom.
        const auto strip = juce::splitRect (area, stripHeight, line == 0 ? 0 : 2).strip.reduced (sideInset, 0.0f);
        const auto rect = SkRect::MakeXYWH (strip.getX(), strip.getY(), strip.getWidth(), strip.getHeight());
        drawSketchText (canvas, rect, text (line).c_str(), style);
    }
}
