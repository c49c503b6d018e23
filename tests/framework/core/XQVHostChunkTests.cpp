/*
 * Tests the block of bytes that carries a plug-in's parameters and state to and from the host.
 * Writing turns the parameters into attributes of an XML root, puts the state below it as a child
 * and frames the text with a header and a closing zero. Reading checks frame, text and product
 * before it applies anything, so the tests expect a refused chunk to leave values and state as
 * they were. Input comes either from write or from hand-made XML wrapped by the frame helper,
 * which lets a test spoil one detail at a time.
 */
#include "framework/core/XQVHostChunk.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace
{
using juce::MemoryBlock;
using juce::XQVHostChunk;
using juce::XQVPluginState;
using Type = juce::XQVMidiMessageType;

/** Parameters identified "0" … "n-1" with normalised values, as the processor holds them. */
struct Parameters
{
    explicit Parameters (int n)
    {
        for (int i = 0; i < n; ++i)
        {
            // With a range of 0 to 1, plain and normalised values are the same number. The default
            // of 0.5 is what later tests look for to see that a parameter was left alone.
            owned.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { juce::String (i), 1 }, "P" + juce::String (i),
                                                                          juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
            list.push_back (owned.back().get());
        }
    }

    XQVHostChunk::ParameterList view() const { return { list.data(), list.size() }; }
    /** A product "T3ST" whose parameters all came with its first version. */
    XQVHostChunk::Identity identity() const { return { "T3ST", std::vector<int32_t> (list.size(), 0x030B00) }; }
    float value (int i) const { return list[(size_t) i]->getValue(); }
    void set (int i, float v) { list[(size_t) i]->setValueNotifyingHost (v); }

    // The list below holds raw pointers to these objects. Each one is allocated separately, so its
    // address stays valid while the vector grows.
    std::vector<std::unique_ptr<juce::AudioParameterFloat>> owned;
    std::vector<juce::AudioProcessorParameterWithID*> list;
};

// Builds a chunk by hand: four magic bytes, the text's length as a little-endian 32-bit number,
// the text and a zero byte, nine bytes more than the text itself. Passing lengthField stores that
// number in place of the true length, for chunks whose header does not match their data.
MemoryBlock frame (const std::string& text, std::optional<int> lengthField = {})
{
    MemoryBlock block;
    // Stored low byte first, this is 56 43 32 21, the characters "VC2!". The swap keeps that order
    // on big-endian machines too.
    const juce::uint32 magic = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356);
    const auto len = juce::ByteOrder::swapIfBigEndian ((juce::uint32) lengthField.value_or ((int) text.size()));
    block.append (&magic, 4);
    block.append (&len, 4);
    block.append (text.data(), text.size());
    block.append ("", 1);
    return block;
}

TEST (XQVHostChunk, GoldenBytes)
{
    // The result is compared byte for byte, so the order of the attributes, "1.0" instead of "1"
    // and the escaped quotes in the lock states are all part of the format.
    Parameters params (3);
    params.set (0, 1.0f);
    params.set (1, 0.5f);
    params.set (2, 0.25f);
    XQVPluginState state (3);

    MemoryBlock chunk;
    XQVHostChunk::write (state.getStateElement(), params.view(), params.identity(), chunk);

    const std::string text =
        // JUCE's single-line form puts one blank after the header.
        R"(<?xml version="1.0" encoding="UTF-8"?> )"
        R"(<MYPLUGINSETTINGS PluginCode="T3ST" _0="1.0" _1="0.5" _2="0.25">)"
        R"(<PluginState LastPresetRecorded="" AdvancedPaneIsOpen="0" InstantiationVersion="3.13.1")"
        R"( ParameterLockStates="{&quot;0&quot;:false,&quot;1&quot;:false,&quot;2&quot;:false}"/>)"
        R"(</MYPLUGINSETTINGS>)";

    const auto expected = frame (text);
    // The failure message skips the 8 header bytes and leaves out the closing zero, hence the size
    // minus 9. The length field checked below counts the same bytes.
    ASSERT_EQ (chunk.getSize(), expected.getSize()) << juce::String::fromUTF8 ((const char*) chunk.getData() + 8, (int) chunk.getSize() - 9);
    EXPECT_EQ (chunk, expected) << juce::String::fromUTF8 ((const char*) chunk.getData() + 8, (int) chunk.getSize() - 9);

    const auto* bytes = static_cast<const juce::uint8*> (chunk.getData());
    EXPECT_EQ (std::string ((const char*) bytes, 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) (chunk.getSize() - 9));
    EXPECT_EQ (bytes[chunk.getSize() - 1], 0);
}

