#pragma once

#include "dsp/library/CVNChecked.h"
#include "framework/core/XQVSignals.h"
#include "framework/presets/XQVPresetDocument.h"
#include "framework/presets/XQVPresetFile.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace juce
{
class XQVAudioProcessor;
}

/** The plug-in's presets: the factory file's and the user's, in named sections; which one
    is current, whether the parameters still match it (the modified flag) and which is the
    default. Applies a preset to the parameters (locked ones excepted) and announces every
    change through its signals. The processor makes exactly one, in its constructor, and
    keeps it for its life; the browser, its forms, the editor and the undo history work
    through it.

    The user file (Documents/Corvane/CvnUserPresets.json) is shared by every product and
    process: each writer reads it, changes only this product's member and replaces the file
    whole, holding an inter-process lock from reading to replacing. A writer that cannot do
    so throws std::runtime_error "XQVPresetController: …" saying why, before anything is
    written, reloaded or signalled. Reading never throws: a file that cannot be used
    contributes nothing, and its status says why.

    Message thread only (the first reading runs inside the processor's constructor). */
class XQVPresetController : public XQVSignals::Trackable
{
public:
    using Preset = XQVPresetDocument::Preset;
    using Section = XQVPresetDocument::Section;

    /** How the last reading of a file went, for the browser. */
    enum class ReadStatus
    {
        notRead,
        disabled,   // no Documents folder: user presets are off
        missing,    // no file: nothing to read
        empty,      // zero bytes: nothing to read
        read,       // read to the end
        partlyRead, // an error stopped the reading; what came before it is listed
        unreadable  // could not be read or is not a preset file; it is never written over
    };

    struct PresetFile
    {
        /** 0 factory, 1 user. */
        int kind = 0;
        juce::String path;
        ReadStatus status = ReadStatus::notRead;
        /** What went wrong, or that the file was migrated; empty otherwise. */
        juce::String message;
    };

    /** Where the files are and how they are written, replaceable for tests. */
    struct Environment
    {
        /** The user file; a default File when there is no Documents folder. Asked again
            by every writer. */
        std::function<juce::File()> userFile;
        std::function<juce::File()> factoryFile;
        /** A fresh uuid for a new preset. */
        std::function<juce::String()> makeUuid;
        std::function<XQVPresetFile::Contents (const juce::File&)> readFile;
        std::function<juce::Result (const juce::File&, const std::string&)> writeFile;
        /** How long a writer of the user file waits for the lock while no other writer
            has it (XQVPresetFile::lockFileFor; corvane::platform::FileLock). */
        int lockTimeoutMilliseconds = 10000;

        /** The real files: the user's Documents folder and the maker's root. */
        static Environment system (const std::string& pluginCode);
    };

    explicit XQVPresetController (juce::XQVAudioProcessor& processor);
    XQVPresetController (juce::XQVAudioProcessor& processor, Environment environment);
    ~XQVPresetController() override;

    //==============================================================================
    /** Registers the user file, then the factory file, and reads them. */
    void addPresetFiles();
    /** Rebuilds sections and presets from the files, chooses the default preset, selects
        the preset "LastPresetRecorded" names (else the default) without applying it, and
        emits presetsReloaded. Never throws. */
    void loadPresets();

    //==============================================================================
    /** A copy of the preset; empty at or beyond the number of presets. */
    CVNChecked<Preset> getPreset (unsigned index) const;
    CVNChecked<unsigned> findPresetIndex (const juce::String& uuid) const;
    /** The preset's name; "None" when no preset has the uuid or its name is empty. */
    CVNChecked<juce::String> getPresetName (const juce::String& uuid) const;
    /** Throws std::runtime_error "CVNChecked: value not valid" when no preset has the uuid. */
    CVNChecked<juce::String> getPresetNote (const juce::String& uuid) const;
    /** The plug-in state's "LastPresetRecorded", else the product's uuid. */
    juce::String getLastPresetRecorded() const;
    /** Whether the normalised value differs from the current preset's on the parameter's
        grid; false for parameter 0, for one the preset does not set and when nothing is
        current. */
    bool isParameterModified (unsigned index, float normalisedValue) const;

    //==============================================================================
    /** Makes the preset current, optionally applying its values and recording the change
        for undo; false when nothing was done (no presets, or the current preset again
        while it is not modified). */
    bool selectPreset (unsigned index, bool recordChange, bool applyValues);
    /** selectPreset (its index, true, true); throws "CVNChecked: value not valid" when no
        preset has the uuid. */
    bool selectPresetByUuid (std::string uuid);
    /** Makes the preset current without applying or recording and sets the modified flag
        (undo and redo); nothing when no preset has the uuid. */
    void restoreSelection (const juce::String& uuid, bool modified);
    /** Writes the preset's values to the unlocked parameters, each held to its range and
        announced to the host, without a change gesture; clears the modified flag. */
    void applyPresetValues (unsigned index);
    /** Recomputes the modified flag, testing the given (index, normalised value) first when
        both are held; emits presetModifiedChanged when the flag changes. */
    void updateModifiedState (CVNChecked<unsigned> index, CVNChecked<float> value);

