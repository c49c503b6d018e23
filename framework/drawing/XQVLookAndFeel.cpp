/*
 * Measures and paints popup-menu items and tooltips with cached text paragraphs, and fills JUCE's
 * colour table from the palette. The Graphics overrides open a canvas and hand over to the
 * OnCanvas methods, which do the painting. Measuring and painting share the paragraph caches and
 * the icon lookup, so paddings and insets on the two sides have to change together. Painting looks
 * colours up in the palette at call time, while JUCE widgets see the copy made by applyPalette(),
 * which has to run again after the palette changes.
 */
#include "framework/drawing/XQVLookAndFeel.h"

#include "framework/drawing/XQVCanvasImage.h"
#include "framework/drawing/XQVInterfaceTypeface.h"
#include "framework/drawing/XQVTextDrawing.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkPaint.h"

#include <algorithm>
#include <cmath>

namespace juce
{
namespace
{
    constexpr int popupText = PopupMenu::textColourId;
    constexpr int popupHighlightedText = PopupMenu::highlightedTextColourId;
    constexpr int popupHighlightedBackground = PopupMenu::highlightedBackgroundColourId;
    constexpr int tooltipBackground = TooltipWindow::backgroundColourId;
    constexpr int tooltipText = TooltipWindow::textColourId;

    constexpr int boldFont = 2;
    constexpr float menuTextSize = 14.0f;
    constexpr uint32_t headerStroke = 0xff111111;

    const char* const tickGlyph = "\xe2\x9c\x94";        // U+2714
    const char* const submenuArrowGlyph = "\xee\x88\xb8"; // U+E238

    // alpha must lie in 0..255. It is shifted into the top byte unmasked, so 256 would come out as
    // 0.
    uint32_t withAlpha (uint32_t colour, uint32_t alpha) noexcept
    {
        return (colour & 0x00ffffffu) | (alpha << 24);
    }

    /** Alpha scaled by f, rounded to nearest with ties to even (217 × 0.5 gives 108). */
    uint32_t scaleAlpha (uint32_t colour, double f) noexcept
    {
        const double a = std::nearbyint ((double) (colour >> 24) * f);
        // f must not be negative, because only the upper end is clamped before the cast to
        // unsigned.
        return withAlpha (colour, (uint32_t) std::min (255.0, a));
    }

    XQVTextStyle headerStyle (uint32_t colour)
    {
        return XQVTextStyle (boldFont, menuTextSize, colour, 0, headerStroke, 0);
    }

    XQVParagraph& menuParagraph (XQVParagraphCache& cache, const std::string& text, uint32_t colour, bool isHeader)
    {
        // A header needs an explicit style for its bold face and stroke, while other items pass
        // only their colour.
        return isHeader ? cache.get (text, headerStyle (colour)) : cache.get (text, colour);
    }

    struct Extent
    {
        float width = 0, height = 0;
    };

    Extent extentOf (const XQVParagraph& p)
    {
        // Text without a finished layout counts as zero size, so callers are left with their
        // padding alone.
        if (! p.isLaidOut() || p.paragraph == nullptr)
            return {};
        return { p.paragraph->getLongestLine(), p.paragraph->getHeight() };
    }

    void paintAt (XQVParagraph& p, SkCanvas* canvas, float x, float y)
    {
        if (p.isLaidOut() && p.paragraph != nullptr)
            p.paragraph->paint (canvas, x, y);
    }

