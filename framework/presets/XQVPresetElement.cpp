/*
 * Lays out and paints one row, keeping it in step with the controller's signals. layoutForWidth()
 * builds a paragraph on the message thread and publishes it to the painter through an atomic
 * pointer; the signal handlers publish the current and default indices the same way and ask for a
 * redraw. A new row has no text until its first layoutForWidth() call. The laid-out width and
 * height act as a cache, which resized() and a change of the modified state both drop.
 */
#include "framework/presets/XQVPresetElement.h"

#include "framework/drawing/XQVColorPalette.h"
#include "framework/drawing/XQVTextDrawing.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkPaint.h"

namespace juce
{
namespace
{
    constexpr int markWidth = 32;
    // textX equals markWidth, so the text starts where the mark's box ends; change the two
    // together.
    constexpr float textX = 32.0f, textY = 1.25f;
    constexpr uint32_t secondColour = 0xff111111;

    // Replaces the top byte and keeps the colour: 0xff204060 with alpha 0x80 gives 0x80204060.
    uint32_t withAlpha (uint32_t colour, uint32_t alpha) noexcept { return (colour & 0x00ffffffu) | (alpha << 24); }
}

XQVPresetElement::Painter::Painter (Scaffold* owner) : PainterBase (owner, 0)
{
}

XQVPresetElement::Painter::~Painter() = default;

uint32_t XQVPresetElement::Painter::barColour (uint32_t highlight) noexcept
{
    constexpr float factor = 0.8333333f;
    // The cast drops the fraction: 255 becomes 212.49 and then 212.
    auto channel = [highlight] (int shift) { return (uint32_t) ((float) ((highlight >> shift) & 0xffu) * factor) << shift; };
    return 0xff000000u | channel (16) | channel (8) | channel (0);
}

void XQVPresetElement::Painter::paint (SkCanvas* canvas)
{
    const float W = (float) scaffold->bounds.getWidth(), H = (float) scaffold->bounds.getHeight();
    const int own = ownIndex.load();

    if (currentIndex.load() == own)
    {
        const auto highlight = scaffold->findColour (selectionColourId);
        SkPaint fill;
        fill.setColor (highlight);
        canvas->drawRect (SkRect::MakeWH (W, H), fill);
        fill.setColor (barColour (highlight));
        // Drawn after the highlight, which would otherwise cover these four pixels.
        canvas->drawRect (SkRect::MakeWH (4, H), fill);
    }

    if (defaultIndex.load() == own)
        drawSymbol (canvas, SkRect::MakeWH ((float) markWidth, 20), defaultGlyph, 18.0f, scaffold->findColour (foregroundColourId));

    // The local pointer keeps this paragraph alive for the whole paint, even if a new layout is
    // stored meanwhile. Before the first layout it is null and no text is drawn.
    if (const auto p = paragraph.load(); p != nullptr && p->isLaidOut() && p->paragraph != nullptr)
        p->paragraph->paint (canvas, textX, textY);
}

//==============================================================================
XQVPresetElement::XQVPresetElement (int index, XQVPresetController::Preset p, std::shared_ptr<XQVPresetController> c)
    : controller (std::move (c)), preset (std::move (p)), presetIndex (index)
{
    currentAndModified = isCurrentAndModified();
    painter = std::make_shared<Painter> (getScaffold().get());
    // Set before the painter is attached: while all three indices are still -1 they are equal, and
    // a paint would show both the highlight and the mark.
    painter->ownIndex = index;
    setPainter (painter);
    setWantsKeyboardFocus (true);

    controller->presetModifiedChanged.connect (this, [this] (bool) { refreshModifiedFlag(); });
    controller->presetIndexChanged.connect (this, &XQVPresetElement::setCurrentIndex);
    controller->defaultPresetChanged.connect (this, &XQVPresetElement::refreshDefaultIndex);
    painter->defaultIndex = (int) controller->defaultPresetIndex;
    painter->currentIndex = currentIndexOrNone();
}

XQVPresetElement::~XQVPresetElement() = default;

int XQVPresetElement::currentIndexOrNone() const
{
    // Empty only while no file holds a preset: then no row is current.
    return controller->currentPreset.isValid() ? (int) *controller->currentPreset : -1;
}

bool XQVPresetElement::isCurrentAndModified() const
{
    // The validity test guards the dereference, so with no current preset the answer is false.
    return controller->currentPreset.isValid() && (int) *controller->currentPreset == presetIndex && controller->presetModified;
}

int XQVPresetElement::layoutForWidth (int width)
{
    // With a width of 300 and a scrollbar of 8, the text wraps at 300 - 8 - 32 = 260.
    const int textWidth = width - getLookAndFeel().getDefaultScrollbarWidth() - markWidth;
    if (width != layoutWidth)
    {
        const auto colour = findColour (foregroundColourId);
        auto p = std::make_shared<XQVParagraph>();
        p->reset (false);
        p->addText (preset.name.toStdString(), XQVTextStyle (0, 14.0f, colour, 0, secondColour, 0));
        if (preset.note.isNotEmpty())
        {
            // The dash gets about a quarter and the note about half of full opacity, so the name
            // stands out.
            p->addText (noteSeparator, XQVTextStyle (1, 14.0f, withAlpha (colour, 0x40), 0, secondColour, 0));
            p->addText (preset.note.toStdString(), XQVTextStyle (1, 14.0f, withAlpha (colour, 0x80), 0, secondColour, 0));
        }
        p->layout ((float) textWidth);
        // Truncated to whole pixels: a text 17.6 high counts as 17 and the row is 20. The 3 extra
        // pixels cover both the lost fraction and the 1.25 offset at which the text is painted.
        layoutHeight = p->paragraph != nullptr ? (int) p->paragraph->getHeight() : 0;
        layoutWidth = width;
        painter->paragraph.store (std::move (p));
        markNeedsRedraw();
    }

    // Taking the size drops the cache when it changes: keep it across this call.
    const int cachedWidth = layoutWidth, cachedHeight = layoutHeight;
    setBounds (getX(), getY(), width, cachedHeight + 3);
    layoutWidth = cachedWidth;
    layoutHeight = cachedHeight;
    return cachedHeight + 3;
}

void XQVPresetElement::resized()
{
    // No row of positive width matches 0, so the next layoutForWidth() lays out again. The painter
    // keeps showing the old paragraph until then.
    layoutWidth = 0;
    layoutHeight = 0;
}

void XQVPresetElement::refreshModifiedFlag()
{
    // The signal's own value is ignored, because it concerns whichever preset is current. Only a
    // row whose combined state really changed loses its layout.
    const bool now = isCurrentAndModified();
    if (now == currentAndModified)
        return;
    currentAndModified = now;
    resized();
    markNeedsRedraw();
}

void XQVPresetElement::setCurrentIndex (unsigned index)
{
    // The index is stored whether or not it is this row's; paint() does the comparison, so the row
    // that was current loses its highlight by the same path.
    painter->currentIndex = (int) index;
    markNeedsRedraw();
}

void XQVPresetElement::refreshDefaultIndex()
{
    painter->defaultIndex = (int) controller->defaultPresetIndex;
    markNeedsRedraw();
}

void XQVPresetElement::mouseDown (const MouseEvent& e) { mouseSignal (preset.uuid.toStdString(), e, false); }
void XQVPresetElement::mouseDrag (const MouseEvent& e) { mouseSignal (preset.uuid.toStdString(), e, false); }
// Only the release passes true; press and drag look alike to the receiver except for the event
// itself.
void XQVPresetElement::mouseUp (const MouseEvent& e) { mouseSignal (preset.uuid.toStdString(), e, true); }
}