    //==============================================================================
    /** Stores the preset's uuid as the user file's favourite, reloads and emits
        defaultPresetChanged; nothing when it is the default already. */
    void setDefaultPreset (unsigned index);
    /** With makeDefault the preset becomes the default; without, the default stops being
        it (the first factory preset takes over). Nothing when no preset has the uuid. */
    void setDefaultPresetByUuid (const juce::String& uuid, bool makeDefault);

    //==============================================================================
    // Writers of the user file. Values are plain, one per parameter index, as the editor
    // holds them. Each reloads and selects as the comments say.

    /** Replaces the user preset with the uuid where it lies (any section), else appends it
        to the first section; then reloads and selects it, recorded and applied. */
    void writeUserPreset (const juce::String& name, const juce::String& note, const juce::String& url,
                          const juce::String& uuid, const std::vector<float>& values);
    /** Appends a new preset under a fresh uuid, which it returns. */
    juce::String saveNewPreset (juce::String name, juce::String note, juce::String url, const std::vector<float>& values);
    /** Overwrites a user preset; a factory preset is saved as a new user preset instead.
        Returns the uuid written. */
    juce::String replaceUserPreset (juce::String uuid, juce::String name, juce::String note, juce::String url,
                                    const std::vector<float>& values);
    /** New values and url for a user preset, keeping its name and note; nothing for a
        factory preset or an unknown uuid. */
    void updateUserPreset (juce::String uuid, juce::String url, const std::vector<float>& values);
    /** A new name and note for a user preset; throws "CVNChecked: value not valid" when no
        preset has the uuid. */
    void editUserPreset (juce::String uuid, juce::String name, juce::String note);
    /** Removes every object with the preset's uuid from the user file. */
    void deleteUserPreset (unsigned index);
    /** Moves the preset to position (clamped) within its section of the user file. */
    void moveUserPreset (unsigned index, unsigned position);
    /** Moves the user preset to just before beforeUuid in its section of the user file, or
        to its end when beforeUuid is empty: positions in the file, which the filtered list
        the browser shows cannot give. */
    void moveUserPresetBefore (const juce::String& uuid, const juce::String& beforeUuid);

    /** False when there is no Documents folder to keep user presets in. */
    bool areUserPresetsAvailable() const;
    const PresetFile* getPresetFile (int kind) const;

    //==============================================================================
    XQVSignals::Signal<void()> defaultPresetChanged;
    XQVSignals::Signal<void (bool)> presetModifiedChanged;
    /** The current preset's name; true when a selection sends it. */
    XQVSignals::Signal<void (const juce::String&, bool)> presetNameChanged;
    XQVSignals::Signal<void (const juce::String&)> presetUuidChanged;
    /** The preset current before a recorded selection. */
    XQVSignals::Signal<void (juce::String)> presetRecordStarted;
    XQVSignals::Signal<void (unsigned)> presetIndexChanged;
    XQVSignals::Signal<void (unsigned)> sectionExpanded;
    /** The preset a recorded selection made current. */
    XQVSignals::Signal<void (juce::String)> presetRecorded;
    XQVSignals::Signal<void()> presetsReloaded;

    juce::XQVAudioProcessor& processor;
    uint32_t defaultPresetIndex = 0;
    CVNChecked<unsigned> currentPreset { 0u };
    bool presetModified = false;
    std::vector<Section> sections;
    std::vector<Preset> presets;
    std::vector<PresetFile> presetFiles;

private:
    enum class WhenMissing { startEmpty, doNothing };

    void readFile (PresetFile& file, std::vector<juce::String>& favourites);
    /** Puts the preset into the user file (appended, or in place of the one with its uuid),
        reloads and selects it, recorded and applied. */
    void writePreset (const juce::String& name, const juce::String& note, const juce::String& url,
                      const juce::String& uuid, const std::vector<float>& values, bool append);
    void migrateUserFile (PresetFile& file);
    /** Reads the user file under the lock, lets edit change the document and writes it
        back when edit returns true; returns whether it wrote. */
    bool editUserFile (WhenMissing whenMissing, const std::function<bool (nlohmann::json&)>& edit);
    void writeValuesToParameters (const std::vector<CVNChecked<float>>& values);
    void chooseDefaultPreset (const std::vector<juce::String>& favourites);
    const Preset& presetAt (unsigned index) const;
    void checkValues (const std::vector<float>& values) const;
    std::pair<int, int> channelCounts() const;

    const Environment environment;

    XQVPresetController (const XQVPresetController&) = delete;
    XQVPresetController& operator= (const XQVPresetController&) = delete;
};
