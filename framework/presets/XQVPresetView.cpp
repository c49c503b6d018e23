/*
 * Lists the presets under a title band and turns clicks, keys and menu answers into calls on the
 * controller or signals to the owner. A reload or a theme change ends in rebuildList, which makes
 * a new list, connects its headers and scrolls to the current preset. Menus carry a preset's uuid
 * and not its index, as a reload can shift the indices. A refusal by the controller is kept in
 * failure, so a rebuild shows it again until it is cleared.
 */
#include "framework/presets/XQVPresetView.h"

#include "framework/controls/XQVPopupMenu.h"
#include "framework/drawing/XQVColorPalette.h"
#include "framework/presets/XQVPresetMessages.h"
#include "framework/presets/XQVPresetModal.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkPaint.h"

#include <algorithm>

namespace juce
{
namespace
{
    constexpr int buttonCell = 24, buttonSize = 20, buttonMargin = 2;
    constexpr uint32_t secondColour = 0xff111111;
    constexpr uint32_t backgroundAlpha = 0xf2;

    // One row per band button. The order counts: the constructor connects buttons 0, 1 and 2 by
    // position, and showPresetMenu hangs its menu on button 1.
    struct ButtonRecord
    {
        int alignment;
        const char* glyph;
        float size;
        const char* tooltip;
    };

    // New preset (U+E23B), the current preset's menu (U+E104), close (U+E906).
    constexpr ButtonRecord buttonRecords[3] {
        { 0, "\xee\x88\xbb", 15.0f, "Create New Preset" },
        { 0, "\xee\x84\x84", 17.0f, "Preset Options" },
        { 1, "\xee\xa4\x86", 15.0f, "Close" },
    };

    const String openQuote = String::fromUTF8 ("\xe2\x80\x9c"), closeQuote = String::fromUTF8 ("\xe2\x80\x9d");
}

XQVPresetView::Painter::Painter (Scaffold* owner) : PainterBase (owner, 0)
{
}

XQVPresetView::Painter::~Painter() = default;

void XQVPresetView::Painter::paint (SkCanvas* canvas)
{
    SkPaint fill;
    // The theme's own alpha is dropped first, so 0xff202020 is drawn as 0xf2202020, about 95
    // percent opaque.
    fill.setColor ((scaffold->findColour (panelColourId) & 0x00ffffffu) | (backgroundAlpha << 24));
    canvas->drawRect (SkRect::MakeWH ((float) scaffold->bounds.getWidth(), (float) scaffold->bounds.getHeight()), fill);
}

//==============================================================================
XQVPresetView::XQVPresetView (std::shared_ptr<XQVPresetController> c)
{
    viewport.showVerticalScrollbar = true;
    viewport.showHorizontalScrollbar = false;
    viewport.updateLayout();

    // Has to come before controller is moved from c below, or the band would get an empty pointer.
    toolbar = std::make_shared<XQVPresetToolbar> (c);
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        buttons[i].alignment = buttonRecords[i].alignment;
        buttons[i].glyph = buttonRecords[i].glyph;
        buttons[i].glyphSize = buttonRecords[i].size;
    }
    controller = std::move (c);
    painter = std::make_shared<Painter> (getScaffold().get());
    setPainter (painter);
    setInterceptsMouseClicks (true, true);
    // The list takes the focus; JUCE passes the keys it leaves unused up to keyPressed here.
    setWantsKeyboardFocus (false);

    // A reload only queues the rebuild: the present list stays in place while the signal is being
    // delivered.
    controller->presetsReloaded.connect (this, [this] { rebuildList (true); });
    controller->presetIndexChanged.connect (this, &XQVPresetView::scrollToPreset);

    addAndMakeVisible (viewport);
    createToolbarButtons();
    // Connected once only: createToolbarButtons keeps existing buttons on later calls, and these
    // connections with them.
    buttons[0].button->clickedSignal.connect (this, [this] (unsigned, unsigned) { requestSaveForm(); });
    buttons[1].button->clickedSignal.connect (this, [this] (unsigned, unsigned) { showCurrentPresetMenu(); });
    buttons[2].button->clickedSignal.connect (this, [this] (unsigned, unsigned) { requestClose(); });