TEST (XQVHostChunk, RoundTripRestoresStateInAnotherInstance)
{
    Parameters a (12), b (12);
    XQVPluginState stateA (12), stateB (12);
    // The values run from 0 to 1 in steps of 1/11 and none equals the default 0.5, so a parameter
    // that was not restored is noticed.
    for (int i = 0; i < 12; ++i)
        a.set (i, (float) i / 11.0f);
    std::vector<bool> locks (12, false);
    // Index 11 has two digits, which shows that the lock keys are read as whole numbers.
    locks[3] = locks[11] = true;
    stateA.setParameterLockStates (locks);
    // Every kind of character a preset name may bring must survive the strict reading.
    const auto name = juce::String::fromUTF8 ("Pr\xC3\xA9set & \"quotes\" <tag> 'x'\n\ttab \xF0\x9F\x8E\x9B");
    stateA.setLastPresetRecorded (name);
    stateA.setAdvancedPaneIsOpen (true);
    // Pitch bend has no controller or note number, so its key carries -1.
    stateA.setMidiMap ({ { { Type::controller, 74 }, 10 }, { { Type::pitchBend, -1 }, 2 } });

    MemoryBlock chunk;
    XQVHostChunk::write (stateA.getStateElement(), a.view(), a.identity(), chunk);
    ASSERT_TRUE (XQVHostChunk::read (chunk.getData(), (int) chunk.getSize(), stateB, b.view(), b.identity()));

    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ (b.value (i), a.value (i)) << i;
    EXPECT_EQ (stateB.getParameterLockStates(), locks);
    EXPECT_EQ (stateB.getAttribute ("LastPresetRecorded"), name);
    EXPECT_TRUE (stateB.isAdvancedPaneOpen());
    EXPECT_EQ (stateB.getMidiMap(), stateA.getMidiMap());
    // Passing false makes the order of the attributes count as well.
    EXPECT_TRUE (stateB.getStateElement().isEquivalentTo (&stateA.getStateElement(), false));
}

