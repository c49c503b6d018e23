#pragma once

#include "dsp/library/CVNAudioBaseM.h"
#include "dsp/library/CVNAudioBuffer.h"
#include "dsp/library/CVNResetter.h"
#include "dsp/library/MeterMessaging.h"
#include "framework/core/ParameterStepInfo.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

template <typename T> class CVNLatencySanitizer;

/** The base of every product DSP (and of child DSPs such as the pan pots).

    Keeps the host configuration and the internal rates, one ParameterEntry per
    parameter with change tracking for the current block, the host transport, the
    meter channel, the child DSPs and the resetter through which one call resets
    every processing block of the instance.

    Per block the wrapper calls, on the audio thread: the setters, `beginBlock`,
    `process`, `postProcess`, `endBlock`. Every changed flag describes exactly one
    block: the setters run before `beginBlock` and `endBlock` clears the flags.
    Construction allocates (set-up or worker thread). */
class CVNAbstractDSP
{
public:
    /** What the processor was prepared with. */
    struct HostConfig
    {
        int maxBlockSize = 0;
        double sampleRate = 0.0;
        int numInputChannels = 0;
        int numOutputChannels = 0;
        int numSidechainChannels = 0;
        int inputLayoutCode = -1;
        int outputLayoutCode = -1;
        int sidechainLayoutCode = -1;
        std::vector<int> channelTypes;
        /** 1 VST, 2 VST3, 3 AudioUnit, 4 AudioUnitv3, 5 AAX, 6 Standalone, 7 Unity, 8 LV2, 0 other. */
        uint8_t wrapperType = 0;

        bool operator== (const HostConfig&) const = default;

        /** Stereo in, out and sidechain (left, right). */
        static HostConfig stereo (double rate, int maxBlock)
        {
            HostConfig c;
            c.sampleRate = rate;
            c.maxBlockSize = maxBlock;
            c.numInputChannels = c.numOutputChannels = c.numSidechainChannels = 2;
            c.channelTypes = { 1, 2 };
            return c;
        }
    };

    /** One tracked value: changed, wentUp and wentDown describe the current block. */
    struct ParameterEntry
    {
        float value = 0.0f;
        float previous = 0.0f;
        bool changed = false;
        /** The next write sets value and previous alike (no ramp from the old value). */
        bool jumpNext = false;
        bool wentUp = false;
        bool wentDown = false;
    };

    /** A tracked bool (host playing, metering) with the same change rules. */
    struct TrackedFlag
    {
        bool value = false;
        bool previous = false;
        bool changed = false;
        bool jumpNext = false;
        bool wentUp = false;
        bool wentDown = false;

        /** jumpNext applies even when v equals the stored value. */
        void set (bool v) noexcept;
        /** End of block: previous = value, block flags cleared (jumpNext kept). */
        void endBlock() noexcept;
    };

    using Conversion = std::function<float (unsigned, float)>;

    /** The largest input magnitude a product processes (+60 dBFS). A larger sample is a
        fault like a non-finite one, and every product hears it as silence. */
    static constexpr float inputLimit = 1000.0f;

    /** A change of a parameter whose value the product derives (a DSP-linked source):
        its index, the normalised value just set and the plain value before it. */
    struct OutputRequest
    {
        unsigned index = 0;
        float value = 0.0f;
        float previous = 0.0f;
    };

    CVNAbstractDSP (const HostConfig& config, unsigned oversampling, const ParameterStepInfo* table, unsigned numParams,
                    unsigned numMeters, Conversion roundToStep, Conversion toNormalised);
    virtual ~CVNAbstractDSP();

