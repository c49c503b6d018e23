/*
 * Builds one header per section of the controller and stacks them, giving each the height its rows
 * need. layoutForWidth works out the heights and the total, while stackHeaders only sets
 * positions. Opening a section or choosing another preset arrives here as a signal, and the whole
 * list is then laid out again at its present width.
 */
#include "framework/presets/XQVPresetComponent.h"

namespace juce
{
XQVPresetComponent::XQVPresetComponent (std::shared_ptr<XQVPresetController> c) : controller (std::move (c))
{
    controller->presetIndexChanged.connect (this, &XQVPresetComponent::onPresetIndexChanged);
    for (unsigned i = 0; i < controller->sections.size(); ++i)
    {
        auto header = std::make_shared<XQVHeaderElement> (i, controller);
        headers.push_back (header);
        addChild (header, true);
        header->sizeChangedSignal.connect (this, &XQVPresetComponent::onHeaderSizeChanged);
    }
}

XQVPresetComponent::~XQVPresetComponent()
{
    removeAllChildren();
}

void XQVPresetComponent::layoutForWidth (int width)
{
    // A header's own resize reports back through sizeChangedSignal: one pass is enough.
    if (layingOut)
        return;
    layingOut = true;
    int total = 0;
    for (auto& header : headers)
    {
        // With two rows of 18 pixels an open header gets 20 + 36 + 1 + 1 = 58; a closed one gets
        // 20 + 1 = 21.
        int h = XQVHeaderElement::bandHeight;
        if (header->isExpanded())
        {
            for (auto& row : header->getRows())
                h += row->layoutForWidth (width);
            h += 1;
        }
        h += 1;
        header->setBounds (header->getX(), header->getY(), width, h);
        header->resized();
        total += h;
    }
    setSize (width, total);
    stackHeaders();
    layingOut = false;
}

void XQVPresetComponent::stackHeaders()
{
    int y = 0;
    for (auto& header : headers)
    {
        header->setTopLeftPosition (0, y);
        y += header->getHeight();
    }
}

void XQVPresetComponent::resized()
{
    stackHeaders();
}

bool XQVPresetComponent::keyPressed (const KeyPress& key)
{
    const int code = key.getKeyCode();
    const bool back = code == KeyPress::leftKey || code == KeyPress::upKey;
    const bool forward = code == KeyPress::rightKey || code == KeyPress::downKey;
    if ((! back && ! forward) || ! controller->currentPreset.isValid())
        return false;

    const auto c = *controller->currentPreset;
    // c is unsigned, so it is tested before c - 1, which would wrap round at 0. At either end the
    // result is false and the key counts as not handled.
    if (back)
        return c > 0 && controller->selectPreset (c - 1, true, true);
    return c + 1 < controller->presets.size() && controller->selectPreset (c + 1, true, true);
}

void XQVPresetComponent::onPresetIndexChanged (unsigned)
{
    // Selecting may have opened the preset's section, so the heights are redone before the redraw.
    layoutForWidth (getWidth());
    markAllForRedraw();
}

void XQVPresetComponent::onHeaderSizeChanged()
{
    layoutForWidth (getWidth());
}
}
