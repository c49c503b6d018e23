// The registry stand-in: the Windows-shaped calls over the JSON file in the user's
// config folder. Types and bytes kept, the file's form, keys made on demand, files that
// must never be overwritten (corrupt, read-only, locked), and writers in several
// threads and processes losing nothing.

#include "platform/windows/Registry.h"
#include "platform/windows/RegistryStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using corvane::platform::RegistryStore;

namespace
{
std::string registryFile() { return RegistryStore::defaultFilePath(); }

// A file that cannot be opened reads as an empty string, so a comparison with earlier non-empty
// bytes also catches a file that has vanished.
std::string readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Overwrites the file in place without the store's lock. The folder has to exist already, as the
// stream does not make it.
void writeFile (const std::string& path, const std::string& bytes)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Root passes the permission checks, so tests that rely on chmod have to ask this first.
bool isRoot() { return ::geteuid() == 0; }

// Opens or makes the key, writes one value and closes the key again. The status is that of the
// first step that failed, so a refusal may come from the key or from the value.
LONG setValue (const char* key, const char* name, DWORD type, const std::vector<uint8_t>& bytes)
{
    HKEY k = nullptr;
    if (const auto s = RegCreateKeyExA (HKEY_CURRENT_USER, key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &k, nullptr); s != ERROR_SUCCESS)
        return s;
    const auto s = RegSetValueExA (k, name, 0, type, bytes.data(), (DWORD) bytes.size());
    RegCloseKey (k);
    return s;
}

// The bytes mean something only when status is ERROR_SUCCESS; a test that compares bytes alone
// relies on a failed read leaving them different from what it expects.
struct Read
{
    LONG status = ERROR_SUCCESS;
    DWORD type = REG_NONE;
    std::vector<uint8_t> bytes;
};

// Asks twice, as Windows callers do: a null buffer yields the size, then a buffer of that size
// takes the bytes. The last resize cuts the result to the size the second call reports.
Read getValue (const char* key, const char* name)
{
    Read r;
    HKEY k = nullptr;
    if ((r.status = RegOpenKeyExA (HKEY_CURRENT_USER, key, 0, KEY_READ, &k)) != ERROR_SUCCESS)
        return r;
    DWORD size = 0;
    r.status = RegQueryValueExA (k, name, nullptr, &r.type, nullptr, &size);
    if (r.status == ERROR_SUCCESS)
    {
        r.bytes.resize (size);
        r.status = RegQueryValueExA (k, name, nullptr, &r.type, r.bytes.data(), &size);
        r.bytes.resize (size);
    }
    RegCloseKey (k);
    return r;
}

// Lowest byte first, the order of a DWORD in memory: 300 is 0x12C and becomes 44, 1, 0, 0.
std::vector<uint8_t> dword (uint32_t v) { return { uint8_t (v), uint8_t (v >> 8), uint8_t (v >> 16), uint8_t (v >> 24) }; }
// The terminating zero counts as data in a REG_SZ, so text ("") is one zero byte and not an empty
// vector.
std::vector<uint8_t> text (const std::string& s)
{
    std::vector<uint8_t> b (s.begin(), s.end());
    b.push_back (0);
    return b;
}

// The tests share one real file at the default path, so each has to begin without it and without
// its lock files. They cannot run side by side against the same config folder.
class Registry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::unlink (registryFile().c_str());
        ::unlink ((registryFile() + ".lock").c_str());
        ::unlink ((registryFile() + ".lock.wait").c_str());
    }

    // Runs after a failed assertion too. A folder left at 0555 would keep the next SetUp from
    // unlinking anything, and the failure would spread to later tests.
    void TearDown() override
    {
        const auto folder = registryFile().substr (0, registryFile().find_last_of ('/'));
        ::chmod (folder.c_str(), 0755);
        ::chmod (registryFile().c_str(), 0644);
    }
};
}

