// The preset controller configured as RSQA Soft Ruve: its key "QB3X", files of "0348"
// migrated, 40 values per preset by decimal key, the output gain following the input gain
// inverted while In/Out Link is on, other products' members left as they were.

#include "framework/core/XQVAudioProcessor.h"
#include "framework/presets/XQVPresetController.h"
#include "framework/presets/XQVPresetFile.h"
#include "plugins/rsqa-soft-ruve/CVN0348DSP.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveProduct.h"
#include "support/ProductPresetFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>

namespace
{
using nlohmann::json;
using namespace rsqasoftruve;

const std::string oldUuid = "00000000-0000-4000-8000-000000000348";

// The base supplies the temporary user file, its JSON builders, the processor and load(), so each
// test writes a file, loads a controller from it and looks at the presets or at the file again.
struct SoftRuvePresets : ::testing::Test, corvane::test::ProductPresetFiles
{
    SoftRuvePresets()
        : ProductPresetFiles (product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os) { return std::make_shared<CVN0348DSP> (c, os); },
                              "soft-ruve-presets")
    {
    }

    /** The plain value a preset gives a parameter, none where it gives none. */
    static std::optional<float> plainOf (const XQVPresetController& c, const juce::String& uuid, unsigned index)
    {
        // The found index is used unchecked, so callers must first have asserted that the uuid is
        // listed.
        const auto& v = c.presets[c.findPresetIndex (uuid).get()].values[index];
        // Returning none keeps a missing value apart from a real 0, a difference the tests on
        // rejected keys and on the link rely on.
        if (! v.isValid())
            return std::nullopt;
        // Presets are held normalised once loaded. The rounded conversion back is what lets tests
        // compare exactly with the plain number written in the file, such as 4.5.
        return fromNormalisedRounded (index, *v);
    }
};

/** The lines of a top-level member as the file prints it, from its key to its closing brace. */
std::string printedMember (const std::string& text, const std::string& key)
{
    // Exactly four spaces must stand before the quote, so the same key nested deeper, with more
    // indentation, cannot match.
    const auto start = text.find ("\r\n    \"" + key + "\": ");
    if (start == std::string::npos)
        return {};
    // The first closing brace at the member's own indentation ends it; braces of nested objects
    // sit further right and are passed over.
    const auto end = text.find ("\r\n    }", start);
    // The 7 is the length of the closing match: CR, LF, four spaces and the brace. A comma behind
    // the brace is left out, so a member added after this one does not change the result.
    return end == std::string::npos ? std::string() : text.substr (start, end + 7 - start);
}

TEST_F (SoftRuvePresets, AFileOfTheProductNumberAloneIsMigratedOnce)
{
    // Keys are parameter indices and values are plain: "11" is the soft-clip input and "18" the
    // low emphasis frequency.
    writeUser ({ { "0348", member (json::array ({ preset ("Old", oldUuid, { { "11", 4.5 }, { "18", 1230.0 } }) })) } });

    {
        const auto c = load();
        ASSERT_TRUE (c->findPresetIndex (oldUuid).isValid());
        EXPECT_EQ (plainOf (*c, oldUuid, SoftRuveInput), 4.5f);
        EXPECT_EQ (plainOf (*c, oldUuid, EmphasisFreqLow), 1230.0f);
        // Reading both members after the migration would list the same uuid twice, which a mere
        // lookup by uuid would not show.
        int copies = 0;
        for (const auto& p : c->presets)
            copies += p.uuid == juce::String (oldUuid) ? 1 : 0;
        EXPECT_EQ (copies, 1) << "the presets once, though the file now holds both keys";
    }

    // Loading alone wrote the new key to disk. The old member stays beside it as an equal copy.
    const auto migrated = readUser();
    ASSERT_TRUE (migrated.contains ("QB3X"));
    ASSERT_TRUE (migrated.contains ("0348"));
    EXPECT_EQ (migrated["QB3X"], migrated["0348"]);

    // Both keys now: the next load leaves the file as it is.
    const auto before = user.loadFileAsString();
    // The time is compared as well as the text, because rewriting identical content would leave
    // the text equal.
    const auto modified = user.getLastModificationTime();
    load();
    EXPECT_EQ (user.loadFileAsString(), before);
    EXPECT_EQ (user.getLastModificationTime(), modified);
}

