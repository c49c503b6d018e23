#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNRange.h"
#include "framework/drawing/CVNSketch.h"

#include "platform/skia/SkPath.h"

/** The filter display's response curve: a dB curve over a logarithmic frequency axis,
    lightly smoothed and stroked, with an optional dashed 0 dB line and 6 dB grid.

    The panel computes the response at this layer's frequencies (one per point, the
    definition's width + 1 of them at smoothing 1) and hands it to setCurve whenever a
    filter parameter changed; the layer keeps the path, redrawn only then. Render thread. */
class CVNFreqResp : public CVNSketch
{
public:
    /** Built on the product's filter display whatever id says. */
    CVNFreqResp (const juce::XQVProduct& product, int id, CVNRange<float> frequencyRange, float smoothing);
    ~CVNFreqResp() override;

    /** count values in dB, one per point. */
    void setCurve (const float* decibels) noexcept;
    /** Marks the grid and the reference line for a redraw when the range changed. */
    void setRange (CVNRange<float> decibels);

    unsigned getNumPoints() const noexcept { return numPoints; }
    const float* getFrequencies() const noexcept { return frequencies.data(); }
    const float* getXs() const noexcept { return xs.data(); }
    /** The curve's y per point, layer units (0 at the top). */
    const float* getYs() const noexcept { return ys.data(); }
    float* getFlippedHeights() noexcept { return flipped.data(); }
    bool hasPath() const noexcept { return pathValid; }
    const SkPath& getPath() const noexcept { return path; }
    const CVNRange<float>& getRange() const noexcept { return range; }

    bool grid = false;
    bool referenceLine = true;
    float lineWidth = 2.0f;
    float referenceValue = 0.0f;
    CVNSketchColour lightColour, darkColour, fillColour;

private:
    void drawReference (SkCanvas* canvas);
    void drawGrid (SkCanvas* canvas);
    void drawCurve (SkCanvas* canvas);
    float yOf (float decibels) const noexcept;

    const unsigned numPoints;
    const unsigned smoothingLength;
    CVNRange<float> range { -12.0f, 12.0f };
    CVNArray<float> xs, frequencies, ys, flipped, work, kernel;
    SkPath path;
    bool pathValid = false;

    JUCE_DECLARE_NON_COPYABLE (CVNFreqResp)
};
