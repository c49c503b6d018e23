/*
 * Sends short UTF-8 strings through the shaper and checks the runs it hands back: advances, glyph
 * counts, byte clusters, bidi levels and chosen fonts. shape() builds the run iterators, and a
 * Collector supplies the buffers the shaper fills and keeps them for the test to read. Advance
 * checks mostly compare shaped text with the plain sum of glyph widths, or with the same text
 * shaped under other features or axis positions. The fonts come from generatedTypeface, and the
 * expected ratios rest on how those fonts are built.
 */
#include "TextTestFonts.h"

#include "platform/skia/SkFont.h"
#include "platform/skia/SkShaper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Keeps a run's details after the shaper's callbacks have ended. begin and size count bytes of the
// UTF-8 text, not letters, and the three vectors have one entry per glyph at matching indices.
struct CollectedRun
{
    SkFont font;
    uint8_t level = 0;
    size_t begin = 0, size = 0;
    SkScalar advance = 0;
    std::vector<SkGlyphID> glyphs;
    std::vector<SkPoint> positions;
    std::vector<uint32_t> clusters;
};

/** Collects the runs in the order the shaper hands them over (visual). */
struct Collector final : SkShaper::RunHandler
{
    std::vector<CollectedRun> runs;
    int lines = 0;
    SkPoint pen;

    // The pen restarts at the origin, so positions are relative to the line.
    void beginLine() override { ++lines; pen = {}; }
    void runInfo (const RunInfo&) override {}
    void commitRunInfo() override {}
    // The vectors get their full length here, because the shaper writes through the returned
    // pointers and cannot grow them.
    Buffer runBuffer (const RunInfo& info) override
    {
        runs.push_back ({ info.fFont, info.fBidiLevel, info.utf8Range.begin(), info.utf8Range.size(), info.fAdvance.fX,
                          std::vector<SkGlyphID> (info.glyphCount), std::vector<SkPoint> (info.glyphCount),
                          std::vector<uint32_t> (info.glyphCount) });
        // The pointers must come from the stored element, as its vectors are the ones the tests
        // read later.
        auto& r = runs.back();
        return { r.glyphs.data(), r.positions.data(), nullptr, r.clusters.data(), pen };
    }
    // Moves the pen past the finished run: after a run of advance 12 the next buffer starts at x =
    // 12. Without this step each run would be placed at the line's start.
    void commitRunBuffer (const RunInfo& info) override { pen.fX += info.fAdvance.fX; }
    void commitLine() override {}
};

Collector shape (const std::string& text, const SkFont& font, std::vector<SkShaper::Feature> features = {})
{
    // The same level argument serves both directions: below, text that opens with Latin letters
    // has its Hebrew at level 1, and text that opens with Hebrew has its English at level 2.
    auto bidi = SkShaper::MakeBiDiRunIterator (text.data(), text.size(), 0xFE);
    auto lang = SkShaper::MakeStdLanguageRunIterator (text.data(), text.size());
    auto script = SkShaper::MakeScriptRunIterator (text.data(), text.size(), SkSetFourByteTag ('Z', 'y', 'y', 'y'));
    // The font iterator is handed the language iterator, so that one has to exist first. The
    // family name and style go along as the request for fallback fonts.
    auto fonts = SkShaper::MakeFontMgrRunIterator (text.data(), text.size(), font, SkFontMgr::RefDefault(), "Times",
                                                   SkFontStyle (700, 5, SkFontStyle::kUpright_Slant), lang.get());
    Collector c;
    // The width of 5000 is far more than these short strings need, so they stay on one line.
    SkShaper::Make()->shape (text.data(), text.size(), *fonts, *bidi, *script, *lang, features.data(), features.size(), 5000, &c);
    return c;
}

SkScalar totalAdvance (const Collector& c)
{
    SkScalar a = 0;
    for (const auto& r : c.runs)
        a += r.advance;
    return a;
}

// The baseline without shaping: glyph widths are added up with no kerning or ligatures, so a
// difference from totalAdvance is the shaper's work.
SkScalar unshapedAdvance (const SkFont& font, const char* text)
{
    return font.measureText (text, std::strlen (text), SkTextEncoding::kUTF8);
}

// Reads exactly four characters, so t must have at least four.
constexpr SkFourByteTag tag (const char* t) { return SkSetFourByteTag (t[0], t[1], t[2], t[3]); }
}

