#pragma once

#include "framework/editor/XQVAudioProcessorEditor.h"

namespace juce
{
/** Made by the editor whenever JUCE moves the keyboard focus, with the advanced pane's
    state at that moment. A control's place in the focus order is its parameter's host
    number. Message thread. */
class XQVAudioProcessorEditor::XQVKeyboardFocusTraverser : public KeyboardFocusTraverser
{
public:
    XQVKeyboardFocusTraverser (XQVAudioProcessorEditor& editor, const std::vector<std::shared_ptr<XQVControl>>& controls,
                               bool advancedPaneOpen);
    ~XQVKeyboardFocusTraverser() override;

    /** The editor when it wants the keyboard focus and is enabled, else none. */
    Component* getDefaultComponent (Component* parent) override;
    /** The next control that can take the focus, wrapping; from anything that is not a
        control the search starts at position 0. None when no control can take it. */
    Component* getNextComponent (Component* current) override;
    /** The same backwards, starting at the last position. */
    Component* getPreviousComponent (Component* current) override;
    /** The controls that can take the focus now, in focus order: what JUCE falls back on
        when the walk found none, so that it never lands on a covered or hidden control. */
    std::vector<Component*> getAllComponents (Component* parent) override;

    /** Whether the control at a position of the focus order can take the focus now;
        std::out_of_range for a position or parameter index past the product's. */
    bool canFocus (unsigned position) const;

private:
    Component* step (Component* current, bool forward) const;
    XQVControl& controlAt (unsigned position) const;

    XQVAudioProcessorEditor& editor;
    const std::vector<std::shared_ptr<XQVControl>>& controls;
    const bool advancedPaneOpen;
    const XQVProduct& product;
};
}
