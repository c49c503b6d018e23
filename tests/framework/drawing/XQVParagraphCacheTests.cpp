/*
 * Checks the paragraph cache and the paragraph it stores. The cache tests tell a hit from a new
 * layout by looking at size, membership and the address of the returned entry. The paragraph tests
 * follow the order a caller must keep: reset, add text, lay out at a width, then paint. Fonts are
 * installed before each test, because the measurements depend on them.
 */
#include "TextFontInstall.h"

#include "framework/drawing/XQVParagraphCache.h"

#include <gtest/gtest.h>

using namespace juce;

namespace
{
class XQVParagraphTest : public ::testing::Test
{
protected:
    void SetUp() override { installTestFonts(); }
};

// Regular face at 14 px, black and left-justified; the last two values are the stroke's colour and
// width, here with no width.
const XQVTextStyle regular (0, 14, 0xff000000, 0, 0xff111111, 0);
}

TEST_F (XQVParagraphTest, CacheEvictsFirstInFirstOut)
{
    XQVParagraphCache cache (2);
    cache.get ("A", regular);
    cache.get ("B", regular);
    cache.get ("A", regular); // found: the queue is not touched
    EXPECT_TRUE (cache.contains ("A", regular));
    EXPECT_TRUE (cache.contains ("B", regular));
    cache.get ("C", regular); // evicts A, the first inserted
    EXPECT_FALSE (cache.contains ("A", regular));
    EXPECT_TRUE (cache.contains ("B", regular));
    EXPECT_TRUE (cache.contains ("C", regular));
    // After C went in, the queue holds B then C, so putting A back drops B. A hit on A earlier did
    // not save it, which would differ in a cache ordered by last use.
    auto& a = cache.get ("A", regular); // laid out again, evicting B
    EXPECT_TRUE (a.isLaidOut());
    EXPECT_FALSE (cache.contains ("B", regular));
    EXPECT_EQ (cache.size(), 2u);
}

TEST_F (XQVParagraphTest, CacheKeysOnColourButNotOnStroke)
{
    XQVParagraphCache cache (20);
    cache.get ("Same", 0xff000000u);
    cache.get ("Same", 0xffff0000u);
    EXPECT_EQ (cache.size(), 2u);
    // The black entry from the bare colour call above already answers this style, so the size
    // stays at 2. Equal addresses show that the stroked request found that same entry.
    auto& first = cache.get ("Same", XQVTextStyle (0, 14, 0xff000000, 0, 0xff111111, 0));
    auto& stroked = cache.get ("Same", XQVTextStyle (0, 14, 0xff000000, 0, 0xffabcdef, 4));
    EXPECT_EQ (&first, &stroked);
    EXPECT_EQ (cache.size(), 2u);
    // The colour form is XQVTextRegular at 14 px, left-justified.
    EXPECT_TRUE (cache.contains ("Same", XQVTextStyle (0, 14, 0xffff0000, 0)));
}

TEST_F (XQVParagraphTest, CachedTextWiderThan300Wraps)
{
    XQVParagraphCache cache (4);
    auto& one = cache.get ("One line", regular);
    // The height of a single line is the unit for the wrapped and empty texts below.
    const float lineHeight = one.paragraph->getHeight();
    ASSERT_GT (lineHeight, 0);
    EXPECT_EQ (one.paragraph->lineNumber(), 1u);
    auto& many = cache.get ("A tooltip text that goes on and on, far wider than the three hundred pixels a cached paragraph is laid out at, so it has to wrap", regular);
    EXPECT_GT (many.paragraph->lineNumber(), 1u);
    EXPECT_NEAR (many.paragraph->getHeight(), lineHeight * (float) many.paragraph->lineNumber(), 0.01f);
    EXPECT_LE (many.paragraph->getLongestLine(), 300.01f);
    // An empty text still makes an entry one line high.
    auto& empty = cache.get ("", regular);
    EXPECT_NEAR (empty.paragraph->getHeight(), lineHeight, 0.01f);
    EXPECT_EQ (empty.paragraph->getLongestLine(), 0);
}

TEST_F (XQVParagraphTest, LayoutRunsOnlyWhenTheWidthChanges)
{
    XQVParagraph p;
    p.reset (false);
    p.addText ("Some text", regular);
    p.layout (120);
    // The address of the built paragraph shows whether layout made a new one: the same width keeps
    // it, one pixel more replaces it.
    const auto* built = p.paragraph.get();
    p.layout (120);
    EXPECT_EQ (p.paragraph.get(), built);
    p.layout (121);
    EXPECT_NE (p.paragraph.get(), built);
    EXPECT_EQ (p.getLaidOutWidth(), 121);
}

TEST_F (XQVParagraphTest, EllipsisEndsAParagraphWiderThanItsWidth)
{
    XQVParagraph p;
    // With true the paragraph is held to one line and cut with an ellipsis; the tests that pass
    // false let it wrap.
    p.reset (true);
    p.addText ("This caption is much too long for its button", XQVTextStyle (2, 15, 0xffffffff, 1));
    p.layout (100);
    EXPECT_EQ (p.paragraph->lineNumber(), 1u);
    const auto text = p.paragraph->lineText (0);
    // The ellipsis character takes three bytes in UTF-8, hence the last three bytes.
    EXPECT_EQ (text.substr (text.size() - 3), "\xE2\x80\xA6");
    EXPECT_LE (p.paragraph->getLongestLine(), 100.01f);
}

TEST_F (XQVParagraphTest, SeveralPiecesMakeOneParagraphAndTheLastJustificationHolds)
{
    XQVParagraph p;
    p.reset (false);
    p.addText ("Left ", XQVTextStyle (0, 14, 0xff000000, 0));
    p.addText ("bold", XQVTextStyle (2, 14, 0xffff0000, 2));
    EXPECT_EQ (p.getJustification(), 2);
    p.layout (300);
    EXPECT_EQ (p.paragraph->lineText (0), "Left bold");
    // The range 0 to 9 spans both pieces, 5 characters of "Left " and 4 of "bold". The second
    // piece's justification 2 rules the whole line, so its box ends at the layout width of 300.
    const auto boxes = p.paragraph->getRectsForRange (0, 9, skia::textlayout::RectHeightStyle::kTight,
                                                      skia::textlayout::RectWidthStyle::kTight);
    ASSERT_EQ (boxes.size(), 2u); // one per piece
    EXPECT_NEAR (boxes[1].rect.fRight, 300, 0.01f); // right-aligned
}

TEST_F (XQVParagraphTest, PaintWithoutLayoutThrowsAndEmptyParagraphsDrawNothing)
{
    XQVParagraph p;
    p.reset (false);
    // The null canvas works here because an empty paragraph returns before drawing; with text but
    // no layout, the check throws first.
    EXPECT_NO_THROW (p.paint (nullptr, SkRect::MakeWH (100, 20))); // empty: nothing
    p.addText ("text", regular);
    try
    {
        p.paint (nullptr, SkRect::MakeWH (100, 20));
        FAIL() << "expected an exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "CVNChecked: value not valid");
    }
    // Without a builder, text is ignored.
    XQVParagraph none;
    none.addText ("x", regular);
    EXPECT_TRUE (none.isEmpty());
}
