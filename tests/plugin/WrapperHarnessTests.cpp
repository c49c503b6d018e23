// What the products' VST3 wrapper does with bad host input, through the built bundles: chunks
// whose tail claims a private part that does not fit (and private parts that are no state
// the wrapper wrote), another product's chunk (the bypass switch stays as it was), and a
// block longer than the prepared size (processed as the same samples in prepared blocks).

#include "BundleLoader.h"
#include "framework/core/XQVProduct.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveProduct.h"
#include "plugins/rsqa/RSQAProduct.h"
#include "plugins/tk27/TK27Product.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// One built product: the name used in test names and traces, the path of its VST3 bundle, and the
// function giving the product description from which the fixture takes the parameter count.
struct Bundle
{
    const char* name;
    const char* path;
    const juce::XQVProduct& (*product)();
};

const Bundle bundles[] = {
    { "TK27", CORVANE_TK27_VST3, &tk27::product },
    { "RSQA", CORVANE_RSQA_VST3, &rsqa::product },
    { "RSQASoftRuve", CORVANE_RSQA_SOFT_RUVE_VST3, &rsqasoftruve::product },
};

// GoogleTest finds this overload by its argument's namespace; without it a failing case would
// print the struct's raw bytes.
void PrintTo (const Bundle& b, std::ostream* os) { *os << b.name; }

constexpr const char* privateIdentifier = "JUCEPrivateData";
// The characters of the identifier without the terminating zero, which isn't part of the tail.
constexpr size_t identifierSize = 15;

/** The component's bytes in a host state (what the wrapper's getState wrote). */
juce::MemoryBlock componentOf (const juce::MemoryBlock& hostState)
{
    // Stays empty when the state is no XML or has no IComponent child; the size assertion in the
    // test catches that.
    juce::MemoryBlock component;
    if (auto outer = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* c = outer->getChildByName ("IComponent"))
            component.fromBase64Encoding (c->getAllSubText());
    return component;
}

/** The host state with the component's bytes replaced. */
juce::MemoryBlock withComponent (const juce::MemoryBlock& hostState, const juce::MemoryBlock& component)
{
    auto outer = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (outer == nullptr || outer->getChildByName ("IComponent") == nullptr)
        return {};
    auto* c = outer->getChildByName ("IComponent");
    // The old text is itself a child element, so it has to go first, or the new base64 text would
    // be appended to it.
    c->deleteAllChildElements();
    c->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*outer, result);
    return result;
}

/** Where the tail's size word of the wrapper's private part sits in a component. */
size_t sizeWordAt (const juce::MemoryBlock& component) { return component.getSize() - identifierSize - sizeof (uint64_t); }

// Overwrites eight bytes in the machine's own byte order. The position isn't checked: at + 8 must
// lie within the block. memcpy lets it be unaligned.
void putWord (juce::MemoryBlock& bytes, size_t at, uint64_t word) { std::memcpy (static_cast<char*> (bytes.getData()) + at, &word, sizeof word); }

class WrapperInput : public ::testing::TestWithParam<Bundle>
{
protected:
    // Gives an instance prepared at 48 kHz for the given block size, or null when the bundle
    // doesn't load, so each test asserts on it before use.
    std::unique_ptr<juce::AudioPluginInstance> load (int block = 512) const
    {
        auto instance = corvane::test::loadVST3Bundle (GetParam().path, 48000.0, block);
        if (instance != nullptr)
        {
            instance->setRateAndBufferSizeDetails (48000.0, block);
            instance->prepareToPlay (48000.0, block);
        }
        return instance;
    }

    /** Our parameters' values as the host reads them (the wrapper lists its own after them). */
    std::vector<float> valuesOf (juce::AudioPluginInstance& instance) const
    {
        // Relies on the product's own parameters coming first in the list; the smaller of the two
        // counts keeps the loop inside a shorter list.
        std::vector<float> values;
        const auto& all = instance.getParameters();
        for (int i = 0; i < std::min (all.size(), (int) GetParam().product().numParameters()); ++i)
            values.push_back (all[i]->getValue());
        return values;
    }

    // Runs one 512-sample block, the size load prepares by default. The buffer is processed in
    // place, so it needs the larger of the input and output channel counts, but only output
    // channels are judged.
    static bool processesFinite (juce::AudioPluginInstance& instance)
    {
        juce::AudioBuffer<float> buffer (std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), 512);
        juce::MidiBuffer midi;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, 0.25f * std::sin (0.05f * (float) i));
        instance.processBlock (buffer, midi);
        for (int ch = 0; ch < instance.getTotalNumOutputChannels(); ++ch)
            for (int i = 0; i < 512; ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    return false;
        return true;
    }
};

