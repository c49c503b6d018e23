#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <optional>

namespace juce
{

/** The host transport of the current block, each field present only when the host gave
    it. The processor nests this as XQVAudioProcessor::HostData and fills it once per
    block on the audio thread. */
struct XQVHostData
{
    std::optional<bool> isPlaying;
    std::optional<double> tempo;
    std::optional<int32_t> frameRate;
    std::optional<double> timeInSeconds;
    std::optional<double> ppqPosition;

    void clear() noexcept { *this = {}; }

    /** The framework's frame-rate code of a host frame rate: 1 to 19 for the base rates
        24, 25, 30, 48, 50, 60, 100 and 120 with their pull-down and drop-frame variants,
        0 for any other rate. Drop frame counts only at 30, 60 and 120. */
    static int32_t frameRateCode (AudioPlayHead::FrameRate rate) noexcept
    {
        const auto pull = rate.isPullDown();
        const auto drop = rate.isDrop();

        switch (rate.getBaseRate())
        {
            case 24:  return pull ? 1 : 2;
            case 25:  return 3;
            case 30:  return pull ? (drop ? 5 : 4) : (drop ? 7 : 6);
            case 48:  return pull ? 8 : 9;
            case 50:  return 10;
            case 60:  return pull ? (drop ? 12 : 11) : (drop ? 14 : 13);
            case 100: return 15;
            case 120: return pull ? (drop ? 17 : 16) : (drop ? 19 : 18);
            default:  return 0;
        }
    }
};

} // namespace juce