TEST (SkShaper, KerningNarrowsAPairAndCanBeSwitchedOff)
{
    SkFont font (generatedTypeface ("symbols.ttf"), 24);
    // At size 24 a kern of 1/12 em is 2 units, so the pair should come out 2 narrower than this
    // sum.
    const SkScalar plain = unshapedAdvance (font, "To");
    // The font kerns T o by 1/12 em.
    EXPECT_NEAR (totalAdvance (shape ("To", font, { { tag ("kern"), 1, 0, 1000 } })), plain - 24.0f / 12.0f, 0.02f);
    EXPECT_NEAR (totalAdvance (shape ("To", font, { { tag ("kern"), 0, 0, 1000 } })), plain, 1e-3);
    // A pair the font does not kern keeps its advances.
    EXPECT_NEAR (totalAdvance (shape ("oT", font, { { tag ("kern"), 1, 0, 1000 } })), unshapedAdvance (font, "oT"), 1e-3);
}

TEST (SkShaper, TabularFiguresGiveEveryDigitOneAdvance)
{
    SkFont font (generatedTypeface ("textv.ttf"), 30);
    const std::vector<SkShaper::Feature> tnum { { tag ("tnum"), 1, 0, 100 } };
    const SkScalar one = totalAdvance (shape ("1", font));
    const SkScalar zero = totalAdvance (shape ("0", font));
    EXPECT_LT (one, zero - 1.0f); // proportional by default
    EXPECT_NEAR (totalAdvance (shape ("1", font, tnum)), totalAdvance (shape ("0", font, tnum)), 1e-3);
    // An 8 stands for the common digit width here, so the check also fails if only 0 and 1 share
    // an advance.
    EXPECT_NEAR (totalAdvance (shape ("1111", font, tnum)), 4 * totalAdvance (shape ("8", font, tnum)), 1e-2);
    // Only the bytes the feature covers change.
    const SkScalar partial = totalAdvance (shape ("11", font, { { tag ("tnum"), 1, 0, 1 } }));
    // The feature range 0 to 1 excludes its end, so the first digit takes the tabular width and
    // the second keeps its proportional one.
    EXPECT_NEAR (partial, totalAdvance (shape ("1", font, tnum)) + one, 1e-2);
}

TEST (SkShaper, StylisticSetOneNarrowsTheSymbolFontFigures)
{
    SkFont font (generatedTypeface ("symbols.ttf"), 20);
    const SkScalar normal = totalAdvance (shape ("2024", font));
    const SkScalar narrow = totalAdvance (shape ("2024", font, { { tag ("ss01"), 1, 0, 100 } }));
    // The set narrows the figures to 0.78 of their width: a total of 40 would become 31.2.
    EXPECT_NEAR (narrow, normal * 0.78f, 0.1f);
}

TEST (SkShaper, LigaturesMakeOneGlyphWhoseClusterCoversBothLetters)
{
    SkFont font (generatedTypeface ("symbols.ttf"), 20);
    // The x stays a glyph of its own at byte 0. The f and i merge into one glyph that carries the
    // byte of the f, so cluster 2 does not appear.
    auto lig = shape ("xfi", font);
    ASSERT_EQ (lig.runs.size(), 1u);
    ASSERT_EQ (lig.runs[0].glyphs.size(), 2u);
    EXPECT_EQ (lig.runs[0].clusters, (std::vector<uint32_t> { 0, 1 }));
    // With the feature switched off each letter keeps its own glyph and byte, which shows that the
    // merge above was the ligature's doing.
    auto off = shape ("xfi", font, { { tag ("liga"), 0, 0, 100 } });
    ASSERT_EQ (off.runs.size(), 1u);
    EXPECT_EQ (off.runs[0].glyphs.size(), 3u);
    EXPECT_EQ (off.runs[0].clusters, (std::vector<uint32_t> { 0, 1, 2 }));
}

