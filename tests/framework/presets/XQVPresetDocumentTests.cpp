/*
 * Checks how a JSON preset document, keyed by plugin code, becomes flat lists of sections and
 * presets, and how such a document is edited in place. The reading tests wrap a member in a
 * document, pass it to read with a channel layout, and look at both lists and at the returned
 * problem text and favourite. read appends to the lists it is given, and sections and presets
 * refer to each other by index. The editing tests change a json value directly and compare it with
 * the form expected afterwards.
 */
#include "PresetJson.h"
#include "PresetTestSupport.h"

#include "framework/presets/XQVPresetDocument.h"
#include "plugins/tk27/TK27Product.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace presettest;
using nlohmann::json;
using Preset = XQVPresetDocument::Preset;
using Section = XQVPresetDocument::Section;

namespace
{
struct Result
{
    std::vector<Section> sections;
    std::vector<Preset> presets;
    XQVPresetDocument::Reading reading;
};

// Puts the member under the product's own code and reads it into empty lists, so indices in the
// result start at 0. The 1 passed to read is the kind that MembersOfAPreset expects to find on the
// preset.
Result readMember (const json& member, const juce::XQVProduct& p = product(), int in = 2, int out = 2)
{
    Result r;
    r.reading = XQVPresetDocument::read (json { { p.pluginCode, member } }, p, 1, in, out, r.sections, r.presets);
    return r;
}

/** One preset object in one section. */
Result readPreset (const json& preset, int in = 2, int out = 2)
{
    return readMember ({ { "sections", json::array ({ js::section ("S", json::array ({ preset })) }) } }, product(), in, out);
}

// Has a name because a preset without one is an error; the uuid may be left out.
json withValues (json values) { return { { "name", "P" }, { "values", std::move (values) } }; }
} // namespace

TEST (XQVPresetDocument, ValuesAreTakenWhenTheyAreFiniteNumbersHeldToTheRange)
{
    // index is the slot to look at and normalised the value expected there; nullopt means that the
    // slot stays unset while the preset still loads.
    struct Row { const char* what; json values; unsigned index; std::optional<float> normalised; };
    // Numbers outside the range are held to its ends. 1e39 is above the largest float, about
    // 3.4e38, and must still end at 1 instead of infinity. Key "5" lies past the last parameter,
    // so that row looks at slot 4 to see that the value did not land there. On parameter 3 a value
    // below the range must give 0, because a curve applied to a negative proportion can yield NaN.
    const Row rows[] = {
        { "a number", { { "1", 3 } }, 1, 0.625f },
        { "a floating number", { { "1", 3.0 } }, 1, 0.625f },
        { "text", { { "1", "3" } }, 1, std::nullopt },
        { "true", { { "1", true } }, 1, std::nullopt },
        { "null", { { "1", nullptr } }, 1, std::nullopt },
        { "an array", { { "1", json::array ({ 3 }) } }, 1, std::nullopt },
        { "a leading zero", { { "01", 3 } }, 1, std::nullopt },
        { "beyond the parameters", { { "5", 3 } }, 4, std::nullopt },
        { "above the range", { { "1", 1e20 } }, 1, 1.0f },
        { "below the range", { { "1", -1e300 } }, 1, 0.0f },
        { "beyond single precision", { { "1", 1e39 } }, 1, 1.0f },
        { "below a curve's range (no NaN)", { { "3", 5 } }, 3, 0.0f },
        { "above a curve's range", { { "3", 2000 } }, 3, 1.0f },
        { "a curved value", { { "3", 257.5 } }, 3, 0.5f },
    };

    for (const auto& r : rows)
    {
        const auto result = readPreset (withValues (r.values));
        ASSERT_EQ (result.presets.size(), 1u) << r.what;
        const auto& v = result.presets[0].values;
        // There is one slot for each parameter whatever the document holds, which keeps the
        // indexing below within bounds.
        ASSERT_EQ (v.size(), (size_t) numParameters);
        EXPECT_EQ (v[r.index].isValid(), r.normalised.has_value()) << r.what;
        if (r.normalised && v[r.index].isValid())
        {
            EXPECT_FLOAT_EQ (*v[r.index], *r.normalised) << r.what;
        }
        // Covers the other slots too, so that no set value in the preset is NaN or infinite.
        for (unsigned i = 0; i < numParameters; ++i)
        {
            if (v[i].isValid())
            {
                EXPECT_TRUE (std::isfinite (*v[i])) << r.what;
            }
        }
    }

    // The preset loads with slot 0 unset in both cases; the list [1] is not taken as a value for
    // parameter 0.
    EXPECT_FALSE (readPreset ({ { "name", "P" } }).presets[0].values[0].isValid()) << "no values at all";
    EXPECT_FALSE (readPreset ({ { "name", "P" }, { "values", json::array ({ 1 }) } }).presets[0].values[0].isValid());
}

