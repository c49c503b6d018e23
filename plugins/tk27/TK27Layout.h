#pragma once

#include "framework/core/EditorLayout.h"
#include "framework/core/ItemLayout.h"
#include "framework/core/SketchDefinition.h"
#include "framework/core/XQTaskButtonId.h"
#include "framework/core/XQVCheckedArray.h"

#include "plugins/tk27/TK27Parameters.h"

#include <cstdint>
#include <map>

namespace tk27
{

/** The layers of TK27's visualisation, by layer id: 0 delay-times read-out, 1 and 3 delay
    timing A and B, 2 and 4 the delay views, 5 the filter view, 6 and 7 the output meters.
    Look up with checkedLookup; the layers keep references into the map. */
extern const std::map<int32_t, SketchDefinition> sketchDefinitions;

/** Every toolbar and task button: task buttons 0, 2, 3; main toolbar 4-11; banner 12-19. */
extern const std::map<XQTaskButtonId, ItemLayout> itemLayouts;

/** The editor: 562 x 360, 902 wide with the advanced pane; the main panel above the
    toolbars, the task-button column beside it, the pane to the right. */
extern const EditorLayout editorLayout;

/** Entry k is the parameter at focus position k: the exact inverse of focusPosition. */
inline constexpr XQVCheckedArray<int32_t, numParameters> parameterFocusOrder { {
    1, 2, 3, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 4, 5, 6, 7, 8, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 0, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 35, 34, 36, 37, 39, 40, 38, 41, 42, 43, 44, 46, 45, 47, 48, 69, 70
} };

} // namespace tk27
