#pragma once

/** The toolbar and task buttons; the keys of a product's item layouts. */
enum class XQTaskButtonId : int
{
    advancedControls = 0,
    pluginOptions = 2,
    currentSettings = 3,
    undo = 4,
    redo = 5,
    previousPreset = 6,
    presets = 7,
    nextPreset = 8,
    abToggleA = 9,
    abCopy = 10,
    abToggleB = 11,
    preferences = 12,
    diagnostics = 13,
    manual = 14,
    language = 15,
    settingsUrl = 16,
    zoomIn = 17,
    zoomOut = 18,
    midiLearn = 19,
    prereleaseVersion = 20
};
