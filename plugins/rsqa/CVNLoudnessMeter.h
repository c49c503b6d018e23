#pragma once

#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNBiquadM.h"

#include <array>
#include <map>
#include <utility>
#include <vector>

/** Loudness of a multichannel signal after ITU-R BS.1770-4 and EBU R 128: K-weighting,
    channel weights by channel type, 400 ms momentary blocks and 3 s short-term windows on
    a 100 ms grid, the integrated loudness gated at -70 LUFS and -10 LU, the loudness range
    of EBU Tech 3342 (short-term values gated at -70 LUFS and -20 LU, 95th minus 10th
    percentile) and the maxima of momentary and short-term loudness.

    The gated values live in bounded histograms of 0.1 LU bins from -70 LUFS (a count, an
    energy sum and for the range a loudness sum per bin), so the integrated loudness and the
    range cover everything since the last reset at a cost per 100 ms that does not grow
    with the time measured; a gate falls inside one bin, which is kept or dropped whole.

    The products' output stage owns one at the host rate and reads the readouts after each
    block. Construction allocates; process, readout and reset run on the audio thread
    without allocation; statistics() builds a map (not for the audio thread). */
class CVNLoudnessMeter
{
public:
    /** Measurement numbers a request lists (all: every one). */
    enum Measurement : int
    {
        integratedRelative = 0, ///< integrated loudness + 23 (LU relative to -23 LUFS)
        integrated = 1,         ///< LUFS
        momentary = 2,          ///< LUFS, the last 400 ms block
        maximumMomentary = 3,   ///< LUFS, since the reset
        shortTerm = 4,          ///< LUFS, the last 3 s
        maximumShortTerm = 5,   ///< LUFS, since the reset
        loudnessRange = 6,      ///< LU
        all = 7
    };

    struct Readout
    {
        float value = 0.0f;
        bool valid = false;
        bool operator== (const Readout&) const = default;
    };

    /** channelTypes: the bus's channel type numbers (the host configuration's), which set
        the channel weights; channels without one weigh 1. Throws std::invalid_argument
        "CVNLoudnessMeter: ..." for no channels or a rate below 1 kHz. */
    CVNLoudnessMeter (unsigned channels, unsigned blockSize, double sampleRate, const std::vector<int>& measurements,
                      const std::vector<int>& channelTypes = {});

    /** n samples of the buffer's first channels (n = 0 does nothing; longer than the block
        size is taken in pieces). */
    void process (const CVNAudioBuffer<double>& buffer, unsigned n) noexcept;

    /** A requested measurement rounded to 0.1 (invalid, value 0, before there is one or
        for a number not requested). */
    Readout readout (int number) const noexcept;

    /** Every requested measurement by number. Allocates. */
    std::map<int, std::pair<float, bool>> statistics() const;

    /** Everything measured is forgotten; every readout invalid until audio arrives. */
    void reset() noexcept;

    /** BS.1770-4's weight of a channel type: 0 for the LFE channels, 1.41 for the
        surrounds within 60 to 120 degrees of the front at ear level, 1 otherwise. */
    static float channelWeight (int channelType) noexcept;

    const std::vector<float>& getWeights() const noexcept { return weights; }
    unsigned getHop() const noexcept { return hop; }
    unsigned getMomentaryLength() const noexcept { return momentaryLength; }
    unsigned getShortTermLength() const noexcept { return shortTermLength; }
    bool isRequested (int number) const noexcept { return number >= 0 && number < 7 && requested[size_t (number)]; }

    /** The gates and bins of the histograms. */
    static constexpr double absoluteGate = -70.0;
    static constexpr double binWidth = 0.1;
    static constexpr unsigned numBins = 1000; ///< -70 to +30 LUFS; louder values share the top bin

    CVNLoudnessMeter (const CVNLoudnessMeter&) = delete;
    CVNLoudnessMeter& operator= (const CVNLoudnessMeter&) = delete;

private:
    struct Slot
    {
        double value = 0.0;
        bool valid = false;
    };

    /** Gated values by loudness: count, energy sum and loudness sum per bin. */
    struct Histogram
    {
        std::vector<double> count, energy, loudness;
        double totalCount = 0.0, totalEnergy = 0.0;

        Histogram();
        void add (double z, double l) noexcept;
        void clear() noexcept;
        /** The first bin a gate energy can keep (bins below it lie wholly under the gate). */
        static unsigned binOf (double loudness) noexcept;
    };

    void processPiece (const CVNAudioBuffer<double>& buffer, unsigned offset, unsigned n) noexcept;
    void completeSubBlock() noexcept;
    /** Weighted sum over channels of the mean of the newest count sub-blocks. */
    double windowEnergy (unsigned count) const noexcept;
    void updateIntegrated (double z) noexcept;
    void updateRange (double z, double l) noexcept;
    static double loudnessOf (double z) noexcept;

    const unsigned numChannels, blockSize;
    const double sampleRate;
    std::array<bool, 7> requested {};
    bool momentaryActive = false, shortTermActive = false;
    const unsigned shortTermLength, momentaryLength, hop;
    const unsigned momentarySubBlocks, shortTermSubBlocks;
    std::vector<float> weights;
    // In double: its biquads run as a block recursion, several times as fast as the float
    // sample loop.
    CVNAudioBuffer<double> work;
    CVNBiquadM<double> kWeighting;

    // The 100 ms grid: the squares of the running sub-block per channel, then the mean
    // squares of the last sub-blocks (a ring per channel, newest at ringPosition - 1).
    unsigned hopFill = 0;
    std::vector<double> hopSums;
    std::vector<std::vector<double>> subBlocks;
    unsigned ringPosition = 0, completedSubBlocks = 0;

    std::array<Slot, 7> slots {};
    Histogram gated, range;
};
