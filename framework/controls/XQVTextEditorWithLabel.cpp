/*
 * Creates the text field while the base class is being constructed, keeps a second shared pointer
 * to it for the owner, then sets a style that applies at the next layout.
 */
#include "framework/controls/XQVTextEditorWithLabel.h"

namespace juce
{
XQVTextEditorWithLabel::XQVTextEditorWithLabel (int width, int height, const String& label, int labelWidth, int spacingX,
                                                int spacingY, bool optional)
    : XQVComponentWithLabel<XQVTextEditor> (std::make_shared<XQVTextEditor>(), width, height, label, labelWidth, spacingX, spacingY, optional)
{
    editor = component;
    editor->setTextStyle (XQVTextStyle (0, 18.0f, 0xffffffff, 0, 0xff111111));
}

XQVTextEditorWithLabel::~XQVTextEditorWithLabel() = default;
}
