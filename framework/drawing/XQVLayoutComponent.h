#pragma once

#include "framework/drawing/CVNDataMover.h"
#include "framework/drawing/XQDrawingData.h"
#include "framework/drawing/XQVTempJuceSkiaComponent.h"

#include <memory>
#include <set>

namespace juce
{
/** Draws the product's static panel artwork: the background and the section labels
    of the main panel (advanced false: "bg", "clump-labels") or of the advanced pane
    ("bg-adv", "clump-labels-adv"), in the current language and colour theme. The
    editor places it under the controls at its own origin, so the artwork's editor
    coordinates are the component's; it takes no clicks and no keyboard focus.

    The editor sets its inputs on the message thread; they reach the drawing side
    through a triple buffer, and the artwork is read again only when they changed
    (or a group came out empty). */
class XQVLayoutComponent : public XQVTempJuceSkiaComponent
{
public:
    struct Data
    {
        int language = 0;
        /** 1 dark, else default. */
        int theme = 0;
        /** Parameters whose controls are hidden (for "hideIfParametersVisible"). */
        std::set<int> hiddenParameters;
    };

    /** Message thread. */
    XQVLayoutComponent (int language, int theme, bool advanced);
    ~XQVLayoutComponent() override;

    /** Message thread: each commits the new inputs and repaints the whole component. */
    void setLanguage (int language);
    void setTheme (int theme);
    void setElementStates (std::set<int> hiddenParameters);

    /** The drawing side (one thread at a time). */
    void drawOnCanvas (SkCanvas* canvas) override;

    /** How often each group was read from the artwork, for inspection. */
    int backgroundReads() const noexcept { return backgroundReadCount; }
    int clumpLabelReads() const noexcept { return clumpLabelReadCount; }

private:
    template <typename Edit>
    void change (Edit&& edit);

    const bool advanced;
    CVNDataMover<Data> mover;
    Data lastDrawn;
    XQDrawingGroup background, clumpLabels;
    std::shared_ptr<XQDrawingData> drawingData;
    int backgroundReadCount = 0, clumpLabelReadCount = 0;

    JUCE_DECLARE_NON_COPYABLE (XQVLayoutComponent)
};
}
