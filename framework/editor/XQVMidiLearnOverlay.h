#pragma once

#include "framework/drawing/XQVSpinLock.h"
#include "framework/editor/XQVAudioProcessorEditor.h"

namespace juce
{
/** The pink frame over the whole editor while MIDI learn is on, and a pink outline around
    the control that waits for a message (the learn target), so the user sees which one
    the next controller will be tied to. It takes no mouse clicks and no keyboard focus,
    so everything under it works as usual. Made and dropped by showMidiLearnOverlay;
    message thread, painted on the render thread. */
class XQVAudioProcessorEditor::MidiLearnOverlay : public XQVComponent
{
public:
    /** The frame's colour: red 1, green 20/255, blue 147/255. */
    static constexpr uint32_t frameColour = 0xffff1493u;
    static constexpr float strokeWidth = 4.0f, blurRadius = 10.0f;
    /** The target's outline: solid, outside the control's bounds by this much. */
    static constexpr float targetStrokeWidth = 2.0f, targetOutset = 2.0f;

    struct Painter : PainterBase
    {
        explicit Painter (Scaffold* owner);
        void paint (SkCanvas* canvas) override;

        /** The waiting control's bounds in the overlay's coordinates; empty for none. */
        XQVSpinLocked<Rectangle<float>> target;
    };

    MidiLearnOverlay();
    ~MidiLearnOverlay() override;

    /** Marks the control at area (overlay coordinates); an empty area marks none. */
    void setTarget (Rectangle<float> area);
    Rectangle<float> getTarget() const noexcept { return painter->target.get(); }

private:
    std::shared_ptr<Painter> painter;

    JUCE_DECLARE_NON_COPYABLE (MidiLearnOverlay)
};
}
