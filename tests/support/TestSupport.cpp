#include "support/TestSupport.h"

#include <atomic>
#include <random>

namespace corvane::test
{

juce::File sandboxRoot()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("CORVANE_TEST_SANDBOX", {}));
}

juce::File makeTempFolder (const juce::String& prefix)
{
    static std::atomic<int> counter { 0 };
    auto folder = sandboxRoot().getChildFile ("tmp").getChildFile (prefix + juce::String (counter++));
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

std::vector<float> noise (std::size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    std::vector<float> v (n);
    for (auto& x : v)
        x = d (rng);
    return v;
}

std::vector<double> noiseDouble (std::size_t n, unsigned seed)
{
    std::mt19937_64 rng (seed);
    std::uniform_real_distribution<double> d (-1.0, 1.0);
    std::vector<double> v (n);
    for (auto& x : v)
        x = d (rng);
    return v;
}

} // namespace corvane::test