TEST (XQVHostChunk, ChunksThatAreNotOursChangeNothing)
{
    // This text fits a product with two parameters, and its 0.1 differs from the default 0.5. The
    // cases built on it spoil only the header or the size, so nothing else can be the reason for
    // the refusal.
    const std::string good = R"(<?xml version="1.0" encoding="UTF-8"?><MYPLUGINSETTINGS _0="0.1" _1="0.1"/>)";
    auto wrongMagic = frame (good);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    struct Case
    {
        const char* name;
        MemoryBlock data;
    };
    // "Eight bytes" is a whole header with no text after it. The malformed UTF-8 literal is split
    // because the digit 1 would otherwise be read as part of the last hex escape. The case with a
    // NUL gives std::string its length, as the text would otherwise end at the zero: 28
    // characters, the zero and 4 more make 33.
    const Case cases[] = {
        { "empty", MemoryBlock() },
        { "eight bytes", MemoryBlock (frame (good).getData(), 8) },
        { "wrong magic", wrongMagic },
        { "zero length", frame (good, 0) },
        { "negative length", frame (good, -5) },
        { "other root", frame (R"(<OTHER _0="0.1"/>)") },
        { "not xml", frame ("just text") },
        { "broken xml", frame (R"(<MYPLUGINSETTINGS _0="0.1>)") },
        { "malformed UTF-8", frame ("<?xml version=\"\xFF\xFF\xFF\xFF" "1.0\"?><MYPLUGINSETTINGS _0=\"0.1\"/>") },
        { "NUL inside", frame (std::string ("<MYPLUGINSETTINGS _0=\"0.1\"/>\0<x/>", 33)) },
        { "instruction inside an element", frame (R"(<MYPLUGINSETTINGS _0="0.1"><A>x<?pi?>text</A></MYPLUGINSETTINGS>)") },
        { "instruction in a broken attribute", frame (R"(<MYPLUGINSETTINGS _0="0.1"><A b=c"<?x?>0.25"/>text</MYPLUGINSETTINGS>)") },
        { "document type", frame (R"(<!DOCTYPE x [<!ENTITY a "aaaa">]><MYPLUGINSETTINGS _0="&a;"/>)") },
    };

    for (const auto& c : cases)
    {
        // Each case gets new objects, so a chunk applied by mistake cannot affect the result of
        // the next one.
        Parameters params (2);
        XQVPluginState state (2);
        state.setLastPresetRecorded ("kept");
        EXPECT_FALSE (XQVHostChunk::read (c.data.getData(), (int) c.data.getSize(), state, params.view(), params.identity())) << c.name;
        EXPECT_EQ (params.value (0), 0.5f) << c.name;
        EXPECT_EQ (state.getAttribute ("LastPresetRecorded"), "kept") << c.name;
    }
}

TEST (XQVHostChunk, PartialChunksApplyWhatTheyHold)
{
    Parameters params (3);
    XQVPluginState state (3);
    state.setLastPresetRecorded ("kept");

    // No "PluginState": the parameters are still set; an attribute that is no number
    // leaves the parameter's value; values outside 0..1 reach setValue as they are.
    const auto chunk = frame (R"(<MYPLUGINSETTINGS _0="0.75" _1="nan" _2="1.5"/>)");
    EXPECT_TRUE (XQVHostChunk::read (chunk.getData(), (int) chunk.getSize(), state, params.view(), params.identity()));
    EXPECT_FLOAT_EQ (params.value (0), 0.75f);
    EXPECT_FLOAT_EQ (params.value (1), 0.5f);
    EXPECT_FLOAT_EQ (params.value (2), 1.0f); // the parameter clamps
    EXPECT_EQ (state.getAttribute ("LastPresetRecorded"), "kept");

    // A state from before the version was recorded is tagged with the old version.
    const auto old = frame (R"(<MYPLUGINSETTINGS _0="0.5" _1="0.5" _2="0.5"><PluginState MidiMap="[[[1,7],2],[[1,8],99]]"/></MYPLUGINSETTINGS>)");
    EXPECT_TRUE (XQVHostChunk::read (old.getData(), (int) old.getSize(), state, params.view(), params.identity()));
    EXPECT_EQ (state.getAttribute ("InstantiationVersion"), "3.6.4");
    // Keys are stored as [type, number], with 1 for a controller. The second entry points at
    // parameter 99 of a product that has three, so it is dropped while the first is kept.
    EXPECT_EQ (state.getMidiMap(), (juce::MidiMap { { { Type::controller, 7 }, 2 } }));
}

// Two rules are tested. A chunk with a code is accepted if the code matches exactly, letter case
// included, even if it holds a parameter unknown here. A chunk without one has to hold exactly the
// parameters that some version of the product had.
TEST (XQVHostChunk, AnotherProductsStateIsRefusedAsAWhole)
{
    // A product whose last parameter came with a later version: chunks of the earlier
    // version lack it and carry no code.
    Parameters params (3);
    // The third parameter has a higher version number than the others, so two tables are possible:
    // _0 and _1, or _0 to _2. Their order in the text does not matter.
    XQVHostChunk::Identity identity { "T3ST", { 0x030B00, 0x030B00, 0x030C00 } };
    const auto locked = std::vector<bool> { false, true, false };
    const auto stateOf = [] (const char* locks) { return std::string (R"(<PluginState ParameterLockStates=")") + locks + R"("/>)"; };
    // All three locks are set here but only the middle one in the state beforehand, so the locks
    // alone tell whether the chunk's state was applied.
    const auto ours = stateOf ("{&quot;0&quot;:true,&quot;1&quot;:true,&quot;2&quot;:true}");

    struct Case
    {
        const char* name;
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        { "this product's code", R"(<MYPLUGINSETTINGS PluginCode="T3ST" _0="0.25" _1="0.25" _2="0.25">)" + ours + "</MYPLUGINSETTINGS>", true },
        { "its code with a parameter it does not know", R"(<MYPLUGINSETTINGS PluginCode="T3ST" _0="0.25" _1="0.25" _2="0.25" _3="0.9">)" + ours + "</MYPLUGINSETTINGS>", true },
        { "no code, the whole table", R"(<MYPLUGINSETTINGS _0="0.25" _1="0.25" _2="0.25">)" + ours + "</MYPLUGINSETTINGS>", true },
        { "no code, the earlier version's table", R"(<MYPLUGINSETTINGS _1="0.25" _0="0.25">)" + ours + "</MYPLUGINSETTINGS>", true },
        { "another code", R"(<MYPLUGINSETTINGS PluginCode="QA3X" _0="0.25" _1="0.25" _2="0.25">)" + ours + "</MYPLUGINSETTINGS>", false },
        { "another code, letter case", R"(<MYPLUGINSETTINGS PluginCode="t3st" _0="0.25" _1="0.25" _2="0.25">)" + ours + "</MYPLUGINSETTINGS>", false },
        { "no code, a parameter beyond the table", R"(<MYPLUGINSETTINGS _0="0.25" _1="0.25" _2="0.25" _3="0.25">)" + ours + "</MYPLUGINSETTINGS>", false },
        { "no code, a table no version had", R"(<MYPLUGINSETTINGS _0="0.25" _2="0.25">)" + ours + "</MYPLUGINSETTINGS>", false },
        { "no code, a smaller table", R"(<MYPLUGINSETTINGS _0="0.25">)" + ours + "</MYPLUGINSETTINGS>", false },
        { "no code, no parameters", "<MYPLUGINSETTINGS>" + stateOf ("{}") + "</MYPLUGINSETTINGS>", false },
        { "no code, a parameter of another name", R"(<MYPLUGINSETTINGS _0="0.25" _1="0.25" _2="0.25" _Gain="0.25">)" + ours + "</MYPLUGINSETTINGS>", false },
        { "no code, an index with a leading zero", R"(<MYPLUGINSETTINGS _0="0.25" _01="0.25" _2="0.25">)" + ours + "</MYPLUGINSETTINGS>", false },
    };
    for (const auto& c : cases)
    {
        Parameters fresh (3);
        XQVPluginState state (3);
        state.setParameterLockStates (locked);
        state.setLastPresetRecorded ("kept");
        const auto chunk = frame (c.text);
        // The identity from above is passed and not fresh.identity(), which gives all parameters
        // the same version and so has no earlier table with two of them.
        EXPECT_EQ (XQVHostChunk::read (chunk.getData(), (int) chunk.getSize(), state, fresh.view(), identity), c.accepted) << c.name;
        if (c.accepted)
        {
            // Only the first value is compared, because the earlier version's chunk holds no _2.
            EXPECT_FLOAT_EQ (fresh.value (0), 0.25f) << c.name;
            EXPECT_EQ (state.getParameterLockStates(), (std::vector<bool> { true, true, true })) << c.name;
        }
        else
        {
            // A refusal must not come halfway: neither the parameters nor the child state may have
            // changed, even where just one attribute gave the chunk away.
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ (fresh.value (i), 0.5f) << c.name;
            EXPECT_EQ (state.getParameterLockStates(), locked) << c.name;
            EXPECT_EQ (state.getAttribute ("LastPresetRecorded"), "kept") << c.name;
        }
    }

    // What this product writes names it, and reads back.
    MemoryBlock written;
    XQVPluginState state (3);
    XQVHostChunk::write (state.getStateElement(), params.view(), identity, written);
    EXPECT_TRUE (XQVHostChunk::read (written.getData(), (int) written.getSize(), state, params.view(), identity));
    // The bytes and the table are the same as in the line above; the different code is enough for
    // a refusal.
    EXPECT_FALSE (XQVHostChunk::read (written.getData(), (int) written.getSize(), state, params.view(), { "QB3X", identity.introducedIn }));
}

TEST (XQVHostChunk, LengthBeyondDataReadsOnlyTheData)
{
    Parameters params (1);
    XQVPluginState state (1);
    const std::string text = R"(<MYPLUGINSETTINGS _0="0.25"/>)";
    auto chunk = frame (text, 1 << 30);
    // The header claims 1 << 30 bytes, and the size passed leaves out the closing zero. Reading
    // therefore has to stop at the host's size and cannot count on a terminator.
    EXPECT_TRUE (XQVHostChunk::read (chunk.getData(), (int) chunk.getSize() - 1, state, params.view(), params.identity()));
    EXPECT_FLOAT_EQ (params.value (0), 0.25f);

    // A multi-byte sequence cut off at the very end of the host's data.
    std::string cut = R"(<MYPLUGINSETTINGS _0="0.5"/>)";
    // These are the first two bytes of a three-byte UTF-8 character. The result of the read is
    // left open; the case is there to run the decoder up against the end of the data.
    cut += "\xE2\x82";
    auto cutChunk = frame (cut, 1 << 30);
    XQVHostChunk::read (cutChunk.getData(), (int) cutChunk.getSize() - 1, state, params.view(), params.identity());
}

TEST (XQVHostChunk, OversizedAndOtherVersionChunks)
{
    Parameters params (1);
    XQVPluginState state (1);

    std::string huge = R"(<MYPLUGINSETTINGS _0="0.25" pad=")";
    // The padding alone is as long as the limit, so the markup around it pushes the text over,
    // whatever the limit is. The XML is otherwise valid and fits the single parameter, which
    // leaves the size as the only reason to refuse it.
    huge.append ((size_t) XQVHostChunk::maximumTextLength, 'x');
    huge += R"("/>)";
    const auto big = frame (huge);
    EXPECT_FALSE (XQVHostChunk::read (big.getData(), (int) big.getSize(), state, params.view(), params.identity()));
    EXPECT_EQ (params.value (0), 0.5f);

    // A state written by another framework version loads as it is and keeps its version.
    const auto other = frame (R"(<MYPLUGINSETTINGS _0="0.75"><PluginState InstantiationVersion="4.0.2" AdvancedPaneIsOpen="1"/></MYPLUGINSETTINGS>)");
    EXPECT_TRUE (XQVHostChunk::read (other.getData(), (int) other.getSize(), state, params.view(), params.identity()));
    EXPECT_EQ (state.getAttribute ("InstantiationVersion"), "4.0.2");
    EXPECT_TRUE (state.isAdvancedPaneOpen());
    EXPECT_FLOAT_EQ (params.value (0), 0.75f);
    // Absent lock states read as one false for each parameter, not as an empty vector.
    EXPECT_EQ (state.getParameterLockStates(), std::vector<bool> { false }) << "no locks stored: none set";
}

