/*
 * Connects a host with the DSP described by a product table: it builds the buses and parameters,
 * prepares the DSP wrapper for each configuration, and feeds it audio, parameter values, MIDI and
 * transport. prepareToPlay turns the bus layout into a HostConfig, builds the wrapper and its
 * scratch buffers, and falls back to silence when that fails. processBlock cuts the host block
 * into chunks and the chunks into segments at MIDI changes; each segment collects the values,
 * hands over the transport, sends the values, then runs the audio. Work that may allocate or
 * notify the host is passed between the audio and message threads through job queues, and the
 * editor gets its data through triple buffers.
 */
#include "framework/core/XQVAudioProcessor.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"
#include "framework/core/XQVHelpers.h"
#include "framework/core/XQVHostChunk.h"
#include "framework/drawing/XQDrawingJSON.h"
#include "framework/editor/XQVAudioProcessorEditor.h"
#include "framework/presets/XQVPresetController.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace juce
{

namespace
{
    /** The 9.x.4 and 9.x.6 sets, which this JUCE version does not name. */
    AudioChannelSet nineChannelBed (bool withLFE, bool withTopSides)
    {
        // The order here does not fix the channel order, because an AudioChannelSet is a set of
        // channel types. With both flags false the list holds 13 types: nine at ear level, two top
        // front and two top rear.
        Array<AudioChannelSet::ChannelType> types { AudioChannelSet::left, AudioChannelSet::right, AudioChannelSet::centre };
        if (withLFE)
            types.add (AudioChannelSet::LFE);
        types.addArray ({ AudioChannelSet::leftSurroundSide, AudioChannelSet::rightSurroundSide,
                          AudioChannelSet::leftSurroundRear, AudioChannelSet::rightSurroundRear,
                          AudioChannelSet::wideLeft, AudioChannelSet::wideRight,
                          AudioChannelSet::topFrontLeft, AudioChannelSet::topFrontRight });
        // The two top sides turn the four height channels into six, so (false, true) gives 15
        // types and (true, false) gives 14.
        if (withTopSides)
            types.addArray ({ AudioChannelSet::topSideLeft, AudioChannelSet::topSideRight });
        types.addArray ({ AudioChannelSet::topRearLeft, AudioChannelSet::topRearRight });
        return AudioChannelSet::channelSetWithChannels (types);
    }

    /** The layout-code table: code = index. */
    AudioChannelSet layoutForCode (int code)
    {
        // The product's accepted layouts, channel sizes and forced values are keyed by these
        // numbers, so renumbering a case changes what those tables mean. A code outside the table,
        // such as the -1 of an unlisted layout, gives the disabled set with no channels.
        switch (code)
        {
            case 0:  return AudioChannelSet::mono();
            case 1:  return AudioChannelSet::stereo();
            case 2:  return AudioChannelSet::createLCR();
            case 3:  return AudioChannelSet::createLCRS();
            case 4:  return AudioChannelSet::quadraphonic();
            case 5:  return AudioChannelSet::create5point0();
            case 6:  return AudioChannelSet::create5point1();
            case 7:  return AudioChannelSet::create5point1point2();
            case 8:  return AudioChannelSet::create5point1point4();
            case 9:  return AudioChannelSet::create6point0();
            case 10: return AudioChannelSet::create6point1();
            case 11: return AudioChannelSet::create7point0();
            case 12: return AudioChannelSet::create7point0SDDS();
            case 13: return AudioChannelSet::create7point0point2();
            case 14: return AudioChannelSet::create7point0point4();
            // Built by hand like the nine-channel beds: seven ear-level channels and six heights
            // without an LFE, 13 in all.
            case 15: return AudioChannelSet::channelSetWithChannels ({ AudioChannelSet::left, AudioChannelSet::right, AudioChannelSet::centre,
                                               AudioChannelSet::leftSurroundSide, AudioChannelSet::rightSurroundSide,
                                               AudioChannelSet::leftSurroundRear, AudioChannelSet::rightSurroundRear,
                                               AudioChannelSet::topFrontLeft, AudioChannelSet::topFrontRight,
                                               AudioChannelSet::topSideLeft, AudioChannelSet::topSideRight,
                                               AudioChannelSet::topRearLeft, AudioChannelSet::topRearRight });
            case 16: return AudioChannelSet::create7point1();
            case 17: return AudioChannelSet::create7point1SDDS();
            case 18: return AudioChannelSet::create7point1point2();
            case 19: return AudioChannelSet::create7point1point4();
            case 20: return AudioChannelSet::create7point1point6();
            case 21: return nineChannelBed (false, false);
            case 22: return nineChannelBed (false, true);
            case 23: return nineChannelBed (true, false);
            case 24: return AudioChannelSet::create9point1point6();
            default: return AudioChannelSet::disabled();
        }
    }

    // Must stay one above the highest case in layoutForCode. layoutCodeForChannelSet tries only
    // the codes below it, so a new case 25 without a raise here would map from code to set but not
    // back.
    constexpr int numLayoutCodes = 25;

    /** Channel types as a sorted list, so that two sets compare regardless of order. */
    Array<AudioChannelSet::ChannelType> sortedTypes (const AudioChannelSet& set)
    {
        auto types = set.getChannelTypes();
        types.sort();
        return types;
    }

    // Gives the number of channels the product lists for a layout code. A missing table or code
    // throws instead of counting as 0; as makeBuses gets here through defaultLayoutPair, an
    // incomplete size table stops the processor from being constructed.
    int channelCount (const XQVProduct& product, int32_t code)
    {
        if (product.channelLayoutSizes == nullptr)
            throw std::out_of_range ("invalid map<K, T> key");
        const auto found = product.channelLayoutSizes->find (code);
        if (found == product.channelLayoutSizes->end())
            throw std::out_of_range ("invalid map<K, T> key");
        return found->second;
    }

    // Copies the part of the product the DSP wrapper needs. The factory is moved in, so the
    // caller's copy must not be used afterwards.
    CVNPublicDSP::Product makeDSPProduct (const XQVProduct& product, CVNPublicDSP::Factory createDSP)
    {
        CVNPublicDSP::Product p;
        p.createDSP = std::move (createDSP);
        p.oversamplingFactor = product.oversamplingFactor;
        const auto n = static_cast<int32_t> (product.numParameters());
        // An index outside the parameter list becomes -1, which the later "index >= 0" tests read
        // as absent. With 10 parameters, 9 stays 9 and 10 becomes -1, so users of these indices
        // can address parameterPointers without another bounds check.
        const auto known = [n] (int32_t i) { return i >= 0 && i < n ? i : -1; };
        p.masterOnOffIndex = known (product.masterOnOffIndex);
        p.hqModeIndex = known (product.hqModeIndex);
        p.inputTrimIndex = known (product.inputTrimIndex);
        p.outputTrimIndex = known (product.outputTrimIndex);
        p.resetMetersIndex = known (product.resetMetersIndex);
        p.linkParameterValueForLayout = product.linkParameterValueForLayout;
        return p;
    }

} // namespace

// Runs while the AudioProcessor base is being constructed, before the member product exists, which
// is why the product comes in as an argument.
AudioProcessor::BusesProperties XQVAudioProcessor::makeBuses (const XQVProduct& product)
{
        const auto [inCode, outCode] = XQVAudioProcessor::defaultLayoutPair (product);
        auto buses = AudioProcessor::BusesProperties()
                         .withInput (String (product.inputBusName), XQVAudioProcessor::channelSetForLayoutCode (inCode), true)
                         .withOutput (String (product.outputBusName), XQVAudioProcessor::channelSetForLayoutCode (outCode), true);
        // The sidechain has to be added after the main input: isBusesLayoutSupported,
        // makeHostConfig and processChunk all address it as input bus 1. It starts with the same
        // layout as the main input.
        if (product.hasSidechain)
            buses = buses.withInput ("Sidechain", XQVAudioProcessor::channelSetForLayoutCode (inCode), true);
        return buses;
}

namespace
{

} // namespace

//==============================================================================
/** Hands a DSP-linked parameter's change to whichever DSP instance runs now. */
class XQVAudioProcessor::DSPReporter : public XQVMetaParameter::OutputParameterReporter
{
public:
    // Holds the wrapper weakly, so parameters that keep this reporter do not keep a replaced
    // wrapper and its DSP alive.
    explicit DSPReporter (std::weak_ptr<CVNPublicDSP> w) : wrapper (std::move (w)) {}

    // The DSP answers through the callback: the value it passes is written to target, and the
    // index it passes is ignored because the caller has already chosen the target. If the wrapper
    // is gone or has no active instance, target keeps its value.
    void reportOutputParameter (XQVMetaParameter& target, XQVMetaParameter& source) override
    {
        // Both references are held for the call, so neither the wrapper nor the instance
        // can go while the product answers, whatever the audio thread swaps meanwhile.
        // The request carries the change itself: a product may answer a press and not its
        // release.
        const auto [value, before] = source.getLastChange();
        // The value after the change comes first and the one before it second. Parameter 5 going
        // from 0 to 1 gives { 5, 1, 0 }.
        const CVNAbstractDSP::OutputRequest request { static_cast<unsigned> (source.getMetaIndex()), value, before };
        if (auto w = wrapper.lock())
            if (auto dsp = w->getActiveDSP())
                dsp->reportOutputParameter ([&target] (unsigned, float v) { target.setValueFromSource (v, true); }, request);
    }

private:
    std::weak_ptr<CVNPublicDSP> wrapper;
};

//==============================================================================
int XQVAudioProcessor::layoutCodeForChannelSet (const AudioChannelSet& set)
{
    const auto types = sortedTypes (set);
    // Builds and sorts each table entry until one has the same channel types. The disabled set has
    // no types and matches no entry, so it gives -1, as discrete layouts do. Each step allocates,
    // so this belongs in layout and preparation calls, not in audio processing.
    for (int code = 0; code < numLayoutCodes; ++code)
        if (sortedTypes (layoutForCode (code)) == types)
            return code;
    return -1;
}

// The reverse of layoutCodeForChannelSet; a code that is not in the table gives the disabled set,
// so the -1 pair of defaultLayoutPair yields buses without channels.
AudioChannelSet XQVAudioProcessor::channelSetForLayoutCode (int code)
{
    return layoutForCode (code);
}

int XQVAudioProcessor::channelTypeCode (AudioChannelSet::ChannelType type) noexcept
{
    // The JUCE values 1 to 23 are passed on unchanged; the types handled below get the codes that
    // follow, whatever their JUCE values are. Any other type gives 0, the same value
    // makeHostConfig uses for a channel it could not identify.
    const auto t = static_cast<int> (type);
    if (t >= 1 && t <= 23)
        return t;

    switch (type)
    {
        case AudioChannelSet::topSideLeft:  return 24;
        case AudioChannelSet::topSideRight: return 25;
        // Codes 26 to 29 put the first-order components in the order W, X, Y, Z, which in ACN
        // numbering is 0, 3, 1, 2.
        case AudioChannelSet::ambisonicACN0: return 26;
        case AudioChannelSet::ambisonicACN3: return 27;
        case AudioChannelSet::ambisonicACN1: return 28;
        case AudioChannelSet::ambisonicACN2: return 29;
        default: return 0;
    }
}

// Picks the layout the buses start with: the accepted pair of mono and stereo codes with the most
// channels in total. With sizes 1 and 2 for codes 0 and 1, the pairs {0,0}, {0,1} and {1,1} total
// 2, 3 and 4, so {1,1} wins. If no pair is made of these two codes, the result is {-1, -1}.
std::pair<int32_t, int32_t> XQVAudioProcessor::defaultLayoutPair (const XQVProduct& product)
{
    std::pair<int32_t, int32_t> best { -1, -1 };
    int bestTotal = -2;

    for (const auto& pair : product.acceptedLayouts)
    {
        // Counted before the mono/stereo test, so the size table must also hold the codes of
        // accepted surround pairs, or channelCount throws.
        const auto total = channelCount (product, pair.first) + channelCount (product, pair.second);
        const auto small = [] (int32_t c) { return c == 0 || c == 1; };
        // The strict comparison keeps the earlier pair when two have the same total, so the order
        // of acceptedLayouts decides ties.
        if (total > bestTotal && small (pair.first) && small (pair.second))
        {
            best = pair;
            bestTotal = total;
        }
    }
    return best;
}

// Returns, for each host position, the index of the parameter to put there. With three parameters,
// a wanted order of {2, 0, 1} makes parameter 2 the host's first. An empty list means index order.
std::vector<unsigned> XQVAudioProcessor::hostOrder (const XQVProduct& product)
{
    const auto n = product.numParameters();
    std::vector<unsigned> order (n);
    for (unsigned i = 0; i < n; ++i)
        order[i] = i;

    const auto& wanted = product.hostParameterOrder;
    if (wanted.empty())
        return order;

    // Only a permutation of the indices is taken; anything else would lose parameters.
    std::vector<bool> seen (n, false);
    for (const auto i : wanted)
    {
        // Range and duplicate tests alone would let a short list pass: {1, 0} is sound in itself
        // but drops the third of three parameters. The size comparison refuses it at the first
        // element. On refusal order is still untouched, so the host gets plain index order.
        if (i < 0 || static_cast<unsigned> (i) >= n || seen[static_cast<size_t> (i)] || wanted.size() != n)
        {
            jassertfalse;
            return order;
        }
        seen[static_cast<size_t> (i)] = true;
    }
    for (unsigned k = 0; k < n; ++k)
        order[k] = static_cast<unsigned> (wanted[k]);
    return order;
}

//==============================================================================
XQVAudioProcessor::XQVAudioProcessor (const XQVProduct& p, CVNPublicDSP::Factory createDSP)
    : AudioProcessor (makeBuses (p)),
      product (p),
      numParameters (p.numParameters()),
      dspProduct (makeDSPProduct (p, std::move (createDSP)))
{
    // Sized once here; collectParameterValues and sendParameterChangesToDSP then index these by
    // parameter on the audio thread without allocating.
    changes.values.resize (numParameters);
    changes.latched.resize (numParameters);

    // The editor's artwork comes from the product that was built last; a plug-in
    // file holds one product.
    XQDrawingJSON::setSource ({ product.drawingDescription.data(), product.drawingDescription.size(),
                                product.translationFilePath });

    presetController = std::make_shared<XQVPresetController> (*this);
    parameterManager.setPresetController (std::weak_ptr<XQVPresetController> (presetController));

    // Recording a preset is bracketed for the parameter manager by a begin and an end, so the two
    // connections belong together.
    presetController->presetRecordStarted.connect (&parameterManager, &XQVParameterManager::beginStateChange);
    presetController->presetRecorded.connect (&parameterManager, &XQVParameterManager::endStateChange);
    presetController->presetUuidChanged.connect (&pluginState, &XQVPluginState::setLastPresetRecorded);
    presetController->defaultPresetChanged.connect (this, &XQVAudioProcessor::updateParameterDefaults);
    // A loaded state can bring another MIDI map; without this connection the audio thread would go
    // on using the map it had.
    pluginState.loaded.connect (this, &XQVAudioProcessor::midiMapUpdated);

    // The preset files have to be added before the default preset is looked up, and both before
    // the parameters are created, because the preset supplies their default values.
    presetController->addPresetFiles();
    const auto preset = presetController->getPreset (presetController->defaultPresetIndex);

    // Owns the parameters between creation in index order and the hand-over in host order; if
    // something throws in between, those not yet handed over are freed here.
    std::vector<std::unique_ptr<XQVAudioParameter>> created;
    created.reserve (numParameters);
    parameterPointers.reserve (numParameters);
    parameterUIs.reserve (numParameters);
    for (unsigned i = 0; i < numParameters; ++i)
    {
        const auto& definition = product.definition (i);
        // The product's default applies unless the default preset holds a valid value at this
        // index. Preset values are normalised, hence the conversion to a rounded plain value. A
        // preset with fewer values than there are parameters leaves the product's default for the
        // rest.
        auto d = definition.defaultValue;
        if (preset.isValid() && i < preset->values.size() && preset->values[i].isValid())
            d = product.fromNormalisedRounded (i, *preset->values[i]);

        created.push_back (std::make_unique<XQVAudioParameter> (product, String (i), definition.introducedIn,
                                                                String (definition.displayName), definition.defaultValue, d));
        // A plain pointer that does not own: after addParameter the AudioProcessor base does, and
        // it deletes the parameters after this class's members are gone. The list stays in index
        // order whatever order the host sees.
        parameterPointers.push_back (created.back().get());
        parameterUIs.push_back (created.back().get());
    }

    // The host numbers the parameters in the order they are added (with legacy ids its
    // parameter ids are these positions); everything of ours addresses them by index.
    for (const auto i : hostOrder (product))
        addParameter (created[i].release());

    asyncQueue.setWakeHandler ([this] { sendStaleValuesToHost(); });
    for (auto* p : parameterPointers)
        p->setHostNotifier (&hostValueNotifier);
    // Linking needs the complete pointer list, so it has to come after the creation loop.
    XQVAudioParameter::linkParameters (parameterPointers);
    // The host meets the linked values as they are when it first reads them.
    forgetStaleValues();

    if (wrapperType == wrapperType_AAX)
    {
        // The meters follow the product's own parameters both in id and in position: with 12
        // parameters, meter 0 gets the id "12" and is entry 12 of getParameters(). processChunk
        // finds them again by the same sum, so nothing may be added between the two groups.
        for (size_t k = 0; k < product.hostMeterDefinitions.size(); ++k)
        {
            const auto& meter = product.hostMeterDefinitions[k];
            const auto category = [kind = meter.kind]
            {
                switch (kind)
                {
                    case 0: return AudioProcessorParameter::inputMeter;
                    case 1: return AudioProcessorParameter::outputMeter;
                    case 2: return AudioProcessorParameter::compressorLimiterGainReductionMeter;
                    case 3: return AudioProcessorParameter::expanderGateGainReductionMeter;
                    case 4: return AudioProcessorParameter::analysisMeter;
                    default: return AudioProcessorParameter::otherMeter;
                }
            }();
            addParameter (new AudioParameterFloat (ParameterID { String (numParameters + k), 0 }, String (meter.name),
                                                   NormalisableRange<float> (0.0f, 1.0f), 0.0f,
                                                   AudioParameterFloatAttributes().withCategory (category)));
        }
    }
}

XQVAudioProcessor::~XQVAudioProcessor()
{
    // Signals of the wrapper point back here; the wrapper may outlive this when a
    // parameter's DSP reference still holds it.
    disconnectAll();
}

const String XQVAudioProcessor::getName() const
{
    return String (product.productName);
}

StringArray XQVAudioProcessor::getAlternateDisplayNames() const
{
    StringArray names;
    for (const auto& n : product.alternateDisplayNames)
        names.add (String (n));
    return names;
}

AudioProcessorEditor* XQVAudioProcessor::createEditor()
{
    // A product without an editor layout has no custom editor; the null tells the caller so.
    // Otherwise the caller takes ownership of the new editor.
    if (product.editorLayout == nullptr)
        return nullptr;
    return new XQVAudioProcessorEditor (*this);
}

File XQVAudioProcessor::modulePath()
{
    return File::getSpecialLocation (File::hostApplicationPath);
}

//==============================================================================
bool XQVAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainIn = layouts.getMainInputChannelSet();
    const auto mainOut = layouts.getMainOutputChannelSet();

    if (product.hasSidechain)
    {
        // A switched-off sidechain runs as none (zeros); any other must be the main
        // input's set or mono.
        const auto sidechain = layouts.inputBuses.size() > 1 ? layouts.inputBuses[1] : AudioChannelSet::disabled();
        // Code 0 is mono. With a stereo main input, a stereo, mono or disabled sidechain is
        // accepted and a 5.1 one is refused.
        if (! sidechain.isDisabled() && sidechain != mainIn && layoutCodeForChannelSet (sidechain) != 0)
            return false;
    }

    // The pair has to match an accepted one exactly. Sets outside the table become -1, so an
    // accepted pair containing -1 could match an empty or a discrete set; the size and discrete
    // tests after the match refuse those.
    const std::pair<int32_t, int32_t> wanted { layoutCodeForChannelSet (mainIn), layoutCodeForChannelSet (mainOut) };
    for (const auto& pair : product.acceptedLayouts)
        if (pair == wanted)
            return mainIn.size() > 0 && mainOut.size() > 0 && ! mainIn.isDiscreteLayout() && ! mainOut.isDiscreteLayout();

    return false;
}

