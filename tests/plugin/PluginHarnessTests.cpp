// Loads every built product as a host does: identity, instantiation, preparation
// at the usual rates and block sizes, processing, state round trip and editor.

#include "VST3FactoryInfo.h"
#include "framework/core/MessagePump.h"
#include "support/XErrors.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <pluginterfaces/vst2.x/aeffectx.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// One built plug-in binary to test. A product shipped in two formats takes two rows, which share a
// code and differ in format and path.
struct ProductRow
{
    // The fixture and the identity test treat anything other than "VST3" as VST2, but the pin test
    // accepts only the exact text "VST". A third spelling would therefore be loaded as VST2 and
    // skipped by the pin test.
    const char* format;
    const char* path;
    const char* name;
    // Needs at least four characters, since fourCharCode reads indexes 0 to 3. It also ends the
    // GoogleTest case name, which allows only letters, digits and underscores, and names the
    // product's folder under CORVANE_ROOT.
    const char* code;
    // Read for VST3 rows only. It is compared as whole text with both the scanned category and the
    // factory's subcategories, so order and separators count.
    const char* vst3Categories;
};

// The included text supplies brace initialisers in field order: format, path, name, code,
// categories. The parameterised suite and the plain tests at the end both walk this table.
const ProductRow productRows[] = {
#include "HarnessProducts.inc"
};

constexpr const char* manufacturer = "Corvane";
constexpr const char* manufacturerCode = "CRVN";
// VST3 must report this text as it stands, while VST2 is expected to add a fourth part, giving
// 3.13.1.0.
constexpr const char* version = "3.13.1";

