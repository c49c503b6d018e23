/*
 * Keeps the last meter value for a number display and, on new data, asks for a redraw only when
 * what shown() reports has changed. The derived class supplies shown() and the drawing, while this
 * base decides when to draw and gives both text styles the definition's colour for the current
 * theme.
 */
#include "plugins/rsqa/CVN0347ValueReadout.h"

#include "framework/drawing/CVNSketchHelpers.h"
#include "framework/drawing/SharedMeterTypes.h"

#include <algorithm>
#include <cmath>

CVN0347ValueReadout::CVN0347ValueReadout (const juce::XQVProduct& productIn, int idIn, juce::XQVTextStyle numberStyle,
                                          juce::XQVTextStyle unitStyle, float unitAlphaIn)
    : CVNSketch (productIn, idIn, { true, true }), number (std::move (numberStyle)), unit (std::move (unitStyle)), unitAlpha (unitAlphaIn)
{
    defineSkiaDrawLayer ([this] (SkCanvas* c) { drawReadout (c); });
    drawLayers[0].meterLayer = true;
    updateColours();
}

CVN0347ValueReadout::~CVN0347ValueReadout() = default;

void CVN0347ValueReadout::onMeterData (const MeterData& data)
{
    const auto* point = dynamic_cast<const SharedMeterTypes::DataPoint<float>*> (&data);
    if (point == nullptr || std::isnan (point->value) || (value.has_value() && *value == point->value))
        return;
    // shown() is asked on both sides of the store, so two values that display alike cost no
    // redraw.
    const auto before = shown();
    value = point->value;
    if (shown() != before)
        markForRedraw();
}

void CVN0347ValueReadout::resetMeters()
{
    value.reset();
    markForRedraw();
}

void CVN0347ValueReadout::darkModeChanged()
{
    updateColours();
}

void CVN0347ValueReadout::markForRedraw() noexcept
{
    // Raises the state to 1 and leaves a higher pending one alone.
    drawLayers[0].redrawState = std::max (drawLayers[0].redrawState, 1u);
}

void CVN0347ValueReadout::updateColours()
{
    const auto& c = dark ? definition->darkColour : definition->colour;
    number.colour = colourToARGB (CVNSketchColour { c.red, c.green, c.blue, 1.0f });
    unit.colour = colourToARGB (CVNSketchColour { c.red, c.green, c.blue, unitAlpha });
}
