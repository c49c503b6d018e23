#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNCrossfaded.h"
#include "dsp/library/CVNEasingFloat.h"
#include "dsp/library/CVNInterpolatedDelay.h"
#include "dsp/library/CVNResetter.h"

#include <cstdint>
#include <memory>
#include <utility>

/** One delay voice of the TK27 delay engine: a fractional delay line read at a time that
    glides or crossfades (250 ms, equal power) when it changes, with the tape wobble added
    to the read position, the voice gate, Infinite Hold's input fade, Kill All's output
    fade with clearing, and Kill Feedback's switch (75 ms, linear) to a shadow storage that
    holds the input without the feedback.

    Runs at the engine's internal rate, one engine frame at a time: the engine calls write
    (input side) then process (storage write and read) for every frame. The DSP sets the
    public targets once per block. Construction allocates; everything else is audio-thread
    safe and never allocates. */
class CVN0352DelayLine
{
public:
    /** delayRangeSamples: shortest and longest delay in samples at lineRate; frame: the
        engine's frame length; lineLatency: the engine's line latency (internal samples). */
    CVN0352DelayLine (std::pair<float, float> delayRangeSamples, int frame, unsigned maxBlockSize, float lineRate,
                      int oversampling, std::shared_ptr<CVNResetter> resetter, int lineLatency);

    /** The set delay in samples at the line rate, before the latency offset. */
    void setDelayTime (float samples) noexcept;

    /** Input side of a frame: stores the gated input in the shadow storage and copies it to gated. */
    void write (const double* input, double* gated, unsigned n) noexcept;

    /** Stores work (input + feedback) in the active storage and replaces it with the delayed
        output; modulation (may be null) adds samples of delay per sample. */
    void process (double* work, const double* modulation, unsigned n) noexcept;

    /** a.write (inputA, gatedA, n) and b.write (inputB, gatedB, n) with the same results,
        the two lines' storage pre-filters (HQ) in one pass. */
    static void writePair (CVN0352DelayLine& a, const double* inputA, double* gatedA, CVN0352DelayLine& b,
                           const double* inputB, double* gatedB, unsigned n) noexcept;
    /** The same from single-precision inputs (each widened to double, then gated). */
    static void writePair (CVN0352DelayLine& a, const float* inputA, double* gatedA, CVN0352DelayLine& b,
                           const float* inputB, double* gatedB, unsigned n) noexcept;

    /** a.process (workA, modulationA, n) and b.process (workB, modulationB, n) with the same
        results, the two lines' storage pre-filters (HQ) in one pass. */
    static void processPair (CVN0352DelayLine& a, double* workA, const double* modulationA, CVN0352DelayLine& b,
                             double* workB, const double* modulationB, unsigned n) noexcept;

    /** Reads one storage at the present read positions. */
    void readStorage (double* out, unsigned index, unsigned n) noexcept;

    /** Kill Feedback: crossfade to the other storage (ignored when already heading there). */
    void requestStorageSwitch() noexcept;

    /** Empties both storages and every fade (the DSP's reset). */
    void clear() noexcept;

    CVN0352DelayLine (const CVN0352DelayLine&) = delete;
    CVN0352DelayLine& operator= (const CVN0352DelayLine&) = delete;

    struct DelayTimeEntry
    {
        float target = 0.0f;
        float previous = 0.0f;
        bool changed = true;
        bool jumpNext = true;
        bool wentUp = false;
        bool wentDown = false;
    };

    float lineRate;
    float hostRate;
    int frameLength;
    float latencyOffset = 0.0f;
    float delayRange;
    bool relativeGlide = true;
    bool shadowReported = false;
    bool killFlag = false;
    unsigned activeStorage = 0;
    float glideTimeMs = 0.0f;
    float onValue = 1.0f;
    DelayTimeEntry delayTime;

    CVNAudioBuffer<double> switchReads;
    CVNAudioBuffer<double> staging;
    CVNAudioBuffer<double> positions;
    CVNArray<double> scratch;

    CVNEasingFloat<float> inputBalance;
    CVNEasingFloat<float> outputGain;
    CVNEasingFloat<double> gate;
    CVNEasingFloat<double> hold;
    CVNEasingFloat<double> killGain;
    CVNEasingFloat<double> feedbackGain;
    CVNEasingFloat<double> delayTimeRamp;
    CVNEasingFloat<double> glideEnable;

    CVNCrossfaded<double, double> timeFade;
    CVNCrossfaded<double, unsigned int> storageSwitch;

    CVNInterpolatedDelay<double> storages[2];

    float getShortestDelay() const noexcept { return shortestDelay; }
    float getLongestDelay() const noexcept { return longestDelay; }
    int getInterpolationType() const noexcept { return interpolationType; }
    uint32_t getCapacity() const noexcept { return capacity; }

private:
    /** The input side before its storage write: gate, stage, and the gated copy. */
    template <typename Sample>
    void gateInput (const Sample* input, double* gated, unsigned n) noexcept;
    template <typename Sample>
    static void writePairOf (CVN0352DelayLine& a, const Sample* inputA, double* gatedA, CVN0352DelayLine& b,
                             const Sample* inputB, double* gatedB, unsigned n) noexcept;
    /** Whether storage writes go through staging (a storage pre-filter filters it in place);
        otherwise they read the samples where they are. */
    bool stagesWrites() noexcept;
    /** What a storage write of samples reads: staging (already holding them) when writes are
        staged, else a view of samples. */
    CVNAudioBuffer<double>& writeSource (double* samples) noexcept;
    /** process up to the storage write (work staged) and from it on. */
    void beginProcess (const double* work, unsigned n) noexcept;
    void finishProcess (double* work, const double* modulation, unsigned n) noexcept;
    void updateDelayRamp() noexcept;
    /** other takes source's whole history (after a storage switch). */
    void copyStorage (unsigned from, unsigned to) noexcept;

    /** Samples written into each storage since the two last held the same samples (a
        copy or a clearing of both): a copy after a switch only needs those. */
    uint64_t writtenSinceSame[2] = { 0, 0 };
    void storagesMadeSame() noexcept { writtenSinceSame[0] = writtenSinceSame[1] = 0; }

    float shortestDelay, longestDelay;
    int interpolationType;
    uint32_t capacity;
    bool takeAtOnce = false;
    CVNAudioBuffer<double> writeView;   // one channel pointing at the samples of an unstaged write

};
