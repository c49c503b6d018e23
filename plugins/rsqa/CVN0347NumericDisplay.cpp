/*
 * Keeps the latest meter values in slots and draws the selected one as a number with its unit to
 * the right. Meter data arrives through onMeterData, setReadout picks the slot, and both only mark
 * the layer for redraw; drawReadout later formats whatever the slot then holds. The selected index
 * also decides the unit and the number of decimals, so value, unit and precision change together.
 */
#include "plugins/rsqa/CVN0347NumericDisplay.h"

#include "framework/drawing/CVNSketchHelpers.h"
#include "framework/drawing/SharedMeterTypes.h"
#include "plugins/rsqa/CVNFormatReadout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    constexpr float numberSize = 15.0f, unitSize = 12.0f, unitAlpha = 0.65f;
    /** The text area's cut at the bottom; the number's right margin; the unit strip's width;
        the room kept free left of the widest number. */
    constexpr float bottomCut = 8.0f, numberMargin = 23.0f, unitStrip = 21.0f, leftMargin = 3.0f;
    constexpr int loudnessReadout = 1, rangeReadout = 2;
}

CVN0347NumericDisplay::CVN0347NumericDisplay (const juce::XQVProduct& productIn, int idIn)
    : CVNSketch (productIn, idIn, { true, true }), number (juce::XQVNumbers, numberSize, 0xff000000u, 2),
      unit (variableFontStyle (juce::XQVTextVariable, unitSize, 0xff000000u, 0, 65.0f, 650.0f))
{
    zOrder = 100;
    defineSkiaDrawLayer ([this] (SkCanvas* c) { drawReadout (c); });
    drawLayers[0].meterLayer = true;
    // Both text styles are constructed in black, so the colours must be set here before the first
    // draw.
    updateColours();
}

CVN0347NumericDisplay::~CVN0347NumericDisplay() = default;

void CVN0347NumericDisplay::onMeterData (const MeterData& data)
{
    const auto* values = dynamic_cast<const SharedMeterTypes::DataArray<float>*> (&data);
    // A block with too few values is dropped whole, leaving every slot as it was.
    if (values == nullptr || values->count < (uint32_t) numReadouts)
        return;
    // Only the selected slot and its digits enter this comparison, so a change in another slot
    // causes no redraw.
    const auto before = shown();
    for (int i = 0; i < numReadouts; ++i)
    {
        const auto v = values->values[(size_t) i];
        // NaN keeps the slot's previous value, while infinities are stored.
        if (! std::isnan (v))
            slots[(size_t) i] = v;
    }
    // Slots are filled even while the display is off, so switching it on shows the latest value at
    // once.
    if (on && shown() != before)
        markForRedraw();
}

void CVN0347NumericDisplay::resetMeters()
{
    slots.fill (std::nullopt);
    markForRedraw();
}

void CVN0347NumericDisplay::darkModeChanged()
{
    updateColours();
}

void CVN0347NumericDisplay::setReadout (int index, bool shouldBeOn)
{
    if (index == readout && shouldBeOn == on)
        return;
    readout = index;
    on = shouldBeOn;
    markForRedraw();
}

const char* CVN0347NumericDisplay::unitText() const noexcept
{
    return readout == loudnessReadout ? "LUFS" : readout == rangeReadout ? "LU" : "dB";
}

int CVN0347NumericDisplay::digits() const noexcept
{
    return readout == loudnessReadout || readout == rangeReadout ? 1 : 2;
}

std::optional<float> CVN0347NumericDisplay::shownSlot() const noexcept
{
    // An index out of range reads as an empty slot, the same state resetMeters leaves.
    return readout >= 0 && readout < numReadouts ? slots[(size_t) readout] : std::nullopt;
}

ReadoutShown CVN0347NumericDisplay::shown() const noexcept
{
    return readoutShown (shownSlot(), digits());
}

juce::String CVN0347NumericDisplay::text() const
{
    if (! on)
        return {};
    return formatReadout (shownSlot(), digits(), false);
}

void CVN0347NumericDisplay::drawReadout (SkCanvas* canvas)
{
    if (canvas == nullptr || ! on)
        return;
    const auto w = definition->bounds.getWidth(), h = definition->bounds.getHeight();
    // A unit wider than its strip ("LUFS" in our font) ends at the layer's edge instead of
    // past it, and the number moves left with it.
    const auto* u = unitText();
    const auto unitWidth = std::max (unitStrip, unit.skFont.measureText (u, std::strlen (u), SkTextEncoding::kUTF8));
    // With a unit 30 wide, 9 more than its strip, and w = 120, the number ends at 120 - 23 - 9 =
    // 88.
    const auto numberRight = w - numberMargin - (unitWidth - unitStrip);
    // "-14.0" and "-Inf" run wider than the room left of the unit: smaller, never under
    // whatever covers the layer's left part.
    const auto t = text();
    const auto room = numberRight - coveredLeft - leftMargin;
    const auto width = sketchTextWidth (t.toRawUTF8(), number);
    auto style = number;
    // Scales a copy, so the member keeps its full size for the next draw: size 15, room 60 and
    // width 75 give 12. The checks above prevent a division by zero and a size of zero or less.
    if (width > room && width > 0.0f && room > 0.0f)
        style.skFont.setSize (number.size * room / width);
    drawSketchText (canvas, SkRect::MakeXYWH (0.0f, 0.0f, numberRight, h - bottomCut), t.toRawUTF8(), style);
    drawSketchText (canvas, SkRect::MakeXYWH (w - unitWidth, 0.0f, unitWidth, h - bottomCut), u, unit);
}

void CVN0347NumericDisplay::markForRedraw() noexcept
{
    // Taking the maximum keeps a higher state that is already pending.
    drawLayers[0].redrawState = std::max (drawLayers[0].redrawState, 1u);
}

void CVN0347NumericDisplay::updateColours()
{
    const auto& c = dark ? definition->darkColour : definition->colour;
    number.colour = colourToARGB (CVNSketchColour { c.red, c.green, c.blue, 1.0f });
    unit.colour = colourToARGB (CVNSketchColour { c.red, c.green, c.blue, unitAlpha });
}
