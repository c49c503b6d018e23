/*
 * Sets up the constant tables that place RSQA's panel: its elements, the filter display's handles,
 * the buttons and the editor's own rectangles. The element rows are plain data that a helper turns
 * into a map once at load, while the other tables are written out directly. Elements and buttons
 * use editor coordinates, and the second and third advanced pages lie beyond the open editor's 946
 * units, starting at x 950 and 1338.
 */
#include "plugins/rsqa/RSQALayout.h"

#include "plugins/rsqa/RSQAFamilyRows.h"

#include <initializer_list>
#include <string>

namespace rsqa
{

namespace
{
    using rsqafamily::colourPair;
    using rsqafamily::ElementRow;

    // Shortens the shared constant for the rows below. Elements 3 and 4 are the two that name a
    // parameter in this column instead, Threshold and MakeupGain.
    constexpr int32_t noParameter = rsqafamily::noParameter;

    // Turns each row into a definition keyed by its own id, so the order of the rows has no effect
    // on lookups.
    std::map<int32_t, SketchDefinition> makeSketchDefinitions()
    {
        // Elements 0, 3, 4 and 9 have exactly the bounds of GRMeterRange, Threshold, MakeupGain
        // and the sidechain filter parameters in the parameter layout rows. Moving one of them
        // means changing both tables, or the drawing and its control come apart.
        const ElementRow rows[] = {
            { 0, "GR History", "GRHistory", makeIntRect (247, 0, 253, 384), 0, false, -1, true, noParameter, { GRMeterRange }, "",
              0xd53943, 0xd53943, { { "text", colourPair (0xb7c1cf, 0x6e7191) } } },
            { 1, "GR History Controls", "GRHistoryControls", makeIntRect (247, 0, 253, 120), 0, false, -1, false, noParameter, {}, "",
              0xd53943, 0xd53943, {} },
            { 2, "GR Display", "GRDisplay", makeIntRect (393, 120, 77, 24), 0, false, -1, false, noParameter, {}, "",
              0x7285a1, 0xc5c6d3, {} },
            { 3, "Sidechain", "Sidechain", makeIntRect (10, 192, 76, 120), 0, false, -1, true, Threshold, {}, "",
              0x7285a1, 0xffffff, {} },
            { 4, "Makeup Meter", "MakeupMeter", makeIntRect (86, 192, 76, 120), 0, false, -1, true, MakeupGain, {}, "",
              0x7285a1, 0xffffff, {} },
            { 5, "Delta", "Delta", makeIntRect (170, 277, 51, 22), 0, false, -1, false, noParameter, {}, "",
              0x7285a1, 0xc5c6d3, {} },
            { 6, "Sidebar", "Sidebar", makeIntRect (500, 71, 62, 62), 1, false, -1, true, noParameter, {}, "",
              0xffffff, 0xffffff, {} },
            { 7, "Soft Ruve Meter", "SoftRuveMeter", makeIntRect (778, 0, 168, 168), 4, true, 0, true, noParameter, {}, "",
              0xd53943, 0xd53943,
              { { "alt", colourPair (0x6f89b1, 0x5e65a1) }, { "fill", colourPair (0x7a8ca6, 0x636683) }, { "meter", colourPair (0x5f728e, 0x7c7f9c) } } },
            { 8, "Soft Ruve Display", "SoftRuveDisplay", makeIntRect (886, 1, 60, 24), 4, true, 0, false, noParameter, {}, "",
              0x7285a1, 0xc5c6d3, {} },
            { 9, "Sidechain Filter", "SidechainFilter", makeIntRect (1022, 24, 273, 240), 4, true, 1, true, noParameter,
              { SidechainSlopeLow, SidechainFreqLow, SidechainResonanceLow, SidechainFreqHigh, SidechainResonanceHigh,
                SidechainSlopeHigh, SidechainScale },
              "section-Sidechain", 0xa9b9d1, 0x989ecd, {} },
        };

        // emplace keeps the first entry for a key, so a second row with an id already used would
        // be dropped without an error.
        std::map<int32_t, SketchDefinition> result;
        for (const auto& row : rows)
            result.emplace (row.id, rsqafamily::makeSketchDefinition (row));
        return result;
    }
}

// Filled during static initialisation, so initialisers in other translation units can't count on
// it being ready.
const std::map<int32_t, SketchDefinition> sketchDefinitions = makeSketchDefinitions();

// Handles 0 and 1 list cutoff, resonance and slope in that order. Handle 5 holds 58, while
// parameter indices end at 56, so it must be kept out of any lookup in the parameter records.
const std::map<int32_t, std::vector<int32_t>> filterHandleParameters {
    { 0, { SidechainFreqLow, SidechainResonanceLow, SidechainSlopeLow } },
    { 1, { SidechainFreqHigh, SidechainResonanceHigh, SidechainSlopeHigh } },
    { 2, { SidechainTilt } },
    { 3, { SidechainTrim } },
    { 4, { SidechainScale } },
    { 5, { filterDisplayFocusId } },
};

// The editor is 436 pixels high (TK27's 360): everything below the panel sits 76 lower.
const std::map<XQTaskButtonId, ItemLayout> itemLayouts {
    { XQTaskButtonId::advancedControls, { 0, 511, 314, 40, 40, 26, 0 } },
    { XQTaskButtonId::pluginOptions, { 2, 504, 396, 54, 38, 46, 0 } },
    { XQTaskButtonId::currentSettings, { 3, 500, 0, 62, 62, 62, 0 } },
    { XQTaskButtonId::undo, { 4, 5, 384, 25, 30, 13, 1 } },
    { XQTaskButtonId::redo, { 5, 30, 384, 25, 30, 13, 1 } },
    { XQTaskButtonId::previousPreset, { 6, 60, 384, 25, 30, 15, 1 } },
    { XQTaskButtonId::presets, { 7, 85, 384, 326, 30, 13, 1 } },
    { XQTaskButtonId::nextPreset, { 8, 411, 384, 25, 30, 15, 1 } },
    { XQTaskButtonId::abToggleA, { 9, 440, 387, 21, 24, 15, 1 } },
    { XQTaskButtonId::abCopy, { 10, 461, 387, 14, 24, 15, 1 } },
    { XQTaskButtonId::abToggleB, { 11, 475, 387, 21, 24, 15, 1 } },
    { XQTaskButtonId::preferences, { 12, 86, 414, 19, 22, 14, 2 } },
    { XQTaskButtonId::diagnostics, { 13, 105, 414, 19, 22, 14, 2 } },
    { XQTaskButtonId::manual, { 14, 124, 414, 19, 22, 14, 2 } },
    { XQTaskButtonId::settingsUrl, { 16, 143, 414, 19, 22, 14, 2 } },
    { XQTaskButtonId::language, { 15, 162, 414, 19, 22, 14, 2 } },
    { XQTaskButtonId::midiLearn, { 19, 181, 414, 19, 22, 14, 2 } },
    { XQTaskButtonId::zoomOut, { 18, 448, 414, 24, 22, 14, 2 } },
    { XQTaskButtonId::zoomIn, { 17, 472, 414, 24, 22, 14, 2 } },
};

// Empty braces leave each field at its default or zero.
const HUDLayout hudLayout {};

// The sizes must add up: 384 + 30 + 22 gives the height 436, 500 + 62 the closed width 562, and
// 384 more the open width 946. The wide artwork is 562 + 776 + 384 = 1722. Page rectangles count
// from the pane's left edge, so the filter at editor x 1022 sits 72 units into the page that
// starts at 562 + 388 = 950.
const EditorLayout editorLayout { .closedWidth = 562,
                                  .openWidth = 946,
                                  .height = 436,
                                  .mainPanel = { 0, 0, 500, 384 },
                                  .sidePanel = { 500, 0, 62, 436 },
                                  .advancedPanel = { 562, 0, 384, 436 },
                                  .mainArtworkSize = { 946, 436 },
                                  .advancedArtworkSize = { 1722, 436 },
                                  .mainToolbar = { 0, 384, 500, 30 },
                                  .bannerToolbar = { 0, 414, 500, 22 },
                                  .advancedPages = { { 0, 0, 384, 384 }, { 388, 0, 384, 384 }, { 776, 0, 384, 384 } } };

} // namespace rsqa
