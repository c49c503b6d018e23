#pragma once

#include <atomic>

namespace juce
{

/** What the editor's controls poll of a parameter: whether its value was written since
    they last looked, and the value now and before. Message thread. */
class XQVAudioParameterUI
{
public:
    virtual ~XQVAudioParameterUI() = default;

    /** When the value was written since the last call: clears the flag, writes the current
        normalised value and the normalised value before the change, and returns true.
        Otherwise returns false and writes nothing. */
    virtual bool takeChangedValue (float& current, float& previous) = 0;

    /** The current normalised value. */
    virtual float currentNormalisedValue() const = 0;

protected:
    /** Set by every write of the plain value, also one that keeps it the same. */
    std::atomic<bool> changed { false };
};

} // namespace juce
