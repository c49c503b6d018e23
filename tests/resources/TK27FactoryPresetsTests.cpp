// The factory preset file the build compiles for TK27 (maker-root/TK3X/XQPresets.json):
// what it holds, that it reads back as written, and that every preset sounds.

#include "framework/core/XQVAudioProcessor.h"
#include "framework/presets/XQVPresetController.h"
#include "framework/presets/XQVPresetDocument.h"
#include "framework/presets/XQVPresetFile.h"
#include "plugins/tk27/CVN0352DSP.h"
#include "plugins/tk27/TK27Product.h"
#include "support/TestSupport.h"

#include "StagedMakerRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

namespace
{
using corvane::test::StagedMakerRoot;

// The tests take the staged preset file from its contents to its sound. The first two read it
// directly and check its values, its unique names and identifiers and its exact written form. The
// other two point the maker's root at the staged files, build real processors and check the preset
// selected at the start, then play noise through each preset and measure the output. The file's
// preset count ties the two views together, since the controller must list equally many.
juce::File factoryFile() { return corvane::test::stagedMakerRoot().getChildFile ("TK3X/XQPresets.json"); }

std::unique_ptr<juce::XQVAudioProcessor> makeTK27()
{
    return std::make_unique<juce::XQVAudioProcessor> (tk27::product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
    {
        return std::make_shared<CVN0352DSP> (c, os);
    });
}

struct Read
{
    std::vector<XQVPresetDocument::Section> sections;
    std::vector<XQVPresetDocument::Preset> presets;
    XQVPresetDocument::Reading reading;
};

// Uses EXPECT because a fatal ASSERT can only stand in a function returning void. After a parse
// failure the reading still goes on, and callers see its result in the problem text and the preset
// count.
Read readFactoryFile()
{
    const auto contents = XQVPresetFile::read (factoryFile());
    EXPECT_TRUE (contents.isParsed()) << factoryFile().getFullPathName() << ": " << contents.problem;
    Read r;
    r.reading = XQVPresetDocument::read (contents.document, tk27::product(), 0, 2, 2, r.sections, r.presets);
    return r;
}
} // namespace

TEST (TK27FactoryPresets, DefaultFirstAtTheTableThenTheSectionsWithEveryValue)
{
    const auto contents = XQVPresetFile::read (factoryFile());
    ASSERT_TRUE (contents.isParsed()) << contents.problem;
    const auto& member = contents.document["TK3X"];
    EXPECT_EQ (member["favorite"], tk27::productGuid);

    const auto r = readFactoryFile();
    EXPECT_TRUE (r.reading.problem.isEmpty()) << r.reading.problem;
    ASSERT_TRUE (r.reading.favourite.isValid());
    EXPECT_EQ (*r.reading.favourite, juce::String (tk27::productGuid));
    ASSERT_GE (r.sections.size(), 2u);
    // Also keeps presets[0] below within bounds.
    ASSERT_GE (r.presets.size(), 12u);

    const auto& first = r.presets[0];
    EXPECT_EQ (first.name, "Default");
    EXPECT_EQ (first.uuid, juce::String (tk27::productGuid));
    EXPECT_EQ (first.section, 0u);
    for (unsigned i = 0; i < tk27::numParameters; ++i)
    {
        ASSERT_TRUE (first.values[i].isValid()) << i;
        // The file reader gives normalised values, so each is turned back into its plain, rounded
        // value before the exact comparison with the table.
        EXPECT_EQ (tk27::product().fromNormalisedRounded (i, *first.values[i]), tk27::parameterDefault (i)) << tk27::parameterDefinitions[i].identifier;
    }

    std::set<juce::String> names, uuids;
    for (const auto& p : r.presets)
    {
        // insert reports false in second when the set already holds the value, so a duplicate is
        // named at its second appearance.
        EXPECT_TRUE (names.insert (p.name).second) << "two presets named " << p.name;
        EXPECT_TRUE (uuids.insert (p.uuid).second) << "two presets with uuid " << p.uuid;
        // The length of a UUID in its hyphenated text form: 32 hex digits and 4 hyphens.
        EXPECT_EQ (p.uuid.length(), 36) << p.name;
        for (unsigned i = 0; i < tk27::numParameters; ++i)
        {
            ASSERT_TRUE (p.values[i].isValid()) << p.name << " " << i;
            EXPECT_TRUE (std::isfinite (*p.values[i])) << p.name << " " << i;
        }
    }

    // Every object of the file carries all 71 values, the linked ones too.
    for (const auto& section : member["sections"])
        for (const auto& preset : section["presets"])
            EXPECT_EQ (preset["values"].size(), (size_t) tk27::numParameters) << preset["name"];
}

TEST (TK27FactoryPresets, TheFileIsInTheWritingForm)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (factoryFile().loadFileAsData (bytes));
    const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    // Parsing and writing again must give the same bytes, so an edit that keeps the values but
    // changes the layout still fails.
    EXPECT_EQ (XQVPresetFile::toWritingForm (XQVPresetFile::parse (text).document), text);
}

