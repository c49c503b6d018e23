/*
 * Checks the language name and code table, the mapping of system locale codes to languages, the
 * gzip JSON parser, and the merge of a translation table into the drawing data. The merge tests
 * register a gzipped document held in memory together with the path of a table file, then look
 * groups up through the shared holder that XQDrawingData::get returns. The first lookup in a
 * language other than English reads the file and merges it, so the order of installing a file and
 * asking for a language decides the result. Groups are told apart by fill colour alone: the colour
 * a lookup returns shows whether it came from the embedded document or the file.
 */
#include "framework/drawing/XQDrawingData.h"
#include "framework/drawing/XQDrawingJSON.h"
#include "framework/editor/XQVLanguage.h"

#include "support/GzipTestData.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace XQVLanguage;
using json = nlohmann::json;
using corvane::test::gzip;

namespace
{
// The table as the language preference stores it and the language menu shows it.
TEST (XQVLanguage, NamesAndCodes)
{
    struct Row
    {
        Language language;
        const char* name;
        const char* native;
        const char* code;
    };
    // Native names are spelled as UTF-8 bytes, so the result does not depend on the source
    // encoding. The French literal is split because a hex escape takes in every hex digit that
    // follows: unsplit, the "a" of "ais" would become part of the escape.
    const Row rows[] {
        { English, "English", "English", "en" },
        { Korean, "Korean", "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4", "ko" },
        { Japanese, "Japanese", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "ja" },
        { Portuguese, "Portuguese", "Portugu\xc3\xaas", "pt" },
        { French, "French", "Fran\xc3\xa7" "ais", "fr" },
        { Italian, "Italian", "Italiano", "it" },
        { Spanish, "Spanish", "Espa\xc3\xb1ol", "es" },
        { Arabic, "Arabic", "\xd8\xa7\xd9\x84\xd8\xb9\xd9\x8e\xd8\xb1\xd9\x8e\xd8\xa8\xd9\x90\xd9\x8a\xd9\x91\xd9\x8e\xd8\xa9", "ar" },
        { ChineseSimplified, "ChineseSimplified", "\xe7\xae\x80\xe4\xbd\x93\xe4\xb8\xad\xe6\x96\x87", "zh-Hans" },
        { ChineseTraditional, "ChineseTraditional", "\xe7\xb9\x81\xe9\xab\x94\xe4\xb8\xad\xe6\x96\x87", "zh-Hant" },
        { Asemic, "Asemic", "Asemic", "zxx" },
        { Hebrew, "Hebrew", "\xd7\xa2\xd6\xb4\xd7\x91\xd6\xb0\xd7\xa8\xd6\xb4\xd7\x99\xd7\xaa", "he" },
        { None, "None", "None", "none" },
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ (languageName (r.language), r.name);
        EXPECT_EQ (nativeLanguageName (r.language), r.native) << r.name;
        EXPECT_EQ (languageCode (r.language), r.code) << r.name;
    }
    // Values outside the table must give empty strings for all three lookups. The table has
    // thirteen rows, so 13 is the first value past a numbering from zero, and -1 covers the other
    // side.
    for (int outside : { -1, 13, 1000 })
    {
        EXPECT_EQ (languageCode ((Language) outside), "");
        EXPECT_EQ (languageName ((Language) outside), "");
        EXPECT_EQ (nativeLanguageName ((Language) outside), "");
    }
}

TEST (XQVLanguage, FromSystemCode)
{
    // Both "-" and "_" separate the parts. A script outranks a region: "zh-Hans-HK" stays
    // Simplified although "zh-HK" is Traditional, and "zh-hant-CN" is Traditional although "zh-CN"
    // is Simplified. That last case also needs the script to match in lower case.
    const std::pair<const char*, Language> cases[] {
        { "en-US", English }, { "en", English }, { "pt-BR", Portuguese }, { "pt_PT", Portuguese },
        { "ko-KR", Korean }, { "ja", Japanese }, { "fr-CA", French }, { "it-IT", Italian },
        { "es-419", Spanish }, { "ar-EG", Arabic }, { "he-IL", Hebrew },
        // Traditional where the script or the region says so, Simplified otherwise.
        { "zh", ChineseSimplified }, { "zh-CN", ChineseSimplified }, { "zh-SG", ChineseSimplified },
        { "zh-CHS", ChineseSimplified }, { "zh-Hans", ChineseSimplified }, { "zh-Hans-HK", ChineseSimplified },
        { "zh-TW", ChineseTraditional }, { "zh-HK", ChineseTraditional }, { "zh_MO", ChineseTraditional },
        { "zh-Hant", ChineseTraditional }, { "zh-hant-CN", ChineseTraditional }, { "zh-CHT", ChineseTraditional },
        { "zh_TW.UTF-8", ChineseTraditional },
        // Nothing known: English.
        { "", English }, { "e", English }, { "z", English }, { "de-DE", English }, { "nl", English }, { "EN-us", English },
    };
    for (const auto& [code, expected] : cases)
        EXPECT_EQ (languageFromCode (code), expected) << code;
}

TEST (ParseGzipJson, ReadsWhatWasStored)
{
    const std::string text = R"({"a":[1,2,{"b":"\u00e9"}]})";
    const auto z = gzip (text);
    EXPECT_EQ (juce::parseGzipJson (z.data(), z.size()), json::parse (text));

    // A leading UTF-8 byte-order mark must be skipped, so the value equals that of the text
    // without it.
    const auto withBom = gzip ("\xef\xbb\xbf" + text);
    EXPECT_EQ (juce::parseGzipJson (withBom.data(), withBom.size()), json::parse (text));

    // UTF-16 in either byte order, marked by its byte-order mark.
    for (bool little : { true, false })
    {
        std::string utf16 = little ? "\xff\xfe" : "\xfe\xff";
        // The text is ASCII, so each character becomes one UTF-16 unit with a zero byte: "k" is 6b
        // 00 in little-endian order and 00 6b in big-endian order.
        for (char c : std::string (R"({"k":"v"})"))
            utf16 += little ? std::string { c, '\0' } : std::string { '\0', c };
        const auto z16 = gzip (utf16);
        EXPECT_EQ (juce::parseGzipJson (z16.data(), z16.size()), json::parse (R"({"k":"v"})")) << little;
    }
}

TEST (ParseGzipJson, BadInputGivesNull)
{
    const auto good = gzip (R"({"a":1})");
    const std::string plain = R"({"a":1})";
    const auto comment = gzip ("{\"a\":1 /* no */}");
    const auto trailing = gzip (R"({"a":1} x)");
    const auto badUtf8 = gzip ("{\"a\":\"\xff\xfe\xfd\"}");
    const std::string cut = good.substr (0, good.size() / 2);
    // Plain JSON without gzip is refused too, and so are the two gzip magic bytes with nothing
    // after them. Comments and trailing text fail because the JSON is read strictly.
    const std::string cases[] { plain, comment, trailing, badUtf8, cut, std::string ("\x1f\x8b", 2), std::string() };
    for (const auto& c : cases)
        EXPECT_TRUE (juce::parseGzipJson (c.data(), c.size()).is_null()) << c.size();
    // A null pointer must give null even when the size claims there are bytes to read.
    EXPECT_TRUE (juce::parseGzipJson (nullptr, 10).is_null());
}

TEST (ParseGzipJson, DecompressedSizeIsCapped)
{
    // A small gzip that inflates far: refused past the cap, read below it.
    const std::string big = "[" + std::string (1 << 20, ' ') + "0]";
    // The text is 1048579 bytes long, above the cap of 65536 and below the one of 2097152. The
    // compressed form stays under 4096 bytes, so the refusal can only come from the inflated size.
    const auto z = gzip (big);
    EXPECT_LT (z.size(), 4096u);
    EXPECT_TRUE (juce::parseGzipJson (z.data(), z.size(), 1 << 16).is_null());
    EXPECT_EQ (juce::parseGzipJson (z.data(), z.size(), 2 << 20), json::parse ("[0]"));
}

//==============================================================================
// The translation merge, through a drawing holder whose table sits in the maker's root.

json element (uint32_t colour)
{
    // In nlohmann's brace lists, pairs that start with a string become an object and other lists
    // become arrays. So "default" holds an object, while "fill" is the array of "f" and the
    // colour, which firstFill later reads back as fillColour.
    return { { "default", { { "fill", { "f", colour } } } },
             { "bounds", { 0, 0, 10, 10 } },
             { "sk_pts", { { 0, 0 }, { 10, 0 }, { 10, 10 } } },
             { "sk_verbs", { 0, 1, 1, 5 } } };
}

// The explicit json::array guarantees a list of one element; plain braces around a single json
// value may be taken as a copy of that value.
json group (uint32_t colour) { return json::array ({ element (colour) }); }

// Gives each test its own temporary folder, an embedded document with English labels only, and a
// table path where no file exists until the test installs one.
class TranslationTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = corvane::test::makeTempFolder ("i18n");
        const auto root = juce::File (std::getenv ("CORVANE_ROOT"));
        // The table's path is handed over relative to CORVANE_ROOT, which the test environment has
        // to provide. The file name must match the one in tableFile.
        relative = folder.getRelativePathFrom (root).toStdString() + "/t_i18n.gz";

