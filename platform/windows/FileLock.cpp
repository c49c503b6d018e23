#include "platform/windows/FileLock.h"

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::platform
{
/** The in-process side of one lock file. */
struct FileLock::Gate
{
    std::mutex mutex;
    std::condition_variable released;
    bool held = false;
    /** Counts every hold taken, so that a waiter can tell a busy gate from a stuck one. */
    uint64_t turns = 0;
};

namespace
{
    using Clock = std::chrono::steady_clock;

    /** One gate per lock file (by device and inode, however the path is spelt) while
        anyone holds or waits for it. */
    std::shared_ptr<FileLock::Gate> gateFor (dev_t device, ino_t inode)
    {
        static std::mutex gatesMutex;
        static std::map<std::pair<dev_t, ino_t>, std::weak_ptr<FileLock::Gate>> gates;

        const std::lock_guard<std::mutex> lock (gatesMutex);
        for (auto it = gates.begin(); it != gates.end();)
            it = it->second.expired() ? gates.erase (it) : std::next (it);

        auto& entry = gates[{ device, inode }];
        auto gate = entry.lock();
        if (gate == nullptr)
        {
            gate = std::make_shared<FileLock::Gate>();
            entry = gate;
        }
        return gate;
    }

    bool enterGate (FileLock::Gate& gate, std::chrono::milliseconds patience)
    {
        std::unique_lock<std::mutex> lock (gate.mutex);
        auto seen = gate.turns;
        auto deadline = Clock::now() + patience;
        while (gate.held)
        {
            if (gate.released.wait_until (lock, deadline) != std::cv_status::timeout || ! gate.held)
                continue;
            if (gate.turns == seen)
                return false;
            seen = gate.turns;
            deadline = Clock::now() + patience;
        }
        gate.held = true;
        ++gate.turns;
        return true;
    }

    void leaveGate (FileLock::Gate& gate)
    {
        {
            const std::lock_guard<std::mutex> lock (gate.mutex);
            gate.held = false;
        }
        gate.released.notify_all();
    }

    // The turn counter in the lock file: every holder of any process adds one, so a
    // waiting process sees whether the lock changes hands.
    uint64_t readTurns (int fd) noexcept
    {
        uint64_t turns = 0;
        if (::pread (fd, &turns, sizeof turns, 0) != (ssize_t) sizeof turns)
            return 0;
        return turns;
    }

    void takeTurn (int fd) noexcept
    {
        const auto turns = readTurns (fd) + 1;
        // A counter that cannot be written only makes others' waits shorter.
        [[maybe_unused]] const auto written = ::pwrite (fd, &turns, sizeof turns, 0);
    }

    struct Closer
    {
        int fd;
        ~Closer() { if (fd >= 0) ::close (fd); }
    };
}

FileLock::FileLock (const std::string& lockFile, std::chrono::milliseconds patience)
{
    // Non-blocking, so that a special file put in its place cannot stall the open.
    fd = ::open (lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0)
    {
        errorNumber = errno;
        return;
    }
    struct stat st {};
    if (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode))
    {
        errorNumber = S_ISREG (st.st_mode) ? errno : EINVAL;
        ::close (std::exchange (fd, -1));
        return;
    }

    auto waitingFor = gateFor (st.st_dev, st.st_ino);
    if (! enterGate (*waitingFor, patience))
    {
        ::close (std::exchange (fd, -1));
        result = Outcome::timedOut;
        return;
    }

    const auto giveUp = [&] (Outcome outcome, int error)
    {
        ::close (std::exchange (fd, -1));
        leaveGate (*waitingFor);
        result = outcome;
        errorNumber = error;
    };

    // Waiters hold a shared lock on the wait file while they poll. A writer that finds
    // someone waiting polls beside them instead of taking the lock again at once: without
    // it, a process writing in a loop would keep another out. Where the file cannot be
    // made (a folder made read-only since), the writer just polls.
    const int waitFd = ::open ((lockFile + ".wait").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    const Closer waitCloser { waitFd };

    const bool othersWait = waitFd >= 0 && ::flock (waitFd, LOCK_EX | LOCK_NB) != 0;
    if (waitFd >= 0 && ! othersWait)
        ::flock (waitFd, LOCK_UN);

    if (othersWait || ::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        if (waitFd >= 0)
            ::flock (waitFd, LOCK_SH);
        auto seen = readTurns (fd);
        auto deadline = Clock::now() + patience;
        while (::flock (fd, LOCK_EX | LOCK_NB) != 0)
        {
            if (errno != EWOULDBLOCK && errno != EINTR)
            {
                giveUp (Outcome::unavailable, errno);
                return;
            }
            const auto now = Clock::now();
            if (const auto turns = readTurns (fd); turns != seen)
            {
                seen = turns;
                deadline = now + patience;
            }
            else if (now >= deadline)
            {
                giveUp (Outcome::timedOut, 0);
                return;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        if (waitFd >= 0)
            ::flock (waitFd, LOCK_UN);
    }

    takeTurn (fd);
    gate = std::move (waitingFor);
    result = Outcome::held;
}

FileLock::~FileLock()
{
    // Closing ends the file lock; only then may this process's next writer go.
    if (fd >= 0)
        ::close (fd);
    if (gate != nullptr)
        leaveGate (*gate);
}
}
