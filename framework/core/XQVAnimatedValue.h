#pragma once

#include "framework/core/XQVSignals.h"

#include <atomic>
#include <cstdint>
#include <vector>

/** One hover, press or highlight animation: a level that ramps to 1 frame by frame.

    Painters keep vectors of them; the message thread restarts a value, the render thread
    advances it once per drawn frame, so the shared fields are atomics. */
struct XQVAnimatedValue
{
    XQVAnimatedValue();
    XQVAnimatedValue (const XQVAnimatedValue& other);
    XQVAnimatedValue& operator= (const XQVAnimatedValue& other);

    /** Milliseconds for a whole ramp; recomputes the step and the decay factor when the
        time changes. */
    void setDecayTime (float milliseconds);

    /** One drawn frame (render thread). */
    void advance();

    /** For the owner's listeners. */
    XQVSignals::Signal<void()> changed;

    std::atomic<bool> active { false };
    std::atomic<float> level { 1.0f };
    std::atomic<float> decayTime { 0.0f };
    std::atomic<float> increment { 0.0f };
    std::atomic<float> endRatio { 0.0f };

    /** A restart jumps to the end level instead of ramping from 0. */
    bool jumpNext = true;
    bool glideEnabled = true;

    float frameRate = 60.0f;

    /** Per-frame factor of an exponential decay that reaches endRatio after decayTime. */
    std::atomic<float> frameFactor { 0.0f };

    int32_t repeats = 0;
    int32_t repeatStep = 1;

    /** Jump to the end and finish at the next frame. */
    std::atomic<bool> skipRequest { false };
    int32_t counter = 0;

    /** Taken over by active when a run completes (so a restarted value stays active for one
        more frame). */
    std::atomic<bool> pending { false };
    std::atomic<bool> finished { false };

    static constexpr float defaultDecayTime = 150.0f;
};

/** n values at rest. */
std::vector<XQVAnimatedValue> makeAnimatedValues (int n);

/** Starts value i again; throws std::out_of_range for an index past the end. */
void restartAnimatedValue (std::vector<XQVAnimatedValue>& values, size_t index);

/** Message thread, once per editor frame: when the value finished a run since the
    last call, emits its changed signal and returns true. Either way the value's
    first run and its restart are taken as seen: later restarts ramp from 0
    instead of jumping to the end, and a run ends once when it reaches its end. */
bool acknowledgeAnimatedValue (XQVAnimatedValue& value);
