#pragma once

#include "framework/controls/XQVMetaComponent.h"
#include "framework/controls/XQVTextButton.h"

#include <memory>
#include <vector>

namespace juce
{
/** The pair of buttons at the bottom of the modal forms: ids 0 (the preset
    forms' confirming action) and 1 ("Cancel"), two states each, w × h each, gx
    apart and gy below the row's top; the row is (2w + gx) × (h + 2gy). The
    owner labels and styles the buttons. */
class XQVTextButtonRow : public XQVMetaComponent
{
public:
    XQVTextButtonRow (int buttonWidth, int buttonHeight, int spacingX, int spacingY);
    ~XQVTextButtonRow() override;

    std::vector<std::shared_ptr<XQVTextButton>> buttons;

    JUCE_DECLARE_NON_COPYABLE (XQVTextButtonRow)
};
}
