#pragma once

#include "framework/core/EditorLayout.h"
#include "framework/core/HUDLayout.h"
#include "framework/core/ItemLayout.h"
#include "framework/core/SketchDefinition.h"
#include "framework/core/XQTaskButtonId.h"
#include "framework/core/XQVCheckedArray.h"

#include "plugins/rsqa-soft-ruve/RSQASoftRuveParameters.h"

#include <cstdint>
#include <map>
#include <vector>

namespace rsqasoftruve
{

/** The layers of RSQA Soft Ruve's panel, by sketch id: 0 the soft-clip meter, 1 its
    read-out, 2 the sidebar meter, 3 the emphasis filter on the first advanced page. Look
    up with checkedLookup; the layers keep references into the map. */
extern const std::map<int32_t, SketchDefinition> sketchDefinitions;

/** Handle of the emphasis-filter display (layer 3) -> the parameters it edits: 0 low band,
    1 high band, 2 tilt, 3 trim, 4 scale, 5 the display as a whole, whose focus identity 41
    is no parameter index. */
extern const std::map<int32_t, std::vector<int32_t>> filterHandleParameters;

/** The focus identity of the whole filter display: the parameter count plus one. */
inline constexpr int32_t filterDisplayFocusId = int32_t (numParameters) + 1;

/** Every toolbar and task button: task buttons 0, 2, 3; main toolbar 4-11; banner 12-19. */
extern const std::map<XQTaskButtonId, ItemLayout> itemLayouts;

/** RSQA Soft Ruve shows no head-up buttons. */
extern const HUDLayout hudLayout;

/** 486 x 436 with the advanced pane closed, 870 x 436 open: the main panel and its
    toolbars 424 wide, the sidebar strip from x 424, the pane from x 486 with its two pages
    (Emphasis, Linking) 388 apart above the strip that stays in place (its artwork is the
    main layer's: the pages slide above y 384 only). */
extern const EditorLayout editorLayout;

/** Entry k is the index of the parameter with host number k: the host's order, and the
    order in which keyboard focus moves through the controls (the soft-clip section first,
    Master On/Off sixteenth, Adv Page last). The exact inverse of the records' focusPosition. */
inline constexpr XQVCheckedArray<int32_t, numParameters> parameterFocusOrder { {
    3, 4, 5, 6, 7, 8, 9, 11, 13, 12, 14, 10, 15, 1, 2, 0, 16, 17, 25, 20, 18, 19, 21, 22, 23, 24, 27, 26, 28, 29,
    30, 31, 32, 33, 34, 36, 37, 38, 39, 35
} };

} // namespace rsqasoftruve