// Packs four characters with the first in the highest byte, the form of a VST2 unique id: "TK27"
// becomes 0x544B3237. The casts through unsigned char stop a character above 0x7F from
// sign-extending over the other bytes.
int fourCharCode (const char* code)
{
    return (int) (((unsigned) (unsigned char) code[0] << 24) | ((unsigned) (unsigned char) code[1] << 16)
                  | ((unsigned) (unsigned char) code[2] << 8) | (unsigned) (unsigned char) code[3]);
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ProductRow. Without it a failing case would print the row as raw bytes.
void PrintTo (const ProductRow& row, std::ostream* os)
{
    *os << row.format << " " << row.name;
}

// Builds the case suffix, so format VST3 with code TK27 gives VST3_TK27. The format has to be part
// of it because GoogleTest needs unique names and one code can appear in both formats.
std::string printRow (const ::testing::TestParamInfo<ProductRow>& info)
{
    std::string name = std::string (info.param.format) + "_" + info.param.code;
    return name;
}

// GoogleTest builds a new fixture for each test and row, so no format object or instance is
// carried from one case to the next. Instances are locals of the test bodies and are destroyed
// before the format members.
class PluginHarness : public ::testing::TestWithParam<ProductRow>
{
protected:
    juce::AudioPluginFormat& format()
    {
        if (std::string (GetParam().format) == "VST3")
            return vst3;
        return vst2;
    }

    juce::String pluginFile() const { return GetParam().path; }

    // Scans the binary on each call and returns a copy, because the array deletes its descriptions
    // on return. A fatal ASSERT cannot be used in a function that returns a value, so a wrong
    // count is recorded as a failure and an empty description goes back to the caller.
    juce::PluginDescription describe()
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format().findAllTypesForFile (found, pluginFile());
        if (found.size() != 1)
        {
            ADD_FAILURE() << "expected one plug-in type in " << GetParam().path << ", found " << found.size();
            return {};
        }
        return *found[0];
    }

    // Can return null with the failure already recorded, so callers assert on the result before
    // using it. Tests that process audio call prepareToPlay themselves afterwards.
    std::unique_ptr<juce::AudioPluginInstance> instantiate (double sampleRate, int blockSize)
    {
        juce::String error;
        auto instance = format().createInstanceFromDescription (describe(), sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    juce::VST3PluginFormat vst3;
    juce::VSTPluginFormat vst2;
};

// Checks the identity twice for VST3: once through JUCE's scan, and once by reading the factory
// straight from the shared object, which shows fields the scan does not report.
TEST_P (PluginHarness, ReportsItsIdentity)
{
    const auto& row = GetParam();
    const auto description = describe();

    EXPECT_EQ (description.name, row.name);
    EXPECT_EQ (description.manufacturerName, manufacturer);
    EXPECT_FALSE (description.isInstrument);

    if (std::string (row.format) == "VST3")
    {
        EXPECT_EQ (description.version, version);
        EXPECT_EQ (description.category, row.vst3Categories);

        const juce::File bundle (row.path);
        // On Linux a VST3 is a folder whose binary carries the folder's base name: Foo.vst3 holds
        // Contents/x86_64-linux/Foo.so.
        const auto so = bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
        ASSERT_TRUE (so.existsAsFile()) << so.getFullPathName();

        const auto factory = corvane::test::readVST3Factory (so.getFullPathName().toStdString());
        ASSERT_TRUE (factory.loaded);
        EXPECT_TRUE (factory.hasInitDll);
        EXPECT_TRUE (factory.hasExitDll);
        EXPECT_EQ (factory.vendor, manufacturer);

        // The processor class carries the manufacturer and plug-in codes in its id.
        bool foundAudioClass = false;
        // A factory may also list classes of other kinds, such as an edit controller, and these
        // are skipped. The flag makes the test fail if the loop never met a processor class and so
        // compared nothing.
        for (const auto& c : factory.classes)
        {
            if (c.category != "Audio Module Class")
                continue;
            foundAudioClass = true;
            EXPECT_EQ (c.name, row.name);
            EXPECT_EQ (c.subCategories, row.vst3Categories);
            EXPECT_EQ (c.version, version);
            // The class id is 16 raw bytes with no terminator, hence the explicit length of 4.
            // Bytes 8 to 11 hold the manufacturer code and bytes 12 to 15 the plug-in code.
            EXPECT_EQ (std::string (reinterpret_cast<const char*> (c.cid) + 8, 4), manufacturerCode);
            EXPECT_EQ (std::string (reinterpret_cast<const char*> (c.cid) + 12, 4), row.code);
        }
        EXPECT_TRUE (foundAudioClass);
    }
    else
    {
        // A VST2 host reads 0x030D01 as major.minor.bugfix.build.
        EXPECT_EQ (description.version, juce::String (version) + ".0");
        EXPECT_EQ (description.uniqueId, fourCharCode (row.code));
    }
}

// One instance goes through all 30 pairs of rate and block size, so preparing again after
// releaseResources is tested along with the processing itself.
TEST_P (PluginHarness, PreparesAndProcessesAtEveryRateAndBlockSize)
{
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    const int blockSizes[] = { 1, 2, 17, 64, 128, 441, 512, 1000, 1024, 2048 };

    auto instance = instantiate (44100.0, 512);
    ASSERT_NE (instance, nullptr);

    // JUCE processes in place, so the buffer needs the larger of the two channel totals. The
    // totals span all buses, a sidechain included.
    const int numChannels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    ASSERT_GE (numChannels, 2);

    for (auto rate : rates)
    {
        for (auto maxBlock : blockSizes)
        {
            instance->setRateAndBufferSizeDetails (rate, maxBlock);
            instance->prepareToPlay (rate, maxBlock);

            juce::AudioBuffer<float> buffer (numChannels, maxBlock);
            juce::MidiBuffer midi;
            // Seeding with the block size makes the noise the same on every run, so a failure can
            // be repeated.
            juce::Random random (maxBlock);

            // Blocks of the prepared size and smaller ones, as hosts send them.
            for (int pass = 0; pass < 4; ++pass)
            {
                // Each later pass halves the block: 1000 gives 1000, 500, 250 and 125, and 17
                // gives 17, 8, 4 and 2. The lower bound keeps a prepared size of 1 from shifting
                // down to an empty block.
                const int n = pass == 0 ? maxBlock : juce::jmax (1, maxBlock >> pass);
                // The last argument lets the buffer keep its allocation, which is large enough
                // because n never exceeds maxBlock. Old contents need no clearing, since the loop
                // below writes every sample.
                buffer.setSize (numChannels, n, false, false, true);
                for (int ch = 0; ch < numChannels; ++ch)
                    for (int i = 0; i < n; ++i)
                        buffer.setSample (ch, i, 0.5f * std::sin (0.01f * (float) (i + ch)) + 0.01f * (random.nextFloat() - 0.5f));

                instance->processBlock (buffer, midi);

                for (int ch = 0; ch < instance->getTotalNumOutputChannels(); ++ch)
                    for (int i = 0; i < n; ++i)
                        ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)))
                            << "rate " << rate << " block " << n << " channel " << ch << " sample " << i;
            }

            instance->releaseResources();
        }
    }
}

