#pragma once

#include "framework/core/XQVSignals.h"
#include "framework/drawing/XQVSkiaComponent.h"

namespace juce
{
/** The base of nearly every framework widget: passes clicks it does not handle
    to its parent and tells listeners when its enabled state changes. */
class XQVComponent : public XQVSkiaComponent
{
public:
    XQVComponent() = default;
    ~XQVComponent() override = default;

    /** The very same event goes to the parent (not converted to its coordinates),
        so a right click over a passive widget reaches the editor. */
    void mouseDown (const MouseEvent& e) override;
    void enablementChanged() override;

    /** Drops interaction state held between mouse events (after a popup closes). */
    virtual void cancelInteraction() {}

    /** Editor timer tick: advances animations; true when a redraw is needed.
        Containers visit every child while showing, or when force is set. */
    virtual bool updateFrame (bool force);

    XQVSignals::Signal<void()> enablementSignal;

    /** isShowing() without asking the window system whether the window is minimised,
        which costs a round trip to the display server: every component up to a
        desktop window is visible. Message thread; cheap enough for every frame. */
    bool isShownInTree() const noexcept;

protected:
    /** For containers: updateFrame(false) on every XQVComponent child (all of them,
        even after one asked for a redraw), only while showing or when forced. */
    bool updateChildFrames (bool force);

    JUCE_DECLARE_NON_COPYABLE (XQVComponent)
};
}
