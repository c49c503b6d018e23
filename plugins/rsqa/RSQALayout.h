#pragma once

#include "framework/core/EditorLayout.h"
#include "framework/core/HUDLayout.h"
#include "framework/core/ItemLayout.h"
#include "framework/core/SketchDefinition.h"
#include "framework/core/XQTaskButtonId.h"
#include "framework/core/XQVCheckedArray.h"

#include "plugins/rsqa/RSQAParameters.h"

#include <cstdint>
#include <map>
#include <vector>

namespace rsqa
{

/** The elements of RSQA's panel, by sketch id: 0 gain-reduction history and 1 its control
    strip, 2 gain-reduction read-out, 3 sidechain meter (with the threshold), 4 makeup
    meter, 5 gain delta, 6 sidebar meter, 7 and 8 the soft-clip meter and read-out on the
    first advanced page, 9 the sidechain filter on the second. Look up with checkedLookup;
    the layers keep references into the map. */
extern const std::map<int32_t, SketchDefinition> sketchDefinitions;

/** Handle of the sidechain-filter display (element 9) -> the parameters it edits: 0 low
    band, 1 high band, 2 tilt, 3 trim, 4 scale, 5 the display as a whole, whose focus
    identity 58 is no parameter index. */
extern const std::map<int32_t, std::vector<int32_t>> filterHandleParameters;

/** The focus identity of the whole filter display: the parameter count plus one. */
inline constexpr int32_t filterDisplayFocusId = int32_t (numParameters) + 1;

/** Every toolbar and task button: task buttons 0, 2, 3; main toolbar 4-11; banner 12-19. */
extern const std::map<XQTaskButtonId, ItemLayout> itemLayouts;

/** RSQA shows no head-up buttons. */
extern const HUDLayout hudLayout;

/** The editor: 562 x 436, 946 wide with the advanced pane; the main panel above the
    toolbars, the task-button column beside it, the pane to the right with its three
    pages of 384 x 384 every 388 units, side by side in the wide page layer (1722). */
extern const EditorLayout editorLayout;

/** The settings menu's own entry of RSQA: "Reset Meters". */

/** Entry k is the index of the parameter with host number k: the host's order, and the
    order in which keyboard focus moves through the controls. The exact inverse of the
    records' focusPosition. */
inline constexpr XQVCheckedArray<int32_t, numParameters> parameterFocusOrder { {
    2, 1, 4, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 15, 16, 17, 18, 19, 20, 21, 23, 25, 24, 26, 22, 27, 28, 29,
    37, 32, 30, 31, 33, 34, 35, 36, 39, 38, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 53, 54, 55, 56, 52
} };

} // namespace rsqa