    virtual void process (const CVNAudioBuffer<float>& input, CVNAudioBuffer<float>& output,
                          const CVNAudioBuffer<float>& sidechain, unsigned numSamples, bool flag) noexcept = 0;
    virtual void postProcess (CVNAudioBuffer<float>& output, unsigned numSamples) noexcept;
    /** Every registered block, then clearState, then every child. */
    virtual void reset() noexcept;
    virtual void resetMeters() noexcept;
    /** A product may answer a request for an output value through the receiver (index, a
        normalised value). Any thread but the audio thread's processing may call it. */
    virtual void reportOutputParameter (const std::function<void (unsigned, float)>& receiver, const OutputRequest& request);
    virtual int getTailSamples() const noexcept;
    /** Children's latencies plus ownLatency, in internal samples. */
    virtual int getLatencySamples() const noexcept;
    virtual void beginBlock() noexcept;
    virtual void endBlock() noexcept;
    /** Products clear internal state here (also when the transport starts). */
    virtual void clearState() noexcept;
    /** Never on the audio thread: returns once what the constructor started in the
        background (TK27's spring responses) is done, so the instance sounds complete from
        its first block. The wrapper calls it before it hands over an instance it built
        for a swap. Nothing to wait for by default. */
    virtual void finishBackgroundWork() {}

    /** Stores a value for the block (convert: round it to the parameter's step
        first). index must be below numParams. Throws std::bad_function_call when
        convert is asked for and no conversion was given. */
    void setParameter (unsigned index, float value, bool convert);
    void setTempoAndPosition (double ppqPosition, double bpm) noexcept;
    void setPlaying (bool isPlaying) noexcept;
    void setTimeInSeconds (double seconds) noexcept;
    void setFrameRate (int frameRateCode) noexcept;
    void setNonRealtime (bool isNonRealtime) noexcept;

    /** Sets the product's own latency once (later calls are ignored), in internal
        samples. With an oversampling factor above 1 it is first padded to a multiple of
        the factor (with the children's latencies) by installing a latency sanitizer, whose
        delay the wrapper runs on the instance's output. Set-up time: may allocate. */
    void setOwnLatency (int latency);

    /** True when an entry named in indices changed in this block; throws
        std::out_of_range "invalid vector subscript" for an index beyond entries. */
    static bool anyParameterChanged (const std::vector<unsigned>& indices, const std::vector<ParameterEntry>& entries);

    /** The write rule of a parameter entry (no conversion). */
    static void writeEntry (ParameterEntry& entry, float v) noexcept;

    /** Copies the transport fields (ppqPosition .. nonRealtime) of other; used when
        the wrapper swaps instances. Allocates nothing. */
    void copyTransportFrom (const CVNAbstractDSP& other) noexcept;

    /** Adds a child that receives every setter and per-block call. */
    void addChild (std::shared_ptr<CVNAbstractDSP> child);

    const CVNAudioBaseM::Config& getConfigMain() const noexcept { return configs[0]; }

    HostConfig config;
    unsigned blockSize;
    double sampleRate;
    int numInputChannels, numOutputChannels, numSidechainChannels;
    unsigned oversampling;
    unsigned hostBlockSize;
    double hostSampleRate;
    unsigned numParams;
    Conversion roundToStep, toNormalised;
    std::vector<ParameterEntry> parameters;
    std::shared_ptr<CVNResetter> resetter;
    /** Block configurations: [0] max(in, out) channels, [1] input channels, [2] mono,
        [3] stereo, all at blockSize and sampleRate; [4] max(in, out) channels at the
        host block size and rate. */
    std::vector<CVNAudioBaseM::Config> configs;
    std::shared_ptr<MeterMessaging> meters;
    bool isOversampled;
    int ownLatency = 0;
    bool ownLatencySet = false;
    double ppqPosition = 0.0;
    double bpm = 0.0;
    bool tempoChanged = true;
    TrackedFlag playing;
    double timeInSeconds = 0.0;
    int frameRate = 0;
    TrackedFlag metering;
    bool nonRealtime = false;
    std::map<int, ParameterEntry> keyedEntries;
    std::vector<std::shared_ptr<CVNAbstractDSP>> children;
    std::vector<float> hostMeterValues;
    /** Installed by products whose latency must be a multiple of the oversampling
        factor; released before the other members. */
    std::shared_ptr<CVNLatencySanitizer<float>> latencySanitizer;

    CVNAbstractDSP (const CVNAbstractDSP&) = delete;
    CVNAbstractDSP& operator= (const CVNAbstractDSP&) = delete;
};
