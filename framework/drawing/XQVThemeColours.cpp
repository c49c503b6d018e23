#include "framework/drawing/XQVThemeColours.h"

namespace juce
{
namespace
{
    // The words are kept as written: accent A = 0xff784785, accent dark B = 0xff5a3663,
    // light grey L = 0xfff7f7f7; the rest are JUCE HSV colours and derivations of A.
    const std::vector<XQVColorPalette::Entry> baseList {
        { 0x3000001, 0xff784785 }, // accent: A
        { 0x3000002, 0xff5a3663 }, // accent dark: B
        { 0x3000003, 0xf2ffffff }, // modal foreground: white, alpha 242
        { 0x3000004, 0xbfffffff }, // modal field: white, alpha 191
        { 0x1006502, 0xffffffff }, // ToggleButton::tickColourId
        { 0x1000205, 0xff936b9d }, // TextEditor::outlineColourId: A moved 20 % toward white
        { 0x1000206, 0xffffffff }, // TextEditor::focusedOutlineColourId
        { 0x1000201, 0xffffffff }, // TextEditor::textColourId
        { 0x1000202, 0x6642a1c7 }, // TextEditor::highlightColourId: HSV(0.5472222, 0.67, 0.78), alpha 102
    };

    struct ThemeRow
    {
        int id;
        uint32_t light, dark;
    };

    constexpr ThemeRow themeRows[] {
        { 0x3000005, 0xd9000000, 0xd9ffffff }, // foreground
        { 0x3000006, 0xfff2f2f2, 0xff0d0d0d }, // background
        { 0x300000b, 0xfff7f7f7, 0xff1a1a1a }, // slider fill
        { 0x3000007, 0x8cea99ff, 0x8ce688ff }, // selection: hue of A, alpha 140
        { 0x3000008, 0xfff2f2f2, 0xff393939 }, // panel
        { 0x3000009, 0xfff2f2f2, 0xff2a2a2a }, // toolbar
        { 0x1000600, 0xd9000000, 0xd9ffffff }, // PopupMenu::textColourId
        { 0x1000800, 0xd9000000, 0xd9ffffff }, // PopupMenu::highlightedTextColourId
        { 0x1000900, 0x4c3388ff, 0xa6408fff }, // PopupMenu::highlightedBackgroundColourId
        { 0x1000700, 0xfff2f2f2, 0xff2a2a2a }, // PopupMenu::backgroundColourId
        { 0x1001b00, 0xfff2f2f2, 0xff383838 }, // TooltipWindow::backgroundColourId
        { 0x1001c00, 0xd9000000, 0xd9ffffff }, // TooltipWindow::textColourId
        { 0x1000401, 0x26000000, 0x26ffffff }, // ScrollBar::trackColourId
        { 0x1000400, 0xff737373, 0xffa6a6a6 }, // ScrollBar::thumbColourId
    };
}

std::vector<XQVColorPalette::Entry> themeColours (std::optional<int> theme)
{
    if (! theme.has_value())
        return baseList;

    const bool dark = *theme == darkTheme;
    std::vector<XQVColorPalette::Entry> result;
    result.reserve (std::size (themeRows));
    for (const auto& row : themeRows)
        result.emplace_back (row.id, dark ? row.dark : row.light);
    return result;
}

std::vector<XQVColorPalette::Entry> paletteForTheme (int theme)
{
    auto result = themeColours (std::nullopt);
    const auto themed = themeColours (theme);
    result.insert (result.end(), themed.begin(), themed.end());
    return result;
}
}