// Describes the current bus layout, rate and block size to the DSP. prepareToPlay compares the
// result with the running wrapper's config to decide between a reset and a rebuild.
CVNAbstractDSP::HostConfig XQVAudioProcessor::makeHostConfig (double sampleRate, int maximumBlockSize) const
{
    CVNAbstractDSP::HostConfig c;
    c.maxBlockSize = maximumBlockSize;
    c.sampleRate = sampleRate;

    const auto layout = getBusesLayout();
    // A bus that does not exist is treated as disabled, which gives 0 channels and the layout code
    // -1 further down.
    const auto inSet = layout.inputBuses.size() > 0 ? layout.inputBuses[0] : AudioChannelSet::disabled();
    const auto outSet = layout.outputBuses.size() > 0 ? layout.outputBuses[0] : AudioChannelSet::disabled();
    const auto scSet = layout.inputBuses.size() > 1 ? layout.inputBuses[1] : AudioChannelSet::disabled();

    c.numInputChannels = inSet.size();
    c.numOutputChannels = outSet.size();
    // A second input bus is counted only when the product uses a sidechain, so the DSP is not
    // prepared for channels it has no use for.
    c.numSidechainChannels = product.hasSidechain ? scSet.size() : 0;
    c.inputLayoutCode = layoutCodeForChannelSet (inSet);
    c.outputLayoutCode = layoutCodeForChannelSet (outSet);
    c.sidechainLayoutCode = layout.inputBuses.size() > 1 ? layoutCodeForChannelSet (scSet) : -1;

    // One entry per input channel, in the set's channel order. Entries start at 0 and stay so when
    // a type has no code; a stereo input gives { 1, 2 }.
    c.channelTypes.assign (static_cast<size_t> (inSet.size()), 0);
    for (auto type : inSet.getChannelTypes())
    {
        const auto at = inSet.getChannelIndexForType (type);
        if (at >= 0 && at < inSet.size())
            c.channelTypes[static_cast<size_t> (at)] = channelTypeCode (type);
    }

    const auto w = static_cast<int> (wrapperType);
    // Wrapper types outside 1 to 8 are reported as 0, which also keeps the cast to eight bits from
    // wrapping.
    c.wrapperType = static_cast<uint8_t> (w >= 1 && w <= 8 ? w : 0);
    return c;
}

