/*
 * Holds the panel's constant geometry: the sketch layers, the parameters behind each
 * emphasis-filter handle, the places of the toolbar buttons and the overall sizes of the editor.
 * The sketch layers are written as plain rows, turned into SketchDefinition records by a family
 * helper and keyed by id; the other tables are filled in place. The maps are built at load, so
 * initialisers of globals in other source files must not read them.
 */
#include "plugins/rsqa-soft-ruve/RSQASoftRuveLayout.h"

#include "plugins/rsqa/RSQAFamilyRows.h"

namespace rsqasoftruve
{

namespace
{
    using rsqafamily::colourPair;
    using rsqafamily::ElementRow;
    using rsqafamily::noParameter;

    // Runs once, as the initialiser of sketchDefinitions. A std::map never moves its nodes, so
    // references to the entries hold for as long as the map does.
    std::map<int32_t, SketchDefinition> makeSketchDefinitions()
    {
        // Row 3 has the same bounds, 273 x 240 at (558, 24), as the seven emphasis parameters it
        // lists have in the layout rows; move them together or the handles and the drawing part.
        const ElementRow rows[] = {
            { 0, "Soft Ruve Meter", "SoftRuveMeter", makeIntRect (246, 0, 168, 168), 0, false, -1, true, noParameter, {}, "",
              0xd53943, 0xd53943,
              { { "alt", colourPair (0x6f89b1, 0x5e65a1) }, { "fill", colourPair (0x7a8ca6, 0x636683) }, { "meter", colourPair (0x5f728e, 0x7c7f9c) } } },
            { 1, "Soft Ruve Display", "SoftRuveDisplay", makeIntRect (354, 1, 60, 24), 0, false, -1, false, noParameter, {}, "",
              0x7285a1, 0xc5c6d3, {} },
            { 2, "Sidebar", "Sidebar", makeIntRect (424, 71, 62, 62), 1, false, -1, true, noParameter, {}, "",
              0xffffff, 0xffffff, {} },
            { 3, "Emphasis Filter", "EmphasisFilter", makeIntRect (558, 24, 273, 240), 4, true, 0, true, noParameter,
              { EmphasisSlopeLow, EmphasisFreqLow, EmphasisResonanceLow, EmphasisFreqHigh, EmphasisResonanceHigh,
                EmphasisSlopeHigh, EmphasisScale },
              "section-Emphasis", 0xa9b9d1, 0x989ecd, {} },
        };

        std::map<int32_t, SketchDefinition> result;
        // emplace keeps the first entry for a key, so a second row with the same id would be
        // dropped without notice.
        for (const auto& row : rows)
            result.emplace (row.id, rsqafamily::makeSketchDefinition (row));
        return result;
    }
}

const std::map<int32_t, SketchDefinition> sketchDefinitions = makeSketchDefinitions();

// The two bands list frequency, resonance and slope in the same order. Handle 5 holds 40 + 1 = 41,
// so its entry must not be used to index the parameter table.
const std::map<int32_t, std::vector<int32_t>> filterHandleParameters {
    { 0, { EmphasisFreqLow, EmphasisResonanceLow, EmphasisSlopeLow } },
    { 1, { EmphasisFreqHigh, EmphasisResonanceHigh, EmphasisSlopeHigh } },
    { 2, { EmphasisTilt } },
    { 3, { EmphasisTrim } },
    { 4, { EmphasisScale } },
    { 5, { filterDisplayFocusId } },
};

// The main toolbar is narrower than RSQA's (the panel is 486 wide, not 562).
const std::map<XQTaskButtonId, ItemLayout> itemLayouts {
    { XQTaskButtonId::advancedControls, { 0, 435, 314, 40, 40, 26, 0 } },
    { XQTaskButtonId::pluginOptions, { 2, 428, 396, 54, 38, 46, 0 } },
    { XQTaskButtonId::currentSettings, { 3, 424, 0, 62, 62, 62, 0 } },
    { XQTaskButtonId::undo, { 4, 5, 384, 25, 30, 13, 1 } },
    { XQTaskButtonId::redo, { 5, 30, 384, 25, 30, 13, 1 } },
    { XQTaskButtonId::previousPreset, { 6, 60, 384, 25, 30, 15, 1 } },
    { XQTaskButtonId::presets, { 7, 85, 384, 250, 30, 13, 1 } },
    { XQTaskButtonId::nextPreset, { 8, 335, 384, 25, 30, 15, 1 } },
    { XQTaskButtonId::abToggleA, { 9, 364, 387, 21, 24, 15, 1 } },
    { XQTaskButtonId::abCopy, { 10, 385, 387, 14, 24, 15, 1 } },
    { XQTaskButtonId::abToggleB, { 11, 399, 387, 21, 24, 15, 1 } },
    { XQTaskButtonId::preferences, { 12, 86, 414, 19, 22, 14, 2 } },
    { XQTaskButtonId::diagnostics, { 13, 105, 414, 19, 22, 14, 2 } },
    { XQTaskButtonId::manual, { 14, 124, 414, 19, 22, 14, 2 } },
    { XQTaskButtonId::settingsUrl, { 16, 143, 414, 19, 22, 14, 2 } },
    { XQTaskButtonId::language, { 15, 162, 414, 19, 22, 14, 2 } },
    { XQTaskButtonId::midiLearn, { 19, 181, 414, 19, 22, 14, 2 } },
    { XQTaskButtonId::zoomOut, { 18, 372, 414, 24, 22, 14, 2 } },
    { XQTaskButtonId::zoomIn, { 17, 396, 414, 24, 22, 14, 2 } },
};

const HUDLayout hudLayout {};

// The sizes depend on each other: 424 + 62 = 486 closed, plus 384 = 870 open, and 384 + 30 + 22 =
// 436 high. The advanced artwork is 870 plus the second page's offset of 388, which is 1258.
const EditorLayout editorLayout { .closedWidth = 486,
                                  .openWidth = 870,
                                  .height = 436,
                                  .mainPanel = { 0, 0, 424, 384 },
                                  .sidePanel = { 424, 0, 62, 436 },
                                  .advancedPanel = { 486, 0, 384, 436 },
                                  .mainArtworkSize = { 870, 436 },
                                  .advancedArtworkSize = { 1258, 436 },
                                  .mainToolbar = { 0, 384, 424, 30 },
                                  .bannerToolbar = { 0, 414, 424, 22 },
                                  .advancedPages = { { 0, 0, 384, 384 }, { 388, 0, 384, 384 } },
                                  .pageLayerArea = { 486, 0, 384, 384 } };

} // namespace rsqasoftruve
