// Costs of the core services on the audio road (ring push and drain, MIDI decoding and
// lookup) and of the host chunk on the message thread.

#include "framework/core/JobRing.h"
#include "framework/core/XQVHostChunk.h"
#include "framework/core/XQVMidiMapping.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
// What the jobs act on: each adds its index to the sum, so a batch of 16 adds 120.
struct Target
{
    int64_t sum = 0;
};

// Pushes a batch and drains it on the same thread, so the figure holds no contention between
// threads.
void BM_JobRingPushDrain (benchmark::State& state)
{
    JobRing<Target> ring;
    Target target;
    const auto batch = static_cast<int> (state.range (0));
    for (auto _ : state)
    {
        for (int i = 0; i < batch; ++i)
            ring.push ([i] (Target* t) { t->sum += i; });
        ring.drain (&target);
    }
    benchmark::DoNotOptimize (target.sum);
    state.SetItemsProcessed (state.iterations() * batch);
}
BENCHMARK (BM_JobRingPushDrain)->Arg (1)->Arg (16)->Arg (99);

// A linear mapping from 0..1 to 0..100, the same for every index: 0.5 becomes 50. Rounding returns
// its input, which keeps step maths out of the lookup's cost.
struct Product
{
    float fromNormalised (unsigned, float v) const { return v * 100.0f; }
    float toNormalised (unsigned, float p) const { return p / 100.0f; }
    float roundToStep (unsigned, float x, int) const { return x; }
};

// 101 steps match the whole numbers from 0 to 100, and no value is refused.
struct Parameter
{
    int getNumSteps() const { return 101; }
    bool isValueAllowed (float) const { return true; }
};

void BM_MidiDecodeAndLookup (benchmark::State& state)
{
    juce::MidiMap map;
    // Maps 64 controllers. As cc stays below 71, each one maps to its own number.
    for (int cc = 0; cc < 64; ++cc)
        map[{ juce::XQVMidiMessageType::controller, cc }] = (unsigned) cc % 71;
    std::vector<Parameter> storage (71);
    // These pointers refer into storage, which must not be resized while they are in use.
    std::vector<const Parameter*> params;
    for (auto& p : storage)
        params.push_back (&p);
    const Product product;
    // A control change on the first channel, controller 33, value 100. Controller 33 is in the
    // map, so the lookup has an entry to find.
    const juce::uint8 bytes[] = { 0xB0, 33, 100 };

    for (auto _ : state)
    {
        const auto event = juce::XQVMidiMapping::parseMidiBytes (bytes, 3, 12);
        benchmark::DoNotOptimize (juce::XQVMidiMapping::findMidiMapping (event, map, product, params));
    }
}
BENCHMARK (BM_MidiDecodeAndLookup);

void BM_HostChunkRoundTrip (benchmark::State& state)
{
    // Owns the parameters, while list holds plain pointers to them in the same order for the chunk
    // code.
    std::vector<std::unique_ptr<juce::AudioParameterFloat>> owned;
    std::vector<juce::AudioProcessorParameterWithID*> list;
    for (int i = 0; i < 71; ++i)
    {
        owned.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { juce::String (i), 1 }, "P", juce::NormalisableRange<float> (0.0f, 1.0f), 0.3f));
        list.push_back (owned.back().get());
    }
    // The count of 71 agrees with the parameters made above and the identity's list below; change
    // them together.
    juce::XQVPluginState pluginState (71);
    const juce::XQVHostChunk::ParameterList view { list.data(), list.size() };
    const juce::XQVHostChunk::Identity identity { "TK3X", std::vector<int32_t> (71, 0x030B00) };

    for (auto _ : state)
    {
        // A new block on each iteration, so growing it is part of the measured cost.
        juce::MemoryBlock chunk;
        juce::XQVHostChunk::write (pluginState.getStateElement(), view, identity, chunk);
        benchmark::DoNotOptimize (juce::XQVHostChunk::read (chunk.getData(), (int) chunk.getSize(), pluginState, view, identity));
    }
}
BENCHMARK (BM_HostChunkRoundTrip);
}