TEST_P (PluginHarness, PassesAudioAtLowAndUsualRatesHQOnAndOff)
{
    // At rates too low to run oversampled HQ Mode has no effect and its text says so; the
    // product still processes: a 200 Hz tone at -12 dBFS comes out at a sound level. Its
    // latency settles (an HQ swap's or none) before the tone is measured.
    for (const double rate : { 8000.0, 9600.0, 22050.0, 44100.0 })
    {
        // Each rate starts with a new instance, so HQ state from one rate cannot affect the next.
        auto instance = instantiate (rate, 256);
        ASSERT_NE (instance, nullptr);
        juce::AudioProcessorParameter* hqMode = nullptr;
        // The parameter is looked up by its displayed name, so renaming it in a product makes the
        // assertion below fail.
        for (auto* p : instance->getParameters())
            if (p->getName (64) == "HQ Mode")
                hqMode = p;
        ASSERT_NE (hqMode, nullptr);
        instance->setRateAndBufferSizeDetails (rate, 256);
        instance->prepareToPlay (rate, 256);
        const int numChannels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (numChannels, 256);
        juce::MidiBuffer midi;

        // HQ is switched on the running instance without preparing it again, so the second round
        // also covers the change from off to on during processing.
        for (const bool hq : { false, true })
        {
            SCOPED_TRACE (juce::String (rate) + (hq ? " Hz, HQ" : " Hz"));
            hqMode->setValueNotifyingHost (hq ? 1.0f : 0.0f);
            // No real latency is -1, so the first block always starts the count afresh.
            int latency = -1;
            // Settled means 40 blocks in a row with an unchanged latency. A latency that never
            // moves leaves the loop after 41 blocks, the first one only setting the reference.
            // Reaching the limit of 2000 blocks is not a failure in itself.
            for (int b = 0, steady = 0; b < 2000 && steady < 40; ++b)
            {
                buffer.clear();
                instance->processBlock (buffer, midi);
                // Gives work posted to the message thread a chance to run between blocks; this
                // loop would otherwise hold that thread throughout.
                corvane::test::pumpMessagesFor (std::chrono::milliseconds (1));
                steady = instance->getLatencySamples() == latency ? steady + 1 : 0;
                latency = instance->getLatencySamples();
            }
            // Read in both rounds, so the text must be right whether HQ is off or on.
            const bool unavailable = hqMode->getCurrentValueAsText().contains ("(not at this rate)");
            // Of the four rates, 22050 and 44100 must offer HQ, while 8000 and 9600 must say it is
            // unavailable. For the code TK3X the low rates are not checked either way.
            if (rate >= 20000.0)
            {
                EXPECT_FALSE (unavailable) << hqMode->getCurrentValueAsText();
            }
            else if (std::string (GetParam().code) != "TK3X")
            {
                EXPECT_TRUE (unavailable) << "\"" << hqMode->getCurrentValueAsText() << "\"";
            }

            // Takes a running block number, so the phase carries on across blocks: block 1 starts
            // at sample 256. Restarting the sine in each block would add clicks to the measured
            // level.
            const auto tone = [&] (int b)
            {
                for (int ch = 0; ch < numChannels; ++ch)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample (ch, i, 0.25f * (float) std::sin (2.0 * M_PI * 200.0 * (b * 256 + i) / rate));
            };

            // A product whose HQ latency equals its normal one (TK27) gives no sign of the
            // swap: its new instance is built on a worker, which a loaded machine runs
            // late, and the wrapper stays faded out until it is ready. The tone waits
            // for the first block at a sound level, within a generous bound.
            int toneBlock = 0;
            // The break skips the increment, so toneBlock is then the last block sent and the
            // measurement can go on from the one after it. Running out of time records no failure
            // here; the level check at the end decides.
            for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (30);
                 std::chrono::steady_clock::now() < until; ++toneBlock)
            {
                tone (toneBlock);
                instance->processBlock (buffer, midi);
                // The tone's RMS is 0.25 * 0.7071, about 0.177, and a quarter of that is about
                // 0.044. This is 12 dB below the input, the same limit as the final check.
                if (buffer.getRMSLevel (0, 0, 256) > 0.25f * 0.7071f * 0.25f)
                    break;
                corvane::test::pumpMessagesFor (std::chrono::milliseconds (1));
            }

            double in = 0.0, out = 0.0;
            // About one second of audio: 172 blocks at 44100 Hz and 31 at 8000 Hz. Only the second
            // half is measured, from block 86 or 15, which leaves time for fades and filters to
            // settle.
            const int blocks = (int) rate / 256;
            for (int b = 0; b < blocks; ++b)
            {
                tone (toneBlock + 1 + b);
                // The input energy has to be summed before processBlock, which overwrites the same
                // buffer with the output.
                for (int i = 0; i < 256 && b >= blocks / 2; ++i)
                    in += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
                instance->processBlock (buffer, midi);
                for (int ch = 0; ch < instance->getTotalNumOutputChannels(); ++ch)
                    for (int i = 0; i < 256; ++i)
                        ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "block " << b << " channel " << ch;
                for (int i = 0; i < 256 && b >= blocks / 2; ++i)
                    out += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
            }
            // Both sums cover the same number of samples, so their ratio is a power ratio and must
            // exceed about 0.063. Silent output gives minus infinity and fails. A steady tone
            // needs no latency compensation.
            EXPECT_GT (10.0 * std::log10 (out / in), -12.0) << "latency " << latency;
        }
        instance->releaseResources();
    }
}

