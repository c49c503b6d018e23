/*
 * Recomputes the palette's colours from float triples, HSV values and alphas, and compares them
 * with what themeColours and paletteForTheme return. Without a theme themeColours gives the nine
 * base entries, with one the fourteen that depend on it; together they make the full palette of
 * 23. The last tests cover XQVColorPalette itself, whose ids are fixed when it is built, so that
 * set and setMany can only recolour them.
 */
#include "framework/drawing/XQVColorPalette.h"
#include "framework/drawing/XQVThemeColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

using namespace juce;

namespace
{
// Float channel to byte: clamp, then round half to even (the default rounding mode).
uint8_t channelByte (double x)
{
    return (uint8_t) std::nearbyint (std::clamp (x, 0.0, 1.0) * 255.0);
}

// An opaque ARGB word from three float channels. For the accent, 0.47058824 x 255 = 120 = 0x78,
// then 0x47 and 0x85 in the same way.
uint32_t rgbWord (double r, double g, double b)
{
    return 0xff000000u | ((uint32_t) channelByte (r) << 16) | ((uint32_t) channelByte (g) << 8) | channelByte (b);
}

// Uses JUCE's own HSV conversion, so its result follows the JUCE in use. Hue is a fraction of a
// full turn: 0.5472222 is 197 / 360.
uint32_t hsv (float h, float s, float v, uint8_t alpha)
{
    return Colour (h, s, v, alpha).getARGB();
}

// Replaces whatever alpha the word had: withAlpha (0xffffff, 242) is 0xf2ffffff.
uint32_t withAlpha (uint32_t rgb, uint8_t alpha)
{
    return (rgb & 0x00ffffffu) | ((uint32_t) alpha << 24);
}

// Keeps the given share of each channel's distance to white and leaves alpha alone. With 0.8, 0x78
// = 120 becomes 255 - 135 x 0.8 = 147 = 0x93.
uint32_t towardWhite (uint32_t c, double keep)
{
    uint32_t out = c & 0xff000000u;
    for (int shift : { 16, 8, 0 })
    {
        const auto ch = (c >> shift) & 0xffu;
        // The cast cuts the fraction off, unlike channelByte: the accent's green gives 107.8 and
        // must become 107 = 0x6b, not 0x6c.
        out |= (uint32_t) (255.0 - (255.0 - ch) * keep) << shift;
    }
    return out;
}

// Lets two lists be compared whatever their order, since entries() is sorted by id and the theme
// lists are not.
std::map<int, uint32_t> asMap (const std::vector<XQVColorPalette::Entry>& list)
{
    return { list.begin(), list.end() };
}
}

TEST (XQVColorPalette, BaseColoursComeFromTheirFloatTriples)
{
    EXPECT_EQ (rgbWord (0.47058824, 0.2784314, 0.52156866), 0xff784785u);
    EXPECT_EQ (rgbWord (0.3529412, 0.21176471, 0.3882353), 0xff5a3663u);
    EXPECT_EQ (rgbWord (0.96862745, 0.96862745, 0.96862745), 0xfff7f7f7u);
    // Halves go to even: 0.5/255 steps land on the even byte.
    EXPECT_EQ (channelByte (0.5 / 255.0), 0);
    EXPECT_EQ (channelByte (1.5 / 255.0), 2);
    // Rounding halves up would give 3 here, so this is the case that tells the two modes apart.
    EXPECT_EQ (channelByte (2.5 / 255.0), 2);
    EXPECT_EQ (channelByte (-0.2), 0);
    EXPECT_EQ (channelByte (1.7), 255);
}

