#pragma once

#include "plugins/rsqa/RSQAMeters.h"

#include <cstdint>

namespace rsqasoftruve
{

/** RSQA Soft Ruve's meter indices (position 0 unless stated): what the DSP pushes, what the
    panel subscribes to. */
enum MeterIndex : unsigned
{
    SoftRuveMeter = 0,  ///< audio of floats, 2 channels: envelopes before and after the clipper; position 1 DataArray {peak before, peak after}
    ReadoutMeter = 1,   ///< DataArray of the twelve readouts
    VUMeter = 2,        ///< audio of floats chosen by VU Meter Mode (0 limiter gain, 1 distortion, 2 output level)
    EmphasisMeter = 3   ///< audio of floats: the emphasis detector signal
};

/** The payload of a meter key for a running DSP. Audio arrives at the DSP's rate in blocks
    of up to its largest block (the host's times the oversampling factor in HQ mode), so
    dspBlockSize must be the DSP's: a slot sized from the host block would cut HQ blocks in
    half. channels: the main bus's. */
constexpr rsqa::MeterPayload meterPayload (unsigned meter, int position, uint32_t dspBlockSize, uint32_t channels) noexcept
{
    using K = rsqa::MeterPayload::Kind;
    if (position == 1)
        return meter == SoftRuveMeter ? rsqa::MeterPayload { K::array, 2, 0 } : rsqa::MeterPayload {};
    if (position != 0)
        return {};
    switch (meter)
    {
        case SoftRuveMeter: return { K::floatAudio, 2, dspBlockSize };
        case ReadoutMeter: return { K::array, 12, 0 };
        case VUMeter:
        case EmphasisMeter:
            return { K::floatAudio, channels, dspBlockSize };
        default: return {};
    }
}

} // namespace rsqasoftruve
