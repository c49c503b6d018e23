// The settings URL on a live processor: its current values, the paste as one undo step,
// and the clipboard.

#include "framework/core/XQVAudioProcessor.h"
#include "framework/editor/XQVSettingsUrl.h"
#include "framework/presets/XQVPresetController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>

namespace juce
{
std::vector<float> XQVSettingsUrl::currentValues (const XQVAudioProcessor& processor)
{
    const auto& product = processor.getProduct();
    std::vector<float> values (product.numParameters());
    for (unsigned i = 0; i < values.size(); ++i)
    {
        const auto* parameter = processor.getParameterPointer (i);
        values[i] = parameter != nullptr ? parameter->convertPlain (parameter->getPlainValue(), XQVAudioParameter::convertRound)
                                         : product.definition (i).defaultValue;
    }
    return values;
}

std::string XQVSettingsUrl::currentUrl (const XQVAudioProcessor& processor)
{
    return build (processor.getProduct(), currentValues (processor));
}

XQVSettingsUrl::PasteResult XQVSettingsUrl::paste (XQVAudioProcessor& processor, std::string_view text)
{
    const auto& product = processor.getProduct();
    const auto reading = read (product, text);
    if (! reading.valid)
        return { false, reading.error };

    const auto selection = processor.presetController != nullptr ? processor.presetController->getLastPresetRecorded() : String();
    processor.parameterManager.beginStateChange (selection);

    // In index order, so that a link switch is set before the parameters that follow it
    // and a master before its followers.
    for (unsigned i = 0; i < reading.values.size(); ++i)
    {
        auto* parameter = processor.getParameterPointer (i);
        if (parameter == nullptr)
            continue;

        // Held to the range first (in double precision): the conversions are defined only
        // there; the parameter's setter then rounds to its step.
        const auto a = (double) product.parameterMinimum (i), b = (double) product.parameterMaximum (i);
        const auto plain = (float) std::clamp ((double) reading.values[i], std::min (a, b), std::max (a, b));
        const auto normalised = product.toNormalised (i, plain);
        if (! std::isfinite (normalised))
            continue;

        parameter->setValue (normalised);
        parameter->sendValueChangedMessageToListeners (normalised);
    }

    processor.parameterManager.endStateChange (String());

    const auto named = (int) std::count (reading.named.begin(), reading.named.end(), true);
    return { true, named == 0 ? String ("Every parameter was reset to its default.")
                              : "Settings pasted: " + String (named) + (named == 1 ? " parameter" : " parameters")
                                    + " set, every other one at its default." };
}

void XQVSettingsUrl::copyToClipboard (const XQVAudioProcessor& processor)
{
    SystemClipboard::copyTextToClipboard (String (currentUrl (processor)));
}

XQVSettingsUrl::PasteResult XQVSettingsUrl::pasteFromClipboard (XQVAudioProcessor& processor)
{
    return paste (processor, SystemClipboard::getTextFromClipboard().toStdString());
}

bool XQVSettingsUrl::canPasteFromClipboard (const XQVAudioProcessor& processor)
{
    return isSettingsUrl (processor.getProduct(), SystemClipboard::getTextFromClipboard().toStdString());
}
} // namespace juce