// Compares the restored instance in two ways: the saved chunks byte for byte, then the parameter
// values as the host sees them.
TEST_P (PluginHarness, StateRestoresIntoAnotherInstance)
{
    auto first = instantiate (48000.0, 512);
    auto second = instantiate (48000.0, 512);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    // Move every parameter away from its default so the chunk carries something.
    // The wrapper's own bypass switch and its MIDI-controller stand-ins are not
    // part of the chunk.
    auto& params = first->getParameters();
    // Tests by index against the first instance. The final loop uses it for the second instance
    // too, relying on both listing their parameters in the same order.
    const auto ours = [&] (int i) { return params[i] != first->getBypassParameter() && params[i]->isAutomatable(); };
    // The values are repeatable and differ between neighbours: parameter 0 gets 0.37, and
    // parameter 6 reaches 1.048 and wraps to 0.048. The wrap keeps them in the normalised range.
    for (int i = 0; i < params.size(); ++i)
        if (ours (i))
            params[i]->setValueNotifyingHost (std::fmod (0.37f + 0.113f * (float) i, 1.0f));

    juce::MemoryBlock chunk;
    first->getStateInformation (chunk);
    ASSERT_GT (chunk.getSize(), 0u);
    second->setStateInformation (chunk.getData(), (int) chunk.getSize());

    // Byte equality also requires saving to be deterministic: equal settings must always be
    // written in the same form.
    juce::MemoryBlock restored;
    second->getStateInformation (restored);
    EXPECT_EQ (chunk, restored);

    // The plug-in lands values on its parameters' steps without telling the host, so the
    // host's view of the first instance is refreshed from its own chunk before comparing.
    first->setStateInformation (chunk.getData(), (int) chunk.getSize());

    auto& secondParams = second->getParameters();
    // Guards the indexing below, which uses one index for both lists.
    ASSERT_EQ (params.size(), secondParams.size());
    for (int i = 0; i < params.size(); ++i)
    {
        if (! ours (i))
            continue;
        EXPECT_FLOAT_EQ (params[i]->getValue(), secondParams[i]->getValue()) << "parameter " << i;
    }
}

