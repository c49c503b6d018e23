#pragma once

#include "dsp/library/CVNAbstractDSP.h"
#include "dsp/library/CVNAudioBuffer.h"

#include <cstdint>
#include <vector>

/** How both RSQA products' DSPs take a block into their double-precision work buffer and
    hand it back, so that no state keeps a NaN: a sample that is not finite or lies beyond
    inputLimit is a fault and silence, on the main bus and on the sidechain alike; a block
    whose output still turns non-finite is silent, and the owner resets and sets every
    target afresh, as a new instance would.

    Per block on the audio thread the owner calls beginBlock, load, loadSidechain, its
    processing, then store, and resets itself when store reports a fault. Construction
    allocates. */
class RSQABlockIO
{
public:
    /** The largest input magnitude processed (+60 dBFS). */
    static constexpr float inputLimit = CVNAbstractDSP::inputLimit;

    /** sidechainChannels: the most channels loadSidechain is given. */
    RSQABlockIO (uint32_t blockSize, uint32_t sidechainChannels);

    /** The work buffer's channels for a configuration: the main bus's, at least one. */
    static uint32_t workChannels (const CVNAbstractDSP::HostConfig& config) noexcept;

    /** After a fault every entry is flagged changed, so every target is set afresh. */
    void beginBlock (std::vector<CVNAbstractDSP::ParameterEntry>& entries) noexcept;

    /** Every channel of work from the input (a mono input feeds them all, none gives
        silence), sanitised. n: at most the block size. */
    void load (const CVNAudioBuffer<float>& input, CVNAudioBuffer<double>& work, unsigned n) noexcept;

    /** The sidechain, sanitised like the main input, in a buffer of as many channels as
        it has (at most the constructor's count); valid until the next call. */
    const CVNAudioBuffer<float>& loadSidechain (const CVNAudioBuffer<float>& sidechain, unsigned n) noexcept;

    /** work to the output (output channels beyond work's silent). False when a sample was
        not finite: the output is then silent and the owner must reset. */
    bool store (const CVNAudioBuffer<double>& work, CVNAudioBuffer<float>& output, unsigned n) noexcept;

    /** Blocks whose output was not finite. */
    unsigned getFaultRecoveries() const noexcept { return faultRecoveries; }

private:
    CVNAudioBuffer<float> scratch;
    CVNAudioBuffer<float> sidechainScratch, sidechainView;
    unsigned faultRecoveries = 0;
    bool refreshEntries = false;
};