        // Each group has its own colour, so a lookup that lands in the wrong section shows up as a
        // wrong number. With no Korean, Japanese or French here, such labels can only come from
        // the file.
        embedded = { { "bg", group (0xff000001) },
                     { "clump-labels", { { "en", group (0xff000002) } } },
                     { "param-labels", { { "3", { { "en", group (0xff000003) } } } } },
                     { "param-bgs", { { "3", group (0xff000004) } } } };
        embeddedGz = gzip (embedded.dump());
        // The source receives a raw pointer and a size, so the bytes live in a member that lasts
        // for the whole test.
        juce::XQDrawingJSON::setSource ({ embeddedGz.data(), embeddedGz.size(), relative });
    }

    // Clears the source before the fixture's members, embeddedGz among them, are destroyed.
    void TearDown() override { juce::XQDrawingJSON::setSource ({}); }

    void install (const std::string& bytes)
    {
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the next lookup. Binary mode keeps newline translation from damaging the gzip
        // data.
        std::ofstream (tableFile().getFullPathName().toStdString(), std::ios::binary) << bytes;
    }

    void installTable (const json& table) { install (gzip (table.dump())); }

    juce::File tableFile() const { return folder.getChildFile ("t_i18n.gz"); }

    // Returns 0 for an empty group. The colours compared in these tests are all non-zero, so 0
    // means that nothing was found.
    static uint32_t firstFill (const juce::XQDrawingGroup& g)
    {
        return g.elements.empty() ? 0u : g.elements.front().fillColour;
    }

    juce::File folder;
    std::string relative;
    json embedded;
    std::string embeddedGz;
};

