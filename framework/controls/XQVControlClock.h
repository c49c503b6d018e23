#pragma once

#include <juce_core/juce_core.h>

namespace juce
{
/** The clocks the parameter controls read: wall-clock milliseconds (key presses and
    releases, tap-tempo key taps, the time a click gave the focus) and steady
    milliseconds (the pause that applies a typed choice number). Mouse times come from
    the events themselves. Tests point these at clocks of their own. Message thread. */
struct XQVControlClock
{
    static int64 (*wallMilliseconds)();
    static double (*steadyMilliseconds)();
};
}
