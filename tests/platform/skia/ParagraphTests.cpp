/*
 * Lays out short UTF-8 strings and checks the lines, boxes, caret positions and word ranges that
 * come back. The helpers build a paragraph in one generated typeface, and a test must call
 * layout() with a width before it asks for results. Expected widths and heights are measured with
 * the same typeface and size, not written as numbers, so the cases do not depend on the typeface's
 * exact metrics.
 */
#include "TextTestFonts.h"

#include "platform/skia/SkFont.h"
#include "platform/skia/textlayout/ParagraphBuilder.h"
#include "platform/skia/textlayout/TypefaceFontProvider.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace skia::textlayout;

namespace
{
sk_sp<FontCollection> testFonts()
{
    // Built on first use and then shared by every paragraph, so the typeface is registered once.
    static const sk_sp<FontCollection> fonts = []
    {
        auto provider = sk_make_sp<TypefaceFontProvider>();
        // The alias "Text" is the family name that make() puts in its TextStyle; the two must stay
        // equal for the generated typeface to be found.
        provider->registerTypeface (generatedTypeface ("textv.ttf"), SkString ("Text"));
        auto c = sk_make_sp<FontCollection>();
        c->setAssetFontManager (provider);
        c->setDefaultFontManager (SkFontMgr::RefDefault());
        return c;
    }();
    return fonts;
}

// Used by both make() and lineHeight(); the height checks hold only while the two agree.
constexpr float fontSize = 20;

// Returns a paragraph that has not been laid out. The text goes in as a C string, so it ends at
// the first NUL byte.
std::unique_ptr<Paragraph> make (const std::string& text, bool ellipsis = false, TextAlign align = TextAlign::kLeft)
{
    ParagraphStyle ps;
    ps.setTextAlign (align);
    // U+2026, three bytes in UTF-8, which is why the ellipsis test compares the last three bytes
    // of the line. No line limit is set with it.
    if (ellipsis)
        ps.setEllipsis (SkString ("\xE2\x80\xA6"));
    auto builder = ParagraphBuilder::make (ps, testFonts());
    TextStyle ts;
    ts.setFontFamilies ({ SkString ("Text") });
    ts.setFontSize (fontSize);
    builder->pushStyle (ts);
    builder->addText (text.c_str());
    builder->pop();
    return builder->Build();
}

/** The shaped width of a text on one unbounded line: the reference for wrap widths. */
float advanceOf (const char* text)
{
    auto p = make (text);
    // Wide enough that nothing wraps, so the intrinsic width is that of the whole text.
    p->layout (1e9f);
    return p->getMaxIntrinsicWidth();
}

float lineHeight()
{
    SkFont font (generatedTypeface ("textv.ttf"), fontSize);
    return font.getSpacing();
}
}

TEST (Paragraph, WrapsAtTheLastSpaceThatFits)
{
    struct Case { float width; std::vector<std::string> lines; };
    // Half a unit above or below the width of "aaa aaa" decides whether two words share a line.
    // The space at a break is not part of the expected text. In the last case each three-letter
    // word splits into "aa" and "a", giving six lines.
    const Case cases[] = {
        { 1000, { "aaa aaa aaa" } },
        { advanceOf ("aaa aaa") + 0.5f, { "aaa aaa", "aaa" } },
        { advanceOf ("aaa aaa") - 0.5f, { "aaa", "aaa", "aaa" } },
        { advanceOf ("aa"), { "aa", "a", "aa", "a", "aa", "a" } }, // words wider than the line break inside
    };
    for (const auto& c : cases)
    {
        auto p = make ("aaa aaa aaa");
        p->layout (c.width);
        // Stops the test on a wrong count, before the loop asks for lines that may not exist.
        ASSERT_EQ (p->lineNumber(), c.lines.size()) << "width " << c.width;
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ (p->lineText (i), c.lines[i]) << "width " << c.width;
        EXPECT_NEAR (p->getHeight(), lineHeight() * (float) c.lines.size(), 0.01f);
        EXPECT_LE (p->getLongestLine(), c.width + 0.01f);
    }
}