//==============================================================================
void XQVAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto c = makeHostConfig (sampleRate, maximumExpectedSamplesPerBlock);

    // A host must never see an exception from here: a configuration the DSP cannot run
    // leaves the processor silent and the reason recorded for the diagnostics view.
    try
    {
        // A processor without the kernels' minimum instruction set refuses here, where
        // the host survives it, rather than at the first kernel call on the audio thread.
        initSIMDDispatcher();

        // An unchanged configuration after a successful preparation keeps the wrapper, its buffers
        // and its connections and only resets the DSP. The real-time mode is handed on again
        // because it is not taken from the config.
        if (publicDSP != nullptr && ! prepareFailed.load() && publicDSP->getConfig() == c)
        {
            publicDSP->reset();
            publicDSP->setNonRealtime (isNonRealtime());
            publicDSP->getActive().setNonRealtime (isNonRealtime());
            return;
        }

        // Besides being useless to the DSP, a block size of 0 would keep the chunk loop in
        // processBlockInternal from advancing. The throw ends in failPreparation below, so the
        // host sees silence and not an exception.
        if (maximumExpectedSamplesPerBlock <= 0)
            throw std::runtime_error ("XQVAudioProcessor: the host gave no block size");

        std::shared_ptr<CVNPublicDSP> wrapper;
        {
            // The mutex guards the pointer. If building the wrapper throws, unwinding releases the
            // lock before the catch block calls failPreparation, which takes the same
            // non-recursive mutex.
            const std::lock_guard<std::mutex> lock (publicDSPMutex);
            // This reference to the old wrapper goes before the new one is built, so as a rule two
            // complete DSPs do not occupy memory at once.
            publicDSP.reset();
            const auto hqIndex = dspProduct.hqModeIndex;
            // The new instance starts in the mode the parameter shows now, so no switch is needed
            // right after preparing. Without an HQ parameter the mode is off.
            const bool hq = hqIndex >= 0 && parameterPointers[static_cast<size_t> (hqIndex)]->getRoundedValue() == 1.0f;
            wrapper = std::make_shared<CVNPublicDSP> (c, hq, dspProduct);
        }

        // Both buffers are allocated into locals first; if either allocation throws, the members
        // have not been mixed with parts of the new configuration.
        auto input = std::make_unique<CVNAudioBuffer<float>> (static_cast<uint32_t> (c.numInputChannels), static_cast<uint32_t> (c.maxBlockSize));
        auto output = std::make_unique<CVNAudioBuffer<float>> (static_cast<uint32_t> (c.numOutputChannels), static_cast<uint32_t> (c.maxBlockSize));

        {
            const std::lock_guard<std::mutex> lock (publicDSPMutex);
            publicDSP = wrapper;
        }
        inputScratch = std::move (input);
        outputScratch = std::move (output);
        // The views get their size here and their pointers in processChunk for each segment, so
        // the audio thread only overwrites entries.
        inputView.assign (static_cast<size_t> (c.numInputChannels), nullptr);
        outputView.assign (static_cast<size_t> (c.numOutputChannels), nullptr);
        if (product.hasSidechain)
        {
            // May have 0 channels when the sidechain bus is switched off; processChunk then
            // reports no sidechain to the DSP.
            sidechainScratch = std::make_unique<CVNAudioBuffer<float>> (static_cast<uint32_t> (c.numSidechainChannels), static_cast<uint32_t> (c.maxBlockSize));
            sidechainView.assign (static_cast<size_t> (c.numSidechainChannels), nullptr);
        }

        // Asks the new wrapper, so it has to follow the assignment of publicDSP above.
        if (const auto hqIndex = dspProduct.hqModeIndex; hqIndex >= 0)
            parameterPointers[static_cast<size_t> (hqIndex)]->setUnavailableAtThisRate (! publicDSP->isHQAvailable());

        // The reporter is tied to one wrapper, so each rebuild needs a new one handed to the
        // parameters; the previous reporter's weak reference no longer leads to a DSP once the old
        // wrapper is gone.
        dspReporter = std::make_shared<DSPReporter> (publicDSP);
        for (auto* p : parameterPointers)
            p->setDspReference (dspReporter);

        // Gives the DSP a tempo at position 0 before any host transport arrives. A product value
        // of 0 or less skips this.
        if (product.preparedTempo > 0.0)
            publicDSP->getActive().setTempoAndPosition (0.0, product.preparedTempo);
        publishAudioParamsForUI (false);
        // The signals belong to the wrapper, so each rebuild has to connect them again. The first
        // record is published directly above, before any swap can announce itself.
        publicDSP->dspChanged.connect (this, [this] { publishAudioParamsForUIFromAnyThread(); });

        // Stored before the signal is connected, because reportLatency compares against it and
        // would otherwise judge the first change by the previous configuration's latency.
        lastReportedLatency = publicDSP->getReportedLatency();
        setLatencySamples (lastReportedLatency);
        publicDSP->latencyChanged.connect (this, &XQVAudioProcessor::reportLatency);
        publicDSP->latencyChanged.connect (this, [this] { publishAudioParamsForUIFromAnyThread(); });

        publicDSP->setNonRealtime (isNonRealtime());
        publicDSP->getActive().setNonRealtime (isNonRealtime());

        {
            const std::lock_guard<std::mutex> lock (prepareErrorMutex);
            lastPrepareError.clear();
        }
        prepareFailed = false;

        // Comes last because it writes parameter values. It can still throw, on a forced entry
        // without a value, and failPreparation then withdraws the wrapper and sets prepareFailed
        // again.
        applyLayoutDecisions (c);
    }
    catch (const std::exception& e)
    {
        failPreparation (e.what());
    }
    catch (...)
    {
        failPreparation ("XQVAudioProcessor: the DSP could not be prepared");
    }

    // Runs after success and failure alike: a MIDI map pushed while no audio was running is in
    // place before the first block, and the rings have room again.
    audioJobs[0].drain (this);
    audioJobs[1].drain (this);
}

