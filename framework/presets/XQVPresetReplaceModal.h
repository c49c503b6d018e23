#pragma once

#include "framework/presets/XQVPresetModal.h"

namespace juce
{
/** Overwrites the preset that already has the name typed in the save form (arguments
    1 name, 2 note, 3 the preset's uuid, 4 make default); confirming closes the save
    form below it as well. A factory preset is kept: the settings become a user preset. Built by createPresetModal. */
class XQVPresetReplaceModal : public XQVPresetModal
{
public:
    XQVPresetReplaceModal (std::shared_ptr<XQVPresetController> controller, std::vector<float> values, String presetUrl, ModalSettings settings);
    ~XQVPresetReplaceModal() override;

    void confirm() override;

private:
    JUCE_DECLARE_NON_COPYABLE (XQVPresetReplaceModal)
};
}
