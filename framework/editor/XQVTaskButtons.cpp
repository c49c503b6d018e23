/*
 * Makes the task buttons one id at a time, keeps them in a map and passes their clicks on through
 * a single signal. createButton reads the id's item layout, picks glyph, tooltip and state count
 * by id, and gives the button the id as its number, which the click handler casts back for
 * clickSignal. Bounds are not set at creation but in resized, so that has to run after the last
 * createButton.
 */
#include "framework/editor/XQVTaskButtons.h"

#include "framework/core/XQVCheckedLookup.h"
#include "framework/drawing/XQVTextStyle.h"

namespace juce
{
namespace
{
    // Glyphs of the plug-in symbol font (font 6).
    constexpr const char* optionsGlyph = "O";
    constexpr const char* settingsGlyph = "S";
    constexpr const char* prereleaseGlyph = "P";
}

XQVTaskButtons::XQVTaskButtons (const XQVProduct& p) : product (p)
{
    setInterceptsMouseClicks (false, true);
}

XQVTaskButtons::~XQVTaskButtons() = default;

void XQVTaskButtons::createButton (XQTaskButtonId id)
{
    // Comes before the switch, so an id without a layout throws even where the switch would make
    // no button.
    const auto& item = checkedLookup (*product.itemLayouts, id);
    const XQVTextStyle style (id == XQTaskButtonId::advancedControls ? 3 : 6, (float) item.iconSize, 0xffffffffu, 1, 0xff111111u);

    std::shared_ptr<XQVTextButton> b;
    switch (id)
    {
        case XQTaskButtonId::advancedControls:
            b = std::make_shared<XQVTextButton> ((int) id, 2);
            b->setText (String::charToString ((juce_wchar) 0xE118), style);
            b->setTooltipText ("Advanced Controls");
            break;
        case XQTaskButtonId::pluginOptions:
        case XQTaskButtonId::currentSettings:
        case XQTaskButtonId::prereleaseVersion:
        {
            b = std::make_shared<XQVTextButton> ((int) id, 1);
            const bool options = id == XQTaskButtonId::pluginOptions, settings = id == XQTaskButtonId::currentSettings;
            b->setText (options ? optionsGlyph : (settings ? settingsGlyph : prereleaseGlyph), style);
            b->setTooltipText (options ? "Show Plugin Options" : (settings ? "Get Current Settings" : "Prerelease Version"));
            if (id == XQTaskButtonId::prereleaseVersion)
                b->getScaffold()->setColour (0, 0x1a000000u);
            b->cyclesOnClick = false;
            b->pointingHandCursor = true;
            b->setShape (XQVTextButton::roundedRectangle);
            break;
        }
        default:
            return;
    }

    b->setWantsKeyboardFocus (false);
    b->setDropShadow (false);
    addAndMakeVisible (*b);
    b->clickedSignal.connect (this, [this] (unsigned state, unsigned buttonId) { clickSignal.emit ((XQTaskButtonId) buttonId, (int) state); });
    // A second call for the same id puts a new button in the slot; whatever was connected to the
    // old one does not carry over.
    buttons[id] = std::move (b);
}

XQVTextButton& XQVTaskButtons::getButton (XQTaskButtonId id) const
{
    return *checkedLookup (buttons, id);
}

void XQVTaskButtons::setTooltipsEnabled (bool on)
{
    for (auto& [id, b] : buttons)
        b->tooltipsEnabled = on;
}

void XQVTaskButtons::resized()
{
    for (auto& [id, b] : buttons)
    {
        const auto& item = checkedLookup (*product.itemLayouts, id);
        // The layout's x has the same origin as the column's own position, so the column's left
        // edge is taken off: x 700 in a column at 690 becomes 10.
        b->setBounds ((int) (item.x - (float) getX()), (int) item.y, (int) item.width, (int) item.height);
    }
}

bool XQVTaskButtons::updateFrame (bool force)
{
    for (auto& [id, b] : buttons)
        b->updateFrame (force);
    return false;
}
}
