#pragma once

#include <cstdint>

/** Where a toolbar or task button sits: its rectangle in editor base units, the glyph
    size of a task button, and the toolbar that owns it (0 task buttons, 1 main toolbar,
    2 banner toolbar). A product keeps them in `itemLayouts`, keyed by XQTaskButtonId. */
struct ItemLayout
{
    int32_t id = 0;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    int32_t iconSize = 0;
    int32_t toolbar = 0;
};
