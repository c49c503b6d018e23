/*
 * Gives tests scratch folders, repeatable noise and a clipboard lock that works across processes.
 * Folders lie below the path in CORVANE_TEST_SANDBOX, so the test entry point must set that first.
 * Noise keeps no state between calls.
 */
#include "support/TestSupport.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace corvane::test
{

juce::File sandboxRoot()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("CORVANE_TEST_SANDBOX", {}));
}

juce::File makeTempFolder (const juce::String& prefix)
{
    static std::atomic<int> counter { 0 };
    // One counter serves every prefix: "a" then "b" gives a0 and b1.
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

ClipboardLock::ClipboardLock()
{
    // One lock per display, outside the per-process sandbox so that every test program sees it.
    const char* display = std::getenv ("DISPLAY");
    std::string name = "/tmp/corvane-test-clipboard";
    // The display ":0.1" becomes "_0_1", so no character of it can act as a path separator.
    for (const char* c = display != nullptr ? display : ""; *c != 0; ++c)
        name += std::isalnum ((unsigned char) *c) ? *c : '_';
    // O_CLOEXEC keeps a program the test launches from inheriting the descriptor and holding the
    // lock after close.
    fd = ::open ((name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // Waits until the holder lets go, retrying when a signal interrupts. A second ClipboardLock in
    // the same process waits too, since each open is locked separately.
    if (fd >= 0)
        while (::flock (fd, LOCK_EX) != 0 && errno == EINTR) {}
}

ClipboardLock::~ClipboardLock()
{
    if (fd >= 0)
        ::close (fd);
}

} // namespace corvane::test