TEST (SkShaper, MixedHebrewAndEnglishRunsComeInVisualOrder)
{
    SkFont font (generatedTypeface ("textv.ttf"), 20);
    const std::string hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"; // four letters
    {
        // Left-to-right paragraph: abc, the Hebrew word, def.
        const std::string text = "abc " + hebrew + " def";
        auto c = shape (text, font);
        // A minimum rather than an exact count, since font changes may split the text further than
        // direction does.
        ASSERT_GE (c.runs.size(), 3u);
        std::vector<uint8_t> levels;
        for (auto& r : c.runs)
            levels.push_back (r.level);
        EXPECT_EQ (c.runs.front().begin, 0u);
        EXPECT_EQ (c.runs.back().begin + c.runs.back().size, text.size());
        // Odd bidi levels run right to left; level 1 is the Hebrew word inside a left-to-right
        // paragraph.
        const auto rtl = std::find_if (c.runs.begin(), c.runs.end(), [] (auto& r) { return r.level == 1; });
        ASSERT_NE (rtl, c.runs.end());
        // "abc " takes four bytes and each Hebrew letter two, so the word starts at byte 4 and is
        // 8 bytes long.
        EXPECT_EQ (rtl->begin, 4u);
        EXPECT_EQ (rtl->size, hebrew.size());
        // Right to left inside the run: clusters fall, and the fallback font has the letters.
        ASSERT_EQ (rtl->clusters.size(), 4u);
        // Sorted when read backwards means falling when read forwards: 10, 8, 6, 4.
        EXPECT_TRUE (std::is_sorted (rtl->clusters.rbegin(), rtl->clusters.rend()));
        EXPECT_NE (rtl->font.getTypeface(), font.getTypeface());
        for (auto g : rtl->glyphs)
            EXPECT_NE (g, 0);
    }
    {
        // A paragraph that starts with Hebrew runs right to left: the English word comes first from the left.
        const std::string text = hebrew + " abc";
        auto c = shape (text, font);
        ASSERT_GE (c.runs.size(), 2u);
        // The Hebrew fills bytes 0 to 7 and the space is byte 8, so the English run starts at 9.
        // The space goes with the right-to-left paragraph, not with the English.
        EXPECT_EQ (c.runs.front().begin, hebrew.size() + 1);
        EXPECT_EQ (c.runs.front().level, 2);
        EXPECT_EQ (c.runs.back().begin, 0u);
        EXPECT_EQ (c.runs.back().level, 1);
    }
}

TEST (SkShaper, ChineseFallsBackToAFontThatHasTheGlyphs)
{
    SkFont font (generatedTypeface ("textv.ttf"), 20);
    const std::string text = "A\xE4\xB8\xAD\xE6\x96\x87"; // A, zhong, wen
    auto c = shape (text, font);
    // The Latin letter stays in the requested font, and both Chinese letters share one fallback
    // run.
    ASSERT_EQ (c.runs.size(), 2u);
    EXPECT_EQ (c.runs[0].font.getTypeface(), font.getTypeface());
    ASSERT_NE (c.runs[1].font.getTypeface(), nullptr);
    EXPECT_NE (c.runs[1].font.getTypeface(), font.getTypeface());
    EXPECT_EQ (c.runs[1].glyphs.size(), 2u);
    for (auto g : c.runs[1].glyphs)
        EXPECT_NE (g, 0);
    EXPECT_NE (c.runs[1].font.getTypeface()->unicharToGlyph (0x4E2D), 0);
    // The second run starts where the first one's advance ends.
    EXPECT_NEAR (c.runs[1].positions[0].fX, c.runs[0].advance, 1e-3);
}

TEST (SkShaper, EmptyTextShapesOneEmptyLine)
{
    SkFont font (generatedTypeface ("textv.ttf"), 20);
    auto c = shape ("", font);
    // The line callback comes even without text, so a handler can count on one line and no run
    // buffers.
    EXPECT_EQ (c.lines, 1);
    EXPECT_TRUE (c.runs.empty());
}

TEST (SkShaper, MalformedTextShapesWithoutReadingPastTheEnd)
{
    SkFont font (generatedTypeface ("textv.ttf"), 20);
    // A stray byte, two sequences cut off at the end, a bad byte between Hebrew letters, and a
    // continuation byte with no lead.
    for (const std::string t : { "\xFF", "a\xE2\x82", "\xF0\x9F\x98", "\xD7\xA9\xFF\xD7\x9C", "\xE4\xB8\xAD\x80" })
    {
        auto c = shape (t, font);
        size_t covered = 0;
        for (const auto& r : c.runs)
        {
            // The run sizes must add up to the whole text, so bytes that form no letter still have
            // to belong to a run.
            covered += r.size;
            for (auto cl : r.clusters)
                EXPECT_LT (cl, t.size());
        }
        EXPECT_EQ (covered, t.size());
    }
}

