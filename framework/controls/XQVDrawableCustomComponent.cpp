#include "framework/controls/XQVDrawableCustomComponent.h"

#include "framework/drawing/XQVCanvasImage.h"
#include "framework/drawing/XQVLookAndFeel.h"
#include "platform/skia/SkCanvas.h"

#include <cmath>

namespace juce
{
XQVDrawableCustomComponent::XQVDrawableCustomComponent (const PopupMenu::Item& menuItem, const XQDrawingGroup& art)
    : PopupMenu::CustomComponent (true), item (menuItem), drawing (art), highlightedDrawing (art)
{
}

XQVDrawableCustomComponent::~XQVDrawableCustomComponent() = default;

void XQVDrawableCustomComponent::getIdealSize (int& w, int& h)
{
    const auto b = drawing.bounds();
    w = (int) std::ceil (b.getX() + b.getWidth()) + indent;
    h = (int) std::ceil (b.getY() + b.getHeight());
}

void XQVDrawableCustomComponent::paint (Graphics& g)
{
    auto* laf = dynamic_cast<XQVLookAndFeel*> (&getLookAndFeel());
    if (laf == nullptr)
        return;
    const Rectangle<int> area (0, 0, getWidth(), getHeight());
    const bool highlighted = isItemHighlighted();
    makeCanvasImage (g, area.toFloat(), [this, laf, area, highlighted] (SkCanvas* canvas)
    {
        laf->drawPopupMenuItemOnCanvas (canvas, area, highlighted, item, {}, false);
        canvas->save();
        canvas->translate ((float) indent, 0.0f);
        (highlighted ? highlightedDrawing : drawing).draw (canvas);
        canvas->restore();
    });
}
}
