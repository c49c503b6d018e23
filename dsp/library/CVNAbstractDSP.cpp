/*
 * Keeps the parameter, transport and meter state of a DSP instance and passes transport setters,
 * block calls and resets down a tree of children. In a block the setters write values and raise
 * changed flags, beginBlock reacts to a transport start, and endBlock clears the flags for the
 * next block. Parameter writes stay in the instance that receives them. Tail and latency are
 * summed recursively over the children.
 */
#include "dsp/library/CVNAbstractDSP.h"

#include "dsp/library/CVNLatencySanitizer.h"

#include <algorithm>
#include <stdexcept>

namespace
{
    // Twice ceil(22.96875) slots per meter queue.
    constexpr unsigned meterFifoSlots = 46;

    // Starts with changed set, so the first block treats the flag as new even if its value never
    // moves.
    CVNAbstractDSP::TrackedFlag startFlag() noexcept
    {
        CVNAbstractDSP::TrackedFlag f;
        f.changed = true;
        return f;
    }
}

void CVNAbstractDSP::TrackedFlag::set (bool v) noexcept
{
    if (jumpNext)
    {
        value = previous = v;
        changed = true;
        jumpNext = false;
        return;
    }
    if (v == value)
        return;
    previous = value;
    // Direction flags add up over a block while previous follows the last change: false, true,
    // false in one block ends with value false, previous true and both flags set.
    wentUp |= (v && ! value);
    wentDown |= (! v && value);
    value = v;
    changed = true;
}

void CVNAbstractDSP::TrackedFlag::endBlock() noexcept
{
    previous = value;
    changed = wentUp = wentDown = false;
}

// A factor of 0 means no oversampling and counts as 1 in the arithmetic. With 512 samples at 48000
// Hz and a factor of 4, blockSize is 2048 and sampleRate 192000, while the host values stay 512
// and 48000. The host values are derived from blockSize and sampleRate, which must therefore stay
// declared first.
CVNAbstractDSP::CVNAbstractDSP (const HostConfig& configIn, unsigned oversamplingIn, const ParameterStepInfo* table,
                                unsigned numParamsIn, unsigned numMeters, Conversion roundToStepIn, Conversion toNormalisedIn)
    : config (configIn),
      blockSize (static_cast<unsigned> (std::max (0, configIn.maxBlockSize)) * (oversamplingIn != 0 ? oversamplingIn : 1u)),
      sampleRate (configIn.sampleRate * (oversamplingIn != 0 ? static_cast<double> (oversamplingIn) : 1.0)),
      numInputChannels (configIn.numInputChannels),
      numOutputChannels (configIn.numOutputChannels),
      numSidechainChannels (configIn.numSidechainChannels),
      oversampling (oversamplingIn),
      hostBlockSize (oversamplingIn != 0 ? blockSize / oversamplingIn : blockSize),
      hostSampleRate (oversamplingIn != 0 ? sampleRate / static_cast<double> (oversamplingIn) : sampleRate),
      numParams (numParamsIn),
      roundToStep (std::move (roundToStepIn)),
      toNormalised (std::move (toNormalisedIn)),
      parameters (numParamsIn),
      resetter (std::make_shared<CVNResetter>()),
      meters (std::make_shared<MeterMessaging> (numMeters, meterFifoSlots)),
      isOversampled (oversamplingIn != 0),
      playing (startFlag()),
      metering (startFlag())
{
    // Entries start as changed so that the first block can compute whatever depends on them;
    // without a table they start at 0.
    for (unsigned i = 0; i < numParams; ++i)
    {
        auto& e = parameters[i];
        e.value = e.previous = table != nullptr ? table[i].defaultValue : 0.0f;
        e.changed = true;
    }

    const int mainChannels = std::max (numInputChannels, numOutputChannels);
    // The order is a contract, as getConfigMain reads index 0. With 1 input and 2 outputs, [0] has
    // 2 channels and [1] has 1.
    configs.reserve (5);
    configs.emplace_back (mainChannels, blockSize, sampleRate, resetter);
    configs.emplace_back (numInputChannels, blockSize, sampleRate, resetter);
    configs.emplace_back (1, blockSize, sampleRate, resetter);
    configs.emplace_back (2, blockSize, sampleRate, resetter);
    configs.emplace_back (mainChannels, hostBlockSize, hostSampleRate, resetter);
}

CVNAbstractDSP::~CVNAbstractDSP()
{
    latencySanitizer.reset();
}

void CVNAbstractDSP::postProcess (CVNAudioBuffer<float>&, unsigned) noexcept {}

void CVNAbstractDSP::reset() noexcept
{
    // The constructor gives each instance its own resetter, so this call does not stand in for the
    // children's resets below.
    resetter->resetAll();
    clearState();
    for (auto& child : children)
        child->reset();
}

void CVNAbstractDSP::resetMeters() noexcept {}

void CVNAbstractDSP::reportOutputParameter (const std::function<void (unsigned, float)>&, const OutputRequest&) {}

