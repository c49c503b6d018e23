/*
 * Asks before deleting: the constructor lays out the question and its button, and confirm finds
 * the preset by its uuid, has the controller delete it and closes the form when attempt returns
 * true.
 */
#include "framework/presets/XQVPresetDeleteModal.h"

namespace juce
{
XQVPresetDeleteModal::XQVPresetDeleteModal (std::shared_ptr<XQVPresetController> c, std::vector<float> v, String url, ModalSettings s)
    : XQVPresetModal (std::move (c), std::move (v), std::move (url), std::move (s))
{
    addTextBlock (quotedTitle ("Delete", getTargetPresetName(), "?").toStdString());
    addButtonRow ("Delete");
    addFloatingMessageBlock();
    setFields (layoutList);
}

XQVPresetDeleteModal::~XQVPresetDeleteModal() = default;

void XQVPresetDeleteModal::confirm()
{
    // A preset gone by now is nothing to delete: the form just closes.
    if (attempt ([this]
        {
            const auto uuid = settings.getString (3).get();
            // Looked up on confirming, because a reload may have renumbered the presets meanwhile.
            if (const auto index = controller->findPresetIndex (String::fromUTF8 (uuid.c_str())))
                controller->deleteUserPreset (*index);
        }))
        closeRequested (1);
}
}
