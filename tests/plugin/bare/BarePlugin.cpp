// A plug-in that does nothing, with TK27's buses (or with RSQA's sidechain bus besides) and
// one parameter: what JUCE's VST3 wrapper and host allocate, lock and wait for per block and
// per parameter change on their own, so the harness can tell our share from theirs.

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
class BareProcessor : public juce::AudioProcessor
{
public:
    BareProcessor()
        : AudioProcessor (buses())
    {
        addParameter (new juce::AudioParameterFloat (juce::ParameterID { "0", 1 }, "Level", 0.0f, 1.0f, 0.5f));
    }

    static BusesProperties buses()
    {
        auto b = BusesProperties()
                     .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                     .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
#if CORVANE_BARE_SIDECHAIN
        b = b.withInput ("Sidechain", juce::AudioChannelSet::stereo(), true);
#endif
        return b;
    }

    const juce::String getName() const override { return "Bare"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BareProcessor();
}
