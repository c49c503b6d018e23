#include "plugins/rsqa/CVN0347GRDisplay.h"

#include "framework/drawing/CVNSketchHelpers.h"
#include "plugins/rsqa/CVNFormatReadout.h"

#include <algorithm>

namespace
{
    constexpr float numberSize = 16.0f, unitSize = 12.0f, unitOpacity = 0.55f;
    /** Left edge of the number, of the unit; the band both are centred in is raised by this. */
    constexpr float numberX = 8.0f, unitX = 51.0f, bandRaise = 6.25f, unitGap = 2.5f;
}

CVN0347GRDisplay::CVN0347GRDisplay (const juce::XQVProduct& productIn, int idIn)
    : CVN0347ValueReadout (productIn, idIn, juce::XQVTextStyle (juce::XQVNumbers, numberSize, 0xff000000u, 0),
                           variableFontStyle (juce::XQVTextVariable, unitSize, 0xff000000u, 0, 60.0f, 520.0f), unitOpacity)
{
    zOrder = 100;
}

CVN0347GRDisplay::~CVN0347GRDisplay() = default;

juce::String CVN0347GRDisplay::text() const
{
    return formatReadout (value, 2, false);
}

ReadoutShown CVN0347GRDisplay::shown() const noexcept
{
    return readoutShown (value, 2);
}

void CVN0347GRDisplay::drawReadout (SkCanvas* canvas)
{
    if (canvas == nullptr)
        return;
    const auto w = definition->bounds.getWidth(), h = definition->bounds.getHeight();
    const auto drawn = drawSketchText (canvas, SkRect::MakeLTRB (numberX, -bandRaise, w + numberX, h - bandRaise), text().toRawUTF8(), number);
    // Our figures run wider than the unit's place allows for "-10.0": the unit keeps a gap.
    const auto x = std::max (unitX, drawn.right() + unitGap);
    drawSketchText (canvas, SkRect::MakeXYWH (x, -bandRaise, w, h), "dB", unit);
}
