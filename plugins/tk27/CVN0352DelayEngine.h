#pragma once

#include "dsp/library/CVNAbstractDSP.h"
#include "dsp/library/CVNAudioBaseM.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNBiquadS.h"
#include "dsp/library/CVNCircularBuffer.h"
#include "dsp/library/CVNEasingFloat.h"
#include "dsp/library/CVNSRC.h"
#include "dsp/library/CVNTargetClones.h"
#include "plugins/tk27/CVN0352DelayLine.h"
#include "plugins/tk27/CVN0352RmsDetector.h"
#include "plugins/tk27/CVN0352TapeStage.h"
#include "plugins/tk27/CVN0352TapeWobble.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

/** The delay core of the TK27 DSP: delay lines A and B run in fixed frames at an internal
    rate (twice the host rate in HQ mode, through its own converter pair), with the feedback
    loop closed through the tape stage, the feedback filter with its level match and a soft
    limiter, routed straight or crossed (ping-pong), and Kill All, Kill Feedback and
    Infinite Hold on the feedback side.

    Input: voice A in channel 0, voice B in channel 1; the output replaces it with each
    voice's wet signal. Latencies of the pan pots, the converters, the frame and the
    interpolators are taken off the delay times, so an echo leaves the DSP (after the pan
    pots) exactly at the set delay.

    Construction allocates and never throws for an unusable configuration: isValid() then
    reports false and process outputs silence. process and processBlock run on the audio
    thread: no allocation, no lock, no exception. */
class CVN0352DelayEngine
{
public:
    CVN0352DelayEngine (const std::vector<CVNAbstractDSP::ParameterEntry>& entries, unsigned maxBlockSize, double hostRate,
                        unsigned numChannels, std::shared_ptr<CVNResetter> resetter, bool hq, int panPotLatency);

    /** One frame: n <= getMaxHostSamplesPerFrame() host samples, in place. */
    CVN_TARGET_CLONES void process (CVNAudioBuffer<float>& view, unsigned n) noexcept;

    /** Any n, cut into frames. */
    void processBlock (CVNAudioBuffer<float>& view, unsigned n) noexcept;

    /** Copies the entries the engine reads (19, 20, 28, 29, 30) into its own table. */
    void updateParameters (const std::vector<CVNAbstractDSP::ParameterEntry>& entries);

    CVNAbstractDSP::ParameterEntry& parameterValue (int index);

    /** Empties the FIFOs, filters, detectors, limiter and line storages (the DSP's reset). */
    void clear() noexcept;

    /** Feedback filter corners (low, high) in Hz for Filter On/Off, Filter Freq and Filter Amount. */
    static std::pair<double, double> filterCorners (double onOff, double frequency, double amountPercent) noexcept;

    /** False when the configuration cannot run (the engine then outputs silence). */
    bool isValid() const noexcept { return ! unusable; }
    /** The last failure ("Delay frames too small", "CVN0352: HQ Mode delay frame mismatch"), or null. */
    const char* getFailure() const noexcept { return failure; }
    unsigned getFailureCount() const noexcept { return failureCount; }
    unsigned getMaxHostSamplesPerFrame() const noexcept { return static_cast<unsigned> (frameLength / factor); }

    /** Steps of a frame, reachable for tests. The soft limiter over the first d samples of
        both feedback channels; the level match over buffer (d <= frame length), after the
        input detector has measured the frame. */
    void limitFeedback (unsigned d) noexcept;
    /** The same limiter over x[c] = stored[c] gain[c] (gain null: x = stored), writing
        out[c] = limited x + add[c] (add null: nothing added); out may be stored. */
    void limitFeedbackInto (const double* const* stored, const double* const* gain, const double* const* add, double* const* out,
                            unsigned d) noexcept;
    void matchFilterLevel (CVNAudioBuffer<double>& buffer, unsigned d) noexcept;

    /** One step of the level match's smoothing, target + (state - target) e^t, for
        |t| <= smoothingStepLimit (its arguments at rates from about 12 kHz up): e^t as its
        series to t^5, inline and split so that little of the step waits for t (which
        waits for a division); within about an ulp of the exact step. */
    static double smoothingStep (double state, double target, double t) noexcept
    {
        const double d = state - target, t2 = t * t;
        const double p = (0.5 + t * (1.0 / 6.0)) + t2 * (1.0 / 24.0 + t * (1.0 / 120.0));
        return (state + d * t) + (d * t2) * p;
    }
    static constexpr double smoothingStepLimit = 0.00390625;   // 2^-8

