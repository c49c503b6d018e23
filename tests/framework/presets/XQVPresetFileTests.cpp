/*
 * Checks the preset file at the level of bytes: the exact text a document is written as, which
 * texts parse, and how whole files are read and replaced. parse and read both answer with a
 * Status, and read adds outcomes that concern the file itself, such as missing, unreadable or too
 * large. The tests that touch the disk work in temporary folders, and those that rely on
 * permissions are skipped for root.
 */
#include "PresetTestSupport.h"

#include "framework/presets/XQVPresetFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace presettest;
using nlohmann::json;
using Status = XQVPresetFile::Status;

namespace
{
// Root can open files whatever their mode, so the refusals expected by the permission tests would
// not happen.
bool runningAsRoot() { return geteuid() == 0; }
}

TEST (XQVPresetFile, TheWritingForm)
{
    json values = json::object();
    // Doubles are written with a fraction, hence 50.0 and not 50. 0.3f widened to double is not
    // the double 0.3, so it appears as 0.30000001192092896.
    values["0"] = (double) 50.0f;
    values["1"] = (double) 0.3f;
    values["10"] = (double) -0.25f;
    values["2"] = (double) 1000.0f;
    const json document = { { "TST1", { { "sections", json::array ({ { { "section", "Ü \"x\"\n" }, { "presets", json::array() }, { "about", json::object() } } }) },
                                        { "favorite", "f" } } },
                            { "A", values } };

    // Keys sort as text, which puts "10" before "2". Lines end in CRLF with none after the last
    // brace, empty containers stay on one line, and Ü is written as its two UTF-8 bytes, not as an
    // escape.
    const std::string expected =
        "{\r\n"
        "    \"A\": {\r\n"
        "        \"0\": 50.0,\r\n"
        "        \"1\": 0.30000001192092896,\r\n"
        "        \"10\": -0.25,\r\n"
        "        \"2\": 1000.0\r\n"
        "    },\r\n"
        "    \"TST1\": {\r\n"
        "        \"favorite\": \"f\",\r\n"
        "        \"sections\": [\r\n"
        "            {\r\n"
        "                \"about\": {},\r\n"
        "                \"presets\": [],\r\n"
        "                \"section\": \"\xC3\x9C \\\"x\\\"\\n\"\r\n"
        "            }\r\n"
        "        ]\r\n"
        "    }\r\n"
        "}";
    EXPECT_EQ (XQVPresetFile::toWritingForm (document), expected);
    EXPECT_EQ (XQVPresetFile::toWritingForm (nullptr), "null");
}

TEST (XQVPresetFile, ParsingIsStrictAndCapped)
{
    struct Row { const char* what; std::string text; Status status; };
    // Exactly maximumDepth nested lists, the limit itself; one more pair around it gives the first
    // depth that is refused.
    const std::string deepest = std::string (XQVPresetFile::maximumDepth, '[') + std::string (XQVPresetFile::maximumDepth, ']');
    // The depth check has to follow quoting. In the last row the escaped quote does not end the
    // text, so the bracket after it is no level either.
    const Row rows[] = {
        { "an object", "{\"a\": 1}", Status::parsed },
        { "a byte-order mark", "\xEF\xBB\xBF{\"a\": 1}", Status::parsed },
        { "no bytes", "", Status::empty },
        { "a comment", "{\"a\": 1} // x", Status::invalid },
        { "trailing text", "{\"a\": 1} {", Status::invalid },
        { "truncated", "{\"a\": [1, 2", Status::invalid },
        { "ill-formed UTF-8", "{\"a\": \"\xC3\"}", Status::invalid },
        { "as deep as allowed", deepest, Status::parsed },
        { "one level deeper", "[" + deepest + "]", Status::tooDeep },
        { "brackets inside text do not count", "[\"" + std::string (1000, '[') + "\\\"[\"]", Status::parsed },
    };
    for (const auto& r : rows)
    {
        const auto c = XQVPresetFile::parse (r.text);
        EXPECT_EQ (c.status, r.status) << r.what << ": " << c.problem;
        // Empty input has its own status but no problem text, so an empty problem alone does not
        // mean that there is a document.
        EXPECT_EQ (c.problem.isEmpty(), r.status == Status::parsed || r.status == Status::empty) << r.what;
    }
}

TEST (XQVPresetFile, ProblemTextsQuotingIllFormedBytesStayText)
{
    // The library's parse error quotes the bytes it stopped at.
    const auto c = XQVPresetFile::parse ("{\"a\": \"\xE2\x82");
    EXPECT_EQ (c.status, Status::invalid);
    EXPECT_TRUE (c.problem.isNotEmpty());

    struct Row { std::string bytes; const char* text; };
    // Each byte outside a well-formed character becomes one question mark, so the cut E2 82 gives
    // two. C0 AF is an overlong spelling of 2F, ED A0 80 stands for the surrogate D800, and F4 90
    // 80 80 for 110000, just past the last code point 10FFFF.
    const Row rows[] = {
        { "plain", "plain" },
        { "\xC3\x9C and \xE2\x82\xAC", "\xC3\x9C and \xE2\x82\xAC" },
        { "cut \xE2\x82", "cut ??" },
        { "lone \x80 continuation", "lone ? continuation" },
        { "overlong \xC0\xAF", "overlong ??" },
        { "surrogate \xED\xA0\x80", "surrogate ???" },
        { "beyond \xF4\x90\x80\x80", "beyond ????" },
        { "four \xF0\x9F\x8E\xB5", "four \xF0\x9F\x8E\xB5" },
    };
    for (const auto& r : rows)
        EXPECT_EQ (XQVPresetFile::safeText (r.bytes).toStdString(), r.text) << r.bytes;
}

