#pragma once

#include "framework/controls/XQVControl.h"
#include "framework/drawing/XQVSpinLock.h"

#include <atomic>
#include <functional>
#include <memory>

namespace juce
{
/** The control of a parameter edited inside the product's sketch (control kind 12, the
    draggable handles of a filter display): it draws only the shape the sketch gives it
    (a rounded rectangle, maybe rotated, with the value text clipped into it) and an
    optional drawing of the sketch's own, and hands every mouse event to its target,
    the sketch host, in the host's coordinates. Keys, typed entry, tap tempo, focus ring
    and tooltip work as on every control. Message thread, except the painter. */
class XQVSketchControl : public XQVControl
{
public:
    struct ControlPainter final : Painter
    {
        using CustomDraw = std::function<void (SkCanvas*, ControlPainter&)>;

        ControlPainter (Scaffold* owner, const XQVProduct& product, unsigned index, float initialValue);
        ~ControlPainter() override;

        void paintControl (SkCanvas* canvas, const Data& d) override;

        Rectangle<float> getDrawRect() const { return drawRect.get(); }
        void setDrawRect (Rectangle<float> r) { drawRect.set (r); }
        Rectangle<float> getHitRect() const { return hitRect.get(); }
        void setHitRect (Rectangle<float> r) { hitRect.set (r); }

        std::atomic<bool> hidden { false };
        /** The control's value text inside the shape; off where the layer labels it itself. */
        std::atomic<bool> valueTextShown { true };
        std::atomic<float> cornerRadius { 0.0f };
        /** Radians, about the shape's centre. */
        std::atomic<float> angle { 0.0f };
        /** Drawn before the shape when not hidden. A sketch layer installs it from the
            message thread while the painter draws on the render thread: the function is
            swapped whole, and a drawing in progress keeps the one it started with. */
        void setCustomDraw (CustomDraw draw);
        bool hasCustomDraw() const { return customDraw.load() != nullptr; }

        /** Where line k (0 the value, 1 its unit) of the value text is drawn: its box in the
            shape's unrotated frame, the line scaled down as far as it must be to stay clear
            of the shape's edge (a value wider than the shape, such as a typed one or a
            handle's "4.00" over "kHz"). Empty without that line. */
        Rectangle<float> valueLineArea (const Data& d, int line) const;
        /** Gap kept between a value line and the shape's edge. */
        static constexpr float textMargin = 1.0f;

    private:
        XQVStyledText::Area lineAreaFor (Rectangle<float> shape, int line) const;
        float fitScale (const XQVStyledText& text, XQVStyledText::Area area, Rectangle<float> shape) const;

        XQVSpinLocked<Rectangle<float>> drawRect, hitRect;
        std::atomic<std::shared_ptr<const CustomDraw>> customDraw;
    };

    /** target receives the mouse events (the editor passes its sketch host). */
    XQVSketchControl (XQVAudioParameter* parameter, unsigned index, Component* target);
    ~XQVSketchControl() override;

    /** The sketch's shape of the parameter, for drawing and hits alike; the focus ring
        follows it in the control's colour. The sketch layers call it on the render thread
        while the painter and the hit test read the shape: the rectangle is copied under
        its spin lock, the radius and angle are single atomic words. */
    void setSketchShape (Rectangle<float> shape, float cornerRadius, float angle = 0.0f);
    void setShapeHidden (bool hidden);
    /** Whether the value text is drawn in the shape (a layer that labels the shape itself
        turns it off). Any thread. */
    void setValueTextShown (bool shown);

    void mouseMove (const MouseEvent&) override;
    void mouseEnter (const MouseEvent&) override;
    void mouseExit (const MouseEvent&) override;
    void mouseDown (const MouseEvent&) override;
    void mouseDrag (const MouseEvent&) override;
    void mouseUp (const MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void focusGained (FocusChangeType cause) override;
    void refreshValue() override;

    const std::shared_ptr<ControlPainter>& getSketchPainter() const noexcept { return sketchPainter; }
    /** What a sketch keeps its controls by: the parameter and the sketch layer (the
        definition's sketch key) they belong to. */
    int32_t getParameterIndex() const noexcept { return (int32_t) index; }
    int32_t getSketchId() const noexcept { return definition.reservedIndex; }

    /** The tooltip shows the value after the name. */
    bool valueInTooltip = false;
    /** A hidden shape takes no hits. */
    bool hitOnlyWhenShown = true;

private:
    static ControlOptions optionsFor (XQVAudioParameter* parameter, unsigned index);
    void clearShownTooltip();

    Component::SafePointer<Component> target;
    std::shared_ptr<ControlPainter> sketchPainter;

    JUCE_DECLARE_NON_COPYABLE (XQVSketchControl)
};
}
