#pragma once

#include "dsp/library/CVNRange.h"
#include "framework/core/XQVAnimatedValue.h"
#include "framework/drawing/CVNSketch.h"

#include "platform/skia/SkPath.h"
#include "platform/skia/SkPoint.h"
#include "platform/skia/SkShader.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <variant>
#include <vector>

class MeterData;

/** A scrolling history of one dB value (the compressor's gain reduction on RSQA's panel):
    the newest value enters at one edge and the trace moves across the layer at one layer
    width per historySeconds, gliding along a cubic between the values that arrive. Draw
    layer 0 holds the optional scales (edge lines, dB scale, time axis), draw layer 1 the
    trace and its optional fill. Everything that differs between uses sits in an options
    map of typed values.

    Render thread: the meter listener, animate, resetMeters and drawing. None of them
    throws: the options keep the types the constructor gave them, and a payload that is
    not a finite value is ignored. */
class CVNGRHistory : public CVNSketch
{
public:
    enum class Polarity : int32_t
    {
        risingIsAttack = 0,
        fallingIsAttack = 1
    };

    enum class FillBaseline : int32_t
    {
        none = 0,
        top = 1,
        bottom = 2,
        value = 3
    };

    enum class ScrollDirection : int32_t
    {
        newestLeft = 0,
        newestRight = 1
    };

    /** Non-zero keeps the trace half a line width below the top edge. */
    enum class TopInsetMode : int32_t
    {
        none = 0,
        halfLine = 1
    };

    /** 0xAARRGGBB; 0 is no colour. */
    struct Colour
    {
        uint32_t argb = 0;
        bool operator== (const Colour&) const = default;
    };

    /** The option types, in tag order. */
    using OptionValue = std::variant<bool, float, Polarity, FillBaseline, ScrollDirection, TopInsetMode, CVNRange<float>, Colour>;
    using OptionMap = std::map<int, OptionValue>;

    enum Key : int
    {
        autoRange = 0,
        softFrame = 1,
        edgeLines = 2,
        timeAxis = 3,
        dbScale = 4,
        labelAlternateTicks = 5,
        highlightDbScale = 6,
        highlightTimeAxis = 7,
        polarity = 8,
        fillBaseline = 9,
        scrollDirection = 10,
        insetTopByHalfLine = 11,
        restValue = 12,
        fillValue = 13,
        lineWidth = 14,
        historySeconds = 15,
        autoRangeLimits = 16,
        displayRange = 17,
        insets = 18,
        overZeroColour = 19
    };

    /** The twenty options as a new layer has them. */
    static OptionMap defaultOptions();

    /** The glide between values: a cubic that leaves the current value with its current
        velocity and arrives at the target with zero slope, stepped once per frame at an
        assumed 60 frames a second. */
    struct CubicGlide
    {
        void glideTo (float target, float duration) noexcept;
        /** One frame. */
        void step() noexcept;
        /** At rest on v. */
        void settle (float v) noexcept;

        static constexpr double frameRate = 60.0;
        float value = 0.0f;
        float duration = 0.0f;
        float target = 0.0f;
        float previousDuration = 0.0f, previousTarget = 0.0f;
        bool hasPrevious = false;
        /** 1 is idle. */
        float t = 1.0f;
        float c3 = 0.0f, c2 = 0.0f, c1 = 0.0f, start = 0.0f;
        float minimum = 0.0f, maximum = 0.0f;
        bool clampValid = false;
    };

    /** Always on the "GR History" definition (0), whatever id says; the bool is unused.
        initialRange seeds the displayed range until the options replace it. Throws
        std::out_of_range when the product lacks the definition. */
    CVNGRHistory (const juce::XQVProduct& product, int id, bool, CVNRange<float> initialRange);
    ~CVNGRHistory() override;

    /** Replaces the values of existing keys whose type matches; throws std::out_of_range
        "invalid map<K, T> key" (and changes nothing) when a key is not one of the twenty.
        Render thread, or before the layer is first drawn. */
    void setOptions (const OptionMap& incoming);
    const OptionMap& getOptions() const noexcept { return optionValues; }

    /** The meter listener: a DataPoint<float> in dB. Anything else, and a value that is
        not finite, is ignored. */
    void onMeterData (const MeterData& data);

    void animate (float step) override;
    /** The trace back to the rest value (key 12), the history empty. */
    void resetMeters() override;
    void darkModeChanged() override;

    /** The panel's shader for the history's background, kept for whoever paints it. */
    void setBackgroundShader (sk_sp<SkShader> shader) { backgroundShader = std::move (shader); }
    const sk_sp<SkShader>& getBackgroundShader() const noexcept { return backgroundShader; }

    /** Steady-clock seconds; tests give the layer a clock of their own. */
    std::function<double()> clock;

    // State, read by tests and the panel --------------------------------------------------
    float currentValue = 0.0f;
    CubicGlide glide;
    CVNRange<float> shownRange;
    std::optional<CVNRange<float>> mappedRange;
    /** (x in pixels, value in dB), oldest first. */
    std::vector<std::pair<float, float>> history;
    /** The trace as drawn, newest first. */
    std::vector<SkPoint> screen;
    float topClamp = 0.0f;
    SkPoint baselineStart {}, baselineEnd {};
    sk_sp<SkShader> lineShader, fillShader;

    /** y of value v on the mapped range (the displayed range before one is computed). */
    float valueToY (float v) const noexcept;
    /** The tick step (dB) of the dB scale for a span of S dB over h pixels. */
    static float tickStep (float span, float height) noexcept;

private:
    template <typename T>
    T get (int key) const noexcept;
    void updateMapping() noexcept;
    void updateFillBaseline() noexcept;
    void drawTrace (SkCanvas* canvas);
    void drawScale (SkCanvas* canvas);
    void drawDbScale (SkCanvas* canvas, float fade);
    void drawTimeAxis (SkCanvas* canvas, float fade);
    double now() const { return clock ? clock() : 0.0; }

    OptionMap optionValues;
    bool initialised = false;
    float width = 0.0f, height = 0.0f;
    CVNRange<float> autoLimits { -48.0f, -24.0f };
    std::optional<CVNRange<float>> lastDrawnRange;
    float latestValue = 0.0f;
    double latestTime = 0.0, previousAnimation = 0.0;
    bool rebuildShaders = true;
    sk_sp<SkShader> backgroundShader;

    /** What the trace showed when it was last drawn flat: a flat line that neither moves
        nor grows looks the same in every frame. */
    struct FlatTrace
    {
        bool flat = false;
        float value = 0.0f, left = 0.0f, right = 0.0f;
    };
    FlatTrace drawnFlat;

    float scaleSpan = -1.0f;
    float cachedSeconds = -1.0f;
    bool highlightA = false, highlightB = false;
    float fadeA = 0.0f, fadeB = 0.0f;
    XQVAnimatedValue timerA, timerB;
    SkPath leftTicks, rightTicks, timeTicks, gridLines, hatch;
    SkPath tracePath, fillPath;

    JUCE_DECLARE_NON_COPYABLE (CVNGRHistory)
};