TEST_P (WrapperInput, ChunksWhoseTailDoesNotFitAreSurvived)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    for (auto* p : instance->getParameters())
        if (p != instance->getBypassParameter())
            p->setValueNotifyingHost (0.3f);
    juce::MemoryBlock good;
    instance->getStateInformation (good);
    // The good chunk is loaded once before the expected values are read, so they have been through
    // the same round trip as the values compared at the end of the test.
    instance->setStateInformation (good.getData(), (int) good.getSize());
    const auto expected = valuesOf (*instance);
    const auto component = componentOf (good);
    // Makes room for the identifier and two 64-bit words certain, so that the unsigned subtraction
    // in sizeWordAt can't wrap.
    ASSERT_GT (component.getSize(), identifierSize + 2 * sizeof (uint64_t));
    ASSERT_EQ (std::memcmp (static_cast<const char*> (component.getData()) + component.getSize() - identifierSize,
                            privateIdentifier, identifierSize), 0) << "the wrapper wrote no private part";

    const auto total = (uint64_t) component.getSize();
    std::uint64_t written = 0;
    std::memcpy (&written, static_cast<const char*> (component.getData()) + sizeWordAt (component), sizeof written);
    // Sizes around each limit. With a total of 1000, 977 is all that lies before the size word and
    // the identifier, 969 leaves just eight bytes in front for one more word, and 970 is one too
    // many for that. 2^32 + 5 becomes 5 when cut to 32 bits, 2^63 is negative as a signed number,
    // and the maximum less 7 wraps to 0 when 8 is added.
    const uint64_t sizes[] = { 0, 1, written - 1, written + 1, total - identifierSize - 16, total - identifierSize - 15,
                               total - identifierSize - 8, total, total + 1, uint64_t (1) << 31, (uint64_t (1) << 32) + 5,
                               uint64_t (1) << 63, std::numeric_limits<uint64_t>::max(), std::numeric_limits<uint64_t>::max() - 7 };

    std::vector<juce::MemoryBlock> fuzzed;
    for (const auto size : sizes)
    {
        auto bytes = component;
        putWord (bytes, sizeWordAt (bytes), size);
        fuzzed.push_back (bytes);
    }

    // A private part of the right size that is no state the wrapper writes: a value tree
    // claiming two thousand million properties or children.
    for (const bool children : { false, true })
    {
        // The order is the one in which a JUCE value tree is serialised: type name, number of
        // properties, properties, number of children. So the child count can only be reached after
        // a property count of 0.
        juce::MemoryOutputStream bomb;
        bomb.writeString (privateIdentifier);
        bomb.writeCompressedInt (children ? 0 : std::numeric_limits<int>::max());
        if (children)
            bomb.writeCompressedInt (std::numeric_limits<int>::max());
        // The bytes before the private part and its framing. With a total of 1000 and 100 written,
        // 1000 - 100 - 15 - 16 leaves 869; the zero word, the new private part, its true size and
        // the identifier are then appended.
        const auto ours = (size_t) (total - written - identifierSize - 2 * sizeof (uint64_t));
        juce::MemoryBlock bytes (component.getData(), ours);
        juce::MemoryOutputStream out (bytes, true);
        out.writeInt64 (0);
        out.write (bomb.getData(), bomb.getDataSize());
        out.writeInt64 ((juce::int64) bomb.getDataSize());
        out.write (privateIdentifier, identifierSize);
        // The stream grows its block ahead of need; flush trims it to what was written, so the
        // identifier really ends the chunk when it is copied.
        out.flush();
        fuzzed.push_back (bytes);
    }

    // Random size words, random bytes in the tail and chunks cut short in front.
    juce::Random random (52);
    for (int k = 0; k < 300; ++k)
    {
        auto bytes = component;
        auto* b = static_cast<uint8_t*> (bytes.getData());
        putWord (bytes, sizeWordAt (bytes), (uint64_t) random.nextInt64());
        for (int flips = random.nextInt (4); flips > 0; --flips)
            b[total - (size_t) random.nextInt ((int) std::min<uint64_t> (total, 64))] ^= (uint8_t) (1 + random.nextInt (255));
        // Every third chunk also loses up to nearly half its bytes in front; the tail stays, so
        // its size word now speaks of a shorter chunk.
        if (k % 3 == 0)
            bytes.removeSection (0, (size_t) random.nextInt ((int) total / 2));
        fuzzed.push_back (bytes);
    }

    // One instance takes all the chunks in turn, so what an earlier chunk left behind is there for
    // the later ones. Chunks 0 to 13 are the listed sizes, 14 and 15 the value trees, and the
    // random ones start at 16.
    for (size_t k = 0; k < fuzzed.size(); ++k)
    {
        const auto state = withComponent (good, fuzzed[k]);
        ASSERT_GT (state.getSize(), 0u);
        instance->setStateInformation (state.getData(), (int) state.getSize());
        ASSERT_TRUE (processesFinite (*instance)) << "after chunk " << k;
    }

    // The instance takes a good chunk as before.
    for (auto* p : instance->getParameters())
        if (p != instance->getBypassParameter())
            p->setValueNotifyingHost (0.6f);
    // The parameters were just moved to 0.6, so a good chunk that was ignored shows wherever 0.6
    // and the saved 0.3 give different values.
    instance->setStateInformation (good.getData(), (int) good.getSize());
    const auto after = valuesOf (*instance);
    ASSERT_EQ (after.size(), expected.size());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ (after[i], expected[i]) << "parameter " << i;
}

