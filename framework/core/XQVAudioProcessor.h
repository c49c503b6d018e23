#pragma once

#include "dsp/library/CVNPublicDSP.h"
#include "framework/core/JobRing.h"
#include "framework/core/XQVAudioParameter.h"
#include "framework/core/XQVAudioParamsTripleBuffer.h"
#include "framework/core/XQVCPUUsage.h"
#include "framework/core/XQVHelpers.h"
#include "framework/core/XQVHostData.h"
#include "framework/core/XQVLockFreeAsyncUpdateQueue.h"
#include "framework/core/XQVMidiMapping.h"
#include "framework/core/XQVMidiSegments.h"
#include "framework/core/XQVParameterManager.h"
#include "framework/core/XQVPluginState.h"
#include "framework/core/XQVProduct.h"
#include "framework/core/XQVSignals.h"
#include "framework/core/XQVStateOwnership.h"
#include "framework/core/XQVUndoManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class XQVPresetController;

namespace juce
{

class XQVAudioProcessorEditor;
class XQDrawingJSON;

/** The plug-in's audio processor, the same for every product.

    There is no product subclass: a product's creation function builds one with its
    descriptor (tables, conversions, constants) and the factory of its DSP class. The
    processor declares the buses, makes one XQVAudioParameter per definition, builds the
    DSP wrapper at prepare time and runs the audio road: queued jobs, MIDI-mapped changes
    cutting the block into segments, every parameter value and the host transport handed
    to the wrapper per segment, bypass.

    Threads: construction, state and the editor on the message thread; prepareToPlay and
    reset on the host's preparing thread; processBlock on the audio thread, which takes no
    lock and allocates nothing. */
class XQVAudioProcessor : public AudioProcessor,
                          public XQVStateOwnership,
                          public XQVSignals::Trackable
{
    // First, so that the members below can be built from them.
    const XQVProduct& product;
    const unsigned numParameters;

public:
    enum class BypassState { bypassed = 0, processing = 1 };

    using MidiMessageType = XQVMidiMessageType;
    using MidiMapKey = juce::MidiMapKey;
    using MidiMap = juce::MidiMap;
    using DecodedMidiEvent = juce::DecodedMidiEvent;
    using MidiParameterChange = juce::MidiParameterChange;
    using XQVPluginState = juce::XQVPluginState;

    using AudioParamsForUI = XQVAudioParamsForUI;
    using AudioParamsTripleBuffer = XQVAudioParamsTripleBuffer;
    using HostData = XQVHostData;
    using CPUUsage = XQVCPUUsage;
    using LockFreeAsyncUpdateQueue = XQVLockFreeAsyncUpdateQueue;

    /** Values handed to the DSP in the current segment, one record per parameter. */
    struct ParameterChanges
    {
        struct Value { float value = 0.0f; bool dirty = false; };
        struct Latched { float value = 0.0f; bool present = false; };

        std::vector<Value> values;
        std::vector<Latched> latched;
        std::optional<BypassState> bypass;
    };

    /** Throws std::out_of_range "invalid map<K, T> key" when an accepted layout uses a code
        the product's channel-size map lacks. */
    XQVAudioProcessor (const XQVProduct& product, CVNPublicDSP::Factory createDSP);
    ~XQVAudioProcessor() override;

    //==============================================================================
    const String getName() const override;
    StringArray getAlternateDisplayNames() const override;
    /** The AAX page-table file name. */
    String getPageFileName() const { return "DigiPageTable.xml"; }

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (AudioBuffer<float>&, MidiBuffer&) override;
    void processBlockBypassed (AudioBuffer<float>&, MidiBuffer&) override;
    using AudioProcessor::processBlock;
    using AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void reset() override;
    /** Any thread but the audio thread's: also tells the wrapper, which builds instances
        synchronously while the host renders offline. */
    void setNonRealtime (bool isNonRealtime) noexcept override;

    /** The product's editor; none (the host's generic view) for a product without an
        editor layout. Message thread. */
    AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return product.editorLayout != nullptr; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    /** The one program is the default preset: its name, or "Default" while the product
        has no factory presets. Hosts and validators expect every program to be named. */
    const String getProgramName (int) override;
    void changeProgramName (int, const String&) override {}

    void getStateInformation (MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isOwnState (const void* data, int sizeInBytes) const noexcept override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    /** The framework's code of a channel set (-1 for any set outside the table). */
    static int layoutCodeForChannelSet (const AudioChannelSet& set);
    /** The set of a code; the disabled set for any other code. */
    static AudioChannelSet channelSetForLayoutCode (int code);
    /** The framework's channel-type code of a JUCE channel type (0 for unknown types). */
    static int channelTypeCode (AudioChannelSet::ChannelType type) noexcept;
    /** The default (input, output) layout-code pair of a product. */
    static std::pair<int32_t, int32_t> defaultLayoutPair (const XQVProduct& product);
    /** The parameter indices in the order the host lists them: the product's host order
        when it is a permutation of the indices, else index order. */
    static std::vector<unsigned> hostOrder (const XQVProduct& product);

    /** The host configuration the current buses give at this rate and block size. */
    CVNAbstractDSP::HostConfig makeHostConfig (double sampleRate, int maximumBlockSize) const;

    static DecodedMidiEvent parseMidiMessage (const MidiMessage& message, int32_t samplePosition) noexcept;
    /** Audio thread: the (index, normalised value) an event gives its mapped parameter. */
    std::optional<MidiParameterChange> findMidiMapping (const DecodedMidiEvent& event, const MidiMap& map) const noexcept;
    /** Audio thread: what the event gives parameter index once its key is mapped to it. */
    std::optional<MidiParameterChange> findLearnedMapping (const DecodedMidiEvent& event, unsigned index) const noexcept;
    /** Audio thread: appends the event's change to the block's segments when it maps. */
    bool applyMidiMapping (const DecodedMidiEvent& event, const MidiMap& map, XQVMidiSegments& segments) const noexcept;

    /** Message thread: reads the stored MIDI map and hands a copy to the audio thread; while
        the job ring is full the newest stored map is offered again every few milliseconds. */
    void midiMapUpdated();
    /** Message thread: the stored MIDI map (the "MidiMap" attribute of the plug-in state). */
    MidiMap getMidiMap();
    /** Message thread: stores a MIDI map and hands a copy to the audio thread. */
    void setMidiMap (const MidiMap& map);

    /** Message or preparing thread (one at a time): the DSP's configuration for the editor. */
    void publishAudioParamsForUI (bool);
    /** Any thread: publishes at once on the message thread, else through the
        asynchronous queue (audio thread). */
    void publishAudioParamsForUIFromAnyThread() noexcept;
    void reportLatency();
    void updateParameterDefaults();

    /** The host process's executable, for diagnostics. */
    static File modulePath();

    //==============================================================================
    const XQVProduct& getProduct() const noexcept { return product; }
    XQVAudioParameter* getParameterPointer (unsigned index) const noexcept
    {
        return index < parameterPointers.size() ? parameterPointers[index] : nullptr;
    }
    std::shared_ptr<CVNPublicDSP> getPublicDSP() const noexcept { return publicDSP; }

    /** Why the last prepareToPlay could not build the DSP (empty when it could); the
        processor outputs silence until a preparation succeeds. Message thread. */
    String getLastPrepareError() const;
    bool hasPrepareFailed() const noexcept { return prepareFailed.load(); }


    //==============================================================================
    std::shared_ptr<CVNPublicDSP> publicDSP;
    std::mutex publicDSPMutex;
    XQVSignals::Signal<void()> midiMapChanged;
    JobRing<XQVAudioProcessorEditor> editorJobs { true };
    JobRing<XQVAudioProcessorEditor> renderJobs { true };
    std::array<JobRing<XQVAudioProcessor>, 2> audioJobs;
    std::array<AudioParamsTripleBuffer, 2> uiParams;

private:
    std::unique_ptr<CVNAudioBuffer<float>> inputScratch, outputScratch, sidechainScratch;
    std::vector<float*> inputView, outputView, sidechainView;
    std::vector<XQVAudioParameter*> parameterPointers;
    std::vector<XQVAudioParameterUI*> parameterUIs;

public:
    XQVPluginState pluginState { numParameters };
    XQVUndoManager undoManager { 1000 };
    XQVParameterManager parameterManager { *this, undoManager };
    std::shared_ptr<XQVPresetController> presetController;
    std::shared_ptr<CPUUsage> dspUsage = std::make_shared<CPUUsage>();
    std::shared_ptr<CPUUsage> renderUsage = std::make_shared<CPUUsage>();
    std::atomic<bool> midiLearnActive { false };
    /** The host's language ("en" unless a wrapper tells another); the editor shows it when
        the "Language" preference is automatic. Message thread. */
    std::string languageCode = "en";
    /** The artwork, taken by the first editor so that it outlives single editors. */
    std::shared_ptr<XQDrawingJSON> sharedDrawingData;
    std::once_flag drawingDataOnce;
    std::atomic<int32_t> midiLearnTarget { -1 };

private:
    class DSPReporter;

    /** Asks the message thread, through the asynchronous-update queue, to tell the host of
        the values the parameters hold for it (XQVAudioParameter::takeValueForHost). */
    struct HostValueNotifier : XQVAudioParameter::HostNotifier
    {
        explicit HostValueNotifier (LockFreeAsyncUpdateQueue& q) : queue (q) {}
        void hostValuesChanged() noexcept override { queue.requestWake(); }
        LockFreeAsyncUpdateQueue& queue;
    };

    /** Message thread: every marked parameter's value to its listeners, the host among
        them, without a gesture: the plug-in's own change, not the user's. */
    void sendStaleValuesToHost();
    /** Forgets the marks (the host reads every value anew, or has not met them yet). */
    void forgetStaleValues() noexcept;

    static BusesProperties makeBuses (const XQVProduct& product);
    void processBlockInternal (AudioBuffer<float>& buffer, MidiBuffer& midi, BypassState bypassState) noexcept;
    void processChunk (AudioBuffer<float>& buffer, const MidiBuffer& midi, int chunkStart, int chunkLength) noexcept;
    void processSegment (const XQVMidiSegments::Change* first, size_t numChanges, unsigned start, unsigned length) noexcept;
    void collectParameterValues (ParameterChanges& c, bool forSegment) noexcept;
    void sendParameterChangesToDSP (ParameterChanges& c, CVNPublicDSP& wrapper) noexcept;
    void sendTransportToDSP (CVNPublicDSP& wrapper, unsigned start) noexcept;
    void updateHostData() noexcept;
    void applyLayoutDecisions (const CVNAbstractDSP::HostConfig& config);
    /** A preparation that failed: no DSP, silence, no latency, the reason kept. */
    void failPreparation (const String& reason);
    void setLatencyOnMessageThread (int samples);
    void learnMidi (MidiMapKey key, unsigned target);
    /** Offers the stored map to the audio thread; false when the ring refused it. */
    bool pushMidiMap();
    bool isTempoFollowing (CVNPublicDSP& wrapper) const noexcept;

    const CVNPublicDSP::Product dspProduct;

    HostData hostData;
    ParameterChanges changes;
    XQVMidiSegments segments;
    unsigned chunkOffset = 0;
    bool transportHandedThisBlock = false;
    bool hasSidechain = false;
    int lastReportedLatency = 0;
    std::atomic<bool> prepareFailed { false };
    String lastPrepareError;
    mutable std::mutex prepareErrorMutex;
    std::mutex uiParamsWriterMutex;
    std::shared_ptr<DSPReporter> dspReporter;

    LockFreeAsyncUpdateQueue asyncQueue;
    HostValueNotifier hostValueNotifier { asyncQueue };
    MidiMap midiMap;
    /** Message thread: offers the stored map again after the ring refused it. */
    XQVHelpers::AsyncFunction midiMapRetry;
    static constexpr int midiMapRetryMs = 10;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XQVAudioProcessor)
};

} // namespace juce
