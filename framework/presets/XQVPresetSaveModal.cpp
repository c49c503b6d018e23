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
    // Blanks are a name; only no characters at all is none (the placeholder never is one).
    const auto name = nameField->editor->getText();
    if (name.isEmpty())
    {
        showMessage ("Preset name is required");
        return;
    }
    const auto note = notesField->editor->getText();
    const bool makeDefault = makeDefaultField->getComponent()->getState() == 1;

    for (const auto& p : controller->presets)
    {
        if (p.name == name)
        {
            ModalSettings replace;
            replace.dismissable = true;
            replace.arguments[0] = 4;
            replace.arguments[3] = p.uuid;
            replace.arguments[1] = name;
            replace.arguments[2] = note;
            replace.arguments[4] = makeDefault;
            modalRequested (replace);
            return;
        }
    }

    const bool saved = attempt ([&]
    {
        const auto uuid = controller->saveNewPreset (name, note, presetUrl, values);
        controller->setDefaultPresetByUuid (uuid, makeDefault);
    });
    if (saved)
        closeRequested (1);
}
}
