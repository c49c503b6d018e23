#pragma once

#include "dsp/library/CVNAbstractDSP.h"
#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNBiquadM.h"
#include "dsp/library/CVNEasingFloat.h"
#include "dsp/library/CVNFAMEQ.h"
#include "dsp/library/CVNVSButterworth.h"
#include "plugins/tk27/CVN0352TapeBias.h"
#include "plugins/tk27/CVN0352TapeCompander.h"
#include "plugins/tk27/CVN0352TapeLimiter.h"
#include "plugins/tk27/CVN0352TapeOversampler.h"

#include <cstdint>
#include <map>
#include <memory>

/** The tape colouring of the TK27 feedback path. One frame passes a random level compander,
    an equaliser following measured tape curves, a drive gain, a waveshaper with
    pre-emphasis (oversampled in HQ mode), a bias offset with removal of its static offset,
    a program-dependent peak limiter, wet and dry high-passes and a level correction.

    The delay engine owns one and runs it in place over its two-channel work buffer once per
    frame; the DSP drives it with key 0 (drive, 0 .. 2) and key 1 (lo-fi, 0 .. 1).
    Construction allocates; setParameter, process and reset run on the audio thread. */
class CVN0352TapeStage
{
public:
    CVN0352TapeStage (unsigned blockLength, double rate, unsigned channels, std::shared_ptr<CVNResetter> resetter, bool hq);

    /** Key 0 drive or key 1 lo-fi; any other key throws std::out_of_range. */
    void setParameter (int key, float value);

    /** In place over two channels, n <= block length. */
    void process (CVNAudioBuffer<double>& work, uint32_t n) noexcept;

    void reset() noexcept;

    /** Marks every control consumed (after each frame). */
    void consumeControls() noexcept;

    /** The HQ oversampler's latency in samples at the stage's rate (0 in normal mode). */
    int getOversamplerLatency() const noexcept;

    /** CVN0352TapeTables::lookUp over n samples (dst may be x), several at a time where the
        processor allows: beyond the table every value follows an end segment, NaN gives the
        centre entry. */
    static void lookUpBlock (const double* table, const double* x, double* dst, uint32_t n) noexcept;
    static void lookUpBlock (const float* table, const float* x, float* dst, uint32_t n) noexcept;

    CVN0352TapeStage (const CVN0352TapeStage&) = delete;
    CVN0352TapeStage& operator= (const CVN0352TapeStage&) = delete;

    double sampleRate;
    std::map<int, CVNAbstractDSP::ParameterEntry> controls;
    uint32_t seed = 0;
    const double* saturationTable;
    bool active = false;
    uint32_t binCount = 0;
    bool binCountSet = false;
    CVNArray<double> binFrequencies, response, lookUpScratch;
    CVNFAMEQ<float, double> equaliser;
    CVNAudioBuffer<float> floatWork;
    CVNArray<double> ratio;
    std::unique_ptr<CVNEasingFloat<double>> inputGain, residueGain, wetGain;
    double levelBase = 1.0, levelExponent = 1.0;
    static constexpr double lofiOffsetsDb[3] = { -0.1304774731397629, -0.3735321462154388, -0.0256595779210329 };
    static constexpr double lofiExponents[3] = { 0.9814889499460898, 0.9465427186586959, 0.9683138072039934 };
    CVNEasingFloat<double> preSaturationGain;
    CVNAudioBuffer<double> wet, residue;
    CVNArray<float> floatTable;
    std::unique_ptr<CVNBiquadM<double>> preEmphasis;
    std::unique_ptr<CVNVSButterworth> wetHighPass, dryHighPass;
    std::unique_ptr<CVN0352TapeOversampler> oversampler;
    CVN0352TapeBias bias;
    CVNArray<double> offset, biasScratch;
    bool offsetValid = false;
    double lastOffset = 0.0;
    CVN0352TapeLimiter limiter;
    CVN0352TapeCompander compander;
    bool reseedPending = true;
    /** Runs the waveshaper, limiter and output passes one by one as a reference for the
        fused loops (the same output bit for bit; tests only). */
    bool generalPath = false;

private:
    /** The equaliser's response for the drive and lo-fi of the latest curve update. */
    struct CurveResponse : CVNFAMEQ<float, double>::ResponseSource
    {
        explicit CurveResponse (CVN0352TapeStage& s) : stage (s) {}
        const double* currentResponse() noexcept override;
        CVN0352TapeStage& stage;
    };

    void initFilters() noexcept;
    void updateCurves (double drive, double lofi) noexcept;
    void saturate (uint32_t n) noexcept;
    /** floatWork's two channels up, through the float table and down into the oversampler's downBuffer. */
    void shapeOversampled (uint32_t n) noexcept;
    /** The equaliser's output (if it ran) times the input gain into work and wet. */
    void takeEqualised (CVNAudioBuffer<double>& work, bool equalised, uint32_t n) noexcept;
    /** From the pre-saturation gain to the limiter, in as few passes as the mode allows. */
    void shapeFused (CVNAudioBuffer<double>& work, uint32_t n) noexcept;

    unsigned blockLength;
    double responseDrive = 0.0, responseLofi = 0.0;
    CurveResponse curveResponse { *this };
};
