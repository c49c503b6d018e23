#pragma once

#include "framework/core/ParameterDefinition.h"
#include "framework/drawing/XQVColorPalette.h"
#include "framework/drawing/XQVParagraphCache.h"
#include "framework/drawing/XQVThemeColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <string>

class SkCanvas;

namespace juce
{
/** The framework's one look-and-feel, shared by every editor of the process
    (see XQVLookAndFeelWrapper). Keeps LookAndFeel_V4 for what the framework
    does not draw, and draws popup-menu items and tooltips on the canvas. Owns
    the current theme's palette, which framework components fall back on and
    which applyPalette() copies into JUCE's colour table.

    Menus and tooltips are measured and drawn on the message thread; theme and
    scale are atomics because render-thread painters read them. */
class XQVLookAndFeel : public LookAndFeel_V4
{
public:
    XQVLookAndFeel();
    ~XQVLookAndFeel() override;

    Font getTextButtonFont (TextButton&, int buttonHeight) override;
    /** JUCE's default sans-serif face becomes our interface typeface, which draws every
        script our texts use; named families keep JUCE's choice. */
    Typeface::Ptr getTypefaceForFont (const Font&) override;

    void drawPopupMenuItemWithOptions (Graphics&, const Rectangle<int>& area, bool isHighlighted,
                                       const PopupMenu::Item&, const PopupMenu::Options&) override;
    void getIdealPopupMenuItemSizeWithOptions (const String& text, bool isSeparator, int standardMenuItemHeight,
                                               int& idealWidth, int& idealHeight, const PopupMenu::Options&) override;

    Rectangle<int> getTooltipBounds (const String& text, Point<int> screenPos, Rectangle<int> parentArea) override;
    void drawTooltip (Graphics&, const String& text, int width, int height) override;

    /** Also used by the framework's popup header items (isHeader true). */
    void measurePopupMenuItem (const String& text, bool isSeparator, int& idealWidth, int& idealHeight,
                               const PopupMenu::Options&, bool isHeader);
    /** area is in canvas pixels; the options are not read. */
    void drawPopupMenuItemOnCanvas (SkCanvas*, const Rectangle<int>& area, bool isHighlighted,
                                    const PopupMenu::Item&, const PopupMenu::Options&, bool isHeader);
    void drawTooltipOnCanvas (SkCanvas*, const String& text, int width, int height);

    /** A parameter control's colour: the definition's dark triple in the dark theme,
        else its default triple, opaque. */
    Colour getControlColour (const ParameterDefinition& definition) const noexcept;

    /** Copies every palette entry into JUCE's colour table, in id order, and gives the
        other JUCE colour ids our JUCE widgets can draw with their palette colours. */
    void applyPalette();

    /** A positive amount moves the colour away from the theme's background
        (darker in the default theme, lighter in the dark one). */
    uint32_t adjustBrightness (uint32_t colour, float amount) const noexcept;

    /** The icon glyph (UTF-8) an item text carries, or empty; headers carry none. */
    static std::string menuItemIconGlyph (const std::string& text, bool isHeader);

    /** 1 dark, any other value the default colours. */
    std::atomic<int> theme { 0 };
    /** Rounded UI scale percent, written by the editor. */
    std::atomic<int> uiScalePercent { 0 };

    XQVParagraphCache tooltipTexts { 2 };
    XQVParagraphCache menuTexts { 20 };
    XQVColorPalette palette { paletteForTheme (2) };

private:
    uint32_t paletteColour (int id) const noexcept { return palette.find (id).value_or (0u); }

    JUCE_DECLARE_NON_COPYABLE (XQVLookAndFeel)
};
}
