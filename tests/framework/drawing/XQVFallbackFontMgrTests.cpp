// Every script our own texts use, drawn through each of the three ways text reaches the
// screen: the shaper of single-line texts (values, labels, read-outs), the paragraphs
// (menus, tooltips, text blocks) and JUCE's own fonts as our look and feel gives them
// (message boxes, JUCE widgets). Every language's native name and every translated label
// of the products' artwork texts must come out without a missing glyph (glyph 0, or in
// JUCE the box its fonts draw for a character they lack), on a machine whose system fonts
// lack those scripts as well as on one that has them.

#include "TextFontInstall.h"
#include "support/PanelPictures.h"

#include "framework/drawing/XQVFallbackFontMgr.h"
#include "framework/drawing/XQVLookAndFeel.h"
#include "framework/drawing/XQVParagraph.h"
#include "framework/drawing/XQVShapedText.h"
#include "framework/editor/XQVLanguage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

using namespace juce;

namespace
{
struct Sample
{
    std::string where, text;
};

/** The native name of every language and every text of the products' artwork texts. */
std::vector<Sample> shippedTexts()
{
    std::vector<Sample> samples;
    for (int l = 0; l <= 12; ++l)
        samples.push_back ({ "native name " + std::to_string (l), XQVLanguage::nativeLanguageName ((XQVLanguage::Language) l) });
    namespace fs = std::filesystem;
    for (const auto& product : fs::directory_iterator (fs::path (CORVANE_SOURCE_DIR) / "resources" / "artwork"))
    {
        if (! product.is_directory())
            continue;
        for (const auto& file : fs::directory_iterator (product.path()))
        {
            const auto name = file.path().filename().string();
            if (name.rfind ("texts", 0) != 0 || file.path().extension() != ".json")
                continue;
            std::ifstream in (file.path());
            const auto texts = nlohmann::json::parse (in);
            for (const auto& [key, entry] : texts.items())
                if (entry.is_object())
                    for (const auto& [language, text] : entry.items())
                        if (text.is_string())
                        {
                            // Labels of two lines are set line by line.
                            const auto lines = StringArray::fromLines (String::fromUTF8 (text.get<std::string>().c_str()));
                            for (const auto& line : lines)
                                samples.push_back ({ product.path().filename().string() + " " + key + " " + language, line.toStdString() });
                        }
        }
    }
    return samples;
}

bool visible (juce_wchar c)
{
    return ! CharacterFunctions::isWhitespace (c) && c != 0x200E && c != 0x200F;
}

/** One of the fonts the plug-in carries (its text and symbol fonts, its script fonts),
    so the texts draw alike whatever the system has installed. */
bool ours (const SkTypeface* tf)
{
    for (int id = 0; id < XQVFontCount; ++id)
        if (typefaceForFont (id).get() == tf)
            return true;
    for (const auto& script : XQVFallbackFontMgr::scriptTypefaces())
        if (script.get() == tf)
            return true;
    return false;
}

class ScriptCoverage : public ::testing::Test
{
protected:
    void SetUp() override { installTestFonts(); }
    const std::vector<Sample> samples = shippedTexts();
};
}

TEST_F (ScriptCoverage, TheTextsReachEveryScriptWeShip)
{
    // The table below would prove nothing if it held only Latin text.
    std::set<std::string> scripts;
    for (const auto& s : samples)
        for (auto t = CharPointer_UTF8 (s.text.c_str()); ! t.isEmpty();)
        {
            const auto c = t.getAndAdvance();
            if (c >= 0xAC00 && c <= 0xD7A3)
                scripts.insert ("Hangul");
            else if (c >= 0x4E00 && c <= 0x9FFF)
                scripts.insert ("Han");
            else if (c >= 0x30A0 && c <= 0x30FF)
                scripts.insert ("Katakana");
            else if (c >= 0x0600 && c <= 0x06FF)
                scripts.insert ("Arabic");
            else if (c >= 0x0590 && c <= 0x05FF)
                scripts.insert ("Hebrew");
        }
    EXPECT_EQ (scripts, (std::set<std::string> { "Arabic", "Han", "Hangul", "Hebrew", "Katakana" }));
    EXPECT_GE (XQVFallbackFontMgr::scriptTypefaces().size(), 4u);
}

