#pragma once

#include "framework/drawing/CVNSketch.h"

#include <functional>

class MeterData;

/** The sketch layer that shows a level as a bar or an arc: attack and release
    ballistics, a clip indication ("ruve") that lights up at 0 dB or more, and colours
    that move with the level. A meter tied to a parameter (its definition's hasParameter)
    draws inside that parameter's control and places the level on the parameter's own
    normalisation, so the bar lines up with the control's scale.

    Everything runs on the GL render thread: receiveLevel during the host's meter
    dispatch, animate in the frame, drawMeter when the layer renders. */
class CVNLevelMeter : public CVNSketch
{
public:
    /** Named colour sets; every meter starts with the same colours, which the product sets. */
    enum class ColorPreset
    {
        standard = 0,
        output = 1
    };

    CVNLevelMeter (const juce::XQVProduct& product, int id, ColorPreset preset = ColorPreset::standard);
    ~CVNLevelMeter() override;

    /** The meter channel's listener: the largest magnitude of a DataArray<float> payload
        (anything else throws std::bad_cast), in dB when linearInput, held in the range.
        Returns the number of values. */
    unsigned receiveLevel (const MeterData& data);

    /** Ballistics, clip indication, position and fade for one frame; marks the bar for a
        redraw when it would look different. */
    void animate (float dt) override;
    void resetMeters() override;
    void drawMeter (SkCanvas* canvas);
    /** Low to high colour by position, then toward the clip colour by ruveLevel; alpha × visibility. */
    CVNSketchColour currentColour() const;

    float rangeMin = 0.0f;
    float rangeMax = 1.0f;
    bool clampToUnit = true;
    bool ruveIndicator = true;
    bool ballistics = true;
    bool rawPosition = false;
    bool linearInput = true;
    /** 0 vertical bar, 1 horizontal bar, any other value an arc. */
    int32_t shape = 0;
    /** Non-zero: grows from the other end; the position is mirrored. */
    int32_t inverted = 0;
    /** 1: rounded ends. */
    int32_t capStyle = 0;
    float thickness = 8.0f;
    float offsetX = 0.0f, offsetY = 0.0f;
    float targetLevel = 0.0f;
    float displayLevel = 0.0f;
    float ruveLevel = 0.0f;
    float position = 0.0f;
    float visibilityTarget = 1.0f;
    float visibility = 1.0f;
    CVNSketchColour lowColour { 0.0f, 0.0f, 0.0f, 0.5f }, highColour { 0.0f, 0.0f, 0.0f, 0.5f }, ruveColour { 1.0f, 0.0f, 0.0f, 0.5f };
    CVNSketchColour lowColourDark { 1.0f, 1.0f, 1.0f, 0.5f }, highColourDark { 1.0f, 1.0f, 1.0f, 0.5f };
    CVNSketchColour ruveColourDark;
    /** Optional level-to-position mapping. */
    std::function<float (float)> valueMap;
    /** Time constants (ms) toward full scale and back. */
    float attackMs = 10.0f;
    float releaseMs = 250.0f;

    /** 20 / ln 10: ln(v) × this is 20·log10(v). */
    static constexpr float decibelsPerNeper = 8.685889f;

private:
    /** The bar's full length in layer units (the arc's in degrees). */
    float lengthUnits() const;

    /** What the bar was last drawn with; a frame that would draw the same redraws nothing. */
    float drawnPosition = -1.0f;
    CVNSketchColour drawnColour { -1.0f, -1.0f, -1.0f, -1.0f };
};
