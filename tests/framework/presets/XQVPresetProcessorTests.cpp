// The processor's own controller, as a host meets it: TK27 with its staged factory file.

#include "PresetTestSupport.h"

#include "framework/presets/XQVPresetFile.h"
#include "plugins/tk27/CVN0352DSP.h"
#include "plugins/tk27/TK27Product.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
/** TK27 with the build's factory file; the sandbox's user file is removed afterwards. */
struct TK27WithFactoryFile : ::testing::Test
{
    TK27WithFactoryFile() : previousRoot (std::getenv ("CORVANE_ROOT")) {}

    void SetUp() override
    {
        // When the staged file is absent the skip leaves SetUp at once: the test body does not run
        // and processor stays null, but the destructor still does its work.
        const juce::File root (juce::String (CORVANE_BINARY_DIR) + "/maker-root");
        if (! root.getChildFile ("TK3X/XQPresets.json").existsAsFile())
            GTEST_SKIP() << "TK27's factory presets are not staged in " << root.getFullPathName()
                         << " (the build's TK27_factory_presets target makes them)";
        // Has to come before the processor is made, since making it already loads the presets. The
        // variable belongs to the whole process, so the second instances made inside the tests see
        // the same root.
        setenv ("CORVANE_ROOT", root.getFullPathName().toRawUTF8(), 1);
        processor = std::make_unique<juce::XQVAudioProcessor> (tk27::product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
        {
            return std::make_shared<CVN0352DSP> (c, os);
        });
    }

    ~TK27WithFactoryFile() override
    {
        // The order matters: the processor goes first so that nothing uses the user file while it
        // is deleted, and the root is put back last so that the path is worked out in the
        // environment the test ran in.
        processor.reset();
        XQVPresetController::Environment::system ("TK3X").userFile().deleteFile();
        setenv ("CORVANE_ROOT", previousRoot.c_str(), 1);
    }

    XQVPresetController& controller() { return *processor->presetController; }
    // Gives the first preset of that name. A missing name is recorded as a failure and 0 is
    // returned, because the fatal macros cannot be used in a function that returns a value. The
    // test then goes on with preset 0, so later failures may only follow from this one.
    unsigned indexOf (const char* name)
    {
        for (unsigned i = 0; i < controller().presets.size(); ++i)
            if (controller().presets[i].name == name)
                return i;
        ADD_FAILURE() << "no preset " << name;
        return 0;
    }
    // The value in the parameter's own units, such as 400 for TempoMS, not the normalised one.
    float plain (unsigned i) { return processor->getParameterPointer (i)->getPlainValue(); }

    const std::string previousRoot;
    std::unique_ptr<juce::XQVAudioProcessor> processor;
};
} // namespace

TEST_F (TK27WithFactoryFile, ASelectedPresetIsOneUndoStepThatRestoresTheSelection)
{
    ASSERT_GE (controller().presets.size(), 13u);
    const auto slapback = indexOf ("Slapback");
    const auto defaultIndex = *controller().currentPreset;

    EXPECT_TRUE (controller().selectPreset (slapback, true, true));
    EXPECT_EQ (plain (tk27::TempoMS), 400.0f);
    EXPECT_EQ (plain (tk27::BOnOff), 0.0f);
    // All the parameters a preset changes, and the selection itself, share one set. Since the
    // count is 1, starting the processor leaves nothing in the history either.
    EXPECT_EQ (processor->undoManager.getNumSets(), 1u);
    EXPECT_EQ (processor->pluginState.getAttribute ("LastPresetRecorded"), controller().presets[slapback].uuid);

    // A single undo has to bring back the values and the selection together. The preset must not
    // count as modified afterwards, although undoing moved its parameters.
    processor->undoManager.undo();
    EXPECT_EQ (plain (tk27::TempoMS), tk27::parameterDefault (tk27::TempoMS));
    EXPECT_EQ (plain (tk27::BOnOff), 1.0f);
    EXPECT_EQ (*controller().currentPreset, defaultIndex);
    EXPECT_FALSE (controller().presetModified);

    processor->undoManager.redo();
    EXPECT_EQ (plain (tk27::TempoMS), 400.0f);
    EXPECT_EQ (*controller().currentPreset, slapback);
}

