#pragma once

#include "platform/skia/SkFont.h"
#include "platform/skia/SkTextBlob.h"
#include "platform/skia/textlayout/DartTypes.h"
#include "platform/skia/textlayout/FontCollection.h"
#include "platform/skia/textlayout/ParagraphStyle.h"
#include "platform/skia/textlayout/TextStyle.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class SkCanvas;

namespace skia::textlayout
{
struct LineMetrics
{
    size_t fStartIndex = 0, fEndIndex = 0; // code points; end excludes trailing white space
    size_t fEndIncludingNewline = 0;
    bool fHardBreak = false;
    double fAscent = 0, fDescent = 0, fHeight = 0, fWidth = 0, fLeft = 0, fBaseline = 0;
    size_t fLineNumber = 0;
};

/** Styled text shaped once (HarfBuzz, with bidi, script and font fallback runs)
    and laid out into lines at a width: greedy wrapping at break opportunities
    (after spaces, after hyphens between letters, around ideographs; hard breaks
    at line feeds), alignment, ellipsis, a line limit. Character indices in the
    queries are code points of the UTF-8 text. Built by ParagraphBuilder; used
    by one thread at a time. */
class Paragraph
{
public:
    struct Block
    {
        size_t begin = 0, end = 0; // bytes
        TextStyle style;
    };

    Paragraph (std::string text, std::vector<Block> blocks, ParagraphStyle style, sk_sp<FontCollection> fonts);
    ~Paragraph();

    void layout (SkScalar width);
    /** Paints the laid-out lines with the top left corner at (x, y). */
    void paint (SkCanvas* canvas, SkScalar x, SkScalar y);

    SkScalar getMaxWidth() const noexcept { return maxWidth; }
    SkScalar getHeight() const noexcept { return height; }
    SkScalar getMinIntrinsicWidth() const noexcept { return minIntrinsicWidth; }
    SkScalar getMaxIntrinsicWidth() const noexcept { return maxIntrinsicWidth; }
    SkScalar getLongestLine() const noexcept { return longestLine; }
    SkScalar getAlphabeticBaseline() const noexcept { return alphabeticBaseline; }
    SkScalar getIdeographicBaseline() const noexcept { return ideographicBaseline; }
    bool didExceedMaxLines() const noexcept { return exceededMaxLines; }
    size_t lineNumber() const noexcept { return lines.size(); }
    void getLineMetrics (std::vector<LineMetrics>& metrics) const;

    /** Changes the alignment of the laid-out lines (no new layout needed). */
    void updateTextAlign (TextAlign align);

    /** Boxes, one per run piece, of the characters [start, end) on each line. */
    std::vector<TextBox> getRectsForRange (unsigned start, unsigned end, RectHeightStyle, RectWidthStyle) const;
    /** The caret position nearest to the point (relative to the paragraph's top left). */
    PositionWithAffinity getGlyphPositionAtCoordinate (SkScalar dx, SkScalar dy) const;
    /** The word (or run of spaces, or single other character) around the character. */
    SkRange<size_t> getWordBoundary (unsigned offset) const;

    /** One run of a laid-out line as visit() reports it. */
    struct VisitorInfo
    {
        const SkFont& font;
        SkPoint origin;
        SkScalar advanceX;
        int count;
        const SkGlyphID* glyphs;
        const SkPoint* positions;
    };
    using Visitor = std::function<void (int lineNumber, const VisitorInfo*)>;
    /** Calls the visitor for every run of every laid-out line, in visual order, with the
        glyphs it paints; then once per line with no info (the line's end). */
    void visit (const Visitor& visitor) const;

    /** The UTF-8 text laid out on a line, with the ellipsis if the line has one (for tests and diagnostics). */
    std::string lineText (size_t line) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    SkScalar maxWidth = 0, height = 0, minIntrinsicWidth = 0, maxIntrinsicWidth = 0, longestLine = 0;
    SkScalar alphabeticBaseline = 0, ideographicBaseline = 0;
    bool exceededMaxLines = false;

    struct Piece
    {
        size_t run = 0;                  // shaped run index; SIZE_MAX for the ellipsis
        std::vector<size_t> glyphs;      // indices into the run's glyphs, visual order
        SkScalar x = 0, width = 0;       // within the line, before alignment
        uint8_t level = 0;
    };

    struct Line
    {
        size_t start = 0, end = 0, visibleEnd = 0; // code points
        bool hardBreak = false;
        SkScalar top = 0, ascent = 0, descent = 0, leading = 0, width = 0;
        std::vector<Piece> pieces;
        std::string ellipsisText;
    };

    std::vector<Line> lines;
    TextAlign align;

    SkScalar lineOffset (const Line& line) const;
    void measureLine (Line& line) const;
    void buildPieces (Line& line, bool withEllipsis);
};
}
