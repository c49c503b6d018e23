/*
 * Collects name, note and default choice for a new preset. Confirming either saves and closes this
 * form, or, when the name is taken, hands the entries to a replace form and saves nothing itself.
 */
#include "framework/presets/XQVPresetSaveModal.h"

namespace juce
{
XQVPresetSaveModal::XQVPresetSaveModal (std::shared_ptr<XQVPresetController> c, std::vector<float> v, String url, ModalSettings s)
    : XQVPresetModal (std::move (c), std::move (v), std::move (url), std::move (s))
{
    addTextBlock ("Create New Preset");
    nameField = addPresetNameField ("", "New Preset");
    layoutList.push_back (nameField);
    notesField = addNotesField ("");
    layoutList.push_back (notesField);
    makeDefaultField = addToggleField ("Make Default");
    layoutList.push_back (makeDefaultField);
    urlField = addUrlField();
    addMessageBlock();
    addButtonRow ("Save");
    setFields (layoutList);
}

XQVPresetSaveModal::~XQVPresetSaveModal() = default;

void XQVPresetSaveModal::confirm()
{
    const auto typed = requiredName (*nameField);
    if (! typed.has_value())
        return;
    const auto& name = *typed;
    const auto note = notesField->editor->getText();
    const bool makeDefault = isOn (*makeDefaultField);

    for (const auto& p : controller->presets)
    {
        // An exact match, and the first one found supplies the uuid to replace.
        if (p.name == name)
        {
            auto replace = makePresetModalSettings (4);
            replace.arguments[3] = p.uuid;
            replace.arguments[1] = name;
            replace.arguments[2] = note;
            replace.arguments[4] = makeDefault;
            // This form stays open underneath, so cancelling the replacement returns to it;
            // confirming it closes both.
            modalRequested (replace);
            return;
        }
    }

    const bool saved = attempt ([&]
    {
        const auto uuid = controller->saveNewPreset (name, note, presetUrl, values);
        // Runs only after the save succeeded, as it needs the new uuid.
        controller->setDefaultPresetByUuid (uuid, makeDefault);
    });
    if (saved)
        closeRequested (1);
}
}
