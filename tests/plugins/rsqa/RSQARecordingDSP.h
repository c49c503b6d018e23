#pragma once

// RSQA's processor around recording DSPs (support/RecordingDSP.h): RSQA's base
// configuration (57 entries, 10 meters, one host meter) that passes its input through and
// records what the wrapper hands it.

#include "plugins/rsqa/RSQAProduct.h"
#include "support/RecordingDSP.h"

#include <memory>

namespace rsqa::test
{

using corvane::test::activeRecorder;
using corvane::test::RecordingDSP;

/** RSQA's processor around recording DSPs (latency per mode, in internal samples). */
inline std::unique_ptr<juce::XQVAudioProcessor> makeRecordingRSQA (int normalLatency = 0, int hqLatency = 0)
{
    return corvane::test::makeRecordingProcessor (product(), normalLatency, hqLatency);
}

} // namespace rsqa::test
