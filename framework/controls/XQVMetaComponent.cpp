/*
 * Keeps child widgets alive through shared pointers while JUCE's component tree holds plain
 * pointers to the same objects, so adding and removing must change both. Frame updates walk the
 * owned list, whereas layout and redraw marking walk the JUCE tree.
 */
#include "framework/controls/XQVMetaComponent.h"

#include <algorithm>

namespace juce
{
XQVMetaComponent::XQVMetaComponent()
{
    setInterceptsMouseClicks (false, true);
}

XQVMetaComponent::~XQVMetaComponent()
{
    // Detached before the owned children go, so none dies as our JUCE child.
    removeAllChildren();
}

void XQVMetaComponent::addChild (std::shared_ptr<XQVComponent> child, bool makeVisible)
{
    if (child == nullptr)
        return;
    children.push_back (child);
    if (makeVisible)
        child->setVisible (true);
    addChildComponent (child.get());
}

void XQVMetaComponent::removeChild (const XQVComponent* child)
{
    const auto found = std::find_if (children.begin(), children.end(), [child] (const auto& c) { return c.get() == child; });
    if (found == children.end())
        return;
    // This copy keeps the child alive after the erase, until removeChildComponent is done with its
    // pointer.
    const auto keep = *found;
    children.erase (found);
    removeChildComponent (keep.get());
}

void XQVMetaComponent::resized()
{
    for (auto* child : getChildren())
        child->resized();
}

bool XQVMetaComponent::updateFrame (bool force)
{
    if (! force && ! isShownInTree())
        return false;

    bool any = false;
    // updateFrame stands left of the || so that a child still runs after an earlier one returned
    // true.
    for (const auto& child : children)
        any = child->updateFrame (false) || any;
    return any;
}

namespace
{
    void markTree (Component& c)
    {
        if (auto* skia = dynamic_cast<XQVSkiaComponent*> (&c))
            skia->markNeedsRedraw();
        for (auto* child : c.getChildren())
            markTree (*child);
    }
}

void XQVMetaComponent::markAllForRedraw()
{
    markTree (*this);
}
}
