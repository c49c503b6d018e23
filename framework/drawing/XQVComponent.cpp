/*
 * Hands mouse presses up the component tree, ties mouse interception to the enabled state and
 * carries frame ticks down to the children.
 */
#include "framework/drawing/XQVComponent.h"

namespace juce
{
void XQVComponent::mouseDown (const MouseEvent& e)
{
    if (auto* parent = getParentComponent())
        parent->mouseDown (e);
}

void XQVComponent::enablementChanged()
{
    auto* parent = getParentComponent();
    const bool enabled = isEnabled() && (parent == nullptr || parent->isEnabled());
    setInterceptsMouseClicks (enabled, enabled);
    enablementSignal.emit();
}

bool XQVComponent::updateFrame (bool)
{
    return false;
}

bool XQVComponent::isShownInTree() const noexcept
{
    const Component* c = this;
    for (; c->getParentComponent() != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;
    // c is now the topmost component, which must itself be a desktop window.
    return c->isVisible() && c->isOnDesktop();
}

bool XQVComponent::updateChildFrames (bool force)
{
    if (! force && ! isShownInTree())
        return false;

    bool any = false;
    for (auto* child : getChildren())
        if (auto* c = dynamic_cast<XQVComponent*> (child))
            any = c->updateFrame (false) || any;
    return any;
}
}
