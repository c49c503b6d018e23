#pragma once

#include "dsp/library/CVNChecked.h"
#include "framework/drawing/CVNSketch.h"
#include "plugins/tk27/TK27QuantizeMaps.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>

/** A delay line's note divisions over its time slider (layers 1 and 3): one curve per
    quantize toggle from the division's place on the time axis down to its toggle, bright
    when the toggle is on, and the line's quantized time as a ring joined to the raw time
    on the slider's centre line. It also works out that quantized time (and, for line B,
    the time after A/B sync) and the marker the line's delay view is placed by.

    Fed with normalised parameter values by TK27's sketch on the GL render thread; draws
    there too. */
class CVN0352DelayTimingSketch final : public CVNSketch
{
public:
    using Marker = juce::Point<float>;

    /** id 1 is line A, id 3 line B. */
    CVN0352DelayTimingSketch (const juce::XQVProduct& product, int id);
    ~CVN0352DelayTimingSketch() override;

    /** Stores a followed parameter's normalised value; true when it changed. */
    bool setParameterValue (unsigned index, float normalised);
    /** Recomputes the times when changed (reading an unset value throws
        std::runtime_error "CVNChecked: value not valid"); returns the quantized time in
        ms. syncTime is line A's quantized time (line B only). The layer is drawn again
        when the picture would look different (a ring or line moved by half a unit, a
        curve's alpha by a step of 255), and in the first frame without a change when
        the picture came to rest anywhere else than where it was drawn. */
    float updateQuantizedTime (bool changed, float syncTime);
    /** The marker of the line's (effective) quantized time in layer units; none until a
        time has been computed. */
    std::optional<Marker> markerPosition() const;

    /** Draws the curves and markers faintly while set; not composited dimmer. */
    void setDimmed (bool shouldBeDimmed) override;

    void drawLayer (SkCanvas* canvas);

    const bool isLineB;
    const unsigned timeParameter;
    const unsigned quantizationParameter;
    const std::map<int32_t, tk27::QuantizeDivision> divisions;
    std::map<unsigned, CVNChecked<float>> trackedValues;
    float rawTime = 0.0f;
    float quantizedTime = 0.0f;
    float effectiveTime = 0.0f;
    /** Set through setDimmed; the base's own dim state stays untouched. */
    bool drawsDimmed = false;
    /** updateQuantizedTime has computed the times at least once. */
    bool timeComputed = false;

    /** The marker rises to this y at full quantization (from the slider's centre at none). */
    static constexpr float markerTopY = 20.0f;

    /** What the picture shows, in layer units and alphas: the raw, quantized and synced
        times' places (NaN where none is drawn), the marker's height, the curves' alphas. */
    struct Picture
    {
        std::array<float, 4> places {};
        std::array<float, 16> alphas {};
        /** Alike to the bit (places not drawn alike too). */
        bool operator== (const Picture& other) const noexcept;
    };
    Picture picture() const;
    static bool looksDifferent (const Picture& a, const Picture& b) noexcept;

private:
    float value (unsigned index) const { return trackedValues.at (index).get(); }
    void markDrawn (const Picture& p);

    Picture shownPicture;
    bool shownPictureValid = false;
    /** The picture moved by less than shows since it was drawn: drawn exactly once at rest. */
    bool restPending = false;
    /** The marker's y for the line's quantization. */
    float markerY() const;
    /** x of a time on the slider's axis, layer units. */
    float axisX (float timeMs) const;

    JUCE_DECLARE_NON_COPYABLE (CVN0352DelayTimingSketch)
};
