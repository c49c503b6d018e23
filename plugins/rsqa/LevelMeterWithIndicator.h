#pragma once

#include "framework/drawing/CVNLevelMeter.h"
#include "plugins/rsqa/CVNLevelIndicator.h"

#include <memory>

class MeterData;

/** Feeds a bar meter and an indicator beside the same control from one stream of audio
    blocks (RSQA: the sidechain signal beside Threshold): the block's peak in dB, held in
    the meter's range, becomes the meter's target and the indicator's value for the
    block's length. The panel binds onMeterData by plain pointer and keeps the record as
    long as the subscription. Render thread. */
struct LevelMeterWithIndicator
{
    LevelMeterWithIndicator (std::shared_ptr<CVNLevelMeter> meter, std::shared_ptr<CVNLevelIndicator> indicator);

    /** The listener of a CVNAudioBufferMeter<double>; anything else, an empty block or
        one with an infinite sample is ignored (NaN samples do not count). */
    void onMeterData (const MeterData& data) noexcept;

    std::shared_ptr<CVNLevelMeter> meter;
    std::shared_ptr<CVNLevelIndicator> indicator;
};
