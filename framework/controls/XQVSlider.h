#pragma once

#include <optional>

#include "framework/controls/XQVControl.h"
#include "framework/drawing/XQVSpinLock.h"

#include <atomic>

namespace juce
{
/** The slider's fixed geometry, filled once from the definition. */
struct SliderGeometry
{
    /** 0 a slider of its own, 1 the upper and 2 the lower slider of a range control. */
    int variant = 0;
    float thumbWidth = 0.0f;
    float thumbHeight = 20.0f;
    /** The definition's active rectangle, in the slider's pixels. */
    Rectangle<float> trackRect;
    /** The range bar's height (variants 1 and 2). */
    float barHeight = 0.0f;
    bool horizontal = true;
    bool invertDrag = false;
    int controlStyle = 0;
    float cornerRadius = 0.0f;
    /** Width of the definition's control rectangle. */
    float boundsWidth = 0.0f;
};

/** The control of a continuous parameter: a rounded thumb that slides along a track,
    eased over a few frames, tilted on horizontal sliders of most styles, with a soft
    shadow and the value text on or beside it by style.

    A press on the thumb drags it relative to the press; a press elsewhere jumps the
    thumb's centre to the pointer, or inside one of the definition's click zones sets
    that zone's value. Ctrl turns a drag into whole fine steps, each needing twice the
    distance it spans in a normal drag. Style 10 (every TK27 slider) hides the value
    text and shows it in a grown thumb, the alternate display, while Shift or Ctrl is
    held on a press or drag, while keys step the value and while a typed entry shows.

    Two sliders of variants 1 and 2 make a range control. Message thread, except the
    painter. */
class XQVSlider : public XQVControl
{
public:
    struct ControlPainter final : Painter
    {
        ControlPainter (Scaffold* owner, const XQVProduct& product, unsigned index, float initialValue, SliderGeometry geometry);
        ~ControlPainter() override;

        void paintControl (SkCanvas* canvas, const Data& d) override;
        Rectangle<float> valueTextBounds (const Data& d) const override;
        std::optional<ValueTextPlace> valueTextPlace (const Data& d) const override;

        Rectangle<float> getThumbRect() const { return thumbRect.get(); }
        void setThumbRect (Rectangle<float> r) { thumbRect.set (r); }

        const SliderGeometry geometry;
        std::atomic<bool> altDisplay { false };

    private:
        /** Where line 0 is drawn in the thumb's coordinates, at which scale, and the ends
            of the lane marker beside it (style 11). */
        struct PlacedText
        {
            XQVStyledText::Area area;
            float scale = 1.0f;
            float markerStart = 0.0f, markerEnd = 0.0f;
        };
        /** Line 0 placed for the thumb r; none when the style draws no text now. */
        std::optional<PlacedText> textArea (Rectangle<float> r, const TextData& text) const;
        /** The box the value text keeps inside, in the thumb's coordinates: the thumb, or
            the well for style 11. */
        Rectangle<float> textBox (Rectangle<float> r) const;

        XQVSpinLocked<Rectangle<float>> thumbRect;
    };

    /** variant 0 for a slider of its own, 1 and 2 for the halves of a range control;
        sliderSize is the thumb's width (the definition's contentSize). */
    XQVSlider (XQVAudioParameter* parameter, unsigned index, int variant, int sliderSize);
    ~XQVSlider() override;

    /** From the thumb's own coordinates to the slider's. */
    static AffineTransform thumbTransform (Rectangle<float> thumb, float componentHeight, const SliderGeometry& geometry, bool lean);

    /** The thumb's centre in the parent's coordinates. */
    Point<float> thumbCentre() const;

    void mouseDown (const MouseEvent&) override;
    void mouseDrag (const MouseEvent&) override;
    void mouseUp (const MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void focusLost (FocusChangeType cause) override;
    void refreshValue() override;
    void keyStep (const HeldKey& key) override;
    void setStatusText (const String& text) override;
    bool isInActiveArea (Point<float> p) const override;

    const SliderGeometry& getGeometry() const noexcept { return geometry; }
    Rectangle<float> getThumbRect() const noexcept { return thumbRect; }
    bool isAltDisplayShown() const noexcept { return sliderPainter->altDisplay.load(); }
    const std::shared_ptr<ControlPainter>& getSliderPainter() const noexcept { return sliderPainter; }

    /** Each time a new thumb rectangle is published. */
    XQVSignals::Signal<void()> positionChangedSignal;

private:
    static ControlOptions optionsFor (XQVAudioParameter* parameter, unsigned index);
    bool thumbContains (Point<float> p) const;
    void forceAltDisplay (bool on);

    SliderGeometry geometry;
    std::shared_ptr<ControlPainter> sliderPainter;
    bool statusTextShown = false;
    bool altDisplayForced = false;
    Rectangle<float> thumbRect;
    XQVStyledText::Area textBounds;

    JUCE_DECLARE_NON_COPYABLE (XQVSlider)
};
}
