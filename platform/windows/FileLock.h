#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace corvane::platform
{
/** Exclusive hold on a file for its writers, in this process and in others: what the
    registry store and the user preset file take from reading a file to replacing it.

    Two locks, taken in this order and released in reverse: an in-process one per lock
    file (file locks alone do not keep apart two plug-in instances of one host process on
    every platform, and threads of one process wait on it without polling), then an
    exclusive file lock on the lock file itself. Waiting writers of other processes take
    turns with one that writes in a loop through "<lock file>.wait".

    A writer waits while others are making progress: the wait fails only when no writer has
    had the lock for the whole patience (a holder that hangs), never merely because the
    machine is slow. A lock file that cannot be opened or locked is no hold: the writer
    must write nothing. The lock file stays behind (empty but for a turn counter).

    Any thread; the hold belongs to the object and ends with it. */
class FileLock
{
public:
    enum class Outcome
    {
        held,
        /** Another writer held the lock for the whole patience without letting go. */
        timedOut,
        /** The lock file could not be made, opened or locked (error() tells why). */
        unavailable
    };

    FileLock (const std::string& lockFile, std::chrono::milliseconds patience);
    ~FileLock();

    Outcome outcome() const noexcept { return result; }
    bool isHeld() const noexcept { return result == Outcome::held; }
    /** The errno of an unavailable lock; 0 otherwise. */
    int error() const noexcept { return errorNumber; }

    FileLock (const FileLock&) = delete;
    FileLock& operator= (const FileLock&) = delete;

    struct Gate;

private:
    std::shared_ptr<Gate> gate;
    int fd = -1;
    Outcome result = Outcome::unavailable;
    int errorNumber = 0;
};
}
