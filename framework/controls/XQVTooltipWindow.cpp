/*
 * Narrows JUCE's hit area by the rim, so a tip at most 24 pixels wide or high takes no mouse.
 */
#include "framework/controls/XQVTooltipWindow.h"

namespace juce
{
XQVTooltipWindow::XQVTooltipWindow() : TooltipWindow (nullptr, 700)
{
}

XQVTooltipWindow::~XQVTooltipWindow() = default;

bool XQVTooltipWindow::hitTest (int x, int y)
{
    if (x < rim || x >= getWidth() - rim || y < rim || y >= getHeight() - rim)
        return false;
    return TooltipWindow::hitTest (x, y);
}
}
