// Writers of one user file at once: two instances of one process (on two threads) and
// two processes (the test program runs itself twice as a writer), each saving its
// presets; and a writer that cannot have the lock, which saves nothing and says why.

#include "PresetJson.h"
#include "PresetTestSupport.h"

#include "framework/presets/XQVPresetFile.h"
#include "platform/windows/FileLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

using namespace presettest;
using nlohmann::json;

namespace
{
constexpr int presetsPerProcess = 200;
// The two variables tell a child process which file to write and what part to play. In an ordinary
// run they are not set, and the WriterProcess test then skips itself.
const char* const fileVariable = "CORVANE_PRESET_WRITER_FILE";
const char* const roleVariable = "CORVANE_PRESET_WRITER_ROLE";

// The system's environment with both paths replaced. The factory path names a file that is not
// there, so the rigs hold only user presets. The path is captured by value and may outlive the
// argument.
XQVPresetController::Environment environmentFor (const juce::File& user)
{
    auto e = XQVPresetController::Environment::system (code);
    e.userFile = [user] { return user; };
    e.factoryFile = [user] { return user.getSiblingFile ("no factory file.json"); };
    return e;
}

/** Starts this program as a writer process with the role given. */
std::unique_ptr<juce::ChildProcess> startWriter (const juce::File& user, const juce::String& role)
{
    // A child takes a copy of the environment when it starts, so the variables are set just before
    // and removed just after. If they stayed, WriterProcess would act as a writer in this program
    // too.
    setenv (fileVariable, user.getFullPathName().toRawUTF8(), 1);
    setenv (roleVariable, role.toRawUTF8(), 1);
    auto child = std::make_unique<juce::ChildProcess>();
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const bool started = child->start (juce::StringArray { exe, "--gtest_filter=XQVPresetTwoProcesses.WriterProcess" });
    unsetenv (fileVariable);
    unsetenv (roleVariable);
    // Does not stop on failure, since the function must return a child; expectFinished then
    // reports what became of it.
    EXPECT_TRUE (started);
    return child;
}

void expectFinished (juce::ChildProcess& child, const juce::String& role)
{
    // Comes before the wait: it collects the output until the child is done, so a full pipe cannot
    // hold the child up.
    const auto output = child.readAllProcessOutput();
    EXPECT_TRUE (child.waitForProcessToFinish (120000)) << role;
    EXPECT_EQ (child.getExitCode(), 0u) << role << ":\n" << output;
    // The exit code alone is not enough, because GoogleTest also returns 0 when the test was
    // skipped or the filter matched none. Only a test that really ran gives this line with a count
    // of 1.
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << role << ":\n" << output;
}

/** The text of the top-level member name in a file of the writing form. */
std::string memberText (const std::string& file, const std::string& name)
{
    // Relies on the writing form's CRLF line ends and four-space indent for top-level members. The
    // member must be an object: its end is the first closing brace at exactly that indent, as
    // braces deeper inside have more spaces before them. The slice leaves out the closing line. A
    // member that is not found gives an empty text.
    const auto start = file.find ("\r\n    \"" + name + "\": ");
    const auto end = file.find ("\r\n    }", start);
    return start == std::string::npos || end == std::string::npos ? std::string() : file.substr (start, end - start);
}
} // namespace

TEST (XQVPresetTwoProcesses, WriterProcess)
{
    const char* file = std::getenv (fileVariable);
    const char* role = std::getenv (roleVariable);
    if (file == nullptr || role == nullptr)
        GTEST_SKIP() << "runs only as a writer process of the two-process tests";

    const juce::File user (file);
    if (juce::String (role) == "hold")
    {
        // Holds the writers' lock until the test says "release" (a minute at most, so that
        // a failed test leaves no stray process); the marker file says it has it.
        const corvane::platform::FileLock lock (XQVPresetFile::lockFileFor (user).getFullPathName().toStdString(),
                                                std::chrono::milliseconds (10000));
        ASSERT_TRUE (lock.isHeld());
        // Made only once the lock is held, so a test that sees this file knows that the lock is
        // taken.
        ASSERT_TRUE (user.getSiblingFile ("holding").create().wasOk());
        const auto release = user.getSiblingFile ("release");
        for (int i = 0; i < 6000 && ! release.exists(); ++i)
            juce::Thread::sleep (10);
        return;
    }

    // Loads the file once, before its saves. The other process keeps adding presets meanwhile, so
    // each save must build on what the file holds at that moment and not on what this rig loaded.
    Rig rig (environmentFor (user));
    for (int i = 0; i < presetsPerProcess; ++i)
        ASSERT_NO_THROW (rig.c().saveNewPreset (juce::String (role) + "-" + juce::String (i), "", "", { 1, 0, 0, (float) (10 + i), 0 }));
}

