/*
 * Checks the menu and tooltip look: JUCE colours, icon glyphs, sizes, placement and drawn pixels,
 * together with the helper that draws a canvas callback into a JUCE Graphics. Expected text sizes
 * come from the look-and-feel's own paragraph caches, so they follow the installed fonts and not
 * fixed widths. The fixture holds the shared instance for the length of a test. A switch of the
 * JUCE colours takes three steps in order: set the theme, load that theme's colours into the
 * palette, then call applyPalette. Tests that change theme or scale put back theme 2 and 100
 * percent.
 */
#include "TextFontInstall.h"

#include "framework/drawing/XQVCanvasImage.h"
#include "framework/drawing/XQVLookAndFeel.h"
#include "framework/drawing/XQVLookAndFeelWrapper.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkSurface.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace juce;

namespace
{
class XQVLookAndFeelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fonts go in before the look-and-feel is fetched, since the tests lay out text
        // through it.
        installTestFonts();
        laf = XQVLookAndFeelWrapper::get();
    }

    // Must ask with the same style and colour as the menu code, because headers and plain items
    // are laid out differently. The width stays a float; callers cut it to an int before adding
    // the margins, as the expected sizes require.
    float longestLine (const std::string& text, bool header = false)
    {
        auto& p = header ? laf->menuTexts.get (text, XQVTextStyle (2, 14, 0xd9000000, 0, 0xff111111, 0))
                         : laf->menuTexts.get (text, 0xd9000000u);
        return p.paragraph->getLongestLine();
    }

    std::shared_ptr<XQVLookAndFeel> laf;
};

struct Pixels
{
    explicit Pixels (int w, int h) : width (w), height (h), bytes ((size_t) (w * h * 4))
    {
        // The surface draws straight into `bytes`, so that vector must keep its size and address
        // while the surface lives. It starts zeroed, which makes a fresh picture fully
        // transparent.
        surface = SkSurface::MakeRasterDirect (SkImageInfo::Make (w, h, kRGBA_8888_SkColorType, kPremul_SkAlphaType),
                                               bytes.data(), (size_t) w * 4);
    }

    /** Premultiplied R, G, B, A of a pixel. */
    std::array<int, 4> at (int x, int y) const
    {
        const auto* p = bytes.data() + (size_t) (y * width + x) * 4;
        return { p[0], p[1], p[2], p[3] };
    }

    int width, height;
    std::vector<uint8_t> bytes;
    sk_sp<SkSurface> surface;
};

// Scales each colour channel by alpha / 255 and rounds. For 0x4c3388ff alpha is 76, so red 51
// becomes 15, green 136 becomes 41 and blue 255 becomes 76.
std::array<int, 4> premultiplied (uint32_t argb)
{
    const int a = (int) (argb >> 24);
    auto ch = [a] (uint32_t c) { return (int) std::lround ((double) c * a / 255.0); };
    return { ch ((argb >> 16) & 0xff), ch ((argb >> 8) & 0xff), ch (argb & 0xff), a };
}
}

TEST_F (XQVLookAndFeelTest, SharedInstanceLivesWhileHeld)
{
    EXPECT_EQ (XQVLookAndFeelWrapper::get(), laf);
    EXPECT_EQ (&LookAndFeel::getDefaultLookAndFeel(), laf.get());
    EXPECT_EQ (laf->theme.load(), 2);
    EXPECT_EQ (laf->uiScalePercent.load(), 100);

    std::weak_ptr<XQVLookAndFeel> weak = laf;
    // This was the last strong reference. That the weak pointer expires shows the wrapper keeps
    // none of its own, and the next get() has to supply a live instance again.
    laf.reset();
    EXPECT_TRUE (weak.expired());
    EXPECT_NE (&LookAndFeel::getDefaultLookAndFeel(), nullptr);
    laf = XQVLookAndFeelWrapper::get();
    EXPECT_NE (laf, nullptr);
}