// Every other product saves a chunk with its bypass on and its parameters at 0.9, so anything
// taken over from it would show in the bypass or in the values, which must stay exactly as loaded.
TEST_P (WrapperInput, AnotherProductsChunkLeavesTheBypassAndTheValues)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    const auto before = valuesOf (*instance);

    for (const auto& other : bundles)
    {
        // Compared as strings, since comparing the two char pointers would compare addresses.
        if (std::string (other.name) == GetParam().name)
            continue;
        SCOPED_TRACE (other.name);
        auto source = corvane::test::loadVST3Bundle (other.path, 48000.0, 512);
        ASSERT_NE (source, nullptr);
        ASSERT_NE (source->getBypassParameter(), nullptr);
        source->getBypassParameter()->setValueNotifyingHost (1.0f);
        for (auto* p : source->getParameters())
            if (p != source->getBypassParameter())
                p->setValueNotifyingHost (0.9f);
        juce::MemoryBlock foreign;
        source->getStateInformation (foreign);

        instance->setStateInformation (foreign.getData(), (int) foreign.getSize());
        EXPECT_EQ (bypass->getValue(), 0.0f);
        EXPECT_EQ (valuesOf (*instance), before);
    }

    // Its own chunk still brings its bypass along.
    bypass->setValueNotifyingHost (1.0f);
    juce::MemoryBlock own;
    instance->getStateInformation (own);
    bypass->setValueNotifyingHost (0.0f);
    instance->setStateInformation (own.getData(), (int) own.getSize());
    EXPECT_EQ (bypass->getValue(), 1.0f);
}

// Two instances prepared alike get the same input, one in a single long call and the other in
// calls of the prepared size. The outputs must agree exactly, sample for sample.
TEST_P (WrapperInput, ABlockLongerThanPreparedIsProcessedAsPreparedBlocks)
{
    constexpr int prepared = 256;
    auto whole = load (prepared);
    auto pieces = load (prepared);
    ASSERT_NE (whole, nullptr);
    ASSERT_NE (pieces, nullptr);

    const int channels = std::max (whole->getTotalNumInputChannels(), whole->getTotalNumOutputChannels());
    juce::Random random (5);
    for (const int factor : { 2, 3 })
    {
        SCOPED_TRACE (factor);
        // The extra 17 samples leave a short block at the end: 2 * 256 + 17 is 529, which the
        // second instance gets as 256, 256 and 17. Neither instance is reset between the factors,
        // so the second pass also compares the state carried over.
        const int length = factor * prepared + 17;
        juce::AudioBuffer<float> input (channels, length);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
                input.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));

        juce::AudioBuffer<float> a (input);
        juce::MidiBuffer midi;
        whole->processBlock (a, midi);

        juce::AudioBuffer<float> b (input);
        for (int start = 0; start < length; start += prepared)
        {
            const int n = std::min (prepared, length - start);
            // Refers to b's own samples from start on and copies nothing, so processing the part
            // writes its output straight into b.
            juce::AudioBuffer<float> part (b.getArrayOfWritePointers(), channels, start, n);
            pieces->processBlock (part, midi);
        }

        for (int ch = 0; ch < whole->getTotalNumOutputChannels(); ++ch)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "channel " << ch << " sample " << i;
    }
}

// GoogleTest wants unique names of letters, digits and underscores here, so a bundle's name has to
// keep to these.
INSTANTIATE_TEST_SUITE_P (Products, WrapperInput, ::testing::ValuesIn (bundles),
                          [] (const ::testing::TestParamInfo<Bundle>& info) { return std::string (info.param.name); });
} // namespace
