/*
 * Accumulates UTF-8 text alongside a list of styled byte ranges, and hands copies of both to a
 * Paragraph. Text takes the style on top of the stack at the moment it is added, so a style has to
 * be pushed before its text. Building leaves the accumulated state alone; Reset clears it but
 * keeps the paragraph style and the font collection.
 */
#include "platform/skia/textlayout/ParagraphBuilder.h"

#include "platform/skia/SkUTF.h"

#include <cstring>

namespace skia::textlayout
{
std::unique_ptr<ParagraphBuilder> ParagraphBuilder::make (const ParagraphStyle& style, sk_sp<FontCollection> fonts)
{
    return std::make_unique<ParagraphBuilder> (style, std::move (fonts));
}

ParagraphBuilder::ParagraphBuilder (const ParagraphStyle& style, sk_sp<FontCollection> fonts)
    : paragraphStyle (style), collection (std::move (fonts))
{
}

void ParagraphBuilder::pushStyle (const TextStyle& style)
{
    stack.push_back (style);
    lastPushed = style;
}

void ParagraphBuilder::pop()
{
    // An unmatched pop does nothing. lastPushed is not touched, so push, pop and Build without
    // text still use the pushed style.
    if (! stack.empty())
        stack.pop_back();
}

TextStyle ParagraphBuilder::peekStyle() const
{
    return stack.empty() ? paragraphStyle.getTextStyle() : stack.back();
}

void ParagraphBuilder::addText (const char* t)
{
    if (t != nullptr)
        addText (t, std::strlen (t));
}

void ParagraphBuilder::addText (const char* t, size_t length)
{
    if (t == nullptr || length == 0)
        return;
    // Offsets count bytes: a two-byte character added to an empty text gives the block [0, 2).
    const size_t begin = text.size();
    text.append (t, length);
    const auto style = peekStyle();
    blocks.push_back ({ begin, text.size(), style });
}

void ParagraphBuilder::addText (const std::u16string& t)
{
    std::string utf8;
    const auto* p = reinterpret_cast<const uint16_t*> (t.data());
    const auto* end = p + t.size();
    // NextUTF16 moves p past what it reads, which is what ends the loop.
    while (p < end)
        SkUTF::AppendUTF8 (utf8, SkUTF::NextUTF16 (&p, end));
    addText (utf8.data(), utf8.size());
}

std::unique_ptr<Paragraph> ParagraphBuilder::Build()
{
    auto fonts = collection != nullptr ? collection : sk_make_sp<FontCollection>();
    if (collection == nullptr)
        fonts->setDefaultFontManager (SkFontMgr::RefDefault());
    auto b = blocks;
    if (b.empty())
        b.push_back ({ 0, 0, lastPushed.has_value() ? *lastPushed : peekStyle() }); // an empty paragraph is as high as its last style
    return std::make_unique<Paragraph> (text, std::move (b), paragraphStyle, std::move (fonts));
}

void ParagraphBuilder::Reset()
{
    text.clear();
    blocks.clear();
    stack.clear();
    lastPushed.reset();
}
}
