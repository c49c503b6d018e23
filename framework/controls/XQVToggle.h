#pragma once

#include "framework/controls/XQVControl.h"
#include "framework/drawing/XQVSpinLock.h"

#include <vector>

namespace juce
{
/** The control of a parameter with a few states laid out side by side (control kinds 7
    and 8): each state has its own rectangle, and a highlight eases from the old state's
    rectangle to the new one's. A click on a state selects it; a click on the current
    state of a two-state toggle flips it at the release (not the click that just gave
    the control the focus); dragging selects the state under the pointer; Return cycles
    the states; arrows move to the neighbouring state in their direction.

    Style 7 draws a power switch (a ring for off, a bar for on, a disc over the current
    one); kind 7 in other styles draws each state's label artwork. Message thread,
    except the painter. */
class XQVToggle : public XQVControl
{
public:
    /** The fixed record the painter reads. */
    struct Layout
    {
        bool perStateLabels = false;
        /** One rectangle per state, in the control's coordinates. */
        std::vector<Rectangle<float>> stateRects;
    };

    struct ControlPainter final : Painter
    {
        ControlPainter (Scaffold* owner, const XQVProduct& product, unsigned index, float initialValue, Layout layout);
        ~ControlPainter() override;

        void paintControl (SkCanvas* canvas, const Data& d) override;

        Rectangle<float> getHighlight() const { return highlight.get(); }
        void setHighlight (Rectangle<float> r) { highlight.set (r); }

        const Layout layout;

    private:
        void buildStateArtwork (const Data& d);

        XQVSpinLocked<Rectangle<float>> highlight;
        std::vector<XQDrawingGroup> stateArtwork;
    };

    /** toggleAreas: one rectangle per state in editor coordinates (the definition's). */
    XQVToggle (XQVAudioParameter* parameter, unsigned index, const std::vector<Rectangle<float>>& toggleAreas);
    ~XQVToggle() override;

    /** One standard step up, wrapping from the top to the bottom. */
    void toggleValue();
    /** Selects the state whose rectangle holds p; false when none does. */
    bool setFromPosition (Point<float> p);

    void mouseMove (const MouseEvent&) override;
    void mouseDown (const MouseEvent&) override;
    void mouseDrag (const MouseEvent&) override;
    void mouseUp (const MouseEvent&) override;
    void resized() override;
    void refreshValue() override;
    void keyStep (const HeldKey& key) override;
    bool keyDown (const HeldKey& key) override;
    bool keyUp (const HeldKey& key) override;

    const Layout& getLayout() const noexcept { return layout; }
    Rectangle<float> getHighlight() const noexcept { return highlight; }
    const std::shared_ptr<ControlPainter>& getTogglePainter() const noexcept { return togglePainter; }

private:
    static ControlOptions optionsFor (XQVAudioParameter* parameter, unsigned index);
    /** The current state: the plain value, truncated. */
    int currentState() const;

    Layout layout;
    std::shared_ptr<ControlPainter> togglePainter;
    Rectangle<float> highlight;

    JUCE_DECLARE_NON_COPYABLE (XQVToggle)
};
}
