/*
 * Decides which control the keyboard focus moves to, following the product's own order of
 * parameters instead of the controls' places on screen. A position in that order is mapped to a
 * control by controlAt and tested by canFocus; step walks the positions in either direction,
 * wrapping at the ends, and getAllComponents lists those that pass. The editor itself is the
 * default component.
 */
#include "framework/editor/XQVKeyboardFocusTraverser.h"

#include <stdexcept>

namespace juce
{
namespace
{
    bool inAdvancedPane (const ParameterDefinition& d) noexcept { return d.groupCode == 2 || d.groupCode == 3; }
}

XQVAudioProcessorEditor::XQVKeyboardFocusTraverser::XQVKeyboardFocusTraverser (XQVAudioProcessorEditor& e,
                                                                               const std::vector<std::shared_ptr<XQVControl>>& c,
                                                                               bool open)
    : editor (e), controls (c), advancedPaneOpen (open), product (e.getProcessor().getProduct())
{
}

XQVAudioProcessorEditor::XQVKeyboardFocusTraverser::~XQVKeyboardFocusTraverser() = default;

XQVControl& XQVAudioProcessorEditor::XQVKeyboardFocusTraverser::controlAt (unsigned position) const
{
    // The order table maps a focus position to an index into the controls. A bad position, a bad
    // index or an empty slot throws, so callers keep positions in range.
    const auto& order = product.parameterFocusOrder;
    if (position >= order.size() || position >= product.numParameters())
        throw std::out_of_range ("invalid array<T, N> subscript");
    const auto index = (size_t) order[position];
    if (index >= controls.size() || controls[index] == nullptr)
        throw std::out_of_range ("invalid vector subscript");
    return *controls[index];
}

bool XQVAudioProcessorEditor::XQVKeyboardFocusTraverser::canFocus (unsigned position) const
{
    auto& c = controlAt (position);
    // Controls of a closed advanced pane are refused whatever their own state.
    if (! advancedPaneOpen && inAdvancedPane (c.getDefinition()))
        return false;

    auto* parent = c.getParentComponent();
    if (! c.isEnabled() || (parent != nullptr && ! parent->isEnabled()) || ! c.isVisible())
        return false;
    // A child is on screen when its parent is showing, its own visibility having been tested
    // above; a control without a parent needs a desktop window that isn't minimised.
    if (parent != nullptr ? ! parent->isShowing() : (! c.isOnDesktop() || c.getPeer() == nullptr || c.getPeer()->isMinimised()))
        return false;
    return c.getWantsKeyboardFocus() && c.isEnabled() && ! c.isCovered();
}

Component* XQVAudioProcessorEditor::XQVKeyboardFocusTraverser::getDefaultComponent (Component*)
{
    return editor.getWantsKeyboardFocus() && editor.isEnabled() ? &editor : nullptr;
}

Component* XQVAudioProcessorEditor::XQVKeyboardFocusTraverser::step (Component* current, bool forward) const
{
    const auto n = product.numParameters();
    if (n == 0)
        return nullptr;

    auto* control = dynamic_cast<XQVControl*> (current);
    if (control == nullptr)
    {
        // From the editor or any other component the walk starts at one end.
        const unsigned p = forward ? 0 : n - 1;
        // Just this one end is tried: if it can't take the focus, the result is null.
        return canFocus (p) ? &controlAt (p) : nullptr;
    }

    // One round over every position at most: when none can take the focus, none is found.
    auto p = (unsigned) control->getDefinition().focusPosition;
    for (unsigned visited = 0; visited < n; ++visited)
    {
        // Adding n before subtracting keeps the unsigned value from wrapping below zero: with 5
        // parameters, going back from 0 gives 4. The last of the n steps lands on the starting
        // control, which is returned if no other qualifies.
        p = forward ? (p + 1) % n : (p + n - 1) % n;
        if (canFocus (p))
            return &controlAt (p);
    }
    return nullptr;
}

Component* XQVAudioProcessorEditor::XQVKeyboardFocusTraverser::getNextComponent (Component* current)
{
    return step (current, true);
}

Component* XQVAudioProcessorEditor::XQVKeyboardFocusTraverser::getPreviousComponent (Component* current)
{
    return step (current, false);
}

std::vector<Component*> XQVAudioProcessorEditor::XQVKeyboardFocusTraverser::getAllComponents (Component*)
{
    std::vector<Component*> result;
    // The smaller count keeps controlAt from throwing when the table and the parameter count
    // differ.
    const auto n = std::min ((unsigned) product.parameterFocusOrder.size(), product.numParameters());
    for (unsigned p = 0; p < n; ++p)
        if (canFocus (p))
            result.push_back (&controlAt (p));
    return result;
}
}