TEST (XQVPresetDocument, TheChannelFilter)
{
    struct Row { const char* what; json channels; int in, out; bool loads; };
    // A pair is input channels, then output channels. This preset fits 1 in 2 out and 2 in 2 out,
    // so 2 in 1 out drops it.
    const auto pairs = json::array ({ json::array ({ 1, 2 }), json::array ({ 2, 2 }) });
    // The filter acts only if the list holds at least one pair: null, a number, an empty list or
    // entries such as [2], 3 and "x" let the preset load even for 2 in 1 out. Numbers are cut to
    // whole ones, so [1.9, 2.7] matches 1 in 2 out. [1e300, -1e300] still counts as a pair,
    // matches nothing here and is no error.
    const Row rows[] = {
        { "stereo in, listed", pairs, 2, 2, true },
        { "mono in, listed", pairs, 1, 2, true },
        { "stereo out only", pairs, 2, 1, false },
        { "no bus", pairs, 0, 2, false },
        { "an empty list", json::array(), 2, 1, true },
        { "null", nullptr, 2, 1, true },
        { "no pair in the list", json::array ({ json::array ({ 2 }), 3, "x" }), 2, 1, true },
        { "a number", 5, 2, 1, true },
        { "true counts as 1", json::array ({ json::array ({ true, 2 }) }), 1, 2, true },
        { "numbers truncate", json::array ({ json::array ({ 1.9, 2.7 }) }), 1, 2, true },
        { "huge numbers", json::array ({ json::array ({ 1e300, -1e300 }) }), 1, 2, false },
    };
    for (const auto& r : rows)
    {
        auto preset = withValues ({ { "0", 1 } });
        preset["channels"] = r.channels;
        const auto result = readPreset (preset, r.in, r.out);
        EXPECT_TRUE (result.reading.problem.isEmpty()) << r.what << ": " << result.reading.problem;
        EXPECT_EQ (result.presets.size(), r.loads ? 1u : 0u) << r.what;
        EXPECT_EQ (result.sections.size(), r.loads ? 1u : 0u) << r.what << ": a section left without presets gets no record";
    }

    // Two-element entries are not skipped like the odd ones above: an object with two members, or
    // a pair holding text, is reported as a problem.
    for (const auto& bad : { json::array ({ json { { "a", 1 }, { "b", 2 } } }), json::array ({ json::array ({ "1", 2 }) }) })
    {
        auto preset = withValues ({});
        preset["channels"] = bad;
        EXPECT_FALSE (readPreset (preset).reading.problem.isEmpty()) << bad.dump();
    }
}

TEST (XQVPresetDocument, MembersOfAPreset)
{
    struct Row { const char* what; json preset; bool error; const char* name; const char* note; const char* uuid; };
    // Only the name is required. A missing note or uuid reads as empty text, but null is accepted
    // for the note alone; a null uuid is an error.
    const Row rows[] = {
        { "all there", { { "name", "N" }, { "note", "T" }, { "uuid", "U" } }, false, "N", "T", "U" },
        { "no uuid", { { "name", "N" } }, false, "N", "", "" },
        { "a null note", { { "name", "N" }, { "note", nullptr } }, false, "N", "", "" },
        { "no name", { { "note", "T" } }, true, "", "", "" },
        { "a name that is a number", { { "name", 5 } }, true, "", "", "" },
        { "a note that is a number", { { "name", "N" }, { "note", 5 } }, true, "", "", "" },
        { "a null uuid", { { "name", "N" }, { "uuid", nullptr } }, true, "", "", "" },
        { "not an object", 5, true, "", "", "" },
    };
    for (const auto& r : rows)
    {
        const auto result = readPreset (r.preset);
        EXPECT_EQ (result.reading.problem.isNotEmpty(), r.error) << r.what;
        // Stops here on a mismatch, because presets[0] below needs a loaded preset.
        ASSERT_EQ (result.presets.size(), r.error ? 0u : 1u) << r.what;
        if (! r.error)
        {
            EXPECT_EQ (result.presets[0].name, r.name);
            EXPECT_EQ (result.presets[0].note, r.note);
            EXPECT_EQ (result.presets[0].uuid, r.uuid);
            EXPECT_EQ (result.presets[0].kind, 1);
        }
    }
}