TEST (XQVHostChunk, DeepNestingIsRefusedBeforeParsing)
{
    std::string deep;
    // The "/>" stands inside a quoted attribute value. A scan that ignored quotes would take each
    // element for closed and see no depth at all, while JUCE's recursive parser would go 100000
    // levels down.
    for (int i = 0; i < 100000; ++i)
        deep += "<a x=\"/>\">";
    EXPECT_FALSE (XQVHostChunk::isSafeToParse (deep.data(), deep.size()));

    // The brackets in the comment and in the CDATA section open no element, so the real depth is
    // only two.
    const std::string shallow = R"(<?xml version="1.0"?><!-- <<<< --><A><B/><C><![CDATA[<<<<]]></C></A>)";
    EXPECT_TRUE (XQVHostChunk::isSafeToParse (shallow.data(), shallow.size()));

    Parameters params (1);
    XQVPluginState state (1);
    const auto chunk = frame ("<MYPLUGINSETTINGS>" + deep);
    EXPECT_FALSE (XQVHostChunk::read (chunk.getData(), (int) chunk.getSize(), state, params.view(), params.identity()));
}

TEST (XQVHostChunk, RandomAndTruncatedDataNeverCrash)
{
    Parameters params (4);
    XQVPluginState state (4);
    MemoryBlock good;
    // The mapping puts MIDI text into the chunk, so that random damage can hit that part as well.
    state.setMidiMap ({ { { Type::note, 60 }, 3 } });
    XQVHostChunk::write (state.getStateElement(), params.view(), params.identity(), good);

    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 rng (1234);
    for (int round = 0; round < 300; ++round)
    {
        MemoryBlock data (good);
        // Adding 1 lets the size run from 0 up to and including the whole chunk. At 0 the loop
        // below must not run, as it takes a remainder by size.
        const auto size = (size_t) (rng() % (good.getSize() + 1));
        auto* bytes = static_cast<juce::uint8*> (data.getData());
        const auto flips = rng() % 8;
        for (unsigned f = 0; f < flips && size > 0; ++f)
            bytes[rng() % size] = (juce::uint8) rng();
        // Some damaged chunks may still be accepted, so the result is not checked. The state is
        // kept from round to round, and both getters then have to cope with whatever was stored.
        XQVHostChunk::read (data.getData(), (int) size, state, params.view(), params.identity());
        (void) state.getMidiMap();
        (void) state.getParameterLockStates();
    }

    std::vector<juce::uint8> noise (4096);
    for (auto& b : noise)
        b = (juce::uint8) rng();
    EXPECT_FALSE (XQVHostChunk::read (noise.data(), (int) noise.size(), state, params.view(), params.identity()));
    EXPECT_FALSE (XQVHostChunk::read (nullptr, 100, state, params.view(), params.identity()));
}

} // namespace
