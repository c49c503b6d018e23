#pragma once

// RSQA Soft Ruve's processor around recording DSPs (support/RecordingDSP.h): its base
// configuration (40 entries, 4 meters, one host meter) passing its input through and
// recording what the wrapper hands it.

#include "plugins/rsqa-soft-ruve/RSQASoftRuveProduct.h"
#include "support/RecordingDSP.h"

#include <memory>

namespace rsqasoftruve::test
{

using corvane::test::activeRecorder;
using corvane::test::RecordingDSP;

inline std::unique_ptr<juce::XQVAudioProcessor> makeRecordingSoftRuve (int normalLatency = 0, int hqLatency = 0)
{
    return corvane::test::makeRecordingProcessor (product(), normalLatency, hqLatency);
}

} // namespace rsqasoftruve::test
