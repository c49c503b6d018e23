#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace juce
{

/** The one audio processor every product shares. The product enters through the
    identity it passes here; until the processing core lands, audio passes through
    unchanged while buses, state and identity behave as a host expects. */
class XQVAudioProcessor : public AudioProcessor
{
public:
    struct ProductIdentity
    {
        String name;
        bool hasSidechain = false;
    };

    explicit XQVAudioProcessor (ProductIdentity identity);
    ~XQVAudioProcessor() override;

    const String getName() const override { return identity.name; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void processBlock (AudioBuffer<float>&, MidiBuffer&) override;
    void processBlockBypassed (AudioBuffer<float>&, MidiBuffer&) override;

    AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const String getProgramName (int) override { return {}; }
    void changeProgramName (int, const String&) override {}

    void getStateInformation (MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

private:
    static BusesProperties makeBuses (bool withSidechain);

    /** Audio thread. Copies input to output and clears outputs without an input. */
    void processBlockInternal (AudioBuffer<float>& buffer) noexcept;

    ProductIdentity identity;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XQVAudioProcessor)
};

} // namespace juce