// Skips, rather than fails, when the product has no editor or the machine has no display.
TEST_P (PluginHarness, EditorOpensAndCloses)
{
    auto instance = instantiate (48000.0, 512);
    ASSERT_NE (instance, nullptr);

    if (! instance->hasEditor())
        GTEST_SKIP() << GetParam().name << " has no editor yet";

    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "no display: run under xvfb-run";
    corvane::test::ignoreXErrors();

    // The second round opens an editor on an instance that has already closed one, which exposes
    // anything left behind by the first.
    for (int round = 0; round < 2; ++round)
    {
        // JUCE remembers the active editor but leaves its deletion to the caller, hence the owning
        // pointer.
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_GT (editor->getWidth(), 0);
        EXPECT_GT (editor->getHeight(), 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds());
        EXPECT_TRUE (snapshot.isValid());
        // Must come before the editor is deleted. It clears the processor's record of the active
        // editor, which createEditorIfNeeded would otherwise hand out again in the next round.
        instance->editorBeingDeleted (editor.get());
        editor.reset();
    }
}

// A single bad sample can lodge in a filter or feedback path and spoil all later output, so the
// test keeps processing well past the faulty block.
TEST_P (PluginHarness, NonFiniteInputStaysInItsOwnBlock)
{
    // A NaN or an infinity from upstream may come out in its own block, never after it.
    auto instance = instantiate (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    instance->setRateAndBufferSizeDetails (48000.0, 512);
    instance->prepareToPlay (48000.0, 512);
    const int numChannels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (numChannels, 512);
    juce::MidiBuffer midi;
    juce::Random random (3);
    // The infinity run follows the NaN run on the same instance without preparing it again, so it
    // starts from whatever state the first run left.
    for (const float fault : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        for (int b = 0; b < 40; ++b)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, b == 10 && i == 100 ? fault : 0.5f * (random.nextFloat() - 0.5f));
            instance->processBlock (buffer, midi);
            // The fault enters every channel at sample 100 of block 10. Output is checked from
            // block 11 to block 39, so a fault delayed into a later block by latency also counts
            // as a failure.
            if (b <= 10)
                continue;
            for (int ch = 0; ch < instance->getTotalNumOutputChannels(); ++ch)
                for (int i = 0; i < 512; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << fault << ": block " << b << " channel " << ch << " sample " << i;
        }
}

/** The component's unit interface, as a VST3 host reaches it; null for another format. */
Steinberg::Vst::IUnitInfo* unitInfoOf (juce::AudioPluginInstance& instance)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            // A successful queryInterface adds a reference, so the caller has to release the
            // returned interface. If there is no component, the pointer stays null.
            if (auto* component = client.getIComponentPtr())
                component->queryInterface (Steinberg::Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units));
        }
        Steinberg::Vst::IUnitInfo* units = nullptr;
    } visitor;
    instance.getExtensions (visitor);
    return visitor.units;
}

// The VST2 counterpart of unitInfoOf, null for an instance of another format. The structure
// belongs to the instance, so it must not be used after the instance has gone and there is nothing
// to release.
AEffect* effectOf (juce::AudioPluginInstance& instance)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVSTClient (const VSTClient& client) override { effect = client.getAEffectPtr(); }
        AEffect* effect = nullptr;
    } visitor;
    instance.getExtensions (visitor);
    return visitor.effect;
}

