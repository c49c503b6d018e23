#pragma once

#include "framework/drawing/XQVComponent.h"

#include <memory>
#include <vector>

namespace juce
{
/** A widget that owns child widgets (shared ownership, in the order added),
    hands the editor's per-frame update down to them and re-runs their layout
    when it is resized. Takes no clicks itself; its children do. */
class XQVMetaComponent : public XQVComponent
{
public:
    XQVMetaComponent();
    ~XQVMetaComponent() override;

    /** Keeps the child, shows it when asked, and adds it on top of the others. */
    void addChild (std::shared_ptr<XQVComponent> child, bool makeVisible);
    /** Takes the child out of the tree and lets it go; nothing for one it does not hold. */
    void removeChild (const XQVComponent* child);

    /** Every JUCE child runs its layout again, in child order, at its bounds. */
    void resized() override;

    /** Every owned child's updateFrame (false), all of them, while showing or
        when forced; true when any asked for a redraw. */
    bool updateFrame (bool force) override;

    /** Marks this component and every descendant for redraw (after a theme change). */
    void markAllForRedraw();

    const std::vector<std::shared_ptr<XQVComponent>>& getOwnedChildren() const noexcept { return children; }

protected:
    std::vector<std::shared_ptr<XQVComponent>> children;

    JUCE_DECLARE_NON_COPYABLE (XQVMetaComponent)
};
}
