#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNCircularBuffer.h"
#include "dsp/library/CVNRange.h"
#include "framework/drawing/CVNSketch.h"
#include "framework/drawing/XQSketchAudioParams.h"
#include "plugins/rsqa/CVNSingleSTFT.h"
#include "plugins/rsqa/CVNSpectrum.h"

#include "platform/skia/SkBitmap.h"
#include "platform/skia/SkPath.h"

#include <memory>
#include <vector>

class MeterData;

/** The spectrum of a signal as a band of colour on the filter display: one column per
    unit of the layer's width on a logarithmic frequency axis, each column's colour and
    opacity set by the level of the bins it covers, drawn inside a clip path that the
    panel sets to the area under the filter's response.

    The panel feeds it the sidechain's blocks (onMeterData). Each frame animate analyses
    the newest N samples once they are there (older ones are dropped, so the picture never
    lags the sound however fast or slow the frames come), smooths, spreads, optionally
    normalises and colours the columns; the strip is redrawn only when a column's colour
    changed, so silence costs nothing. Everything runs on the render thread. */
class CVNColorBars : public CVNSketch
{
public:
    /** Built on the product's filter display (the definition whose parameters include
        the first handle's frequency), whatever id says: the panels pass theirs. The
        sizes follow the audio configuration's DSP rate and block. */
    CVNColorBars (const juce::XQVProduct& product, int id, const XQSketchAudioParams& audio, CVNRange<float> frequencyRange);
    ~CVNColorBars() override;

    /** The colour table as hues (degrees), saturations and lightnesses of equal length (at
        least one entry). */
    void setColourTable (std::vector<float> hues, std::vector<float> saturations, std::vector<float> lightnesses);
    /** Multiplies every interpolated lightness (0.94 until the panel sets it). */
    void setLightnessScale (float scale);
    /** The region the strip fills, layer units; empty draws nothing. */
    void setClipPath (const SkPath& path);
    const SkPath& getClipPath() const noexcept { return clipPath; }

    /** The mean of the block's channels into the FIFO (a CVNAudioBufferMeter<float>;
        anything else is ignored, as is every block while the layer is inactive). */
    void onMeterData (const MeterData& data);

    void animate (float dt) override;
    /** Normalisation back to 1 and the FIFO emptied; the colours stay until new analysis. */
    void resetMeters() override;
    void activeStateChanged() override { resetMeters(); }

    /** RGBA for a display level x in 0..1 with the current table and scales. */
    CVNSketchColour colourFor (float x) const noexcept;

    /** 4096 x 2^ceil (max (0, log2 (rate / 48000))). */
    static unsigned fftSizeFor (double sampleRate) noexcept { return CVNSingleSTFT<float>::sizeFor (sampleRate); }

    /** Weights of the previous smoothed level towards a higher or a lower new one per frame. */
    static const float riseFactor, fallFactor;
    /** The normalisation never lifts a peak below this (-30 dB). */
    static constexpr float normaliseFloor = 0.03162278f;
    static constexpr float saturationScale = 1.18f;

    bool normalise = false;
    float gain = 1.0f;
    /** The largest spread level of the last analysis, before the gain. */
    float peak = 0.0f;

    // What the analysis holds, for the drawing and for tests.
    const unsigned fftSize;
    const unsigned numColumns;
    const unsigned firstBin, lastBin;
    CVNArray<float> columnFrequency, columnTilt, rawLevel, smoothedLevel, output;
    /** RGBA per column. */
    std::vector<CVNSketchColour> colours;
    /** Times the strip was drawn. */
    unsigned stripDraws = 0;

private:
    void analyse() noexcept;
    void colourColumns() noexcept;
    void drawStrip (SkCanvas* canvas);

    const XQSketchAudioParams audio;
    const CVNRange<float> range;
    float lightnessScale = 0.94f;
    std::vector<float> hues, saturations, lightnesses;
    SkPath clipPath;

    CVNArray<float> mix;
    CVNCircularBuffer<float> fifo;
    unsigned freshSamples = 0;
    bool recolour = false;
    std::unique_ptr<CVNSingleSTFT<float>> analyser;
    CVNSpectrum::Polar<float> polar;
    std::vector<uint32_t> columnBin;
    std::vector<uint32_t> packedColours;
    CVNArray<float> spreadKernel, spreadWork;
    SkBitmap strip;

    JUCE_DECLARE_NON_COPYABLE (CVNColorBars)
};
