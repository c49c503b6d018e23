#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <vector>

namespace corvane::test
{

/** The temporary folder that stands in for the user's home, config and data
    folders and the maker's root while the test program runs. */
juce::File sandboxRoot();

/** A fresh, empty folder inside the sandbox, unique per call. */
juce::File makeTempFolder (const juce::String& prefix);

/** n samples of uniform noise in [-1, 1), the same sequence for the same seed. */
std::vector<float> noise (std::size_t n, unsigned seed);

/** Holds the display's clipboard for this test alone while it lives. The clipboard belongs to
    the X display, which the test programs ctest runs side by side share: a test that copies
    and reads back takes this first, so another test's copy cannot come in between. */
class ClipboardLock
{
public:
    ClipboardLock();
    ~ClipboardLock();
    ClipboardLock (const ClipboardLock&) = delete;
    ClipboardLock& operator= (const ClipboardLock&) = delete;

private:
    int fd = -1;
};

/** n doubles of uniform noise in [-1, 1) (64-bit generator), the same for the same seed. */
std::vector<double> noiseDouble (std::size_t n, unsigned seed);

} // namespace corvane::test