TEST (Paragraph, LineFeedsBreakAndIdeographsWrapBetweenCharacters)
{
    auto p = make ("one\ntwo\n");
    p->layout (1000);
    // The final line feed opens a third, empty line.
    ASSERT_EQ (p->lineNumber(), 3u);
    EXPECT_EQ (p->lineText (0), "one");
    EXPECT_EQ (p->lineText (1), "two");
    EXPECT_EQ (p->lineText (2), "");

    const std::string han = "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87"; // four ideographs
    auto q = make (han);
    q->layout (1000);
    const float all = q->getLongestLine();
    ASSERT_GT (all, 0);
    // Half the full width holds two of the four equally wide characters, and the extra 0.5 absorbs
    // rounding. Each takes three bytes, so the first line is bytes 0 to 5.
    q->layout (all / 2 + 0.5f);
    ASSERT_EQ (q->lineNumber(), 2u);
    EXPECT_EQ (q->lineText (0), han.substr (0, 6));
}

TEST (Paragraph, EllipsisCutsToOneLineWithinTheWidth)
{
    auto p = make ("a rather long line of text that cannot fit", true);
    p->layout (120);
    EXPECT_EQ (p->lineNumber(), 1u);
    const auto text = p->lineText (0);
    // Keeps size() - 3 below from wrapping round, as the size is unsigned.
    ASSERT_GE (text.size(), 3u);
    EXPECT_EQ (text.substr (text.size() - 3), "\xE2\x80\xA6");
    EXPECT_LE (p->getLongestLine(), 120.01f);
    EXPECT_TRUE (p->didExceedMaxLines());

    // Text that fits must come back without an ellipsis.
    auto fits = make ("short", true);
    fits->layout (120);
    EXPECT_EQ (fits->lineText (0), "short");
}

TEST (Paragraph, EmptyTextIsOneLineHighWithNoWidth)
{
    auto p = make ("");
    p->layout (300);
    EXPECT_EQ (p->lineNumber(), 1u);
    EXPECT_NEAR (p->getHeight(), lineHeight(), 0.01f);
    EXPECT_EQ (p->getLongestLine(), 0);
}

TEST (Paragraph, AlignmentMovesTheBoxesOfTheText)
{
    const float w = advanceOf ("abc");
    // The free space is 200 - w: left alignment puts none of it before the text, centre half,
    // right all.
    for (auto [align, left] : { std::pair { TextAlign::kLeft, 0.0f }, { TextAlign::kCenter, (200 - w) / 2 }, { TextAlign::kRight, 200 - w } })
    {
        auto p = make ("abc", false, align);
        p->layout (200);
        auto boxes = p->getRectsForRange (0, 3, RectHeightStyle::kTight, RectWidthStyle::kTight);
        ASSERT_EQ (boxes.size(), 1u);
        EXPECT_NEAR (boxes[0].rect.fLeft, left, 0.01f);
        EXPECT_NEAR (boxes[0].rect.width(), w, 0.01f);
    }
    // Changing the alignment after layout needs no new layout.
    auto p = make ("abc");
    p->layout (200);
    p->updateTextAlign (TextAlign::kRight);
    EXPECT_NEAR (p->getRectsForRange (0, 1, RectHeightStyle::kTight, RectWidthStyle::kTight)[0].rect.fLeft, 200 - w, 0.01f);
}

