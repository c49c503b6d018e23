/*
 * Fills the edit dialog from the controller and writes the fields back when the user confirms. The
 * constructor finds the preset by the uuid in argument 3 and reads its note and default state
 * once. confirm() takes the same uuid from the settings again and runs both controller calls
 * inside attempt(), so the dialog asks to close only when that returns true.
 */
#include "framework/presets/XQVPresetEditModal.h"

namespace juce
{
XQVPresetEditModal::XQVPresetEditModal (std::shared_ptr<XQVPresetController> c, std::vector<float> v, String url, ModalSettings s)
    : XQVPresetModal (std::move (c), std::move (v), std::move (url), std::move (s))
{
    const auto uuid = String::fromUTF8 (settings.getString (3).get().c_str());
    const auto name = getTargetPresetName();
    // Throws for a preset that is gone: then there is nothing to edit.
    const auto note = controller->getPresetNote (uuid).get();

    addTextBlock (quotedTitle ("Edit", name, {}).toStdString());
    nameField = addPresetNameField (name.toStdString(), "");
    layoutList.push_back (nameField);
    notesField = addNotesField (note.toStdString());
    layoutList.push_back (notesField);
    makeDefaultField = addToggleField ("Make Default");
    const auto index = controller->findPresetIndex (uuid);
    // A uuid with no index leaves the toggle off; isValid() must come before the dereference.
    makeDefaultField->getComponent()->setState (index.isValid() && *index == controller->defaultPresetIndex ? 1u : 0u, false);
    layoutList.push_back (makeDefaultField);
    addMessageBlock();
    addButtonRow ("Save");
    setFields (layoutList);
}

XQVPresetEditModal::~XQVPresetEditModal() = default;

void XQVPresetEditModal::confirm()
{
    const auto name = requiredName (*nameField);
    if (! name.has_value())
        return;
    const auto note = notesField->editor->getText();
    const bool makeDefault = isOn (*makeDefaultField);

    if (attempt ([&]
        {
            const auto uuid = String::fromUTF8 (settings.getString (3).get().c_str());
            // The edit runs first: if it throws, the default preset is not touched.
            controller->editUserPreset (uuid, *name, note);
            controller->setDefaultPresetByUuid (uuid, makeDefault);
        }))
        closeRequested (1);
}
}