void XQVAudioProcessor::failPreparation (const String& reason)
{
    {
        const std::lock_guard<std::mutex> lock (publicDSPMutex);
        publicDSP.reset();
    }
    inputScratch.reset();
    outputScratch.reset();
    sidechainScratch.reset();
    // With no wrapper, this flag is what makes processBlockInternal clear the buffer instead of
    // passing the input through. It also sends the next prepareToPlay past its shortcut.
    prepareFailed = true;
    // Silent output has no delay: the host must not keep the last configuration's.
    lastReportedLatency = 0;
    setLatencySamples (0);
    // Locked only for the assignment, after setLatencySamples, so the host's reaction to the
    // latency change does not run under this mutex.
    const std::lock_guard<std::mutex> lock (prepareErrorMutex);
    lastPrepareError = reason;
}

String XQVAudioProcessor::getLastPrepareError() const
{
    // The string is copied under the lock, since a preparation on another thread may be replacing
    // it.
    const std::lock_guard<std::mutex> lock (prepareErrorMutex);
    return lastPrepareError;
}

// Applies what the product's table says about this layout: values forced on parameters, and
// choices withdrawn from them. Called at the end of each full preparation, so it must also undo
// what an earlier layout set.
void XQVAudioProcessor::applyLayoutDecisions (const CVNAbstractDSP::HostConfig& c)
{
    for (unsigned j = 0; j < numParameters; ++j)
    {
        auto* p = parameterPointers[j];
        if (p == nullptr)
            continue;

        const auto& definition = product.definition (j);
        const auto& forced = definition.forcedValuesByLayout;

        if (! forced.empty())
        {
            // From the most specific key to the most general, with -1 standing for any layout.
            // Input 1 and output 6 try {1,6}, {1,-1}, {-1,6} and {-1,-1}, and the first one found
            // decides.
            const std::pair<int32_t, int32_t> keys[] = {
                { c.inputLayoutCode, c.outputLayoutCode }, { c.inputLayoutCode, -1 }, { -1, c.outputLayoutCode }, { -1, -1 }
            };
            const OptionalFloat* entry = nullptr;
            for (const auto& key : keys)
                if (auto found = forced.find (key); found != forced.end())
                {
                    entry = &found->second;
                    break;
                }

            // The host may be preparing from any thread: it hears of what the layout sets
            // from the message thread too.
            const auto freeAgain = [p]
            {
                // The default is written only when the parameter was disabled or inactive. A
                // parameter that was free already keeps the user's value through a new
                // preparation.
                if (! (p->isEnabled() && p->isActive()))
                {
                    p->setEnabled (true);
                    p->writeFromPlugIn (p->getDefaultValue());
                }
            };

            // Entries of kind 0 and 2 force their value and disable the parameter, and kind 2 also
            // locks it to the layout. An entry of another kind frees the parameter and removes the
            // lock.
            if (entry != nullptr && (entry->reserved == 0 || entry->reserved == 2))
            {
                // An incomplete table entry fails the whole preparation: the exception reaches
                // prepareToPlay, which records its text.
                if (! entry->hasValue)
                    throw std::runtime_error ("CVNChecked: value not valid");
                // The table holds plain values while the parameter takes normalised ones.
                p->writeFromPlugIn (product.toNormalised (j, entry->value));
                p->setEnabled (false);
                p->setLayoutLocked (entry->reserved == 2);
            }
            else if (entry != nullptr)
            {
                freeAgain();
                p->setLayoutLocked (false);
            }
            else
            {
                freeAgain();
            }
        }

        auto& excluded = p->getExcludedValues();
        // Rebuilt from empty each time, or values excluded by the previous layout would stay
        // excluded.
        excluded.clear();
        // These keys are channel counts, not layout codes as in the forced values above.
        const std::pair<int32_t, int32_t> channels { c.numInputChannels, c.numOutputChannels };
        // An option stays available only if its list names the current counts: one listed for
        // {2,2} is excluded at {1,2}, and one with an empty list is excluded in any layout.
        for (const auto& [value, pairs] : definition.layoutOptions)
            if (pairs.empty() || std::find (pairs.begin(), pairs.end(), channels) == pairs.end())
                excluded.insert (static_cast<float> (value));
    }
}

