#pragma once

// The maker's root as the build stages it (factory presets, fonts, translations), for the
// tests of what the build compiles there.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

namespace corvane::test
{

/** build/maker-root: what the install command copies into the maker's root. */
inline juce::File stagedMakerRoot() { return juce::File (juce::String (CORVANE_BINARY_DIR) + "/maker-root"); }

/** Points the maker's root at the build's staged files while it lives. */
struct StagedMakerRoot
{
    StagedMakerRoot() : previous (std::getenv ("CORVANE_ROOT"))
    {
        setenv ("CORVANE_ROOT", stagedMakerRoot().getFullPathName().toRawUTF8(), 1);
    }
    ~StagedMakerRoot() { setenv ("CORVANE_ROOT", previous.c_str(), 1); }

    StagedMakerRoot (const StagedMakerRoot&) = delete;
    StagedMakerRoot& operator= (const StagedMakerRoot&) = delete;

    const std::string previous;
};

} // namespace corvane::test