// Counts latency only; a product whose sound rings on must override it.
int CVNAbstractDSP::getTailSamples() const noexcept
{
    int total = ownLatency;
    for (const auto& child : children)
        total += child->getTailSamples();
    return total;
}

int CVNAbstractDSP::getLatencySamples() const noexcept
{
    int total = ownLatency;
    for (const auto& child : children)
        total += child->getLatencySamples();
    return total;
}

void CVNAbstractDSP::beginBlock() noexcept
{
    metering.set (meters != nullptr && meters->hasSubscribers());

    // A transport start clears product state, except when rendering offline.
    if (playing.changed && playing.value && ! nonRealtime)
        clearState();

    for (auto& child : children)
        child->beginBlock();
}

void CVNAbstractDSP::endBlock() noexcept
{
    const auto clear = [] (ParameterEntry& e)
    {
        e.previous = e.value;
        e.changed = e.wentUp = e.wentDown = false;
    };
    for (auto& e : parameters)
        clear (e);
    for (auto& [key, e] : keyedEntries)
        clear (e);

    // Without this, a transport start would still read as changed in the next block and beginBlock
    // would clear the state again.
    playing.endBlock();
    metering.endBlock();
    tempoChanged = false;

    for (auto& child : children)
        child->endBlock();
}

void CVNAbstractDSP::clearState() noexcept {}

// Outside a jump, an equal value leaves the entry untouched, and previous holds the value before
// the last change, not the one at block start.
void CVNAbstractDSP::writeEntry (ParameterEntry& e, float v) noexcept
{
    if (e.jumpNext)
    {
        e.value = e.previous = v;
        e.changed = true;
        e.jumpNext = false;
        return;
    }
    if (v == e.value)
        return;

    const float old = e.value;
    e.previous = old;
    e.value = v;
    e.wentUp |= (v > old);
    e.wentDown |= (v < old);
    e.changed = true;
}

void CVNAbstractDSP::setParameter (unsigned index, float value, bool convert)
{
    auto& e = parameters[index];
    // Compares before rounding, so resending the stored value skips the conversion. With a step of
    // 0.1, a repeated 0.34 is rounded to 0.3 each time, and writeEntry then drops the repeat.
    if (value == e.value)
        return;
    if (convert)
        value = roundToStep (index, value);
    writeEntry (e, value);
}

void CVNAbstractDSP::setTempoAndPosition (double ppq, double newBpm) noexcept
{
    tempoChanged = (newBpm != bpm);
    ppqPosition = ppq;
    bpm = newBpm;
    for (auto& child : children)
        child->setTempoAndPosition (ppq, newBpm);
}

void CVNAbstractDSP::setPlaying (bool isPlaying) noexcept
{
    playing.set (isPlaying);
    for (auto& child : children)
        child->setPlaying (isPlaying);
}

void CVNAbstractDSP::setTimeInSeconds (double seconds) noexcept
{
    timeInSeconds = seconds;
    for (auto& child : children)
        child->setTimeInSeconds (seconds);
}

void CVNAbstractDSP::setFrameRate (int code) noexcept
{
    frameRate = code;
    for (auto& child : children)
        child->setFrameRate (code);
}

void CVNAbstractDSP::setNonRealtime (bool on) noexcept
{
    nonRealtime = on;
    for (auto& child : children)
        child->setNonRealtime (on);
}

void CVNAbstractDSP::setOwnLatency (int latency)
{
    // An oversampled instance pads its latency to whole host samples first (the wrapper
    // runs the padding on its output); the first latency set is the one that stays.
    latency = CVNLatencySanitizer<float>::installFor (*this, latency);
    // A separate flag is needed because 0 is a valid first latency and must stay too.
    if (ownLatencySet)
        return;
    ownLatency = latency;
    ownLatencySet = true;
}

bool CVNAbstractDSP::anyParameterChanged (const std::vector<unsigned>& indices, const std::vector<ParameterEntry>& entries)
{
    for (const auto i : indices)
    {
        if (i >= entries.size())
            throw std::out_of_range ("invalid vector subscript");
        if (entries[i].changed)
            return true;
    }
    return false;
}

// The loops over children dereference without a check, so null is dropped here. A child added late
// has missed earlier setter calls, as nothing is replayed.
void CVNAbstractDSP::addChild (std::shared_ptr<CVNAbstractDSP> child)
{
    if (child != nullptr)
        children.push_back (std::move (child));
}

// Flags are copied whole, with their changed and direction bits, so this instance sees the same
// block edges as other.
void CVNAbstractDSP::copyTransportFrom (const CVNAbstractDSP& other) noexcept
{
    ppqPosition = other.ppqPosition;
    bpm = other.bpm;
    tempoChanged = other.tempoChanged;
    playing = other.playing;
    timeInSeconds = other.timeInSeconds;
    frameRate = other.frameRate;
    metering = other.metering;
    nonRealtime = other.nonRealtime;
}
