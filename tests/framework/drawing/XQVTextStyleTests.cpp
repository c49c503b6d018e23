/*
 * Tests how text styles turn a font id into a typeface, and what else a style carries. The fixture
 * installs the test fonts before each test, since the typefaces are looked up from them.
 * positionOf reads a variable font's axes back, so the tests compare real design positions and not
 * just names. Other tests compare typeface addresses, to show that ids, threads and the shared
 * font collection end up at one instance and that further variations make another.
 */
#include "TextFontInstall.h"

#include "framework/drawing/XQVTextStyle.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>

using namespace juce;

namespace
{
constexpr SkFourByteTag wght = SkSetFourByteTag ('w', 'g', 'h', 't');
constexpr SkFourByteTag wdth = SkSetFourByteTag ('w', 'd', 't', 'h');
constexpr SkFourByteTag slnt = SkSetFourByteTag ('s', 'l', 'n', 't');

struct Position { float weight, width, slant; };

// Expects a font with exactly three axes; another count fails the expectation here, inside the
// helper, and not at the caller.
Position positionOf (const sk_sp<SkTypeface>& tf)
{
    SkFontArguments::VariationPosition::Coordinate c[3] {};
    EXPECT_EQ (tf->getVariationDesignPosition (c, 3), 3);
    Position p {};
    // The axes may come in any order, so each is sorted by its tag. Anything that is neither
    // weight nor width is taken as slant.
    for (auto& x : c)
        (x.axis == wght ? p.weight : x.axis == wdth ? p.width : p.slant) = x.value;
    return p;
}

class XQVTextStyleTest : public ::testing::Test
{
protected:
    void SetUp() override { installTestFonts(); }
};
}

TEST_F (XQVTextStyleTest, VariableIdsSitAtTheirDesignPositions)
{
    struct Row { int id; Position p; };
    // Each row gives an id with its weight, width and slant. The last two, 14 and -1, lie outside
    // the range and expect the same position as id 0.
    const Row rows[] = { { 0, { 600, 90, 0 } }, { 1, { 500, 90, -10 } }, { 2, { 800, 100, 0 } }, { 7, { 800, 60, 0 } },
                         { 8, { 800, 50, 0 } }, { 9, { 500, 50, -10 } }, { 10, { 550, 80, 0 } }, { 11, { 700, 50, 0 } },
                         { 14, { 600, 90, 0 } }, { -1, { 600, 90, 0 } } };
    for (const auto& r : rows)
    {
        const XQVTextStyle style (r.id, 12);
        // The position is read through the typeface next, so a null one has to end the test here.
        ASSERT_NE (style.skFont.getTypeface(), nullptr) << r.id;
        const auto p = positionOf (style.skFont.refTypeface());
        EXPECT_EQ (p.weight, r.p.weight) << r.id;
        EXPECT_EQ (p.width, r.p.width) << r.id;
        EXPECT_EQ (p.slant, r.p.slant) << r.id;
    }
    // Out-of-range ids are id 0.
    EXPECT_EQ (typefaceForFont (14).get(), typefaceForFont (0).get());
    EXPECT_EQ (typefaceForFont (-1).get(), typefaceForFont (0).get());
}

TEST_F (XQVTextStyleTest, EveryIdResolvesAndTheSymbolIdsShareOneTypeface)
{
    for (int id = 0; id < XQVFontCount; ++id)
        EXPECT_NE (typefaceForFont (id), nullptr) << id;
    // Compares addresses: ids 3, 4 and 5 must give the very same object, not three equal copies.
    EXPECT_EQ (typefaceForFont (3).get(), typefaceForFont (4).get());
    EXPECT_EQ (typefaceForFont (4).get(), typefaceForFont (5).get());
    // The symbol font covers the figures, the music signs and the icons.
    auto symbols = typefaceForFont (XQVSymbols);
    // unicharToGlyph gives 0 for a character the font lacks, so any other number means the glyph
    // is there.
    for (SkUnichar c : { (SkUnichar) '0', (SkUnichar) 'k', 0x266D, 0x266F, 0x2714, 0x2206, 0xE100, 0xE907, 0xEC06 })
        EXPECT_NE (symbols->unicharToGlyph (c), 0) << std::hex << c;
    // The product symbols are on A-G and a, the small variable font has the capitals and two axes.
    for (SkUnichar c : { 'A', 'G', 'a' }) // product symbols
        EXPECT_NE (typefaceForFont (XQVPluginSymbols)->unicharToGlyph (c), 0);
    EXPECT_NE (typefaceForFont (XQVCustomEmbed)->unicharToGlyph ('Z'), 0);
    // With no array to fill, the call just returns the number of axes.
    EXPECT_EQ (typefaceForFont (XQVCustomEmbed)->getVariationDesignPosition (nullptr, 0), 2);
    // The second installed font is used as stored.
    EXPECT_EQ (positionOf (typefaceForFont (XQVTextVariable)).weight, 400);
}

TEST_F (XQVTextStyleTest, FurtherVariationsMakeAFurtherInstance)
{
    const XQVTextStyle plain (0, 12);
    // Same id and size as the plain style, with the weight axis set on top of the id's own
    // position of 600, 90, 0.
    const XQVTextStyle heavy (0, 12, 0xff111111, 1, 0xff111111, 0, { { wght, 900 } });
    // The variation must not change the typeface that plain styles of the same id share.
    EXPECT_NE (plain.skFont.getTypeface(), heavy.skFont.getTypeface());
    const auto p = positionOf (heavy.skFont.refTypeface());
    EXPECT_EQ (p.weight, 900);
    EXPECT_EQ (p.width, 90); // the other axes keep the id's values
    // A font without axes is left as it is.
    const XQVTextStyle symbols (3, 12, 0xff111111, 1, 0xff111111, 0, { { wght, 900 } });
    EXPECT_EQ (symbols.skFont.getTypeface(), typefaceForFont (3).get());
}