TEST_F (Registry, TheFileLivesInTheUsersConfigFolder)
{
    // Points into the environment, which setenv may change under it; hence the copy in saved,
    // which also puts the variable back for the tests that follow.
    const char* config = std::getenv ("XDG_CONFIG_HOME");
    ASSERT_NE (config, nullptr);
    EXPECT_EQ (registryFile(), std::string (config) + "/Corvane/registry.json");

    // A relative XDG_CONFIG_HOME is to be ignored.
    const std::string saved = config;
    ::setenv ("XDG_CONFIG_HOME", "relative/config", 1);
    // With the relative path ignored, the result falls back to .config under HOME.
    EXPECT_EQ (RegistryStore::defaultFilePath(), std::string (std::getenv ("HOME")) + "/.config/Corvane/registry.json");
    ::setenv ("XDG_CONFIG_HOME", saved.c_str(), 1);
}

// All values are written before the first is read back, so a value that disturbs another one under
// the same key shows up. The second half then checks how they look in the file.
TEST_F (Registry, ValuesComeBackWithTheirTypeAndBytes)
{
    struct Case
    {
        const char* name;
        DWORD type;
        std::vector<uint8_t> bytes;
    };
    // These are the shapes a tidy-up on writing or reading would spoil: a string without its zero
    // must not gain one, a two-byte DWORD must not be padded to four, and a type without a name
    // must keep its number. The empty name is the key's default value.
    const std::vector<Case> cases {
        { "Dword", REG_DWORD, dword (300) },
        { "DwordMax", REG_DWORD, dword (0xffffffffu) },
        { "Text", REG_SZ, text ("None") },
        { "Utf8", REG_SZ, text ("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e") },
        { "EmptyText", REG_SZ, text ("") },
        { "EmbeddedZero", REG_SZ, { 'a', 0, 'b', 0 } },
        { "Unterminated", REG_SZ, { 'a', 'b' } },
        { "NotUtf8", REG_SZ, { 0xff, 0xfe, 0x41, 0 } },
        { "ShortDword", REG_DWORD, { 7, 0 } },
        { "Binary", REG_BINARY, { 0, 1, 2, 254, 255 } },
        { "Qword", REG_QWORD, { 1, 2, 3, 4, 5, 6, 7, 8 } },
        { "Unknown", 99, { 9 } },
        { "Nothing", REG_BINARY, {} },
        { "", REG_SZ, text ("default value") },
    };
    for (const auto& c : cases)
        ASSERT_EQ (setValue ("SOFTWARE\\Corvane\\0352", c.name, c.type, c.bytes), ERROR_SUCCESS) << c.name;
    for (const auto& c : cases)
    {
        const auto r = getValue ("SOFTWARE\\Corvane\\0352", c.name);
        ASSERT_EQ (r.status, ERROR_SUCCESS) << c.name;
        EXPECT_EQ (r.type, c.type) << c.name;
        EXPECT_EQ (r.bytes, c.bytes) << c.name;
    }

    // Numbers and texts are readable in the file; other bytes as hex.
    const auto doc = nlohmann::json::parse (readFile (registryFile()));
    const auto& key = doc["HKEY_CURRENT_USER"]["SOFTWARE\\Corvane\\0352"];
    EXPECT_EQ (key["Dword"], (nlohmann::json { { "type", "REG_DWORD" }, { "data", 300 } }));
    EXPECT_EQ (key["Text"], (nlohmann::json { { "type", "REG_SZ" }, { "data", "None" } }));
    // The bytes are a, 0, b, 0: the last zero is the terminator and is left out of data, while the
    // inner one stays. The length 3 is given because a plain literal would end at the inner zero.
    EXPECT_EQ (key["EmbeddedZero"]["data"], std::string ("a\0b", 3));
    // 0xff cannot occur in UTF-8, so the text form is impossible and all four bytes, the final
    // zero included, are written as hex.
    EXPECT_EQ (key["NotUtf8"], (nlohmann::json { { "type", "REG_SZ" }, { "hex", "fffe4100" } }));
    EXPECT_EQ (key["Unknown"], (nlohmann::json { { "type", 99 }, { "hex", "09" } }));
}

