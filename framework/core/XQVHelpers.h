#pragma once

#include "framework/core/XQVCPUUsage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace juce
{
namespace XQVHelpers
{

/** A one-shot delayed call: start it with a delay, and the function runs once on the
    message thread. Destroying it cancels a pending call. Message thread. */
struct AsyncFunction : public Timer
{
    explicit AsyncFunction (std::function<void()> fn = {}) : function (std::move (fn)) {}
    ~AsyncFunction() override { stopTimer(); }

    /** Starts the delay; starting it while it is already waiting does nothing. */
    void start (int delayMilliseconds)
    {
        if (! isTimerRunning())
            startTimer (delayMilliseconds);
    }

    void timerCallback() override
    {
        stopTimer();
        if (function)
            function();
    }

    std::function<void()> function;

    JUCE_DECLARE_NON_COPYABLE (AsyncFunction)
};

} // namespace XQVHelpers

/** Whether the calling thread is JUCE's message thread, without the lock that JUCE's own
    test takes: safe on the audio thread, where callbacks such as parameter changes must
    return before they lock anything. Any thread. */
bool isMessageThreadNoLock() noexcept;

/** e^x by power series, for the animation constants. Any thread. NaN gives NaN, -inf
    gives 0 and +inf gives +inf. */
float fastExp (float x) noexcept;

/** The symbol-font text for a unit ("dB", "kHz", "ms" …) in glyph set 1, 2 or the default
    set (any other value); texts that are no unit come back unchanged. */
String iconGlyphText (const String& unit, int glyphSet);

/** Physical pixels per logical pixel of the display showing the component, including the
    transforms of its parents; 0 for a null component, a component without width or one
    that no display holds. Message thread. */
float displayScaleFor (const Component* component);

/** Component::isShowing without asking the window system every time: the component and
    its parents are visible and its window is on the desktop and not minimised, that last
    fact asked of the window at most every 100 ms (JUCE asks the X server on each call,
    a round trip that a frame timer calling it for every control pays thousands of times
    a second). Message thread. */
bool isShowingOnScreen (const Component& component);

/** Hands the keyboard focus back to the enclosing plug-in editor (or drops it when the
    editor will not take it). Nothing happens outside an editor. Message thread. */
void releaseEditorFocus (Component* component);

/** The operating system as a code that compares field by field: the family (JUCE's type
    with its version bits cleared) in the low 32 bits, the version in the high 32 bits. */
uint64_t osVersionCode();

/** The packing of osVersionCode for any JUCE operating-system type value. */
uint64_t packVersionCode (int operatingSystemType) noexcept;

/** The value when it is 0 or more, else nothing (a load of -1 means "not measured"). */
std::optional<float> optionalIfNonNegative (float stored) noexcept;
std::optional<float> optionalIfNonNegative (const XQVCPUUsage& usage) noexcept;

} // namespace juce