TEST (XQVColorPalette, BaseListWordsMatchTheirDerivations)
{
    const uint32_t accent = 0xff784785;
    const std::vector<XQVColorPalette::Entry> expected {
        { 0x3000001, accent },
        { 0x3000002, rgbWord (0.3529412, 0.21176471, 0.3882353) },
        { 0x3000003, withAlpha (0xffffff, 242) },
        { 0x3000004, withAlpha (0xffffff, 191) },
        { ToggleButton::tickColourId, 0xffffffff },
        { TextEditor::outlineColourId, towardWhite (accent, 0.8) },
        { TextEditor::focusedOutlineColourId, 0xffffffff },
        { TextEditor::textColourId, 0xffffffff },
        { TextEditor::highlightColourId, hsv (0.5472222f, 0.67f, 0.78f, 102) },
    };
    // Compares vectors, so the order of the base list is checked along with its ids and colours.
    EXPECT_EQ (themeColours (std::nullopt), expected);
    // The written words, so a change in JUCE's conversions cannot move them silently.
    EXPECT_EQ (towardWhite (accent, 0.8), 0xff936b9du);
    EXPECT_EQ (hsv (0.5472222f, 0.67f, 0.78f, 102), 0x6642a1c7u);
}

TEST (XQVColorPalette, ThemeListsMatchTheirDerivations)
{
    const Colour accent (0xff784785);
    // The accent's hue at full brightness and alpha 140, with the saturation capped at s. The
    // accent's own saturation is (133 - 71) / 133, about 0.47, so the light theme's 0.4 cuts it
    // while the dark theme's 0.8 leaves it as it is.
    auto selection = [&] (float s) { return hsv (accent.getHue(), std::min (accent.getSaturation(), s), 1.0f, 140); };

    // Each colour is given twice, derived and as a plain word, so a slip in a helper above cannot
    // hide an equal slip in the palette.
    struct Row
    {
        int id;
        uint32_t light, dark, lightWord, darkWord;
    };
    const Row rows[] {
        { foregroundColourId, withAlpha (0, 217), withAlpha (0xffffff, 217), 0xd9000000, 0xd9ffffff },
        { backgroundColourId, hsv (0, 0, 0.95f, 255), hsv (0, 0, 0.05f, 255), 0xfff2f2f2, 0xff0d0d0d },
        { sliderFillColourId, rgbWord (0.96862745, 0.96862745, 0.96862745), 0xff1a1a1a, 0xfff7f7f7, 0xff1a1a1a },
        { selectionColourId, selection (0.4f), selection (0.8f), 0x8cea99ff, 0x8ce688ff },
        { panelColourId, hsv (0, 0, 0.95f, 255), hsv (0, 0, 0.225f, 255), 0xfff2f2f2, 0xff393939 },
        { toolbarColourId, hsv (0, 0, 0.95f, 255), hsv (0, 0, 0.165f, 255), 0xfff2f2f2, 0xff2a2a2a },
        { PopupMenu::textColourId, withAlpha (0, 217), withAlpha (0xffffff, 217), 0xd9000000, 0xd9ffffff },
        { PopupMenu::highlightedTextColourId, withAlpha (0, 217), withAlpha (0xffffff, 217), 0xd9000000, 0xd9ffffff },
        { PopupMenu::highlightedBackgroundColourId, hsv (0.5972222f, 0.8f, 1, 76), hsv (0.5972222f, 0.75f, 1, 166), 0x4c3388ff, 0xa6408fff },
        { PopupMenu::backgroundColourId, hsv (0, 0, 0.95f, 255), hsv (0, 0, 0.165f, 255), 0xfff2f2f2, 0xff2a2a2a },
        { TooltipWindow::backgroundColourId, hsv (0, 0, 0.95f, 255), hsv (0, 0, 0.22f, 255), 0xfff2f2f2, 0xff383838 },
        { TooltipWindow::textColourId, withAlpha (0, 217), withAlpha (0xffffff, 217), 0xd9000000, 0xd9ffffff },
        { ScrollBar::trackColourId, withAlpha (0, 38), withAlpha (0xffffff, 38), 0x26000000, 0x26ffffff },
        { ScrollBar::thumbColourId, hsv (0, 0, 0.45f, 255), hsv (0, 0, 0.65f, 255), 0xff737373, 0xffa6a6a6 },
    };

    const auto light = themeColours (0);
    const auto dark = themeColours (1);
    // These sizes must stop the test on a mismatch, because the loop below indexes all three lists
    // together.
    ASSERT_EQ (light.size(), std::size (rows));
    ASSERT_EQ (dark.size(), std::size (rows));
    for (size_t i = 0; i < std::size (rows); ++i)
    {
        SCOPED_TRACE (String::toHexString (rows[i].id));
        EXPECT_EQ (light[i].first, rows[i].id);
        EXPECT_EQ (dark[i].first, rows[i].id);
        EXPECT_EQ (light[i].second, rows[i].light);
        EXPECT_EQ (dark[i].second, rows[i].dark);
        EXPECT_EQ (light[i].second, rows[i].lightWord);
        EXPECT_EQ (dark[i].second, rows[i].darkWord);
    }
}

