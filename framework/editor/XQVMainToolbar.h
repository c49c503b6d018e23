#pragma once

#include "framework/core/XQVHelpers.h"
#include "framework/editor/XQVToolbar.h"

namespace juce
{
/** The row under the main panel: undo, redo, preset stepping, the current preset's
    name (italic while the preset is modified) and the A/B comparison. The name is
    first shown once both the name and the modified flag are known; a preset turning
    modified shows so 300 ms later, back to unmodified at once. Message thread. */
class XQVMainToolbar : public XQVToolbar
{
public:
    static constexpr int modifiedDelayMs = 300;

    explicit XQVMainToolbar (const XQVProduct& product);
    ~XQVMainToolbar() override;

    /** b: side B is the current one. */
    void setABState (bool b);
    void setPresetName (const String& name, bool reset);
    void setModified (bool modified);
    /** Lays the name out in the presets button when it or the modified look changed (or
        reset); "CVNChecked: value not valid" before a name and a modified flag exist. */
    void updatePresetLabel (bool reset);
    void setUndoRedoState (bool canUndo, bool canRedo);

    void lookAndFeelChanged() override;

    bool isLabelShown() const noexcept { return labelShown; }
    bool isShownModified() const noexcept { return shownModified; }
    const String& getShownName() const noexcept { return shownName; }
    bool isModifiedTimerRunning() const { return modifiedTimer.isTimerRunning(); }

private:
    String presetName;
    bool hasName = false;
    bool modified = false;
    bool hasModified = false;
    String shownName;
    bool shownModified = false;
    bool labelShown = false;
    XQVHelpers::AsyncFunction modifiedTimer;

    JUCE_DECLARE_NON_COPYABLE (XQVMainToolbar)
};
}
