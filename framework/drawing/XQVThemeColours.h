#pragma once

#include "framework/drawing/XQVColorPalette.h"

#include <optional>
#include <vector>

namespace juce
{
/** Theme 1 is dark; every other value (0 default, 2 automatic before it is
    resolved) gives the default colours. */
constexpr int darkTheme = 1;

/** With no theme the base list (9 entries), else the 14 theme entries, in table order. */
std::vector<XQVColorPalette::Entry> themeColours (std::optional<int> theme);

/** The base list followed by themeColours(theme): 23 distinct ids. */
std::vector<XQVColorPalette::Entry> paletteForTheme (int theme);
}