TEST_F (SoftRuvePresets, AFileWithBothKeysIsReadFromTheCodeOnlyAndLeftAlone)
{
    const std::string newUuid = "00000000-0000-4000-8000-0000000000bb";
    // Both members give index 11 with opposite signs, so the value read tells which of them it
    // came from.
    writeUser ({ { "0348", member (json::array ({ preset ("Old", oldUuid, { { "11", 3.0 } }) })) },
                 { "QB3X", member (json::array ({ preset ("New", newUuid, { { "11", -3.0 } }) })) },
                 { "QA3X", member (json::array ({ preset ("RSQA's", "00000000-0000-4000-8000-0000000000cc", json::object()) })) } });
    const auto before = user.loadFileAsString();
    const auto c = load();
    // Once "QB3X" is present the old member is not merged in, even though its preset has a uuid
    // the new one lacks.
    EXPECT_FALSE (c->findPresetIndex (oldUuid).isValid());
    EXPECT_FALSE (c->findPresetIndex ("00000000-0000-4000-8000-0000000000cc").isValid());
    ASSERT_TRUE (c->findPresetIndex (newUuid).isValid());
    EXPECT_EQ (plainOf (*c, newUuid, SoftRuveInput), -3.0f);
    EXPECT_EQ (user.loadFileAsString(), before);
}

TEST_F (SoftRuvePresets, OnlyNumbersUnderZeroToThirtyNineAreRead)
{
    // Two entries are acceptable, "11" and the integer under "39". The rest fail by range ("40",
    // "99", "-1"), by key form ("abc", and "011", which as a number would also mean 11) or by
    // value type (string, boolean, null).
    writeUser ({ { "QB3X", member (json::array ({ preset ("Odd", oldUuid, { { "11", -10.0 }, { "39", 6 }, { "40", 5.0 }, { "99", 1.0 },
                                                                             { "abc", 3.0 }, { "12", "x" }, { "14", true }, { "15", nullptr },
                                                                             { "-1", 2.0 }, { "011", 2.0 } }) })) } });
    const auto c = load();
    ASSERT_TRUE (c->findPresetIndex (oldUuid).isValid());
    // The list has a slot for every index however few values the file gives; unread ones are
    // invalid, not absent.
    ASSERT_EQ (c->presets[c->findPresetIndex (oldUuid).get()].values.size(), 40u);
    EXPECT_EQ (plainOf (*c, oldUuid, SoftRuveInput), -10.0f);
    EXPECT_EQ (plainOf (*c, oldUuid, PostprocessOutputGain), 6.0f);
    // A refused entry must leave its slot empty instead of turning into 0 or a default: "15" with
    // null, for instance, leaves SoftRuveOutput without a value.
    for (auto i : { SoftRuveDrive, SoftRuveMix, SoftRuveOutput, MasterOnOff, VUMeterMode })
        EXPECT_FALSE (plainOf (*c, oldUuid, i).has_value()) << parameterDefinitions[i].identifier;
}

