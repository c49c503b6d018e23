// TK27's parameters as a host sees them through the built VST3 bundle. Skipped in
// builds without the plug-in targets.

#include "plugins/tk27/TK27Product.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace
{
/** The built bundle: a folder whose plug-in file is there (a build without the plug-in
    targets may still hold the folder). */
juce::File findBundle()
{
    // The root comes from a path fixed at compile time, so the tests look in the build tree they
    // were compiled for and ignore plug-ins installed elsewhere.
    const juce::File binaries (CORVANE_BINARY_DIR "/plugins/tk27");
    // The search descends into subfolders, so the bundle's depth under the root does not matter.
    // The binary's path is the one for 64-bit Linux, so a bundle holding only another platform's
    // binary counts as not built.
    for (const auto& entry : juce::RangedDirectoryIterator (binaries, true, "Cvn TK27 3.vst3", juce::File::findDirectories))
        if (entry.getFile().getChildFile ("Contents/x86_64-linux/Cvn TK27 3.so").existsAsFile())
            return entry.getFile();
    // An empty File is not a directory, which is what SetUp tests for before it skips.
    return {};
}

// Loads the bundle through JUCE's VST3 host code, so the tests read parameters across the plug-in
// boundary. GoogleTest builds a new fixture for each test, so a value moved in one test does not
// reach the next.
class TK27Hosted : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto bundle = findBundle();
        // A skip or a fatal failure in SetUp keeps the test body from running, which is why the
        // bodies use the instance without a null check.
        if (! bundle.isDirectory())
            GTEST_SKIP() << "the TK27 VST3 plug-in is not built in " << CORVANE_BINARY_DIR "/plugins/tk27"
                         << " (a build with CORVANE_BUILD_PLUGINS=ON makes it)";

        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle.getFullPathName());
        // Fatal, because the first description is dereferenced below.
        ASSERT_EQ (found.size(), 1) << "the bundle " << bundle.getFullPathName() << " holds no loadable plug-in";

        juce::String error;
        instance = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
    }

    // Declared before the instance, so that the instance is destroyed first, while its format
    // still exists.
    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

struct DefaultText
{
    int index;
    const char* text;
};

TEST_F (TK27Hosted, HostSeesEveryParameterWithItsNameDefaultAndText)
{
    // The wrapper adds its own bypass and MIDI-controller parameters after ours.
    const auto& params = instance->getParameters();
    // Fatal and a lower bound: the loop below indexes the first 71 entries, and the wrapper's own
    // parameters may follow them.
    ASSERT_GE (params.size(), 71);

    for (unsigned i = 0; i < tk27::numParameters; ++i)
    {
        const auto& d = tk27::parameterDefinitions[i];
        auto* p = params[(int) i];
        SCOPED_TRACE (d.identifier);

        EXPECT_EQ (p->getName (128), juce::String (d.displayName));
        // A host's values lie between 0 and 1, so the expected value is limited to that range too.
        const auto expectedDefault = juce::jlimit (0.0f, 1.0f, tk27::toNormalised (i, d.defaultValue));
        EXPECT_NEAR (p->getDefaultValue(), expectedDefault, 1.0e-6f);
        EXPECT_NEAR (p->getValue(), expectedDefault, 1.0e-6f);
        EXPECT_EQ (p->isDiscrete(), d.discrete == 1);
        if (d.discrete == 1)
        {
            EXPECT_EQ (p->getNumSteps(), (int) d.numSteps);
        }
    }

    // The unit is part of the text only for some rows: ATime reads "900.0" while TempoMS reads
    // "500 ms".
    const DefaultText texts[] = {
        { tk27::MasterOnOff, "On" }, { tk27::ATime, "900.0" }, { tk27::BTime, "500.0" },
        { tk27::AQuantization, "100 %" }, { tk27::PingPong, "Off" }, { tk27::TempoMode, "BPM Sync" },
        { tk27::TempoBPM, "120.0" }, { tk27::TempoMS, "500 ms" }, { tk27::TempoMultiplierDiscrete, "1" },
        { tk27::TempoMultiplierContinuous, "1.00 x" }, { tk27::Feedback, "50 %" }, { tk27::OutputGain, "0.0 dB" },
        { tk27::FilterFreq, "500 Hz" }, { tk27::APanner, "-100 %" }, { tk27::BInputMode, "Right" },
        { tk27::GlideTime, "1.000 s" }, { tk27::AOutputGain, "0.0 dB" }, { tk27::PreprocessInputGain, "0.0" },
    };
    for (const auto& t : texts)
        EXPECT_EQ (params[t.index]->getCurrentValueAsText(), t.text) << tk27::parameterDefinitions[(size_t) t.index].identifier;
}

TEST_F (TK27Hosted, HostTextsFollowTheValue)
{
    auto* freq = instance->getParameters()[tk27::FilterFreq];
    // The host call takes a normalised value, so the plain 12500 is converted first. The text then
    // changes unit, from the default's "500 Hz" to "12.5 kHz".
    freq->setValueNotifyingHost (tk27::toNormalised (tk27::FilterFreq, 12500.0f));
    EXPECT_EQ (freq->getCurrentValueAsText(), "12.5 kHz");

    auto* time = instance->getParameters()[tk27::ATime];
    // getText formats the value passed in, not the current one, so the parameter need not move: 0
    // and 1 give the ends of the range.
    EXPECT_EQ (time->getText (0.0f, 32), "125.0");
    EXPECT_EQ (time->getText (1.0f, 32), "1000.0");
}
} // namespace