    // Parameter indices the engine reads.
    static constexpr int killAllIndex = 19, killFeedbackIndex = 20, filterOnIndex = 28, filterAmountIndex = 29,
                         filterFreqIndex = 30;

    unsigned numChannels;
    bool hqFlag;
    int factor;
    double internalRate;
    int shortestDelayLength;
    CVN0352TapeStage tapeStage;
    std::unique_ptr<CVNSRC<float>> upConverter, downConverter;
    int lineLatency = 0, feedbackLatency = 0;
    int frameLength = 8;
    CVNAudioBaseM::Config config;
    CVNEasingFloat<double> feedbackGain;
    CVNEasingFloat<double> pingPong;
    std::unique_ptr<CVN0352DelayLine> lineA, lineB;
    CVNAudioBuffer<float> hqStaging, hqInput, hqUp, hqOutput;
    CVNAudioBuffer<double> work, filterScratch, feedback;
    std::unique_ptr<CVNCircularBuffer<float>> inputFifo;
    std::unique_ptr<CVNCircularBuffer<double>> feedbackFifo;
    std::unique_ptr<CVNBiquadS> lowPass, highPass;
    CVNAudioBuffer<double> crossfadeBuffer;
    std::unique_ptr<CVNEasingFloat<double>> highPassEnable, lowPassEnable, filterOn;
    double msSinceFilterMoved = 0.0;
    bool filterRunning = false;

    struct LevelMatcher
    {
        double rate;
        int window;
        double slowSamples, fastSamples, slope, base;
        CVNAudioBuffer<double> scratch;   // the input detector's channels, then the filtered detector's
        std::unique_ptr<CVN0352RmsDetector> inputLevel, filteredLevel;
        double smoothedDb = 0.0;
        CVNArray<double> ratioDb;                 // per sample of a frame, log10 of the level ratio
        double largeDifferenceCoefficient = 0.0;  // the smoothing's coefficient from 6 dB of difference up
        bool smallArguments = false;              // the smoothing's exp arguments all within smoothingStepLimit
    } levelMatcher;

    struct FeedbackLimiter
    {
        double rate;
        unsigned channels;
        CVNArray<double> gain;
        std::vector<double> state;
        double fall, rise;
        CVNArray<double> scaled;     // per sample of a frame, k times the clamped magnitude
        CVNArray<double> secondGain; // the second channel's target gains (gain holds the first's)
    } limiter;

    std::unique_ptr<CVN0352TapeWobble> wobble;
    /** The engine's own copies of the entries it reads, in a fixed table: the copy and
        the end-of-frame marking touch five entries side by side. */
    struct EntryCopies
    {
        static constexpr int indices[5] = { killAllIndex, killFeedbackIndex, filterOnIndex, filterAmountIndex, filterFreqIndex };
        CVNAbstractDSP::ParameterEntry entries[5] {};
        // What an index the engine does not read gets: written, never read.
        CVNAbstractDSP::ParameterEntry spare {};

        CVNAbstractDSP::ParameterEntry& operator[] (int index) noexcept
        {
            for (int k = 0; k < 5; ++k)
                if (indices[k] == index)
                    return entries[k];
            return spare;
        }
    } parameters;
    double lowCorner = 20.0, highCorner = 20000.0;
    bool filterPending = true;

    CVN0352DelayEngine (const CVN0352DelayEngine&) = delete;
    CVN0352DelayEngine& operator= (const CVN0352DelayEngine&) = delete;

private:
    void processFilters (CVNAudioBuffer<double>& buffer, unsigned d) noexcept;
    CVN_TARGET_CLONES void filterWithLevelMatch (CVNAudioBuffer<double>& buffer, unsigned d) noexcept;
    // The level match once both detectors have measured the frame.
    CVN_TARGET_CLONES void applyLevelMatch (CVNAudioBuffer<double>& buffer, unsigned d) noexcept;
    void fail (const char* what) noexcept;

    const char* failure = nullptr;
    unsigned failureCount = 0;
    bool unusable = false;
};
