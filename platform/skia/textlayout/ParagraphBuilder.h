#pragma once

#include "platform/skia/textlayout/FontCollection.h"
#include "platform/skia/textlayout/Paragraph.h"
#include "platform/skia/textlayout/ParagraphStyle.h"
#include "platform/skia/textlayout/TextStyle.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace skia::textlayout
{
/** Collects styled text for one Paragraph: pushStyle / addText / pop. */
class ParagraphBuilder
{
public:
    static std::unique_ptr<ParagraphBuilder> make (const ParagraphStyle& style, sk_sp<FontCollection> fonts);

    ParagraphBuilder (const ParagraphStyle& style, sk_sp<FontCollection> fonts);

    void pushStyle (const TextStyle& style);
    void pop();
    TextStyle peekStyle() const;

    /** NUL-terminated UTF-8. */
    void addText (const char* text);
    void addText (const char* text, size_t length);
    void addText (const std::u16string& text);

    /** A paragraph of the text so far; the builder keeps its text for further builds. */
    std::unique_ptr<Paragraph> Build();
    void Reset();

private:
    ParagraphStyle paragraphStyle;
    sk_sp<FontCollection> collection;
    std::vector<TextStyle> stack;
    std::string text;
    std::vector<Paragraph::Block> blocks;
    std::optional<TextStyle> lastPushed;
};
}
