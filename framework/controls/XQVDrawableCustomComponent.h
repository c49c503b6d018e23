#pragma once

#include "framework/drawing/XQDrawingGroup.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
/** A popup-menu item that shows artwork instead of text (the choice menus of
    parameters whose values are pictures): the look and feel's row background,
    tick and highlight, then the drawing 16 pixels in. A click selects it. */
class XQVDrawableCustomComponent : public PopupMenu::CustomComponent
{
public:
    /** The drawing is shown normally and while highlighted. */
    XQVDrawableCustomComponent (const PopupMenu::Item& item, const XQDrawingGroup& drawing);
    ~XQVDrawableCustomComponent() override;

    /** The drawing's extent from the origin, 16 pixels wider for the tick column. */
    void getIdealSize (int& idealWidth, int& idealHeight) override;
    void paint (Graphics& g) override;

    PopupMenu::Item item;
    XQDrawingGroup drawing, highlightedDrawing;

    static constexpr int indent = 16;
};
}
