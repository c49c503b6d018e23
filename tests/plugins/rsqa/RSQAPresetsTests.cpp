// The preset controller configured as RSQA: its key "QA3X", files of "0347" migrated, 57
// values per preset by decimal key, other products' members left alone.

#include "framework/core/XQVAudioProcessor.h"
#include "framework/presets/XQVPresetController.h"
#include "framework/presets/XQVPresetFile.h"
#include "plugins/rsqa/CVN0347DSP.h"
#include "plugins/rsqa/RSQAProduct.h"
#include "support/ProductPresetFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace
{
using nlohmann::json;

const std::string oldUuid = "00000000-0000-4000-8000-000000000347";

// Googletest builds a new fixture for each test, so each one starts with its own
// ProductPresetFiles. The base supplies the functions that write, load and read back the user
// file; the constructor only ties them to the RSQA product and its real DSP.
struct RSQAPresets : ::testing::Test, corvane::test::ProductPresetFiles
{
    RSQAPresets()
        : ProductPresetFiles (rsqa::product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os) { return std::make_shared<CVN0347DSP> (c, os); },
                              "rsqa-presets")
    {
    }

    // The preset index is used without a check, so a test must first assert that the preset was
    // found. The result is a normalised value, and it may be invalid when the file held nothing
    // usable for that index.
    static CVNChecked<float> valueOf (const XQVPresetController& c, const juce::String& uuid, unsigned index)
    {
        return c.presets[c.findPresetIndex (uuid).get()].values[index];
    }
};

TEST_F (RSQAPresets, AFileOfTheProductNumberAloneReadsAsRSQAs)
{
    // Files store plain values under the decimal index: "3" is Threshold at -20. The controller
    // holds them normalised, which is why the checks below convert back before comparing.
    writeUser ({ { "0347", member (json::array ({ preset ("Old", oldUuid, { { "3", -20.0 }, { "30", 1230.0 } }) })) } });

    {
        const auto c = load();
        ASSERT_TRUE (c->findPresetIndex (oldUuid).isValid());
        EXPECT_EQ (rsqa::fromNormalisedRounded (rsqa::Threshold, *valueOf (*c, oldUuid, rsqa::Threshold)), -20.0f);
        EXPECT_EQ (rsqa::fromNormalisedRounded (rsqa::SidechainFreqLow, *valueOf (*c, oldUuid, rsqa::SidechainFreqLow)), 1230.0f);
    }

    // Both keys now, the same content; the next load leaves the file as it is.
    const auto migrated = readUser();
    ASSERT_TRUE (migrated.contains ("QA3X"));
    ASSERT_TRUE (migrated.contains ("0347"));
    EXPECT_EQ (migrated["QA3X"], migrated["0347"]);

    const auto before = user.loadFileAsString();
    const auto modified = user.getLastModificationTime();
    load();
    // Content and time are both compared, because a rewrite with identical content would show only
    // in the time.
    EXPECT_EQ (user.loadFileAsString(), before);
    EXPECT_EQ (user.getLastModificationTime(), modified);
}

// As soon as the file has the "QA3X" member, the "0347" member is neither listed nor merged, and
// loading does not write the file.
TEST_F (RSQAPresets, AFileWithBothKeysIsReadFromTheCodeOnly)
{
    writeUser ({ { "0347", member (json::array ({ preset ("Old", oldUuid, json::object()) })) },
                 { "QA3X", member (json::array ({ preset ("New", "00000000-0000-4000-8000-0000000000aa", json::object()) })) } });
    const auto before = user.loadFileAsString();
    const auto c = load();
    EXPECT_FALSE (c->findPresetIndex (oldUuid).isValid());
    EXPECT_TRUE (c->findPresetIndex ("00000000-0000-4000-8000-0000000000aa").isValid());
    EXPECT_EQ (user.loadFileAsString(), before);
}

TEST_F (RSQAPresets, OnlyNumbersUnderZeroToFiftySixAreRead)
{
    // Each entry fails for one reason or passes: 57, 99 and -1 are out of range, "abc" is no
    // number, and 5, 7 and 8 are good keys with values that are not numbers. Only "3" and "56"
    // remain, the latter showing that an integer is accepted.
    writeUser ({ { "QA3X", member (json::array ({ preset ("Odd", oldUuid, { { "3", -10.0 }, { "56", 6 }, { "57", 5.0 }, { "99", 1.0 },
                                                                             { "abc", 3.0 }, { "5", "x" }, { "7", true }, { "8", nullptr },
                                                                             { "-1", 2.0 } }) })) } });
    const auto c = load();
    ASSERT_TRUE (c->findPresetIndex (oldUuid).isValid());
    const auto& values = c->presets[c->findPresetIndex (oldUuid).get()].values;
    ASSERT_EQ (values.size(), 57u);
    EXPECT_EQ (rsqa::fromNormalisedRounded (rsqa::Threshold, *values[rsqa::Threshold]), -10.0f);
    EXPECT_EQ (rsqa::fromNormalisedRounded (rsqa::PostprocessOutputGain, *values[rsqa::PostprocessOutputGain]), 6.0f);
    // An entry that was not read leaves its slot invalid. It is not filled with the default, so a
    // reader of the values has to check each one.
    for (auto i : { rsqa::MakeupGain, rsqa::AttackTime, rsqa::ReleaseTime, rsqa::Ratio })
        EXPECT_FALSE (values[i].isValid()) << i;
}

TEST_F (RSQAPresets, ASavedPresetHoldsExactlyTheFiftySevenIndicesAndLeavesOtherProductsAlone)
{
    // Index 70 lies beyond RSQA's 56 on purpose: a save that applied this product's range to other
    // members would drop it.
    const json others { { "sections", json::array ({ { { "section", "User" }, { "about", "" },
                                                       { "presets", json::array ({ { { "name", "Echo" }, { "uuid", "x" },
                                                                                     { "values", { { "0", 1 }, { "70", -3.5 } } } } }) } } }) },
                        { "favorite", "x" } };
    writeUser ({ { "TK3X", others }, { "QB3X", others } });

    const auto c = load();
    std::vector<float> values (rsqa::numParameters);
    for (unsigned i = 0; i < rsqa::numParameters; ++i)
        values[i] = rsqa::parameterDefault (i);
    values[rsqa::Threshold] = -18.5f;
    values[rsqa::SidechainTrim] = -96.0f;
    const auto uuid = c->saveNewPreset ("Mine", "A note", "", values);
    ASSERT_TRUE (uuid.isNotEmpty());

    const auto file = readUser();
    EXPECT_EQ (file["TK3X"], others);
    EXPECT_EQ (file["QB3X"], others);

    const json* saved = nullptr;
    for (const auto& section : file["QA3X"]["sections"])
        for (const auto& p : section["presets"])
            if (p["uuid"] == uuid.toStdString())
                saved = &p;
    // The search leaves the pointer null when the preset was not written, so the assertion has to
    // come before it is used.
    ASSERT_NE (saved, nullptr);
    const auto& stored = (*saved)["values"];
    // A size of 57 together with the presence of each index from 0 to 56 rules out any additional
    // key.
    ASSERT_EQ (stored.size(), 57u);
    for (unsigned i = 0; i < rsqa::numParameters; ++i)
        ASSERT_TRUE (stored.contains (std::to_string (i))) << i;
    EXPECT_FLOAT_EQ (stored["3"].get<float>(), -18.5f);
    EXPECT_FLOAT_EQ (stored["37"].get<float>(), -96.0f);

    // Other products' presets are not listed in RSQA.
    for (const auto& p : c->presets)
        EXPECT_NE (p.name, "Echo");
}
} // namespace
