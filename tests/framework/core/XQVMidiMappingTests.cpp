/*
 * Feeds raw MIDI bytes through decoding, mapping lookup, learning and JSON storage, and compares
 * the results with tables of expected values. Bytes become a DecodedMidiEvent, whose type and
 * number form the key into a MidiMap; the index found there selects a parameter, and the event's
 * value is turned into a plain value, rounded, checked and normalised again. FakeProduct and
 * FakeParameter supply just the calls the lookup needs, and Fixture ties them to one map. Each
 * table row stands alone, so a new case needs no change to the loop that runs it.
 */
#include "framework/core/XQVMidiMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using juce::DecodedMidiEvent;
using juce::MidiMap;
using juce::XQVMidiMapping;
using Type = juce::XQVMidiMessageType;

struct DecodeCase
{
    std::vector<juce::uint8> bytes;
    Type type;
    int32_t number;
    float value;
    bool noteOn, isNote;
};

TEST (XQVMidiMapping, DecodeTable)
{
    // Seven-bit data is divided by 127, so 64 gives 64/127 and not one half. Pitch bend sends its
    // low seven bits first: 0x00, 0x40 is 0x40 * 128 = 8192 out of 16383. The channel in the low
    // half of the status byte leaves the result unchanged. A note on with velocity 0 decodes as a
    // note off, and polyphonic aftertouch (0xA0) shares the note type but has isNote false, which
    // later keeps it from switching toggles.
    const DecodeCase cases[] = {
        { { 0xB0, 74, 0 }, Type::controller, 74, 0.0f, false, false },
        { { 0xB3, 74, 127 }, Type::controller, 74, 1.0f, false, false },
        { { 0xB0, 1, 64 }, Type::controller, 1, 64.0f / 127.0f, false, false },
        { { 0xE0, 0, 0 }, Type::pitchBend, -1, 0.0f, false, false },
        { { 0xE5, 0x7F, 0x7F }, Type::pitchBend, -1, 1.0f, false, false },
        { { 0xE0, 0x00, 0x40 }, Type::pitchBend, -1, 8192.0f / 16383.0f, false, false },
        { { 0x90, 60, 100 }, Type::note, 60, 100.0f / 127.0f, true, true },
        { { 0x9F, 60, 0 }, Type::note, 60, 0.0f, false, true },
        { { 0x80, 61, 64 }, Type::note, 61, 64.0f / 127.0f, false, true },
        { { 0xA0, 62, 30 }, Type::note, 62, 30.0f / 127.0f, false, false },
        { { 0xC0, 5 }, Type::none, 0, 0.0f, false, false },
        { { 0xD0, 5 }, Type::none, 0, 0.0f, false, false },
        { { 0xF8 }, Type::none, 0, 0.0f, false, false },
    };

    for (const auto& c : cases)
    {
        // The position 17 is not part of the bytes; it must come out unchanged for ignored
        // messages too.
        const auto e = XQVMidiMapping::parseMidiBytes (c.bytes.data(), (int) c.bytes.size(), 17);
        SCOPED_TRACE (::testing::Message() << "status " << std::hex << (int) c.bytes[0]);
        EXPECT_EQ (e.samplePosition, 17);
        EXPECT_EQ (e.type, c.type);
        EXPECT_EQ (e.number, c.number);
        EXPECT_FLOAT_EQ (e.value, c.value);
        EXPECT_EQ (e.noteOn, c.noteOn);
        EXPECT_EQ (e.isNote, c.isNote);
    }

    // The MidiMessage overload must agree with the byte overload: channel 2 is dropped, controller
    // 7 is the number and 127 becomes 1.
    const auto fromMessage = XQVMidiMapping::parseMidiMessage (juce::MidiMessage::controllerEvent (2, 7, 127), 3);
    EXPECT_EQ (fromMessage.type, Type::controller);
    EXPECT_EQ (fromMessage.number, 7);
    EXPECT_EQ (fromMessage.value, 1.0f);
}

/** Parameters over 0..100 in steps of 1 (index 0), and a toggle (index 1). */
struct FakeProduct
{
    float fromNormalised (unsigned i, float v) const { return i == 0 ? v * 100.0f : v; }
    float toNormalised (unsigned i, float p) const { return i == 0 ? p / 100.0f : p; }
    // Steps are one plain unit wide here, so rounding needs neither the index nor the last
    // argument.
    float roundToStep (unsigned, float x, int) const { return std::round (x); }
};

