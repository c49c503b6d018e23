#pragma once

#include <juce_events/juce_events.h>

#include <chrono>
#include <functional>

namespace juce
{
// JUCE's own dispatch step (its message loop calls it); modal loops are off in this build.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace corvane::test
{

/** Runs the message loop until the condition holds or the time is up; returns the
    condition's final value. Message thread only. The wait ends with the condition: the
    default limit is generous for a machine loaded with other tests. */
inline bool pumpMessagesUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::milliseconds (20000))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return condition();
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

/** Runs the message loop for a while. */
inline void pumpMessagesFor (std::chrono::milliseconds duration)
{
    pumpMessagesUntil ([] { return false; }, duration);
}

} // namespace corvane::test