TEST (SkShaper, ShapedAdvancesAtDesignPositionsMatchTheFontsAdvances)
{
    auto base = generatedTypeface ("textv.ttf");
    const SkFourByteTag wght = tag ("wght"), wdth = tag ("wdth");
    for (auto [weight, width] : { std::pair { 400.0f, 100.0f }, { 800.0f, 60.0f }, { 550.0f, 50.0f } })
    {
        const SkFontArguments::VariationPosition::Coordinate coords[] = { { wght, weight }, { wdth, width } };
        // Single letters leave no pair to kern, so the shaped advance should equal the plain glyph
        // width at the same axis position.
        SkFont font (base->makeClone (SkFontArguments().setVariationDesignPosition ({ coords, 2 })), 32);
        for (const char* text : { "H", "o", "m" })
            EXPECT_NEAR (totalAdvance (shape (text, font, { { tag ("kern"), 0, 0, 100 } })), unshapedAdvance (font, text), 0.02f)
                << text << " at " << weight << "/" << width;
    }
}

TEST (SkShaper, KerningNarrowsWithTheWidthAxis)
{
    auto base = generatedTypeface ("textv.ttf");
    // Gives the change in width that shaping makes, negative where the pair is drawn closer. No
    // feature is passed, so this is the default kerning.
    auto kerningAt = [&] (float width, const char* pair)
    {
        const SkFontArguments::VariationPosition::Coordinate coords[] = { { tag ("wdth"), width } };
        SkFont font (base->makeClone (SkFontArguments().setVariationDesignPosition ({ coords, 1 })), 100);
        return totalAdvance (shape (pair, font)) - unshapedAdvance (font, pair);
    };
    for (const char* pair : { "AV", "To", "Ty" })
    {
        const float full = kerningAt (100, pair);
        EXPECT_LT (full, -1.0f) << pair; // the pair is kerned
        // Kerning should scale with the width axis: if the pair closes by 8 units at width 100, it
        // closes by 4 at 50 and by 6 at 75.
        EXPECT_NEAR (kerningAt (50, pair), full / 2, 0.1f) << pair;
        EXPECT_NEAR (kerningAt (75, pair), full * 0.75f, 0.1f) << pair;
    }
}

TEST (SkShaper, ArabicLettersTakeTheirJoiningForms)
{
    SkFont font (generatedTypeface ("textv.ttf"), 24);
    const std::string beh = "\xD8\xA8"; // U+0628
    auto alone = shape (beh, font);
    auto word = shape (beh + beh + beh, font);
    ASSERT_EQ (alone.runs.size(), 1u);
    ASSERT_EQ (word.runs.size(), 1u);
    ASSERT_EQ (word.runs[0].glyphs.size(), 3u);
    EXPECT_EQ (word.runs[0].level, 1);
    // Visual order, right to left: the last glyph is the first (initial) letter,
    // the middle one medial, the first one final; none is the isolated form.
    const auto isolated = alone.runs[0].glyphs[0];
    const auto& g = word.runs[0].glyphs;
    EXPECT_NE (g[0], isolated);
    EXPECT_NE (g[1], isolated);
    EXPECT_NE (g[2], isolated);
    EXPECT_NE (g[0], g[2]);
    // Each letter takes two bytes, so the three start at 0, 2 and 4, and from left to right they
    // read 4, 2, 0.
    EXPECT_EQ (word.runs[0].clusters, (std::vector<uint32_t> { 4, 2, 0 }));
}

TEST (SkShaper, CombiningMarksFollowTheWidthAxis)
{
    auto base = generatedTypeface ("textv.ttf");
    // Measures how far the mark sits from its base. Taking the difference of the two positions
    // removes the run's own start.
    auto markOffsetAt = [&] (float width)
    {
        const SkFontArguments::VariationPosition::Coordinate coords[] = { { tag ("wdth"), width } };
        SkFont font (base->makeClone (SkFontArguments().setVariationDesignPosition ({ coords, 1 })), 100);
        auto c = shape ("x\xCC\x84", font); // x with a combining macron: attached by its anchors
        // The ASSERT macros return without a value and cannot be used in a lambda that returns a
        // float, so the failure is recorded by hand before the glyphs would be indexed.
        if (c.runs.size() != 1 || c.runs[0].glyphs.size() != 2)
        {
            ADD_FAILURE() << "expected base and mark glyphs";
            return 0.0f;
        }
        return c.runs[0].positions[1].fX - c.runs[0].positions[0].fX;
    };
    const float full = markOffsetAt (100);
    EXPECT_NEAR (markOffsetAt (50), full / 2, 0.15f);
    EXPECT_NEAR (markOffsetAt (80), full * 0.8f, 0.15f);
}