TEST_F (XQVLookAndFeelTest, PaletteCopiedIntoJuceColours)
{
    EXPECT_EQ (laf->findColour (PopupMenu::backgroundColourId).getARGB(), 0xfff2f2f2u);
    // The number, the palette and the JUCE colours are separate states; findColour is asked only
    // after applyPalette has copied the palette over.
    laf->theme = 1;
    laf->palette.setMany (themeColours (1));
    laf->applyPalette();
    EXPECT_EQ (laf->findColour (PopupMenu::backgroundColourId).getARGB(), 0xff2a2a2au);
    EXPECT_EQ (laf->findColour (TextEditor::highlightColourId).getARGB(), 0x6642a1c7u);
    laf->theme = 2;
    laf->palette.setMany (themeColours (2));
    laf->applyPalette();
}

TEST_F (XQVLookAndFeelTest, JuceWidgetTextReadsOnItsBackgroundInBothThemes)
{
    // Pairs a JUCE widget draws together: its text must contrast with its fill.
    const std::pair<int, int> pairs[] {
        { PopupMenu::headerTextColourId, PopupMenu::backgroundColourId },
        { PopupMenu::textColourId, PopupMenu::backgroundColourId },
        { Label::textColourId, ResizableWindow::backgroundColourId },
        { ComboBox::textColourId, ComboBox::backgroundColourId },
        { ListBox::textColourId, ListBox::backgroundColourId },
        { AlertWindow::textColourId, AlertWindow::backgroundColourId },
        { ToggleButton::textColourId, ResizableWindow::backgroundColourId },
        { TextButton::textColourOffId, TextButton::buttonColourId },
        { TextButton::textColourOnId, TextButton::buttonOnColourId },
        { GroupComponent::textColourId, ResizableWindow::backgroundColourId },
        { TooltipWindow::textColourId, TooltipWindow::backgroundColourId },
    };
    for (int theme : { 0, 1 })
    {
        laf->theme = theme;
        laf->palette.setMany (themeColours (theme));
        laf->applyPalette();
        for (const auto& [text, fill] : pairs)
        {
            const auto back = laf->findColour (fill);
            // Text colours can be translucent, so the text is first laid over its fill and the
            // brightness of the visible result is compared. The difference must exceed 0.4 on a
            // scale of 0 to 1.
            const auto front = back.overlaidWith (laf->findColour (text));
            EXPECT_GT (std::abs (front.getPerceivedBrightness() - back.getPerceivedBrightness()), 0.4f)
                << "theme " << theme << " text 0x" << String::toHexString (text) << " on 0x" << String::toHexString (fill);
        }
        EXPECT_EQ (laf->findColour (PopupMenu::headerTextColourId), laf->findColour (PopupMenu::textColourId)) << theme;
    }
    laf->theme = 2;
    laf->palette.setMany (themeColours (2));
    laf->applyPalette();
}

TEST_F (XQVLookAndFeelTest, TextButtonFontIsSevenTenthsOfHeight)
{
    TextButton b;
    EXPECT_FLOAT_EQ (laf->getTextButtonFont (b, 20).getHeight(), 14.0f);
}