// VST3 names are read through the raw unit interface and VST2 names through JUCE, and both go
// through the same expectName check.
TEST_P (PluginHarness, EveryProgramHasAName)
{
    auto instance = instantiate (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    // The default preset's name; "Default" while the maker's root holds no factory presets.
    const auto factoryPresets = juce::File (juce::SystemStats::getEnvironmentVariable ("CORVANE_ROOT", {}))
                                    .getChildFile (GetParam().code).getChildFile ("XQPresets.json");
    // A name may never be empty. With a factory preset file present any other text passes, and
    // without one it must be exactly "Default".
    const auto expectName = [&] (const juce::String& name, const std::string& where)
    {
        EXPECT_TRUE (name.isNotEmpty()) << where;
        if (! factoryPresets.existsAsFile())
        {
            EXPECT_EQ (name, "Default") << where;
        }
    };

    if (std::string (GetParam().format) == "VST3")
    {
        // What a validator walks: the root unit's program list, every program in it.
        auto* units = unitInfoOf (*instance);
        ASSERT_NE (units, nullptr);
        Steinberg::Vst::UnitInfo root {};
        // Unit 0 is the root unit. The program list id it reports must turn up among the lists
        // walked below.
        ASSERT_EQ (units->getUnitInfo (0, root), Steinberg::kResultTrue);
        ASSERT_GT (units->getProgramListCount(), 0);
        bool rootListFound = false;
        for (Steinberg::int32 l = 0; l < units->getProgramListCount(); ++l)
        {
            Steinberg::Vst::ProgramListInfo list {};
            ASSERT_EQ (units->getProgramListInfo (l, list), Steinberg::kResultTrue);
            rootListFound = rootListFound || list.id == root.programListId;
            ASSERT_GT (list.programCount, 0);
            for (Steinberg::int32 k = 0; k < list.programCount; ++k)
            {
                // VST3 hands names over as fixed arrays of UTF-16 units. JUCE uses another type
                // for the same units, so the cast below only changes the pointer type.
                Steinberg::Vst::String128 name {};
                ASSERT_EQ (units->getProgramName (list.id, k, name), Steinberg::kResultTrue);
                expectName (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))),
                            "list " + std::to_string (l) + " program " + std::to_string (k));
            }
        }
        EXPECT_TRUE (rootListFound);
        // Gives back the reference taken by queryInterface in unitInfoOf.
        units->release();
    }
    else
    {
        ASSERT_GT (instance->getNumPrograms(), 0);
        for (int k = 0; k < instance->getNumPrograms(); ++k)
            expectName (instance->getProgramName (k), "program " + std::to_string (k));
    }
}

// Runs every TEST_P above once for each table row, with printRow supplying the case names.
INSTANTIATE_TEST_SUITE_P (Products, PluginHarness, ::testing::ValuesIn (productRows), printRow);

TEST (PluginHarnessState, AnotherProductsStateIsRefusedAsAWhole)
{
    // Each product's VST3 state restored into every other product: the receiving instance
    // keeps its parameters, its plug-in state and everything else its chunk holds.
    juce::VST3PluginFormat format;
    // Repeats the fixture's scan and creation because a plain TEST has no row parameter. It
    // returns null with a recorded failure unless the scan finds exactly one type, and the error
    // text is then empty.
    const auto load = [&] (const ProductRow& row)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, row.path);
        juce::String error;
        std::unique_ptr<juce::AudioPluginInstance> instance;
        if (found.size() == 1)
            instance = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << row.name << ": " << error;
        return instance;
    };

    // Walks ordered pairs, so each product is both giver and receiver; three VST3 products with
    // different codes give six pairs. The code comparison is by text, since one side is a
    // std::string.
    for (const auto& from : productRows)
        for (const auto& into : productRows)
        {
            if (std::string (from.format) != "VST3" || std::string (into.format) != "VST3" || std::string (from.code) == into.code)
                continue;
            SCOPED_TRACE (std::string (from.name) + " into " + into.name);
            auto source = load (from);
            auto target = load (into);
            ASSERT_NE (source, nullptr);
            ASSERT_NE (target, nullptr);

            // Only the target is moved from its defaults: parameter 0 gets 0.29, and parameter 6
            // reaches 1.112 and wraps to 0.112. Even a partly accepted foreign state would then be
            // likely to show.
            auto& params = target->getParameters();
            for (int i = 0; i < params.size(); ++i)
                if (params[i] != target->getBypassParameter() && params[i]->isAutomatable())
                    params[i]->setValueNotifyingHost (std::fmod (0.29f + 0.137f * (float) i, 1.0f));

            juce::MemoryBlock before, foreign, after;
            target->getStateInformation (before);
            source->getStateInformation (foreign);
            // The plug-in lands values on their steps without telling the host: the host's
            // view is refreshed from the target's own chunk first.
            target->setStateInformation (before.getData(), (int) before.getSize());
            // Taken after the refresh and before the foreign chunk arrives, so any later
            // difference comes from the foreign state alone.
            std::vector<float> values;
            for (auto* p : params)
                values.push_back (p->getValue());

            target->setStateInformation (foreign.getData(), (int) foreign.getSize());

            // The chunk shows what the plug-in itself holds and the values show the host's view,
            // so a change on either side is caught.
            target->getStateInformation (after);
            EXPECT_EQ (before, after);
            for (int i = 0; i < params.size(); ++i)
                EXPECT_EQ (params[i]->getValue(), values[(size_t) i]) << "parameter " << i;
        }
}

