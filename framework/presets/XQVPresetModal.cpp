/*
 * Provides what the preset forms share: the builders for their rows, keyboard handling, the
 * message line and the factory that picks a form by kind. A form's constructor calls the builders,
 * which fill the layout list and the focus list in call order, so that order decides how Tab
 * walks. Clicks on the button row and the Return key both end in act, which calls confirm or
 * cancel. Confirming forms run their controller calls through attempt, which turns an exception
 * into a message and leaves the form open. Closing and opening forms is only requested, through
 * the two signals.
 */
#include "framework/presets/XQVPresetModal.h"

#include "framework/controls/XQVClickableLink.h"
#include "framework/core/XQVAudioProcessor.h"
#include "framework/core/XQVProduct.h"
#include "framework/drawing/XQVColorPalette.h"
#include "framework/presets/XQVPresetDeleteModal.h"
#include "framework/presets/XQVPresetEditModal.h"
#include "framework/presets/XQVPresetMessages.h"
#include "framework/presets/XQVPresetReplaceModal.h"
#include "framework/presets/XQVPresetSaveModal.h"
#include "framework/presets/XQVPresetUpdateModal.h"

#include <algorithm>

namespace juce
{
namespace
{
    constexpr uint32_t white = 0xffffffff, secondColour = 0xff111111;
    constexpr int fieldWidth = 192, fieldHeight = 26, labelWidth = 96;
    constexpr int titleWidth = 280, messageWidth = 220;
    constexpr uint32_t buttonOutline = 0xb2ffffff;
    /** A message this much below where the line's first text ended relays the column out. */
    constexpr int messageSlack = 8;