TEST_F (XQVTextStyleTest, FontSettingsOfTheStyle)
{
    const XQVTextStyle style (2, 17.5f, 0x80ff0000, 2);
    EXPECT_EQ (style.skFont.getSize(), 17.5f);
    EXPECT_EQ (style.skFont.getEdging(), SkFont::Edging::kSubpixelAntiAlias);
    EXPECT_EQ (style.skFont.getHinting(), SkFontHinting::kNone);
    EXPECT_TRUE (style.skFont.isSubpixel());
    const auto paint = style.makePaint();
    EXPECT_TRUE (paint.isAntiAlias());
    EXPECT_EQ (paint.getColor(), 0x80ff0000u);
}

TEST_F (XQVTextStyleTest, OrderingUsesFontSizeColourAndJustificationOnly)
{
    const XQVTextStyle a (0, 14, 0xff000000, 0, 0xff111111, 0);
    // The two differ in the last two arguments alone and still compare equal, so they would count
    // as one key in an ordered container.
    EXPECT_TRUE (a == XQVTextStyle (0, 14, 0xff000000, 0, 0xffffffff, 3)); // stroke takes no part
    // The id is compared before the size: id 1 at size 1 still sorts after id 0 at size 14.
    EXPECT_TRUE (a < XQVTextStyle (1, 1, 0, 0));
    EXPECT_TRUE (a < XQVTextStyle (0, 15, 0, 0));
    EXPECT_TRUE (XQVTextStyle (0, 14, 0xff000000, 0) < XQVTextStyle (0, 14, 0xff000001, 0));
    // As signed numbers 0xff000000 would be negative and sort first; as unsigned ones 0x7f000000
    // is the smaller.
    EXPECT_TRUE (XQVTextStyle (0, 14, 0x7f000000, 0) < XQVTextStyle (0, 14, 0xff000000, 0)); // unsigned colours
    EXPECT_TRUE (a < XQVTextStyle (0, 14, 0xff000000, 1));
    EXPECT_TRUE ((a <=> XQVTextStyle (0, 14, 0xff000000, 0)) == 0);
}

TEST_F (XQVTextStyleTest, StylesMadeOnTwoThreadsShareEachTypeface)
{
    // Each thread fills a vector of its own, so the recording needs no lock and the typeface
    // lookup is all the threads have in common.
    std::vector<const SkTypeface*> seen[2];
    std::thread threads[2];
    for (int t = 0; t < 2; ++t)
        threads[t] = std::thread ([&seen, t]
        {
            for (int id = 0; id < XQVFontCount; ++id)
                seen[t].push_back (XQVTextStyle (id, 10).skFont.getTypeface());
        });
    // Both threads have to be finished before their vectors are compared.
    for (auto& t : threads)
        t.join();
    // Equal address lists mean that neither thread got a second instance of a typeface, even when
    // both asked for it at the same time.
    EXPECT_EQ (seen[0], seen[1]);
}

TEST_F (XQVTextStyleTest, AMissingOrEmptyTextFontFallsBackToTheCompiledInOne)
{
    // Installs the fonts again for the path to their folder, where the text font is moved aside
    // for a moment.
    const auto assets = installTestFonts();
    const auto file = assets / ".textv.1";
    const auto kept = assets / "kept";
    std::filesystem::rename (file, kept);
    // Made while the file is away; the next one is made while a file of zero length stands in its
    // place.
    auto missing = makeVariableTypeface (800, 60, 0);
    std::ofstream (file).close(); // an empty file
    auto empty = makeVariableTypeface (800, 60, 0);
    // The real font goes back before anything is asserted, because a failed ASSERT leaves the test
    // at once and later tests need the file.
    std::filesystem::remove (file);
    std::filesystem::rename (kept, file);
    for (const auto& tf : { missing, empty })
    {
        ASSERT_NE (tf, nullptr);
        EXPECT_NE (tf->unicharToGlyph ('a'), 0);
        const auto p = positionOf (tf);
        // The fallback font must take the requested axes too, not merely exist.
        EXPECT_EQ (p.weight, 800);
        EXPECT_EQ (p.width, 60);
    }
    // A null typeface is passed through as null.
    EXPECT_EQ (applyFontVariations (nullptr, { { wght, 700 } }), nullptr);
}

TEST_F (XQVTextStyleTest, TheFontCollectionFindsTheRegisteredFamilies)
{
    auto fonts = sharedFontCollection();
    EXPECT_EQ (fonts.get(), sharedFontCollection().get());
    for (int id : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 13 })
    {
        const auto found = fonts->findTypefaces ({ fontFamilyNames[id] }, SkFontStyle());
        ASSERT_FALSE (found.empty()) << id;
        // The collection must hand out the same instance that the styles use, so both ways of
        // setting text share one typeface.
        EXPECT_EQ (found[0].get(), typefaceForFont (id).get()) << id;
    }
    // 10 and 12 are left to the system's fonts.
    for (int id : { 10, 12 })
    {
        const auto found = fonts->findTypefaces ({ fontFamilyNames[id] }, SkFontStyle());
        ASSERT_FALSE (found.empty());
        // Something is found for these names, but it must not be the framework's own typeface.
        EXPECT_NE (found[0].get(), typefaceForFont (id).get());
    }
}
