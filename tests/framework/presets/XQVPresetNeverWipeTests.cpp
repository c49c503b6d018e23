// A user file the writers cannot safely change is never written over: each writer says
// why and leaves the file, the model and the signals as they were. Reading never throws.

#include "PresetJson.h"
#include "PresetTestSupport.h"

#include "framework/presets/XQVPresetFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

using namespace presettest;
using nlohmann::json;

namespace
{
// The factory file below gives these two uuids to F1 and F2, and the writers aim at the same two.
// They therefore have a target even when nothing in the user file can be used.
const std::string f1 = testUuid (0xf01).toStdString(), f2 = testUuid (0xf02).toStdString();
const std::vector<float> values { 1, 2, 3, 40, 1 };

struct Writer
{
    const char* name;
    bool adds; // must refuse: it would put a preset into the file
    std::function<void (XQVPresetController&)> run;
};

// Looks the index up again in the controller it is given. Each writer runs on a rig of its own, so
// an index is never carried from one rig to another.
unsigned at (XQVPresetController& c, const std::string& uuid) { return c.findPresetIndex (juce::String (uuid)).get(); }

const Writer writers[] = {
    { "save", true, [] (XQVPresetController& c) { c.saveNewPreset ("New", "", "", values); } },
    { "replace", true, [] (XQVPresetController& c) { c.replaceUserPreset (juce::String (f1), "New", "", "", values); } },
    { "edit", true, [] (XQVPresetController& c) { c.editUserPreset (juce::String (f1), "New", ""); } },
    { "make default", false, [] (XQVPresetController& c) { c.setDefaultPreset (at (c, f2)); } },
    { "delete", false, [] (XQVPresetController& c) { c.deleteUserPreset (at (c, f1)); } },
    { "move", false, [] (XQVPresetController& c) { c.moveUserPreset (at (c, f1), 0); } },
    { "move before", false, [] (XQVPresetController& c) { c.moveUserPresetBefore (juce::String (f1), juce::String (f2)); } },
};

// A copy by value of what a writer could change in memory, taken before and after the call. The
// names are kept in list order, so a mere move makes two models unequal too.
struct Model
{
    std::vector<std::string> names;
    unsigned defaultIndex;
    // Needed beside current: with no current preset modelOf stores 0 there, which alone would look
    // the same as the first preset being current.
    bool hasCurrent, modified;
    unsigned current;

    bool operator== (const Model&) const = default;
};

Model modelOf (const Rig& rig)
{
    const auto& c = *rig.controller;
    return { rig.presetNames(), c.defaultPresetIndex, c.currentPreset.isValid(), c.presetModified, c.currentPreset.getOr (0) };
}

void writeFactory (Files& files)
{
    // Two presets, so that "make default" has something other than the first one to choose and
    // "move before" has two different presets to name.
    writeBytes (files.factory, XQVPresetFile::toWritingForm (js::file (code, { js::section ("Factory", { js::preset ("F1", f1, { 1 }), js::preset ("F2", f2, { 1 }) }) })));
}

/** Runs every writer on a rig over the files and checks that none changed anything. */
void expectEveryWriterLeavesAlone (Files& files, const XQVPresetController::Environment& environment, const std::string& what,
                                   bool favouriteMayBeAdded = false)
{
    // The rig is new for every writer but the files are not: what one writer leaves on disk is
    // what the next one starts from, so the order of the table matters.
    for (const auto& w : writers)
    {
        SCOPED_TRACE (what + ", " + w.name);
        // Read again for each writer. Where "make default" may add a favourite, the writers after
        // it are compared with the file that already holds it, not with the row's original bytes.
        const auto bytes = readBytes (files.user);
        // Kept apart from the bytes, because a missing file and an empty one both read as "".
        const bool existed = files.user.exists();

        Rig rig (environment);
        const auto before = modelOf (rig);
        // Building the rig loads the presets, which may leave entries of its own. Only what the
        // writer causes may count below.
        rig.clearLog();
        try
        {
            w.run (rig.c());
            // Reached only when the writer returned normally. Those with adds set fail here; the
            // others may return quietly, and then only the file is checked, not the model or the
            // log.
            EXPECT_FALSE (w.adds) << "went through";
        }
        catch (const std::runtime_error& e)
        {
            const std::string message = e.what();
            // rfind with position 0 can match only at the very start, so this asks whether the
            // message begins with the prefix. An exception that is not a std::runtime_error is not
            // caught here and fails the test.
            EXPECT_EQ (message.rfind ("XQVPresetController: ", 0), 0u) << message;
            // The prefix takes 21 characters, so a message must have at least 20 more to pass. A
            // bare prefix or a one-word reason does not.
            EXPECT_GT (message.size(), 40u) << "says why: " << message;
            EXPECT_TRUE (modelOf (rig) == before);
            EXPECT_TRUE (rig.log.empty()) << "nothing reloaded or signalled";
        }
        EXPECT_EQ (files.user.exists(), existed);
        // Recognised by its name in the table, so renaming that writer there means changing this
        // line as well.
        if (std::string (w.name) == "make default" && favouriteMayBeAdded)
        {
            // A file whose presets this product cannot change keeps them as they were
            // when only its favourite is added.
            auto now = json::parse (readBytes (files.user));
            // Adding the favourite may lay the file out anew, so the parsed documents are compared
            // instead of the bytes. Erasing a key that is absent does nothing, so a writer that
            // left the file alone passes too. The writers before this one must refuse, so bytes
            // holds no favourite yet.
            now[code].erase ("favorite");
            EXPECT_EQ (now, json::parse (bytes));
        }
        else
        {
            EXPECT_EQ (readBytes (files.user), bytes) << "the file is as it was";
        }
    }
}
} // namespace