TEST_F (XQVLookAndFeelTest, MenuIconGlyphs)
{
    struct Case
    {
        const char* text;
        bool header;
        const char* glyph;
    };
    // The near misses are the point: "anual" lacks one letter and "MIDI Learn " has one space too
    // many, so neither gets a glyph. Headers get none even when their text would have one as an
    // item.
    const Case cases[] {
        { "MIDI Learn", false, "\xee\x84\xa0" },
        { "Diagnostics", false, "\xee\x84\x9e" },
        { "Preferences", false, "\xee\x84\x84" },
        { "Reset Meters", false, "\xee\x84\x9f" },
        { "Language", false, "\xee\x84\x9c" },
        { "Show in Plugin Manual", false, "\xee\x84\x9b" },
        { "Copy as URL to Clipboard", false, "\xee\x84\x9d" },
        { "Manual", false, "\xee\x84\x9b" },
        { "anual", false, "" },
        { "MIDI Learn ", false, "" },
        { "Clear All", false, "" },
        { "Show in Plugin Manual", true, "" },
        { "Copy as URL to Clipboard", true, "" },
        { "MIDI Learn", true, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (XQVLookAndFeel::menuItemIconGlyph (c.text, c.header), c.glyph) << c.text << " " << c.header;
}

TEST_F (XQVLookAndFeelTest, MenuItemSizes)
{
    const PopupMenu::Options options;
    int w = 0, h = 0;
    // A separator is 50 × 8 here, although the standard height passed in is 17.
    laf->getIdealPopupMenuItemSizeWithOptions ("", true, 17, w, h, options);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 8);

    laf->getIdealPopupMenuItemSizeWithOptions ("MIDI Learn", false, 17, w, h, options);
    // An item with an icon is 64 wider than its text; "Clear All" below has none and gets 34, so
    // the icon takes up 30.
    EXPECT_EQ (w, (int) longestLine ("MIDI Learn") + 64);
    EXPECT_GT (h, 4 + 10);
    const float height = laf->menuTexts.get ("MIDI Learn", 0xd9000000u).paragraph->getHeight();
    EXPECT_EQ (h, (int) height + 4);

    laf->getIdealPopupMenuItemSizeWithOptions ("Clear All", false, 17, w, h, options);
    EXPECT_EQ (w, (int) longestLine ("Clear All") + 34);

    // Measured as a header, which adds 7 to the text height instead of an item's 4. The minimum
    // width is added to the total and does not act as a lower limit: 34 + 40 on top of the text.
    laf->measurePopupMenuItem ("Presets", false, w, h, options.withMinimumWidth (40), true);
    EXPECT_EQ (w, (int) longestLine ("Presets", true) + 34 + 40);
    const float headerHeight = laf->menuTexts.get ("Presets", XQVTextStyle (2, 14, 0xd9000000, 0, 0xff111111, 0)).paragraph->getHeight();
    EXPECT_EQ (h, (int) headerHeight + 7);
}

TEST_F (XQVLookAndFeelTest, TooltipBoundsFlipNearEdges)
{
    const auto& p = laf->tooltipTexts.get ("Tip", 0u);
    // The margins of 10 and 2 are added before the cut to int, so the fraction of the text size is
    // dropped from the sum.
    const int w = (int) (p.paragraph->getLongestLine() + 10), h = (int) (p.paragraph->getHeight() + 2);
    const Rectangle<int> parent (0, 0, 400, 300);

    // The normal place is 8 right of and 18 below the position. Near the right edge the tip flips
    // so that it ends 8 to the left of it, and near the bottom so that it ends 8 above. Each axis
    // flips by itself.
    EXPECT_EQ (laf->getTooltipBounds ("Tip", { 100, 100 }, parent), Rectangle<int> (108, 118, w, h));
    EXPECT_EQ (laf->getTooltipBounds ("Tip", { 395, 100 }, parent), Rectangle<int> (395 - w - 8, 118, w, h));
    EXPECT_EQ (laf->getTooltipBounds ("Tip", { 100, 295 }, parent), Rectangle<int> (108, 295 - h - 8, w, h));
    // Clamped into the area first.
    EXPECT_EQ (laf->getTooltipBounds ("Tip", { -50, 100 }, parent), Rectangle<int> (8, 118, w, h));

    // At 200 % the parent area (0, 0, 1921, 1081) becomes (0, 0, 961, 541).
    laf->uiScalePercent = 200;
    // 960 lies inside the scaled area, but 960 + 8 is past 961, so the tip flips to the left.
    EXPECT_EQ (laf->getTooltipBounds ("Tip", { 960, 100 }, { 0, 0, 1921, 1081 }).getX(), 960 - w - 8);
    // A position past the scaled area is clamped to its right edge, 961.
    EXPECT_EQ (laf->getTooltipBounds ("Tip", { 1500, 100 }, { 0, 0, 1921, 1081 }), Rectangle<int> (961 - w - 8, 118, w, h));
    EXPECT_EQ (laf->getTooltipBounds ("Tip", { 100, 1000 }, { 0, 0, 1921, 1081 }), Rectangle<int> (108, 541 - h - 8, w, h));
    laf->uiScalePercent = 100;
}

TEST_F (XQVLookAndFeelTest, TooltipTextFillsBothCacheEntries)
{
    XQVParagraphCache fresh (2);
    // With an empty cache swapped in, the size below counts only what these two calls add: one
    // entry from measuring with colour 0 and one from drawing with the visible colour.
    std::swap (laf->tooltipTexts, fresh);
    laf->getTooltipBounds ("Hello", { 0, 0 }, { 0, 0, 500, 500 });
    Pixels px (80, 24);
    laf->drawTooltipOnCanvas (px.surface->getCanvas(), "Hello", 80, 24);
    EXPECT_EQ (laf->tooltipTexts.size(), 2u);
    EXPECT_TRUE (laf->tooltipTexts.contains ("Hello", XQVTextStyle (0, 14, 0u, 0, 0xff111111, 0)));
    // The last corner pixel holds the plain background, so the fill reaches the full 80 × 24 and
    // no text touches that corner.
    EXPECT_EQ (px.at (79, 23), premultiplied (0xfff2f2f2));
}

TEST_F (XQVLookAndFeelTest, AdjustBrightnessFollowsTheme)
{
    // In theme 2 a positive step goes halfway to black, 0x80 to 0x40, and a negative one halfway
    // to white, 0x80 to 0xbf. Theme 1 swaps the directions. Zero changes nothing, and alpha is
    // kept in each case.
    EXPECT_EQ (laf->adjustBrightness (0xff808080, 1), 0xff404040u);
    EXPECT_EQ (laf->adjustBrightness (0xff808080, -1), 0xffbfbfbfu);
    EXPECT_EQ (laf->adjustBrightness (0x80808080, 0), 0x80808080u);
    laf->theme = 1;
    EXPECT_EQ (laf->adjustBrightness (0xff808080, 1), 0xffbfbfbfu);
    EXPECT_EQ (laf->adjustBrightness (0x40808080, -1), 0x40404040u);
    laf->theme = 2;
}

TEST_F (XQVLookAndFeelTest, HighlightedItemFillsInsetArea)
{
    PopupMenu::Item item ("Clear All");
    Pixels px (120, 24);
    // kSrc replaces the pixels; with the default blend mode a transparent colour would leave them
    // as they are.
    px.surface->getCanvas()->drawColor (SK_ColorTRANSPARENT, SkBlendMode::kSrc);
    laf->drawPopupMenuItemOnCanvas (px.surface->getCanvas(), { 0, 0, 120, 24 }, true, item, {}, false);
    EXPECT_EQ (px.at (0, 0)[3], 0);          // one-pixel inset
    EXPECT_EQ (px.at (119, 12)[3], 0);
    // (118, 22) is the last pixel inside the inset of a 120 × 24 item, so it proves that the fill
    // reaches its far corner. One step of difference per channel is allowed for rounding.
    const auto got = px.at (118, 22), want = premultiplied (0x4c3388ff);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR (got[i], want[i], 1) << i;
}

TEST_F (XQVLookAndFeelTest, SeparatorLineInsetTenPixels)
{
    PopupMenu::Item item;
    item.isSeparator = true;
    Pixels px (100, 8);
    px.surface->getCanvas()->drawColor (SK_ColorTRANSPARENT, SkBlendMode::kSrc);
    laf->drawPopupMenuItemOnCanvas (px.surface->getCanvas(), { 0, 0, 100, 8 }, false, item, {}, false);
    // An inset of 10 on both sides leaves 80 of 100 columns. The limits 9 and 90 allow one soft
    // pixel at each end, and asking for more than 70 covered pixels rules out a line that is
    // missing or much too short.
    int covered = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 100; ++x)
            if (px.at (x, y)[3] > 0)
            {
                ++covered;
                EXPECT_GE (x, 9);
                EXPECT_LE (x, 90);
                EXPECT_GE (y, 4);
                EXPECT_LE (y, 5);
            }
    EXPECT_GT (covered, 70);
}

