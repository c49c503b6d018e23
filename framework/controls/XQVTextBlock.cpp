/*
 * Collects styled runs into a paragraph, lays it out, sizes the block to the result and passes the
 * paragraph to the painter. The handover leaves the block's own pointer null, so the next addText
 * starts a fresh paragraph while the painter goes on showing the old one. The style must be set
 * before the text it applies to, and layout comes last.
 */
#include "framework/controls/XQVTextBlock.h"

#include "platform/skia/SkCanvas.h"

namespace juce
{
XQVTextBlock::Painter::Painter (Scaffold* owner) : PainterBase (owner, 0)
{
}

XQVTextBlock::Painter::~Painter() = default;

void XQVTextBlock::Painter::paint (SkCanvas* canvas)
{
    if (const auto p = paragraph.load(); p != nullptr && p->isLaidOut() && p->paragraph != nullptr)
        p->paragraph->paint (canvas, 0, 0);
}

//==============================================================================
XQVTextBlock::XQVTextBlock() : painter (std::make_shared<Painter> (getScaffold().get()))
{
    setPainter (painter);
}

XQVTextBlock::~XQVTextBlock() = default;

void XQVTextBlock::ensureParagraph()
{
    if (paragraph == nullptr)
        paragraph = std::make_shared<XQVParagraph>();
    paragraph->reset (false);
    text.clear();
}

void XQVTextBlock::setTextStyle (const XQVTextStyle& s)
{
    style = s;
}

void XQVTextBlock::addText (const std::string& t)
{
    if (paragraph == nullptr || paragraph->isEmpty())
        ensureParagraph();
    paragraph->setText (t, style);
    text += t;
}

std::string XQVTextBlock::joinLines (const std::vector<std::string>& lines)
{
    std::string joined;
    for (const auto& line : lines)
    {
        joined += line;
        // The lines "a", "b\n" and "c" join to "a b\nc "; an empty line adds one space.
        if (line.empty() || line.back() != '\n')
            joined += ' ';
    }
    return joined;
}

void XQVTextBlock::addLines (const std::vector<std::string>& lines)
{
    addText (joinLines (lines));
}

void XQVTextBlock::layoutAndSetBounds (float x, float y, float width, float marginX, float marginY)
{
    if (paragraph == nullptr || paragraph->isEmpty())
        return;
    // With width 200 and marginX 10 the text wraps at 190, yet the block stays 200 wide.
    paragraph->layout (width - marginX);
    const float height = paragraph->paragraph != nullptr ? paragraph->paragraph->getHeight() : 0.0f;
    setBounds ((int) x, (int) y, (int) width, (int) (height + marginY));
    // Moved, not shared, so that a later fill cannot change what the render thread is painting.
    painter->paragraph.store (std::move (paragraph));
    paragraph.reset();
    markNeedsRedraw();
}
}
