#pragma once

#include "dsp/library/CVNAudioBaseM.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNEasingFloat.h"
#include "plugins/rsqa/CVNChannelGroup.h"

#include <memory>
#include <utility>
#include <vector>

/** Couples the detector envelopes of the channels of a bus: each of four stages (LFE,
    left/right pairs, centre, front/back) forms a linked candidate, every channel taking the
    loudest of the channels it is linked with, and mixes it in by its amount (0 leaves the
    channels independent, 1 links them fully).

    Built empty (no lists, amounts 0): every stage is skipped until setChannelGroups gives it
    the bus's channel records. For a single LFE or centre channel it also holds a trim ramp
    (24 dB in 150 ms, in dB, read as a gain), which the compressor applies to that channel.

    Construction and setChannelGroups allocate; process runs on the audio thread without
    allocation. */
template <typename T>
class CVNSidechainLink : public CVNAudioBaseM
{
public:
    explicit CVNSidechainLink (const CVNAudioBaseM::Config& config);
    ~CVNSidechainLink() override = default;

    void reset() noexcept override {}

    /** Set-up: the lists from the records of the bus's channels, in channel order; the trim
        ramps are rebuilt for a single LFE or centre channel. */
    void setChannelGroups (const std::vector<CVNChannelGroup>& records);

    /** Links n <= maxBlockSize samples of every channel in place. */
    void process (CVNAudioBuffer<T>& envelopes, unsigned n) noexcept;

    /** Link amounts, 0 to 1. */
    T lfeAmount = 0, centreAmount = 0, pairAmount = 0, frontBackAmount = 0;

    const std::vector<unsigned>& getLfeChannels() const noexcept { return lfe; }
    const std::vector<unsigned>& getCentreChannels() const noexcept { return centre; }
    const std::vector<std::pair<unsigned, unsigned>>& getPairs() const noexcept { return pairs; }
    const std::vector<unsigned>& getLeftSide() const noexcept { return leftSide; }
    const std::vector<unsigned>& getRightSide() const noexcept { return rightSide; }
    /** The trim ramps (null unless the bus has exactly one such channel). */
    CVNEasingFloat<T>* getLfeTrim() noexcept { return lfeTrim.get(); }
    CVNEasingFloat<T>* getCentreTrim() noexcept { return centreTrim.get(); }

    CVNSidechainLink (const CVNSidechainLink&) = delete;
    CVNSidechainLink& operator= (const CVNSidechainLink&) = delete;

private:
    std::unique_ptr<CVNEasingFloat<T>> makeTrim() const;
    /** q = amount r + (1 - amount) q for every channel. */
    void mix (T amount, unsigned n) noexcept;

    CVNAudioBaseM::Config config;
    unsigned channels;
    std::vector<CVNChannelGroup> records;
    CVNAudioBuffer<T> candidate, working;
    std::unique_ptr<CVNEasingFloat<T>> lfeTrim, centreTrim;
    std::vector<unsigned> lfe, centre;
    std::vector<std::pair<unsigned, unsigned>> pairs;
    std::vector<unsigned> leftSide, rightSide;
};