    addChild (toolbar, true);
    for (auto& b : buttons)
        addChild (b.button, true);

    presentMenu = [this] (const PopupMenu& menu, const PopupMenu::Options& options, std::string uuid)
    {
        // showMenuAsync is not a const method, hence the copy. forComponent gives the callback a
        // null view if this one is deleted while the menu is open.
        PopupMenu (menu).showMenuAsync (options, ModalCallbackFunction::forComponent (&XQVPresetView::handlePresetMenuResult, this, uuid));
    };

    rebuildList (false);
}

XQVPresetView::~XQVPresetView()
{
    // Stops a queued rebuild and the controller's signals before the members they use go away.
    cancelPendingUpdate();
    disconnectAll();
    removeAllChildren();
}

void XQVPresetView::createToolbarButtons()
{
    const auto colour = findColour (foregroundColourId);
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        auto& record = buttons[i];
        if (record.button == nullptr)
            record.button = std::make_shared<XQVTextButton> ((int) i, 1u);
        auto& b = *record.button;
        b.setText (String::fromUTF8 (record.glyph.c_str()), XQVTextStyle (3, record.glyphSize, colour, 1, secondColour, 0));
        b.setShape (XQVTextButton::roundedRectangle);
        b.cyclesOnClick = false;
        // The hover tint follows the theme's text colour, so it shows on either panel.
        b.getScaffold()->setColour (4, (colour & 0x00ffffffu) | 0x1f000000u);
        b.setTooltipText (buttonRecords[i].tooltip);
    }
}

void XQVPresetView::setVisible (bool shouldBeVisible)
{
    if (shouldBeVisible)
    {
        for (auto& b : buttons)
            if (b.button != nullptr)
                b.button->resetHighlights();
        // Cleared before loading, so the rebuild that follows does not repeat a refusal from the
        // last showing.
        failure.clear();
        controller->loadPresets();
    }
    Component::setVisible (shouldBeVisible);
}

void XQVPresetView::lookAndFeelChanged()
{
    markAllForRedraw();
    createToolbarButtons();
    rebuildList (false);
}

bool XQVPresetView::updateFrame (bool force)
{
    const bool own = XQVMetaComponent::updateFrame (force);
    // Called on its own line so that the list is updated even when the view itself already
    // reported a change; a short-circuit || would skip it.
    const bool listed = list != nullptr && list->updateFrame (force);
    return own || listed;
}

void XQVPresetView::handleAsyncUpdate()
{
    rebuildList (false);
}

void XQVPresetView::resized()
{
    const int W = getWidth(), H = getHeight();
    toolbar->setBounds (0, 0, W, 2 * XQVPresetToolbar::bandHeight);

    // Each side counts its own cells. At a width of 400 the close button starts at 378, the left
    // ones at 2 and 26.
    int right = 0, left = 0;
    for (auto& b : buttons)
    {
        if (b.alignment == 1)
            b.button->setBounds (W - buttonSize - buttonMargin - buttonCell * right++, buttonMargin, buttonSize, buttonSize);
    }
    for (auto& b : buttons)
    {
        if (b.alignment == 0)
            b.button->setBounds (buttonMargin + buttonCell * left++, buttonMargin, buttonSize, buttonSize);
    }

    viewport.setBounds (0, XQVPresetToolbar::bandHeight, W, std::max (0, H - XQVPresetToolbar::bandHeight));
    // Rows must have their new places before scrollToPreset reads them.
    if (list != nullptr)
        list->layoutForWidth (W);
    if (controller->currentPreset.isValid())
        scrollToPreset (*controller->currentPreset);
}

