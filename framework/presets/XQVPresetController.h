#pragma once

#include "framework/core/XQVSignals.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace juce
{
class XQVAudioProcessor;
}

/** The processor's preset controller: factory and user presets, the default preset and
    the selection. This form holds no presets yet (the preset files arrive with the
    preset browser); it gives the processor what it reads at construction: an empty
    preset list, default index 0 and the signals it connects.

    Message thread only. */
class XQVPresetController : public XQVSignals::Trackable
{
public:
    struct Preset
    {
        juce::String uuid;
        juce::String name;
        /** One optional normalised value per parameter index. */
        std::vector<std::optional<float>> values;
    };

    explicit XQVPresetController (juce::XQVAudioProcessor& processor);

    /** Registers the user and factory preset files and reads them. */
    void addPresetFiles();

    /** A copy of preset index; empty at or beyond the number of presets. */
    std::optional<Preset> getPreset (unsigned index) const;

    size_t getNumPresets() const noexcept { return presets.size(); }

    /** Makes a preset the current selection without applying its values. */
    void restoreSelection (const juce::String& presetId, bool modified);

    /** Emitted before a recorded preset selection applies its values (the previous
        preset's identifier) and after it. */
    XQVSignals::Signal<void (juce::String)> presetChangeStarting;
    XQVSignals::Signal<void (juce::String)> presetChangeFinished;
    /** The selected preset's identifier. */
    XQVSignals::Signal<void (const juce::String&)> presetSelected;
    XQVSignals::Signal<void()> defaultPresetChanged;
    XQVSignals::Signal<void (bool)> presetModifiedChanged;

    unsigned defaultPresetIndex = 0;
    bool modified = false;
    juce::String selectedPresetId;

private:
    juce::XQVAudioProcessor& processor;
    std::vector<Preset> presets;

    XQVPresetController (const XQVPresetController&) = delete;
    XQVPresetController& operator= (const XQVPresetController&) = delete;
};
