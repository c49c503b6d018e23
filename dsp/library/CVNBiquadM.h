#pragma once

#include "dsp/library/CVNAudioBaseM.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNBiquad.h"
#include "dsp/library/CVNBiquadSpec.h"
#include "dsp/library/CVNResettable.h"

#include <memory>
#include <vector>

/** One CVNBiquad per channel, all with the same design. The channel filters register
    with the resetter themselves (the bank does not).

    Construction allocates; setFilter, process and reset run on the audio thread. */
template <typename T>
class CVNBiquadM : public CVNResettable
{
public:
    /** Channels from the configuration, each with maxSections sections. */
    CVNBiquadM (const CVNAudioBaseM::Config& config, unsigned maxSections, bool crossfading);
    CVNBiquadM (int channels, unsigned maxSections, unsigned maxBlockSize, double sampleRate, bool crossfading);
    CVNBiquadM (int channels, unsigned maxSections, unsigned maxBlockSize, double sampleRate, bool crossfading,
                std::shared_ptr<CVNResetter> resetter);

    /** Float banks: one section per channel, no crossfading, not registered. */
    CVNBiquadM (int channels, unsigned maxBlockSize, double sampleRate);

    ~CVNBiquadM() override = default;

    /** Channel 0 designs; every other channel takes channel 0's coefficients. */
    void setFilter (double frequency, double gainDb, double q, double order, int type) noexcept;

    /** Loads a filter description: channel 0 is cleared and designs the rows in order,
        each appended to the cascade (type 13 adds nothing); every other channel takes
        channel 0's coefficients. The next process call loads them (crossfading banks
        fade over the ramp time). A description needing more sections than the capacity
        is cut before the first row that does not fit: returns false then (set-up code
        sizes the capacity for its largest description). */
    bool setSections (const CVNBiquadSpec* rows, size_t count) noexcept;
    bool setSections (const std::vector<CVNBiquadSpec>& rows) noexcept { return setSections (rows.data(), rows.size()); }

    /** Every channel: all sections unity, none active. */
    void setUnity() noexcept;

    /** Every channel: section index = (b0, b1, b2, a1, a2) / a0, and all sections of the
        capacity active (b = {b0, b1, b2}, a = {a0, a1, a2}). false, changing nothing, for an
        index beyond the capacity. */
    bool setSection (const double* b, const double* a, unsigned index) noexcept;

    /** Channel i filters buffer channel i in place (channels beyond either count are left). */
    void process (CVNAudioBuffer<T>& buffer, unsigned n) noexcept;

    /** Crossfading banks only: a full coefficient fade takes ms (0: changes switch at once). */
    void setRampTime (double ms) noexcept;

    void reset() noexcept override;

    /** Every channel idle over n samples of silence (CVNBiquad::isIdle). */
    bool isIdle (unsigned n) const noexcept
    {
        for (const auto& f : filters)
            if (! f->isIdle (n))
                return false;
        return true;
    }

    CVNBiquad<T>& getChannel (int i) noexcept { return *filters[size_t (i)]; }
    int getNumChannels() const noexcept { return numChannels; }

private:
    std::vector<std::unique_ptr<CVNBiquad<T>>> filters;
    int numChannels;
};
