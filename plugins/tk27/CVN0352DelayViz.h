#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNCircularBuffer.h"
#include "framework/drawing/CVNSketch.h"
#include "framework/drawing/XQSketchAudioParams.h"

#include <array>
#include <cstdint>
#include <optional>

class MeterData;

/** The ring over a delay line's time slider: where the line's tap sits now (on the
    slider's own skewed scale, so it follows a glide) and how loud the delayed signal is
    (the ring's width and glow). TK27's sketch makes one per line (layers 2 and 4) and
    feeds it from the DSP's meter of the same index: position 0 the tap record, position
    1 the delayed samples. The vertical place and the ring's fade come from the line's
    quantized-time marker, which the sketch writes every frame.

    Drawn on a raster surface and composited at the ring's opacity; redrawn only when the
    ring would look different (looksDifferent), and once more when the values come to rest
    anywhere else than where they were drawn. Everything runs on the GL render thread
    (listeners during the meter dispatch, animate and the drawing in the frame). */
class CVN0352DelayViz final : public CVNSketch
{
public:
    /** The line's quantized-time marker in layer units: x is compared with the tap, y is
        the ring's vertical centre. */
    using Marker = juce::Point<float>;

    /** Copies params; the sample queue holds at least 1/30 s in whole blocks. A block
        size or rate of 0 gives a layer that never draws. */
    CVN0352DelayViz (const juce::XQVProduct& product, int id, const XQSketchAudioParams& params);
    ~CVN0352DelayViz() override;

    /** (thirty-second, quarter, the line's delay) in ms; a shorter or non-finite record is ignored. */
    void receiveTapInfo (const MeterData& data);
    /** One block of the line's delayed samples. A block holding a non-finite sample is
        ignored; when it does not fit, the oldest queued samples make room. */
    void receiveSamples (const MeterData& data);

    void animate (float dt) override;
    /** Silence: the level state is cleared and the ring goes until the next samples. */
    void resetMeters() override;

    /** The x (layer units) of a delay time, the thirty-second and quarter of the tap
        record placed where 125 and 1000 ms sit on the slider, linear left of the
        thirty-second; none while the record holds no usable range. */
    std::optional<float> delayTimeToPosition (float timeMs) const;

    void drawLayer (SkCanvas* canvas);

    /** Whether a ring drawn from state a looks different from one drawn from b: it moved
        or one of its radii changed by half a unit (a pixel at 2x), its glow or opacity
        changed by a step of 255, or a part appeared or went. */
    static bool looksDifferent (const std::array<float, 6>& a, const std::array<float, 6>& b) noexcept;

    /** The queue's capacity in samples. */
    unsigned getFifoCapacity() const noexcept { return sampleFifo.getCapacity(); }
    unsigned getFifoCount() const noexcept { return sampleFifo.getCount(); }
    /** Samples a frame of dt seconds consumes at most: floor (dt × rate). */
    unsigned samplesPerFrame (float dt) const noexcept;

    const XQSketchAudioParams audioParams;
    bool hasSamples = false;
    /** Tap x, peak brightness, RMS brightness, opacity, marker x, marker y. */
    std::array<float, 6> drawnState {};
    bool drawnStateValid = false;
    /** The values of the frame before, to tell when they came to rest. */
    std::array<float, 6> lastState {};
    bool lastStateValid = false;
    /** Written every frame by the sketch; none until the line's time has been computed. */
    std::optional<Marker> marker;
    std::array<float, 3> tapInfo {};
    float peakEnvelope = 0.0f;
    float rmsEnvelope = 0.0f;
    float peakLevel = 0.0f;
    float rmsLevel = 0.0f;
    float holdLevel = 0.0f;

    /** ln 100: an envelope falls to 1 % over its time. */
    static constexpr float lnHundred = 4.605171f;
    static constexpr float peakAttackSeconds = 0.1f, releaseSeconds = 0.3f;
    /** Frames for the held level to rise and to fall to within 1 %. */
    static constexpr float holdRiseFrames = 30.0f, holdFallFrames = 300.0f;
    /** The tap x is held this far outside the layer. */
    static constexpr float positionMargin = 5.0f;

private:
    static unsigned fifoCapacityFor (const XQSketchAudioParams& params) noexcept;

    CVNCircularBuffer<float> sampleFifo;
    CVNArray<float> scratch;

    JUCE_DECLARE_NON_COPYABLE (CVN0352DelayViz)
};