void XQVPresetView::rebuildList (bool later)
{
    if (later)
    {
        triggerAsyncUpdate();
        return;
    }
    // An immediate rebuild makes a queued one needless.
    cancelPendingUpdate();
    ++rebuilds;

    list = std::make_shared<XQVPresetComponent> (controller);
    list->setWantsKeyboardFocus (true);
    for (auto& header : list->getHeaders())
    {
        // The uuid arrives wrapped as valid, which showPresetMenu takes as a request from the list
        // and not from the options button.
        header->menuRequestSignal.connect (this, [this] (std::string uuid) { showPresetMenu (CVNChecked<std::string> (uuid)); });
        header->failureSignal.connect (this, &XQVPresetView::showFailure);
    }
    viewport.setViewedComponent (list);

    // Without a width there is nothing to lay out yet; resized does both steps later.
    if (getWidth() > 0)
    {
        list->layoutForWidth (getWidth());
        if (controller->currentPreset.isValid())
            scrollToPreset (*controller->currentPreset);
    }
    if (list->isShowing())
        list->grabKeyboardFocus();

    // A refusal goes before problems in the files; with neither, the text is empty and the title
    // returns.
    toolbar->setMessage (failure.isNotEmpty() ? failure : describeFileProblems());
    markNeedsRedraw();
}

// Finds the row through the preset's section, then moves the list as little as needed. An index
// with no row keeps top and height at 0, which scrolls to the top.
void XQVPresetView::scrollToPreset (unsigned index)
{
    if (list == nullptr)
        return;

    int top = 0, height = 0;
    if (index < controller->presets.size())
    {
        const auto section = controller->presets[index].section;
        const auto& headers = list->getHeaders();
        if (section < headers.size())
        {
            for (const auto& row : headers[section]->getRows())
            {
                if (row->getPresetIndex() == (int) index)
                {
                    top = row->getY() + headers[section]->getY();
                    height = row->getHeight();
                    break;
                }
            }
        }
    }

    const auto visible = viewport.getVisibleArea();
    // A is the first visible line, B the visible height. With A 100 and B 300, a row at 380 of
    // height 24 ends at 404 and gives 104; a row at 60 gives 60; one at 200 is already in view.
    const int A = visible.getY(), B = visible.getHeight();
    int newTop = 0;
    if (top + height > A + B)
        newTop = top + height - B;
    else if (top >= A)
        return;
    else
        newTop = top;

    // Keeps the list's end from rising above the bottom of the view; a list shorter than the view
    // stays at 0. Scrolling down moves the list up, hence the minus.
    const int limit = std::max (0, list->getHeight() - B);
    list->setTopLeftPosition (0, -std::clamp (newTop, 0, limit));
}

PopupMenu XQVPresetView::makePresetMenu (const CVNChecked<unsigned>& index) const
{
    const auto preset = index.isValid() ? controller->getPreset (*index) : CVNChecked<XQVPresetController::Preset>();
    PopupMenu menu;
    XQVPopupMenu::addHeader (menu, openQuote + (preset.isValid() ? preset->name : String()) + closeQuote);
    menu.addItem (makeDefaultItem, "Make Default");
    if (preset.isValid() && preset->kind != 0)
    {
        menu.addItem (editItem, "Edit");
        menu.addItem (updateItem, "Update");
        menu.addItem (deleteItem, "Delete");
    }
    return menu;
}

void XQVPresetView::showPresetMenu (CVNChecked<std::string> uuid)
{
    const bool fromButton = ! uuid.isValid();
    CVNChecked<unsigned> index;
    std::string target;
    if (fromButton)
    {
        index = controller->currentPreset;
        target = controller->getLastPresetRecorded().toStdString();
    }
    else
    {
        target = *uuid;
        index = controller->findPresetIndex (String::fromUTF8 (target.c_str()));
    }
    // No preset at all, or one gone since the list was built: there is nothing to offer.
    if (! index.isValid() || *index >= controller->presets.size())
        return;

    const auto menu = makePresetMenu (index);
    PopupMenu::dismissAllActiveMenus();
    menuOpenSignal (true);

    auto options = PopupMenu::Options().withMaximumNumColumns (1).withStandardItemHeight (22);
    if (fromButton)
    {
        options = options.withTargetComponent (buttons[1].button.get());
    }
    else
    {
        // Where the press that asked for the menu was (the pointer's live position may
        // already have moved on, and a synthetic press never moves it).
        const auto at = Desktop::getInstance().getMainMouseSource().getLastMouseDownPosition().roundToInt();
        options = options.withTargetComponent (this).withTargetScreenArea ({ at.x, at.y, 0, 0 });
    }
    // Passes the uuid, so a choice made after a reload still meets the same preset or none.
    presentMenu (menu, options, target);
}

