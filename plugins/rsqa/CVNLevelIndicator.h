#pragma once

#include "framework/drawing/CVNSketch.h"
#include "framework/drawing/XQSketchAudioParams.h"

#include <array>
#include <cstdint>

class MeterData;

/** A small triangle beside the control of the parameter that its sketch definition names,
    placed where that control would stand for a metered value: the sidechain level beside
    Threshold, the suggested makeup beside Makeup Gain.

    Values arrive in the parameter's unit with the stretch of audio they cover; they are
    reduced over blocks of 125 ms (maximum, time-weighted mean or minimum), and the newest
    12 blocks (1.5 s) again, so the marker moves calmly. It glides to its place over 250 ms
    and fades in and out; an infinite value (nothing to show) fades it out where it stands.

    Render thread: the meter listener, animate and drawing run under the sketch host's
    mutex; nothing here throws or allocates after construction. */
class CVNLevelIndicator : public CVNSketch
{
public:
    enum Mode : int
    {
        maximumMode = 0,
        meanMode = 1,
        minimumMode = 2
    };

    /** Throws std::runtime_error "CVNChecked: value not valid" when the definition names no
        parameter, std::out_of_range when the id or the parameter is not in the product. */
    CVNLevelIndicator (const juce::XQVProduct& product, int id, const XQSketchAudioParams& audio, float restValue);
    ~CVNLevelIndicator() override;

    /** The listener of a DataArray<float> {value, samples it covers}; anything shorter, a
        NaN or a count that is no count is ignored. */
    void onMeterData (const MeterData& data) noexcept;
    /** One value over seconds of audio; ±inf fades the marker out, a NaN or a stretch that
        is not positive is ignored. */
    void accumulate (float value, float seconds) noexcept;

    /** maximumMode, meanMode or minimumMode (others are maximumMode); starts a new block. */
    void setMode (int newMode) noexcept;
    int getMode() const noexcept { return mode; }

    /** The panel's comparison: with hidePastThreshold set, the marker hides while the
        threshold is at or above the value (comparisonMode 1) or at or below it (0). */
    void setThreshold (float threshold) noexcept;

    void animate (float dt) override;
    void resetMeters() override;
    void drawMarker (SkCanvas* canvas);

    /** The reduced value (the parameter's unit, on its step) and where it sits on the
        control, 0..1. */
    float getValue() const noexcept { return value; }
    float getTargetPosition() const noexcept { return targetPosition; }
    float getDisplayedPosition() const noexcept { return displayedPosition; }
    float getAlpha() const noexcept { return alpha; }
    /** The control's content rectangle in layer units. */
    juce::Rectangle<float> getReference() const noexcept { return reference; }

    const XQSketchAudioParams audio;
    const unsigned parameter;
    const float restValue;

    /** Side length of the triangle (its height; the base is √2 times it). */
    float markerSize = 12.0f;
    CVNSketchColour colour { 0.5019608f, 0.5019608f, 0.5019608f, 1.0f };
    /** Vertical: 0 at the control's right edge pointing left, otherwise at the layer's
        left edge pointing right. Horizontal: 3 along the top pointing down, otherwise
        along the control's bottom pointing up. */
    int32_t side = 1;
    bool vertical = true;
    bool visible = true;
    /** Shown at a quarter of its strength. */
    bool markerDimmed = false;
    float visibilityLevel = 1.0f;
    bool hidePastThreshold = false;
    int32_t comparisonMode = 0;

    /** One block of the reduction, s. */
    static constexpr double blockSeconds = 0.125;
    static constexpr size_t maxBlocks = 12;
    static constexpr float releaseMs = 250.0f;
    static constexpr float fadeRate = 4.0f;

private:
    float restPosition() const noexcept;
    float accumulatorStart() const noexcept;
    void closeBlock() noexcept;

    int32_t mode = maximumMode;
    float accumulator;
    double blockTime = 0.0;
    std::array<float, maxBlocks> blockValues {};
    size_t blockCount = 0, blockNext = 0;
    float value;
    float targetPosition = 0.0f, displayedPosition = 0.0f;
    float alpha = 0.0f;
    /** 0 until data arrive and while the newest value is infinite. */
    float hasData = 0.0f;
    bool drawnOnce = false;
    juce::Rectangle<float> reference;

    /** What the marker was last drawn with; an unchanged frame draws nothing. */
    struct Drawn
    {
        float position = -1.0f, alpha = -1.0f, size = -1.0f;
        CVNSketchColour colour { -1.0f, -1.0f, -1.0f, -1.0f };
        int32_t side = -1;
        bool vertical = false;
    } drawn;

    JUCE_DECLARE_NON_COPYABLE (CVNLevelIndicator)
};
