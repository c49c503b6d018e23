#include "support/TestSupport.h"

#include <atomic>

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

} // namespace corvane::test
