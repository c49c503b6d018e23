#pragma once

#include "framework/controls/XQVFocusRing.h"
#include "framework/drawing/XQVComponent.h"

#include <atomic>
#include <memory>

class SkPath;

namespace juce
{
/** The editor's overlay that draws an animated dashed ring around whichever
    focusable widget holds the keyboard focus. It sits above the controls and
    below the modal viewer, takes no clicks and never the focus; its bounds are
    the focused widget's grown by the 8-pixel margin the ring may use. */
class XQVFocusRingParent : public XQVComponent
{
public:
    /** The ring's margin around the focused widget, on every side. */
    static constexpr int margin = 8;

    struct Painter final : PainterBase
    {
        explicit Painter (Scaffold* owner);
        ~Painter() override;

        /** Render thread: the ring when visible, its dashes one step further along. */
        void paint (SkCanvas* canvas) override;

        /** The ring's outline with its top left at offset (before the transform). */
        static SkPath ringPath (const XQVFocusRing::Data& ring, Point<float> offset);

        /** (on, off, phase) of the dash pattern stretched so a whole number of periods
            fills a path of this length; on is 0 when the path is too short for one. */
        struct Dashes
        {
            float on = 0, off = 0, phase = 0;
        };
        static Dashes stretchedDashes (const XQVFocusRing::Data& ring, float pathLength, float phase) noexcept;

        /** In (-1, 0]; one step of -1/90 per drawn frame. */
        float phase = 0.0f;
        XQVFocusRing::Data ring;
    };

    XQVFocusRingParent();
    ~XQVFocusRingParent() override;

    /** Message thread, once per editor frame: the focused component when it lies
        in the editor, else nullptr. Moves the overlay when the focus moved. */
    void setFocusedComponent (Component* focused);

    /** While a ring is focused it redraws every frame, which animates the dashes. */
    bool updateFrame (bool force) override;

    /** Render thread: takes a copy of the focused record when it differs from the
        one drawn last (the no-ring record when nothing is focused). */
    void updateFocusRing (const XQVFocusRing::Data& ring);

    std::shared_ptr<XQVFocusRing::Data> getFocusedRing() const { return focusedRing.load(); }
    const std::shared_ptr<Painter>& getPainter() const noexcept { return painter; }

private:
    bool ringChanged = false;
    std::atomic<std::shared_ptr<XQVFocusRing::Data>> focusedRing;
    XQVFocusRing::Data drawnRing;
    std::shared_ptr<Painter> painter;

    JUCE_DECLARE_NON_COPYABLE (XQVFocusRingParent)
};
}
