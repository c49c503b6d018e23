/*
 * Builds two equal buttons side by side and sizes itself to hold them and their spacing.
 */
#include "framework/controls/XQVTextButtonRow.h"

namespace juce
{
XQVTextButtonRow::XQVTextButtonRow (int w, int h, int gx, int gy)
{
    for (int i = 0; i < 2; ++i)
    {
        auto button = std::make_shared<XQVTextButton> (i, 2u);
        // With w = 80 and gx = 10 the buttons start at 0 and 90, and the row is 170 wide.
        button->setBounds (i * (gx + w), gy, w, h);
        buttons.push_back (button);
        addChild (button, true);
    }
    setSize (2 * w + gx, h + 2 * gy);
}

XQVTextButtonRow::~XQVTextButtonRow() = default;
}