TEST_F (Registry, KeysAreMadeWithEveryKeyAboveThemAndNamesIgnoreCase)
{
    HKEY k = nullptr;
    // Opening never makes a key, and the failed call must leave the handle null.
    EXPECT_EQ (RegOpenKeyExA (HKEY_CURRENT_USER, "SOFTWARE\\Corvane", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ (k, nullptr);

    DWORD disposition = 0;
    // One call makes three keys: SOFTWARE, SOFTWARE\Corvane and SOFTWARE\Corvane\0352. The loop
    // below opens the upper two, which were never created by name.
    ASSERT_EQ (RegCreateKeyExA (HKEY_CURRENT_USER, "SOFTWARE\\Corvane\\0352", 0, nullptr, 0, KEY_WRITE, nullptr, &k, &disposition), ERROR_SUCCESS);
    EXPECT_EQ (disposition, REG_CREATED_NEW_KEY);
    RegCloseKey (k);
    // Other letter case and a trailing backslash still reach the same key, so the call reports an
    // existing key and makes no second one.
    ASSERT_EQ (RegCreateKeyExA (HKEY_CURRENT_USER, "software\\corvane\\0352\\", 0, nullptr, 0, KEY_WRITE, nullptr, &k, &disposition), ERROR_SUCCESS);
    EXPECT_EQ (disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey (k);

    for (const char* above : { "SOFTWARE", "SOFTWARE\\Corvane", "Software\\CORVANE" })
    {
        ASSERT_EQ (RegOpenKeyExA (HKEY_CURRENT_USER, above, 0, KEY_READ, &k), ERROR_SUCCESS) << above;
        RegCloseKey (k);
    }
    // The start of an existing key's name is not a key: names have to match whole, not as a text
    // prefix.
    EXPECT_EQ (RegOpenKeyExA (HKEY_CURRENT_USER, "SOFTWARE\\Corv", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);

    ASSERT_EQ (setValue ("SOFTWARE\\Corvane", "DarkMode", REG_DWORD, dword (1)), ERROR_SUCCESS);
    ASSERT_EQ (setValue ("software\\CORVANE", "darkmode", REG_DWORD, dword (0)), ERROR_SUCCESS);
    const auto r = getValue ("SOFTWARE\\Corvane", "DARKMODE");
    ASSERT_EQ (r.status, ERROR_SUCCESS);
    EXPECT_EQ (r.bytes, dword (0));
    // One key and one value, under the names first written.
    const auto doc = nlohmann::json::parse (readFile (registryFile()));
    // Keys sit side by side in the hive under their full paths, so the subkey 0352 does not count
    // here. The size is 1 because the second write replaced the value of the first.
    EXPECT_EQ (doc["HKEY_CURRENT_USER"]["SOFTWARE\\Corvane"].size(), 1u);
    EXPECT_TRUE (doc["HKEY_CURRENT_USER"]["SOFTWARE\\Corvane"].contains ("DarkMode"));
}

TEST_F (Registry, QueriesFollowTheWindowsContract)
{
    ASSERT_EQ (setValue ("SOFTWARE\\Corvane", "Language", REG_SZ, text ("English")), ERROR_SUCCESS);
    HKEY k = nullptr;
    ASSERT_EQ (RegOpenKeyExA (HKEY_CURRENT_USER, "SOFTWARE\\Corvane", 0, KEY_READ, &k), ERROR_SUCCESS);

    DWORD type = 0, size = 0;
    EXPECT_EQ (RegQueryValueExA (k, "Language", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ (type, REG_SZ);
    // Seven letters and the terminating zero.
    EXPECT_EQ (size, 8u);

    std::array<BYTE, 4> small {};
    size = (DWORD) small.size();
    // Four bytes cannot take eight. The call fails but still reports the size needed, so that a
    // caller can enlarge its buffer and ask again.
    EXPECT_EQ (RegQueryValueExA (k, "Language", nullptr, &type, small.data(), &size), ERROR_MORE_DATA);
    EXPECT_EQ (size, 8u);
    EXPECT_EQ (RegQueryValueExA (k, "Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // A buffer without a size cannot be bounded, so the call is refused even though the value
    // exists.
    EXPECT_EQ (RegQueryValueExA (k, "Language", nullptr, &type, small.data(), nullptr), ERROR_INVALID_PARAMETER);

    // A key opened for reading cannot write.
    const auto one = dword (1);
    // The refusal comes from the access the handle was opened with; the file itself is writable.
    EXPECT_EQ (RegSetValueExA (k, "Language", 0, REG_DWORD, one.data(), 4), ERROR_ACCESS_DENIED);
    EXPECT_EQ (RegCloseKey (k), ERROR_SUCCESS);
    // k still has its old value after the close. A closed handle has to be recognised as such,
    // both by a second close and by a query.
    EXPECT_EQ (RegCloseKey (k), ERROR_INVALID_HANDLE);
    EXPECT_EQ (RegQueryValueExA (k, "Language", nullptr, &type, nullptr, &size), ERROR_INVALID_HANDLE);

    // The machine's hive is there but holds nothing and takes nothing.
    EXPECT_EQ (RegOpenKeyExA (HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Video", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ (RegCreateKeyExA (HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane", 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr), ERROR_ACCESS_DENIED);

    // Deleting changes the key, so it needs a handle opened for writing. The second delete finds
    // the value gone.
    ASSERT_EQ (RegCreateKeyExA (HKEY_CURRENT_USER, "SOFTWARE\\Corvane", 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr), ERROR_SUCCESS);
    EXPECT_EQ (RegDeleteValueA (k, "Language"), ERROR_SUCCESS);
    EXPECT_EQ (RegDeleteValueA (k, "Language"), ERROR_FILE_NOT_FOUND);
    RegCloseKey (k);
    EXPECT_EQ (getValue ("SOFTWARE\\Corvane", "Language").status, ERROR_FILE_NOT_FOUND);
}

TEST_F (Registry, EverythingElseInTheFileIsKept)
{
    ::mkdir ((registryFile().substr (0, registryFile().find_last_of ('/'))).c_str(), 0755);
    // The file holds what the store itself would not write: a foreign member at the top, another
    // maker's key, and an entry with an unknown type name and no data. A write to one key has to
    // carry all of it along.
    const nlohmann::json before = {
        { "comment", "written by hand" },
        { "HKEY_CURRENT_USER",
          { { "SOFTWARE\\Other Maker", { { "Theme", { { "type", "REG_SZ" }, { "data", "blue" } } }, { "odd", { { "type", "REG_FOO" } } } } },
            { "SOFTWARE\\Corvane", { { "DarkMode", { { "type", "REG_DWORD" }, { "data", 1 } } } } } } }
    };
    writeFile (registryFile(), before.dump());
    ASSERT_EQ (setValue ("SOFTWARE\\Corvane", "Metering", REG_DWORD, dword (0)), ERROR_SUCCESS);

    // The old document plus exactly one value. Both sides are compared as parsed JSON, so layout
    // and the order of members do not matter, but a lost or altered entry does.
    auto expected = before;
    expected["HKEY_CURRENT_USER"]["SOFTWARE\\Corvane"]["Metering"] = { { "type", "REG_DWORD" }, { "data", 0 } };
    EXPECT_EQ (nlohmann::json::parse (readFile (registryFile())), expected);
    // An entry that is not a value reads as a fault of the store; the rest reads as ever.
    EXPECT_EQ (getValue ("SOFTWARE\\Other Maker", "odd").status, ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ (getValue ("SOFTWARE\\Other Maker", "Theme").bytes, text ("blue"));
}

TEST_F (Registry, AFileThatCannotBeParsedIsNeverOverwritten)
{
    const std::string folder = registryFile().substr (0, registryFile().find_last_of ('/'));
    ::mkdir (folder.c_str(), 0755);
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    // The brackets in the last two cases are balanced, so those are well-formed JSON refused for
    // their depth. The very last puts the nesting inside an object, so that a top level of the
    // wrong kind cannot be the reason for the refusal.
    const std::vector<Case> cases {
        { "garbage", "\x01\x02 not json at all" },
        { "truncated", R"({"HKEY_CURRENT_USER": {"SOFTWARE\\Corvane": {"DarkMode": {"type": "REG_DWORD", "da)" },
        { "not an object", "[1, 2, 3]" },
        { "hive not an object", R"({"HKEY_CURRENT_USER": 7})" },
        { "ill-formed UTF-8", "{\"HKEY_CURRENT_USER\": {\"k\xff\": {}}}" },
        { "nested too deep", std::string (40, '[') + std::string (40, ']') },
        { "nested too deep in an object", "{\"a\":" + std::string (40, '[') + std::string (40, ']') + "}" },
    };
    // Reading, writing a value and making a key each have to fail, and after all three the file
    // must be the same byte for byte.
    for (const auto& c : cases)
    {
        writeFile (registryFile(), c.bytes);
        EXPECT_EQ (getValue ("SOFTWARE\\Corvane", "DarkMode").status, ERROR_REGISTRY_CORRUPT) << c.what;
        EXPECT_EQ (setValue ("SOFTWARE\\Corvane", "DarkMode", REG_DWORD, dword (1)), ERROR_REGISTRY_CORRUPT) << c.what;
        HKEY k = nullptr;
        EXPECT_NE (RegCreateKeyExA (HKEY_CURRENT_USER, "SOFTWARE\\New", 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr), ERROR_SUCCESS) << c.what;
        EXPECT_EQ (readFile (registryFile()), c.bytes) << c.what;
    }

    // A key that is not an object: that key is refused, the others work.
    writeFile (registryFile(), R"({"HKEY_CURRENT_USER": {"SOFTWARE\\Broken": "x"}})");
    // The damage is confined to one key: a write to its neighbour succeeds, and that rewrite must
    // carry the broken entry over unchanged.
    EXPECT_EQ (setValue ("SOFTWARE\\Broken", "A", REG_DWORD, dword (1)), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ (setValue ("SOFTWARE\\Fine", "A", REG_DWORD, dword (1)), ERROR_SUCCESS);
    EXPECT_EQ (nlohmann::json::parse (readFile (registryFile()))["HKEY_CURRENT_USER"]["SOFTWARE\\Broken"], "x");

    // An empty file holds nothing to lose: it is an empty registry.
    for (const char* empty : { "", "  \n" })
    {
        // Blank space alone counts as empty too. The read has to say "not found" and not
        // "corrupt", and the write that follows starts a new document.
        writeFile (registryFile(), empty);
        EXPECT_EQ (getValue ("SOFTWARE\\Corvane", "DarkMode").status, ERROR_FILE_NOT_FOUND);
        EXPECT_EQ (setValue ("SOFTWARE\\Corvane", "DarkMode", REG_DWORD, dword (2)), ERROR_SUCCESS);
        EXPECT_EQ (getValue ("SOFTWARE\\Corvane", "DarkMode").bytes, dword (2));
        ::unlink (registryFile().c_str());
    }
}

TEST_F (Registry, ReadOnlyAndUnreadableFilesAreLeftAlone)
{
    if (isRoot())
        GTEST_SKIP() << "permissions do not hold for root";

    ASSERT_EQ (setValue ("SOFTWARE\\Corvane", "DarkMode", REG_DWORD, dword (1)), ERROR_SUCCESS);
    // The reference for the rest of the test: after each refused write the file must still hold
    // these bytes.
    const auto bytes = readFile (registryFile());

    ::chmod (registryFile().c_str(), 0444);
    EXPECT_EQ (getValue ("SOFTWARE\\Corvane", "DarkMode").bytes, dword (1));
    // Replacing a file by rename needs write permission on the folder only, so the file's own
    // read-only mode has to be respected separately.
    EXPECT_EQ (setValue ("SOFTWARE\\Corvane", "DarkMode", REG_DWORD, dword (0)), ERROR_ACCESS_DENIED);
    EXPECT_EQ (readFile (registryFile()), bytes);

    ::chmod (registryFile().c_str(), 0000);
    // Access denied, not "not found": a file that cannot be read must not pass for an empty
    // registry, or the next write would replace its contents.
    EXPECT_EQ (getValue ("SOFTWARE\\Corvane", "DarkMode").status, ERROR_ACCESS_DENIED);
    EXPECT_EQ (setValue ("SOFTWARE\\Corvane", "DarkMode", REG_DWORD, dword (0)), ERROR_ACCESS_DENIED);
    ::chmod (registryFile().c_str(), 0644);
    EXPECT_EQ (readFile (registryFile()), bytes);

    // A folder that cannot be written: nothing is written and nothing is left behind.
    const std::string folder = registryFile().substr (0, registryFile().find_last_of ('/'));
    ::chmod (folder.c_str(), 0555);
    // The file is writable again here, but mode 0555 on the folder forbids making or renaming
    // anything in it.
    EXPECT_EQ (setValue ("SOFTWARE\\Corvane", "DarkMode", REG_DWORD, dword (0)), ERROR_ACCESS_DENIED);
    ::chmod (folder.c_str(), 0755);
    EXPECT_EQ (readFile (registryFile()), bytes);
}

TEST_F (Registry, AWriterWaitsForAnotherProcesssLockThenGivesUp)
{
    ASSERT_EQ (setValue ("SOFTWARE\\Corvane", "DarkMode", REG_DWORD, dword (1)), ERROR_SUCCESS);
    // A flock belongs to the open file and not to the process, so this separate open conflicts
    // with the store's own and can stand for another process.
    const int fd = ::open ((registryFile() + ".lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (::flock (fd, LOCK_EX), 0);

    // Readers never wait: the file is only ever replaced whole.
    EXPECT_EQ (getValue ("SOFTWARE\\Corvane", "DarkMode").bytes, dword (1));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ (setValue ("SOFTWARE\\Corvane", "DarkMode", REG_DWORD, dword (0)), ERROR_LOCK_VIOLATION);
    const auto waited = std::chrono::steady_clock::now() - start;
    // Only the lower bound is checked: the writer must not give up early, while a busy machine may
    // take longer. The steady clock keeps changes of the system time out of the measurement.
    EXPECT_GE (waited, std::chrono::milliseconds (RegistryStore::lockTimeoutMs));

    // A lock released meanwhile lets the writer through.
    std::thread release ([fd]
    {
        // Closing the only descriptor drops the flock. The delay gives the writer below time to
        // start waiting, and it has to stay well under lockTimeoutMs or that write would time out.
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        ::close (fd);
    });
    EXPECT_EQ (setValue ("SOFTWARE\\Corvane", "DarkMode", REG_DWORD, dword (0)), ERROR_SUCCESS);
    release.join();
    EXPECT_EQ (getValue ("SOFTWARE\\Corvane", "DarkMode").bytes, dword (0));
}

TEST_F (Registry, ALockFileThatCannotBeUsedRefusesTheWriteAndLeavesTheFile)
{
    ASSERT_EQ (setValue ("SOFTWARE\\Corvane", "DarkMode", REG_DWORD, dword (1)), ERROR_SUCCESS);
    const auto bytes = readFile (registryFile());
    const auto lock = registryFile() + ".lock";
    const auto folder = registryFile().substr (0, registryFile().find_last_of ('/'));

    struct Case
    {
        const char* what;
        std::function<void()> make;
    };
    // None of these is a regular file that can be locked. Without the lock a writer could undo
    // another's change, so the store has to refuse and not write unprotected.
    const Case cases[] = {
        { "a folder", [&] { ASSERT_EQ (::mkdir (lock.c_str(), 0755), 0); } },
        { "a pipe", [&] { ASSERT_EQ (::mkfifo (lock.c_str(), 0644), 0); } },
        { "a link into a missing folder", [&] { ASSERT_EQ (::symlink ((folder + "/missing/registry.lock").c_str(), lock.c_str()), 0); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ::unlink (lock.c_str());
        c.make();
        // Tries both a change to an existing value and a new one. The new data differ from what is
        // stored, so a write that got through would alter the file's bytes.
        EXPECT_NE (setValue ("SOFTWARE\\Corvane", "DarkMode", REG_DWORD, dword (0)), ERROR_SUCCESS);
        EXPECT_NE (setValue ("SOFTWARE\\Corvane", "Other", REG_DWORD, dword (3)), ERROR_SUCCESS);
        EXPECT_EQ (readFile (registryFile()), bytes);
        EXPECT_EQ (getValue ("SOFTWARE\\Corvane", "DarkMode").bytes, dword (1));
        ::rmdir (lock.c_str());
        ::unlink (lock.c_str());
    }
    // With the obstacle removed the same write succeeds, so the earlier failures have left no
    // lasting state behind.
    EXPECT_EQ (setValue ("SOFTWARE\\Corvane", "DarkMode", REG_DWORD, dword (0)), ERROR_SUCCESS);
}

TEST_F (Registry, WritersInSeveralThreadsAndProcessesLoseNothing)
{
    // Two threads stand for two plug-in instances of one host process.
    constexpr int perWriter = 200, threads = 2, processes = 2;
    // Each writer uses names of its own, such as thread0_17, so no write replaces another. An
    // update lost between reading and rewriting the file then shows as a missing entry.
    const auto writeMany = [] (const std::string& who)
    {
        for (int i = 0; i < perWriter; ++i)
            if (setValue ("SOFTWARE\\Corvane\\Stress", (who + "_" + std::to_string (i)).c_str(), REG_DWORD, dword ((uint32_t) i)) != ERROR_SUCCESS)
                return false;
        return true;
    };

    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p)
    {
        // The children are forked before the writer threads start: a fork copies only the calling
        // thread, and a mutex held by another one would stay locked in the child. _exit keeps the
        // child from running on into the rest of the test.
        const pid_t pid = ::fork();
        ASSERT_GE (pid, 0);
        if (pid == 0)
            ::_exit (writeMany ("process" + std::to_string (p)) ? 0 : 1);
        children.push_back (pid);
    }
    std::vector<std::thread> writers;
    // One separate bool for each thread, so they can store their results without a lock; the
    // packed bits of a vector<bool> would not allow that.
    std::array<bool, threads> ok {};
    for (int t = 0; t < threads; ++t)
        writers.emplace_back ([&, t] { ok[(size_t) t] = writeMany ("thread" + std::to_string (t)); });
    for (auto& w : writers)
        w.join();
    for (const auto pid : children)
    {
        int status = 0;
        ASSERT_EQ (::waitpid (pid, &status, 0), pid);
        // The child exits with 0 only if all its writes succeeded; one ended by a signal fails the
        // WIFEXITED half.
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    }
    for (const auto o : ok)
        EXPECT_TRUE (o);

    const auto doc = nlohmann::json::parse (readFile (registryFile()));
    const auto& key = doc["HKEY_CURRENT_USER"]["SOFTWARE\\Corvane\\Stress"];
    // 200 values from each of 2 threads and 2 processes make 800.
    EXPECT_EQ (key.size(), (size_t) (perWriter * (threads + processes)));
    // The count alone would not notice wrong data, so the values of one process and one thread are
    // read back as well.
    for (int i = 0; i < perWriter; ++i)
    {
        EXPECT_EQ (getValue ("SOFTWARE\\Corvane\\Stress", ("process1_" + std::to_string (i)).c_str()).bytes, dword ((uint32_t) i));
        EXPECT_EQ (getValue ("SOFTWARE\\Corvane\\Stress", ("thread1_" + std::to_string (i)).c_str()).bytes, dword ((uint32_t) i));
    }
}

// Works on values in memory only and touches no file, so it does without the fixture.
TEST (RegistryStoreForm, EncodeAndDecodeAreInverse)
{
    const std::vector<RegistryStore::Value> values {
        { REG_DWORD, dword (44) }, { REG_SZ, text ("x") }, { REG_SZ, { 0 } }, { REG_EXPAND_SZ, text ("%HOME%") },
        { REG_BINARY, { 1, 2, 3 } }, { REG_SZ, { 'a' } }, { 12345, {} },
    };
    // decode returns an optional, and an empty one is unequal to any value, so a failed decoding
    // fails here as well.
    for (const auto& v : values)
        EXPECT_EQ (RegistryStore::decode (RegistryStore::encode (v)), v) << RegistryStore::encode (v).dump();

    // Each entry breaks one rule: 4294967296 is 2^32, one more than a DWORD holds; "abc" has half
    // a byte too many; data and hex exclude each other; and a type must be a known name or a
    // number that is not negative.
    for (const char* bad : { R"({"type": "REG_DWORD", "data": -1})", R"({"type": "REG_DWORD", "data": 4294967296})",
                             R"({"type": "REG_DWORD", "data": "1"})", R"({"type": "REG_SZ", "data": 1})",
                             R"({"type": "REG_SZ", "hex": "abc"})", R"({"type": "REG_SZ", "hex": "zz"})",
                             R"({"type": "REG_SZ", "data": "a", "hex": "00"})", R"({"type": "REG_WHAT", "hex": ""})",
                             R"({"data": 1})", R"([1])", R"({"type": -4, "hex": ""})" })
        EXPECT_FALSE (RegistryStore::decode (nlohmann::json::parse (bad)).has_value()) << bad;

    // Separators at either end are dropped and doubled ones become one, while the case of the
    // letters is kept.
    EXPECT_EQ (RegistryStore::normaliseKeyPath ("\\SOFTWARE\\\\Corvane\\"), "SOFTWARE\\Corvane");
    EXPECT_EQ (RegistryStore::normaliseKeyPath (""), "");
}
