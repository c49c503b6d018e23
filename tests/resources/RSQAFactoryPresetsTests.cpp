// The factory preset file the build compiles for RSQA (maker-root/QA3X/XQPresets.json):
// "Default" alone, every table default, named by the product's uuid, which is also the
// member's favourite.

#include "framework/core/XQVAudioProcessor.h"
#include "framework/presets/XQVPresetController.h"
#include "framework/presets/XQVPresetDocument.h"
#include "framework/presets/XQVPresetFile.h"
#include "plugins/rsqa/CVN0347DSP.h"
#include "plugins/rsqa/RSQAProduct.h"

#include "StagedMakerRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
using corvane::test::StagedMakerRoot;

// The first test reads the staged preset file three ways: as raw JSON against the parameter table,
// through the document reader that yields normalised values, and as bytes that must survive
// parsing and writing unchanged. The second builds a whole processor with the maker's root pointed
// at the staged files and checks that its preset controller picked the preset up and that its
// parameters stand at the table's defaults.
juce::File factoryFile() { return corvane::test::stagedMakerRoot().getChildFile ("QA3X/XQPresets.json"); }
} // namespace

TEST (RSQAFactoryPresets, DefaultAloneWithEveryTableDefault)
{
    const auto contents = XQVPresetFile::read (factoryFile());
    ASSERT_TRUE (contents.isParsed()) << factoryFile().getFullPathName() << ": " << contents.problem;
    // The document is const, and indexing a const JSON object by a key it lacks is undefined, so
    // the key is asserted first.
    ASSERT_TRUE (contents.document.contains ("QA3X"));
    const auto& member = contents.document["QA3X"];
    EXPECT_EQ (member["favorite"], rsqa::productGuid);
    ASSERT_EQ (member["sections"].size(), 1u);
    const auto& presets = member["sections"][0]["presets"];
    ASSERT_EQ (presets.size(), 1u);
    EXPECT_EQ (presets[0]["name"], "Default");
    EXPECT_EQ (presets[0]["uuid"], rsqa::productGuid);

    // "0" to "56", each the plain table default.
    const auto& values = presets[0]["values"];
    ASSERT_EQ (values.size(), 57u);
    for (unsigned i = 0; i < rsqa::numParameters; ++i)
    {
        const auto key = std::to_string (i);
        ASSERT_TRUE (values.contains (key)) << key;
        // Compared exactly: a default written with too few digits to give back the same float
        // fails here.
        EXPECT_EQ (values[key].get<float>(), rsqa::parameterDefault (i)) << rsqa::parameterDefinitions[i].identifier;
    }

    std::vector<XQVPresetDocument::Section> sections;
    std::vector<XQVPresetDocument::Preset> read;
    // The same document through the product's reader, which hands back normalised values; the loop
    // below converts them to plain ones before comparing them with the table.
    const auto reading = XQVPresetDocument::read (contents.document, rsqa::product(), 0, 2, 2, sections, read);
    EXPECT_TRUE (reading.problem.isEmpty()) << reading.problem;
    ASSERT_TRUE (reading.favourite.isValid());
    EXPECT_EQ (*reading.favourite, juce::String (rsqa::productGuid));
    ASSERT_EQ (read.size(), 1u);
    for (unsigned i = 0; i < rsqa::numParameters; ++i)
    {
        // Each value is optional and is dereferenced on the next line, so an absent one has to
        // stop the test here.
        ASSERT_TRUE (read[0].values[i].isValid()) << i;
        EXPECT_EQ (rsqa::product().fromNormalisedRounded (i, *read[0].values[i]), rsqa::parameterDefault (i)) << i;
    }

    juce::MemoryBlock bytes;
    ASSERT_TRUE (factoryFile().loadFileAsData (bytes));
    const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    // Byte equality also catches differences in spacing, key order or number format that the value
    // checks above cannot see.
    EXPECT_EQ (XQVPresetFile::toWritingForm (XQVPresetFile::parse (text).document), text);
}

TEST (RSQAFactoryPresets, AFreshProcessorSelectsDefault)
{
    // Declared before the processor, so CORVANE_ROOT is redirected before the processor is
    // constructed and is put back only after it is destroyed.
    const StagedMakerRoot staged;
    juce::XQVAudioProcessor processor (rsqa::product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
    {
        return std::make_shared<CVN0347DSP> (c, os);
    });
    auto& controller = *processor.presetController;

    const auto* file = controller.getPresetFile (0);
    ASSERT_NE (file, nullptr);
    EXPECT_EQ (file->status, XQVPresetController::ReadStatus::read) << file->message;
    EXPECT_TRUE (file->path.endsWith ("QA3X/XQPresets.json")) << file->path;
    // Guards the dereference of the current index in the next line.
    ASSERT_TRUE (controller.currentPreset.isValid());
    EXPECT_EQ (controller.presets[*controller.currentPreset].name, "Default");
    EXPECT_EQ (controller.getLastPresetRecorded(), juce::String (rsqa::productGuid));
    EXPECT_FALSE (controller.presetModified);
    for (unsigned i = 0; i < rsqa::numParameters; ++i)
        EXPECT_EQ (processor.getParameterPointer (i)->getPlainValue(), rsqa::parameterDefault (i)) << i;
}