    SkRect ltrb (int l, int t, int r, int b)
    {
        return SkRect::MakeLTRB ((float) l, (float) t, (float) r, (float) b);
    }
}

XQVLookAndFeel::XQVLookAndFeel()
{
    // 2 selects the default colours, in step with the palette member, which is built for the same
    // number.
    theme.store (2);
    uiScalePercent.store (100);
    // The table is filled before this object becomes the default, so components falling back on it
    // do not meet JUCE's own scheme first.
    applyPalette();
    LookAndFeel::setDefaultLookAndFeel (this);
}

XQVLookAndFeel::~XQVLookAndFeel()
{
    // JUCE holds the default weakly; components falling back on it get JUCE's own again.
    if (&LookAndFeel::getDefaultLookAndFeel() == this)
        LookAndFeel::setDefaultLookAndFeel (nullptr);
}

Font XQVLookAndFeel::getTextButtonFont (TextButton&, int buttonHeight)
{
    // The text takes 70 % of the button's height: a 30 px button gets a font height of 21.
    return Font (0.7f * (float) buttonHeight, Font::plain);
}

Typeface::Ptr XQVLookAndFeel::getTypefaceForFont (const Font& font)
{
    // If no interface typeface is available, the default sans-serif also falls through to JUCE's
    // choice.
    if (font.getTypefaceName() == Font::getDefaultSansSerifFontName())
        if (auto face = XQVInterfaceTypeface::get())
            return face;
    return LookAndFeel_V4::getTypefaceForFont (font);
}

Colour XQVLookAndFeel::getControlColour (const ParameterDefinition& definition) const noexcept
{
    // The theme is read once and one triple is bound, so a theme change on another thread cannot
    // mix channels of both.
    const auto& rgb = theme.load() == darkTheme ? definition.darkColour : definition.colour;
    return Colour::fromFloatRGBA (rgb.red, rgb.green, rgb.blue, 1.0f);
}

namespace
{
    // JUCE's colour ids that a JUCE widget shown by our editors can draw with, each
    // taken from a palette colour (or transparent, source 0), so nothing falls back on
    // JUCE's own scheme (white header text on our light menus).
    struct DerivedColour
    {
        int id, source;
    };

    // Palette ids that serve as sources below. An id with no palette entry resolves to 0 in
    // paletteColour(), so a mistyped one shows up as a transparent colour, not as an error.
    constexpr int foreground = 0x3000005, background = 0x3000006, panel = 0x3000008, accent = 0x3000001,
                  modalForeground = 0x3000003, track = 0x1000401, thumb = 0x1000400,
                  menuBackground = 0x1000700, bubbleBackground = 0x1001b00, editorText = 0x1000201;