// Zero means closed with no choice: the focus goes back to the list so the keys work again.
// Otherwise the choice becomes a controller call or a form request.
void XQVPresetView::handlePresetMenuResult (int itemId, XQVPresetView* view, std::string uuid)
{
    if (view == nullptr)
        return;
    view->menuOpenSignal (false);
    if (itemId <= 0)
    {
        if (view->list != nullptr && view->list->isShowing())
            view->list->grabKeyboardFocus();
        return;
    }

    const auto target = String::fromUTF8 (uuid.c_str());
    switch (itemId)
    {
        case makeDefaultItem: view->makeDefault (uuid); break;
        // Form kinds differ from item ids: 0 saves, 1 updates, 2 edits, 3 deletes.
        case editItem: view->requestForm (2, target); break;
        case updateItem: view->requestForm (1, target); break;
        case deleteItem: view->requestForm (3, target); break;
        default: break;
    }
    for (auto& b : view->buttons)
        b.button->resetHighlights();
}

void XQVPresetView::makeDefault (std::string uuid)
{
    // A uuid that is no longer listed ends here without a message.
    const auto index = controller->findPresetIndex (String::fromUTF8 (uuid.c_str()));
    if (! index.isValid())
        return;
    try
    {
        controller->setDefaultPreset (*index);
        failure.clear();
    }
    catch (const std::exception& e)
    {
        showFailure (String::fromUTF8 (e.what()));
    }
}

// Argument 3 carries the uuid of the preset to act on; the save form (kind 0) gets none, as it
// makes a new preset.
void XQVPresetView::requestForm (int kind, const String& uuid)
{
    auto settings = makePresetModalSettings (kind);
    if (kind != 0)
        settings.arguments[3] = uuid;
    modalSettingsSignal (settings);
}

void XQVPresetView::requestSaveForm() { requestForm (0, {}); }
void XQVPresetView::showCurrentPresetMenu() { showPresetMenu ({}); }
void XQVPresetView::requestClose() { closeSignal(); }

void XQVPresetView::showFailure (const String& message)
{
    // Kept as well as shown: rebuildList would otherwise put the title back.
    failure = XQVPresetMessages::failure (message, *controller);
    toolbar->setMessage (failure);
}

String XQVPresetView::describeFileProblems() const
{
    return XQVPresetMessages::fileProblems (*controller);
}

// Counts no preset, or an index past the end, as factory, so keyPressed refuses the user-preset
// keys then too.
bool XQVPresetView::isCurrentPresetFactory() const
{
    const auto& c = controller->currentPreset;
    return ! c.isValid() || *c >= controller->presets.size() || controller->presets[*c].kind == 0;
}

// Letters are matched in lower case only. The keys n and f are tried before the factory check; e,
// u and the delete keys need a user preset. False passes the key on to the parent.
bool XQVPresetView::keyPressed (const KeyPress& key)
{
    const int code = key.getKeyCode();
    const auto character = key.getTextCharacter();
    if (code == KeyPress::escapeKey)
    {
        closeSignal();
        return true;
    }
    if (character == 'n')
    {
        requestSaveForm();
        return true;
    }
    if (character == 'f')
    {
        makeDefault (controller->getLastPresetRecorded().toStdString());
        return true;
    }
    // The user-preset keys: not for a factory preset, nor with no preset at all.
    if (isCurrentPresetFactory())
        return false;

    const auto last = controller->getLastPresetRecorded();
    if (character == 'e')
        requestForm (2, last);
    else if (character == 'u')
        requestForm (1, last);
    else if (code == KeyPress::backspaceKey || code == KeyPress::deleteKey)
        requestForm (3, last);
    else
        return false;
    return true;
}
}
