#pragma once

#include "plugins/rsqa/CVN0347Sidechain.h"

/** RSQA Soft Ruve's emphasis filter: RSQA's sidechain filter section over the Emphasis…
    parameters. The top level feeds the clipper's detector from its detector buffer and,
    after the soft-clip chain, mixes it in for listening (process). */
class CVN0348Sidechain : public CVN0347Sidechain
{
public:
    CVN0348Sidechain (const CVNAudioBaseM::Config& config, bool oversampled)
        : CVN0347Sidechain (config, oversampled, softRuveIndices)
    {
    }

    /** The listen stage on the top level's work buffer (mixListen). */
    void process (CVNAudioBuffer<double>& output, unsigned n) noexcept { mixListen (output, n); }
};
