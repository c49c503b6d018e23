#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace corvane::test
{
/** The one plug-in of a VST3 bundle, made as a host makes it; null (and a test failure)
    when the bundle holds none or it cannot be made. */
inline std::unique_ptr<juce::AudioPluginInstance> loadVST3Bundle (const juce::String& path, double rate = 48000.0, int maxBlock = 512)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, path);
    if (types.size() != 1)
    {
        ADD_FAILURE() << "no plug-in in " << path;
        return nullptr;
    }
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], rate, maxBlock, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}
}
