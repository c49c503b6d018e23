#pragma once

#include "framework/core/XQVAnimatedValue.h"
#include "framework/drawing/CVNSketch.h"
#include "framework/drawing/XQVTextStyle.h"

#include <atomic>

/** Over the gain-reduction history: the dB labels of its scale at the right edge, and a
    strip at the top right (as high as the "GR History Controls" definition) whose click
    steps the history's range control (GR Meter Range) to its next choice. Hovering the
    strip fades the labels inside it towards the highlight colour.

    Render thread: animate and drawing. Message thread, under the sketch host's mutex:
    mouseEvent and addSketchComponents; the hover flag and the fade timer are atomics. */
class CVN0347GRHistoryControls final : public CVNSketch
{
public:
    /** On the history's definition (0) whatever the argument says; the strip's height comes
        from definition 1, its text colour from definition 0's "text" role. Throws
        std::out_of_range when the product lacks either. */
    CVN0347GRHistoryControls (const juce::XQVProduct& product, int);
    ~CVN0347GRHistoryControls() override;

    /** The history's range step in dB (2, 3 or 5): the labels read 0, 2 × it, 4 × it …
        Nothing is drawn before the first call. */
    void setDivisions (float divisions);

    void animate (float step) override;
    bool mouseEvent (int kind, const juce::MouseEvent& e, std::vector<SketchParameterChange>& changes) override;
    bool hitTest (SkPoint point) override;
    void addSketchComponents (std::vector<std::shared_ptr<juce::XQVComponent>> components) override;

    /** The label of row i (0, 2 … 14) and its centre line. */
    juce::String labelText (int i) const;
    float labelCentre (int i) const noexcept;

    float stripHeight = 0.0f;
    float divisions = 0.0f;
    bool divisionsSet = false;
    std::atomic<bool> hovered { false };
    XQVAnimatedValue fadeTimer;
    float fade = 0.0f;

private:
    void drawLabels (SkCanvas* canvas);
    void setHovered (bool shouldBeHovered);

    juce::XQVTextStyle style;
    CVNSketchColour textColour {}, highlightColour {};

    JUCE_DECLARE_NON_COPYABLE (CVN0347GRHistoryControls)
};