TEST_F (TranslationTable, EnglishNeverTouchesTheFile)
{
    auto data = juce::XQDrawingData::get();
    // No file yet: an English lookup must not spend the once-only merge.
    EXPECT_EQ (firstFill (data->paramLabels (3, English, 0)), 0xff000003u);
    installTable ({ { "param-labels", { { "3", { { "ko", group (0xff0000a1) } } } } } });
    EXPECT_EQ (firstFill (data->paramLabels (3, Korean, 0)), 0xff0000a1u);
}

TEST_F (TranslationTable, MergesOnlyTheLanguageGroupsItHolds)
{
    installTable ({ { "param-labels", { { "3", { { "ko", group (0xff0000a1) } } },
                                        { "7", { { "ja", group (0xff0000a2) } } } } } });
    auto data = juce::XQDrawingData::get();
    EXPECT_EQ (firstFill (data->paramLabels (3, Korean, 0)), 0xff0000a1u);
    // Parameter 7 has no entry in the embedded document, so the merge has to create one.
    EXPECT_EQ (firstFill (data->paramLabels (7, Japanese, 0)), 0xff0000a2u);
    EXPECT_EQ (firstFill (data->paramLabels (3, English, 0)), 0xff000003u);
    EXPECT_EQ (firstFill (data->readClumpLabels (English, 0, false, {})), 0xff000002u);
    EXPECT_EQ (firstFill (data->readBackground (0, false, {})), 0xff000001u);
    EXPECT_EQ (firstFill (data->paramBackgrounds (3, 0)), 0xff000004u);
    // A language the table lacks: nothing (the labels are no fallback).
    EXPECT_TRUE (data->paramLabels (3, French, 0).empty());
    EXPECT_TRUE (data->readClumpLabels (Korean, 0, false, {}).empty());
}

