#pragma once

#include "framework/drawing/XQDrawingGroup.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
/** A popup-menu item that shows artwork instead of text (the choice menus of
    parameters whose values are pictures): the look and feel's row background,
    tick and highlight, then the drawing 16 pixels in (and 4 more when enlarged). Artwork drawn for a small
    control (a value label a few pixels high) is enlarged to the menus' text size,
    in a row at least the menus' item height. A click selects it. */
class XQVDrawableCustomComponent : public PopupMenu::CustomComponent
{
public:
    /** The drawing is shown normally and while highlighted. */
    XQVDrawableCustomComponent (const PopupMenu::Item& item, const XQDrawingGroup& drawing);
    ~XQVDrawableCustomComponent() override;

    /** The enlarged drawing's extent from the origin, 16 pixels wider for the tick
        column, and at least the menus' item height. */
    void getIdealSize (int& idealWidth, int& idealHeight) override;
    void paint (Graphics& g) override;

    /** How much the drawing is enlarged: our artwork sets a label of size s in a box
        about 1.24 s high, so a box of menuLabelHeight reads as the menus' 14 px text. */
    float drawingScale() const;

    PopupMenu::Item item;
    XQDrawingGroup drawing, highlightedDrawing;

    /** The tick column, the room between a tick and the enlarged drawing, a menu row. */
    static constexpr int indent = 16, gap = 4, menuItemHeight = 22;
    static constexpr float menuLabelHeight = 17.3f, maximumScale = 4.0f;
};
}