void XQVAudioProcessor::publishAudioParamsForUIFromAnyThread() noexcept
{
    // A swap completes on the audio thread, which must not release the record a publish
    // replaces (it may hold the last reference to an old instance's meter channel).
    if (isMessageThreadNoLock())
        publishAudioParamsForUI (false);
    else
        asyncQueue.push ([this] (XQVLockFreeAsyncUpdateQueue*) { publishAudioParamsForUI (false); });
}

void XQVAudioProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    // The base class stores the mode first, because prepareToPlay reads it back through
    // isNonRealtime() when it builds the next wrapper.
    AudioProcessor::setNonRealtime (isNonRealtime);
    if (auto w = publicDSP)
        w->setNonRealtime (isNonRealtime);
}

void XQVAudioProcessor::publishAudioParamsForUI (bool)
{
    // The triple buffers allow one writer at a time, but records come from the preparing thread as
    // well as the message thread; this lock puts them in turn.
    const std::lock_guard<std::mutex> lock (uiParamsWriterMutex);
    // Stays at its defaults when there is no wrapper, so the editor reads zeros and not the
    // numbers of a DSP that is gone.
    AudioParamsForUI record;
    if (auto w = publicDSP)
    {
        // The shared reference keeps the instance, whatever the audio thread swaps meanwhile.
        const auto held = w->getActiveDSP();
        const auto& active = *held;
        const auto& c = w->getConfig();
        // Block size and rate are taken twice, from the running instance and from the host's
        // configuration, because the DSP may run at other figures than the host.
        record.dspBlockSize = static_cast<int32_t> (active.blockSize);
        record.hostBlockSize = c.maxBlockSize;
        record.dspSampleRate = active.sampleRate;
        record.hostSampleRate = c.sampleRate;
        record.numInputChannels = c.numInputChannels;
        record.numOutputChannels = c.numOutputChannels;
        record.latencySamples = w->getReportedLatency();
        record.inputLayoutCode = c.inputLayoutCode;
        record.outputLayoutCode = c.outputLayoutCode;
        record.meters = active.meters;
    }
    // Each triple buffer serves a single reader thread, so two readers need two buffers; both get
    // the same record.
    uiParams[0].publish (record);
    uiParams[1].publish (record);
}

void XQVAudioProcessor::reportLatency()
{
    if (publicDSP == nullptr)
        return;

    const auto latency = publicDSP->getReportedLatency();
    // A swap to an instance with the same delay ends here, so the host is not asked to realign its
    // tracks for nothing.
    if (latency == lastReportedLatency)
        return;
    lastReportedLatency = latency;

    // Swaps complete on the audio thread; the host hears of the new latency from the
    // message thread.
    if (isMessageThreadNoLock())
        setLatencySamples (latency);
    else
        asyncQueue.push ([this, latency] (XQVLockFreeAsyncUpdateQueue*) { setLatencyOnMessageThread (latency); });
}

void XQVAudioProcessor::setLatencyOnMessageThread (int samples)
{
    setLatencySamples (samples);
}

void XQVAudioProcessor::updateParameterDefaults()
{
    // Repeats the constructor's rule for the new default preset: its valid values become the
    // defaults, and parameters it does not cover go back to the product's own.
    const auto preset = presetController->getPreset (presetController->defaultPresetIndex);
    for (unsigned i = 0; i < numParameters; ++i)
    {
        auto d = product.definition (i).defaultValue;
        if (preset.isValid() && i < preset->values.size() && preset->values[i].isValid())
            d = product.fromNormalisedRounded (i, *preset->values[i]);
        parameterPointers[i]->setDefaultPlainValue (d);
    }
}

//==============================================================================
XQVAudioProcessor::DecodedMidiEvent XQVAudioProcessor::parseMidiMessage (const MidiMessage& message, int32_t samplePosition) noexcept
{
    return XQVMidiMapping::parseMidiMessage (message, samplePosition);
}

std::optional<MidiParameterChange> XQVAudioProcessor::findMidiMapping (const DecodedMidiEvent& event, const MidiMap& map) const noexcept
{
    // This runs on the audio thread in a noexcept method, where an escaping exception would end
    // the process. A lookup that throws counts as no mapping.
    try
    {
        return XQVMidiMapping::findMidiMapping (event, map, product, parameterPointers);
    }
    catch (...)
    {
        return std::nullopt;
    }
}

std::optional<MidiParameterChange> XQVAudioProcessor::findLearnedMapping (const DecodedMidiEvent& event, unsigned index) const noexcept
{
    // The lookup of a map holding the one entry (key of event, index), without building it.
    if (event.type == MidiMessageType::none || index >= numParameters)
        return std::nullopt;

    const auto* parameter = parameterPointers[index];
    // Also the value used for a note-off on a parameter that does not have exactly two steps,
    // since neither branch below sets it then.
    float plain = 0.0f;
    // A two-step parameter follows the key: 1 while it is held, 0 on release. Events of the note
    // type that are not notes change nothing.
    if (event.type == MidiMessageType::note && parameter->getNumSteps() == 2)
    {
        if (! event.isNote)
            return std::nullopt;
        plain = event.noteOn ? 1.0f : 0.0f;
    }
    else if (! (event.type == MidiMessageType::note && event.isNote && ! event.noteOn))
    {
        // The event's value is normalised; it becomes a plain value and is moved to the nearest
        // step the parameter has.
        plain = product.roundToStep (index, product.fromNormalised (index, event.value), 0);
    }

    try
    {
        if (! parameter->isValueAllowed (plain))
            return std::nullopt;
    }
    catch (...)
    {
        return std::nullopt;
    }
    // Converted back, because segments carry normalised values that processSegment passes to
    // setValue.
    return MidiParameterChange { product.toNormalised (index, plain), index };
}