TEST_F (XQVLookAndFeelTest, DisabledItemTextAtHalfAlphaRoundedToEven)
{
    // 217 × 0.5 = 108.5 goes to 108; the paragraph is cached in exactly that colour.
    PopupMenu::Item item ("Clear All");
    item.isEnabled = false;
    Pixels px (120, 24);
    laf->drawPopupMenuItemOnCanvas (px.surface->getCanvas(), { 0, 0, 120, 24 }, false, item, {}, false);
    EXPECT_TRUE (laf->menuTexts.contains ("Clear All", XQVTextStyle (0, 14, 0x6c000000, 0, 0xff111111, 0)));
    // The picture starts transparent and the item is not highlighted, so any alpha comes from the
    // text. Above 0 means that text was drawn; at most 108 means that it was not drawn at full
    // strength.
    int maxAlpha = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 120; ++x)
            maxAlpha = std::max (maxAlpha, px.at (x, y)[3]);
    EXPECT_GT (maxAlpha, 0);
    EXPECT_LE (maxAlpha, 108);
}

TEST_F (XQVLookAndFeelTest, CanvasImageSizeRoundsUpTwice)
{
    // The size is rounded up before and after scaling: 10.2 becomes 11, and 11 × 1.5 = 16.5
    // becomes 17. Rounding only once would give 15.3 and so 16.
    EXPECT_EQ (canvasImageSize ({ 0, 0, 10.2f, 5.5f }, 1.5f), Rectangle<int> (0, 0, 17, 9));
    EXPECT_EQ (canvasImageSize ({ 0, 0, 10, 10 }, 1.0f), Rectangle<int> (0, 0, 10, 10));
}

