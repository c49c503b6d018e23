/*
 * Compares the typeface and font classes with FreeType used directly on the same font file.
 * instance() makes a variable font at a weight, width and slant, and ReferenceFace opens the file
 * at the same position, so advances and outline bounds can be matched glyph by glyph. Further
 * tests cover axis limits, files that hold no font, cloning without axes, and how metrics and text
 * width relate to size and glyph advances.
 */
#include "TextTestFonts.h"

#include "platform/skia/SkFont.h"
#include "platform/skia/SkFontArguments.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_OUTLINE_H

#include <fstream>
#include <vector>

namespace
{
// FreeType packs axis tags into four bytes in the same order, so these constants also serve to
// look up axes in ReferenceFace.
constexpr SkFourByteTag wght = SkSetFourByteTag ('w', 'g', 'h', 't');
constexpr SkFourByteTag wdth = SkSetFourByteTag ('w', 'd', 't', 'h');
constexpr SkFourByteTag slnt = SkSetFourByteTag ('s', 'l', 'n', 't');

/** FreeType on its own, as the reference: a face at a pixel size and design position. */
struct ReferenceFace
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    // An empty position leaves the face at its defaults and skips the axis lookup, so fonts
    // without axes can be opened too.
    ReferenceFace (const std::string& path, float size, std::vector<std::pair<FT_ULong, float>> position = {})
    {
        FT_Init_FreeType (&library);
        EXPECT_EQ (FT_New_Face (library, path.c_str(), 0, &face), 0);
        // FreeType takes sizes in 1/64 point, and at 72 dpi a point is a pixel: size 24 is passed
        // as 1536.
        FT_Set_Char_Size (face, 0, (FT_F26Dot6) (size * 64), 72, 72);
        if (! position.empty())
        {
            FT_MM_Var* mm = nullptr;
            if (FT_Get_MM_Var (face, &mm) != 0)
            {
                ADD_FAILURE() << "no axes";
                return;
            }
            // FreeType expects one coordinate per axis in the face's own order. Axes the caller
            // does not name keep their default.
            std::vector<FT_Fixed> coords (mm->num_axis);
            for (FT_UInt a = 0; a < mm->num_axis; ++a)
            {
                coords[a] = mm->axis[a].def;
                for (auto& [tag, value] : position)
                    if (mm->axis[a].tag == tag)
                        coords[a] = (FT_Fixed) (value * 65536);
            }
            FT_Set_Var_Design_Coordinates (face, mm->num_axis, coords.data());
            FT_Done_MM_Var (library, mm);
        }
    }

    ~ReferenceFace()
    {
        // The face goes first: closing the library also destroys its faces, and the face pointer
        // would then be stale.
        FT_Done_Face (face);
        FT_Done_FreeType (library);
    }

    float advance (FT_UInt glyph)
    {
        FT_Load_Glyph (face, glyph, FT_LOAD_NO_HINTING);
        // The linear advance is the unhinted width in 16.16 pixels; dividing by 65536 gives
        // pixels. Loading a glyph replaces the one in the face's slot, so the value is read at
        // once.
        return (float) face->glyph->linearHoriAdvance / 65536.0f;
    }

    FT_BBox box (FT_UInt glyph)
    {
        FT_Load_Glyph (face, glyph, FT_LOAD_NO_HINTING);
        FT_BBox b;
        // The control box also spans off-curve points, as SkPath::getBounds does, so the two can
        // be compared. Its values are in 1/64 pixel.
        FT_Outline_Get_CBox (&face->glyph->outline, &b);
        return b;
    }
};

sk_sp<SkTypeface> instance (float weight, float width, float slant)
{
    auto base = generatedTypeface ("textv.ttf");
    const SkFontArguments::VariationPosition::Coordinate coords[] = { { wght, weight }, { wdth, width }, { slnt, slant } };
    return base->makeClone (SkFontArguments().setVariationDesignPosition ({ coords, 3 }));
}
}

TEST (SkTypeface, AdvancesMatchFreeTypeAtDesignPositions)
{
    struct Case { float weight, width, slant; };
    const Case cases[] = { { 400, 100, 0 }, { 600, 90, 0 }, { 800, 60, 0 }, { 500, 50, -10 } };
    for (const auto& c : cases)
    {
        auto tf = instance (c.weight, c.width, c.slant);
        ASSERT_NE (tf, nullptr);
        SkFont font (tf, 24);
        ReferenceFace ref (generatedFontPath ("textv.ttf"), 24, { { wght, c.weight }, { wdth, c.width }, { slnt, c.slant } });
        for (SkUnichar ch : { 'H', 'a', 'W', '0', '1', ' ' })
        {
            // Glyph 0 is the missing glyph. The index goes unchanged to FreeType, which works
            // because both sides read the same font file.
            const SkGlyphID g = font.unicharToGlyph (ch);
            ASSERT_NE (g, 0) << (char) ch;
            SkScalar w = 0;
            font.getWidths (&g, 1, &w);
            EXPECT_NEAR (w, ref.advance (g), 1e-3) << (char) ch << " at wght " << c.weight << " wdth " << c.width;
        }
    }
}

