#include "plugins/rsqa/CVN0347GainDelta.h"

#include "framework/drawing/CVNSketchHelpers.h"
#include "plugins/rsqa/CVNFormatReadout.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float numberSize = 15.0f, unitSize = 12.0f, unitOpacity = 0.65f;
    /** The smallest cap (dB); the text area's cut at the bottom; the number's and the unit's
        right margins; the room kept free left of the widest number. */
    constexpr float minimumCap = 60.0f, bottomCut = 6.0f, numberMargin = 14.0f, unitMargin = 3.0f, leftMargin = 3.0f;
}

CVN0347GainDelta::CVN0347GainDelta (const juce::XQVProduct& productIn, int idIn)
    : CVN0347ValueReadout (productIn, idIn, juce::XQVTextStyle (juce::XQVNumbers, numberSize, 0xff000000u, 2),
                           variableFontStyle (juce::XQVTextVariable, unitSize, 0xff000000u, 2, 60.0f, 520.0f), unitOpacity)
{
    zOrder = 10;
}

CVN0347GainDelta::~CVN0347GainDelta() = default;

void CVN0347GainDelta::setMakeup (float dB)
{
    if (dB == makeup)
        return;
    const auto before = shown();
    makeup = dB;
    if (shown() != before)
        markForRedraw();
}

std::pair<std::optional<float>, bool> CVN0347GainDelta::capped() const noexcept
{
    auto result = value;
    if (value.has_value() && std::isfinite (*value))
    {
        const auto cap = std::max (-makeup, minimumCap);
        auto v = std::round (std::min (*value, cap) / 0.1f) * 0.1f;
        if (v == 0.0f)
            v = 0.0f;
        result = v;
    }
    return { result, value.has_value() && *value - *result > 0.1f };
}

ReadoutShown CVN0347GainDelta::shown() const noexcept
{
    const auto [v, over] = capped();
    auto s = readoutShown (v, 1);
    s.marked = over;
    return s;
}

juce::String CVN0347GainDelta::text() const
{
    const auto [v, over] = capped();
    auto t = formatReadout (v, 1, true);
    if (over)
        t = ">" + (t.startsWithChar ('+') ? t.substring (1) : t);
    return t;
}

void CVN0347GainDelta::drawReadout (SkCanvas* canvas)
{
    if (canvas == nullptr)
        return;
    const auto w = definition->bounds.getWidth(), h = definition->bounds.getHeight();
    // Our figures run wider than the box allows for "+14.0": a number that does not fit is
    // set smaller rather than cut at the box's edge or drawn on it. Measured as shaped, with
    // the even-width figures it is drawn with.
    const auto t = text();
    const auto available = w - numberMargin, room = available - leftMargin;
    const auto width = sketchTextWidth (t.toRawUTF8(), number);
    auto style = number;
    if (width > room && width > 0.0f)
        style.skFont.setSize (number.size * room / width);
    drawSketchText (canvas, SkRect::MakeXYWH (0.0f, 0.0f, available, h - bottomCut), t.toRawUTF8(), style);
    drawSketchText (canvas, SkRect::MakeXYWH (0.0f, 0.0f, w - unitMargin, h - bottomCut), "dB", unit);
}
