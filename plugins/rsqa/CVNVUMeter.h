#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNCircularBuffer.h"
#include "framework/drawing/CVNSketch.h"
#include "framework/drawing/XQSketchAudioParams.h"
#include "framework/drawing/XQVShapedText.h"
#include "framework/drawing/XQVTextStyle.h"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

class MeterData;

/** The sidebar's needle meter: an arc scale with ticks and rotated labels, a needle per
    channel (or one for all), a hub, an overload lamp and a caption. Four scales: a VU
    scale on the output ("vu"), a distortion percentage ("%") and two gain-reduction
    scales ("gr"), the second falling at once and recovering on the meter's release.

    Audio blocks arrive through the meter channel and are queued; once a frame the needles'
    ballistics run through every sample queued since the last frame (a one-pole on the
    squares that reaches 1 % in 0.3 s), whatever the frame rate. The needles and the lamp
    are drawn again only when they moved by a visible step.

    Render thread, under the sketch host's mutex; the setters are set-up or per-frame
    update calls of the panel (they may allocate, the listener and animate do not). */
class CVNVUMeter : public CVNSketch
{
public:
    struct Label
    {
        float value = 0.0f;
        std::string text;
    };

    /** Made for the product's "Sidebar" definition whatever id says (id when the product
        has none); the flag has no effect. Throws std::invalid_argument for audio without
        a block size or a rate. */
    CVNVUMeter (const juce::XQVProduct& product, int id, const XQSketchAudioParams& audio, bool unused = false);
    ~CVNVUMeter() override;

    /** 0 "vu", 1 "%", 2 "gr", 3 "gr" with an instant fall; others are ignored. */
    void setMode (int mode);
    void setTitle (std::string title);
    void setScaleValues (std::vector<float> major, std::vector<float> minor);
    void setScaleLabels (std::vector<Label> labels);
    /** Caption and labels in the font (centred, in the scale colour). */
    void setTextStyles (int font, float captionSize, float labelSize);
    /** Caption and label styles as given (centred). */
    void setTextStyles (const juce::XQVTextStyle& caption, const juce::XQVTextStyle& label);
    /** dB added to every scale value: the level that reads 0. Rebuilds when it changes. */
    void setReferenceLevel (float dB);
    /** The scale's exponent; rebuilds when it changes. */
    void setExponent (float p);
    /** Converts the lists and ranges to needle units, then resets the meter. */
    void rebuildScale();
    /** Set-up: a needle for each of channels (true) or one for all (false). */
    void setPerChannel (bool separate, unsigned channels);

    /** The listener of a CVNAudioBufferMeter<float>; a block with a sample that is not
        finite is ignored. When the queue lacks room its oldest samples go. */
    void onMeterData (const MeterData& data) noexcept;

    void animate (float dt) override;
    void resetMeters() override;
    void darkModeChanged() override;

    void drawScale (SkCanvas* canvas);
    void drawNeedles (SkCanvas* canvas);

    /** Angle from the positive x axis of a needle position 0..1 (0 left, 1 right). */
    static float angleOf (float position) noexcept;
    /** A converted value's needle position in the current range (not held to 0..1). */
    float positionOf (float converted) const noexcept;

    float getNeedlePosition (unsigned channel = 0) const noexcept { return channel < positions.size() ? positions[channel] : 0.0f; }
    float getLampLevel() const noexcept { return lampLevel; }
    unsigned getQueued() const noexcept { return fifo.getCount(); }
    unsigned getQueueCapacity() const noexcept { return fifo.getCapacity(); }
    int getMode() const noexcept { return currentMode; }
    const std::string& getTitle() const noexcept { return caption; }
    float getExponent() const noexcept { return exponent; }
    float getReferenceLevel() const noexcept { return reference; }
    int getBallistics() const noexcept { return ballistics; }
    /** Needle units (0..1 converted amplitudes or gains). */
    std::pair<float, float> getRange() const noexcept { return ballistics == 0 ? convertedRangeA : convertedRangeB; }
    const std::vector<float>& getMajorTicks() const noexcept { return majorTicks; }
    const std::vector<float>& getMinorTicks() const noexcept { return minorTicks; }
    const std::vector<Label>& getLabels() const noexcept { return labels; }
    const std::vector<float>& getConvertedMajorTicks() const noexcept { return convertedMajor; }
    const std::vector<float>& getConvertedMinorTicks() const noexcept { return convertedMinor; }
    const std::vector<Label>& getConvertedLabels() const noexcept { return convertedLabels; }
    const juce::XQVTextStyle& getCaptionStyle() const noexcept { return captionStyle; }
    const juce::XQVTextStyle& getLabelStyle() const noexcept { return labelStyle; }
    float getLampThreshold() const noexcept { return lampThreshold; }
    bool isLampPeakOnly() const noexcept { return lampPeakOnly; }

    const XQSketchAudioParams audio;
    /** Geometry in layer units: radius, pivot (below the bottom edge) and hub radius. */
    const float radius, pivotX, pivotY, hubRadius;

    CVNSketchColour scaleColour { 1.0f, 1.0f, 1.0f, 0.4f };
    std::array<float, 3> needleColour0 { 1.0f, 1.0f, 1.0f }, needleColour1 { 1.0f, 1.0f, 1.0f };
    /** Where the lamp sits: 0 top, 1 right, 2 bottom, 3 left, 4 centre column, 5 middle row. */
    std::array<int32_t, 2> lampAnchor { 2, 1 };

    static constexpr float halfSweep = 0.7417649f;
    static constexpr float sweep = 1.4835298f;
    /** Ballistics: a one-pole on the squares that reaches 1 % (ln 0.01 = -4.605171) in 0.3 s. */
    static constexpr float settleNepers = 4.605171f, settleSeconds = 0.3f;
    static constexpr float lampRadius = 2.5f;
    static constexpr float minusInfinity = -std::numeric_limits<float>::infinity();

private:
    float convert (float dB) const noexcept;
    void updateNeedles() noexcept;
    void shapeLabels();

    // Scale.
    std::string caption;
    int currentMode = -1;
    int ballistics = 0;
    float exponent = 1.0f;
    float reference = -18.0f;
    std::pair<float, float> rangeA { minusInfinity, 3.0f }, rangeB { minusInfinity, 0.0f };
    std::pair<float, float> convertedRangeA { 0.0f, 1.0f }, convertedRangeB { 0.0f, 1.0f };
    float lampThreshold = 1.0f;
    bool lampPeakOnly = false;
    std::vector<float> majorTicks, minorTicks;
    std::vector<Label> labels;
    std::vector<float> convertedMajor, convertedMinor;
    std::vector<Label> convertedLabels;
    juce::XQVTextStyle captionStyle, labelStyle;
    /** Shaped once per text or style: the caption is drawn with the needles. */
    juce::XQVShapedText shapedCaption;
    std::vector<juce::XQVShapedText> shapedLabels;
    /** A theme notification came: the texts keep the scale colour from then on. */
    bool themed = false;

    // Signal.
    bool perChannel = false;
    unsigned channelCount = 1;
    CVNCircularBuffer<float> fifo;
    CVNArray<float> combined, work;
    std::vector<float> meanSquares, positions;
    const float sampleFactor;
    float lampLevel = 0.0f;
    bool hasData = false;

    /** What the needles and lamp were last drawn with. */
    std::vector<float> drawnPositions;
    float drawnLamp = -1.0f;

    JUCE_DECLARE_NON_COPYABLE (CVNVUMeter)
};