TEST_F (ScriptCoverage, SingleLineTextsFindAGlyphForEveryCharacter)
{
    for (int font : { 0, 2, 9, 13 })
        for (const auto& s : samples)
        {
            XQVShapedText shaped;
            shaped.setText (s.text, XQVTextStyle (font, 14.0f, 0xff000000), { 0, 0 });
            if (s.text.empty())
                continue;
            ASSERT_NE (shaped.blob, nullptr) << s.where;
            int missing = 0, foreign = 0;
            shaped.blob->forEachRun ([&] (const SkFont& f, const SkGlyphID* glyphs, const SkPoint*, int count)
            {
                for (int i = 0; i < count; ++i)
                    missing += glyphs[i] == 0 ? 1 : 0;
                foreign += ours (f.getTypeface()) || f.getTypeface() == shaped.font.getTypeface() ? 0 : 1;
            });
            EXPECT_EQ (missing, 0) << s.where << " in font " << font << ": " << s.text;
            EXPECT_EQ (foreign, 0) << s.where << ": a system font stood in";
        }
}

TEST_F (ScriptCoverage, ParagraphsFindAGlyphForEveryCharacter)
{
    for (int font : { 0, 2 })
        for (const auto& s : samples)
        {
            XQVParagraph p;
            p.reset (false);
            p.addText (s.text, XQVTextStyle (font, 14.0f, 0xff000000));
            p.layout (10000.0f);
            ASSERT_NE (p.paragraph, nullptr) << s.where;
            int missing = 0, glyphs = 0, foreign = 0;
            p.paragraph->visit ([&] (int, const skia::textlayout::Paragraph::VisitorInfo* info)
            {
                if (info == nullptr)
                    return;
                glyphs += info->count;
                for (int i = 0; i < info->count; ++i)
                    missing += info->glyphs[i] == 0 ? 1 : 0;
                foreign += ours (info->font.getTypeface()) ? 0 : 1;
            });
            EXPECT_EQ (missing, 0) << s.where << " in font " << font << ": " << s.text;
            EXPECT_EQ (foreign, 0) << s.where << ": a system font stood in";
            EXPECT_EQ (glyphs > 0, ! s.text.empty()) << s.where;
        }
}

TEST_F (ScriptCoverage, JucesFontsThroughOurLookAndFeelDrawNoBoxes)
{
    XQVLookAndFeel lookAndFeel; // becomes JUCE's default while it lives
    const Font font (14.0f);
    auto typeface = font.getTypefacePtr();
    ASSERT_NE (typeface, nullptr);

    // What JUCE draws for a character no font of ours has.
    Path box;
    typeface->getOutlineForGlyph (0x10FFFD, box);

    for (const auto& s : samples)
        for (auto t = CharPointer_UTF8 (s.text.c_str()); ! t.isEmpty();)
        {
            const auto c = t.getAndAdvance();
            if (! visible (c))
                continue;
            Array<int> glyphs;
            Array<float> offsets;
            typeface->getGlyphPositions (String::charToString (c), glyphs, offsets);
            ASSERT_EQ (glyphs.size(), 1) << s.where;
            Path outline;
            const bool found = typeface->getOutlineForGlyph (glyphs[0], outline);
            EXPECT_TRUE (found && glyphs[0] != 0) << s.where << ": no glyph for U+" << String::toHexString ((int) c);
            EXPECT_FALSE (! box.isEmpty() && outline.getBounds() == box.getBounds()) << s.where << ": a box for U+" << String::toHexString ((int) c);
        }
}

/** The language menu's names as its rows draw them (paragraphs in the menu's text size),
    on the light and the dark menu, at 1x and 2x: pictures to look at. */
TEST_F (ScriptCoverage, PicturesOfTheLanguageNames)
{
    const uint32_t grounds[] = { 0xfff7f5f9, 0xff201d24 }, inks[] = { 0xff463f4d, 0xffdcd6e2 };
    for (int theme = 0; theme < 2; ++theme)
        for (float scale : { 1.0f, 2.0f })
        {
            const auto picture = corvane::test::drawPicture (160, 13 * 22, scale, [&] (SkCanvas& c)
            {
                SkPaint ground;
                ground.setColor (grounds[theme]);
                c.drawRect (SkRect::MakeWH (160, 13 * 22), ground);
                for (int l = 0; l <= 12; ++l)
                {
                    XQVParagraph p;
                    p.reset (false);
                    p.addText (XQVLanguage::nativeLanguageName ((XQVLanguage::Language) l), XQVTextStyle (0, 14.0f, inks[theme], 0));
                    p.layout (150.0f);
                    p.paint (&c, SkRect::MakeXYWH (5, (float) l * 22, 150, 22));
                }
            });
            ASSERT_TRUE (picture.isValid());
            EXPECT_TRUE (corvane::test::writeScreenshot (picture, "fonts", String ("language-names-") + (theme == 1 ? "dark" : "light")
                                                                              + (scale > 1.0f ? "-2x" : "-1x")));
        }
}
