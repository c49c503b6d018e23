/*
 * Checks what the factory preset compiler makes of a source text for the TK27 product, and which
 * sources it refuses. The tests of accepted values wrap a values object in a source with one
 * section and one preset, compile it and read plain values back by parameter index. The compiler
 * puts its own Default preset at the front of the first section, so the preset of the source is
 * found at index 1. Refusals are expected as std::runtime_error, with a fixed prefix and a text
 * that names the cause.
 */
#include "framework/presets/XQVFactoryPresetCompiler.h"
#include "framework/presets/XQVPresetFile.h"
#include "plugins/tk27/TK27Product.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace
{
using nlohmann::json;

const juce::XQVProduct& product() { return tk27::product(); }

// Both arguments are pasted in as raw JSON. extra follows the values object, so it must bring its
// own leading comma, as in , "note": "n".
std::string onePreset (const std::string& values, const std::string& extra = {})
{
    return R"({ "sections": [ { "section": "S", "presets": [ { "name": "P", "uuid": "22d78afa-ffd5-4f61-97a4-5a77771ce8a6", "values": )"
           + values + extra + " } ] } ] }";
}

// The const operator[] of the JSON library requires the key to exist, so this is only for
// documents that have the section asked for.
const json& presetsOf (const json& document, size_t section) { return document["TK3X"]["sections"][section]["presets"]; }

// Narrowing to float makes exact comparison possible: the double read for 333.3 becomes the same
// float as the literal 333.3f.
float value (const json& preset, unsigned index) { return (float) preset["values"][std::to_string (index)].get<double>(); }
}

TEST (XQVFactoryPresetCompiler, WithoutSourceTheFileHoldsDefaultAloneAtTheTableDefaults)
{
    // An empty source is a valid input and stands for no presets of one's own, unlike text that is
    // broken JSON.
    const auto document = XQVFactoryPresetCompiler::compile (product(), "");
    const auto& member = document["TK3X"];
    // The favourite and the uuid of Default are both the product's uuid, which makes Default the
    // favourite.
    EXPECT_EQ (member["favorite"], product().productGuid);
    ASSERT_EQ (member["sections"].size(), 1u);
    EXPECT_EQ (member["sections"][0]["section"], "Factory");
    const auto& presets = presetsOf (document, 0);
    ASSERT_EQ (presets.size(), 1u);
    EXPECT_EQ (presets[0]["name"], "Default");
    EXPECT_EQ (presets[0]["uuid"], product().productGuid);
    EXPECT_EQ (presets[0]["url"], "");
    // All parameters are written out, so a compiled preset leaves none unset.
    ASSERT_EQ (presets[0]["values"].size(), (size_t) tk27::numParameters);
    for (unsigned i = 0; i < tk27::numParameters; ++i)
        EXPECT_EQ (value (presets[0], i), tk27::parameterDefault (i)) << i;
}

TEST (XQVFactoryPresetCompiler, ValuesByIdentifierAndLabelOverTheDefaults)
{
    const auto document = XQVFactoryPresetCompiler::compile (
        product(), onePreset (R"({ "ATime": 333.3, "PingPong": "A+B", "AInputMode": "Sum", "TempoMultiplierDiscrete": "1/2", "FilterFreq": 4320 })",
                              R"(, "note": "n")"));
    const auto& presets = presetsOf (document, 0);
    ASSERT_EQ (presets.size(), 2u) << "Default comes first in the first section";
    EXPECT_EQ (presets[0]["name"], "Default");
    const auto& p = presets[1];
    EXPECT_EQ (p["note"], "n");
    EXPECT_EQ (value (p, tk27::ATime), 333.3f);
    // A label is stored as its position: PingPong has Off, A and A+B, so "A+B" becomes 2.
    EXPECT_EQ (value (p, tk27::PingPong), 2.0f);
    EXPECT_EQ (value (p, tk27::TempoMultiplierDiscrete), 1.0f);
    EXPECT_EQ (value (p, tk27::FilterFreq), 4320.0f);
    // Feedback is not named in the source and therefore keeps its table default.
    EXPECT_EQ (value (p, tk27::Feedback), tk27::parameterDefault (tk27::Feedback));
    EXPECT_EQ (value (p, tk27::AInputMode), 2.0f);
    // Pan Link A/B is on by default: B's input mode, left out, follows A's.
    EXPECT_EQ (value (p, tk27::BInputMode), 2.0f);
}

TEST (XQVFactoryPresetCompiler, FollowersTakeTheirSourceWhileTheLinkIsOn)
{
    const auto linked = XQVFactoryPresetCompiler::compile (product(), onePreset (R"({ "APanner": -60, "AOutputGain": -6, "AInputMode": "Sum" })"));
    const auto& p = presetsOf (linked, 0)[1];
    // The panner follows with its sign reversed, -60 giving 60, while gain and input mode are
    // taken over unchanged.
    EXPECT_EQ (value (p, tk27::BPanner), 60.0f) << "mirrored";
    EXPECT_EQ (value (p, tk27::BOutputGain), -6.0f);
    EXPECT_EQ (value (p, tk27::BInputMode), 2.0f);

    // With the link off, B keeps its own value. The same pair of panner values with the link on is
    // among the refused sources below.
    const auto unlinked = XQVFactoryPresetCompiler::compile (product(), onePreset (R"({ "PanLinkAB": "Off", "APanner": -60, "BPanner": 40 })"));
    EXPECT_EQ (value (presetsOf (unlinked, 0)[1], tk27::BPanner), 40.0f);
}