TEST (XQVPresetDocument, AnErrorKeepsTheSectionsCompletedBeforeIt)
{
    const auto good = [] (const char* n) { return json { { "name", n } }; };
    // The second preset of Two has no name, so the error comes after c and before d and Three.
    const json member = { { "favorite", "F" },
                          { "sections", json::array ({ js::section ("One", json::array ({ good ("a"), good ("b") })),
                                                       js::section ("Two", json::array ({ good ("c"), json { { "uuid", 1 } }, good ("d") })),
                                                       js::section ("Three", json::array ({ good ("e") })) }) } };
    // One section and one preset are already in the lists, as after an earlier read, and new
    // indices must count on from them.
    std::vector<Section> sections { Section { "Before", false, 0, 1, 1, 0 } };
    std::vector<Preset> presets (1);
    const auto reading = XQVPresetDocument::read (json { { "TST1", member } }, product(), 1, 2, 2, sections, presets);

    EXPECT_FALSE (reading.problem.isEmpty());
    ASSERT_TRUE (reading.favourite.isValid());
    EXPECT_EQ (*reading.favourite, "F");
    ASSERT_EQ (sections.size(), 2u);
    EXPECT_EQ (sections[1].name, "One");
    // endPreset is one past the last preset: a and b sit at 1 and 2, so One runs from 1 to 3.
    EXPECT_EQ (sections[1].firstPreset, 1u);
    EXPECT_EQ (sections[1].endPreset, 3u);
    ASSERT_EQ (presets.size(), 3u) << "c went with its section";
    EXPECT_EQ (presets[2].name, "b");
    // Skips preset 0, which the test put in itself. A preset left over from Two would name section
    // 2, which does not exist.
    for (size_t i = 1; i < presets.size(); ++i)
        EXPECT_EQ (presets[i].section, 1u) << "every preset names an existing section";
}

TEST (XQVPresetDocument, SectionsAndFavourites)
{
    // "sections" as an object: its values in name order.
    const json asObject = { { "sections", { { "b", js::section ("B", json::array ({ json { { "name", "2" } } })) },
                                            { "a", js::section ("A", json::array ({ json { { "name", "1" } } })) } } } };
    const auto r = readMember (asObject);
    ASSERT_EQ (r.sections.size(), 2u);
    // "b" is written first above, yet A leads because nlohmann::json keeps object keys sorted.
    EXPECT_EQ (r.sections[0].name, "A");

    EXPECT_FALSE (readMember ({ { "sections", json::array ({ js::section ("Empty", json::array()) }) } }).sections.size());
    EXPECT_FALSE (readMember ({ { "sections", json::array ({ json { { "presets", json::array() } } }) } }).reading.problem.isEmpty()) << "no title";
    EXPECT_FALSE (readMember ({ { "sections", 5 } }).reading.problem.isEmpty());

    // null and an empty list mean no favourite, while empty text is a favourite that is set.
    EXPECT_FALSE (readMember ({ { "favorite", nullptr } }).reading.favourite.isValid());
    EXPECT_FALSE (readMember ({ { "favorite", json::array() } }).reading.favourite.isValid());
    EXPECT_TRUE (readMember ({ { "favorite", "" } }).reading.favourite.isValid());
    // A number here is an error that keeps even the well-formed preset x out of the result.
    const auto badFavourite = readMember ({ { "favorite", 5 }, { "sections", json::array ({ js::section ("S", json::array ({ json { { "name", "x" } } })) }) } });
    EXPECT_FALSE (badFavourite.reading.problem.isEmpty());
    EXPECT_TRUE (badFavourite.presets.empty());

    // Not this product's, or not an object: nothing, and no error.
    std::vector<Section> sections;
    std::vector<Preset> presets;
    for (const auto& d : { json { { "QA3X", asObject } }, json { { "TST1", 5 } }, json::array(), json ("x") })
        EXPECT_TRUE (XQVPresetDocument::read (d, product(), 1, 2, 2, sections, presets).problem.isEmpty());
    EXPECT_TRUE (presets.empty());
}

