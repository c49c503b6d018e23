#pragma once

#include "framework/drawing/CVNSketch.h"

#include <array>
#include <string>

class MeterData;

/** The two delay times as text beside the lines (layer 0): line A's at the top of the
    strip, line B's at its bottom, "375ms" below a second and "1.25s" from there. Fed by
    the DSP's meter 0; redrawn only when a new pair reads differently from the one shown.
    GL render thread. */
class CVN0352DelayNumericMeter final : public CVNSketch
{
public:
    CVN0352DelayNumericMeter (const juce::XQVProduct& product, int id);
    ~CVN0352DelayNumericMeter() override;

    /** (line A, line B) in ms; a shorter or non-finite payload is ignored. */
    void receiveReadout (const MeterData& data);
    void animate (float dt) override;
    /** Back to 0 ms on both lines. */
    void resetMeters() override;

    void drawLayer (SkCanvas* canvas);

    /** A delay time as shown: whole milliseconds with "ms" below 1000 ms (the unit is
        chosen before rounding), seconds with two decimals and "s" from there. */
    static std::string formatTime (float ms);

    /** What the read-out shows for line 0 (A) or 1 (B). */
    std::string text (int line) const { return formatTime (readoutValues[line == 0 ? 0 : 1]); }

    std::array<float, 2> readoutValues {};
    bool readoutChanged = true;
    /** The texts last marked for drawing. */
    std::array<std::string, 2> shownTexts;
    bool shownTextsValid = false;

    /** Height of one line's text strip, its inset from the sides and the text area's inset
        from the top and bottom, editor units; the text size; the text's opacity. */
    static constexpr float stripHeight = 13.0f, sideInset = 4.0f, areaInset = 8.0f, textSize = 13.0f, textAlpha = 0.75f;

    JUCE_DECLARE_NON_COPYABLE (CVN0352DelayNumericMeter)
};
