// The writers' lock of a file: held against threads of this process and against other
// processes, given up on a holder that does not let go, and no hold at all where the lock
// file cannot be used.

#include "platform/windows/FileLock.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using corvane::platform::FileLock;
using namespace std::chrono_literals;

namespace
{
// Only builds the path: nothing is created at file.lock here, so each test decides what stands
// there before a FileLock meets it.
std::string lockPathIn (const char* name)
{
    return corvane::test::makeTempFolder (name).getChildFile ("file.lock").getFullPathName().toStdString();
}
} // namespace

TEST (FileLock, ALockFileThatCannotBeUsedIsNoHold)
{
    struct Case
    {
        const char* what;
        std::function<void (const std::string&)> make;
    };
    // The link's target lies in a folder that does not exist, so even an open that may create
    // files fails. The last entry's make is empty because a const path cannot be lengthened there;
    // the loop sets that case up itself.
    const Case cases[] = {
        { "a folder", [] (const std::string& p) { ASSERT_EQ (::mkdir (p.c_str(), 0755), 0); } },
        { "a pipe", [] (const std::string& p) { ASSERT_EQ (::mkfifo (p.c_str(), 0644), 0); } },
        { "a link into a missing folder", [] (const std::string& p) { ASSERT_EQ (::symlink ((p + ".missing/x").c_str(), p.c_str()), 0); } },
        { "a path through a file", [] (const std::string&) {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto path = lockPathIn ("file-lock-unusable");
        // The regular file made here stands where a folder is needed once "/below" is added, so no
        // lock file can be opened under it.
        if (std::string (c.what) == "a path through a file")
        {
            ASSERT_EQ (::close (::creat (path.c_str(), 0644)), 0);
            path += "/below";
        }
        else
        {
            c.make (path);
        }
        const FileLock lock (path, 50ms);
        EXPECT_FALSE (lock.isHeld());
        EXPECT_EQ (lock.outcome(), FileLock::Outcome::unavailable);
        EXPECT_NE (lock.error(), 0);
    }
}

TEST (FileLock, AHolderInThisProcessKeepsAnotherOutUntilItLetsGo)
{
    const auto path = lockPathIn ("file-lock-thread");
    // Held through a pointer so that reset() can let go in the middle of the test.
    auto first = std::make_unique<FileLock> (path, 1000ms);
    ASSERT_TRUE (first->isHeld());

    // The same file under another spelling is the same lock.
    const auto folder = path.substr (0, path.find_last_of ('/'));
    FileLock stuck (folder + "/./file.lock", 100ms);
    // Timed out, not unavailable: the lock file itself is usable, it is merely held by first.
    EXPECT_EQ (stuck.outcome(), FileLock::Outcome::timedOut);

    std::atomic<bool> got { false };
    // The reset may run before or after this thread tries the lock, and both orders must succeed;
    // 60 s is a ceiling, not a delay. The temporary FileLock dies with its statement, so the lock
    // is free again once join returns.
    std::thread waiter ([&] { got = FileLock (path, 60000ms).isHeld(); });
    first.reset();
    waiter.join();
    EXPECT_TRUE (got.load());
    EXPECT_TRUE (FileLock (path, 100ms).isHeld());
}

TEST (FileLock, AHolderInAnotherProcessKeepsThisOneOutUntilItLetsGo)
{
    const auto path = lockPathIn ("file-lock-process");
    // The pipes put the two processes in order: the child sends 'h' once it holds the lock, then
    // keeps it until the parent sends a byte.
    int toChild[2], toParent[2];
    ASSERT_EQ (::pipe (toChild), 0);
    ASSERT_EQ (::pipe (toParent), 0);
    const pid_t pid = ::fork();
    ASSERT_GE (pid, 0);
    if (pid == 0)
    {
        // _exit runs no destructors, so this hold ends with the process, not through ~FileLock.
        const FileLock lock (path, 10000ms);
        char c = lock.isHeld() ? 'h' : 'n';
        [[maybe_unused]] auto w = ::write (toParent[1], &c, 1);
        [[maybe_unused]] auto r = ::read (toChild[0], &c, 1);
        ::_exit (0);
    }
    char c = 0;
    // Blocks until the child has reported, so the timeout check below cannot run ahead of the
    // child's hold.
    ASSERT_EQ (::read (toParent[0], &c, 1), 1);
    ASSERT_EQ (c, 'h');

    EXPECT_EQ (FileLock (path, 100ms).outcome(), FileLock::Outcome::timedOut);

    std::atomic<bool> got { false };
    std::thread waiter ([&] { got = FileLock (path, 60000ms).isHeld(); });
    ASSERT_EQ (::write (toChild[1], "x", 1), 1);
    waiter.join();
    int status = 0;
    ASSERT_EQ (::waitpid (pid, &status, 0), pid);
    EXPECT_TRUE (got.load());
    for (const int fd : { toChild[0], toChild[1], toParent[0], toParent[1] })
        ::close (fd);
}
