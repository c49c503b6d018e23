#pragma once

#include <cstdint>

namespace rsqa
{

/** RSQA's meter indices (position 0 unless stated): what the DSP pushes, what the panel
    subscribes to. */
enum MeterIndex : unsigned
{
    CompressorGainReductionMeter = 0, ///< DataPoint: the block's compressor gain reduction (dB)
    HistoryControlsMeter = 1,         ///< no data
    HeldGainReductionMeter = 2,       ///< DataPoint: the lowest compressor gain reduction since the meter reset
    SidechainMeter = 3,               ///< audio of doubles: the sidechain section's filtered signal
    GainDeltaMeter = 4,               ///< DataArray {gain delta (dB), samples} while it is valid
    MakeupDeltaMeter = 5,             ///< DataPoint: gain delta minus the Makeup Gain target
    VUMeter = 6,                      ///< audio of floats chosen by VU Meter Mode
    SoftRuveMeter = 7,                ///< audio of floats, 2 channels: envelopes before and after the clipper; position 1 DataArray {peak before, peak after}
    ReadoutMeter = 8,                 ///< DataArray of the twelve readouts
    SidechainSignalMeter = 9          ///< audio of floats: the sidechain section's filtered signal
};

/** VU Meter Mode's values. */
enum VUMeterModeValue : int
{
    limiterGainReductionMode = 0,
    distortionMode = 1,
    outputLevelMode = 2,
    compressorGainReductionMode = 3
};

/** What a subscriber prepares for one meter key: the payload and its size. */
struct MeterPayload
{
    enum Kind
    {
        none,
        point,
        array,
        floatAudio,
        doubleAudio
    };

    Kind kind = none;
    /** Values of an array, channels of audio. */
    uint32_t channels = 0;
    /** Samples of audio per channel. */
    uint32_t capacity = 0;

    bool operator== (const MeterPayload&) const = default;
};

/** The payload of a meter key for a running DSP. Audio arrives at the DSP's rate in blocks
    of up to its largest block (the host's times the oversampling factor in HQ mode), so
    dspBlockSize must be the DSP's (published to the sketches with the audio parameters):
    a slot sized from the host block would cut HQ blocks in half. channels: the main bus's. */
constexpr MeterPayload meterPayload (unsigned meter, int position, uint32_t dspBlockSize, uint32_t channels) noexcept
{
    using K = MeterPayload::Kind;
    if (position == 1)
        return meter == SoftRuveMeter ? MeterPayload { K::array, 2, 0 } : MeterPayload {};
    if (position != 0)
        return {};
    switch (meter)
    {
        case CompressorGainReductionMeter:
        case HeldGainReductionMeter:
        case MakeupDeltaMeter:
            return { K::point, 1, 0 };
        case SidechainMeter: return { K::doubleAudio, channels, dspBlockSize };
        case GainDeltaMeter: return { K::array, 2, 0 };
        case VUMeter:
        case SidechainSignalMeter:
            return { K::floatAudio, channels, dspBlockSize };
        case SoftRuveMeter: return { K::floatAudio, 2, dspBlockSize };
        case ReadoutMeter: return { K::array, 12, 0 };
        default: return {};
    }
}

} // namespace rsqa
