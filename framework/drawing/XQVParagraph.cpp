/*
 * Builds styled paragraphs with Skia's paragraph module in fixed stages, and keeps a bounded table
 * of finished ones. A reset makes a fresh builder, added text goes into that builder, layout turns
 * it into a paragraph of a given width, and painting centres the result in an area. The remembered
 * width ties the stages together: new text clears it, so the next layout builds again and painting
 * before that throws. The cache runs all stages on a miss and hands out the stored object
 * afterwards.
 */
#include "framework/drawing/XQVParagraph.h"

#include "framework/drawing/XQVParagraphCache.h"

#include <cstring>
#include <stdexcept>

namespace juce
{
namespace
{
[[noreturn]] void notValid()
{
    throw std::runtime_error ("CVNChecked: value not valid");
}
}

void XQVParagraph::reset (bool ellipsis)
{
    laidOutWidth.reset();
    justification = 1;
    empty = true;
    skia::textlayout::ParagraphStyle style;
    if (ellipsis)
        style.setEllipsis (SkString ("\xE2\x80\xA6"));
    paragraph.reset();
    builder = skia::textlayout::ParagraphBuilder::make (style, sharedFontCollection());
}

void XQVParagraph::addText (std::string text, const XQVTextStyle& style)
{
    // Without an earlier reset there is no builder, and the text is dropped silently.
    if (builder == nullptr)
        return;
    skia::textlayout::TextStyle ts;
    // A font number outside the table falls back to family 0 instead of reading past it.
    const int id = style.font >= 0 && style.font < XQVFontCount ? style.font : 0;
    ts.setFontFamilies ({ fontFamilyNames[id] });
    ts.setColor (style.colour);
    ts.setFontSize (style.size);
    ts.addFontFeature (SkString ("tnum"), 1);
    justification = style.justification;
    builder->pushStyle (ts);
    builder->addText (text.c_str()); // up to the first NUL byte
    builder->pop();
    laidOutWidth.reset();
    empty = false;
}

void XQVParagraph::layout (float width)
{
    if (empty || builder == nullptr || (laidOutWidth.has_value() && *laidOutWidth == width))
        return;
    laidOutWidth = width;
    paragraph = builder->Build();
    using skia::textlayout::TextAlign;
    // Alignment belongs to the whole paragraph, so the justification of the piece added last
    // decides it.
    paragraph->updateTextAlign (justification == 1 ? TextAlign::kCenter : justification == 2 ? TextAlign::kRight : TextAlign::kLeft);
    paragraph->layout (width);
}

float XQVParagraph::getLaidOutWidth() const
{
    if (! laidOutWidth.has_value())
        notValid();
    return *laidOutWidth;
}

void XQVParagraph::paint (SkCanvas* canvas, SkRect area)
{
    if (empty)
        return;
    if (paragraph == nullptr)
    {
        // Text that was added after the last layout (or never laid out) has no width to centre by.
        if (! laidOutWidth.has_value())
            notValid();
        return;
    }
    const float w = getLaidOutWidth();
    // Centring uses the layout width, not the width of the text: an area from 0 to 100 with a
    // layout width of 40 starts at 50 - 20 = 30.
    const float x = area.fLeft + (area.fRight - area.fLeft) / 2 - w / 2 + offsetX;
    const float y = area.fTop + (area.fBottom - area.fTop) / 2 - paragraph->getHeight() / 2 + offsetY;
    paragraph->paint (canvas, x, y);
}

XQVParagraphCache::XQVParagraphCache (int c) : capacity (c)
{
}

XQVParagraph& XQVParagraphCache::get (const std::string& text, const XQVTextStyle& style)
{
    Key key { text, style };
    if (auto it = entries.find (key); it != entries.end())
        return it->second;
    // Room is made before inserting, so the table ends at capacity at most; a capacity of 0 or
    // less still holds the newest entry.
    while (! order.empty() && (int) order.size() >= capacity)
    {
        entries.erase (order.front());
        order.pop_front();
    }
    auto [it, inserted] = entries.try_emplace (key);
    if (inserted)
        order.push_back (key);
    auto& p = it->second;
    p.reset (false);
    p.addText (text, style);
    p.layout (300);
    return p;
}

XQVParagraph& XQVParagraphCache::get (const std::string& text, uint32_t colour)
{
    return get (text, XQVTextStyle (0, 14, colour, 0, 0xff111111, 0, {}));
}
}