bool XQVAudioProcessor::applyMidiMapping (const DecodedMidiEvent& event, const MidiMap& map, XQVMidiSegments& s) const noexcept
{
    if (const auto change = findMidiMapping (event, map))
    {
        // The position must already be relative to the chunk and not negative, as the cast to
        // unsigned would turn -1 into a huge offset; processChunk clamps it first.
        s.add (static_cast<uint32_t> (event.samplePosition), change->value, change->index);
        return true;
    }
    return false;
}

XQVAudioProcessor::MidiMap XQVAudioProcessor::getMidiMap()
{
    return pluginState.getMidiMap();
}

void XQVAudioProcessor::setMidiMap (const MidiMap& map)
{
    // Stored before the push, because pushMidiMap takes its copy from the plug-in state.
    pluginState.setMidiMap (map);
    midiMapUpdated();
}

void XQVAudioProcessor::midiMapUpdated()
{
    if (pushMidiMap())
    {
        // A retry still waiting from an earlier full ring would only send the same map again.
        midiMapRetry.stopTimer();
    }
    else
    {
        // A full ring (no audio running, or a burst of jobs): the state holds the new map,
        // so the audio thread must get it too, once there is room.
        midiMapRetry.function = [this]
        {
            // Starts the timer again until a push succeeds. Each attempt copies the state's map at
            // that moment, so several edits in between arrive as the newest one.
            if (! pushMidiMap())
                midiMapRetry.start (midiMapRetryMs);
        };
        midiMapRetry.start (midiMapRetryMs);
    }
    midiMapChanged();
}

bool XQVAudioProcessor::pushMidiMap()
{
    // The job swaps its copy in, so the audio thread neither allocates nor frees a map;
    // the replaced one goes when the ring's slot is reused here.
    return audioJobs[0].tryPush ([copy = getMidiMap()] (XQVAudioProcessor* p) mutable { std::swap (p->midiMap, copy); });
}

void XQVAudioProcessor::learnMidi (MidiMapKey key, unsigned target)
{
    auto map = getMidiMap();
    // Replaces whatever parameter this key controlled before. Other keys already mapped to the
    // same target keep working.
    map[key] = target;
    setMidiMap (map);
}

//==============================================================================
void XQVAudioProcessor::processBlock (AudioBuffer<float>& buffer, MidiBuffer& midi)
{
    processBlockInternal (buffer, midi, BypassState::processing);
}

void XQVAudioProcessor::processBlockBypassed (AudioBuffer<float>& buffer, MidiBuffer& midi)
{
    processBlockInternal (buffer, midi, BypassState::bypassed);
}

void XQVAudioProcessor::processBlockInternal (AudioBuffer<float>& buffer, MidiBuffer& midi, BypassState bypassState) noexcept
{
    // Jobs run here, on the audio thread and between blocks, so what they replace, such as
    // midiMap, needs no lock while the block is processed.
    audioJobs[0].drain (this);
    audioJobs[1].drain (this);

    if (publicDSP == nullptr || inputScratch == nullptr || outputScratch == nullptr)
    {
        // Before the first preparation the host's buffer passes; after a failed one the
        // output is silent rather than unprocessed.
        if (prepareFailed.load())
            buffer.clear();
        return;
    }

    changes.bypass = bypassState;
    // Once per host block and before the chunks: it also clears the flag that lets the play state
    // and frame rate go out once per block.
    updateHostData();

    const auto n = buffer.getNumSamples();
    const auto maxBlock = publicDSP->getConfig().maxBlockSize;

    // A host block beyond the prepared size runs in pieces the buffers can hold.
    int start = 0;
    // With 512 prepared samples, a block of 1000 runs as 512 and 488. The test comes at the end so
    // that an empty block still passes once through processChunk, which reads its MIDI but runs no
    // audio.
    do
    {
        const auto length = std::min (maxBlock, n - start);
        // Lets processSegment count samples from the start of the host block, which is what the
        // host's transport position refers to.
        chunkOffset = static_cast<unsigned> (start);
        processChunk (buffer, midi, start, length);
        start += length;
    } while (start < n);
}

