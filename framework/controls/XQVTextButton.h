#pragma once

#include "framework/controls/XQVTooltipClient.h"
#include "framework/core/XQVSignals.h"
#include "framework/drawing/CVNDataMover.h"
#include "framework/drawing/XQDrawingGroup.h"
#include "framework/drawing/XQVComponent.h"
#include "framework/drawing/XQVParagraph.h"
#include "framework/drawing/XQVStyledText.h"

#include <atomic>
#include <memory>
#include <vector>

namespace juce
{
/** The framework's push button: one or more states, each showing a line of
    styled text, a vector drawing or a paragraph on a background shape whose colours blend from an
    off look (state 0) to an on look and brighten under the mouse or the focus.
    A click or Return moves to the next state and emits (new state, id); each
    change bumps the content briefly. Toolbars, task buttons, the head-up
    controls, the preset browser and the forms are built from it.

    Colours: slots 0 to 5 of the button's own palette (off fill, off outline, on
    fill, on outline, fill overlay, outline overlay). Message thread, except the
    painter. */
class XQVTextButton : public XQVComponent,
                      public XQVTooltipClient,
                      public XQVSignals::Trackable
{
public:
    enum Shape : int
    {
        circle = 0,
        roundedRectangle = 1,
        checkBox = 2,
        rectangle = 3
    };

    /** What one state shows: a line of styled text, a vector drawing or a
        laid-out paragraph. Never changed once handed to the painter (the render
        thread paints it). */
    struct ButtonData
    {
        std::unique_ptr<XQVStyledText> text;
        std::unique_ptr<XQDrawingGroup> drawing;
        std::unique_ptr<XQVParagraph> paragraph;
    };

    struct Painter final : PainterBase
    {
        /** The record the button publishes to the render thread. */
        struct Data
        {
            float flashAlpha = 1.0f;
            bool outlined = false;
            bool dropShadow = false;
            bool on = false;
            int shape = circle;
            bool hovered = false;
            /** 5 / sqrt (width × height): the content grows by this at the bump's top. */
            float bumpScale = 0.0f;
        };

        explicit Painter (Scaffold* owner);
        ~Painter() override;

        void paint (SkCanvas* canvas) override;

        /** Animated value 0: the state change (bump and colour easing). */
        XQVAnimatedValue& stateAnimation() noexcept { return animations[0]; }
        /** Animated value 1: the flash, restarted by the owner (MIDI learn). */
        XQVAnimatedValue& flashAnimation() noexcept { return animations[1]; }

        /** The content scale at a level of the state-change animation. */
        static float bumpAt (float level) noexcept;

        CVNDataMover<Data> data;
        /** Render thread: the blend towards the on colours, carried between frames. */
        float onBlend = 0.0f;
        std::atomic<std::shared_ptr<ButtonData>> content;
    };

    /** A count below 2 makes a one-state button. */
    XQVTextButton (int id, unsigned numStates);
    ~XQVTextButton() override;

    /** The same text, as one run in the style, in every state. */
    void setText (const String& text, const XQVTextStyle& style);
    /** One state's text; a state past the last is ignored. */
    void setStateText (unsigned state, const String& text, const XQVTextStyle& style);
    /** The text a state shows (its runs joined); empty for a drawing or no content. */
    String getStateText (unsigned state) const;
    /** One state's drawing, centred on the button; a state past the last is ignored. */
    void setStateDrawing (unsigned state, const XQDrawingGroup& drawing);
    /** A laid-out paragraph in every state; restart bumps it. */
    void setParagraph (std::unique_ptr<XQVParagraph> paragraph, bool restart);

    void setShape (int shape);
    void setOutlined (bool outlined);
    void setDropShadow (bool dropShadow);

    /** A state past the last is ignored; restart plays the state-change animation. */
    void setState (unsigned state, bool restart);
    unsigned getState() const noexcept { return currentState; }
    unsigned getNumStates() const noexcept { return numStates; }
    unsigned getId() const noexcept { return id; }

    /** In state 0 clicks pass through the button to what lies behind it. */
    void setFirstStatePassive();
    /** Ends both animations at rest and drops the hover look. */
    void resetHighlights();

    void mouseEnter (const MouseEvent&) override;
    void mouseExit (const MouseEvent&) override;
    void mouseDown (const MouseEvent&) override;
    bool keyPressed (const KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void resized() override;
    void cancelInteraction() override;
    bool updateFrame (bool force) override;

    const std::shared_ptr<Painter>& getPainter() const noexcept { return painter; }

    /** (new state, id) after a click or Return. */
    XQVSignals::Signal<void (unsigned, unsigned)> clickedSignal;
    XQVSignals::Signal<void (unsigned)> altClickedSignal;
    XQVSignals::Signal<void (unsigned)> ctrlClickedSignal;
    XQVSignals::Signal<void (unsigned)> flashFinishedSignal;

    bool needsRedraw = false;
    bool tooltipsEnabled = true;
    std::vector<int> passiveStates;
    bool cyclesOnClick = true;
    bool pointingHandCursor = false;

private:
    void click();
    void applyClickThrough();
    void showContent (unsigned state);
    PainterDataEdit<Painter::Data> editData() { return editPainterData (painter->data); }

    const unsigned id;
    const unsigned numStates;
    std::shared_ptr<Painter> painter;
    unsigned currentState = 0;
    std::vector<std::shared_ptr<ButtonData>> contents;
    bool flashing = false;

    JUCE_DECLARE_NON_COPYABLE (XQVTextButton)
};
}
