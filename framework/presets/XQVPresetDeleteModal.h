#pragma once

#include "framework/presets/XQVPresetModal.h"

namespace juce
{
/** Deletes the user preset that argument 3 names, after asking. Built by createPresetModal. */
class XQVPresetDeleteModal : public XQVPresetModal
{
public:
    XQVPresetDeleteModal (std::shared_ptr<XQVPresetController> controller, std::vector<float> values, String presetUrl, ModalSettings settings);
    ~XQVPresetDeleteModal() override;

    void confirm() override;

private:
    JUCE_DECLARE_NON_COPYABLE (XQVPresetDeleteModal)
};
}