TEST_F (XQVLookAndFeelTest, CanvasImageDrawsColourAtArea)
{
    Image target (Image::ARGB, 40, 30, true, SoftwareImageType());
    {
        // The Graphics lives in its own scope, so drawing is finished before the pixels are read.
        Graphics g (target);
        makeCanvasImage (g, { 10, 5, 20, 10 }, [] (SkCanvas* c) { c->drawColor (SkColorSetARGB (255, 200, 40, 10)); });
    }
    // The area spans x 10 to 29 and y 5 to 14: (15, 10) is inside it, while x = 5 and x = 31 lie
    // on either side and stay transparent.
    EXPECT_EQ (target.getPixelAt (15, 10).getARGB(), 0xffc8280au);
    EXPECT_EQ (target.getPixelAt (5, 10).getAlpha(), 0);
    EXPECT_EQ (target.getPixelAt (31, 10).getAlpha(), 0);

    // Zero width: nothing drawn, and the callable is still destroyed.
    auto token = std::make_shared<int> (1);
    std::weak_ptr<int> watch = token;
    {
        Graphics g (target);
        // The token is moved into the callable, which then owns the only reference; the weak
        // pointer expires only if the callable is destroyed.
        makeCanvasImage (g, { 0, 0, 0, 10 }, [t = std::move (token)] (SkCanvas*) {});
    }
    EXPECT_TRUE (watch.expired());

    Graphics g (target);
    // An empty callable throws when the area is not empty, so callers must pass a real one.
    EXPECT_THROW (makeCanvasImage (g, { 0, 0, 5, 5 }, {}), std::bad_function_call);
}

TEST_F (XQVLookAndFeelTest, ControlColourFollowsTheme)
{
    ParameterDefinition def {};
    def.colour = { 1.0f, 0.5f, 0.0f };
    def.darkColour = { 0.0f, 0.25f, 1.0f };
    EXPECT_EQ (laf->getControlColour (def), Colour::fromFloatRGBA (1.0f, 0.5f, 0.0f, 1.0f));
    // Setting the theme is enough here: the colour comes from the definition, not from the
    // palette, so applyPalette is not needed.
    laf->theme = 1;
    EXPECT_EQ (laf->getControlColour (def), Colour::fromFloatRGBA (0.0f, 0.25f, 1.0f, 1.0f));
    laf->theme = 0;
    EXPECT_EQ (laf->getControlColour (def).getAlpha(), 255);
    laf->theme = 2;
}

