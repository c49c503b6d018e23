/*
 * Builds the form that overwrites a user preset, filling layoutList from top to bottom, and on
 * confirmation hands the controller the uuid from argument 3 with the URL and values given at
 * construction.
 */
#include "framework/presets/XQVPresetUpdateModal.h"

#include "framework/core/XQVAudioProcessor.h"
#include "framework/core/XQVProduct.h"

namespace juce
{
XQVPresetUpdateModal::XQVPresetUpdateModal (std::shared_ptr<XQVPresetController> c, std::vector<float> v, String url, ModalSettings s)
    : XQVPresetModal (std::move (c), std::move (v), std::move (url), std::move (s))
{
    addTextBlock (quotedTitle ("Update", getTargetPresetName(), {}).toStdString());
    urlField = addUrlField();

    auto help = std::make_shared<XQVTextBlock>();
    help->addLines ({ "Copy and paste this URL into any\n", controller->processor.getProduct().productName,
                      "to instantly set all controls to this preset." });
    // The text takes its width from the URL field, so that field must be made first.
    help->layoutAndSetBounds (0, 12, (float) urlField->getWidth(), 40, 0);
    layoutList.push_back (help);

    addButtonRow ("Save");
    addFloatingMessageBlock();
    setFields (layoutList);
}

XQVPresetUpdateModal::~XQVPresetUpdateModal() = default;

void XQVPresetUpdateModal::confirm()
{
    // The form closes only when attempt reports success; otherwise it stays open.
    if (attempt ([this]
        {
            const auto uuid = settings.getString (3).get();
            controller->updateUserPreset (String::fromUTF8 (uuid.c_str()), presetUrl, values);
        }))
        closeRequested (1);
}
}
