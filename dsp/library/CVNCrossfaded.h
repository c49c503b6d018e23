#pragma once

#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNSwitcheroo.h"

#include <algorithm>

/** A CVNSwitcheroo that mixes whole buffers: first is the output for the current state,
    second the output for the pending one. The DSP wrapper's bypass uses
    CVNCrossfaded<float, bool> (true = processed); the delay lines fade continuous values
    (double, equal power) and modes (unsigned, linear). */
template <typename T, typename S>
class CVNCrossfaded : public CVNSwitcheroo<T, S>
{
public:
    using CVNSwitcheroo<T, S>::CVNSwitcheroo;

    /** dst = the mix of first and second for every channel of second (only while a fade is
        active; otherwise the owner outputs the current state's signal directly). dst may be
        first or second. */
    void process (const CVNAudioBuffer<T>& first, const CVNAudioBuffer<T>& second, CVNAudioBuffer<T>& dst, unsigned n) noexcept
    {
        const uint32_t channels = std::min ({ first.getNumChannels(), second.getNumChannels(), dst.getNumChannels() });
        for (uint32_t c = 0; c < channels; ++c)
        {
            if (this->law == CVNSwitcheroo<T, S>::equalPower)
                this->weight.crossfadeEqualPower (this->scratch.data(), second.getChannel (c), first.getChannel (c), dst.getChannel (c), n);
            else
                this->weight.crossfade (second.getChannel (c), first.getChannel (c), dst.getChannel (c), n);
        }
    }
};
