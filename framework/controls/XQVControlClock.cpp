/*
 * Points the two replaceable clock functions at the system wall clock and the standard steady
 * clock, both read in milliseconds.
 */
#include "framework/controls/XQVControlClock.h"

#include <chrono>

namespace juce
{
namespace
{
    int64 wallNow() { return Time::currentTimeMillis(); }

    double steadyNow()
    {
        using namespace std::chrono;
        return duration<double, std::milli> (steady_clock::now().time_since_epoch()).count();
    }
}

int64 (*XQVControlClock::wallMilliseconds)() = wallNow;
double (*XQVControlClock::steadyMilliseconds)() = steadyNow;
}
