/*
 * Shapes a styled text once, then breaks it into lines for a given width and answers questions
 * about the result. Impl::shape cuts the text into runs and records an advance for each code
 * point; layout uses those advances to choose line ends, and buildPieces turns each line into
 * slices of runs in visual order. Painting, visiting, range boxes and hit testing all read those
 * lines, so they need a layout call first. Positions are code point indices, while the style
 * blocks and the shaper work in bytes; the decoded text's offsets link the two.
 */
#include "platform/skia/textlayout/Paragraph.h"

#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkPaint.h"
#include "platform/skia/SkTextAnalysis.h"

#include <hb.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace skia::textlayout
{
namespace
{
// One glyph as shaped. The offsets are in canvas direction, y down, and ch is an index into the
// paragraph's code points, or SIZE_MAX for a glyph of an ellipsis, which stands for no text.
struct ShapedGlyph
{
    SkGlyphID id = 0;
    SkScalar penX = 0;    // pen position within the run, visual order
    SkScalar advance = 0;
    SkScalar offsetX = 0, offsetY = 0;
    size_t ch = 0;        // first code point of the glyph's cluster
};

// A stretch of text with one typeface, style block, bidi level and script, which is what a single
// shaping call can handle. The range is half-open; an ellipsis run leaves it at 0, 0. An odd level
// means right to left.
struct Run
{
    SkFont font;
    SkColor color = 0xFF000000;
    uint8_t level = 0;
    size_t charBegin = 0, charEnd = 0;
    std::vector<ShapedGlyph> glyphs;
    SkFontMetrics metrics;
};

hb_tag_t tagOf (const SkString& name)
{
    return hb_tag_from_string (name.c_str(), (int) name.size());
}

// Adds the glyphs of one byte range to the run. A run without a typeface, or an empty range, gets
// no glyphs and so takes up no width.
void shapeInto (Run& run, const std::string& text, size_t byteBegin, size_t byteEnd, hb_script_t script,
                const TextStyle& style, const SkTextAnalysis::Text& decoded)
{
    const auto* tf = run.font.getTypefaceOrDefault();
    if (tf == nullptr || tf->harfBuzzFont() == nullptr || byteEnd <= byteBegin)
        return;
    hb_buffer_t* buffer = hb_buffer_create();
    // The whole text is passed with the range marked inside it, so HarfBuzz sees the neighbouring
    // characters as context. Cluster values therefore count bytes from the start of the text, not
    // of the range.
    hb_buffer_add_utf8 (buffer, text.data(), (int) text.size(), (unsigned) byteBegin, (int) (byteEnd - byteBegin));
    hb_buffer_set_direction (buffer, (run.level & 1) != 0 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script (buffer, script);
    hb_buffer_set_language (buffer, hb_language_from_string (style.getLocale().isEmpty() ? "en" : style.getLocale().c_str(), -1));
    // Clusters stay in order along the run, and marks are not merged into their base up front; a
    // ligature still gives one cluster for several characters.
    hb_buffer_set_cluster_level (buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    std::vector<hb_feature_t> features;
    for (const auto& f : style.getFontFeatures())
        features.push_back ({ tagOf (f.fName), (uint32_t) f.fValue, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END });
    hb_shape (tf->harfBuzzFont(), buffer, features.data(), (unsigned) features.size());

    unsigned count = 0;
    const auto* infos = hb_buffer_get_glyph_infos (buffer, &count);
    const auto* pos = hb_buffer_get_glyph_positions (buffer, &count);
    // The HarfBuzz font is scaled to font units. At size 20 with 1000 units per em, an advance of
    // 500 becomes 10, plus the letter spacing.
    const float scale = run.font.getSize() / tf->unitMetrics().unitsPerEm;
    const float spacing = style.getLetterSpacing();
    SkScalar pen = 0;
    for (unsigned i = 0; i < count; ++i)
    {
        ShapedGlyph g;
        g.id = (SkGlyphID) infos[i].codepoint;
        g.penX = pen;
        g.advance = (float) pos[i].x_advance * scale + spacing;
        g.offsetX = (float) pos[i].x_offset * scale;
        // HarfBuzz measures y upwards and the canvas downwards, hence the sign.
        g.offsetY = -(float) pos[i].y_offset * scale;
        g.ch = decoded.charAtByte (infos[i].cluster);
        pen += g.advance;
        run.glyphs.push_back (g);
    }
    hb_buffer_destroy (buffer);
}
}

// Everything that does not depend on the width, apart from the ellipsis runs that layout appends
// to runs. Being held by pointer, it can also be filled in by const methods such as
// getWordBoundary.
struct Paragraph::Impl
{
    std::string text;
    SkTextAnalysis::Text decoded;
    std::vector<Block> blocks;
    ParagraphStyle style;
    sk_sp<FontCollection> fonts;

    bool shaped = false;
    uint8_t baseLevel = 0;
    std::vector<Run> runs;
    // Runs from this index on belong to an ellipsis and are dropped by the next layout.
    size_t shapedRunCount = 0;
    std::vector<SkScalar> advance;    // per code point (a cluster's advance on its first code point)
    std::vector<bool> clusterStart;   // per code point
    std::vector<size_t> runOf;        // per code point
    // Metrics of the first block's font, for lines that have no run to take them from.
    SkFontMetrics emptyMetrics;

    SkFont fontFor (const TextStyle& s, sk_sp<SkTypeface> tf) const
    {
        SkFont f (std::move (tf), s.getFontSize());
        f.setEdging (SkFont::Edging::kAntiAlias);
        f.setHinting (SkFontHinting::kNone);
        f.setSubpixel (true);
        return f;
    }

    // Block ranges are half-open and in bytes. A byte outside all of them falls to the last block.
    size_t blockOfByte (size_t byte) const
    {
        for (size_t b = 0; b < blocks.size(); ++b)
            if (byte >= blocks[b].begin && byte < blocks[b].end)
                return b;
        return blocks.empty() ? 0 : blocks.size() - 1;
    }

    // Chooses a typeface for each code point, cuts the text into runs where anything relevant
    // changes, shapes each run and stores the advances by code point. It does not use the width,
    // so one pass serves all later layouts.
    void shape()
    {
        shaped = true;
        decoded = SkTextAnalysis::decode (text.data(), text.size());
        const size_t n = decoded.chars.size();
        const auto levels = SkTextAnalysis::bidiLevels (decoded.chars, style.getTextDirection() == TextDirection::kRtl ? 1 : 0, &baseLevel);
        const auto scripts = SkTextAnalysis::scripts (decoded.chars, HB_SCRIPT_COMMON);

        // Typefaces per block, then per code point with fallback for missing glyphs.
        std::vector<std::vector<sk_sp<SkTypeface>>> blockFaces;
        for (const auto& b : blocks)
            blockFaces.push_back (fonts->findTypefaces (b.style.getFontFamilies(), b.style.getFontStyle()));
        {
            const auto& faces = blockFaces.empty() ? std::vector<sk_sp<SkTypeface>>() : blockFaces[0];
            const SkFont f = fontFor (blocks.empty() ? TextStyle() : blocks[0].style, faces.empty() ? nullptr : faces[0]);
            f.getMetrics (&emptyMetrics);
        }
        std::vector<sk_sp<SkTypeface>> fallbacks;
        // Raw pointers are enough here, as blockFaces and fallbacks hold the references until the
        // runs have taken their own.
        std::vector<SkTypeface*> faceOf (n, nullptr);
        std::vector<size_t> blockOf (n, 0);
        for (size_t i = 0; i < n; ++i)
        {
            const SkUnichar c = decoded.chars[i];
            blockOf[i] = blockOfByte (decoded.offsets[i]);
            const auto& faces = blockFaces[blockOf[i]];
            SkTypeface* chosen = nullptr;
            // Marks, spaces and line breaks keep the typeface of the character before them, so
            // that they neither split a run nor separate a mark from its base. This holds only
            // inside one style block.
            const bool follows = i > 0 && blockOf[i - 1] == blockOf[i]
                              && (SkTextAnalysis::isMark (c) || SkTextAnalysis::isWhitespace (c) || SkTextAnalysis::isLineBreak (c));
            if (follows)
                chosen = faceOf[i - 1];
            for (size_t f = 0; chosen == nullptr && f < faces.size(); ++f)
                if (faces[f]->unicharToGlyph (c) != 0)
                    chosen = faces[f].get();
            // Typefaces already fetched for earlier characters are tried before the collection is
            // asked again.
            for (size_t f = 0; chosen == nullptr && f < fallbacks.size(); ++f)
                if (fallbacks[f]->unicharToGlyph (c) != 0)
                    chosen = fallbacks[f].get();
            // Control characters below 0x20 do not trigger a fallback search.
            if (chosen == nullptr && c >= 0x20 && ! SkTextAnalysis::isLineBreak (c))
                if (auto tf = fonts->defaultFallback (c, blocks[blockOf[i]].style.getFontStyle(), blocks[blockOf[i]].style.getLocale()))
                {
                    fallbacks.push_back (tf);
                    chosen = tf.get();
                }
            // With no glyph anywhere, the block's first typeface is used and shows its
            // missing-glyph shape.
            if (chosen == nullptr && ! faces.empty())
                chosen = faces[0].get();
            faceOf[i] = chosen;
        }

        advance.assign (n, 0);
        clusterStart.assign (n, false);
        runOf.assign (n, 0);
        for (size_t i = 0; i < n;)
        {
            size_t j = i + 1;
            // Hard breaks end a run, so each line's runs are whole or split only at break points.
            while (j < n && faceOf[j] == faceOf[i] && blockOf[j] == blockOf[i] && levels[j] == levels[i] && scripts[j] == scripts[i]
                   && ! SkTextAnalysis::isLineBreak (decoded.chars[j - 1]) && ! SkTextAnalysis::isLineBreak (decoded.chars[j]))
                ++j;
            Run run;
            const auto& bs = blocks[blockOf[i]].style;
            // The run takes its own reference through its font, since the local vectors end with
            // this method.
            sk_sp<SkTypeface> tf = faceOf[i] != nullptr ? sk_ref_sp (faceOf[i]) : nullptr;
            run.font = fontFor (bs, tf);
            run.color = bs.getColor();
            run.level = levels[i];
            run.charBegin = i;
            run.charEnd = j;
            run.font.getMetrics (&run.metrics);
            const size_t byteEnd = j < n ? decoded.offsets[j] : text.size();
            // A line break sits in a run of its own that has metrics but no glyphs, so it adds no
            // width yet still gives a blank line its height.
            if (! SkTextAnalysis::isLineBreak (decoded.chars[i]))
                shapeInto (run, text, decoded.offsets[i], byteEnd, scripts[i], bs, decoded);
            // The whole width of a cluster goes to its first code point. A ligature of three
            // characters that is 18 wide gives advances 18, 0, 0 and cluster starts true, false,
            // false.
            for (const auto& g : run.glyphs)
                if (g.ch < n)
                {
                    advance[g.ch] += g.advance;
                    clusterStart[g.ch] = true;
                }
            for (size_t k = i; k < j; ++k)
                runOf[k] = runs.size();
            runs.push_back (std::move (run));
            i = j;
        }
        // Line breaks and the first character of each run count as cluster starts even when no
        // glyph names them, so walking back to a cluster start cannot cross into another run.
        for (size_t i = 0; i < n; ++i)
            if (SkTextAnalysis::isLineBreak (decoded.chars[i]) || (i > 0 && runOf[i] != runOf[i - 1]))
                clusterStart[i] = true;
        if (n > 0)
            clusterStart[0] = true;
        shapedRunCount = runs.size();
    }

    SkScalar width (size_t s, size_t e) const
    {
        SkScalar w = 0;
        for (size_t i = s; i < e && i < advance.size(); ++i)
            w += advance[i];
        return w;
    }

    // Steps back over spaces and breaks at the end of [s, e). A range of nothing else comes back
    // as s, which makes an empty line.
    size_t trimTrailing (size_t s, size_t e) const
    {
        while (e > s && (SkTextAnalysis::isWhitespace (decoded.chars[e - 1]) || SkTextAnalysis::isLineBreak (decoded.chars[e - 1])))
            --e;
        return e;
    }
};

// Only stores its input; shaping waits for the first layout or word query. The alignment is read
// in the initialiser, before style is moved from.
Paragraph::Paragraph (std::string text, std::vector<Block> blocks, ParagraphStyle style, sk_sp<FontCollection> fonts)
    : impl (std::make_unique<Impl>()), align (style.getTextAlign())
{
    impl->text = std::move (text);
    impl->blocks = std::move (blocks);
    impl->style = std::move (style);
    impl->fonts = std::move (fonts);
}

Paragraph::~Paragraph() = default;

// Needs no new layout, because lineOffset reads the alignment each time a position is asked for.
void Paragraph::updateTextAlign (TextAlign a)
{
    align = a;
}

SkScalar Paragraph::lineOffset (const Line& line) const
{
    if (! std::isfinite (maxWidth))
        return 0;
    const bool rtl = impl->baseLevel != 0;
    TextAlign a = align;
    if (a == TextAlign::kStart || a == TextAlign::kJustify)
        a = rtl ? TextAlign::kRight : TextAlign::kLeft;
    else if (a == TextAlign::kEnd)
        a = rtl ? TextAlign::kLeft : TextAlign::kRight;
    if (a == TextAlign::kRight)
        return maxWidth - line.width;
    if (a == TextAlign::kCenter)
        return (maxWidth - line.width) / 2;
    return 0;
}

// Ascents are negative, so the smallest is the tallest: -9 and -12 give -12. Without pieces, the
// run at the line's start supplies the metrics, and past the end of the text the first block's
// font does.
void Paragraph::measureLine (Line& line) const
{
    line.ascent = impl->emptyMetrics.fAscent;
    line.descent = impl->emptyMetrics.fDescent;
    line.leading = impl->emptyMetrics.fLeading;
    bool first = true;
    for (const auto& p : line.pieces)
    {
        const auto& m = impl->runs[p.run].metrics;
        line.ascent = first ? m.fAscent : std::min (line.ascent, m.fAscent);
        line.descent = first ? m.fDescent : std::max (line.descent, m.fDescent);
        line.leading = first ? m.fLeading : std::max (line.leading, m.fLeading);
        first = false;
    }
    if (first && line.start < impl->runOf.size())
    {
        const auto& m = impl->runs[impl->runOf[line.start]].metrics;
        line.ascent = m.fAscent;
        line.descent = m.fDescent;
        line.leading = m.fLeading;
    }
}

// Fills the line's pieces, width and metrics from start and visibleEnd, which must be set
// beforehand while pieces is still empty. With an ellipsis it also appends a run to the shared
// list, so a caller that only measures must cut the list back.
void Paragraph::buildPieces (Line& line, bool withEllipsis)
{
    auto& runs = impl->runs;
    // Stops at shapedRunCount, as an ellipsis run has no place in the text.
    for (size_t r = 0; r < impl->shapedRunCount; ++r)
    {
        const auto& run = runs[r];
        if (run.charEnd <= line.start || run.charBegin >= line.visibleEnd)
            continue;
        Piece piece;
        piece.run = r;
        piece.level = run.level;
        for (size_t g = 0; g < run.glyphs.size(); ++g)
            if (run.glyphs[g].ch >= line.start && run.glyphs[g].ch < line.visibleEnd)
            {
                piece.glyphs.push_back (g);
                piece.width += run.glyphs[g].advance;
            }
        // Runs without glyphs, such as those of line breaks, make no piece.
        if (! piece.glyphs.empty())
            line.pieces.push_back (std::move (piece));
    }
    if (withEllipsis && ! impl->style.getEllipsis().isEmpty())
    {
        // The pieces are still in text order here, so back() is the last one in the text and not
        // the rightmost. An empty line borrows from the run at its start, and an empty text has
        // none to borrow from.
        const size_t sourceRun = line.pieces.empty() ? (impl->runOf.empty() ? SIZE_MAX : impl->runOf[std::min (line.start, impl->runOf.size() - 1)])
                                                     : line.pieces.back().run;
        Run e;
        const auto& ellipsis = impl->style.getEllipsis().toStdString();
        const auto decoded = SkTextAnalysis::decode (ellipsis.data(), ellipsis.size());
        TextStyle ts = impl->blocks.empty() ? TextStyle() : impl->blocks.back().style;
        if (sourceRun != SIZE_MAX)
        {
            e.font = runs[sourceRun].font;
            e.color = runs[sourceRun].color;
            e.metrics = runs[sourceRun].metrics;
            ts = impl->blocks[impl->blockOfByte (impl->decoded.offsets[runs[sourceRun].charBegin])].style;
        }
        // The base level makes the ellipsis follow the paragraph's direction and not that of the
        // text it comes after.
        e.level = impl->baseLevel;
        shapeInto (e, ellipsis, 0, ellipsis.size(), HB_SCRIPT_COMMON, ts, decoded);
        // Marks the glyphs as standing for no text, so that hit testing and range boxes pass over
        // them.
        for (auto& g : e.glyphs)
            g.ch = SIZE_MAX;
        Piece piece;
        piece.run = runs.size();
        piece.level = e.level;
        for (size_t g = 0; g < e.glyphs.size(); ++g)
        {
            piece.glyphs.push_back (g);
            piece.width += e.glyphs[g].advance;
        }
        runs.push_back (std::move (e));
        line.pieces.push_back (std::move (piece));
        line.ellipsisText = ellipsis;
    }
    std::vector<uint8_t> levels;
    for (const auto& p : line.pieces)
        levels.push_back (p.level);
    // Levels are reordered line by line, since the visual order depends on which pieces share a
    // line. From here on, x runs from the left edge of the line.
    const auto order = SkTextAnalysis::visualOrder (levels);
    std::vector<Piece> visual;
    SkScalar x = 0;
    for (size_t i : order)
    {
        visual.push_back (std::move (line.pieces[i]));
        visual.back().x = x;
        x += visual.back().width;
    }
    line.pieces = std::move (visual);
    line.width = x;
    measureLine (line);
}

// Breaks the shaped text into lines for a width, adds an ellipsis where the style asks for one,
// then stacks the lines and computes the paragraph's measures. It can be called again with another
// width, and the shaping is kept.
void Paragraph::layout (SkScalar width)
{
    if (! impl->shaped)
        impl->shape();
    // Removes the ellipsis run of an earlier layout, so that the list does not grow with each
    // call.
    impl->runs.resize (impl->shapedRunCount);
    lines.clear();
    maxWidth = std::isnan (width) ? std::numeric_limits<SkScalar>::infinity() : width;
    exceededMaxLines = false;

    const auto& chars = impl->decoded.chars;
    const size_t n = chars.size();
    const auto& style = impl->style;
    // An ellipsis without a line limit means one line that is cut instead of wrapped.
    const bool singleLine = style.ellipsized() && style.unlimited_lines();
    const size_t maxLines = singleLine ? 1 : std::max<size_t> (style.getMaxLines(), 1);
    // The small allowance keeps rounding from wrapping text that was laid out at exactly its own
    // width.
    const SkScalar limit = maxWidth + 0.001f;

    size_t s = 0;
    for (;;)
    {
        if (lines.size() >= maxLines)
        {
            exceededMaxLines = s < n;
            break;
        }
        // Takes characters until a hard break, the width or the end of the text stops it,
        // remembering the last place where a break is allowed.
        SkScalar w = 0;
        size_t lastBreak = SIZE_MAX;
        size_t i = s;
        bool hard = false;
        for (; i < n; ++i)
        {
            const SkUnichar c = chars[i];
            if (SkTextAnalysis::isLineBreak (c))
            {
                hard = true;
                break;
            }
            if (i > s && SkTextAnalysis::breakAllowedBefore (chars, i))
                lastBreak = i;
            const SkScalar next = w + impl->advance[i];
            // Spaces may run past the edge, so a space that does not fit does not start the next
            // line. The test on i > s lets the first character in however narrow the width, which
            // keeps the outer loop moving.
            if (next > limit && i > s && ! SkTextAnalysis::isWhitespace (c) && ! singleLine)
                break;
            w = next;
        }
        size_t e = i, next = i;
        if (hard)
        {
            next = i + 1;
            // A carriage return and line feed together end one line, not two.
            if (chars[i] == '\r' && next < n && chars[next] == '\n')
                ++next;
        }
        else if (i < n)
        {
            // Breaks at the last allowed place; a word wider than the line is cut instead, moving
            // back to a cluster start so that a ligature is not split. The line keeps at least one
            // code point.
            if (lastBreak != SIZE_MAX && lastBreak > s)
                e = lastBreak;
            else
                while (e > s + 1 && ! impl->clusterStart[e])
                    --e;
            next = e;
        }

        Line line;
        line.start = s;
        line.end = e;
        line.hardBreak = hard;
        // Trailing spaces belong to the line's range but not to what is drawn or measured, so they
        // do not shift right-aligned or centred text.
        line.visibleEnd = impl->trimTrailing (s, e);
        const bool lastAllowed = lines.size() + 1 == maxLines;
        // A hard break at the very end also counts as more text, since it would open another,
        // empty line.
        const bool moreText = next < n || (hard && next == n && ! singleLine);
        bool ellipsis = false;
        if (style.ellipsized() && (singleLine || lastAllowed))
        {
            const bool tooWide = std::isfinite (maxWidth) && impl->width (s, line.visibleEnd) > limit;
            // The ellipsis is due when the visible text is too wide, when text remains after the
            // last permitted line, or when a hard break cuts a single-line paragraph short.
            if (tooWide || (moreText && lastAllowed && ! singleLine) || (singleLine && next < n))
            {
                ellipsis = true;
                // Measure the ellipsis in the font of the line's last piece.
                Line probe;
                probe.start = s;
                probe.visibleEnd = line.visibleEnd;
                buildPieces (probe, true);
                // The probe holds the text and the ellipsis together, so taking away the text's
                // width leaves that of the ellipsis.
                const SkScalar ellipsisWidth = probe.pieces.empty() ? 0 : probe.width - impl->width (s, line.visibleEnd);
                // The probe's ellipsis run is dropped here, because the final buildPieces adds its
                // own.
                impl->runs.resize (impl->shapedRunCount);
                // Gives up whole clusters until text and ellipsis fit. With a width of 100 and an
                // ellipsis of 12, the text must shrink to 88. It may shrink to nothing, leaving
                // the ellipsis alone.
                while (line.visibleEnd > s && impl->width (s, line.visibleEnd) + ellipsisWidth > limit)
                {
                    --line.visibleEnd;
                    while (line.visibleEnd > s && ! impl->clusterStart[line.visibleEnd])
                        --line.visibleEnd;
                }
                // Trimmed again, as the cut may have left a space in front of the ellipsis.
                line.visibleEnd = impl->trimTrailing (s, line.visibleEnd);
            }
        }
        buildPieces (line, ellipsis);
        lines.push_back (std::move (line));
        if (singleLine)
        {
            exceededMaxLines = next < n || ellipsis;
            break;
        }
        s = next;
        // Stops at the end of the text, except after a final hard break, which the next branch
        // handles.
        if (s >= n && ! (hard && s == n))
            break;
        if (s >= n && hard)
        {
            // A final line feed starts one more, empty line.
            if (lines.size() < maxLines)
            {
                Line empty;
                empty.start = empty.end = empty.visibleEnd = n;
                measureLine (empty);
                lines.push_back (std::move (empty));
            }
            break;
        }
    }
    if (lines.empty())
    {
        Line empty;
        measureLine (empty);
        lines.push_back (std::move (empty));
    }

    SkScalar top = 0;
    longestLine = 0;
    // Stacks the lines from the top. An ascent of -9, a descent of 3 and a leading of 2 give a
    // height of 14.
    for (auto& line : lines)
    {
        line.top = top;
        top += line.descent - line.ascent + line.leading;
        longestLine = std::max (longestLine, line.width);
    }
    height = top;
    // Half of the leading goes above the first line, so the metrics above put its baseline at 1 +
    // 9 = 10.
    alphabeticBaseline = lines.front().leading / 2 - lines.front().ascent;
    ideographicBaseline = alphabeticBaseline + lines.front().descent;

    // Intrinsic widths: the widest unbreakable piece, and each hard line unwrapped.
    minIntrinsicWidth = 0;
    maxIntrinsicWidth = 0;
    SkScalar word = 0, hardLine = 0;
    for (size_t i = 0; i < n; ++i)
    {
        if (SkTextAnalysis::isLineBreak (chars[i]))
        {
            maxIntrinsicWidth = std::max (maxIntrinsicWidth, hardLine);
            minIntrinsicWidth = std::max (minIntrinsicWidth, word);
            hardLine = word = 0;
            continue;
        }
        // Spaces count towards the unwrapped width but not towards a word. Two words 20 wide with
        // a space of 5 between them, and a break allowed after it, give a minimum of 20 and a
        // maximum of 45.
        if (SkTextAnalysis::breakAllowedBefore (chars, i))
        {
            minIntrinsicWidth = std::max (minIntrinsicWidth, word);
            word = 0;
        }
        if (! SkTextAnalysis::isWhitespace (chars[i]))
            word += impl->advance[i];
        hardLine += impl->advance[i];
    }
    // The text after the last hard break has not been counted yet.
    maxIntrinsicWidth = std::max (maxIntrinsicWidth, hardLine);
    minIntrinsicWidth = std::max (minIntrinsicWidth, word);
}

// Turns the ascent positive for the caller and leaves trailing spaces out of fEndIndex. The left
// edge follows the current alignment, so it can change without a new layout.
void Paragraph::getLineMetrics (std::vector<LineMetrics>& metrics) const
{
    metrics.clear();
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const auto& l = lines[i];
        LineMetrics m;
        m.fStartIndex = l.start;
        m.fEndIndex = l.visibleEnd;
        m.fEndIncludingNewline = l.end + (l.hardBreak ? 1 : 0);
        m.fHardBreak = l.hardBreak;
        m.fAscent = -l.ascent;
        m.fDescent = l.descent;
        m.fHeight = l.descent - l.ascent + l.leading;
        m.fWidth = l.width;
        m.fLeft = lineOffset (l);
        m.fBaseline = l.top + l.leading / 2 - l.ascent;
        m.fLineNumber = i;
        metrics.push_back (m);
    }
}

namespace
{
// The horizontal span of one code point, with x0 as its left edge in either direction.
struct CharExtent
{
    size_t ch;
    SkScalar x0, x1;
    bool rtl;
};
}

// Gives each code point of the listed pieces a horizontal span, sorted from left to right. Both
// hit testing and range boxes are built on it. Code points with no glyph, and those of the
// ellipsis, get none unless they share a cluster.
static std::vector<CharExtent> extentsOf (const std::vector<Run>& runs, const std::vector<bool>& clusterStart,
                                          const std::vector<size_t>& pieceRuns, const std::vector<std::vector<size_t>>& pieceGlyphs,
                                          const std::vector<SkScalar>& pieceX, SkScalar offset, size_t lineEnd)
{
    std::vector<CharExtent> out;
    for (size_t p = 0; p < pieceRuns.size(); ++p)
    {
        const auto& run = runs[pieceRuns[p]];
        const bool rtl = (run.level & 1) != 0;
        if (pieceGlyphs[p].empty())
            continue;
        // Pen positions count from the start of the run, while a piece may begin in the middle of
        // it. If its first glyph has a pen position of 80 and the piece lies at 0, a glyph at 95
        // lands at 15.
        const SkScalar base = offset + pieceX[p] - run.glyphs[pieceGlyphs[p].front()].penX;
        // Group glyphs by cluster; split a cluster's extent over its code points.
        for (size_t k = 0; k < pieceGlyphs[p].size();)
        {
            const auto& g = run.glyphs[pieceGlyphs[p][k]];
            if (g.ch == SIZE_MAX)
            {
                ++k;
                continue;
            }
            SkScalar x0 = base + g.penX, x1 = x0 + g.advance;
            size_t m = k + 1;
            while (m < pieceGlyphs[p].size() && run.glyphs[pieceGlyphs[p][m]].ch == g.ch)
                x1 += run.glyphs[pieceGlyphs[p][m++]].advance;
            size_t chEnd = g.ch + 1;
            // A cluster reaches to the next cluster start, but not past the visible end of the
            // line.
            while (chEnd < clusterStart.size() && chEnd < lineEnd && ! clusterStart[chEnd])
                ++chEnd;
            const size_t parts = chEnd - g.ch;
            const SkScalar w = (x1 - x0) / (SkScalar) parts;
            for (size_t c = 0; c < parts; ++c)
            {
                // A cluster of three code points that is 30 wide gives each of them 10. Right to
                // left, the first code point takes the rightmost slot.
                const size_t slot = rtl ? parts - 1 - c : c;
                out.push_back ({ g.ch + c, x0 + w * (SkScalar) slot, x0 + w * (SkScalar) (slot + 1), rtl });
            }
            k = m;
        }
    }
    // Right-to-left clusters emit their code points from right to left, so the list needs sorting
    // before it can be scanned by x.
    std::sort (out.begin(), out.end(), [] (const CharExtent& a, const CharExtent& b) { return a.x0 < b.x0; });
    return out;
}

// Returns at most one box for each piece, as high as the whole line and relative to the
// paragraph's origin. Text that changes direction within the range therefore gives several boxes.
// Code points outside the visible text add nothing.
std::vector<TextBox> Paragraph::getRectsForRange (unsigned start, unsigned end, RectHeightStyle, RectWidthStyle) const
{
    std::vector<TextBox> boxes;
    if (end <= start)
        return boxes;
    for (const auto& line : lines)
    {
        const SkScalar off = lineOffset (line);
        for (const auto& piece : line.pieces)
        {
            const std::vector<size_t> runsOne { piece.run };
            const std::vector<std::vector<size_t>> glyphsOne { piece.glyphs };
            const std::vector<SkScalar> xOne { piece.x };
            const auto extents = extentsOf (impl->runs, impl->clusterStart, runsOne, glyphsOne, xOne, off, line.visibleEnd);
            SkRect box = SkRect::MakeEmpty();
            bool any = false;
            for (const auto& e : extents)
                if (e.ch >= start && e.ch < end)
                {
                    const SkRect r = SkRect::MakeLTRB (e.x0, line.top, e.x1, line.top + line.descent - line.ascent + line.leading);
                    box = any ? SkRect::MakeLTRB (std::min (box.fLeft, r.fLeft), r.fTop, std::max (box.fRight, r.fRight), r.fBottom) : r;
                    any = true;
                }
            if (any)
                boxes.push_back ({ box, (piece.level & 1) != 0 ? TextDirection::kRtl : TextDirection::kLtr });
        }
    }
    return boxes;
}

// Finds the line by y, then the nearest edge of a character by x. Points above the text use the
// first line and points below it the last.
PositionWithAffinity Paragraph::getGlyphPositionAtCoordinate (SkScalar dx, SkScalar dy) const
{
    if (lines.empty())
        return {};
    const Line* line = &lines.back();
    for (const auto& l : lines)
        if (dy < l.top + l.descent - l.ascent + l.leading)
        {
            line = &l;
            break;
        }
    std::vector<size_t> runsAll;
    std::vector<std::vector<size_t>> glyphsAll;
    std::vector<SkScalar> xAll;
    for (const auto& p : line->pieces)
    {
        runsAll.push_back (p.run);
        glyphsAll.push_back (p.glyphs);
        xAll.push_back (p.x);
    }
    const auto extents = extentsOf (impl->runs, impl->clusterStart, runsAll, glyphsAll, xAll, lineOffset (*line), line->visibleEnd);
    // A blank line has no characters to compare with, so the caret goes to its start.
    if (extents.empty())
        return { (int32_t) line->start, kDownstream };
    const bool rtlLine = impl->baseLevel != 0;
    if (dx < extents.front().x0)
        return extents.front().rtl ? PositionWithAffinity { (int32_t) extents.front().ch + 1, kUpstream }
                                   : PositionWithAffinity { (int32_t) extents.front().ch, kDownstream };
    for (const auto& e : extents)
        if (dx < e.x1)
        {
            // For a character spanning 10 to 20, x = 13 is the left half and x = 16 the right.
            // Left to right, these mean before and after the character; right to left, the left
            // half is its far side, so the two swap.
            const bool before = dx < (e.x0 + e.x1) / 2;
            if (e.rtl)
                return before ? PositionWithAffinity { (int32_t) e.ch + 1, kUpstream } : PositionWithAffinity { (int32_t) e.ch, kDownstream };
            return before ? PositionWithAffinity { (int32_t) e.ch, kDownstream } : PositionWithAffinity { (int32_t) e.ch + 1, kUpstream };
        }
    const auto& last = extents.back();
    if (last.rtl)
        return { (int32_t) last.ch, kDownstream };
    // Past the right edge of a left-to-right line, the caret goes to the end of its visible text
    // even if the rightmost character is not the last one.
    return { (int32_t) (rtlLine ? last.ch + 1 : std::max (last.ch + 1, line->visibleEnd)), kUpstream };
}

// Returns the half-open range around an offset; one past the end is taken as the last character.
// It works without a layout, since it shapes the text itself if needed.
SkRange<size_t> Paragraph::getWordBoundary (unsigned offset) const
{
    if (! impl->shaped)
        impl->shape();
    const auto& chars = impl->decoded.chars;
    const size_t n = chars.size();
    if (n == 0)
        return { 0, 0 };
    const size_t at = std::min<size_t> (offset, n - 1);
    auto kind = [] (SkUnichar c)
    {
        if (SkTextAnalysis::isIdeographic (c))
            return 0;
        if (SkTextAnalysis::isWordChar (c))
            return 1;
        if (SkTextAnalysis::isWhitespace (c))
            return 2;
        return 3;
    };
    const int k = kind (chars[at]);
    // Ideographs and other symbols stand alone; only word characters and spaces are extended to
    // neighbours of the same kind.
    if (k == 0 || k == 3)
        return { at, at + 1 };
    size_t s = at, e = at + 1;
    while (s > 0 && kind (chars[s - 1]) == k)
        --s;
    while (e < n && kind (chars[e]) == k)
        ++e;
    return { s, e };
}

// Draws a text blob for each piece, with the paragraph's top left corner at x, y. Before a layout
// there are no lines, so nothing is drawn.
void Paragraph::paint (SkCanvas* canvas, SkScalar x, SkScalar y)
{
    if (canvas == nullptr)
        return;
    for (const auto& line : lines)
    {
        const SkScalar baseline = y + line.top + line.leading / 2 - line.ascent;
        const SkScalar left = x + lineOffset (line);
        for (const auto& piece : line.pieces)
        {
            const auto& run = impl->runs[piece.run];
            if (piece.glyphs.empty())
                continue;
            SkTextBlobBuilder builder;
            const auto& buffer = builder.allocRunPos (run.font, (int) piece.glyphs.size());
            // Moves the run's pen positions to the piece, as extentsOf does.
            const SkScalar base = left + piece.x - run.glyphs[piece.glyphs.front()].penX;
            for (size_t k = 0; k < piece.glyphs.size(); ++k)
            {
                const auto& g = run.glyphs[piece.glyphs[k]];
                buffer.glyphs[k] = g.id;
                // The x values already include the line's left edge, while y holds only the
                // glyph's offset. That is why the blob is drawn at 0, baseline.
                buffer.pos[2 * k] = base + g.penX + g.offsetX;
                buffer.pos[2 * k + 1] = g.offsetY;
            }
            SkPaint paint;
            paint.setAntiAlias (true);
            paint.setColor (run.color);
            canvas->drawTextBlob (builder.make(), 0, baseline, paint);
        }
    }
}

// Calls the visitor for each piece from left to right, then once with null at the end of each
// line, also for a blank one. Glyph positions are relative to the origin in the info, not to the
// paragraph.
void Paragraph::visit (const Visitor& visitor) const
{
    if (! visitor)
        return;
    for (size_t l = 0; l < lines.size(); ++l)
    {
        const auto& line = lines[l];
        const SkScalar baseline = line.top + line.leading / 2 - line.ascent;
        const SkScalar left = lineOffset (line);
        for (const auto& piece : line.pieces)
        {
            if (piece.glyphs.empty() || piece.run >= impl->runs.size())
                continue;
            const auto& run = impl->runs[piece.run];
            std::vector<SkGlyphID> ids;
            std::vector<SkPoint> positions;
            const SkScalar base = piece.x - run.glyphs[piece.glyphs.front()].penX;
            for (auto k : piece.glyphs)
            {
                const auto& g = run.glyphs[k];
                ids.push_back (g.id);
                positions.push_back ({ base + g.penX + g.offsetX, g.offsetY });
            }
            // The arrays are local to this pass, so a visitor must copy what it wants to keep.
            const VisitorInfo info { run.font, { left, baseline }, piece.width, (int) ids.size(), ids.data(), positions.data() };
            visitor ((int) l, &info);
        }
        visitor ((int) l, nullptr);
    }
}

// Returns the visible text of a line with its ellipsis, or an empty string when there is no such
// line. An index at the end of the text has no entry in offsets, so the byte length stands in for
// it.
std::string Paragraph::lineText (size_t index) const
{
    if (index >= lines.size())
        return {};
    const auto& l = lines[index];
    const auto& d = impl->decoded;
    const size_t b = l.start < d.offsets.size() ? d.offsets[l.start] : impl->text.size();
    const size_t e = l.visibleEnd < d.offsets.size() ? d.offsets[l.visibleEnd] : impl->text.size();
    return impl->text.substr (b, e - b) + l.ellipsisText;
}
}
