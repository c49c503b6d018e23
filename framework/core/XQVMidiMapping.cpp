/*
 * Turns raw MIDI bytes into events with values of 0..1, ties such events to parameter indices, and
 * converts the resulting map to and from JSON. Decoding yields the type and number that learn
 * stores as a key and that a later lookup searches for, so both must number events alike. learn
 * and fromJson both pass their keys through isValidKey, so neither adds a key that decoding cannot
 * produce. No state is kept here; the caller owns the map.
 */
#include "framework/core/XQVMidiMapping.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace juce
{

namespace
{
    float clampUnit (float v) noexcept
    {
        // The negated comparison also catches NaN, for which every ordered comparison is false,
        // and turns it into 0.
        if (! (v > 0.0f))
            return 0.0f;
        if (! (v < 1.0f))
            return 1.0f;
        return v;
    }

    /** An integer from a JSON number (a float is truncated); nothing for a number beyond
        the 64-bit range. */
    std::optional<int64_t> readInteger (const nlohmann::json& j)
    {
        // Unsigned numbers are checked before conversion: 2^63 would otherwise wrap to a negative
        // value.
        if (j.is_number_integer())
            return j.is_number_unsigned() && j.get<uint64_t>() > static_cast<uint64_t> (INT64_MAX)
                       ? std::optional<int64_t> {}
                       : std::optional<int64_t> { j.get<int64_t>() };

        if (j.is_number_float())
        {
            const auto d = j.get<double>();
            // The bounds stay short of 2^63 (about 9.22e18), because casting a double outside the
            // 64-bit range is undefined. 1.9 gives 1 and -1.9 gives -1.
            if (std::isfinite (d) && d > -9.0e18 && d < 9.0e18)
                return static_cast<int64_t> (d);
        }

        return std::nullopt;
    }
}

DecodedMidiEvent XQVMidiMapping::parseMidiMessage (const MidiMessage& message, int32_t samplePosition) noexcept
{
    return parseMidiBytes (message.getRawData(), message.getRawDataSize(), samplePosition);
}

DecodedMidiEvent XQVMidiMapping::parseMidiBytes (const uint8* data, int numBytes, int32_t samplePosition) noexcept
{
    DecodedMidiEvent event;
    event.samplePosition = samplePosition;

    if (data == nullptr || numBytes < 1)
        return event;

    const auto status = data[0];
    const auto kind = status & 0xF0;

    // A short message lacks data bytes: read them as 0 rather than past its end.
    const int d1 = numBytes > 1 ? (data[1] & 0x7F) : 0;
    const int d2 = numBytes > 2 ? (data[2] & 0x7F) : 0;

    if (kind == 0xB0)
    {
        event.type = XQVMidiMessageType::controller;
        event.number = d1;
        event.value = static_cast<float> (d2) / 127.0f;
    }
    else if (kind == 0xE0)
    {
        event.type = XQVMidiMessageType::pitchBend;
        event.number = -1;
        // The second data byte holds the upper seven bits: bytes 0x00 0x40 give 64 << 7 = 8192,
        // and 8192 / 16383 is about 0.50003, so a centred wheel lies just above the middle.
        event.value = static_cast<float> ((d2 << 7) | d1) / 16383.0f;
    }
    else if (status >= 0x80 && status <= 0x9F)
    {
        event.type = XQVMidiMessageType::note;
        event.number = d1;
        event.value = static_cast<float> (d2) / 127.0f;
        event.isNote = true;
        // MIDI lets a note-on with velocity 0 stand for a release, so it counts as note off.
        event.noteOn = kind == 0x90 && d2 != 0;
    }
    else if (kind == 0xA0)
    {
        // isNote stays false for aftertouch, so findMidiMapping ignores key pressure for two-state
        // parameters but still lets it move others.
        event.type = XQVMidiMessageType::note;
        event.number = d1;
        event.value = static_cast<float> (d2) / 127.0f;
    }
    else
    {
        // Program changes, channel pressure and system messages keep type none, which isValidKey
        // rejects.
        return event;
    }

    event.value = clampUnit (event.value);
    return event;
}

bool XQVMidiMapping::isValidKey (const MidiMapKey& key) noexcept
{
    switch (key.first)
    {
        case XQVMidiMessageType::pitchBend: return key.second == -1;
        case XQVMidiMessageType::controller:
        case XQVMidiMessageType::note: return key.second >= 0 && key.second <= 127;
        case XQVMidiMessageType::none: break;
    }
    return false;
}

bool XQVMidiMapping::learn (MidiMap& map, const DecodedMidiEvent& candidate, int32_t target,
                            int32_t hqModeIndex, unsigned numParameters)
{
    if (candidate.type == XQVMidiMessageType::none || target < 0 || target == hqModeIndex
        || static_cast<unsigned> (target) >= numParameters)
        return false;

    const MidiMapKey key { candidate.type, candidate.number };
    if (! isValidKey (key))
        return false;

    map[key] = static_cast<unsigned> (target);
    return true;
}

std::string XQVMidiMapping::toJson (const MidiMap& map)
{
    auto array = nlohmann::json::array();
    // Controller 7 tied to parameter 12 becomes [[1,7],12].
    for (const auto& [key, index] : map)
        array.push_back (nlohmann::json::array ({ nlohmann::json::array ({ static_cast<int32_t> (key.first), key.second }), index }));
    return array.dump();
}

MidiMap XQVMidiMapping::fromJson (const std::string& text, unsigned numParameters)
{
    MidiMap map;
    if (text.empty())
        return map;

    // The last argument turns exceptions off, so a syntax error comes back as a discarded value.
    const auto document = nlohmann::json::parse (text, nullptr, false);
    if (document.is_discarded() || ! document.is_array())
        return map;

    for (const auto& element : document)
    {
        // [[type, number], index]; anything else ends the reading.
        if (! element.is_array() || element.size() < 2 || ! element[0].is_array() || element[0].size() < 2)
            break;

        if (! element[0][0].is_number() || ! element[0][1].is_number() || ! element[1].is_number())
            break;

        const auto type = readInteger (element[0][0]);
        const auto number = readInteger (element[0][1]);
        const auto index = readInteger (element[1]);
        // A number beyond 64 bits costs only its own entry, whereas a non-number ends the loop.
        if (! type || ! number || ! index)
            continue;

        // Well formed but unusable: an entry no event can reach, or one naming a parameter
        // that does not exist (it would be looked up on the audio thread).
        if (*type < 0 || *type > 2 || *number < INT32_MIN || *number > INT32_MAX || *index < 0 || *index >= static_cast<int64_t> (numParameters))
            continue;

        // The range test above keeps this narrowing lossless: 2^32 + 7 would otherwise pass for
        // controller 7.
        const MidiMapKey key { static_cast<XQVMidiMessageType> (*type), static_cast<int32_t> (*number) };
        if (! isValidKey (key))
            continue;

        map[key] = static_cast<unsigned> (*index);
    }

    return map;
}

} // namespace juce
