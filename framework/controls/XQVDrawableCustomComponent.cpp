/*
 * Sizes and paints a popup-menu row that holds a drawing. The same scale serves getIdealSize and
 * paint, so the room asked for matches what is drawn. Painting needs an XQVLookAndFeel for the row
 * background; under another look and feel the row stays blank.
 */
#include "framework/controls/XQVDrawableCustomComponent.h"

#include "framework/drawing/XQVCanvasImage.h"
#include "framework/drawing/XQVLookAndFeel.h"
#include "platform/skia/SkCanvas.h"

#include <algorithm>
#include <cmath>

namespace juce
{
XQVDrawableCustomComponent::XQVDrawableCustomComponent (const PopupMenu::Item& menuItem, const XQDrawingGroup& art)
    : PopupMenu::CustomComponent (true), item (menuItem), drawing (art), highlightedDrawing (art)
{
}

XQVDrawableCustomComponent::~XQVDrawableCustomComponent() = default;

// A box 8.65 high is doubled; one 30 high keeps its size, since artwork is not shrunk, and one 2
// high stops at 4 times. An empty drawing gives 1, avoiding a division by zero.
float XQVDrawableCustomComponent::drawingScale() const
{
    const auto h = drawing.bounds().getHeight();
    return h > 0.0f ? std::clamp (menuLabelHeight / h, 1.0f, maximumScale) : 1.0f;
}

void XQVDrawableCustomComponent::getIdealSize (int& w, int& h)
{
    const auto b = drawing.bounds();
    const auto s = drawingScale();
    w = (int) std::ceil (b.getWidth() * s) + 2 * indent + gap;
    h = std::max (menuItemHeight, (int) std::ceil (b.getHeight() * s) + 4);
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
        // The drawing's box, enlarged, from the tick column and centred in the row.
        const auto b = drawing.bounds();
        const auto s = drawingScale();
        canvas->save();
        // The box's own origin is taken off after scaling: with x = 5 and scale 2 the shift is 20
        // - 10, so the left edge lands on 20.
        canvas->translate ((float) (indent + gap) - b.getX() * s, ((float) area.getHeight() - b.getHeight() * s) * 0.5f - b.getY() * s);
        canvas->scale (s, s);
        (highlighted ? highlightedDrawing : drawing).draw (canvas);
        canvas->restore();
    });
}
}