TEST (XQVPresetFile, ReadingTellsWhatItFound)
{
    const auto folder = corvane::test::makeTempFolder ("read");
    EXPECT_EQ (XQVPresetFile::read (folder.getChildFile ("none.json")).status, Status::missing);
    EXPECT_EQ (XQVPresetFile::read (folder).status, Status::unreadable);

    const auto empty = folder.getChildFile ("empty.json");
    writeBytes (empty, "");
    EXPECT_EQ (XQVPresetFile::read (empty).status, Status::empty);

    // A sparse file just over the cap: its size alone decides.
    const auto large = folder.getChildFile ("large.json");
    {
        // One byte written at offset maximumSize makes the file maximumSize + 1 bytes long. The
        // inner block closes the stream, so the byte has reached the file before read looks at it.
        juce::FileOutputStream out (large);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (out.setPosition (XQVPresetFile::maximumSize));
        out.writeByte ('}');
    }
    EXPECT_EQ (XQVPresetFile::read (large).status, Status::tooLarge);

    const auto raw = folder.getChildFile ("raw.json");
    writeBytes (raw, "{\"QA3X\": \"\xE2\x82\xAC\"}");
    const auto c = XQVPresetFile::read (raw);
    ASSERT_TRUE (c.isParsed());
    EXPECT_EQ (c.document["QA3X"].get<std::string>(), "\xE2\x82\xAC");
}

TEST (XQVPresetFile, AFileWithoutReadPermissionIsUnreadable)
{
    if (runningAsRoot())
        GTEST_SKIP() << "permissions do not bind root";
    const auto locked = corvane::test::makeTempFolder ("read").getChildFile ("locked.json");
    writeBytes (locked, "{}");
    ASSERT_TRUE (locked.setReadOnly (true));
    // setReadOnly takes away write permission only; mode 0 removes read permission as well.
    ASSERT_EQ (chmod (locked.getFullPathName().toRawUTF8(), 0), 0);
    EXPECT_EQ (XQVPresetFile::read (locked).status, Status::unreadable);
}

TEST (XQVPresetFile, WritingReplacesTheFileWholeAndLeavesNoTemporaryFile)
{
    const auto folder = corvane::test::makeTempFolder ("write");
    const auto target = folder.getChildFile ("a/b/CvnUserPresets.json");
    ASSERT_TRUE (XQVPresetFile::writeWhole (target, "one").wasOk()) << "missing folders are made";
    EXPECT_EQ (readBytes (target), "one");
    ASSERT_TRUE (XQVPresetFile::writeWhole (target, "two, longer").wasOk());
    EXPECT_EQ (readBytes (target), "two, longer");
    // Going from a longer text to none would show any bytes left from the earlier content.
    ASSERT_TRUE (XQVPresetFile::writeWhole (target, "").wasOk());
    EXPECT_EQ (readBytes (target), "");
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // Counts again with hidden files included, since the line above would miss a temporary file
    // whose name starts with a dot.
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    const auto result = XQVPresetFile::writeWhole (folder.getChildFile ("a"), "x");
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("is a folder"));
}

TEST (XQVPresetFile, AReadOnlyFileOrFolderIsNotWrittenOver)
{
    if (runningAsRoot())
        GTEST_SKIP() << "permissions do not bind root";
    const auto target = corvane::test::makeTempFolder ("write").getChildFile ("a/CvnUserPresets.json");
    ASSERT_TRUE (XQVPresetFile::writeWhole (target, "").wasOk());
    // The folder stays writable here. On POSIX, renaming over a file depends on the folder's
    // permissions and not on the file's, so a write that replaces the file has to check the file
    // itself to refuse.
    ASSERT_TRUE (target.setReadOnly (true));
    const auto refused = XQVPresetFile::writeWhole (target, "three");
    EXPECT_TRUE (refused.getErrorMessage().contains ("read-only")) << refused.getErrorMessage();
    EXPECT_EQ (readBytes (target), "");
    // With the file writable again, the next failure can come only from the folder, in which no
    // new file can be created.
    target.setReadOnly (false);
    ASSERT_TRUE (target.getParentDirectory().setReadOnly (true));
    EXPECT_TRUE (XQVPresetFile::writeWhole (target, "four").failed());
    // Gives the folder its write permission back, without which its entries could not be deleted.
    target.getParentDirectory().setReadOnly (false);
    EXPECT_EQ (readBytes (target), "");
}
