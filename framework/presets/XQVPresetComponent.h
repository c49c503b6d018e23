#pragma once

#include "framework/controls/XQVMetaComponent.h"
#include "framework/core/XQVSignals.h"
#include "framework/presets/XQVHeaderElement.h"
#include "framework/presets/XQVPresetController.h"

#include <memory>
#include <vector>

namespace juce
{
/** The list the preset browser scrolls: one header per section of the controller, in
    section order, stacked from the top; the arrow keys step through the presets across
    sections. The browser builds a new one after every reload. Message thread. */
class XQVPresetComponent : public XQVMetaComponent,
                           public XQVSignals::Trackable
{
public:
    explicit XQVPresetComponent (std::shared_ptr<XQVPresetController> controller);
    ~XQVPresetComponent() override;

    /** Gives every header its height at that width (a closed section 21 pixels, an open
        one 22 plus its rows) and takes their sum. */
    void layoutForWidth (int width);
    void resized() override;
    /** Up or Left: the previous preset; Down or Right: the next; no wrap-around. */
    bool keyPressed (const KeyPress& key) override;

    void onPresetIndexChanged (unsigned index);
    void onHeaderSizeChanged();

    const std::vector<std::shared_ptr<XQVHeaderElement>>& getHeaders() const noexcept { return headers; }

private:
    void stackHeaders();

    std::shared_ptr<XQVPresetController> controller;
    std::vector<std::shared_ptr<XQVHeaderElement>> headers;
    bool layingOut = false;

    JUCE_DECLARE_NON_COPYABLE (XQVPresetComponent)
};
}
