#pragma once

#include "framework/presets/XQVPresetModal.h"

namespace juce
{
/** Saves the current settings as a new preset; a name that a preset already has asks
    for the replace form instead. Built by createPresetModal. */
class XQVPresetSaveModal : public XQVPresetModal
{
public:
    XQVPresetSaveModal (std::shared_ptr<XQVPresetController> controller, std::vector<float> values, String presetUrl, ModalSettings settings);
    ~XQVPresetSaveModal() override;

    void confirm() override;

    std::shared_ptr<XQVTextEditorWithLabel> nameField, notesField, urlField;
    std::shared_ptr<XQVComponentWithLabel<XQVTextButton>> makeDefaultField;

private:
    JUCE_DECLARE_NON_COPYABLE (XQVPresetSaveModal)
};
}
