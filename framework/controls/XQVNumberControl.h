#pragma once

#include <utility>

#include "framework/controls/XQVControl.h"

namespace juce
{
/** The control of a value shown as a number in a box (control kind 6): the box fills
    from one edge up to the value, with a thin marker line and a small circle at the
    level (cut away around the text), the value on top. Dragged like a fader relative
    to the press, at least 124 pixels for the whole range; Ctrl drags in whole fine
    steps, each three times the distance it spans in a normal drag. Takes typed entry
    and tap tempo (a click without movement taps). Style 11 draws a line of text above
    a thin level bar, style 9 the text alone. Message thread, except the painter. */
class XQVNumberControl : public XQVControl
{
public:
    struct ControlPainter final : Painter
    {
        ControlPainter (Scaffold* owner, const XQVProduct& product, unsigned index, float initialValue, Rectangle<float> valueRect);
        ~ControlPainter() override;

        void paintControl (SkCanvas* canvas, const Data& d) override;
        Rectangle<float> valueTextBounds (const Data& d) const override;
        std::optional<ValueTextPlace> valueTextPlace (const Data& d) const override;

        /** Where line 0 is drawn and at which scale, by the control style. */
        std::pair<XQVStyledText::Area, float> textArea (const TextData& text) const;

        const Rectangle<float> valueRect;
        const bool vertical;
        /** Render thread: the level as drawn. */
        float shownLevel = 0.0f;
    };

    XQVNumberControl (XQVAudioParameter* parameter, unsigned index);
    ~XQVNumberControl() override;

    void mouseDown (const MouseEvent&) override;
    void mouseDrag (const MouseEvent&) override;
    void updateCursor() override;
    void refreshValue() override;
    float dragToValue (float startValue, Point<float> offset, int mode) override;

    float getDragScale() const noexcept { return dragScale; }

private:
    static ControlOptions optionsFor (XQVAudioParameter* parameter, unsigned index);

    Rectangle<float> valueRect;
    float dragScale = 124.0f;
    std::shared_ptr<ControlPainter> numberPainter;

    JUCE_DECLARE_NON_COPYABLE (XQVNumberControl)
};
}
