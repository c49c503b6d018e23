/*
 * Runs a linear ramp from 0 to 1 in equal steps per frame and passes its end from the drawing side
 * to the message thread. restartAnimatedValue sets active and pending, advance moves the level and
 * raises finished at the end, and acknowledgeAnimatedValue takes finished and emits the signal.
 */
#include "framework/core/XQVAnimatedValue.h"

#include "framework/core/XQVHelpers.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

XQVAnimatedValue::XQVAnimatedValue()
{
    // Needed before setDecayTime, which derives frameFactor from it. At 60 frames per second the
    // default 150 ms gives a step of 1 / 9, so a ramp takes about nine frames.
    endRatio = juce::fastExp (-5.0f);
    setDecayTime (defaultDecayTime);
}

XQVAnimatedValue::XQVAnimatedValue (const XQVAnimatedValue& other)
{
    *this = other;
}

XQVAnimatedValue& XQVAnimatedValue::operator= (const XQVAnimatedValue& other)
{
    // The signal's connections stay with their own value.
    active = other.active.load();
    level = other.level.load();
    decayTime = other.decayTime.load();
    increment = other.increment.load();
    endRatio = other.endRatio.load();
    jumpNext = other.jumpNext;
    glideEnabled = other.glideEnabled;
    frameRate = other.frameRate;
    frameFactor = other.frameFactor.load();
    repeats = other.repeats;
    repeatStep = other.repeatStep;
    skipRequest = other.skipRequest.load();
    counter = other.counter;
    pending = other.pending.load();
    finished = other.finished.load();
    return *this;
}

void XQVAnimatedValue::setDecayTime (float milliseconds)
{
    // The negated comparison turns away NaN along with zero and negative times, which would break
    // the division below.
    if (milliseconds == decayTime.load() || ! (milliseconds > 0.0f))
        return;

    decayTime = milliseconds;
    const auto step = 1.0f / (milliseconds * 0.001f * frameRate);
    increment = step;
    frameFactor = std::pow (endRatio.load(), step);
}

void XQVAnimatedValue::advance()
{
    if (! active.load())
        return;

    if (level.load() != 1.0f)
    {
        if (skipRequest.load())
            level = 1.0f;
        else
            level = std::min (level.load() + increment.load(), 1.0f);
    }

    // The exact comparison works because the step above is capped at 1.
    if (level.load() == 1.0f)
    {
        // With repeats at 2 and a repeatStep of 1 the ramp runs three times: the counter goes 0,
        // 1, 2 and the third end finishes it. A skip request drops the remaining repeats.
        if (counter < repeats && ! skipRequest.load())
        {
            counter += repeatStep;
            level = 0.0f;
        }
        else
        {
            active = pending.exchange (false);
            counter = 0;
            finished = true;
            skipRequest = false;
        }
    }
}

std::vector<XQVAnimatedValue> makeAnimatedValues (int n)
{
    // A negative count gives an empty vector.
    return std::vector<XQVAnimatedValue> (static_cast<size_t> (std::max (n, 0)));
}

void restartAnimatedValue (std::vector<XQVAnimatedValue>& values, size_t index)
{
    auto& value = values.at (index);
    value.active = true;
    value.pending = true;
    value.level = (value.jumpNext || ! value.glideEnabled) ? 1.0f : 0.0f;
}

bool acknowledgeAnimatedValue (XQVAnimatedValue& value)
{
    value.jumpNext = false;
    value.pending = false;
    // The exchange reports each raised flag once, even when advance sets it again at the same
    // moment.
    if (! value.finished.exchange (false))
        return false;
    value.changed.emit();
    return true;
}