TEST (SkTypeface, GlyphPathBoundsMatchTheOutlineBox)
{
    auto tf = instance (800, 60, -10);
    SkFont font (tf, 40);
    ReferenceFace ref (generatedFontPath ("textv.ttf"), 40, { { wght, 800 }, { wdth, 60 }, { slnt, -10 } });
    for (SkUnichar ch : { 'O', 'g', 'A', '8' })
    {
        const SkGlyphID g = font.unicharToGlyph (ch);
        SkPath path;
        ASSERT_TRUE (font.getPath (g, &path));
        const SkRect b = path.getBounds();
        const FT_BBox box = ref.box (g);
        // y down in the path, y up in FreeType.
        EXPECT_NEAR (b.fLeft, box.xMin / 64.0f, 0.02f) << (char) ch;
        EXPECT_NEAR (b.fRight, box.xMax / 64.0f, 0.02f) << (char) ch;
        // Flipping the axis also swaps the roles of the edges: a yMax of 1920, or 30 pixels above
        // the baseline, becomes a top of -30.
        EXPECT_NEAR (b.fTop, -box.yMax / 64.0f, 0.02f) << (char) ch;
        EXPECT_NEAR (b.fBottom, -box.yMin / 64.0f, 0.02f) << (char) ch;
    }
}

TEST (SkTypeface, AxesAreReportedClampedAndChangeTheOutlines)
{
    auto base = generatedTypeface ("textv.ttf");
    SkFontArguments::VariationPosition::Coordinate position[3];
    // The return value is the number of axes. The checks that follow rely on weight coming first
    // and width second.
    ASSERT_EQ (base->getVariationDesignPosition (position, 3), 3);
    EXPECT_EQ (position[0].axis, wght);
    EXPECT_EQ (position[0].value, 400);
    EXPECT_EQ (position[1].value, 100);

    auto narrow = instance (400, 10, 0); // below the axis minimum of 50
    ASSERT_EQ (narrow->getVariationDesignPosition (position, 3), 3);
    EXPECT_EQ (position[1].value, 50);

    // Width 50 halves the advances; weight 900 widens them.
    SkFont regular (base, 100), half (narrow, 100), heavy (instance (900, 100, 0), 100);
    // One glyph index serves the three fonts, since the variants are clones of the same face and
    // differ only in axis position.
    const SkGlyphID h = regular.unicharToGlyph ('H');
    SkScalar wr = 0, wn = 0, wh = 0;
    regular.getWidths (&h, 1, &wr);
    half.getWidths (&h, 1, &wn);
    heavy.getWidths (&h, 1, &wh);
    EXPECT_NEAR (wn, wr / 2, 0.1f);
    EXPECT_GT (wh, wr * 1.05f);
}

TEST (SkTypeface, MissingEmptyOrBrokenFilesGiveNoTypeface)
{
    const auto dir = std::string (::testing::TempDir());
    const auto empty = dir + "/empty.ttf";
    const auto junk = dir + "/junk.ttf";
    std::ofstream (empty).close();
    // The temporary stream is destroyed at the end of the statement, so the text is on disk before
    // the file is opened as a font.
    std::ofstream (junk) << "this is no font file at all";
    EXPECT_EQ (SkTypeface::MakeFromFile ((dir + "/missing.ttf").c_str()), nullptr);
    EXPECT_EQ (SkTypeface::MakeFromFile (empty.c_str()), nullptr);
    EXPECT_EQ (SkTypeface::MakeFromFile (junk.c_str()), nullptr);
    EXPECT_EQ (SkTypeface::MakeFromFile (nullptr), nullptr);
    EXPECT_EQ (SkTypeface::MakeFromFile (dir.c_str()), nullptr); // a folder
    EXPECT_EQ (SkTypeface::MakeFromData (nullptr), nullptr);
}

TEST (SkTypeface, CloneOfAFaceWithoutAxesIsTheFaceItself)
{
    auto symbols = generatedTypeface ("symbols.ttf");
    ASSERT_NE (symbols, nullptr);
    const SkFontArguments::VariationPosition::Coordinate coords[] = { { wght, 700 } };
    // Compared by address: with no axis to set, makeClone must hand back the same object rather
    // than an equal copy.
    EXPECT_EQ (symbols->makeClone (SkFontArguments().setVariationDesignPosition ({ coords, 1 })).get(), symbols.get());
}

TEST (SkFont, MetricsScaleWithSizeAndMeasureTextSumsAdvances)
{
    SkFont font (generatedTypeface ("textv.ttf"), 20);
    SkFontMetrics m;
    const SkScalar spacing = font.getMetrics (&m);
    // y grows downwards, so the ascent is negative and the descent positive. An ascent of -18, a
    // descent of 5 and no leading make a line spacing of 23.
    EXPECT_LT (m.fAscent, 0);
    EXPECT_GT (m.fDescent, 0);
    EXPECT_GT (m.fCapHeight, 0);
    EXPECT_LT (m.fCapHeight, -m.fAscent);
    EXPECT_NEAR (spacing, m.fDescent - m.fAscent + m.fLeading, 1e-4);

    SkFont twice (font.refTypeface(), 40);
    SkFontMetrics m2;
    twice.getMetrics (&m2);
    EXPECT_NEAR (m2.fCapHeight, 2 * m.fCapHeight, 1e-3);

    const SkGlyphID glyphs[] = { font.unicharToGlyph ('A'), font.unicharToGlyph ('b') };
    SkScalar w[2];
    font.getWidths (glyphs, 2, w);
    // Text width is the bare sum of the glyph advances, with no kerning between A and b. The
    // shaper tests use measureText as their unkerned baseline for this reason.
    EXPECT_NEAR (font.measureText ("Ab", 2, SkTextEncoding::kUTF8), w[0] + w[1], 1e-4);
    // Malformed UTF-8 counts one glyph per bad byte and never reads past the end.
    EXPECT_EQ (font.countText ("\xE2\x82", 2, SkTextEncoding::kUTF8), 2);
}
