#pragma once

#include "framework/controls/XQVFocusRing.h"
#include "framework/controls/XQVKeyHandler.h"
#include "framework/controls/XQVSlider.h"
#include "framework/core/XQVSignals.h"
#include "framework/drawing/CVNDataMover.h"
#include "framework/drawing/XQVComponent.h"

#include <atomic>
#include <memory>

namespace juce
{
/** Two parameters that form a range, index i (low) and i + 1 (high), on one shared
    horizontal track: the low value's thumb above the track line, the high value's
    below it, a translucent bar between the two. A press on a thumb drags that value; a
    press on the bar drags both together (each stops at its own end); arrows step both,
    each by its own steps. Nothing holds the two values apart: a rule between them
    belongs to the parameters. Message thread, except the painter. */
class XQVRangeControl : public XQVComponent,
                       public XQVFocusRing,
                       public XQVSignals::Trackable,
                       public XQVKeyHandler
{
public:
    struct Painter final : PainterBase
    {
        /** The range as last published. */
        struct Data
        {
            Point<float> lowCentre, highCentre;
            /** Left, top, right, bottom. */
            Rectangle<float> bar;
            uint32_t colour = 0;
            /** What the low parameter's artwork is read for. */
            int language = 12, theme = 2;
            bool hoverMarkers = true;
        };

        Painter (Scaffold* owner, std::shared_ptr<XQVControl::Painter> lowPainter);
        ~Painter() override;

        void paint (SkCanvas* canvas) override;

        CVNDataMover<Data> data;

    private:
        std::shared_ptr<XQVControl::Painter> lowPainter;
    };

    /** Both indices below the product's parameter count (std::out_of_range otherwise). */
    XQVRangeControl (XQVAudioParameter* first, unsigned firstIndex, XQVAudioParameter* second, unsigned secondIndex);
    ~XQVRangeControl() override;

    void mouseDown (const MouseEvent&) override;
    void mouseUp (const MouseEvent&) override;
    std::unique_ptr<ComponentTraverser> createKeyboardFocusTraverser() override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void resized() override;
    bool updateFrame (bool force) override;

    bool keyDown (const HeldKey& key) override;
    bool keyUp (const HeldKey& key) override;

    /** Language, theme and hover markers of both sliders. */
    void setLanguage (const XQVControl::LanguageSettings& settings);

    XQVSlider& getLowSlider() const noexcept { return *lowSlider; }
    /** The two sliders as the editor lists them among its controls. */
    const std::shared_ptr<XQVSlider>& getLowSliderPointer() const noexcept { return lowSlider; }
    const std::shared_ptr<XQVSlider>& getHighSliderPointer() const noexcept { return highSlider; }
    XQVSlider& getHighSlider() const noexcept { return *highSlider; }
    const std::shared_ptr<Painter>& getRangePainter() const noexcept { return painter; }
    bool isPressed() const noexcept { return pressed.load(); }

private:
    void updateClickInterception();

    std::shared_ptr<XQVSlider> lowSlider, highSlider;
    std::shared_ptr<Painter> painter;
    std::atomic<bool> pressed { false };
    std::atomic<bool> needsRedraw { true };

    JUCE_DECLARE_NON_COPYABLE (XQVRangeControl)
};
}