TEST_F (XQVLookAndFeelTest, MenuAndTooltipScreenshotsInBothThemes)
{
    for (int theme : { 0, 1 })
    {
        laf->theme = theme;
        laf->palette.setMany (themeColours (theme));
        laf->applyPalette();

        PopupMenu sub;
        sub.addItem (1, "English");
        std::vector<PopupMenu::Item> items;
        auto make = [&] (const char* text, bool enabled, bool ticked) {
            PopupMenu::Item it (text);
            it.isEnabled = enabled;
            it.isTicked = ticked;
            return it;
        };
        items.push_back (make ("MIDI Learn", true, false));
        items.push_back (make ("Clear All", true, true));
        items.push_back (make ("Reset Meters", false, false));
        PopupMenu::Item separator;
        separator.isSeparator = true;
        items.push_back (separator);
        auto language = make ("Language", true, false);
        language.subMenu = std::make_unique<PopupMenu> (sub);
        items.push_back (std::move (language));
        items.push_back (make ("Read TK27 Manual", true, false));

        const int w = 260, rowH = 24;
        // Six items give 24 × 7 + 40 = 208 rows. Five rows of 24 and the separator's 8 take 128,
        // and the rest is left for the tooltip, which starts at 136.
        Image shot (Image::ARGB, w, rowH * ((int) items.size() + 1) + 40, true, SoftwareImageType());
        {
            Graphics g (shot);
            g.fillAll (laf->findColour (PopupMenu::backgroundColourId));
            int y = 0;
            for (size_t i = 0; i < items.size(); ++i)
            {
                const int h = items[i].isSeparator ? 8 : rowH;
                // setOrigin adds to the current origin and the clip only shrinks, so each row
                // restores both before the next one. The clip is set first, while y is still
                // counted from the top of the picture.
                Graphics::ScopedSaveState state (g);
                g.reduceClipRegion (0, y, w, h);
                g.setOrigin (0, y);
                laf->drawPopupMenuItemWithOptions (g, { 0, 0, w, h }, i == 1, items[i], {});
                y += h;
            }
            Graphics::ScopedSaveState state (g);
            g.setOrigin (20, y + 8);
            // Only the width and height of these bounds are used; the tip is drawn at the origin
            // set above.
            const auto tip = laf->getTooltipBounds ("Delay time in beats", { 0, 0 }, { 0, 0, 1000, 1000 });
            g.reduceClipRegion (0, 0, tip.getWidth(), tip.getHeight());
            laf->drawTooltip (g, "Delay time in beats", tip.getWidth(), tip.getHeight());
        }
        // The highlighted row is filled with the theme's highlight colour.
        const auto got = shot.getPixelAt (w - 3, rowH + 12);
        // The highlight is translucent, so the expected colour is the theme's menu background with
        // the highlight laid over it.
        const auto want = laf->findColour (PopupMenu::backgroundColourId).overlaidWith (Colour (theme == 1 ? 0xa6408fffu : 0x4c3388ffu));
        EXPECT_NEAR (got.getRed(), want.getRed(), 2) << theme;
        EXPECT_NEAR (got.getGreen(), want.getGreen(), 2) << theme;
        EXPECT_NEAR (got.getBlue(), want.getBlue(), 2) << theme;

        const File dir = File (CORVANE_BINARY_DIR).getChildFile ("screenshots");
        dir.createDirectory();
        const File file = dir.getChildFile (String ("menu-") + (theme == 1 ? "dark" : "default") + ".png");
        // A FileOutputStream appends to a file that exists, so without this a second run would
        // write its picture behind the old one.
        file.deleteFile();
        FileOutputStream out (file);
        PNGImageFormat().writeImageToStream (shot, out);
    }
    laf->theme = 2;
    laf->palette.setMany (themeColours (2));
    laf->applyPalette();
}
