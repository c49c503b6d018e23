// What a host's automation costs per parameter write and read, and the step maths the
// controls run on every drag step.

#include "framework/core/XQVAudioParameter.h"
#include "plugins/tk27/TK27Product.h"

#include <benchmark/benchmark.h>

namespace
{
// One iteration rounds a value for every parameter row in the given mode, so the items processed
// are single roundings.
void roundToStepAllRows (benchmark::State& state)
{
    const auto mode = (int) state.range (0);
    float x = 0.0f;
    for (auto _ : state)
    {
        for (unsigned i = 0; i < tk27::numParameters; ++i)
            benchmark::DoNotOptimize (tk27::roundToStep (i, x + (float) i, mode));
        // Moves the input on each pass so the rows see changing values. It restarts after about
        // 1352 passes, once past 500.
        x += 0.37f;
        if (x > 500.0f)
            x = 0.0f;
    }
    state.SetItemsProcessed (state.iterations() * tk27::numParameters);
}
BENCHMARK (roundToStepAllRows)->Arg (0)->Arg (1)->Arg (2);

// Takes each row from normalised to real value and back, so one item covers both conversions.
void normaliseAllRows (benchmark::State& state)
{
    float v = 0.0f;
    for (auto _ : state)
    {
        for (unsigned i = 0; i < tk27::numParameters; ++i)
            benchmark::DoNotOptimize (tk27::toNormalised (i, tk27::fromNormalised (i, v)));
        // The check comes before the step, so v goes slightly past 1 for one pass, to about 1.001,
        // before returning to 0.
        v = v > 1.0f ? 0.0f : v + 0.013f;
    }
    state.SetItemsProcessed (state.iterations() * tk27::numParameters);
}
BENCHMARK (normaliseAllRows);

void hostWriteThenRead (benchmark::State& state)
{
    juce::XQVAudioParameter p (tk27::product(), tk27::FilterFreq, 500.0f);
    float v = 0.0f;
    for (auto _ : state)
    {
        p.setValue (v);
        benchmark::DoNotOptimize (p.getValue());
        // A small step gives each write a different value from the last.
        v = v > 1.0f ? 0.0f : v + 0.001f;
    }
}
BENCHMARK (hostWriteThenRead);

void hostText (benchmark::State& state)
{
    juce::XQVAudioParameter p (tk27::product(), tk27::FilterFreq, 500.0f);
    float v = 0.0f;
    for (auto _ : state)
    {
        // Formats a changing normalised value, with 32 as the maximum text length.
        benchmark::DoNotOptimize (p.getText (v, 32));
        v = v > 1.0f ? 0.0f : v + 0.001f;
    }
}
BENCHMARK (hostText);
} // namespace
