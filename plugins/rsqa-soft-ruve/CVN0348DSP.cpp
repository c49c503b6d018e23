#include "plugins/rsqa-soft-ruve/CVN0348DSP.h"

#include "plugins/rsqa-soft-ruve/RSQASoftRuveConstants.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveConversions.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveMeters.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveParameters.h"
#include "plugins/rsqa/CVNChannelGroup.h"
#include "plugins/rsqa/RSQAFamilyProduct.h"

#include <algorithm>
#include <cmath>

namespace
{
    using namespace rsqasoftruve;
}

CVN0348DSP::CVN0348DSP (const HostConfig& c, unsigned os)
    : CVNAbstractDSP (c, os, parameterStepInfos.data(), numParameters, meterCount,
                      [] (unsigned index, float x) { return rsqasoftruve::roundToStep (index, x, 0); },
                      [] (unsigned index, float x) { return rsqasoftruve::toNormalised (index, x); }),
      hostMeters (configs[0]),
      work (RSQABlockIO::workChannels (c), blockSize),
      emphasis (configs[0], os != 0),
      chain (*this, CVN0347SoftRuveChain::Indices::softRuve),
      outputStage (configs[4], c.channelTypes),
      io (blockSize, uint32_t (std::max (0, c.numSidechainChannels))),
      meterBuffer (RSQABlockIO::workChannels (c), blockSize)
{
    // One value per host meter (the limiter's gain reduction), 0 until processing writes it.
    hostMeterValues.assign (rsqafamily::hostMeterDefinitions.size(), 0.0f);

    // The clipper's look-ahead and in HQ the saturation's converters; the listened emphasis
    // signal is delayed to line up with it (an oversampled instance pads the whole output
    // to whole host samples afterwards).
    const auto latency = chain.getLatency();
    setOwnLatency (int (latency));
    emphasis.setListenDelay (latency);

    chain.assignChannelGroups (buildChannelLinkGroups (c.channelTypes));
}

CVN0348DSP::~CVN0348DSP() = default;

//==============================================================================
void CVN0348DSP::process (const CVNAudioBuffer<float>& input, CVNAudioBuffer<float>& output,
                          const CVNAudioBuffer<float>& sidechain, unsigned n, bool sidechainActive) noexcept
{
    n = std::min (n, blockSize);
    if (n == 0)
        return;
    io.beginBlock (parameters);
    io.load (input, work, n);
    emphasis.setNonRealtime (nonRealtime);

    blockSidechain = &io.loadSidechain (sidechain, n);
    blockSidechainActive = sidechainActive;
    chain.processSoftRuveChain (work, n, this);
    blockSidechain = &noSidechain;

    // Emphasis Listen: the detector, delayed like the audio, replaces it.
    emphasis.process (work, n);

    // VU Meter Mode 0 and 2 (the section pushes mode 1 itself).
    chain.pushVUFeed (work, n);

    // A fault inside leaves this block silent and every state starts afresh.
    if (! io.store (work, output, n))
        reset();

    // There is no compressor: its share of the host's meter stays 0.
    hostMeters.limiterGainReduction = chain.getLimiterGainReduction();
    hostMeterValues[0] = CVN0347DSP::hostMeterValueFor (hostMeters.limiterGainReduction, hostMeters.compressorGainReduction);
}

void CVN0348DSP::updateDetectorParameters() noexcept
{
    emphasis.updateParameters (parameters);
}

void CVN0348DSP::makeDetector (const CVNAudioBuffer<double>& m, CVNAudioBuffer<double>& l, unsigned n) noexcept
{
    // F: the input-gained signal, or the blend towards the sidechain; then the low band's
    // high-pass ladder, the high band's low-pass ladder, the tilt, the trim and the link
    // gains. It drives the saturation and the clipper and is what Emphasis Listen plays.
    emphasis.beginBlock (m, *blockSidechain, emphasis.isExternalSelected (parameters, blockSidechainActive), n);
    emphasis.filter (n);
    auto& f = emphasis.getDetector();
    chain.applyLinkSideGains (f, n);
    if (metering.value)
    {
        meterBuffer.copyFrom (f, n);
        meters->push (EmphasisMeter, 0, meterBuffer, n);
    }
    l.copyFrom (f, n);
}

//==============================================================================
void CVN0348DSP::updateCeiling() noexcept
{
    if (! (changed (SoftRuveLimiterBrickwall) || changed (SoftRuveMix) || changed (SoftRuveLimiterOnOff) || changed (EmphasisListen)))
        return;
    // Only where the section limits does the output stay under the ceiling.
    outputStage.setCeilingOn (value (SoftRuveLimiterOnOff) == 1.0f && value (EmphasisListen) == 0.0f
                              && (value (SoftRuveLimiterBrickwall) == 1.0f || value (SoftRuveMix) == 100.0f));
}

void CVN0348DSP::postProcess (CVNAudioBuffer<float>& output, unsigned n) noexcept
{
    updateCeiling();
    outputStage.processAfter (chain, output, n, oversampling, metering.value ? meters.get() : nullptr, ReadoutMeter);
}

//==============================================================================
void CVN0348DSP::reset() noexcept
{
    CVNAbstractDSP::reset();
    chain.reset();
}

void CVN0348DSP::resetMeters() noexcept
{
    chain.resetMeters();
    outputStage.resetMeters();
}
