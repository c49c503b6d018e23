#pragma once

#include "framework/presets/XQVPresetModal.h"

namespace juce
{
/** Renames the user preset that argument 3 names, changes its note and whether it is
    the default. Cannot be built for a preset that is gone. Built by createPresetModal. */
class XQVPresetEditModal : public XQVPresetModal
{
public:
    XQVPresetEditModal (std::shared_ptr<XQVPresetController> controller, std::vector<float> values, String presetUrl, ModalSettings settings);
    ~XQVPresetEditModal() override;

    void confirm() override;

    std::shared_ptr<XQVTextEditorWithLabel> nameField, notesField;
    std::shared_ptr<XQVComponentWithLabel<XQVTextButton>> makeDefaultField;

private:
    JUCE_DECLARE_NON_COPYABLE (XQVPresetEditModal)
};
}
