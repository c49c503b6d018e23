#pragma once

#include "framework/drawing/CVNSketch.h"

/** The delay filter's pass band as a vertical bar (layer 5) on a logarithmic axis from
    20 Hz at the bottom to 20 kHz at the top. TK27's sketch sets the two corners from the
    filter's frequency and amount; GL render thread. */
class CVN0352FilterSketch final : public CVNSketch
{
public:
    CVN0352FilterSketch (const juce::XQVProduct& product, int id);
    ~CVN0352FilterSketch() override;

    /** 0 at or below 20 Hz (and for a frequency that is no number), 1 at or above 20 kHz. */
    static float frequencyToLogPosition (float hz) noexcept;

    /** The corners for a filter at frequencyHz with amount percent, marking the bar for a
        redraw: at 0 % the band spans 20 Hz to 20 kHz, at 100 % half an octave around the
        frequency's place on an axis pulled a quarter octave in at both ends. */
    void setCorners (float frequencyHz, float amountPercent);

    void drawLayer (SkCanvas* canvas);

    float lowCornerPosition = 0.0f;
    float highCornerPosition = 0.0f;

    /** The frequency axis in octaves (log2 Hz): 20 Hz and 20 kHz pulled a quarter octave
        inwards, and the distance between them. */
    static constexpr float axisLowOctave = 4.5719275f, axisHighOctave = 14.037712f, axisOctaves = 9.465784f;
    static constexpr float quarterOctave = 0.25f;
    static constexpr float strokeWidth = 8.0f, barAlpha = 0.6f;

    JUCE_DECLARE_NON_COPYABLE (CVN0352FilterSketch)
};