struct FakeParameter
{
    int steps;
    float lo, hi;
    int getNumSteps() const { return steps; }
    // Both ends count as allowed, so 0 passes for a range from 0 but not for one from 1.
    bool isValueAllowed (float p) const { return p >= lo && p <= hi; }
};

struct Fixture
{
    FakeProduct product;
    FakeParameter continuous { 101, 0.0f, 100.0f };
    // The range starts at 1, so the plain 0 of a note off falls outside it.
    FakeParameter positive { 101, 1.0f, 100.0f };
    FakeParameter toggle { 2, 0.0f, 1.0f };
    // The place in this vector is the index that the map's entries refer to: 0 continuous, 1
    // toggle, 2 positive. The pointers refer to this object's own members, so a copied Fixture
    // would still point into the one it was copied from.
    std::vector<const FakeParameter*> params { &continuous, &toggle, &positive };
    // Index 40 is deliberately past the three parameters, to show that a stale map entry yields no
    // change instead of an out-of-range read.
    MidiMap map { { { Type::controller, 74 }, 0 }, { { Type::note, 60 }, 1 }, { { Type::note, 61 }, 0 },
                  { { Type::note, 62 }, 2 }, { { Type::pitchBend, -1 }, 0 }, { { Type::controller, 9 }, 40 } };

    // Decodes and looks up in one go; the result is empty when no parameter should move.
    std::optional<juce::MidiParameterChange> find (std::vector<juce::uint8> bytes) const
    {
        const auto e = XQVMidiMapping::parseMidiBytes (bytes.data(), (int) bytes.size(), 0);
        return XQVMidiMapping::findMidiMapping (e, map, product, params);
    }
};

TEST (XQVMidiMapping, FindMappingTable)
{
    Fixture f;
    struct Case
    {
        std::vector<juce::uint8> bytes;
        bool mapped;
        unsigned index;
        // The expected value is normalised, after rounding in plain units. A toggle ignores
        // velocity: a note on with 90 gives 1, not 90/127.
        float value;
    } cases[] = {
        { { 0xB0, 74, 0 }, true, 0, 0.0f },
        { { 0xB0, 74, 127 }, true, 0, 1.0f },
        { { 0xB0, 74, 64 }, true, 0, 0.50f }, // 64/127 × 100 = 50.4 -> 50
        { { 0xB0, 75, 64 }, false, 0, 0.0f },
        { { 0x90, 60, 90 }, true, 1, 1.0f },   // toggle on at note on
        { { 0x80, 60, 90 }, true, 1, 0.0f },   // and off at note off
        { { 0xA0, 60, 90 }, false, 0, 0.0f },  // aftertouch leaves a toggle alone
        { { 0x80, 61, 90 }, true, 0, 0.0f },   // note off: plain 0
        { { 0x90, 61, 127 }, true, 0, 1.0f },  // note on: velocity
        { { 0x80, 62, 90 }, false, 0, 0.0f },  // plain 0 not allowed there
        { { 0xE0, 0x7F, 0x7F }, true, 0, 1.0f },
        { { 0xB0, 9, 10 }, false, 0, 0.0f },   // index beyond the parameters
    };

    for (const auto& c : cases)
    {
        const auto r = f.find (c.bytes);
        SCOPED_TRACE (::testing::Message() << std::hex << (int) c.bytes[0] << " " << std::dec << (int) c.bytes[1]);
        // This has to be an ASSERT, since the lines below dereference the optional.
        ASSERT_EQ (r.has_value(), c.mapped);
        if (c.mapped)
        {
            EXPECT_EQ (r->index, c.index);
            EXPECT_FLOAT_EQ (r->value, c.value);
        }
    }
}

TEST (XQVMidiMapping, JsonIsCompactInKeyOrder)
{
    // Entries are listed out of order on purpose. The text sorts them by the numeric type, pitch
    // bend 0, controller 1, note 2, and then by number.
    const MidiMap map { { { Type::note, 60 }, 19 }, { { Type::controller, 74 }, 16 }, { { Type::pitchBend, -1 }, 3 } };
    EXPECT_EQ (XQVMidiMapping::toJson (map), "[[[0,-1],3],[[1,74],16],[[2,60],19]]");
    EXPECT_EQ (XQVMidiMapping::toJson ({}), "[]");
    EXPECT_EQ (XQVMidiMapping::fromJson (XQVMidiMapping::toJson (map), 71), map);
}

struct ParseCase
{
    const char* text;
    MidiMap expected;
};

