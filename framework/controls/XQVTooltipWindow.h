#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
/** The editor's tooltip window: JUCE's, on the desktop, with its 700 ms delay;
    the look and feel draws and sizes the tips. Only its inner part takes the
    mouse, so a pointer grazing a tip's edge reaches the control under it. */
class XQVTooltipWindow : public TooltipWindow
{
public:
    /** Width of the rim that lets the mouse through. */
    static constexpr int rim = 12;

    XQVTooltipWindow();
    ~XQVTooltipWindow() override;

    bool hitTest (int x, int y) override;
};
}