TEST_F (TranslationTable, MalformedFilesLeaveTheArtwork)
{
    // The cases go from bytes that do not unpack, through JSON or sections of the wrong type, to
    // single groups whose elements cannot be drawn.
    const std::string files[] {
        "not gzip at all",
        gzip ("{\"param-labels\": "),      // cut short
        gzip ("[1, 2, 3]"),                // not an object
        gzip ("null"),
        gzip (R"({"param-labels": 5, "clump-labels": [1], "hud-controls": "x"})"),
        gzip (R"({"param-labels": {"3": {"ko": 17}}})"),          // a group that is no array
        gzip (R"({"param-labels": {"3": {"ko": [{"default": {"fill": "red"}}]}}})"),
        gzip (R"({"param-labels": {"3": {"ko": [{"default": {}, "sk_pts": [[0]], "sk_verbs": [0]}]}}})"),
        gzip (R"({"param-labels": {"3": {"ko": [{"dark": {}}]}}})"), // no default paint
    };
    for (const auto& bytes : files)
    {
        // Each round needs a holder that has not merged yet. The previous round's data has gone
        // out of scope, and the source is cleared and set again before the next get.
        juce::XQDrawingJSON::setSource ({});
        juce::XQDrawingJSON::setSource ({ embeddedGz.data(), embeddedGz.size(), relative });
        install (bytes);
        auto data = juce::XQDrawingData::get();
        const auto before = data->getJSON()->load();
        // This first Korean lookup triggers the read of the bad file; the repeat below must be
        // just as empty.
        EXPECT_NO_THROW (data->paramLabels (3, Korean, 0));
        EXPECT_TRUE (data->paramLabels (3, Korean, 0).empty());
        // Compares contents, not pointers: whatever the merge did, the document must hold the same
        // values as before.
        EXPECT_EQ (*data->getJSON()->load(), *before);
        EXPECT_EQ (firstFill (data->paramLabels (3, English, 0)), 0xff000003u);
        EXPECT_EQ (firstFill (data->readClumpLabels (Korean, 0, false, {})), 0u);
    }
}

TEST_F (TranslationTable, AFileBeyondTheSizeCapIsNotRead)
{
    // A valid table padded with zeros, which the decompressor stops before: at the cap it
    // is read, one byte beyond it is not.
    const auto table = gzip (json ({ { "param-labels", { { "3", { { "ko", group (0xff0000a1) } } } } } }).dump());
    struct Case
    {
        std::int64_t size;
        uint32_t koreanFill;
    };
    for (const auto& c : { Case { maximumTableFileSize, 0xff0000a1u }, Case { maximumTableFileSize + 1, 0u } })
    {
        SCOPED_TRACE (c.size);
        juce::XQDrawingJSON::setSource ({});
        juce::XQDrawingJSON::setSource ({ embeddedGz.data(), embeddedGz.size(), relative });
        install (table);
        // The table must start out shorter than the target, so that resizing pads it with zeros
        // and does not cut the gzip data.
        ASSERT_TRUE (tableFile().getSize() < c.size);
        std::filesystem::resize_file (tableFile().getFullPathName().toStdString(), (std::uintmax_t) c.size);
        ASSERT_EQ (tableFile().getSize(), c.size);

        auto data = juce::XQDrawingData::get();
        EXPECT_EQ (firstFill (data->paramLabels (3, Korean, 0)), c.koreanFill);
        EXPECT_EQ (firstFill (data->paramLabels (3, English, 0)), 0xff000003u);
    }
}