void XQVAudioProcessor::processChunk (AudioBuffer<float>& buffer, const MidiBuffer& midi, int chunkStart, int n) noexcept
{
    auto& wrapper = *publicDSP;
    // Both learn settings are read once, so a change by the editor in mid-chunk cannot mix the old
    // target with the new state.
    const auto learnActive = midiLearnActive.load();
    const auto learnTarget = midiLearnTarget.load();
    const bool lastChunk = chunkStart + n >= buffer.getNumSamples();

    segments.clear();
    std::optional<DecodedMidiEvent> candidate;

    for (const auto metadata : midi)
    {
        const auto position = metadata.samplePosition;
        // Events belong to the chunk that holds them; those before the block's start to the
        // first, those past its end to the last.
        if ((position < chunkStart && chunkStart > 0) || (position >= chunkStart + n && ! lastChunk))
            continue;

        // In the chunk 512 to 999, an event at 700 gets position 188 and one at 1200 gets 487. The
        // inner max keeps the upper bound at 0 for an empty chunk, since clamp needs bounds in
        // order.
        const auto p = std::clamp (position - chunkStart, 0, std::max (n - 1, 0));
        const auto event = parseMidiMessage (metadata.getMessage(), p);
        // Only an event without a mapping can be learned, so a controller already in use keeps its
        // parameter. If several qualify in one chunk, the last one counts.
        if (! applyMidiMapping (event, midiMap, segments) && learnActive && learnTarget != -1)
            candidate = event;
    }

    // The HQ mode parameter is refused as a target, and the target is checked against the
    // parameter range before it is used as an index.
    if (candidate.has_value() && candidate->type != MidiMessageType::none && learnTarget != dspProduct.hqModeIndex
        && learnTarget >= 0 && static_cast<unsigned> (learnTarget) < numParameters)
    {
        const MidiMapKey key { candidate->type, candidate->number };
        const auto target = static_cast<unsigned> (learnTarget);
        asyncQueue.push ([this, key, target] (XQVLockFreeAsyncUpdateQueue*) { learnMidi (key, target); });

        // The learning event moves its parameter already; the audio thread's map receives
        // the entry from the message thread, so nothing is allocated here.
        if (const auto change = findLearnedMapping (*candidate, target))
            segments.add (static_cast<uint32_t> (candidate->samplePosition), change->value, change->index);
    }

    if (n > 0)
    {
        const auto numIn = static_cast<int> (inputScratch->numChannels);
        const auto numOut = static_cast<int> (outputScratch->numChannels);
        const auto hostIn = getMainBusNumInputChannels();
        const auto hostOut = getMainBusNumOutputChannels();

        // The input is copied because the host uses the same buffer for input and output. Prepared
        // channels the host does not deliver are filled with zeros, so the DSP always reads
        // defined samples.
        for (int ch = 0; ch < numIn; ++ch)
        {
            if (ch < hostIn && ch < buffer.getNumChannels())
                std::copy_n (buffer.getReadPointer (ch, chunkStart), n, inputScratch->channels[static_cast<size_t> (ch)]);
            else
                std::fill_n (inputScratch->channels[static_cast<size_t> (ch)], n, 0.0f);
        }

        // The sidechain bus's channels follow the main input's in the host buffer.
        hasSidechain = false;
        if (sidechainScratch != nullptr && getBusCount (true) > 1)
        {
            const auto numSc = static_cast<int> (sidechainScratch->numChannels);
            const auto busChannels = getChannelCountOfBus (true, 1);
            for (int ch = 0; ch < numSc; ++ch)
            {
                // The buffer index is asked for only while the bus has that channel; -1 leads to
                // the zero fill below.
                const auto at = ch < busChannels ? getChannelIndexInProcessBlockBuffer (true, 1, ch) : -1;
                if (at >= 0 && at < buffer.getNumChannels())
                    std::copy_n (buffer.getReadPointer (at, chunkStart), n, sidechainScratch->channels[static_cast<size_t> (ch)]);
                else
                    std::fill_n (sidechainScratch->channels[static_cast<size_t> (ch)], n, 0.0f);
            }
            hasSidechain = numSc > 0;
        }

        // The usage measurement spans the segments only, without the copying before and after, and
        // relates the time to the n samples at the host's rate.
        dspUsage->startBlock();

        // Each call covers the samples from e on and brings the changes due at its start. The
        // views are moved there first: for e = 100 every channel pointer begins at sample 100 of
        // its scratch buffer.
        segments.forEachSegment (static_cast<uint32_t> (n), [this] (uint32_t e, uint32_t length, const XQVMidiSegments::Change* first, size_t count)
        {
            for (size_t ch = 0; ch < inputView.size(); ++ch)
                inputView[ch] = inputScratch->channels[ch] + e;
            for (size_t ch = 0; ch < outputView.size(); ++ch)
                outputView[ch] = outputScratch->channels[ch] + e;
            for (size_t ch = 0; ch < sidechainView.size(); ++ch)
                sidechainView[ch] = sidechainScratch->channels[ch] + e;
            processSegment (first, count, e, length);
        });

        dspUsage->endBlock (static_cast<unsigned> (n), wrapper.getConfig().sampleRate);

        // Bounded by the DSP's outputs, the main bus and the buffer itself, so neither side is
        // accessed beyond its channels.
        for (int ch = 0; ch < std::min (numOut, std::min (hostOut, buffer.getNumChannels())); ++ch)
            std::copy_n (outputScratch->channels[static_cast<size_t> (ch)], n, buffer.getWritePointer (ch, chunkStart));
    }

    // AAX shows the product's host meters as parameters behind its own.
    if (wrapperType == wrapperType_AAX)
    {
        const auto& meters = wrapper.getActive().hostMeterValues;
        const auto& all = getParameters();
        // Meter k sits behind the product's parameters, where the constructor added it. The size
        // test covers a DSP that reports more meters than were registered.
        for (size_t k = 0; k < meters.size() && static_cast<int> (numParameters + k) < all.size(); ++k)
        {
            const auto m = meters[k];
            const auto v = m > 0.0f ? (m < 1.0f ? m : 1.0f) : 0.0f;   // NaN reads 0
            auto* p = all.getUnchecked (static_cast<int> (numParameters + k));
            p->setValue (v);
            p->sendValueChangedMessageToListeners (v);
        }
    }

    bool any = false;
    for (const auto& change : segments)
        if (change.index < numParameters)
        {
            // A flag per parameter carries the change to the message thread, so the job captures
            // only this, and several changes to one parameter in a chunk lead to one notification.
            parameterPointers[change.index]->markMidiChanged();
            any = true;
        }

    if (any)
        asyncQueue.push ([this] (XQVLockFreeAsyncUpdateQueue*)
        {
            for (auto* p : parameterPointers)
            {
                // Taking the flag clears it. If jobs of several chunks are waiting, the first one
                // reports the changes and the others find nothing to do.
                if (! p->takeMidiChanged())
                    continue;
                p->beginGesture (XQVAudioParameter::gestureLinked);
                p->endGesture (XQVAudioParameter::gestureLinked);
                p->sendValueChangedMessageToListeners (p->getValue());
            }
        });
}

void XQVAudioProcessor::processSegment (const XQVMidiSegments::Change* first, size_t count, unsigned start, unsigned length) noexcept
{
    auto& wrapper = *publicDSP;

    // The MIDI values are written to the parameters before collecting, so they reach the DSP with
    // the segment that starts at their position.
    for (size_t k = 0; k < count; ++k)
        if (first[k].index < numParameters)
            parameterPointers[first[k].index]->setValue (first[k].value);

    collectParameterValues (changes, true);
    // Has to stand between collecting and sending: while the tempo follows the host, it replaces
    // the collected BPM value, and the send below must carry that replacement.
    sendTransportToDSP (wrapper, start + chunkOffset);
    sendParameterChangesToDSP (changes, wrapper);

    // A segment without samples has still delivered its parameter values and transport by this
    // point.
    if (length == 0)
        return;

    wrapper.processBuffers (inputView, outputView, hasSidechain ? std::span<float* const> (sidechainView) : std::span<float* const>(),
                            length, hasSidechain);
}

// Fills c with a rounded plain value for each parameter and marks it to be sent. forSegment is
// true on the audio path and false in reset, which leaves out values that depend on the host
// block.
void XQVAudioProcessor::collectParameterValues (ParameterChanges& c, bool forSegment) noexcept
{
    for (unsigned i = 0; i < numParameters; ++i)
    {
        auto* p = parameterPointers[i];
        const auto plain = p->getPlainValue();
        if (product.parameterDefinitions[i].momentary == 1)
        {
            // A momentary parameter also delivers its previous value, so sendParameterChangesToDSP
            // can show the DSP both sides of a press. Both values go through the same rounding,
            // which makes their later comparison meaningful.
            const auto old = p->exchangePreviousValue (plain);
            c.latched[i] = { p->convertPlain (old, XQVAudioParameter::convertRound), true };
        }
        else
        {
            c.latched[i].present = false;
        }
        c.values[i] = { p->convertPlain (plain, XQVAudioParameter::convertRound), true };
    }

    const auto master = dspProduct.masterOnOffIndex;
    if (forSegment)
    {
        // Host bypass reaches the DSP as the master switch being off. Only the collected value is
        // replaced; the parameter, and so what the host and the editor show, keeps its setting.
        if (master >= 0 && c.bypass == BypassState::bypassed)
        {
            c.values[static_cast<size_t> (master)] = { 0.0f, true };
            c.latched[static_cast<size_t> (master)].present = false;
        }
    }
    else
    {
        // Outside a block the bypass state is merely the last block's, so the master switch is not
        // sent and the DSP keeps the value it has.
        if (master >= 0)
        {
            c.values[static_cast<size_t> (master)].dirty = false;
            c.latched[static_cast<size_t> (master)].present = false;
        }

        // Mode 0 means that the tempo follows the host. The BPM parameter is then not what the DSP
        // should run at, so it is held back here and left to sendTransportToDSP.
        const auto mode = product.tempoModeIndex, bpm = product.tempoBpmIndex;
        if (mode >= 0 && bpm >= 0 && static_cast<unsigned> (std::max (mode, bpm)) < numParameters
            && c.values[static_cast<size_t> (mode)].value == 0.0f)
        {
            c.values[static_cast<size_t> (bpm)] = { 0.0f, false };
            c.latched[static_cast<size_t> (bpm)].present = false;
        }
    }
}

void XQVAudioProcessor::sendParameterChangesToDSP (ParameterChanges& c, CVNPublicDSP& wrapper) noexcept
{
    for (unsigned i = 0; i < numParameters; ++i)
    {
        auto& value = c.values[i];
        auto& latched = c.latched[i];
        // The earlier value goes first, so a button whose previous value was 0 and is now 1 is
        // sent as 0 and then 1. Equal values are sent once.
        if (latched.present && value.dirty && latched.value != value.value)
            wrapper.setParameter (i, latched.value);
        if (value.dirty)
            wrapper.setParameter (i, value.value);
        // Clearing both marks makes the record empty, so what was sent is not sent again without a
        // new collection.
        latched.present = false;
        value.dirty = false;
    }
}

