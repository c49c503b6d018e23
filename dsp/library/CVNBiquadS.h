#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNAudioBaseM.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNBiquadDesign.h"
#include "dsp/library/CVNEasingFloat.h"
#include "dsp/library/vCVN_biquad.h"

#include <memory>
#include <vector>

/** A multichannel one-section biquad whose frequency, gain, Q and order glide: each
    follows its own eased ramp (frequency and order on log scales), and while any moves
    the filter is redesigned every sample (or every designInterval samples) and run a
    sample at a time; when all are still it runs a block at a time and carries its state
    across. A fractional order (0 .. 2) mixes two banks of neighbouring integer orders.

    Full ramp times: frequency a factor of 100 in 500 ms, gain and Q 18 in 500 ms, order
    0 to 16 in 1 s; a move never takes less than a quarter of that. A change of type jumps.

    Construction allocates; setFilter, process and reset run on the audio thread. Keep to
    types whose designs have one section at orders up to 2. */
class CVNBiquadS : public CVNAudioBaseM
{
public:
    /** The coefficients of one bank: b0 b1 b2 a1 a2 (divided by a0) and a section count. */
    struct Design
    {
        Design() : coefficients (5) {}
        CVNArray<double> coefficients;
        int count = 1;
    };

    /** The filters of one bank and the arguments of its latest design. */
    struct Bank
    {
        Bank (int channels);

        void resetAll() noexcept;
        void setUnity() noexcept;

        std::vector<vCVN_biquad::Vectorized<double>> vectorized;
        std::vector<vCVN_biquad::Scalar<double>> scalars;
        Design designed, previousDesign, interpolated;
        double designFrequency = 0.0, designGain = 0.0, designQ = 0.0, designOrder = 0.0;
        int designType = CVNBiquadNone;
        unsigned channels;
        unsigned maxSections = 1;
    };

    explicit CVNBiquadS (const CVNAudioBaseM::Config& config);
    ~CVNBiquadS() override = default;

    /** Glides towards the new filter (frequency in Hz, gain in dB, Q, order 0 .. 2, a
        CVNBiquadType). Arguments equal to the last ones change nothing; a NaN argument is
        ignored. */
    void setFilter (double frequency, double gainDb, double q, double order, int type) noexcept;

    /** Filters the buffer's channels in place (at most the configured channel count). */
    void process (CVNAudioBuffer<double>& buffer, unsigned n) noexcept;

    void reset() noexcept override;

    /** Samples between redesigns while gliding; 0 redesigns every sample. */
    unsigned designInterval = 0;

    bool isPerSample() const noexcept { return perSample; }
    bool hasTwoBanks() const noexcept { return twoBanks; }
    double getWeight() const noexcept { return weight; }
    const Bank& getBankA() const noexcept { return bankA; }
    const Bank& getBankB() const noexcept { return bankB; }
    CVNEasingFloat<double>& getFrequencyRamp() noexcept { return *frequencyRamp; }

private:
    void designAt (double frequency, double gain, double q, double order) noexcept;
    void designOne (Bank& bank, double frequency, double gain, double q, double order) noexcept;
    bool anyRamping() const noexcept;
    void runTwoBanksPerSample (CVNAudioBuffer<double>& buffer, unsigned channels, unsigned n) noexcept;
    void runOneBankPerSample (CVNAudioBuffer<double>& buffer, unsigned channels, unsigned n) noexcept;
    void glideSecondOrder (CVNAudioBuffer<double>& buffer, unsigned channels, unsigned n, const double* f, const double* g,
                           const double* q) noexcept;
    void runBank (Bank& bank, CVNAudioBuffer<double>& buffer, unsigned channels, unsigned n) noexcept;

    bool perSample = true;
    bool twoBanks = true;
    unsigned maxHalfOrder = 1;
    CVNArray<double> orders;
    CVNArray<double> weights;
    CVNArray<double> glideDesigns; // b0 b1 b2 a1 a2 per sample of a block, maxBlockSize each
    double weight = 1.0;
    std::unique_ptr<CVNAudioBuffer<double>> bankBInput;
    std::unique_ptr<CVNEasingFloat<double>> frequencyRamp, gainRamp, qRamp, orderRamp;
    double lastFrequency = 0.0, lastGain = 0.0, lastQ = 0.0, lastOrder = 0.0;
    int lastType = CVNBiquadNone;
    Bank bankA, bankB;
    std::vector<CVNBiquadSection> sections;
};
