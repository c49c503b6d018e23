#include "XQVAudioProcessor.h"

namespace juce
{

namespace
{
    const char* const stateTag = "MYPLUGINSETTINGS";
}

AudioProcessor::BusesProperties XQVAudioProcessor::makeBuses (bool withSidechain)
{
    auto buses = BusesProperties()
                     .withInput ("Input", AudioChannelSet::stereo(), true)
                     .withOutput ("Output", AudioChannelSet::stereo(), true);
    if (withSidechain)
        buses = buses.withInput ("Sidechain", AudioChannelSet::stereo(), false);
    return buses;
}

XQVAudioProcessor::XQVAudioProcessor (ProductIdentity id)
    : AudioProcessor (makeBuses (id.hasSidechain)), identity (std::move (id))
{
}

XQVAudioProcessor::~XQVAudioProcessor() = default;

void XQVAudioProcessor::prepareToPlay (double, int) {}

bool XQVAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    if (out != AudioChannelSet::stereo())
        return false;

    return in == AudioChannelSet::mono() || in == AudioChannelSet::stereo();
}

void XQVAudioProcessor::processBlock (AudioBuffer<float>& buffer, MidiBuffer&)
{
    processBlockInternal (buffer);
}

void XQVAudioProcessor::processBlockBypassed (AudioBuffer<float>& buffer, MidiBuffer&)
{
    processBlockInternal (buffer);
}

void XQVAudioProcessor::processBlockInternal (AudioBuffer<float>& buffer) noexcept
{
    const auto numIn = getMainBusNumInputChannels();
    const auto numOut = getMainBusNumOutputChannels();
    const auto numSamples = buffer.getNumSamples();

    // A mono input feeds both outputs.
    for (int ch = numIn; ch < numOut; ++ch)
    {
        if (numIn > 0)
            buffer.copyFrom (ch, 0, buffer, 0, 0, numSamples);
        else
            buffer.clear (ch, 0, numSamples);
    }
}

void XQVAudioProcessor::getStateInformation (MemoryBlock& destData)
{
    XmlElement state (stateTag);
    copyXmlToBinary (state, destData);
}

void XQVAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A chunk that is not ours leaves the current state untouched.
    if (auto xml = getXmlFromBinary (data, sizeInBytes); xml == nullptr || ! xml->hasTagName (stateTag))
        return;
}

} // namespace juce