TEST_F (TranslationTable, NeverOverwritesEnglishNorUnknownGroups)
{
    // The 0xffbad colours mark groups that must not surface: English labels, backgrounds, and
    // labels under a key that is not a number.
    installTable ({ { "param-labels", { { "3", { { "en", group (0xffbad000) }, { "ko", group (0xff0000a1) } } },
                                        { "x", { { "ko", group (0xffbad001) } } } } },
                    { "bg", group (0xffbad002) },
                    { "param-bgs", { { "3", group (0xffbad003) } } },
                    { "clump-labels", { { "ko", group (0xff0000a3) }, { "fr", json::array ({ 1 }) } } } });
    auto data = juce::XQDrawingData::get();
    EXPECT_EQ (firstFill (data->paramLabels (3, Korean, 0)), 0xff0000a1u);
    EXPECT_EQ (firstFill (data->paramLabels (3, English, 0)), 0xff000003u);
    EXPECT_EQ (firstFill (data->readBackground (0, false, {})), 0xff000001u);
    EXPECT_EQ (firstFill (data->paramBackgrounds (3, 0)), 0xff000004u);
    EXPECT_EQ (firstFill (data->readClumpLabels (Korean, 0, false, {})), 0xff0000a3u);
    // Groups are judged one by one: the French group, whose element is a number, is dropped while
    // the Korean one beside it is merged.
    EXPECT_TRUE (data->readClumpLabels (French, 0, false, {}).empty());
    // Lookups take a number, so the key "x" can only be checked in the document itself.
    EXPECT_FALSE (data->getJSON()->load()->at ("param-labels").contains ("x"));
}

TEST_F (TranslationTable, ReadOncePerHolder)
{
    installTable ({ { "param-labels", { { "3", { { "ko", group (0xff0000a1) } } } } } });
    auto first = juce::XQDrawingData::get();
    EXPECT_EQ (firstFill (first->paramLabels (3, Korean, 0)), 0xff0000a1u);

    // A second editor while the first lives: the same holder, no second read.
    installTable ({ { "param-labels", { { "3", { { "ko", group (0xff0000b1) } } } } } });
    auto second = juce::XQDrawingData::get();
    EXPECT_EQ (second, first);
    EXPECT_EQ (firstFill (second->paramLabels (3, Korean, 0)), 0xff0000a1u);

    // All gone: the next holder parses the embedded data again and merges the new file.
    first.reset();
    // Both references must go; while either is held, get would return the same holder with its
    // merge already done.
    second.reset();
    auto third = juce::XQDrawingData::get();
    EXPECT_EQ (firstFill (third->paramLabels (3, Korean, 0)), 0xff0000b1u);
}

TEST_F (TranslationTable, OlderReadersKeepTheirDocument)
{
    installTable ({ { "param-labels", { { "3", { { "ko", group (0xff0000a1) } } } } } });
    auto data = juce::XQDrawingData::get();
    // The merge must publish a new document and leave this one as it was, so code that loaded it
    // earlier can go on reading. Hence the pointer differs afterwards and the old document still
    // lacks "ko".
    const auto before = data->getJSON()->load();
    data->paramLabels (3, Korean, 0);
    EXPECT_NE (data->getJSON()->load(), before);
    EXPECT_FALSE (before->at ("param-labels").at ("3").contains ("ko"));
}

TEST (TranslationMerge, RejectsWhatIsNotAnObject)
{
    json document = json::object();
    // nullptr turns into a JSON null. Both the target and the table must be objects, otherwise the
    // merge returns false.
    EXPECT_FALSE (mergeTranslations (document, nullptr));
    EXPECT_FALSE (mergeTranslations (document, json::array()));
    json notObject = json::array();
    EXPECT_FALSE (mergeTranslations (notObject, { { "clump-labels", { { "ko", group (1) } } } }));
    // The document is still an empty object after the refusals, so the merge has to create the
    // "clump-labels" section itself.
    EXPECT_TRUE (mergeTranslations (document, { { "clump-labels", { { "ko", group (1) } } } }));
    EXPECT_TRUE (document["clump-labels"].contains ("ko"));
}
}