// In/Out Link makes the output gain the negated input gain; without the link on, or
// without an input gain to follow, the preset's own output gain stands.
TEST_F (SoftRuvePresets, TheOutputGainFollowsTheInputGainInvertedWhileTheLinkIsOn)
{
    // Key "10" is the link, "11" the input gain and "15" the output gain. The first case turns a
    // stored 0.0 into -6.0, the second gains an output of 12.5 that its file never gave, and the
    // last, having no link entry, keeps its 2.0 as if the link were off.
    const struct
    {
        const char* uuid;
        json values;
        std::optional<float> output;
    } cases[] {
        { "00000000-0000-4000-8000-000000000001", { { "10", 1 }, { "11", 6.0 }, { "15", 0.0 } }, -6.0f },
        { "00000000-0000-4000-8000-000000000002", { { "10", 1 }, { "11", -12.5 } }, 12.5f },
        { "00000000-0000-4000-8000-000000000003", { { "10", 0 }, { "11", 6.0 }, { "15", 0.0 } }, 0.0f },
        { "00000000-0000-4000-8000-000000000004", { { "10", 1 }, { "15", 4.0 } }, 4.0f },
        { "00000000-0000-4000-8000-000000000005", { { "10", 1 } }, std::nullopt },
        { "00000000-0000-4000-8000-000000000006", { { "11", 6.0 }, { "15", 2.0 } }, 2.0f },
    };
    auto presets = json::array();
    for (const auto& k : cases)
        presets.push_back (preset (k.uuid, k.uuid, k.values));
    writeUser ({ { "QB3X", member (presets) } });

    const auto c = load();
    for (const auto& k : cases)
    {
        ASSERT_TRUE (c->findPresetIndex (k.uuid).isValid()) << k.uuid;
        // Comparing optionals also checks the fifth case, where no output value may be made up.
        EXPECT_EQ (plainOf (*c, k.uuid, SoftRuveOutput), k.output) << k.values.dump();
    }

    // Applied, the first sets the processor's output gain to -6 dB.
    ASSERT_TRUE (c->selectPreset (c->findPresetIndex (cases[0].uuid).get(), true, true));
    EXPECT_EQ (processor.getParameterPointer (SoftRuveOutput)->getPlainValue(), -6.0f);
    // The following goes one way: setting the output must not write back to the input.
    EXPECT_EQ (processor.getParameterPointer (SoftRuveInput)->getPlainValue(), 6.0f);
}

TEST_F (SoftRuvePresets, ASavedPresetHoldsExactlyTheFortyIndicesAndLeavesOtherProductsByteForByte)
{
    // Index "70" lies outside this product's 40, so it would be lost if a foreign member were read
    // and written back through our own parameters.
    const json others { { "sections", json::array ({ { { "section", "User" }, { "about", "" },
                                                       { "presets", json::array ({ { { "name", "Echo" }, { "uuid", "x" },
                                                                                     { "values", { { "0", 1 }, { "70", -3.5 }, { "3", 1.25 } } } } }) } } }) },
                        { "favorite", "x" } };
    // There is no "QB3X" here, so saving has to create the member as well as the preset.
    writeUser ({ { "TK3X", others }, { "QA3X", others } });
    // The raw text is kept, since comparing parsed JSON would miss changes in layout or number
    // format.
    const auto before = user.loadFileAsString().toStdString();

    const auto c = load();
    std::vector<float> values (numParameters);
    for (unsigned i = 0; i < numParameters; ++i)
        values[i] = parameterDefault (i);
    values[EmphasisTrim] = -96.0f;
    values[PostprocessOutputGain] = -4.5f;
    const auto uuid = c->saveNewPreset ("Mine", "A note", "", values);
    ASSERT_TRUE (uuid.isNotEmpty());

    const auto after = user.loadFileAsString().toStdString();
    for (const auto* key : { "TK3X", "QA3X" })
    {
        // Without this, two failed searches would both give an empty string and pass as equal.
        ASSERT_FALSE (printedMember (before, key).empty()) << key;
        EXPECT_EQ (printedMember (after, key), printedMember (before, key)) << key;
    }

    // The member is made with the default "User" section, the preset in it.
    const auto file = readUser();
    ASSERT_TRUE (file["QB3X"].contains ("sections"));
    const auto& section = file["QB3X"]["sections"][0];
    EXPECT_EQ (section["section"], "User");
    ASSERT_EQ (section["presets"].size(), 1u);
    const auto& stored = section["presets"][0]["values"];
    EXPECT_EQ (section["presets"][0]["uuid"], uuid.toStdString());
    // Together with the lookup of each index below, the exact size rules out any extra key.
    ASSERT_EQ (stored.size(), 40u);
    for (unsigned i = 0; i < numParameters; ++i)
    {
        ASSERT_TRUE (stored.contains (std::to_string (i))) << i;
        // The file stores plain values, not normalised ones; the float comparison allows for the
        // trip through decimal text.
        EXPECT_FLOAT_EQ (stored[std::to_string (i)].get<float>(), values[i]) << i;
    }

    for (const auto& p : c->presets)
        EXPECT_NE (p.name, "Echo") << "another product's presets are not listed";
}
} // namespace