TEST (TK27FactoryPresets, AFreshProcessorSelectsDefaultAtTheTableDefaults)
{
    // Must come before the processor: the environment variable has to point at the staged files
    // while the processor is built, and locals are destroyed in reverse order, so it is restored
    // last.
    const StagedMakerRoot staged;
    auto processor = makeTK27();
    auto& controller = *processor->presetController;

    const auto* file = controller.getPresetFile (0);
    ASSERT_NE (file, nullptr);
    EXPECT_EQ (file->status, XQVPresetController::ReadStatus::read) << file->message;
    ASSERT_TRUE (controller.currentPreset.isValid());
    const auto& current = controller.presets[*controller.currentPreset];
    EXPECT_EQ (current.name, "Default");
    EXPECT_EQ (controller.defaultPresetIndex, *controller.currentPreset);
    EXPECT_EQ (processor->pluginState.getAttribute (juce::XQVPluginState::lastPresetRecordedAttribute), juce::String (tk27::productGuid));
    EXPECT_FALSE (controller.presetModified);

    for (unsigned i = 0; i < tk27::numParameters; ++i)
    {
        auto* parameter = processor->getParameterPointer (i);
        // The plain value must match exactly, while the normalised default below may differ by the
        // few units in the last place that EXPECT_FLOAT_EQ allows.
        EXPECT_EQ (parameter->getPlainValue(), tk27::parameterDefault (i)) << tk27::parameterDefinitions[i].identifier;
        EXPECT_FLOAT_EQ (parameter->getDefaultValue(), tk27::toNormalised (i, tk27::parameterDefault (i))) << i;
    }
}

TEST (TK27FactoryPresets, EveryPresetSoundsFiniteAudibleAndBounded)
{
    const StagedMakerRoot staged;
    constexpr double rate = 48000.0;
    // In samples, 47 * 512 = 24064 of noise and (188 - 47) * 512 = 72192 of silence at 48 kHz.
    constexpr int block = 512, inputBlocks = 47, blocks = 188; // 0.5 s of noise, then 1.5 s of silence
    // Made once from a fixed seed, so each preset is measured on the same signal and the levels
    // can be compared from run to run.
    const auto input = corvane::test::noise ((size_t) (block * inputBlocks), 7);

    const auto count = readFactoryFile().presets.size();
    for (unsigned index = 0; index < count; ++index)
    {
        // A new processor for each preset keeps the repeats of one from ringing into the
        // measurement of the next.
        auto processor = makeTK27();
        auto& controller = *processor->presetController;
        // The index comes from the file's own list, so both lists must be equally long before it
        // is used on the controller's.
        ASSERT_EQ (controller.presets.size(), count);
        const auto name = controller.presets[index].name;
        // The preset is chosen before preparing, so processing starts with its values already in
        // place.
        controller.selectPreset (index, false, true);
        processor->prepareToPlay (rate, block);

        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        double tailEnergy = 0.0, totalEnergy = 0.0;
        float peak = 0.0f;
        bool finite = true;
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (ch, i, b < inputBlocks ? 0.25f * input[(size_t) (b * block + i)] : 0.0f);
            // Processing overwrites the buffer with the output, which is why the input is written
            // anew for each block.
            processor->processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                {
                    const auto s = buffer.getSample (ch, i);
                    // Tracked apart from the peak, because std::max (peak, NaN) keeps the old peak
                    // and would hide a NaN.
                    finite = finite && std::isfinite (s);
                    peak = std::max (peak, std::abs (s));
                    totalEnergy += (double) s * s;
                    if (b >= inputBlocks)
                        tailEnergy += (double) s * s;
                }
        }

        // Level in dB of the mean over n samples, counted across both channels. The 1e-30 keeps
        // the logarithm finite for pure silence, which comes out at -600 dB.
        const auto rms = [] (double energy, int n) { return 20.0 * std::log10 (std::sqrt (energy / n) + 1e-30); };
        EXPECT_TRUE (finite) << name;
        // A bound of 2.0 is about 6 dB above full scale, so a preset may exceed 1.0 but not run
        // away through its feedback.
        EXPECT_LT (peak, 2.0f) << name << ": peak " << peak;
        // Averaged over 2 * 512 * 188 = 192512 samples, silence included; -40 dB is an RMS of
        // 0.01.
        EXPECT_GT (rms (totalEnergy, 2 * block * blocks), -40.0) << name;
        // A delay: its repeats go on after the input stops.
        EXPECT_GT (rms (tailEnergy, 2 * block * (blocks - inputBlocks)), -70.0) << name;
        // Printed for passing presets too, so their levels can be compared with the bounds.
        std::printf ("%-20s peak %.3f, rms %.1f dB, tail %.1f dB\n", name.toRawUTF8(), peak, rms (totalEnergy, 2 * block * blocks),
                     rms (tailEnergy, 2 * block * (blocks - inputBlocks)));
    }
}