TEST (Paragraph, CaretHitTestAndWordBoundariesUseCodePoints)
{
    // Code points: "hello" is 0 to 4, the space 5, "world" 6 to 10, and 11 is the end.
    auto p = make ("h\xC3\xA9llo world"); // é is two bytes, one code point
    p->layout (1000);
    const float h = advanceOf ("h");
    const float he = advanceOf ("h\xC3\xA9");
    EXPECT_EQ (p->getGlyphPositionAtCoordinate (-5, 5).position, 0);
    // Just inside the left edge of the second letter the caret goes before it (1); just inside its
    // right edge, after it (2). Points beyond either end of the line clamp to 0 and 11.
    EXPECT_EQ (p->getGlyphPositionAtCoordinate (h + 0.2f, 5).position, 1);
    EXPECT_EQ (p->getGlyphPositionAtCoordinate (he - 0.2f, 5).position, 2);
    EXPECT_EQ (p->getGlyphPositionAtCoordinate (5000, 5).position, 11);
    const auto box = p->getRectsForRange (1, 2, RectHeightStyle::kTight, RectWidthStyle::kTight);
    ASSERT_EQ (box.size(), 1u);
    EXPECT_NEAR (box[0].rect.fLeft, h, 0.01f);
    EXPECT_NEAR (box[0].rect.fRight, he, 0.01f);

    EXPECT_EQ (p->getWordBoundary (2), (SkRange<size_t> { 0, 5 }));
    // The space is a range of its own, and an index past the end yields the last word.
    EXPECT_EQ (p->getWordBoundary (5), (SkRange<size_t> { 5, 6 }));
    EXPECT_EQ (p->getWordBoundary (8), (SkRange<size_t> { 6, 11 }));
    EXPECT_EQ (p->getWordBoundary (99), (SkRange<size_t> { 6, 11 }));
}

TEST (Paragraph, RightToLeftTextInALeftToRightParagraph)
{
    const std::string hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
    auto p = make ("ab " + hebrew);
    p->layout (1000);
    // "ab " takes code points 0 to 2, so the four Hebrew letters are 3 to 6, though each is two
    // bytes.
    const auto boxes = p->getRectsForRange (3, 7, RectHeightStyle::kTight, RectWidthStyle::kTight);
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].direction, TextDirection::kRtl);
    // The first Hebrew letter sits at the right end of the Hebrew word.
    const auto first = p->getRectsForRange (3, 4, RectHeightStyle::kTight, RectWidthStyle::kTight);
    ASSERT_EQ (first.size(), 1u);
    EXPECT_NEAR (first[0].rect.fRight, boxes[0].rect.fRight, 0.01f);
}

TEST (Paragraph, MalformedAndUnusualTextLaysOutSafely)
{
    // Each text is laid out at four widths, with and without an ellipsis. Even at width 0 there
    // must be a line with some height. The later queries, some with ranges past the end, only have
    // to return; their results are not compared.
    const std::string texts[] = {
        "\xFF\xFE\x80\x80",                 // no UTF-8 at all
        "ab\xE2\x82",                       // truncated sequence at the end
        "\xC0\xAF overlong",                // overlong form
        "\xED\xA0\x80 surrogate",           // an encoded surrogate
        "e\xCC\x81\xCC\x81\xCC\x81\xCC\x81", // a pile of combining marks
        "\n\n\n",
        "\r\n\r\n",
        "   ",
        "\xD7\xA9\xD6\xB8\xD7\x9C a\xE2\x80\x8B" "b", // Hebrew with a point, zero-width space
        std::string (200, 'W'),
    };
    for (const auto& t : texts)
        for (float width : { 0.0f, 1.0f, 37.0f, 1e6f })
        {
            for (bool ellipsis : { false, true })
            {
                auto p = make (t, ellipsis);
                p->layout (width);
                EXPECT_GE (p->lineNumber(), 1u);
                EXPECT_GT (p->getHeight(), 0);
                p->getRectsForRange (0, 1000, RectHeightStyle::kTight, RectWidthStyle::kTight);
                p->getGlyphPositionAtCoordinate (width / 2, 5);
                p->getWordBoundary (3);
                for (size_t i = 0; i < p->lineNumber(); ++i)
                    p->lineText (i);
            }
        }
}
