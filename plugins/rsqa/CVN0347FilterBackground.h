#pragma once

#include "dsp/library/CVNRange.h"
#include "framework/core/XQVAnimatedValue.h"
#include "framework/drawing/CVNSketch.h"

#include "platform/skia/SkRect.h"

#include <string>
#include <vector>

/** The grid behind RSQA's sidechain-filter display: frequency labels from 20 Hz to
    20 kHz with lines at the decades, and the dB scale of the current span at the right
    edge, whose labels and ticks light up (a 500 ms fade) while the pointer is over the
    scale strip. Render thread; the panel sets the span and the hover state. */
class CVN0347FilterBackground : public CVNSketch
{
public:
    /** One text of the grid: where it is drawn (layer units), at which size, placed how in
        its area (0 left, 1 centred, 2 right) and condensed by how much (1 as designed). */
    struct Label
    {
        std::string text;
        SkRect area;
        float size;
        int justification = 1;
        float widthScale = 1.0f;
    };

    /** The frequency labels' condensing: the axis puts 250 and 500, or 10K and 20K, 20 units
        apart, closer than the figures are wide at their sizes. */
    static constexpr float frequencyLabelScale = 0.85f;

    CVN0347FilterBackground (const juce::XQVProduct& product, CVNRange<float> frequencyRange);
    ~CVN0347FilterBackground() override;

    /** Marks the grid for a redraw when the span (dB above and below 0) changed; true then. */
    bool setSpan (float span);
    float getSpan() const noexcept { return span; }
    /** The pointer entered or left the scale strip: the labels fade towards or away from
        the highlight. */
    void setHovered (bool hovered);
    bool isHovered() const noexcept { return hover; }

    void animate (float dt) override;

    /** x of a frequency on the display. */
    float xOf (float hertz) const noexcept;
    /** y of a level on the dB axis of the current span. */
    float yOf (float decibels) const noexcept;

    /** The frequency labels and the decades' x (rounded) inside the width. */
    std::vector<Label> frequencyLabels (std::vector<float>* decadeXs = nullptr) const;
    /** The dB scale's labels for the current span. */
    std::vector<Label> scaleLabels() const;

    float fade = 0.0f;
    XQVAnimatedValue fadeTimer;

private:
    void drawGrid (SkCanvas* canvas);
    float stepFor() const noexcept;

    const CVNRange<float> range;
    float span = 0.0f;
    bool hover = false;

    JUCE_DECLARE_NON_COPYABLE (CVN0347FilterBackground)
};