TEST (XQVPresetDocument, LinkedParametersFollowTheirSourceWhileTheLinkIsOn)
{
    const auto& tk = tk27::product();
    const auto read = [&tk] (std::optional<float> link)
    {
        // 32 switches the link; 34, 36 and 38 follow 33, 35 and 37. The values within each pair
        // differ, so a target that kept its own value would show.
        json values = { { "33", 2 }, { "34", 0 }, { "35", -60 }, { "36", 10 }, { "37", -6 }, { "38", 0 } };
        if (link)
            values["32"] = *link;
        std::vector<Section> sections;
        std::vector<Preset> presets;
        const json d = { { "TK3X", { { "sections", json::array ({ js::section ("S", json::array ({ json { { "name", "P" }, { "values", values } } })) }) } } } };
        XQVPresetDocument::read (d, tk, 0, 2, 2, sections, presets);
        // at throws if the preset did not load, where plain indexing would be undefined.
        return presets.at (0).values;
    };

    // The link overrides what the document says for the targets: 34 is given 0 but takes the slot
    // made from the 2 of 33. Mirroring happens on the normalised scale, so 0.25 in slot 35 would
    // give 0.75 in slot 36.
    const auto on = read (1.0f);
    EXPECT_EQ (*on[34], *on[33]);
    EXPECT_EQ (*on[36], 1.0f - *on[35]) << "the panner mirrored";
    EXPECT_EQ (*on[38], *on[37]);

    // A missing switch acts like one that is off, and the targets keep their own values.
    for (const auto& off : { read (0.0f), read (std::nullopt) })
    {
        EXPECT_EQ (*off[34], tk.toNormalised (34, 0.0f));
        EXPECT_EQ (*off[36], tk.toNormalised (36, 10.0f));
        EXPECT_EQ (*off[38], tk.toNormalised (38, 0.0f));
    }
}

TEST (XQVPresetDocument, EditsNeverAddAUuidToPresetsWithout)
{
    const json noUuid = { { "name", "no uuid" } };
    json document = js::file (code, { js::section ("User", { noUuid, js::preset ("A", "a", { 1 }) }), js::section ("Live", { noUuid }) });
    const auto original = document;

    // An empty uuid must not match the presets that have none, or an edit would hit one of them by
    // accident. Edits that find nothing return false and leave the document unchanged.
    EXPECT_FALSE (XQVPresetDocument::removePreset (document, code, ""));
    EXPECT_FALSE (XQVPresetDocument::movePreset (document, code, "", 0));
    EXPECT_FALSE (XQVPresetDocument::renamePreset (document, code, "", "x", ""));
    EXPECT_FALSE (XQVPresetDocument::removePreset (document, code, "none"));
    EXPECT_EQ (document, original);

    // User starts as [no uuid, A]. B is added and moved to the front, then A is removed, which
    // leaves [B, no uuid].
    XQVPresetDocument::putPreset (document, code, js::preset ("B", "b", { 1 }));
    EXPECT_TRUE (XQVPresetDocument::movePreset (document, code, "b", 0));
    EXPECT_TRUE (XQVPresetDocument::removePreset (document, code, "a"));
    // operator[] on a non-const nlohmann::json object inserts a missing key as null. Looking up
    // uuids that way would leave nulls behind, which read reports as errors.
    EXPECT_EQ (document.dump().find ("\"uuid\":null"), std::string::npos);
    EXPECT_EQ (document[code]["sections"][0]["presets"][0]["name"], "B");
    EXPECT_EQ (document[code]["sections"][0]["presets"][1], noUuid);
    EXPECT_EQ (document[code]["sections"][1]["presets"][0], noUuid);
}

TEST (XQVPresetDocument, WritingIntoWhatCannotTakeAPresetIsRefused)
{
    const auto preset = js::preset ("A", "a", { 1 });
    struct Row { const char* what; json document; };
    // Each row has the wrong type at one level on the way to the first section's presets.
    // Replacing that level to make room would destroy what is stored there.
    const Row rows[] = {
        { "a list", json::array() },
        { "a member that is a number", { { code, 5 } } },
        { "sections that are an object", { { code, { { "sections", { { "a", js::section ("A", json::array()) } } } } } } },
        { "a first section that is text", { { code, { { "sections", json::array ({ "x" }) } } } } },
        { "presets that are text", { { code, { { "sections", json::array ({ js::section ("A", "x") }) } } } } },
    };
    for (const auto& r : rows)
    {
        auto d = r.document;
        EXPECT_THROW (XQVPresetDocument::putPreset (d, code, preset), XQVPresetDocument::Error) << r.what;
        // Starts again from the row's document, so appendPreset does not depend on how far
        // putPreset got.
        d = r.document;
        EXPECT_THROW (XQVPresetDocument::appendPreset (d, code, preset), XQVPresetDocument::Error) << r.what;
    }

    // A default json is null and, unlike the empty list above, is accepted as a new document; the
    // member, its sections and a User section are created.
    json fresh;
    XQVPresetDocument::putPreset (fresh, code, preset);
    EXPECT_EQ (fresh, json ({ { code, { { "sections", json::array ({ { { "section", "User" }, { "about", "User presets. Hooray!\n" },
                                                                         { "presets", json::array ({ preset }) } } }) } } } }));
}