TEST (XQVPresetNeverWipe, FilesTheWritersCannotChangeAreLeftAsTheyAre)
{
    const auto fixture = readBytes (goldenFile ("user_fixture.json"));
    const auto member = XQVPresetFile::toWritingForm (json { { "QA3X", { { "favorite", "x" } } } });

    // The last flag: JSON whose other content a favourite can be added beside.
    struct Row { const char* what; std::string bytes; XQVPresetController::ReadStatus status; bool favouriteMayBeAdded = false; };
    // The status tells how reading went, not whether the file may be written: a list, a text and a
    // number are valid JSON and count as read, yet adding to them must be refused. The deeply
    // nested row has 5000 brackets opened and 5000 closed, so it is well formed and is turned down
    // for its depth alone. A single unusable entry or preset list inside the sections gives
    // partlyRead, while sections of the wrong type as a whole still give read.
    const Row rows[] = {
        { "corrupt", "{ this is not JSON", XQVPresetController::ReadStatus::unreadable },
        { "truncated", fixture.substr (0, fixture.size() / 2), XQVPresetController::ReadStatus::unreadable },
        { "a list", "[1, 2, 3]", XQVPresetController::ReadStatus::read },
        { "text", "\"presets\"", XQVPresetController::ReadStatus::read },
        { "a number", "5", XQVPresetController::ReadStatus::read },
        { "ill-formed UTF-8 in another product's member", "{\"QA3X\": \"\xFF\xFE\"}", XQVPresetController::ReadStatus::unreadable },
        { "deeply nested", "{\"QA3X\": " + std::string (5000, '[') + std::string (5000, ']') + "}", XQVPresetController::ReadStatus::unreadable },
        { "this product's member not an object", "{\"QA3X\": {}, \"TST1\": 5}", XQVPresetController::ReadStatus::read },
        { "sections not a list", "{\"TST1\": {\"sections\": {\"a\": {\"section\": \"A\", \"presets\": [{\"name\": \"x\"}]}}}}", XQVPresetController::ReadStatus::read, true },
        { "first section not an object", "{\"TST1\": {\"sections\": [5]}}", XQVPresetController::ReadStatus::partlyRead, true },
        { "presets not a list", "{\"TST1\": {\"sections\": [{\"section\": \"A\", \"presets\": \"x\"}]}}", XQVPresetController::ReadStatus::partlyRead, true },
    };

    for (const auto& r : rows)
    {
        // New files for every row, so that a favourite added in one row cannot reach the next.
        Files files;
        writeFactory (files);
        writeBytes (files.user, r.bytes);

        Rig reader (files);
        // Preset file 1 is the user file. The status is checked on a rig that only reads, before
        // any writer has touched the bytes.
        EXPECT_EQ (reader.c().getPresetFile (1)->status, r.status) << r.what << ": " << reader.c().getPresetFile (1)->message;
        EXPECT_GE (reader.c().presets.size(), 2u) << r.what << ": the factory presets are there";
        expectEveryWriterLeavesAlone (files, files.environment(), r.what, r.favouriteMayBeAdded);
    }
}

TEST (XQVPresetNeverWipe, AnOversizedFileIsNeitherReadNorWritten)
{
    Files files;
    writeFactory (files);
    {
        // The file is made by hand here, so its directory has to exist first. The inner block ends
        // the stream's life, which flushes and closes it before the rig reads.
        files.user.getParentDirectory().createDirectory();
        juce::FileOutputStream out (files.user);
        ASSERT_TRUE (out.openedOk());
        out.writeText ("{\"TST1\": {}, \"pad\": \"", false, false, nullptr);
        // Moves far beyond the few bytes written so far, leaving a gap that reads as zeros. The
        // two characters written next end the file at maximumSize + 2 bytes, just over the limit,
        // without building a text of that length in memory.
        ASSERT_TRUE (out.setPosition (XQVPresetFile::maximumSize));
        out.writeText ("\"}", false, false, nullptr);
    }
    Rig reader (files);
    EXPECT_EQ (reader.c().getPresetFile (1)->status, XQVPresetController::ReadStatus::unreadable);
    const auto size = files.user.getSize();
    for (const auto& w : writers)
    {
        Rig rig (files);
        // Stricter than the shared helper: here the writers that add nothing must throw as well,
        // though the type of their exception is left open.
        if (w.adds)
            EXPECT_THROW (w.run (rig.c()), std::runtime_error) << w.name;
        else
            EXPECT_ANY_THROW (w.run (rig.c())) << w.name;
        EXPECT_EQ (files.user.getSize(), size) << w.name;
    }
}

