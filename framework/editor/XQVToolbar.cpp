/*
 * Builds and styles a row of icon buttons from the item layouts whose toolbar number equals this
 * toolbar's kind, and sets the zoom buttons for the current UI scale. Construction and each
 * look-and-feel change go through the same addButtons, which creates a button on the first pass
 * and only restyles it afterwards, so colours follow the palette while the button object stays the
 * same. Placing is a separate step, done in resized. zoomSteps is a pure calculation whose result
 * updateZoomButtons turns into states and tooltips.
 */
#include "framework/editor/XQVToolbar.h"

#include "framework/core/XQVCheckedLookup.h"
#include "framework/drawing/XQVTextStyle.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace juce
{
namespace
{
    constexpr uint32_t transparent = 0x00ffffffu;
    constexpr uint32_t glyphOutline = 0xff111111u;
    constexpr int paletteColourId = 0x3000005;

    // Alpha is the top byte; it is cleared and replaced while the colour bytes stay: 0xffffffff
    // with alpha 0x3f gives 0x3fffffff.
    uint32_t withAlpha (uint32_t colour, uint8_t alpha) noexcept { return (colour & 0x00ffffffu) | ((uint32_t) alpha << 24); }

    XQVTextStyle glyphStyle (int font, float size, uint32_t colour)
    {
        return XQVTextStyle (font, size, colour, 1, glyphOutline);
    }

    /** The symbol-font glyph of each toolbar button (UTF-8 of its private-use code point). */
    String glyphOf (XQTaskButtonId id)
    {
        switch (id)
        {
            case XQTaskButtonId::undo: return String::charToString ((juce_wchar) 0xE110);
            case XQTaskButtonId::redo: return String::charToString ((juce_wchar) 0xE111);
            case XQTaskButtonId::previousPreset: return String::charToString ((juce_wchar) 0xE80A);
            case XQTaskButtonId::nextPreset: return String::charToString ((juce_wchar) 0xE80B);
            case XQTaskButtonId::abToggleA: return "A";
            case XQTaskButtonId::abToggleB: return "B";
            case XQTaskButtonId::preferences: return String::charToString ((juce_wchar) 0xE104);
            case XQTaskButtonId::diagnostics: return String::charToString ((juce_wchar) 0xE11E);
            case XQTaskButtonId::manual: return String::charToString ((juce_wchar) 0xE11B);
            case XQTaskButtonId::language: return String::charToString ((juce_wchar) 0xE11C);
            case XQTaskButtonId::settingsUrl: return String::charToString ((juce_wchar) 0xE11D);
            case XQTaskButtonId::zoomIn: return String::charToString ((juce_wchar) 0xE23B);
            case XQTaskButtonId::zoomOut: return String::charToString ((juce_wchar) 0xE23A);
            case XQTaskButtonId::midiLearn: return String::charToString ((juce_wchar) 0xE120);
            // Ids without a glyph, such as presets and abCopy, get an empty text.
            default: return {};
        }
    }

    /** One decimal place of scale / 100, as the zoom tooltips write it ("1.2x"). */
    String scaleText (int percent)
    {
        // The first rounding leaves whole tenths, the division brings them back to a factor: 120
        // gives 12 and then "1.2x". Halves go up: 125 gives 12.5, then 13 and "1.3x".
        return String (std::round ((double) percent / 10.0) / 10.0, 1) + "x";
    }
}

//==============================================================================
ZoomSteps zoomSteps (int scale, int minimumWidth, int baseWidth)
{
    // Has to stay in ascending order: front and back are taken as the smallest and largest step,
    // and list neighbours as one step down and up. With a base width of 1000 and a minimum of 900,
    // 80 % gives 800 and drops out, leaving 100 to 200.
    constexpr std::array<int, 5> candidates { 80, 100, 120, 140, 200 };
    std::vector<int> kept;
    for (const auto c : candidates)
        if ((float) c / 100.0f * (float) baseWidth >= (float) minimumWidth)
            kept.push_back (c);

    ZoomSteps r;
    // When no step is wide enough the defaults go back: no zoom either way, and 100 for both
    // neighbours. The code below needs at least one entry.
    if (kept.empty())
        return r;

    // The current scale need not be one of the steps, so it is compared with the ends of the list
    // rather than looked up in it.
    r.canZoomIn = scale < kept.back();
    r.canZoomOut = scale > kept.front();
    // The strict comparison keeps the smaller step on a tie: 110 lies 10 from both 100 and 120 and
    // counts as 100, so with all five steps kept its neighbours are 80 and 120.
    size_t nearest = 0;
    for (size_t i = 1; i < kept.size(); ++i)
        if (std::abs (kept[i] - scale) < std::abs (kept[nearest] - scale))
            nearest = i;
    // At either end the neighbour is the end step itself: at 200 the larger one is again 200.
    r.smaller = kept[nearest == 0 ? 0 : nearest - 1];
    r.larger = kept[nearest + 1 < kept.size() ? nearest + 1 : kept.size() - 1];
    return r;
}

//==============================================================================
XQVToolbar::XQVToolbar (const XQVProduct& p, int k) : product (p), kind (k)
{
    setInterceptsMouseClicks (false, true);
    if (product.itemLayouts != nullptr)
        for (const auto& [id, item] : *product.itemLayouts)
            if (item.toolbar == kind)
                addButtons (id);
}

XQVToolbar::~XQVToolbar() = default;

// The colour is looked up at each call, but the buttons are handed the finished number. A new
// palette therefore reaches them only when addButtons runs again, which lookAndFeelChanged sees
// to.
uint32_t XQVToolbar::paletteColour (uint8_t alpha) const
{
    return withAlpha (getScaffold()->findColour (paletteColourId), alpha);
}

String XQVToolbar::getButtonLabel (XQTaskButtonId id) const
{
    // There is no default case, so a compiler that checks enum switches can point out an id added
    // without a label.
    switch (id)
    {
        case XQTaskButtonId::advancedControls: return "Advanced Controls";
        case XQTaskButtonId::pluginOptions: return "Show Plugin Options";
        case XQTaskButtonId::currentSettings: return "Get Current Settings";
        case XQTaskButtonId::undo: return "Undo";
        case XQTaskButtonId::redo: return "Redo";
        case XQTaskButtonId::previousPreset: return "Prev Preset";
        case XQTaskButtonId::presets: return "Presets";
        case XQTaskButtonId::nextPreset: return "Next Preset";
        case XQTaskButtonId::abToggleA:
        case XQTaskButtonId::abToggleB: return "Toggle A/B";
        case XQTaskButtonId::preferences: return "Preferences";
        case XQTaskButtonId::diagnostics: return "Diagnostics";
        case XQTaskButtonId::manual: return "Manual";
        case XQTaskButtonId::language: return "Language";
        case XQTaskButtonId::settingsUrl: return "Settings URL";
        case XQTaskButtonId::zoomIn:
        case XQTaskButtonId::zoomOut: return "Zoom";
        case XQTaskButtonId::midiLearn: return "MIDI Learn";
        case XQTaskButtonId::prereleaseVersion: return "Prerelease Version";
        case XQTaskButtonId::abCopy: break;
    }
    return {};
}

void XQVToolbar::addButtons (XQTaskButtonId id)
{
    // A new id gets an empty slot that is filled at once. On later calls the existing button is
    // kept, because connections made to its click signal would be lost with a new object.
    auto& slot = buttons[id];
    if (slot == nullptr)
        slot = std::make_shared<XQVTextButton> ((int) id, 2);
    auto& b = *slot;
    auto& colours = *b.getScaffold();
    b.setWantsKeyboardFocus (false);

    const auto glyph = glyphOf (id);
    const auto palette = paletteColour (0xff);
    const uint32_t white = 0xffffffffu;

    switch (id)
    {
        case XQTaskButtonId::undo:
        case XQTaskButtonId::redo:
            // State 0 draws the glyph at alpha 0x59, about 35 %, and state 1 at full strength, so
            // the state number alone switches between a faded and a clear button.
            b.setStateText (0, glyph, glyphStyle (3, 14, paletteColour (0x59)));
            b.setStateText (1, glyph, glyphStyle (3, 14, palette));
            b.cyclesOnClick = false;
            b.setShape (XQVTextButton::rectangle);
            colours.setColour (0, transparent);
            colours.setColour (2, transparent);
            b.setOutlined (false);
            b.setFirstStatePassive();
            break;

        case XQTaskButtonId::previousPreset:
        case XQTaskButtonId::nextPreset:
            b.setText (glyph, glyphStyle (3, 18, palette));
            b.cyclesOnClick = false;
            b.setShape (XQVTextButton::rectangle);
            colours.setColour (4, paletteColour (0x26));
            break;

        case XQTaskButtonId::presets:
            // This button has no glyph: each styling pass sets an empty text, in font 0 where the
            // glyph buttons use font 3.
            b.setText ({}, glyphStyle (0, 14, palette));
            b.cyclesOnClick = true;
            b.setShape (XQVTextButton::rectangle);
            for (int s : { 0, 1, 3, 5 })
                colours.setColour (s, transparent);
            colours.setColour (2, paletteColour (0x26));
            colours.setColour (4, paletteColour (0x26));
            break;

        case XQTaskButtonId::abToggleA:
        case XQTaskButtonId::abToggleB:
            b.setStateText (0, glyph, glyphStyle (3, 15, paletteColour (0x59)));
            b.setStateText (1, glyph, glyphStyle (3, 15, palette));
            b.cyclesOnClick = false;
            b.setShape (XQVTextButton::roundedRectangle);
            colours.setColour (0, transparent);
            colours.setColour (2, transparent);
            colours.setColour (1, paletteColour (0));
            colours.setColour (3, paletteColour (0x80));
            colours.setColour (4, paletteColour (0x26));
            b.setOutlined (true);
            break;

        case XQTaskButtonId::abCopy:
            b.cyclesOnClick = false;
            b.setShape (XQVTextButton::roundedRectangle);
            break;

        case XQTaskButtonId::preferences:
        case XQTaskButtonId::diagnostics:
        case XQTaskButtonId::language:
        case XQTaskButtonId::midiLearn:
            // These four ids are the ones resetMenuButtons puts back to state 0. A menu button
            // added here needs an entry there too, or it keeps its state after its menu has
            // closed.
            b.setText (glyph, glyphStyle (3, 14, withAlpha (white, 0xf2)));
            b.cyclesOnClick = true;
            b.setShape (XQVTextButton::roundedRectangle);
            if (id == XQTaskButtonId::midiLearn)
            {
                // Flashes for as long as learning runs: each run starts again from 0
                // until a stop is asked for.
                auto& flash = b.getPainter()->flashAnimation();
                flash.setDecayTime (1000.0f);
                flash.repeats = 1;
                flash.repeatStep = 0;
            }
            break;

        case XQTaskButtonId::manual:
        case XQTaskButtonId::settingsUrl:
            b.setText (glyph, glyphStyle (3, 14, withAlpha (white, 0xf2)));
            b.cyclesOnClick = false;
            b.setShape (XQVTextButton::roundedRectangle);
            break;

        case XQTaskButtonId::zoomIn:
        case XQTaskButtonId::zoomOut:
            // updateZoomButtons chooses between the two: state 1 while a step exists in that
            // direction, state 0, at about a quarter of full alpha, when none does.
            b.setStateText (0, glyph, glyphStyle (3, 14, withAlpha (white, 0x3f)));
            b.setStateText (1, glyph, glyphStyle (3, 14, withAlpha (white, 0xf2)));
            b.cyclesOnClick = false;
            b.setShape (XQVTextButton::roundedRectangle);
            colours.setColour (0, transparent);
            colours.setColour (2, transparent);
            b.setFirstStatePassive();
            break;

        default:
            // An id without a style of its own still gets its button and tooltip, but no text.
            break;
    }

    // getButtonLabel is virtual, but while this class's constructor runs the call reaches the
    // version above. A subclass's labels take effect only when addButtons runs after construction.
    b.setTooltipText (getButtonLabel (id));
    // A restyling pass finds the button already in place and skips this, so a button that was
    // hidden in the meantime is not made visible again.
    if (b.getParentComponent() != this)
        addAndMakeVisible (b);
}

XQVTextButton& XQVToolbar::getButton (XQTaskButtonId id) const
{
    return *checkedLookup (buttons, id);
}

void XQVToolbar::setTooltipsEnabled (bool on)
{
    for (auto& [id, b] : buttons)
        b->tooltipsEnabled = on;
}

void XQVToolbar::updateZoomButtons (int scale, int minimumWidth, int baseWidth)
{
    // A toolbar with just one of the two is left alone, since getButton throws for a missing id.
    if (! hasButton (XQTaskButtonId::zoomIn) || ! hasButton (XQTaskButtonId::zoomOut))
        return;
    const auto r = zoomSteps (scale, minimumWidth, baseWidth);
    auto& in = getButton (XQTaskButtonId::zoomIn);
    auto& out = getButton (XQTaskButtonId::zoomOut);
    // At scale 100 with all five steps kept, both states are 1 and the tooltips read "Zoom: 1.2x"
    // and "Zoom: 0.8x". At 200 the zoom-in button goes to state 0 and its tooltip names 2.0x, the
    // scale already reached.
    in.setState (r.canZoomIn ? 1 : 0, false);
    out.setState (r.canZoomOut ? 1 : 0, false);
    in.setTooltipText (getButtonLabel (XQTaskButtonId::zoomIn) + ": " + scaleText (r.larger));
    out.setTooltipText (getButtonLabel (XQTaskButtonId::zoomOut) + ": " + scaleText (r.smaller));
}

void XQVToolbar::resetMenuButtons()
{
    for (auto id : { XQTaskButtonId::preferences, XQTaskButtonId::diagnostics, XQTaskButtonId::language, XQTaskButtonId::midiLearn })
        if (hasButton (id))
            getButton (id).setState (0, false);
}

void XQVToolbar::lookAndFeelChanged()
{
    XQVComponent::lookAndFeelChanged();
    if (product.itemLayouts == nullptr)
        return;
    // Goes by the layouts, not by the map: a button added through addButtons for an id that this
    // kind's layouts do not list keeps its old colours. Positions are not touched.
    for (const auto& [id, item] : *product.itemLayouts)
        if (item.toolbar == kind)
            addButtons (id);
}

void XQVToolbar::resized()
{
    if (product.itemLayouts == nullptr)
        return;
    for (auto& [id, b] : buttons)
    {
        // Each button in the map needs a layout entry by now, also one added from outside, because
        // checkedLookup throws for a missing one.
        const auto& item = checkedLookup (*product.itemLayouts, id);
        // Layout positions share the origin of the toolbar's own position, so its corner is taken
        // off: an item at (300, 10) in a toolbar at (20, 4) goes to (280, 6). The casts cut off
        // fractions.
        b->setBounds ((int) (item.x - (float) getX()), (int) (item.y - (float) getY()), (int) item.width, (int) item.height);
    }
}

bool XQVToolbar::updateFrame (bool force)
{
    bool any = false;
    // updateFrame stands to the left of || so that it runs for every button; the other way round,
    // the first true would keep the rest from advancing.
    for (auto& [id, b] : buttons)
        any = b->updateFrame (force) || any;
    return any;
}
}