TEST (XQVFactoryPresetCompiler, WritesTheWritingForm)
{
    const auto text = XQVFactoryPresetCompiler::compileToText (product(), "");
    EXPECT_EQ (text, XQVPresetFile::toWritingForm (XQVFactoryPresetCompiler::compile (product(), "")));
    // rfind with start position 0 matches only at the beginning, so this fixes the first lines:
    // CRLF line ends and an indent of four spaces.
    EXPECT_EQ (text.rfind ("{\r\n    \"TK3X\": {\r\n", 0), 0u);
    // Whole numbers keep their decimal point in the written text.
    EXPECT_NE (text.find ("\"2\": 900.0,"), std::string::npos);
}

TEST (XQVFactoryPresetCompiler, RefusesWhatWouldNotReadBackAsWritten)
{
    struct Case
    {
        const char* what;
        std::string source;
        // Only a part of the expected message, searched for anywhere behind the common prefix.
        const char* message;
    };
    // A well-formed uuid that no other preset uses, so that the sources containing it fail for the
    // reason under test and not for their uuid.
    const std::string uuid2 = R"("uuid": "63328a9e-f26b-4526-b34c-3fc3dbb1e193")";
    // Each source has the fault its first column names. The value 300.25, for example, is inside
    // 125 to 1000 but falls between the grid points 300.2 and 300.3, so it reaches the grid check
    // and not the range check.
    const Case cases[] = {
        { "unknown identifier", onePreset (R"({ "ATim": 300 })"), "there is no parameter \"ATim\"" },
        { "off the fine grid", onePreset (R"({ "ATime": 300.25 })"), "not on its step grid (the nearest value is 300.3)" },
        { "outside the range", onePreset (R"({ "ATime": 100 })"), "outside 125 to 1000" },
        { "unknown label", onePreset (R"({ "PingPong": "B" })"), "\"B\" is none of its labels (Off, A, A+B)" },
        { "label of a continuous parameter", onePreset (R"({ "Mix": "half" })"), "it has none" },
        { "neither number nor label", onePreset (R"({ "Mix": true })"), "must be a number or one of its labels" },
        { "follower differing while linked", onePreset (R"({ "APanner": -60, "BPanner": 40 })"), "BPanner follows APanner while PanLinkAB is on" },
        { "bad uuid", R"({ "sections": [ { "section": "S", "presets": [ { "name": "P", "uuid": "22D78AFA-FFD5-4F61-97A4-5A77771CE8A6" } ] } ] })", "is not a dashed lower-case uuid" },
        { "the product's uuid", R"({ "sections": [ { "section": "S", "presets": [ { "name": "P", "uuid": "4c1d7e52-9a3b-4f60-8e2d-b57a0c913f68" } ] } ] })", "has the uuid of another preset" },
        { "a second Default", R"({ "sections": [ { "section": "S", "presets": [ { "name": "Default", )" + uuid2 + " } ] } ] }", "two presets are named \"Default\"" },
        { "unknown member", onePreset ("{}", R"(, "colour": 3)"), "unknown member \"colour\"" },
        { "duplicate title", R"({ "sections": [ { "section": "S" }, { "section": "S", "presets": [ { "name": "Q", )" + uuid2 + " } ] } ] }", "two sections are titled \"S\"" },
        { "empty section", R"({ "sections": [ { "section": "S" }, { "section": "T" } ] })", "section \"T\" has no presets" },
        { "not JSON", "{ \"sections\": [ ", "the source is not JSON" },
    };

    for (const auto& c : cases)
    {
        try
        {
            XQVFactoryPresetCompiler::compile (product(), c.source);
            // Records the failure without leaving the loop, so one run reports all the sources
            // that were wrongly accepted.
            ADD_FAILURE() << c.what << ": compiled";
        }
        catch (const std::runtime_error& e)
        {
            const std::string message = e.what();
            EXPECT_EQ (message.rfind ("XQVFactoryPresetCompiler: ", 0), 0u) << c.what << ": " << message;
            EXPECT_NE (message.find (c.message), std::string::npos) << c.what << ": " << message;
        }
    }
}

TEST (XQVFactoryPresetCompiler, CommentsAreAllowedInTheSource)
{
    // Covers both comment forms. The source has no sections, so the note shows up on the generated
    // Default preset.
    const auto document = XQVFactoryPresetCompiler::compile (product(), "// presets\n{ /* none */ \"defaultNote\": \"x\" }");
    EXPECT_EQ (presetsOf (document, 0)[0]["note"], "x");
}

TEST (XQVFactoryPresetCompiler, AProductWithoutItsUuidIsRefused)
{
    // Works on a copy, since product() returns the object shared by the other tests.
    auto p = product();
    p.productGuid.clear();
    EXPECT_THROW (XQVFactoryPresetCompiler::compile (p, ""), std::runtime_error);
}
