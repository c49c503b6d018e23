// Feeds arbitrary text to the MIDI map reader, as the "MidiMap" attribute of a host
// chunk would; a map that was read must survive writing and reading unchanged.

#include "framework/core/XQVMidiMapping.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    constexpr unsigned numParameters = 71;
    const std::string text (reinterpret_cast<const char*> (data), size);

    const auto map = juce::XQVMidiMapping::fromJson (text, numParameters);
    for (const auto& [key, index] : map)
        if (index >= numParameters || ! juce::XQVMidiMapping::isValidKey (key))
            __builtin_trap();

    if (juce::XQVMidiMapping::fromJson (juce::XQVMidiMapping::toJson (map), numParameters) != map)
        __builtin_trap();

    return 0;
}
