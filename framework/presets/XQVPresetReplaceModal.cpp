/*
 * Asks before overwriting a preset and then writes the request's name and note with the form's
 * values and URL. The writing happens inside attempt, so a refusal appears under the buttons and
 * both forms stay open.
 */
#include "framework/presets/XQVPresetReplaceModal.h"

namespace juce
{
XQVPresetReplaceModal::XQVPresetReplaceModal (std::shared_ptr<XQVPresetController> c, std::vector<float> v, String url, ModalSettings s)
    : XQVPresetModal (std::move (c), std::move (v), std::move (url), std::move (s))
{
    addTextBlock (quotedTitle ("Replace", getTargetPresetName(), "?").toStdString());
    addButtonRow ("Replace");
    addFloatingMessageBlock();
    setFields (layoutList);
}

XQVPresetReplaceModal::~XQVPresetReplaceModal() = default;

void XQVPresetReplaceModal::confirm()
{
    const bool replaced = attempt ([this]
    {
        auto text = [this] (int key) { return String::fromUTF8 (settings.getString (key).get().c_str()); };
        const auto uuid = text (3), name = text (1), note = text (2);
        // A request without argument 4 means no default; at alone would throw.
        const auto makeDefault = settings.arguments.count (4) != 0 && (bool) settings.arguments.at (4);

        // A factory preset stays: the controller saves the settings under a new uuid.
        const auto written = controller->replaceUserPreset (uuid, name, note, presetUrl, values);
        // Uses the uuid the controller returned, which differs from the requested one when a
        // factory preset was kept.
        controller->setDefaultPresetByUuid (written, makeDefault);
    });
    if (replaced)
        closeRequested (2);
}
}
