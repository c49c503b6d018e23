#pragma once

#include "framework/presets/XQVPresetModal.h"

namespace juce
{
/** Stores the current settings (those of the moment the form opened) in the user
    preset that argument 3 names. Built by createPresetModal. */
class XQVPresetUpdateModal : public XQVPresetModal
{
public:
    XQVPresetUpdateModal (std::shared_ptr<XQVPresetController> controller, std::vector<float> values, String presetUrl, ModalSettings settings);
    ~XQVPresetUpdateModal() override;

    void confirm() override;

    std::shared_ptr<XQVTextEditorWithLabel> urlField;

private:
    JUCE_DECLARE_NON_COPYABLE (XQVPresetUpdateModal)
};
}
