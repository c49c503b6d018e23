/*
 * Holds the fixed geometry of the TK27 editor as three constant tables: the drawn layers, the
 * editor's panels and the buttons. The layers are built once at load through the helper layer,
 * which derives the pane-related fields from one flag. All rectangles share the editor's
 * coordinate system, 902 wide and 360 high with the pane open, so moving a slider in
 * TK27Parameters.cpp means moving the layer that lies on it here too.
 */
#include "plugins/tk27/TK27Layout.h"

namespace tk27
{

namespace
{
    ColourTriple rgb (int red, int green, int blue)
    {
        // Eight-bit channels become fractions of 1; rgb (120, 71, 133) is the same purple as
        // 0xff784785 in the parameter table.
        return { float (red) / 255.0f, float (green) / 255.0f, float (blue) / 255.0f };
    }

    SketchDefinition layer (int32_t id, const char* displayName, const char* identifier, int32_t parameter,
                            juce::Rectangle<float> bounds, bool meterLayer, ColourTriple colour,
                            ColourTriple darkColour, bool inAdvancedPane)
    {
        SketchDefinition d;
        d.id = id;
        // A layer without a parameter stores index 0, which is also a real parameter's index, so
        // hasParameter has to be read before parameterIndex.
        d.parameterIndex = parameter < 0 ? 0 : parameter;
        d.hasParameter = parameter >= 0;
        d.displayName = displayName;
        d.identifier = identifier;
        d.manualAnchor = "";
        d.bounds = bounds;
        d.meterLayer = meterLayer;
        d.colour = colour;
        d.darkColour = darkColour;
        d.inAdvancedPane = inAdvancedPane;
        // Placement and page both follow from the pane flag, so the two cannot disagree: 2 and
        // page 0 inside the pane, 0 and page -1 outside.
        d.placement = inAdvancedPane ? 2 : 0;
        d.advancedPage = inAdvancedPane ? 0 : -1;
        return d;
    }

    constexpr int32_t noParameter = -1;
}

// The timing and view layers of a line share the line's rectangle; the output meters sit
// exactly on the output-gain sliders, span their range and leave the mouse to them.
const std::map<int32_t, SketchDefinition> sketchDefinitions {
    { 0, layer (0, "Delay Times Readout", "DelayTimesReadout", noParameter, makeIntRect (0, 90, 64, 173), false, rgb (120, 71, 133), rgb (150, 89, 166), false) },
    { 1, layer (1, "Delay Timing A", "DelayTimingA", noParameter, makeIntRect (64, 22, 262, 76), false, rgb (206, 87, 36), rgb (222, 116, 71), false) },
    { 2, layer (2, "Delay Viz A", "DelayVizA", noParameter, makeIntRect (64, 22, 262, 76), true, rgb (213, 189, 219), rgb (75, 45, 83), false) },
    { 3, layer (3, "Delay Timing B", "DelayTimingB", noParameter, makeIntRect (64, 166, 262, 76), false, rgb (206, 87, 36), rgb (222, 116, 71), false) },
    { 4, layer (4, "Delay Viz B", "DelayVizB", noParameter, makeIntRect (64, 166, 262, 76), true, rgb (213, 189, 219), rgb (75, 45, 83), false) },
    { 5, layer (5, "Filter Viz", "FilterViz", noParameter, makeIntRect (636, 228, 8, 101), false, rgb (148, 172, 209), rgb (77, 117, 178), true) },
    { 6, layer (6, "A Output Meter", "AOutputMeter", AOutputGain, makeIntRect (650, 131, 56, 113), true, rgb (204, 204, 204), rgb (76, 76, 76), true) },
    { 7, layer (7, "B Output Meter", "BOutputMeter", BOutputGain, makeIntRect (846, 131, 56, 113), true, rgb (204, 204, 204), rgb (76, 76, 76), true) },
};

// The parts tile the window: 500 + 62 = 562 and 562 + 340 = 902 across, 308 + 30 + 22 = 360 down.
const EditorLayout editorLayout { 562, 902, 360, { 0, 0, 500, 308 }, { 500, 0, 62, 360 }, { 562, 0, 340, 360 }, { 902, 360 }, { 902, 360 },
                                  { 0, 308, 500, 30 }, { 0, 338, 500, 22 }, {} };

// After the button's number come x, y, width and height; the last value separates the task column
// (0), the toolbar strip from y 308 (1) and the banner from y 338 (2). Neighbours in a run touch,
// so widening one shifts the rest: presets starts at 85 and is 326 wide, which puts nextPreset at
// 411.
const std::map<XQTaskButtonId, ItemLayout> itemLayouts {
    { XQTaskButtonId::advancedControls, { 0, 511, 238, 40, 40, 26, 0 } },
    { XQTaskButtonId::pluginOptions, { 2, 504, 320, 54, 38, 46, 0 } },
    { XQTaskButtonId::currentSettings, { 3, 500, 0, 62, 62, 62, 0 } },
    { XQTaskButtonId::undo, { 4, 5, 308, 25, 30, 13, 1 } },
    { XQTaskButtonId::redo, { 5, 30, 308, 25, 30, 13, 1 } },
    { XQTaskButtonId::previousPreset, { 6, 60, 308, 25, 30, 15, 1 } },
    { XQTaskButtonId::presets, { 7, 85, 308, 326, 30, 13, 1 } },
    { XQTaskButtonId::nextPreset, { 8, 411, 308, 25, 30, 15, 1 } },
    { XQTaskButtonId::abToggleA, { 9, 440, 311, 21, 24, 15, 1 } },
    { XQTaskButtonId::abCopy, { 10, 461, 311, 14, 24, 15, 1 } },
    { XQTaskButtonId::abToggleB, { 11, 475, 311, 21, 24, 15, 1 } },
    { XQTaskButtonId::preferences, { 12, 86, 338, 19, 22, 14, 2 } },
    { XQTaskButtonId::diagnostics, { 13, 105, 338, 19, 22, 14, 2 } },
    { XQTaskButtonId::manual, { 14, 124, 338, 19, 22, 14, 2 } },
    { XQTaskButtonId::settingsUrl, { 16, 143, 338, 19, 22, 14, 2 } },
    { XQTaskButtonId::language, { 15, 162, 338, 19, 22, 14, 2 } },
    { XQTaskButtonId::midiLearn, { 19, 181, 338, 19, 22, 14, 2 } },
    { XQTaskButtonId::zoomOut, { 18, 448, 338, 24, 22, 14, 2 } },
    { XQTaskButtonId::zoomIn, { 17, 472, 338, 24, 22, 14, 2 } },
};

} // namespace tk27
