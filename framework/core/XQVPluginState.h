#pragma once

#include "framework/core/XQVMidiMapping.h"
#include "framework/core/XQVSignals.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace juce
{

/** The non-parameter state a host saves with its project ("PluginState"): the framework
    version that created the instance, the MIDI map, whether the advanced pane is open,
    the last preset recorded and the parameter locks. Each item is one text attribute of
    one XML element, which the host chunk carries. The processor nests this as
    XQVAudioProcessor::XQVPluginState. Message thread only. */
class XQVPluginState : public XQVSignals::Trackable
{
public:
    static constexpr const char* tagName = "PluginState";
    static constexpr const char* lastPresetRecordedAttribute = "LastPresetRecorded";
    static constexpr const char* advancedPaneIsOpenAttribute = "AdvancedPaneIsOpen";
    static constexpr const char* instantiationVersionAttribute = "InstantiationVersion";
    static constexpr const char* parameterLockStatesAttribute = "ParameterLockStates";
    static constexpr const char* midiMapAttribute = "MidiMap";

    static constexpr const char* currentVersion = "3.13.1";

    /** Version given to states saved before the instantiation version was recorded. */
    static constexpr const char* unversionedStateVersion = "3.6.4";

    /** A fresh state for a product with numParameters parameters, created by the given
        framework version. */
    explicit XQVPluginState (unsigned numParameters, const String& instantiationVersion = currentVersion);

    void setLastPresetRecorded (const String& presetIdentifier);
    void setAdvancedPaneIsOpen (bool isOpen);

    /** One flag per parameter index; missing flags count as unlocked. */
    void setParameterLockStates (const std::vector<bool>& locks);

    /** One flag per parameter index, read as far as the stored text is well formed. */
    std::vector<bool> getParameterLockStates() const;

    /** Stores the map's text and keeps the map as the cache. */
    void setMidiMap (const MidiMap& map);

    /** A copy of the map, parsed from the text when the cache is not valid. Entries that
        name no parameter are dropped. */
    MidiMap getMidiMap();

    /** Replaces the whole state with a copy of the element (unless it is this state's
        own), forgets the cached MIDI map and emits loaded. */
    void loadFromXml (const XmlElement& element);

    const XmlElement& getStateElement() const noexcept { return state; }
    String getAttribute (const char* name) const { return state.getStringAttribute (name); }
    bool isAdvancedPaneOpen() const { return state.getIntAttribute (advancedPaneIsOpenAttribute) != 0; }
    unsigned getNumParameters() const noexcept { return numParameters; }

    /** Emitted after the state was replaced from a host chunk. */
    XQVSignals::Signal<void()> loaded;

private:
    XmlElement state { tagName };
    MidiMap midiMapCache;
    bool midiMapCacheValid = false;
    const unsigned numParameters;

    JUCE_DECLARE_NON_COPYABLE (XQVPluginState)
};

} // namespace juce
