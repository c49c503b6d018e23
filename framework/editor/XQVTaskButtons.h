#pragma once

#include "framework/controls/XQVTextButton.h"
#include "framework/core/XQTaskButtonId.h"
#include "framework/core/XQVProduct.h"
#include "framework/core/XQVSignals.h"
#include "framework/drawing/XQVComponent.h"

#include <map>
#include <memory>

namespace juce
{
/** The column beside the main panel: the advanced-pane switch, the plug-in options and
    the current-settings buttons, each placed by the product's item layouts (kind 0).
    Lets clicks through to its buttons and takes none itself. Message thread. */
class XQVTaskButtons : public XQVComponent,
                       public XQVSignals::Trackable
{
public:
    explicit XQVTaskButtons (const XQVProduct& product);
    ~XQVTaskButtons() override;

    /** The button of a task id, placed and kept; ids without a task button make none.
        std::out_of_range "invalid map<K, T> key" for an id without an item layout. */
    void createButton (XQTaskButtonId id);

    void setTooltipsEnabled (bool on);

    bool hasButton (XQTaskButtonId id) const { return buttons.count (id) != 0; }
    /** std::out_of_range "invalid map<K, T> key" for a button not made. */
    XQVTextButton& getButton (XQTaskButtonId id) const;
    const std::map<XQTaskButtonId, std::shared_ptr<XQVTextButton>>& getButtons() const noexcept { return buttons; }

    void resized() override;
    /** Advances the buttons; the column itself never asks for a redraw. */
    bool updateFrame (bool force) override;

    /** (id, state); the editor connects each button's click to its own handler. */
    XQVSignals::Signal<void (XQTaskButtonId, int)> clickSignal;

private:
    const XQVProduct& product;
    std::map<XQTaskButtonId, std::shared_ptr<XQVTextButton>> buttons;

    JUCE_DECLARE_NON_COPYABLE (XQVTaskButtons)
};
}
