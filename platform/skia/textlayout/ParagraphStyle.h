#pragma once

#include "platform/skia/SkString.h"
#include "platform/skia/textlayout/DartTypes.h"
#include "platform/skia/textlayout/TextStyle.h"

#include <limits>
#include <string>

namespace skia::textlayout
{
/** Paragraph-wide settings. With an ellipsis and no line limit the paragraph is
    one line, cut with the ellipsis where it is wider than the layout width; with
    a line limit, the last line allowed is cut that way. */
class ParagraphStyle
{
public:
    const TextStyle& getTextStyle() const noexcept { return textStyle; }
    void setTextStyle (const TextStyle& s) { textStyle = s; }

    TextAlign getTextAlign() const noexcept { return textAlign; }
    void setTextAlign (TextAlign a) { textAlign = a; }

    TextDirection getTextDirection() const noexcept { return textDirection; }
    void setTextDirection (TextDirection d) { textDirection = d; }

    size_t getMaxLines() const noexcept { return maxLines; }
    void setMaxLines (size_t n) { maxLines = n; }
    bool unlimited_lines() const noexcept { return maxLines == std::numeric_limits<size_t>::max(); }

    const SkString& getEllipsis() const noexcept { return ellipsis; }
    void setEllipsis (const SkString& e) { ellipsis = e; }
    void setEllipsis (const std::u16string& e);
    bool ellipsized() const noexcept { return ! ellipsis.isEmpty(); }

private:
    TextStyle textStyle;
    TextAlign textAlign = TextAlign::kStart;
    TextDirection textDirection = TextDirection::kLtr;
    size_t maxLines = std::numeric_limits<size_t>::max();
    SkString ellipsis;
};
}
