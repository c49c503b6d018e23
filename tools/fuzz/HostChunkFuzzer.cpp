// Feeds arbitrary bytes to the host-chunk reader as a host's setStateInformation would,
// then checks that whatever state it left behind can be saved and restored again.

#include "framework/core/XQVHostChunk.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
constexpr int numParameters = 12;

struct Parameters
{
    Parameters()
    {
        // Twelve parameters with the ids "0" to "11", each ranging from 0 to 1 and starting at
        // 0.5.
        for (int i = 0; i < numParameters; ++i)
        {
            owned.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { juce::String (i), 1 }, "P" + juce::String (i),
                                                                          juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
            // The raw pointer stays good while the vector grows, because only the unique_ptr moves
            // and not the parameter it owns.
            list.push_back (owned.back().get());
        }
    }

    juce::XQVHostChunk::ParameterList view() const { return { list.data(), list.size() }; }
    juce::XQVHostChunk::Identity identity() const { return { "T3ST", std::vector<int32_t> (list.size(), 0x030B00) }; }

    std::vector<std::unique_ptr<juce::AudioParameterFloat>> owned;
    std::vector<juce::AudioProcessorParameterWithID*> list;
};
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Built once and shared by all inputs, so parameter values left by one input are still there
    // for the next; the plug-in state is new each time.
    static Parameters params;

    juce::XQVPluginState state (numParameters);
    // The result is ignored on purpose: a refused chunk must also leave a state that passes the
    // checks below. The length is capped because the reader takes an int.
    juce::XQVHostChunk::read (data, (int) (size > INT_MAX ? INT_MAX : size), state, params.view(), params.identity());

    const auto map = state.getMidiMap();
    for (const auto& [key, index] : map)
        if (index >= (unsigned) numParameters || ! juce::XQVMidiMapping::isValidKey (key))
            __builtin_trap();

    if (state.getParameterLockStates().size() != (size_t) numParameters)
        __builtin_trap();

    // Written as a negated range test so that NaN, which fails both comparisons, traps too.
    for (auto* p : params.list)
        if (! (p->getValue() >= 0.0f && p->getValue() <= 1.0f))
            __builtin_trap();

    juce::MemoryBlock saved;
    juce::XQVHostChunk::write (state.getStateElement(), params.view(), params.identity(), saved);
    juce::XQVPluginState restored (numParameters);
    // Unlike the first read, this one must succeed, since its bytes come from the writer and not
    // from the fuzzer.
    if (! juce::XQVHostChunk::read (saved.getData(), (int) saved.getSize(), restored, params.view(), params.identity()))
        __builtin_trap();

    return 0;
}
