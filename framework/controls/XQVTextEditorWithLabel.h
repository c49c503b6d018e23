#pragma once

#include "framework/controls/XQVComponentWithLabel.h"
#include "framework/controls/XQVTextEditor.h"

namespace juce
{
/** A labelled text field of the preset forms; the owner reaches the field
    (its text, placeholder, caret and flags) through editor. */
class XQVTextEditorWithLabel : public XQVComponentWithLabel<XQVTextEditor>
{
public:
    XQVTextEditorWithLabel (int width, int height, const String& label, int labelWidth, int spacingX, int spacingY, bool optional);
    ~XQVTextEditorWithLabel() override;

    std::shared_ptr<XQVTextEditor> editor;

    JUCE_DECLARE_NON_COPYABLE (XQVTextEditorWithLabel)
};
}
