#include "framework/presets/XQVPresetController.h"

XQVPresetController::XQVPresetController (juce::XQVAudioProcessor& p)
    : processor (p)
{
    (void) processor;
}

void XQVPresetController::addPresetFiles()
{
}

std::optional<XQVPresetController::Preset> XQVPresetController::getPreset (unsigned index) const
{
    if (index >= presets.size())
        return std::nullopt;
    return presets[index];
}

void XQVPresetController::restoreSelection (const juce::String& presetId, bool isModified)
{
    selectedPresetId = presetId;
    if (modified != isModified)
    {
        modified = isModified;
        presetModifiedChanged (modified);
    }
}
