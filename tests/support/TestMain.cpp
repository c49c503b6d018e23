// Test entry point: isolates the program from the real user's files before any
// test runs, and keeps JUCE's message manager alive for tests that need it.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
    std::string makeSandbox()
    {
        const char* base = std::getenv ("TMPDIR");
        std::string pattern = std::string (base != nullptr && *base != '\0' ? base : "/tmp") + "/corvane-test-XXXXXX";
        if (mkdtemp (pattern.data()) == nullptr)
        {
            std::perror ("corvane test: cannot create a sandbox folder");
            std::exit (2);
        }
        return pattern;
    }

    void isolate (const std::string& root)
    {
        const auto set = [&root] (const char* name, const char* sub)
        {
            const auto path = root + "/" + sub;
            juce::File (path).createDirectory();
            setenv (name, path.c_str(), 1);
        };

        set ("HOME", "home");
        set ("XDG_CONFIG_HOME", "home/.config");
        set ("XDG_DATA_HOME", "home/.local/share");
        set ("XDG_CACHE_HOME", "home/.cache");
        set ("CORVANE_ROOT", "root");
        juce::File (root + "/home/Documents").createDirectory();
        setenv ("CORVANE_TEST_SANDBOX", root.c_str(), 1);
    }
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Listing runs no test: CTest lists every program as it starts, so the list must not
    // wait for a display or the toolkit.
    if (GTEST_FLAG_GET (list_tests))
        return RUN_ALL_TESTS();

    const auto root = makeSandbox();
    isolate (root);

    // Mesa's software rasteriser starts a thread per core for every context, and ctest runs
    // a GL test per core beside the others: a few threads each keep the machine from being
    // oversubscribed many times over (a setting of the caller's own is kept).
    setenv ("LP_NUM_THREADS", "2", 0);
    // Every test runs in a process of its own, and each would compile the drawing's shaders
    // again in its fresh sandbox: they are kept beside the test programs instead.
    const auto shaders = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("mesa-shader-cache");
    if (shaders.createDirectory())
        setenv ("MESA_SHADER_CACHE_DIR", shaders.getFullPathName().toRawUTF8(), 0);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    if (std::getenv ("CORVANE_KEEP_SANDBOX") == nullptr)
        juce::File (root).deleteRecursively();

    return result;
}
