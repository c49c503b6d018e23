/*
 * Keeps the state saved beside the parameters as text attributes of one XML element. Setters write
 * the text and getters read it back, so loadFromXml can replace everything by copying the element.
 * The MIDI map alone also has a parsed copy, guarded by midiMapCacheValid, which must stay in step
 * with its text.
 */
#include "framework/core/XQVPluginState.h"

#include <nlohmann/json.hpp>

namespace juce
{

XQVPluginState::XQVPluginState (unsigned numParams, const String& instantiationVersion)
    : numParameters (numParams)
{
    state.setAttribute (lastPresetRecordedAttribute, String());
    state.setAttribute (advancedPaneIsOpenAttribute, "0");
    state.setAttribute (instantiationVersionAttribute, instantiationVersion);
    setParameterLockStates ({});
}

void XQVPluginState::setLastPresetRecorded (const String& presetIdentifier)
{
    state.setAttribute (lastPresetRecordedAttribute, presetIdentifier);
}

void XQVPluginState::setAdvancedPaneIsOpen (bool isOpen)
{
    state.setAttribute (advancedPaneIsOpenAttribute, isOpen ? "1" : "0");
}

void XQVPluginState::setParameterLockStates (const std::vector<bool>& locks)
{
    // The library's objects keep their keys sorted as text: "0", "1", "10", "11", …
    auto object = nlohmann::json::object();
    // Flags beyond numParameters are dropped and missing ones written as false: {true} with 3
    // parameters stores {"0":true,"1":false,"2":false}.
    for (unsigned i = 0; i < numParameters; ++i)
        object[std::to_string (i)] = i < locks.size() && locks[i];
    state.setAttribute (parameterLockStatesAttribute, String (object.dump()));
}

std::vector<bool> XQVPluginState::getParameterLockStates() const
{
    std::vector<bool> locks (numParameters, false);

    const auto text = state.getStringAttribute (parameterLockStatesAttribute).toStdString();
    if (text.empty())
        return locks;

    // With exceptions off, malformed text yields a discarded value instead of a throw, and every
    // parameter then reads as unlocked.
    const auto document = nlohmann::json::parse (text, nullptr, false);
    if (document.is_discarded() || ! document.is_object())
        return locks;

    for (unsigned i = 0; i < numParameters; ++i)
    {
        const auto found = document.find (std::to_string (i));
        // Reading stops at the first gap: {"0":true,"2":true} with 3 parameters gives true, false,
        // false.
        if (found == document.end() || ! found->is_boolean())
            break;
        locks[i] = found->get<bool>();
    }

    return locks;
}

void XQVPluginState::setMidiMap (const MidiMap& map)
{
    state.setAttribute (midiMapAttribute, String (XQVMidiMapping::toJson (map)));
    midiMapCache = map;
    midiMapCacheValid = true;
}

MidiMap XQVPluginState::getMidiMap()
{
    if (! midiMapCacheValid)
    {
        midiMapCache = XQVMidiMapping::fromJson (state.getStringAttribute (midiMapAttribute).toStdString(), numParameters);
        midiMapCacheValid = true;
    }

    return midiMapCache;
}

void XQVPluginState::loadFromXml (const XmlElement& element)
{
    // The cache is dropped before loaded is emitted, so a listener asking for the map gets it
    // parsed from the new text.
    midiMapCacheValid = false;
    midiMapCache.clear();

    // getStateElement hands out state itself, and clearing it here would wipe the source before it
    // is copied.
    if (&element != &state)
    {
        state.removeAllAttributes();
        state.deleteAllChildElements();
        state.setTagName (element.getTagName());

        for (int i = 0; i < element.getNumAttributes(); ++i)
            state.setAttribute (element.getAttributeName (i), element.getAttributeValue (i));

        for (auto* child : element.getChildIterator())
            state.addChildElement (new XmlElement (*child));
    }

    loaded();
}

} // namespace juce