TEST (XQVPresetNeverWipe, FailingReadsAndWritesChangeNothing)
{
    Files files;
    writeFactory (files);
    writeBytes (files.user, readBytes (goldenFile ("user_fixture.json")));

    auto unreadable = files.environment();
    // The file on disk stays good and only reading it fails, so the bytes can still be compared
    // afterwards. The lambda holds its own copy of the path.
    unreadable.readFile = [user = files.user] (const juce::File& f)
    {
        // Other files, the factory file among them, are read as usual, so the writers still find
        // F1 and F2.
        if (f != user)
            return XQVPresetFile::read (f);
        XQVPresetFile::Contents c;
        c.status = XQVPresetFile::Status::unreadable;
        c.problem = "Input/output error";
        return c;
    };
    expectEveryWriterLeavesAlone (files, unreadable, "unreadable");

    // A write that fails (a read-only file, a full disk): a user preset too.
    auto failing = files.environment();
    // Reading works here, so a writer can get as far as its last step before it is refused. The
    // model must then still be the one from before the call.
    failing.writeFile = [] (const juce::File&, const std::string&) { return juce::Result::fail ("No space left on device"); };
    expectEveryWriterLeavesAlone (files, failing, "failing write");
    Rig rig (failing);
    try
    {
        // The shared writers name the factory uuids; this call names a preset of the fixture's
        // user file, so it fails at the write and not at finding its target.
        rig.c().updateUserPreset (testUuid (0x101), "", values);
        FAIL() << "updated";
    }
    catch (const std::runtime_error& e)
    {
        // The exact text: the controller's prefix, what was not done, and then the words of the
        // failed Result unchanged.
        EXPECT_STREQ (e.what(), "XQVPresetController: presets not saved: No space left on device");
    }
}

TEST (XQVPresetNeverWipe, MissingAndEmptyFilesHaveNothingToLose)
{
    for (const bool empty : { false, true })
    {
        SCOPED_TRACE (empty ? "zero bytes" : "missing");
        Files files;
        writeFactory (files);
        if (empty)
            writeBytes (files.user, "");

        Rig rig (files);
        EXPECT_EQ (rig.c().getPresetFile (1)->status, empty ? XQVPresetController::ReadStatus::empty : XQVPresetController::ReadStatus::missing);
        // Only the factory presets exist at this point, and these three writers must return
        // without throwing. An exception from one of them would end the test as a failure.
        for (const auto* name : { "delete", "move", "move before" })
            for (const auto& w : writers)
                if (std::string (w.name) == name)
                    w.run (rig.c());
        // The missing file must not be created and the one of zero bytes must not be removed, so
        // it exists exactly when it did at the start.
        EXPECT_EQ (files.user.exists(), empty) << "removing writes nothing";
        EXPECT_EQ (readBytes (files.user), "");

        rig.c().saveNewPreset ("New", "", "", values);
        // A missing or empty file does not stop a save, unlike the unreadable ones above. The
        // user's preset is listed before the factory's.
        EXPECT_EQ (rig.presetNames(), (std::vector<std::string> { "New", "F1", "F2" }));
    }
}

TEST (XQVPresetNeverWipe, WithoutPermissionsNothingIsLost)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";

    Files files;
    writeFactory (files);
    writeBytes (files.user, readBytes (goldenFile ("user_fixture.json")));
    // Takes away write permission on the file only. Its directory stays writable, where renaming a
    // new file over this one would still be allowed, so the refusal has to come from the file's
    // own mode.
    ASSERT_TRUE (files.user.setReadOnly (true));
    expectEveryWriterLeavesAlone (files, files.environment(), "read-only");
    files.user.setReadOnly (false);

    // Mode 0 forbids reading as well, for the owner too, so the status becomes unreadable where
    // the read-only file could still be loaded.
    ASSERT_EQ (chmod (files.user.getFullPathName().toRawUTF8(), 0), 0);
    Rig reader (files);
    EXPECT_EQ (reader.c().getPresetFile (1)->status, XQVPresetController::ReadStatus::unreadable);
    expectEveryWriterLeavesAlone (files, files.environment(), "unreadable");
    // Gives the file ordinary permissions again, so that it can be read and written by whatever
    // comes after.
    chmod (files.user.getFullPathName().toRawUTF8(), 0644);
}