bool XQVAudioProcessor::isTempoFollowing (CVNPublicDSP& wrapper) const noexcept
{
    const auto mode = product.tempoModeIndex;
    if (mode < 0 || product.tempoBpmIndex < 0 || static_cast<unsigned> (std::max (mode, product.tempoBpmIndex)) >= numParameters)
        return false;

    const auto& v = changes.values[static_cast<size_t> (mode)];
    // A collected value still to be sent takes precedence, because that is the mode the DSP will
    // have for this segment. Only otherwise is the DSP's own value asked, rounded to a step so
    // that the comparison with 0 is exact.
    if (v.dirty)
        return v.value == 0.0f;

    auto& active = wrapper.getActive();
    return product.roundToStep (static_cast<unsigned> (mode), active.parameters[static_cast<size_t> (mode)].value, 0) == 0.0f;
}

void XQVAudioProcessor::sendTransportToDSP (CVNPublicDSP& wrapper, unsigned start) noexcept
{
    auto& a = wrapper.getActive();
    // Seconds from the start of the host block to this segment. Sample 480 at 48000 Hz is 0.01 s,
    // which at 120 BPM moves the position by 120 / 60 * 0.01 = 0.02 quarter notes.
    const auto s = static_cast<double> (start) / wrapper.getConfig().sampleRate;
    const bool first = start == 0 || ! transportHandedThisBlock;

    if (hostData.timeInSeconds.has_value())
        a.setTimeInSeconds (*hostData.timeInSeconds + s);

    // The position can only be moved forward with a tempo, so both must be present; otherwise the
    // DSP keeps what it was last given.
    if (hostData.ppqPosition.has_value() && hostData.tempo.has_value())
    {
        const auto tempo = *hostData.tempo;
        a.setTempoAndPosition (*hostData.ppqPosition + tempo / 60.0 * s, tempo);

        if (isTempoFollowing (wrapper))
        {
            // A host at 0 BPM (or beyond the range) must not reach the delay times.
            const auto bpm = static_cast<unsigned> (product.tempoBpmIndex);
            // Marked to be sent, so it takes the place of the value collected from the parameter;
            // the parameter itself is not written.
            changes.values[bpm] = { product.clampToRange (bpm, static_cast<float> (tempo)), true };
            changes.latched[bpm].present = false;
        }
    }

    // Frame rate and play state are handed over once per host block, whereas time and position go
    // out with each segment.
    if (first)
    {
        if (hostData.frameRate.has_value())
            a.setFrameRate (*hostData.frameRate);

        if (hostData.isPlaying.has_value())
        {
            const auto playing = *hostData.isPlaying;
            // Value and previous are set alike and the edge marks cleared, so the wrapper holds a
            // settled state. updateHostData compares the next block's play state with this value
            // to notice a start.
            wrapper.hostPlaying.value = playing;
            wrapper.hostPlaying.previous = playing;
            wrapper.hostPlaying.changed = false;
            wrapper.hostPlaying.jumpNext = false;
            wrapper.hostPlaying.wentUp = false;
            wrapper.hostPlaying.wentDown = false;
            a.setPlaying (playing);
        }
        transportHandedThisBlock = true;
    }
}

void XQVAudioProcessor::updateHostData() noexcept
{
    // Cleared before the early returns below, so a host without a play head or position leaves
    // these fields empty and does not repeat the last block's.
    hostData.clear();
    transportHandedThisBlock = false;

    auto* playHead = getPlayHead();
    if (playHead == nullptr)
        return;

    const auto position = playHead->getPosition();
    if (! position.hasValue())
        return;

    const auto playing = position->getIsPlaying();
    hostData.isPlaying = playing;
    // Queued only when the play state differs from the one last handed to the wrapper, so
    // continuous playback does not send a job per block.
    if (publicDSP != nullptr && playing != publicDSP->hostPlaying.value)
        renderJobs.push ([playing] (XQVAudioProcessorEditor* editor)
        {
            if (playing)
                editor->getSketchHost().transportStarted();
        });

    if (const auto rate = position->getFrameRate())
        hostData.frameRate = HostData::frameRateCode (*rate);
    if (const auto t = position->getTimeInSeconds())
        hostData.timeInSeconds = *t;

    const auto bpm = position->getBpm();
    const auto ppq = position->getPpqPosition();
    // Tempo and position are kept as a pair or not at all, which is how sendTransportToDSP and the
    // editor use them.
    if (! bpm.hasValue() || ! ppq.hasValue())
        return;

    hostData.ppqPosition = *ppq;
    hostData.tempo = *bpm;
    editorJobs.push ([tempo = *bpm] (XQVAudioProcessorEditor* editor) { editor->setHostTempo (tempo); });
    renderJobs.push ([q = *ppq, tempo = *bpm] (XQVAudioProcessorEditor* editor) { editor->getSketchHost().hostTiming.update ({ q, tempo }); });
}

void XQVAudioProcessor::reset()
{
    if (auto w = publicDSP)
    {
        // The current values are sent before the reset, so the DSP restarts with them and not with
        // those of the last block.
        collectParameterValues (changes, false);
        sendParameterChangesToDSP (changes, *w);
        w->reset();
    }

    // The sketch's meters start from rest, with the whole UI state given again.
    if (renderJobs.isEnabled())
        renderJobs.push ([] (XQVAudioProcessorEditor* editor) { editor->getSketchHost().resetMeters(); });
}

//==============================================================================
const String XQVAudioProcessor::getProgramName (int)
{
    // The program number is ignored; the name is the default preset's. An invalid or unnamed
    // preset gives "Default".
    if (presetController != nullptr)
        if (const auto preset = presetController->getPreset (presetController->defaultPresetIndex); preset && preset->name.isNotEmpty())
            return preset->name;
    return "Default";
}

void XQVAudioProcessor::getStateInformation (MemoryBlock& destData)
{
    // The list is in index order, not in the host's order, and setStateInformation builds the same
    // one, so a changed host order does not alter what is handed to the chunk code.
    std::vector<AudioProcessorParameterWithID*> list (parameterPointers.begin(), parameterPointers.end());
    XQVHostChunk::write (pluginState.getStateElement(), list, XQVHostChunk::Identity::of (product), destData);
}

void XQVAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // When the data is not accepted, the values still waiting for the host stay marked.
    std::vector<AudioProcessorParameterWithID*> list (parameterPointers.begin(), parameterPointers.end());
    // After a state load the host reads every value afresh.
    if (XQVHostChunk::read (data, sizeInBytes, pluginState, list, XQVHostChunk::Identity::of (product)))
        forgetStaleValues();
}

void XQVAudioProcessor::sendStaleValuesToHost()
{
    // Taking a value also clears its mark, so each change is announced once; parameters with
    // nothing pending are skipped.
    for (auto* p : parameterPointers)
        if (float v = 0.0f; p->takeValueForHost (v))
            p->sendValueChangedMessageToListeners (v);
}

void XQVAudioProcessor::forgetStaleValues() noexcept
{
    // Marks each value as known to the host, so the next sendStaleValuesToHost has nothing to
    // announce for changes made up to here.
    for (auto* p : parameterPointers)
        p->hostReadsValue();
}

bool XQVAudioProcessor::isOwnState (const void* data, int sizeInBytes) const noexcept
{
    // Data that makes the check throw counts as not ours; the method is noexcept, so nothing may
    // leave it.
    try
    {
        return XQVHostChunk::isOwn (data, sizeInBytes, XQVHostChunk::Identity::of (product));
    }
    catch (...)
    {
        return false;
    }
}

} // namespace juce
