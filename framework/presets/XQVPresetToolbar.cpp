/*
 * Draws the preset browser's top band, showing either a message or the title "Presets". A new text
 * or a new size leads to layoutMessage, which prepares a finished paragraph and hands it to the
 * painter. Painting only loads that paragraph and does no layout of its own.
 */
#include "framework/presets/XQVPresetToolbar.h"

#include "framework/drawing/XQVColorPalette.h"
#include "framework/drawing/XQVTextDrawing.h"
#include "platform/skia/SkBlur.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkMaskFilter.h"
#include "platform/skia/SkPaint.h"

namespace juce
{
namespace
{
    constexpr uint32_t shadowColour = 0xbf000000;
    constexpr float shadowRadius = 5.0f;
    constexpr uint32_t secondColour = 0xff111111;
    constexpr float messageSize = 11.0f;
}

XQVPresetToolbar::Painter::Painter (Scaffold* owner) : PainterBase (owner, 0)
{
}

XQVPresetToolbar::Painter::~Painter() = default;

void XQVPresetToolbar::Painter::paint (SkCanvas* canvas)
{
    const float W = (float) scaffold->bounds.getWidth();
    const auto band = SkRect::MakeWH (W, (float) bandHeight);

    SkPaint shadow;
    shadow.setAntiAlias (true);
    shadow.setColor (shadowColour);
    shadow.setMaskFilter (SkMaskFilter::MakeBlur (kNormal_SkBlurStyle, SkBlurMask::ConvertRadiusToSigma (shadowRadius)));
    // Drawn first and slightly inset, so the band covers its middle and only the blurred rim shows
    // around it.
    canvas->drawRect (band.makeInset (2, 2), shadow);

    SkPaint fill;
    // Forces full opacity, turning 0x80202020 into 0xff202020; otherwise the shadow would show
    // through the band.
    fill.setColor (scaffold->findColour (toolbarColourId) | 0xff000000u);
    canvas->drawRect (band, fill);

    // Loaded once into a local, which keeps this paragraph alive for the whole branch even if
    // layoutMessage stores another meanwhile.
    if (const auto m = message.load(); m != nullptr && m->isLaidOut() && m->paragraph != nullptr)
    {
        const float y = ((float) bandHeight - m->paragraph->getHeight()) / 2;
        m->paragraph->paint (canvas, (float) messageLeft, y);
        return;
    }

    drawText (canvas, band, "Presets", XQVTextStyle (2, 15.0f, scaffold->findColour (foregroundColourId), 1, secondColour, 0), 1);
}

//==============================================================================
XQVPresetToolbar::XQVPresetToolbar (std::shared_ptr<XQVPresetController> c)
    : controller (std::move (c)), painter (std::make_shared<Painter> (getScaffold().get()))
{
    setPainter (painter);
    setInterceptsMouseClicks (false, false);
}

XQVPresetToolbar::~XQVPresetToolbar() = default;

void XQVPresetToolbar::setMessage (const String& text)
{
    if (text == messageText)
        return;
    messageText = text;
    layoutMessage();
}

void XQVPresetToolbar::resized()
{
    layoutMessage();
}

void XQVPresetToolbar::layoutMessage()
{
    const int width = getWidth() - messageLeft - messageRight;
    // Without text or without room between the margins, the stored paragraph is cleared and the
    // title is painted again.
    if (messageText.isEmpty() || width <= 0)
    {
        painter->message.store (nullptr);
        markNeedsRedraw();
        return;
    }

    // Two lines at most, the rest cut with an ellipsis.
    skia::textlayout::ParagraphStyle style;
    style.setEllipsis (SkString ("\xE2\x80\xA6"));
    style.setMaxLines (2);
    // A new paragraph is built each time and stored only once laid out, so the one the painter may
    // be using is not altered.
    auto p = std::make_shared<XQVParagraph>();
    p->reset (false);
    p->builder = skia::textlayout::ParagraphBuilder::make (style, sharedFontCollection());
    p->addText (messageText.toStdString(), XQVTextStyle (1, messageSize, findColour (foregroundColourId), 0, secondColour, 0));
    p->layout ((float) width);
    painter->message.store (std::move (p));
    markNeedsRedraw();
}
}
