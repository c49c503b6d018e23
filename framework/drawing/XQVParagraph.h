#pragma once

#include "framework/drawing/XQVTextStyle.h"

#include "platform/skia/SkRect.h"
#include "platform/skia/textlayout/Paragraph.h"
#include "platform/skia/textlayout/ParagraphBuilder.h"

#include <memory>
#include <optional>
#include <string>

class SkCanvas;

namespace juce
{
/** One paragraph of styled pieces on the graphics library's paragraph module:
    reset, add text in styles, lay out at a width, paint centred in an area.
    Users read getHeight / getLongestLine (and the text queries) from paragraph.
    Used by one thread at a time. */
class XQVParagraph
{
public:
    XQVParagraph() = default;
    XQVParagraph (XQVParagraph&&) noexcept = default;
    XQVParagraph& operator= (XQVParagraph&&) noexcept = default;

    /** Starts a new, empty paragraph; with ellipsis, one line cut with "…". */
    void reset (bool ellipsis);
    /** Appends the text (UTF-8, up to a NUL byte) in the style's family, size
        and colour with tabular figures; takes the style's justification. */
    void addText (std::string text, const XQVTextStyle& style);
    /** The same as addText, under the name the widgets use. */
    void setText (std::string text, const XQVTextStyle& style) { addText (std::move (text), style); }
    /** Builds and lays out, unless already laid out at exactly this width. */
    void layout (float width);
    /** Paints the laid-out paragraph centred in the area. Throws
        std::runtime_error "CVNChecked: value not valid" when text was added but
        never laid out. */
    void paint (SkCanvas* canvas, SkRect area);

    /** The laid-out width; throws "CVNChecked: value not valid" when not laid out. */
    float getLaidOutWidth() const;
    bool isLaidOut() const noexcept { return laidOutWidth.has_value(); }
    bool isEmpty() const noexcept { return empty; }
    int getJustification() const noexcept { return justification; }

    std::unique_ptr<skia::textlayout::Paragraph> paragraph;
    std::unique_ptr<skia::textlayout::ParagraphBuilder> builder;
    float offsetX = 0, offsetY = 0;

private:
    std::optional<float> laidOutWidth;
    int justification = 1;
    bool empty = true;
};
}