// Queries the pins through the raw VST2 dispatcher, then checks that JUCE's hosting code forms the
// matching stereo buses from the answers.
TEST (PluginHarnessVST2, PinsComeInFlaggedNamedStereoPairs)
{
    juce::VSTPluginFormat format;
    for (const auto& row : productRows)
    {
        if (std::string (row.format) != "VST")
            continue;
        SCOPED_TRACE (row.name);
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, row.path);
        ASSERT_EQ (found.size(), 1);
        juce::String error;
        auto instance = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
        auto* effect = effectOf (*instance);
        ASSERT_NE (effect, nullptr);

        // Main buses first, then the sidechain; each a stereo pair whose first pin carries
        // the stereo flag, named after its bus and channel.
        struct Direction { int opcode; int pins; std::vector<std::string> buses; bool isInput; };
        for (const auto& d : { Direction { effGetInputProperties, effect->numInputs, { "Input", "Sidechain" }, true },
                               Direction { effGetOutputProperties, effect->numOutputs, { "Output" }, false } })
        {
            // These two checks keep the later index pin / 2 inside the list of bus names. A
            // product without a sidechain passes with two input pins and never reaches the second
            // name.
            ASSERT_EQ (d.pins % 2, 0);
            ASSERT_LE (d.pins / 2, (int) d.buses.size());
            for (int pin = 0; pin < d.pins; ++pin)
            {
                VstPinProperties properties;
                // Fills the record with a non-zero pattern, so a field the plug-in leaves
                // unwritten fails its comparison instead of passing as a zero.
                std::memset (&properties, 0x7f, sizeof (properties));
                ASSERT_EQ (effect->dispatcher (effect, d.opcode, pin, 0, &properties, 0.0f), 1) << pin;
                const bool left = pin % 2 == 0;
                // Only the left pin of a pair carries the stereo flag; the right pin must not have
                // it.
                EXPECT_EQ (properties.flags, kVstPinIsActive | kVstPinUseSpeaker | (left ? kVstPinIsStereo : 0)) << pin;
                EXPECT_EQ (properties.arrangementType, kSpeakerArrStereo) << pin;
                // Pin 3 of the inputs maps to bus 1 and must read "Sidechain R". The short label
                // checked next holds only eight characters, so both sidechain pins shorten to
                // "Sidechai", while "Input L" fits whole.
                EXPECT_EQ (std::string (properties.label), d.buses[(size_t) pin / 2] + (left ? " L" : " R")) << pin;
                // The client writes nine bytes into the eight-byte short label: the rest of
                // the record is the reserved tail.
                EXPECT_EQ (std::string (properties.shortLabel, strnlen (properties.shortLabel, sizeof (properties.shortLabel))),
                           (d.buses[(size_t) pin / 2] + (left ? " L" : " R")).substr (0, 8)) << pin;
            }

            // What a host builds from them: one stereo bus per pair.
            ASSERT_EQ (instance->getBusCount (d.isInput), d.pins / 2);
            for (int b = 0; b < d.pins / 2; ++b)
                EXPECT_EQ (instance->getBus (d.isInput, b)->getCurrentLayout(), juce::AudioChannelSet::stereo()) << b;
        }
    }
}

// Guards against a table that has lost rows, since the other tests would simply run fewer cases
// and still pass.
TEST (PluginHarnessSetup, EveryProductAndFormatIsChecked)
{
    int vst3 = 0, vst2 = 0;
    // The conditional yields a reference to one of the two counters, and any format other than
    // "VST3" counts as VST2.
    for (const auto& row : productRows)
        (std::string (row.format) == "VST3" ? vst3 : vst2)++;
    // The expected counts are fixed numbers, so adding or removing a product or format means
    // changing them along with the table.
    EXPECT_EQ (vst3, 3);
    EXPECT_EQ (vst2, 2);
}
} // namespace
