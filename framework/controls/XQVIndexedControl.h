#pragma once

#include "framework/controls/XQVControl.h"
#include "framework/drawing/XQVParagraph.h"

#include <atomic>
#include <functional>
#include <map>

namespace juce
{
/** The control of a parameter whose values are a few numbered choices (control kinds
    1, 2, 3 and 13): on/off buttons, momentary buttons, mode switches and drop-down
    lists. It shows the current choice's label artwork (or its text) in a box whose
    look follows the control style, with a short pulse on every step.

    Clicks step to the next or previous allowed choice (kind 1 by the half clicked);
    kinds 3 and 13 have arrow zones at the sides and open a menu of every choice when
    the middle is clicked. A momentary parameter is on while the button or key is
    held and returns to its default at the release, unless Shift is held then.

    A quick second click on the control that closes its menu resets the parameter, as a
    double click does; a menu closed by Escape or by a click elsewhere changes nothing.
    Message thread, except the painter. */
class XQVIndexedControl : public XQVControl
{
public:
    struct ControlPainter final : Painter
    {
        ControlPainter (Scaffold* owner, const XQVProduct& product, unsigned index, float initialValue, Rectangle<float> valueRect);
        ~ControlPainter() override;

        void paintControl (SkCanvas* canvas, const Data& d) override;

        /** 0 none, 1 the left arrow zone, 2 the right one. */
        std::atomic<int> hoveredZone { 0 };
        const Rectangle<float> valueRect;

    private:
        void drawArrows (SkCanvas* canvas, Colour c);
        void drawLabel (SkCanvas* canvas, int choice, Colour c);

        std::map<int, float> zoneLevels { { 1, 0.0f }, { 2, 0.0f } };
        XQDrawingGroup valueArtwork;
        // The text of a choice without artwork, laid out once per choice and colour.
        XQVParagraph labelText;
        int labelChoice = -1;
        uint32_t labelColour = 0;
    };

    XQVIndexedControl (XQVAudioParameter* parameter, unsigned index);
    ~XQVIndexedControl() override;

    /** The menu of every choice as it is shown: disallowed steps left out, excluded
        values disabled, the current choice ticked, artwork items where the definition
        asks for them. Ids are choice + 1. */
    PopupMenu buildChoiceMenu();
    /** Shows buildChoiceMenu against the control, dismissing every other menu first. */
    void showChoiceMenu();
    /** The menu's answer (0 for a dismissal); nothing when the control is gone. */
    static void onChoiceMenuResult (int result, XQVIndexedControl* control);
    /** The tooltip for the choice under the pointer. */
    void setHoveredItem (float plain);

    void mouseMove (const MouseEvent&) override;
    void mouseExit (const MouseEvent&) override;
    void mouseDown (const MouseEvent&) override;
    void mouseUp (const MouseEvent&) override;
    void stepUp (int request) override;
    void stepDown (int request) override;
    void refreshSelection() override;
    void keyStep (const HeldKey& key) override;
    bool keyDown (const HeldKey& key) override;
    bool keyUp (const HeldKey& key) override;

    /** Puts the menu on the screen; the answer must reach onChoiceMenuResult. The control
        starts with JUCE's asynchronous menu; tests put their own in. */
    std::function<void (const PopupMenu&, const PopupMenu::Options&)> presentMenu;

    bool isMomentary() const noexcept { return definition.momentary == 1; }
    int getOpenMenuCount() const noexcept { return openMenuCount; }
    Rectangle<float> getLeftZone() const noexcept { return leftZone; }
    Rectangle<float> getRightZone() const noexcept { return rightZone; }
    const std::shared_ptr<ControlPainter>& getIndexedPainter() const noexcept { return indexedPainter; }

private:
    static ControlOptions optionsFor (XQVAudioParameter* parameter, unsigned index);
    void handlePress (const MouseEvent& e);
    void stepByMouse (bool up, const MouseEvent& e);
    /** Back to the definition's default, rounded. */
    void writeDefault();
    /** Whether the mouse was pressed on this control since the menu opened. */
    bool menuDismissedByClickHere() const;

    Component menuAnchor;
    Rectangle<float> valueRect, leftZone, rightZone;
    int openMenuCount = 0;
    bool itemHovered = false;
    Time mouseDownWhenMenuOpened;
    int64 pressTimeWhenMenuOpened = 0;
    std::shared_ptr<ControlPainter> indexedPainter;

    JUCE_DECLARE_NON_COPYABLE (XQVIndexedControl)
};
}
