#pragma once

#include "framework/controls/XQVTextButton.h"
#include "framework/core/HUDLayout.h"
#include "framework/core/XQVProduct.h"
#include "framework/core/XQVSignals.h"
#include "framework/drawing/XQDrawingData.h"
#include "framework/drawing/XQVComponent.h"

#include <memory>
#include <vector>

namespace juce
{
/** A small panel of multi-state buttons laid over the editor, one per listed parameter:
    each state stands for one plain value and shows its own artwork. A click advances
    the button and emits the state's value; the editor writes it and shows values that
    change by other means (parameterChanged). A remembering button's state 1 stands for
    one special value, and going back to state 0 restores the value before it.
    Message thread, except the painter. */
class XQVHUDControl : public XQVComponent,
                      public XQVSignals::Trackable
{
public:
    struct Painter final : PainterBase
    {
        explicit Painter (Scaffold* owner);
        ~Painter() override;
        void paint (SkCanvas* canvas) override;
    };

    XQVHUDControl (const XQVProduct& product, const HUDLayout& layout);
    ~XQVHUDControl() override;

    /** Every state's artwork in the language. */
    void setLanguage (int language);
    /** The tooltip of button i in state s: the display name, and " — " and the state's label. */
    void updateButtonTooltip (unsigned state, unsigned button);
    /** The editor's half: parameter index now holds plain; its button shows the state. */
    void parameterChanged (unsigned index, float plain);

    bool updateFrame (bool force) override;

    /** (parameter index, normalised value) when a button is clicked. */
    XQVSignals::Signal<void (unsigned, float)> valueSignal;

    const HUDLayout& getLayout() const noexcept { return layout; }
    const std::vector<std::unique_ptr<XQVTextButton>>& getButtons() const noexcept { return buttons; }
    float getRememberedValue (size_t button) const { return rememberedValues.at (button); }

private:
    void onButtonClicked (unsigned state, unsigned id);

    const XQVProduct& product;
    const HUDLayout layout;
    std::vector<float> rememberedValues;
    std::vector<std::unique_ptr<XQVTextButton>> buttons;
    std::shared_ptr<XQDrawingData> drawing;
    std::shared_ptr<Painter> painter;

    JUCE_DECLARE_NON_COPYABLE (XQVHUDControl)
};
}
