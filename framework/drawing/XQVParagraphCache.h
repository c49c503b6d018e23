#pragma once

#include "framework/drawing/XQVParagraph.h"

#include <deque>
#include <map>
#include <string>
#include <utility>

namespace juce
{
/** A bounded set of laid-out paragraphs keyed by text and style (font, size,
    colour, justification), evicted first in, first out. A returned paragraph
    stays valid until its key is evicted. One thread. */
class XQVParagraphCache
{
public:
    using Key = std::pair<std::string, XQVTextStyle>;

    explicit XQVParagraphCache (int capacity);

    /** The cached paragraph of the text in the style, laid out at width 300. */
    XQVParagraph& get (const std::string& text, const XQVTextStyle& style);
    /** In XQVTextRegular, 14 px, left-justified. */
    XQVParagraph& get (const std::string& text, uint32_t colour);

    size_t size() const noexcept { return entries.size(); }
    bool contains (const std::string& text, const XQVTextStyle& style) const { return entries.count ({ text, style }) != 0; }

private:
    struct KeyLess
    {
        bool operator() (const Key& a, const Key& b) const
        {
            if (const int c = a.first.compare (b.first); c != 0)
                return c < 0;
            return (a.second <=> b.second) < 0;
        }
    };

    int capacity;
    std::deque<Key> order;
    std::map<Key, XQVParagraph, KeyLess> entries;
};
}