TEST (XQVMidiMapping, ReadingTable)
{
    // A repeated key takes its last index, and a fractional index is cut, not rounded: 16.9 gives
    // 16. The limit 71 is exclusive, so an entry for index 71 is dropped.
    const ParseCase cases[] = {
        { "", {} },
        { "not json", {} },
        { "{\"a\":1}", {} },
        { "[[[1,74],16],[[2,60],19]]", { { { Type::controller, 74 }, 16 }, { { Type::note, 60 }, 19 } } },
        { "[[[1,74],16],[[1,74],5]]", { { { Type::controller, 74 }, 5 } } },
        { "[[[1,74],16.9]]", { { { Type::controller, 74 }, 16 } } },
        // A wrong shape ends the reading; what came before stays.
        { "[[[1,74],16],[\"x\",2],[[2,60],19]]", { { { Type::controller, 74 }, 16 } } },
        { "[[[1,74],16],[[1,\"7\"],2],[[2,60],19]]", { { { Type::controller, 74 }, 16 } } },
        { "[[[1,74],16],[[1],2]]", { { { Type::controller, 74 }, 16 } } },
        // Well formed but unusable entries are dropped, the rest is read.
        { "[[[1,74],71],[[2,60],19]]", { { { Type::note, 60 }, 19 } } },
        { "[[[1,74],-1],[[3,5],2],[[0,4],1],[[1,200],1],[[1,1e300],1],[[2,60],19]]", { { { Type::note, 60 }, 19 } } },
        { "[[[1,74],18446744073709551615],[[2,60],19]]", { { { Type::note, 60 }, 19 } } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (XQVMidiMapping::fromJson (c.text, 71), c.expected) << c.text;
}

} // namespace

namespace
{
TEST (XQVMidiMapping, LearnTable)
{
    // The temporary vector lives until the end of the full expression, so its data pointer is
    // valid throughout the call.
    const auto cc = XQVMidiMapping::parseMidiBytes (std::vector<juce::uint8> { 0xB0, 20, 5 }.data(), 3, 0);
    const auto program = XQVMidiMapping::parseMidiBytes (std::vector<juce::uint8> { 0xC0, 20 }.data(), 2, 0);

    struct Case
    {
        const char* name;
        DecodedMidiEvent event;
        int32_t target;
        bool learned;
    } cases[] = {
        { "controller to parameter 5", cc, 5, true },
        { "no target", cc, -1, false },
        { "HQ Mode never", cc, 48, false },
        { "beyond the parameters", cc, 71, false },
        { "unmappable message", program, 5, false },
    };

    for (const auto& c : cases)
    {
        // The map is rebuilt for each case with controller 20 on parameter 1, so a refused learn
        // can be recognised by the 1 that remains.
        MidiMap map { { { Type::controller, 20 }, 1 } };
        // The argument 48 is the index that may not be learned and 71 is the number of parameters,
        // so valid targets run from 0 to 70 without 48.
        EXPECT_EQ (XQVMidiMapping::learn (map, c.event, c.target, 48, 71), c.learned) << c.name;
        EXPECT_EQ (map.at ({ Type::controller, 20 }), c.learned ? (unsigned) c.target : 1u) << c.name;
    }
}

TEST (XQVMidiMapping, ApplyHandsMappedChangesToTheirPosition)
{
    Fixture f;
    std::vector<std::pair<int32_t, juce::MidiParameterChange>> added;
    const auto add = [&] (int32_t position, juce::MidiParameterChange change) { added.emplace_back (position, change); };

    const std::vector<juce::uint8> mapped { 0xB0, 74, 127 }, unmapped { 0xB0, 1, 127 };
    // The position 100 given to the parser must reach the callback with the change. Controller 1
    // has no entry in the map, so the second call returns false and adds nothing.
    EXPECT_TRUE (XQVMidiMapping::applyMidiMapping (XQVMidiMapping::parseMidiBytes (mapped.data(), 3, 100), f.map, f.product, f.params, add));
    EXPECT_FALSE (XQVMidiMapping::applyMidiMapping (XQVMidiMapping::parseMidiBytes (unmapped.data(), 3, 200), f.map, f.product, f.params, add));
    ASSERT_EQ (added.size(), 1u);
    EXPECT_EQ (added[0].first, 100);
    EXPECT_EQ (added[0].second.index, 0u);
    EXPECT_EQ (added[0].second.value, 1.0f);
}
} // namespace