TEST (XQVColorPalette, OnlyThemeOneIsDark)
{
    const auto light = themeColours (0);
    for (int theme : { 2, -1, 7 })
        EXPECT_EQ (themeColours (theme), light) << theme;
    // Without this, the loop would also pass if the theme number had no effect at all.
    EXPECT_NE (themeColours (1), light);
}

TEST (XQVColorPalette, FullPaletteHoldsTwentyThreeDistinctIds)
{
    for (int theme : { 0, 1, 2 })
    {
        const auto list = paletteForTheme (theme);
        EXPECT_EQ (list.size(), 23u);
        std::set<int> ids;
        for (const auto& e : list)
            ids.insert (e.first);
        // A set drops repeats, so 23 here as well as in the list means that no id occurs in both
        // the base and the theme part.
        EXPECT_EQ (ids.size(), 23u);
        EXPECT_EQ (ids.count (0x300000a), 0u);

        const XQVColorPalette palette (list);
        EXPECT_EQ (palette.size(), 23u);
        EXPECT_EQ (asMap (palette.entries()), asMap (list));
    }
}

TEST (XQVColorPalette, EntriesSortedAndUnknownIdsIgnored)
{
    XQVColorPalette palette ({ { 5, 0x11 }, { 1, 0x22 }, { 3, 0x33 } });
    const std::vector<XQVColorPalette::Entry> sorted { { 1, 0x22 }, { 3, 0x33 }, { 5, 0x11 } };
    EXPECT_EQ (palette.entries(), sorted);

    // The three unknown ids fall between, after and before the stored ones, the places where a
    // search in a sorted list can miss. None may be added or change a neighbour.
    palette.set (2, 0x44);
    palette.set (6, 0x44);
    palette.set (0, 0x44);
    EXPECT_EQ (palette.entries(), sorted);
    EXPECT_FALSE (palette.find (2).has_value());
    EXPECT_FALSE (palette.find (6).has_value());

    palette.set (3, 0x55);
    EXPECT_EQ (palette.find (3), 0x55u);
}

TEST (XQVColorPalette, ThemeSwitchRewritesColoursKeepingIds)
{
    XQVColorPalette palette (paletteForTheme (2));
    // Only the ids in the theme list are rewritten, so the accent from the base list survives. The
    // result must equal a palette built for that theme from scratch, with nothing left over from
    // the previous one.
    palette.setMany (themeColours (1));
    EXPECT_EQ (palette.find (foregroundColourId), 0xd9ffffffu);
    EXPECT_EQ (palette.find (accentColourId), 0xff784785u);
    EXPECT_EQ (asMap (palette.entries()), asMap (paletteForTheme (1)));
    palette.setMany (themeColours (0));
    EXPECT_EQ (asMap (palette.entries()), asMap (paletteForTheme (0)));
}

TEST (XQVColorPalette, RepeatedIdKeepsTheLaterColour)
{
    // The constructor merges equal ids into one entry and the last colour given wins, so a later
    // list can override an earlier one.
    const XQVColorPalette palette ({ { 4, 1 }, { 4, 2 } });
    EXPECT_EQ (palette.size(), 1u);
    EXPECT_EQ (palette.find (4), 2u);
}
