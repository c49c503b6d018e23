#include "framework/core/XQVAudioProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new juce::XQVAudioProcessor ({ JucePlugin_Name, false });
}
