#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
/** The tooltip mix-in of the framework's widgets. The widget keeps its text
    here whether or not it is shown; JUCE's tooltip window only ever sees it
    while the mouse is over the widget and the widget chose to show it (the
    Tooltips preference on), so a tip never pops up over an idle control. */
class XQVTooltipClient : public SettableTooltipClient
{
public:
    XQVTooltipClient() = default;
    ~XQVTooltipClient() override = default;

    /** Stores the text; while the tip is shown, the shown text changes at once. */
    void setTooltipText (const String& text);
    /** While hovered and not yet shown: hands the text to JUCE's tooltip window. */
    void showTooltip();
    /** Takes the text away from JUCE's tooltip window and ends the hover. */
    void hideTooltip();

    const String& getTooltipText() const noexcept { return tooltipText; }

    bool hovered = false;
    bool shown = false;

private:
    String tooltipText;
};
}