TEST_F (TK27WithFactoryFile, PanLinkedPresetsApplyLineBThroughTheLink)
{
    controller().selectPreset (indexOf ("Triplet Bounce"), false, true);
    // The two panners take opposite values here, -80 and 80.
    EXPECT_EQ (plain (tk27::APanner), -80.0f);
    EXPECT_EQ (plain (tk27::BPanner), 80.0f);

    controller().selectPreset (indexOf ("Binaural Echo"), false, true);
    // Follows a preset with mirrored panners, so the order in which values are applied shows: if
    // the link were still on when A goes to -60, B could end at 60 instead of its own 40.
    EXPECT_EQ (plain (tk27::PanLinkAB), 0.0f);
    EXPECT_EQ (plain (tk27::APanner), -60.0f);
    EXPECT_EQ (plain (tk27::BPanner), 40.0f);
    EXPECT_EQ (plain (tk27::BOutputGain), -2.0f);
}

TEST_F (TK27WithFactoryFile, TheParametersDefaultsFollowTheDefaultPreset)
{
    const auto dub = indexOf ("Dub Feedback");
    controller().setDefaultPreset (dub);
    EXPECT_EQ (controller().presets[controller().defaultPresetIndex].name, "Dub Feedback");
    auto* feedback = processor->getParameterPointer (tk27::Feedback);
    // The parameter's default is held normalised, so 110 is converted before comparing, and the
    // comparison allows for float rounding.
    EXPECT_FLOAT_EQ (feedback->getDefaultValue(), tk27::toNormalised (tk27::Feedback, 110.0f));
    EXPECT_EQ (plain (tk27::Feedback), tk27::parameterDefault (tk27::Feedback)) << "current values stay";

    // A second instance starts from the new default.
    juce::XQVAudioProcessor second (tk27::product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
    {
        return std::make_shared<CVN0352DSP> (c, os);
    });
    // The second instance learns of the choice from the user file alone, and its starting
    // selection is its default preset.
    EXPECT_EQ (second.presetController->presets[*second.presetController->currentPreset].name, "Dub Feedback");
    EXPECT_EQ (second.getParameterPointer (tk27::Feedback)->getPlainValue(), 110.0f);

    // Undoing the default: the first factory preset ("Default") again.
    controller().setDefaultPresetByUuid (juce::String (controller().presets[dub].uuid), false);
    // Called with false for the preset that is the default now, this withdraws the choice.
    // Feedback's default goes back from 110 to 50 with it.
    EXPECT_EQ (controller().presets[controller().defaultPresetIndex].name, "Default");
    EXPECT_FLOAT_EQ (feedback->getDefaultValue(), tk27::toNormalised (tk27::Feedback, 50.0f));
}

TEST_F (TK27WithFactoryFile, ASavedPresetComesBackInTheNextInstance)
{
    std::vector<float> values;
    // One value for each parameter, placed at the parameter's index, which is why Mix can be
    // replaced by its index below.
    for (unsigned i = 0; i < tk27::numParameters; ++i)
        values.push_back (plain (i));
    values[tk27::Mix] = 77.0f;
    const auto uuid = controller().saveNewPreset ("Mine", "", "", values);
    // A uuid in text form has 32 hexadecimal digits and 4 hyphens. Lower case matters because
    // uuids are compared as text.
    EXPECT_EQ (uuid.length(), 36);
    EXPECT_EQ (uuid, uuid.toLowerCase());
    // Only the list was given 77, never the processor, so this shows that saving also applies the
    // saved values.
    EXPECT_EQ (plain (tk27::Mix), 77.0f);
    EXPECT_EQ (controller().sections[0].name, "User");

    juce::XQVAudioProcessor second (tk27::product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
    {
        return std::make_shared<CVN0352DSP> (c, os);
    });
    ASSERT_TRUE (second.presetController->findPresetIndex (uuid).isValid());
    EXPECT_EQ (second.presetController->presets[0].name, "Mine") << "user presets come first";
}
