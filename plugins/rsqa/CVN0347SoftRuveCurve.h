#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNCircularBuffer.h"
#include "framework/drawing/CVNSketch.h"
#include "framework/drawing/XQSketchAudioParams.h"

#include "platform/skia/SkColorFilter.h"
#include "platform/skia/SkPaint.h"
#include "platform/skia/SkPath.h"
#include "platform/skia/SkShader.h"

#include <array>
#include <cstdint>

class MeterData;

/** What the soft-clip section does to the signal, measured: output level against input
    level (both -60 to +10 dB) as a scope trace. Each redraw strokes the newest sixtieth
    of a second of the DSP's decimated envelopes as a glowing line over a fading trail of
    the earlier ones, so the trail draws the section's transfer curve; two bars along the
    left and bottom edges show the block peaks after and before the section.

    Draw layers: 0 the plot's inner shadow (when marked), 1 the trace (raster; redrawn
    while points on the layer wait or the trail is still fading), 2 the peak bars (when
    they moved). Levels are held at -120 dB before they become coordinates, so silence is
    a finite point off the plot.

    Render thread, under the sketch host's mutex: the two listeners, animate and drawing;
    nothing here allocates after the first frame but the graphics library's own objects. */
class CVN0347SoftRuveCurve : public CVNSketch
{
public:
    /** Built for the product's "Soft Ruve Meter" definition whatever id says (id when the
        product has none): RSQA's 7, RSQA Soft Ruve's 0. Throws std::invalid_argument for audio
        without a block size or a rate, std::out_of_range when the product lacks the
        definition or one of its colour roles "meter", "fill" and "alt". */
    CVN0347SoftRuveCurve (const juce::XQVProduct& product, int id, const XQSketchAudioParams& audio);
    ~CVN0347SoftRuveCurve() override;

    /** Meter 7 position 0: CVNAudioBufferMeter<float>, channel 0 the level before the
        section, 1 after it (linear). Fewer channels are ignored. */
    void onEnvelopeData (const MeterData& data) noexcept;
    /** Meter 7 position 1: DataArray<float> {peak before, peak after} (linear); shorter
        payloads and values that are not finite are ignored. */
    void onPeakData (const MeterData& data) noexcept;

    void animate (float dt) override;
    void resetMeters() override;
    void releaseGpuResources() override;
    void darkModeChanged() override;

    void drawFrame (SkCanvas* canvas);
    void drawTrace (SkCanvas* canvas);
    void drawLevelBars (SkCanvas* canvas);

    /** The peak bars' ends: x along the bottom, y up the left edge (held to the layer). */
    SkPoint barEnds() const noexcept;

    unsigned getDecimation() const noexcept { return decimation; }
    unsigned getPointsPerFrame() const noexcept { return pointsPerFrame; }
    unsigned getCapacity() const noexcept { return capacity; }
    unsigned getPointCount() const noexcept { return ring.getCount(); }
    /** The held points, oldest first: channel 0 x, channel 1 y. */
    const CVNCircularBuffer<float>& getRing() const noexcept { return ring; }
    float getDisplayedInputPeak() const noexcept { return displayedInput; }
    float getDisplayedOutputPeak() const noexcept { return displayedOutput; }
    /** Redraws of the trace left before the trail has faded out. */
    int getFadeRedrawsLeft() const noexcept { return fadeRedrawsLeft; }

    const XQSketchAudioParams audio;
    /** Written by the panel: the lit segment then takes the definition's own colour. */
    bool saturation = false;

    static constexpr float levelFloor = 1.0e-6f; // -120 dB
    static constexpr float lowDecibels = -60.0f, highDecibels = 10.0f;
    /** The strip above 0 dB at the top and the right. */
    static constexpr float headroomUnits = 24.0f;
    /** 0.9261187 a frame: 60 frames bring a fall to 1 % of the distance. */
    static constexpr float peakFallNepers = -0.07675286f;
    static constexpr float traceCornerRadius = 20.0f, traceWidth = 1.66f, traceBlurRadius = 0.75f;
    static constexpr uint8_t glowThreshold = 110, glowRamp = 25;
    static constexpr float trailAlpha = 0.1f;
    static constexpr float barWidth = 8.0f;
    /** The trail, drawn at 0.9679254 a redraw, is 2 % of its strength after this many. */
    static constexpr int fadeRedraws = 121;

private:
    /** A raster surface over own pixels, BGRA, the size and matrix of like. */
    struct OwnSurface
    {
        bool matches (SkCanvas* like) const;
        void make (SkCanvas* like);
        void drop() { surface.reset(); }
        sk_sp<SkSurface> surface;
        CVNArray<uint8_t> pixels;
    };

    /** The next min(count, c) points, without taking them: do they touch the layer? */
    bool nextPointsVisible() const noexcept;
    void rebuildColours();

    const unsigned decimation, pointsPerFrame, capacity;
    CVNCircularBuffer<float> ring;
    CVNAudioBuffer<float> scratch;
    float inputTarget = 0.0f, outputTarget = 0.0f;
    bool inputValid = false, outputValid = false;
    float displayedInput = 0.0f, displayedOutput = 0.0f;
    const float peakFall;

    OwnSurface glow, previous;
    /** The glow through the trail's and the lit segment's colour filters. */
    OwnSurface trailGlow, litGlow;
    bool hasPrevious = false;
    int fadeRedrawsLeft = 0;
    SkPath trace;
    /** The newest segment on the glow surface: white, corners rounded, blurred. */
    SkPaint tracePaint;

    // Per theme: the role colours of the layer and what is made from them. The glow is
    // white, and the filters give every pixel a constant colour at an alpha made from its
    // own: each filter is a table from glow alpha to a premultiplied BGRA pixel.
    CVNSketchColour meterColour {}, fillColour {}, altColour {};
    std::array<uint32_t, 256> trailTable {}, litTable {}, litSaturatedTable {};
    sk_sp<SkShader> barShader;
    SkPoint drawnBars { -1.0f, -1.0f };

    JUCE_DECLARE_NON_COPYABLE (CVN0347SoftRuveCurve)
};