    constexpr DerivedColour derivedColours[] {
        { 0x1000601, foreground },        // PopupMenu::headerTextColourId
        { 0x1001c10, track },             // TooltipWindow::outlineColourId
        { 0x1000300, 0 },                 // ScrollBar::backgroundColourId
        { 0x1000280, 0 },                 // Label::backgroundColourId
        { 0x1000281, foreground },        // Label::textColourId
        { 0x1000282, 0 },                 // Label::outlineColourId
        { 0x1000283, background },        // Label::backgroundWhenEditingColourId
        { 0x1000284, foreground },        // Label::textWhenEditingColourId
        { 0x1000285, accent },            // Label::outlineWhenEditingColourId
        { 0x1000100, panel },             // TextButton::buttonColourId
        { 0x1000101, accent },            // TextButton::buttonOnColourId
        { 0x1000102, foreground },        // TextButton::textColourOffId
        { 0x1000103, modalForeground },   // TextButton::textColourOnId
        { 0x1006501, foreground },        // ToggleButton::textColourId
        { 0x1006503, thumb },             // ToggleButton::tickDisabledColourId
        { 0x1000b00, panel },             // ComboBox::backgroundColourId
        { 0x1000a00, foreground },        // ComboBox::textColourId
        { 0x1000c00, track },             // ComboBox::outlineColourId
        { 0x1000d00, panel },             // ComboBox::buttonColourId
        { 0x1000e00, foreground },        // ComboBox::arrowColourId
        { 0x1000f00, accent },            // ComboBox::focusedOutlineColourId
        { 0x1002800, background },        // ListBox::backgroundColourId
        { 0x1002810, track },             // ListBox::outlineColourId
        { 0x1002820, foreground },        // ListBox::textColourId
        { 0x1001800, menuBackground },    // AlertWindow::backgroundColourId
        { 0x1001810, foreground },        // AlertWindow::textColourId
        { 0x1001820, track },             // AlertWindow::outlineColourId
        { 0x1005700, background },        // ResizableWindow::backgroundColourId
        { 0x1005701, foreground },        // DocumentWindow::textColourId
        { 0x1001f00, accent },            // HyperlinkButton::textColourId
        { 0x1000204, editorText },        // CaretComponent::caretColourId
        { 0x1000203, editorText },        // TextEditor::highlightedTextColourId
        { 0x1000207, 0 },                 // TextEditor::shadowColourId
        { 0x1000af0, bubbleBackground },  // BubbleComponent::backgroundColourId
        { 0x1000af1, track },             // BubbleComponent::outlineColourId
        { 0x1005400, track },             // GroupComponent::outlineColourId
        { 0x1005410, foreground },        // GroupComponent::textColourId
    };
}

void XQVLookAndFeel::applyPalette()
{
    // Palette entries are written first, so an id that is also in derivedColours ends up with its
    // derived colour.
    for (const auto& [id, colour] : palette.entries())
        LookAndFeel::setColour (id, Colour (colour));
    // Sources are read from the palette and not from JUCE's table, so the order of the derived
    // entries does not matter.
    for (const auto& d : derivedColours)
        LookAndFeel::setColour (d.id, Colour (d.source != 0 ? paletteColour (d.source) : 0u));
}

uint32_t XQVLookAndFeel::adjustBrightness (uint32_t colour, float amount) const noexcept
{
    if (amount == 0.0f)
        return colour;

    // f lies above 0 and at most at 1, so a channel moves towards white or black without passing
    // it. An amount of 1 gives f = 0.5: channel 100 becomes 177 when lightened (255 - 77.5,
    // truncated) and 50 when darkened.
    const float f = 1.0f / (1.0f + std::abs (amount));
    const bool dark = theme.load() == darkTheme;
    // True for a positive amount in the dark theme and for a negative one in the default theme;
    // the other two cases darken.
    const bool lighten = dark == (amount > 0.0f);

    // Alpha is carried over unchanged; only the three colour channels are recomputed.
    uint32_t out = colour & 0xff000000u;
    for (int shift : { 16, 8, 0 })
    {
        const float c = (float) ((colour >> shift) & 0xffu);
        const float v = lighten ? 255.0f - (255.0f - c) * f : c * f;
        out |= (uint32_t) std::clamp ((int) v, 0, 255) << shift;
    }
    return out;
}

std::string XQVLookAndFeel::menuItemIconGlyph (const std::string& text, bool isHeader)
{
    if (isHeader)
        return {};

    struct Exact
    {
        const char* text;
        const char* glyph;
    };
    static constexpr Exact exact[] {
        { "MIDI Learn", "\xee\x84\xa0" },   // U+E120
        { "Diagnostics", "\xee\x84\x9e" },  // U+E11E
        { "Preferences", "\xee\x84\x84" },  // U+E104
        { "Reset Meters", "\xee\x84\x9f" }, // U+E11F
        { "Language", "\xee\x84\x9c" },     // U+E11C
    };
    // Whole texts are compared first, case-sensitively, before the looser suffix and prefix rules
    // get a turn.
    for (const auto& e : exact)
        if (text == e.text)
            return e.glyph;

    static const std::string manual = "Manual";
    // Suffix test, which the bare word passes too. The length has to be checked before compare(),
    // because the unsigned subtraction would wrap for a shorter text and compare() would throw.
    if (text.size() > 5 && text.size() >= manual.size() && text.compare (text.size() - manual.size(), manual.size(), manual) == 0)
        return "\xee\x84\x9b"; // U+E11B
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test.
    if (text.rfind ("Copy as URL", 0) == 0)
        return "\xee\x84\x9d"; // U+E11D
    return {};
}

void XQVLookAndFeel::getIdealPopupMenuItemSizeWithOptions (const String& text, bool isSeparator, int,
                                                           int& idealWidth, int& idealHeight, const PopupMenu::Options& options)
{
    // JUCE's callback has no header flag, so items measured through it count as ordinary ones.
    measurePopupMenuItem (text, isSeparator, idealWidth, idealHeight, options, false);
}

void XQVLookAndFeel::measurePopupMenuItem (const String& text, bool isSeparator, int& idealWidth, int& idealHeight,
                                           const PopupMenu::Options& options, bool isHeader)
{
    if (isSeparator)
    {
        // A separator has no text to measure. Its height leaves room for the line that the painter
        // strokes at y = 5.
        idealWidth = 50;
        idealHeight = 8;
        return;
    }

    const auto utf8 = text.toStdString();
    const auto extent = extentOf (menuParagraph (menuTexts, utf8, paletteColour (popupText), isHeader));

    idealHeight = (int) extent.height + (isHeader ? 7 : 4);
    // The text width loses its fraction before the padding is added. An item with an icon gets 30
    // px more, the widest strip the painter gives an icon: text 80.6 px wide yields 80 + 34 + 30 =
    // 144.
    idealWidth = (int) extent.width + 34 + (menuItemIconGlyph (utf8, isHeader).empty() ? options.getMinimumWidth() : 30);
}

void XQVLookAndFeel::drawPopupMenuItemWithOptions (Graphics& g, const Rectangle<int>& area, bool isHighlighted,
                                                   const PopupMenu::Item& item, const PopupMenu::Options& options)
{
    const auto clip = g.getClipBounds();
    makeCanvasImage (g, { 0.0f, 0.0f, (float) clip.getWidth(), (float) clip.getHeight() },
                     [&] (SkCanvas* canvas) { drawPopupMenuItemOnCanvas (canvas, area, isHighlighted, item, options, false); });
}

void XQVLookAndFeel::drawPopupMenuItemOnCanvas (SkCanvas* canvas, const Rectangle<int>& area, bool isHighlighted,
                                                const PopupMenu::Item& item, const PopupMenu::Options&, bool isHeader)
{
    bool hasSubMenu = false;
    if (item.subMenu != nullptr)
    {
        // A submenu on an item with id 0 shows the arrow even when empty. With any other id the
        // loop looks for one entry that is not a separator and stops at the first.
        hasSubMenu = item.itemID == 0;
        for (PopupMenu::MenuItemIterator it (*item.subMenu); ! hasSubMenu && it.next();)
            hasSubMenu = ! it.getItem().isSeparator;
    }

    if (item.isSeparator)
    {
        SkPaint paint;
        // 38 of 255 is about 15 % opacity and replaces the palette colour's own alpha. In an item
        // 200 px wide the line runs from x = 10 to 190.
        paint.setColor (withAlpha (paletteColour (popupText), 38));
        paint.setStyle (SkPaint::kStroke_Style);
        paint.setStrokeWidth (1.0f);
        canvas->drawLine (10.0f, 5.0f, (float) area.getWidth() - 10.0f, 5.0f, paint);
        return;
    }

    // An ARGB value of 0 means that the item brings no colour of its own.
    uint32_t c = item.colour.getARGB() != 0 ? item.colour.getARGB() : paletteColour (popupText);

    const int x1 = area.getX() + 1, y1 = area.getY() + 1;
    const int w2 = std::max (area.getWidth() - 2, 0), h2 = std::max (area.getHeight() - 2, 0);

    // A disabled item takes the other branch even when highlighted. A highlighted enabled item
    // gives up its own colour for the palette's highlighted text colour.
    if (isHighlighted && item.isEnabled)
    {
        SkPaint fill;
        fill.setColor (paletteColour (popupHighlightedBackground));
        canvas->drawRect (ltrb (x1, y1, x1 + w2, y1 + h2), fill);
        c = paletteColour (popupHighlightedText);
    }
    else
    {
        c = scaleAlpha (c, item.isEnabled ? 1.0 : 0.5);
    }

    // The row is divided up from here on. For an ordinary item 200 px wide at x = 0: w2 = 198, m =
    // 5, avail = 188 and left = 6; the tick column takes 14, so the text starts at pos = 20 with
    // avail = 174. A submenu arrow then covers 178 to 194 and an icon beside it 162 to 178;
    // without a submenu the icon strip is 164 to 194.
    const int m = std::min (area.getWidth() / 10, 5);
    int avail = std::max (w2 - 2 * m, 0);
    const int left = x1 + m;

    // The tick column is reserved whether or not the item is ticked, so the texts of a menu line
    // up.
    const int t = std::min (avail, isHeader ? 4 : 14);
    if (item.isTicked)
        drawSymbol (canvas, ltrb (left - 2, y1, left + t - 2, y1 + h2), tickGlyph, 16.0f, c);
    avail -= t;
    const int pos = left + t;

    if (hasSubMenu)
    {
        // The arrow takes its strip from the right edge first and shrinks avail, which puts an
        // icon to its left.
        const int a = std::min (avail, 16);
        drawSymbol (canvas, ltrb (pos + avail - a, y1, pos + avail, y1 + h2), submenuArrowGlyph, 16.0f, c);
        avail -= a;
    }

    const auto utf8 = item.text.toStdString();
    if (const auto icon = menuItemIconGlyph (utf8, isHeader); ! icon.empty())
    {
        const int d = std::min (avail, item.subMenu != nullptr ? 16 : 30);
        // The icon's alpha is scaled on top of any dimming: an opaque colour on a disabled item
        // goes from 255 to 128 and then to 96.
        drawSymbol (canvas, ltrb (pos + avail - d, y1, pos + avail, y1 + h2), icon.c_str(), 14.0f, scaleAlpha (c, 0.75));
    }

    auto& paragraph = menuParagraph (menuTexts, utf8, c, isHeader);
    // With the 1 px inset in y1, text starts 4 px below the top in a header and 2 px in other
    // items. The measured paddings of 7 and 4 leave about 3 and 2 px below it.
    paintAt (paragraph, canvas, (float) pos, (float) (y1 + (isHeader ? 3 : 1)));
}

Rectangle<int> XQVLookAndFeel::getTooltipBounds (const String& text, Point<int> screenPos, Rectangle<int> parentArea)
{
    // Only the size matters here, so colour 0 is passed; painting asks for the paragraph with the
    // real text colour.
    const auto extent = extentOf (tooltipTexts.get (text.toStdString(), 0u));
    // The padding is twice the 5 px and 1 px text insets used in drawTooltipOnCanvas(). Text of
    // 120.7 by 16.2 gives a box of 130 by 18.
    const int w = (int) (extent.width + 10.0f);
    const int h = (int) (extent.height + 2.0f);

    const float s = (float) uiScalePercent.load() / 100.0f;
    Rectangle<int> area = parentArea;
    // Brings the parent area into unscaled units: at 150 % an area of 1200 by 900 becomes 800 by
    // 600. The position is used as it comes. A scale of 0 would divide by zero, so the area then
    // stays as it is.
    if (s > 0.0f)
        area = Rectangle<float> ((float) parentArea.getX() / s, (float) parentArea.getY() / s,
                                 (float) parentArea.getWidth() / s, (float) parentArea.getHeight() / s)
                   .getSmallestIntegerContainer();

    // std::clamp needs an upper bound not below the lower one, which the inner max ensures.
    const int px = std::clamp (screenPos.x, area.getX(), std::max (area.getX(), area.getRight()));
    const int py = std::clamp (screenPos.y, area.getY(), std::max (area.getY(), area.getBottom()));

    Rectangle<int> result (px + 8, py + 18, w, h);
    if (area.contains (result))
        return result;
    // Each axis flips to the other side of the pointer on its own. With a right edge of 800, px =
    // 700 and w = 130, the box would reach 838, so it moves to x = 562.
    if (px + 8 + w > area.getRight())
        result.setX (px - w - 8);
    if (py + 18 + h > area.getBottom())
        result.setY (py - h - 8);
    return result;
}

void XQVLookAndFeel::drawTooltip (Graphics& g, const String& text, int width, int height)
{
    // The text and sizes are captured by value, so the callback does not refer to this call's
    // parameters; it does need this object alive.
    makeCanvasImage (g, { 0.0f, 0.0f, (float) width, (float) height },
                     [this, text, width, height] (SkCanvas* canvas) { drawTooltipOnCanvas (canvas, text, width, height); });
}

void XQVLookAndFeel::drawTooltipOnCanvas (SkCanvas* canvas, const String& text, int width, int height)
{
    SkPaint fill;
    fill.setColor (paletteColour (tooltipBackground));
    canvas->drawRect (ltrb (0, 0, width, height), fill);
    paintAt (tooltipTexts.get (text.toStdString(), paletteColour (tooltipText)), canvas, 5.0f, 1.0f);
}
}