namespace
{
/** The user file after writers A and B saved presetsPerProcess presets each: the other
    product's member as it was, every preset once, every uuid once. */
void expectEverySaveArrived (const juce::File& user, const std::string& otherBefore)
{
    const auto after = readBytes (user);
    // Compared as text, so a mere change of layout in the other product's member would be noticed
    // as well.
    EXPECT_EQ (memberText (after, "QA3X"), otherBefore);

    const auto document = json::parse (after);
    std::set<std::string> names, uuids;
    size_t count = 0;
    for (const auto& section : document[code]["sections"])
        for (const auto& preset : section["presets"])
        {
            ++count;
            names.insert (preset["name"].get<std::string>());
            // The uuid is optional in the file, so presets without one are counted but not checked
            // for duplicates.
            if (preset.contains ("uuid"))
            {
                EXPECT_TRUE (uuids.insert (preset["uuid"].get<std::string>()).second) << preset["uuid"];
            }
        }
    // The fixture brings 5 presets and each writer 200, which makes 405. The count finds a preset
    // stored twice, which the set of names would hide; the names below find one that was lost.
    EXPECT_EQ (count, 5u + 2 * presetsPerProcess);
    for (const auto* role : { "A", "B" })
        for (int i = 0; i < presetsPerProcess; ++i)
            EXPECT_EQ (names.count (std::string (role) + "-" + std::to_string (i)), 1u) << role << i;
}

/** A user file holding the fixture (with another product's member); returns that member's text. */
std::string startFromTheFixture (const juce::File& user)
{
    // The fixture is first put into the writing form, because memberText can only find members in
    // that layout and later saves are compared with the same text.
    writeBytes (user, XQVPresetFile::toWritingForm (json::parse (readBytes (goldenFile ("user_fixture.json")))));
    return memberText (readBytes (user), "QA3X");
}
} // namespace

TEST (XQVPresetTwoProcesses, EverySaveOfBothArrivesAndTheOtherMemberIsUntouched)
{
    Files files ("two-processes");
    const auto otherBefore = startFromTheFixture (files.user);
    // Without this, a member that was not found would give two empty texts, and the comparison at
    // the end would pass without having compared anything.
    ASSERT_FALSE (otherBefore.empty());

    // Both are started before either is waited for, so that their saves overlap.
    auto a = startWriter (files.user, "A");
    auto b = startWriter (files.user, "B");
    expectFinished (*a, "A");
    expectFinished (*b, "B");
    expectEverySaveArrived (files.user, otherBefore);
}

TEST (XQVPresetTwoProcesses, TwoInstancesOfOneProcessSavingAtOnceLoseNothing)
{
    Files files ("two-instances");
    const auto otherBefore = startFromTheFixture (files.user);
    ASSERT_FALSE (otherBefore.empty());

    // Each instance its own uuids, as real ones are random.
    const auto environment = [&] (const char* role)
    {
        // Each lambda has its own counter. With one uuid for each save, A uses 1 to 200 and B
        // 100001 to 100200. A's numbers stay below 0x101 (257), which the fixture uses, so raising
        // presetsPerProcess needs a look at these ranges.
        auto e = environmentFor (files.user);
        e.makeUuid = [role, n = 0] () mutable { return juce::String (role) == "A" ? testUuid (++n) : testUuid (100000 + ++n); };
        return e;
    };
    // Both load the fixture before either thread starts, so each one's picture of the file is out
    // of date as soon as the other saves. A lock owned by the process as a whole would not keep
    // these two apart.
    Rig a (environment ("A")), b (environment ("B"));
    std::atomic<int> failures { 0 };
    const auto save = [&failures] (Rig& rig, const char* role)
    {
        for (int i = 0; i < presetsPerProcess; ++i)
        {
            // Caught inside the loop because an exception that leaves a thread's function ends the
            // whole program. The remaining saves still run, and each failure says which one it
            // was.
            try
            {
                rig.c().saveNewPreset (juce::String (role) + "-" + juce::String (i), "", "", { 1, 0, 0, (float) (10 + i), 0 });
            }
            catch (const std::exception& e)
            {
                ++failures;
                ADD_FAILURE() << role << " " << i << ": " << e.what();
            }
        }
    };
    std::thread first ([&] { save (a, "A"); });
    std::thread second ([&] { save (b, "B"); });
    first.join();
    second.join();
    EXPECT_EQ (failures.load(), 0);
    expectEverySaveArrived (files.user, otherBefore);
}