    const char* const defaultHelpHost = "https://corvane.com";
}

XQVModalViewer::ModalSettings makePresetModalSettings (int formKind)
{
    XQVModalViewer::ModalSettings s;
    s.dismissable = true;
    // Must be one of the kinds createPresetModal switches on; the form's other arguments are added
    // by the caller.
    s.arguments[0] = formKind;
    return s;
}

//==============================================================================
XQVPresetModal::PresetKeyboardFocusTraverser::PresetKeyboardFocusTraverser (const std::vector<std::shared_ptr<Component>>* l)
    : list (l)
{
}

XQVPresetModal::PresetKeyboardFocusTraverser::~PresetKeyboardFocusTraverser() = default;

Component* XQVPresetModal::PresetKeyboardFocusTraverser::getDefaultComponent (Component*)
{
    return list->empty() ? nullptr : list->front().get();
}

Component* XQVPresetModal::PresetKeyboardFocusTraverser::getNextComponent (Component* current)
{
    // With nothing to walk, the focus stays where it is.
    if (list->empty())
        return current;
    const auto it = std::find_if (list->begin(), list->end(), [current] (const auto& c) { return c.get() == current; });
    // The last entry and a component that is not in the list both fall through to the front. With
    // three entries, index 1 gives index 2, and index 2 gives index 0.
    if (it != list->end() && it + 1 != list->end())
        return (it + 1)->get();
    return list->front().get();
}

Component* XQVPresetModal::PresetKeyboardFocusTraverser::getPreviousComponent (Component* current)
{
    if (list->empty())
        return current;
    const auto it = std::find_if (list->begin(), list->end(), [current] (const auto& c) { return c.get() == current; });
    // The mirror of the forward step: index 0 or an unlisted component gives the last entry. The
    // test against begin also keeps the iterator from being moved before the list.
    if (it != list->end() && it != list->begin())
        return (it - 1)->get();
    return list->back().get();
}

std::vector<Component*> XQVPresetModal::PresetKeyboardFocusTraverser::getAllComponents (Component*)
{
    std::vector<Component*> all;
    for (const auto& c : *list)
        all.push_back (c.get());
    return all;
}

//==============================================================================
XQVPresetModal::XQVPresetModal (std::shared_ptr<XQVPresetController> c, std::vector<float> v, String url, ModalSettings s)
    : controller (std::move (c)), values (std::move (v)), presetUrl (std::move (url)), settings (std::move (s))
{
    centreVertically = true;
    // The form's own area lets clicks through to what lies beneath, while its fields and buttons
    // still receive theirs.
    setInterceptsMouseClicks (false, true);
}

XQVPresetModal::~XQVPresetModal()
{
    disconnectAll();
}

// Asks for one level only, so cancelling a replace form leaves the save form under it open, with
// what was typed there.
void XQVPresetModal::cancel()
{
    closeRequested (1);
}

// The single way in for button clicks and Return. If no shared_ptr owns the form, weak_from_this
// yields a null pointer instead of throwing, and the action still runs, only without the hold on
// its lifetime.
void XQVPresetModal::act (bool confirming)
{
    // The editor may take this form down from inside the slots it reaches; it goes when
    // the last holder lets go, after this returns.
    const auto keep = weak_from_this().lock();
    if (confirming)
        confirm();
    else
        cancel();
}

std::unique_ptr<ComponentTraverser> XQVPresetModal::createKeyboardFocusTraverser()
{
    // The traverser reads the list through this address, so it must not be used after the form is
    // gone.
    return std::make_unique<PresetKeyboardFocusTraverser> (&focusList);
}

bool XQVPresetModal::keyPressed (const KeyPress& key)
{
    if (key.getKeyCode() != KeyPress::returnKey)
        return false;
    act (true);
    return true;
}

String XQVPresetModal::copyPasteHelpAddress (const XQVPresetController& c)
{
    // The maker's site, from the product page's address.
    const URL page (String (c.processor.getProduct().productPageUrl));
    // Only scheme and domain are kept from the product page; its path and query are dropped. A
    // missing scheme becomes https, and a missing domain brings in the default host as a whole.
    const auto domain = page.getDomain();
    const auto scheme = page.getScheme();
    const String host = domain.isNotEmpty() ? (scheme.isNotEmpty() ? scheme : String ("https")) + "://" + domain : String (defaultHelpHost);
    return host + "/faq#copypaste";
}

// Forms call this while they are being constructed. Without argument 3 the exception leaves the
// constructor, and createPresetModal answers with no form.
String XQVPresetModal::getTargetPresetName() const
{
    const auto uuid = settings.getString (3).get();
    return controller->getPresetName (String::fromUTF8 (uuid.c_str())).get();
}

String XQVPresetModal::quotedTitle (const String& word, const String& name, const String& suffix)
{
    // The quotation marks are spelled as UTF-8 bytes, so they do not depend on how the source file
    // is encoded. The word "Delete", the name Pad and the suffix "?" give: Delete “Pad”?
    return word + " " + String::fromUTF8 ("\xe2\x80\x9c") + name + String::fromUTF8 ("\xe2\x80\x9d") + suffix;
}

std::optional<String> XQVPresetModal::requiredName (const XQVTextEditorWithLabel& field)
{
    const auto name = field.editor->getText();
    if (name.isEmpty())
    {
        showMessage ("Preset name is required");
        return std::nullopt;
    }
    return name;
}

bool XQVPresetModal::isOn (const XQVComponentWithLabel<XQVTextButton>& toggle)
{
    return toggle.getComponent()->getState() == 1;
}

// Stops at the first exception and undoes nothing itself: steps the action finished before the
// throw stay done. Exceptions not derived from std::exception pass through to the caller.
bool XQVPresetModal::attempt (const std::function<void()>& action)
{
    try
    {
        action();
        return true;
    }
    catch (const std::exception& e)
    {
        showMessage (XQVPresetMessages::failure (e, *controller).toStdString());
        return false;
    }
}

//==============================================================================
void XQVPresetModal::addTextBlock (const std::string& text)
{
    auto block = std::make_shared<XQVTextBlock>();
    block->setTextStyle (XQVTextStyle (2, 17.0f, white, 1, secondColour, 0));
    block->addText (text);
    block->layoutAndSetBounds (0, 0, (float) titleWidth, 0, 12);
    layoutList.push_back (block);
}

// Puts the editor, not the row, in the focus list and leaves the layout list alone. The caller has
// to add the returned row to the column itself, at the place where it should appear; addUrlField
// is the builder that does this on its own.
std::shared_ptr<XQVTextEditorWithLabel> XQVPresetModal::addTextField (const std::string& label, bool optional)
{
    auto row = std::make_shared<XQVTextEditorWithLabel> (fieldWidth, fieldHeight, String::fromUTF8 (label.c_str()), labelWidth, 8, 4, optional);
    auto& editor = *row->editor;
    editor.getScaffold()->setColour (TextEditor::backgroundColourId, findColour (accentDarkColourId));
    // Return has to get past the editor to the form's keyPressed, or it would not confirm while a
    // field has the focus.
    editor.consumesReturnAndEscape = false;
    editor.setWantsKeyboardFocus (true);
    focusList.push_back (row->editor);
    return row;
}

std::shared_ptr<XQVTextEditorWithLabel> XQVPresetModal::addPresetNameField (const std::string& text, const std::string& placeholder)
{
    auto row = addTextField ("Preset Name", false);
    auto& editor = *row->editor;
    editor.setText (String::fromUTF8 (text.c_str()));
    editor.moveCaretToStart();
    editor.setPlaceholderText (String::fromUTF8 (placeholder.c_str()), findColour (modalFieldColourId));
    return row;
}

std::shared_ptr<XQVTextEditorWithLabel> XQVPresetModal::addNotesField (const std::string& text)
{
    auto row = addTextField ("Notes", true);
    row->editor->setText (String::fromUTF8 (text.c_str()));
    row->editor->moveCaretToStart();
    return row;
}

// Like addTextField, this registers the focus stop only; the caller adds the row to the layout
// list.
std::shared_ptr<XQVComponentWithLabel<XQVTextButton>> XQVPresetModal::addToggleField (const std::string& label)
{
    auto button = std::make_shared<XQVTextButton> (0, 2u);
    button->setShape (XQVTextButton::checkBox);
    button->setOutlined (true);
    // A click moves the box to its other state, which isOn reads when the form is confirmed. The
    // buttons of the button row have this off because they only signal.
    button->cyclesOnClick = true;
    button->setWantsKeyboardFocus (true);
    button->setMouseClickGrabsKeyboardFocus (true);
    auto row = std::make_shared<XQVComponentWithLabel<XQVTextButton>> (button, fieldWidth, fieldHeight, String::fromUTF8 (label.c_str()),
                                                                       labelWidth, 12, 4, false);
    focusList.push_back (button);
    return row;
}

std::shared_ptr<XQVTextEditorWithLabel> XQVPresetModal::addUrlField()
{
    auto row = addTextField ("Preset URL", false);
    auto& editor = *row->editor;
    editor.setTextStyle (XQVTextStyle (1, 16.0f, white, 0, secondColour, 0));
    editor.setText (presetUrl);
    editor.setReadOnly();
    // The address is there to be copied, so focusing the field selects all of it.
    editor.selectAllOnFocus = true;
    editor.moveCaretToStart();
    layoutList.push_back (row);

    // Beside the row, out of the column: 6 below the row's top, right of its end.
    auto link = std::make_shared<XQVClickableLink>();
    link->setLink ("?", copyPasteHelpAddress (*controller).toStdString());
    link->getProperties().set ("floating", true);
    link->setBounds (row->getWidth() + 30, -28, 30, 24);
    layoutList.push_back (link);
    return row;
}

void XQVPresetModal::addMessageBlock()
{
    messageBlock = std::make_shared<XQVTextBlock>();
    messageBlock->setBounds (0, 10, messageWidth, 30);
    // The reference for showMessage: the block starts at 10 and is 30 high, so this is 40. With
    // the slack of 8, a message ending at 48 leaves the column alone and one ending at 49 moves
    // it.
    messageBottom = messageBlock->getBottom();
    layoutList.push_back (messageBlock);
}

void XQVPresetModal::addFloatingMessageBlock()
{
    messageBlock = std::make_shared<XQVTextBlock>();
    messageBlock->setBounds (0, 6, messageWidth, 0);
    // showMessage reads this mark back and then never relays the column out for this block, so the
    // zero stored below is not compared with anything.
    messageBlock->getProperties().set ("floating", true);
    messageBottom = 0;
    layoutList.push_back (messageBlock);
}

void XQVPresetModal::showMessage (const std::string& text)
{
    // Kept before the check for a block, so getMessage answers even for a form that has no message
    // line.
    message = String::fromUTF8 (text.c_str());
    if (messageBlock == nullptr)
        return;
    messageBlock->ensureParagraph();
    messageBlock->setTextStyle (XQVTextStyle (1, 14.0f, white, 1, secondColour, 0));
    messageBlock->addText (text);
    messageBlock->layoutAndSetBounds (0, 6, (float) messageBlock->getWidth(), 0, 18);

    // The column stays where it is for a line's message; a longer one pushes the buttons down.
    const bool floating = (bool) messageBlock->getProperties()["floating"];
    // The recorded bottom only grows. A shorter message after a long one therefore does not pull
    // the buttons back up, and the next relayout needs a message longer still.
    if (! floating && messageBlock->getBottom() > messageBottom + messageSlack)
    {
        messageBottom = messageBlock->getBottom();
        resized();
    }
}

void XQVPresetModal::addButtonRow (const std::string& confirmLabel)
{
    buttonRow = std::make_shared<XQVTextButtonRow> (80, 24, 6, 8);
    const auto base = Colour (findColour (accentDarkColourId));
    for (size_t i = 0; i < buttonRow->buttons.size(); ++i)
    {
        auto& b = *buttonRow->buttons[i];
        // The first button confirms and any other is labelled "Cancel" and cancels. The same flag
        // chooses label, colour and action, so they cannot disagree.
        const bool confirming = i == 0;
        b.setText (String::fromUTF8 (confirming ? confirmLabel.c_str() : "Cancel"), XQVTextStyle (0, 14.0f, white, 1, secondColour, 0));
        b.setShape (XQVTextButton::roundedRectangle);
        b.setOutlined (true);
        auto& s = *b.getScaffold();
        s.setColour (1, buttonOutline);
        // The confirm button is the accent colour moved a fifth of the way to white, which sets it
        // apart from "Cancel": an opaque channel of 100 becomes about 131.
        s.setColour (0, (confirming ? base.interpolatedWith (Colours::white, 0.2f) : base).getARGB());
        b.cyclesOnClick = false;
        b.setWantsKeyboardFocus (true);
        // The flag is captured by value because it ends with this pass of the loop, while the slot
        // runs later. Going through act keeps the form alive during the click.
        b.clickedSignal.connect (this, [this, confirming] (unsigned, unsigned) { act (confirming); });
        // Buttons join the focus order when this builder is called, so it should come after the
        // fields if Tab is to reach them last.
        focusList.push_back (buttonRow->buttons[i]);
    }
    layoutList.push_back (buttonRow);
}

//==============================================================================
std::shared_ptr<XQVPresetModal> createPresetModal (std::shared_ptr<XQVPresetController> controller, std::vector<float> values,
                                                   String presetUrl, const XQVModalViewer::ModalSettings& settings)
{
    const auto kind = settings.arguments.find (0);
    // A missing kind is refused here and not read as 0, which would open the save form.
    if (kind == settings.arguments.end() || controller == nullptr)
        return nullptr;

    // A form that cannot be built (no uuid where it needs one, an edit of a vanished
    // preset) is not shown: the request was the message thread's, and failing there
    // would end the host.
    try
    {
        // The numbers are shared with the callers of makePresetModalSettings; the save form, for
        // one, asks for 4 to get the replace form. Only one case runs, so moving the values in
        // each of them is sound.
        switch ((int) kind->second)
        {
            case 0: return std::make_shared<XQVPresetSaveModal> (controller, std::move (values), presetUrl, settings);
            case 1: return std::make_shared<XQVPresetUpdateModal> (controller, std::move (values), presetUrl, settings);
            case 2: return std::make_shared<XQVPresetEditModal> (controller, std::move (values), presetUrl, settings);
            case 3: return std::make_shared<XQVPresetDeleteModal> (controller, std::move (values), presetUrl, settings);
            case 4: return std::make_shared<XQVPresetReplaceModal> (controller, std::move (values), presetUrl, settings);
            default: return nullptr;
        }
    }
    catch (const std::exception&)
    {
        return nullptr;
    }
}
}
