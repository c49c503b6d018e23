#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace juce
{

/** What a MIDI event can be mapped by (the processor nests it as
    XQVAudioProcessor::MidiMessageType). */
enum class XQVMidiMessageType : int32_t
{
    pitchBend = 0,
    controller = 1,
    note = 2, // note on, note off and polyphonic aftertouch
    none = 3  // never mapped
};

/** (type, number): the controller or note number, -1 for pitch bend. Orders by type, then
    number. */
using MidiMapKey = std::pair<XQVMidiMessageType, int32_t>;

/** Learned mappings: one parameter per key; several keys may share a parameter. */
using MidiMap = std::map<MidiMapKey, unsigned>;

/** One decoded MIDI event. */
struct DecodedMidiEvent
{
    int32_t samplePosition = 0;
    XQVMidiMessageType type = XQVMidiMessageType::none;
    int32_t number = 0;
    float value = 0.0f; // 0..1
    bool noteOn = false;
    bool isNote = false;
};

/** A MIDI-mapped parameter change. */
struct MidiParameterChange
{
    float value = 0.0f; // normalised
    uint32_t index = 0;
};

/** Decoding of MIDI events, their lookup in a MIDI map, and the map's JSON text (the
    "MidiMap" attribute of the plug-in state: [[[type, number], index], …], compact, in
    key order). Decoding and lookup run on the audio thread and allocate nothing. */
struct XQVMidiMapping
{
    /** Audio thread. */
    static DecodedMidiEvent parseMidiMessage (const MidiMessage& message, int32_t samplePosition) noexcept;
    static DecodedMidiEvent parseMidiBytes (const uint8* data, int numBytes, int32_t samplePosition) noexcept;

    /** True when the key can come out of parseMidiMessage: pitch bend with number -1, a
        controller or note number 0..127. */
    static bool isValidKey (const MidiMapKey& key) noexcept;

    /** Audio thread. The mapped parameter and the normalised value the event gives it, or
        nothing. Parameters are reached by index through params (size() and operator[]
        giving a pointer; a null entry maps nothing) and converted through product's
        fromNormalised, roundToStep (fine) and toNormalised. An index the map holds beyond
        the parameters maps nothing. */
    template <typename Product, typename ParameterList>
    static std::optional<MidiParameterChange> findMidiMapping (const DecodedMidiEvent& event, const MidiMap& map,
                                                               const Product& product, const ParameterList& params)
    {
        const auto found = map.find ({ event.type, event.number });
        if (found == map.end())
            return std::nullopt;

        const auto index = found->second;
        if (index >= static_cast<unsigned> (params.size()))
            return std::nullopt;

        const auto* parameter = params[index];
        if (parameter == nullptr)
            return std::nullopt;

        float plain = 0.0f;
        const bool noteOff = event.type == XQVMidiMessageType::note && event.isNote && ! event.noteOn;

        if (event.type == XQVMidiMessageType::note && parameter->getNumSteps() == 2)
        {
            // A two-state parameter follows the key: on while held, off on release.
            if (! event.isNote)
                return std::nullopt;
            plain = event.noteOn ? 1.0f : 0.0f;
        }
        else if (noteOff)
        {
            plain = 0.0f;
        }
        else
        {
            plain = product.roundToStep (index, product.fromNormalised (index, event.value), 0);
        }

        if (! parameter->isValueAllowed (plain))
            return std::nullopt;

        return MidiParameterChange { product.toNormalised (index, plain), index };
    }

    /** Audio thread. Looks the event up and, when it maps, hands (sample position, change)
        to add; returns whether it mapped. */
    template <typename Product, typename ParameterList, typename Add>
    static bool applyMidiMapping (const DecodedMidiEvent& event, const MidiMap& map,
                                  const Product& product, const ParameterList& params, Add&& add)
    {
        if (const auto change = findMidiMapping (event, map, product, params))
        {
            add (event.samplePosition, *change);
            return true;
        }
        return false;
    }

    /** Audio thread. MIDI learn: ties the candidate's key to target, replacing an earlier
        mapping of that key, unless the event is of no mappable type, the target names no
        parameter (-1 is none) or it is the HQ Mode parameter. Returns whether the map
        changed; the map may allocate a node. */
    static bool learn (MidiMap& map, const DecodedMidiEvent& candidate, int32_t target,
                       int32_t hqModeIndex, unsigned numParameters);

    /** The map as compact JSON text. */
    static std::string toJson (const MidiMap& map);

    /** Reads map text as far as it is well formed: text that does not parse reads as an
        empty map, the first element of a wrong shape ends the reading (earlier entries
        stay), a later entry replaces an earlier one with the same key. Entries naming a
        parameter index of numParameters or more, or a key no MIDI event can have, are
        dropped. Never throws but for allocation failure. */
    static MidiMap fromJson (const std::string& text, unsigned numParameters);
};

} // namespace juce