TEST (XQVPresetTwoProcesses, ALockFileThatCannotBeUsedRefusesTheSaveAndLeavesTheFile)
{
    Files files ("unusable-lock");
    writeBytes (files.user, readBytes (goldenFile ("user_fixture.json")));
    const auto bytes = readBytes (files.user);
    // A directory now stands where the lock file belongs, so it cannot be opened as a file for
    // writing.
    ASSERT_TRUE (XQVPresetFile::lockFileFor (files.user).createDirectory().wasOk());

    Rig rig (environmentFor (files.user));
    const auto before = rig.presetNames();
    try
    {
        rig.c().saveNewPreset ("x", "", "", { 1, 0, 0, 10, 0 });
        ADD_FAILURE() << "saved without the lock";
    }
    catch (const std::runtime_error& e)
    {
        // The message has to give both the cause and the outcome, so that the user knows the
        // preset is not in the file.
        EXPECT_NE (std::string (e.what()).find ("cannot be locked for writing"), std::string::npos) << e.what();
        EXPECT_NE (std::string (e.what()).find ("nothing was saved"), std::string::npos) << e.what();
    }
    EXPECT_EQ (readBytes (files.user), bytes);
    EXPECT_EQ (rig.presetNames(), before);
}

TEST (XQVPresetTwoProcesses, AWriterThatCannotGetTheLockRefusesInTime)
{
    Files files ("lock");
    writeBytes (files.user, readBytes (goldenFile ("user_fixture.json")));
    const auto bytes = readBytes (files.user);

    auto holder = startWriter (files.user, "hold");
    const auto marker = files.user.getSiblingFile ("holding");
    // Waits up to 6000 times 10 ms, a minute. The holder gives up on the lock after 10 seconds, so
    // this outlasts its own attempt.
    for (int i = 0; i < 6000 && ! marker.exists(); ++i)
        juce::Thread::sleep (10);
    const auto release = files.user.getSiblingFile ("release");
    const auto releaseHolder = [&] { release.create(); };
    if (! marker.exists())
    {
        // Told to let go even though it never reported the lock, so that a holder that is merely
        // late does not wait out its full minute.
        releaseHolder();
        FAIL() << "the holding process did not take the lock";
    }

    auto env = environmentFor (files.user);
    // Far shorter than the minute the holder may keep the lock, so the save has to give up by
    // itself and cannot succeed by waiting.
    env.lockTimeoutMilliseconds = 200;
    Rig rig (env);
    const auto before = rig.presetNames();
    try
    {
        rig.c().saveNewPreset ("x", "", "", { 1, 0, 0, 10, 0 });
        ADD_FAILURE() << "saved while another process held the lock";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_NE (std::string (e.what()).find ("is being written by another plug-in; nothing was saved"), std::string::npos) << e.what();
    }
    // These checks do not stop the test when they fail, so the holder is still released and waited
    // for afterwards.
    EXPECT_EQ (readBytes (files.user), bytes);
    EXPECT_EQ (rig.presetNames(), before);
    releaseHolder();
    // Waits for the holder to end, not only for the signal to be given, so the lock is certainly
    // free when the same rig saves again.
    expectFinished (*holder, "hold");

    rig.c().saveNewPreset ("x", "", "", { 1, 0, 0, 10, 0 });
    EXPECT_EQ (rig.presetNames().size(), before.size() + 1) << "once the lock is free again";
}
