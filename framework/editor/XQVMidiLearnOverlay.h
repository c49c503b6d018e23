#pragma once

#include "framework/editor/XQVAudioProcessorEditor.h"

namespace juce
{
/** The pink frame over the whole editor while MIDI learn is on. It takes no mouse
    clicks and no keyboard focus, so everything under it works as usual. Made and
    dropped by showMidiLearnOverlay; message thread, painted on the render thread. */
class XQVAudioProcessorEditor::MidiLearnOverlay : public XQVComponent
{
public:
    /** The frame's colour: red 1, green 20/255, blue 147/255. */
    static constexpr uint32_t frameColour = 0xffff1493u;
    static constexpr float strokeWidth = 4.0f, blurRadius = 10.0f;

    struct Painter : PainterBase
    {
        explicit Painter (Scaffold* owner);
        void paint (SkCanvas* canvas) override;
    };

    MidiLearnOverlay();
    ~MidiLearnOverlay() override;

    JUCE_DECLARE_NON_COPYABLE (MidiLearnOverlay)
};
}
