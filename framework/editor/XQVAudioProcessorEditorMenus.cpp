// The editor's popup menus (settings, preferences, language, MIDI learn) and their one
// result handler, MIDI learn mode and the mapped-items menu.

#include "framework/editor/XQVAudioProcessorEditor.h"

#include "framework/controls/XQVHUDControl.h"
#include "framework/controls/XQVPopupMenu.h"
#include "framework/controls/XQVSketchControl.h"
#include "framework/core/XQVCheckedLookup.h"
#include "framework/drawing/GraphicsAdapter.h"
#include "framework/drawing/XQVLookAndFeel.h"
#include "framework/editor/XQVBannerToolbar.h"
#include "framework/editor/XQVMidiLearnOverlay.h"
#include "framework/editor/XQVTaskButtons.h"
#include "framework/presets/XQVPresetController.h"
#include "framework/presets/XQVPresetModal.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace juce
{
namespace
{
    // The curly quotes are built from their code points, so the labels do not depend on the
    // encoding the source is compiled in.
    const String openQuote = String::charToString ((juce_wchar) 0x201C);
    const String closeQuote = String::charToString ((juce_wchar) 0x201D);

    /** Natural, case-insensitive order: leading white space skipped, digit runs by value,
        letters by their upper-case form, anything else before letters and digits. */
    bool naturalLess (const String& a, const String& b)
    {
        // The result is used as a sort predicate, so two strings that compare equal must give
        // false both ways round. "Item 2" comes before "Item 10" because the digit runs are
        // compared as 2 and 10, not character by character.
        auto p = a.getCharPointer(), q = b.getCharPointer();
        while (! p.isEmpty() && CharacterFunctions::isWhitespace (*p))
            ++p;
        while (! q.isEmpty() && CharacterFunctions::isWhitespace (*q))
            ++q;
        for (;;)
        {
            // Reaching an end decides it: a string that is a prefix of the other sorts first, and
            // two that end together count as equal and give false.
            if (p.isEmpty() || q.isEmpty())
                return p.isEmpty() && ! q.isEmpty();
            const auto x = *p, y = *q;
            if (CharacterFunctions::isDigit (x) && CharacterFunctions::isDigit (y))
            {
                // Both pointers move past their whole digit run, so leading zeros do not count:
                // "07" and "7" both give 7 and the comparison goes on with what follows them.
                uint64 m = 0, n = 0;
                while (! p.isEmpty() && CharacterFunctions::isDigit (*p))
                    m = m * 10 + (uint64) (*p++ - '0');
                while (! q.isEmpty() && CharacterFunctions::isDigit (*q))
                    n = n * 10 + (uint64) (*q++ - '0');
                if (m != n)
                    return m < n;
                continue;
            }
            const bool xa = CharacterFunctions::isLetterOrDigit (x), ya = CharacterFunctions::isLetterOrDigit (y);
            // Exactly one side is a letter or digit here. If that is y, then a has the other kind
            // of character and goes first, so the answer is simply ya.
            if (xa != ya)
                return ya;
            const auto ux = CharacterFunctions::toUpperCase (x), uy = CharacterFunctions::toUpperCase (y);
            if (ux != uy)
                return ux < uy;
            ++p;
            ++q;
        }
    }

    // Indexed by note number modulo 12, so the table must keep twelve entries and start at C.
    const char* const noteNames[] = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
}

//==============================================================================
XQVAudioProcessorEditor::MenuItem XQVAudioProcessorEditor::decodeMenuItemId (int id) noexcept
{
    // In single precision, as the ids were always decoded.
    const auto g = (int) std::floor ((std::sqrt (8.0f * (float) id + 1.0f) - 1.0f) * 0.5f);
    const auto value = id - g * (g + 1) / 2;
    return { g - value, value };
}

// Turns a map key into the text shown in the mapped-items menu. The first part of the key picks
// the kind of source and the second is its controller or note number; an unknown kind gives an
// empty string.
String XQVAudioProcessorEditor::midiSourceText (const MidiMapKey& key)
{
    const auto number = key.second;
    switch ((int) key.first)
    {
        case 0: return "Pitch Bend";
        case 1: return "CC #" + String (number);
        case 2:
            // The range check comes before the table lookup because a negative number would give a
            // negative remainder, and so an index outside noteNames.
            if (number < 0 || number > 127)
                return "Note ";
            // Octaves are counted so that note 60 is C4: 60 % 12 is 0 and 60 / 12 - 1 is 4. The
            // range runs from C-1 for note 0 to G9 for note 127.
            return "Note " + String (noteNames[number % 12]) + String (number / 12 - 1);
        default: return {};
    }
}

//==============================================================================
// The settings menu.

XQVAudioProcessorEditor::MenuTarget XQVAudioProcessorEditor::findMenuTarget (Point<int> position, Component* component) const
{
    // Stays at its default when no control is found, or when component is null, and the settings
    // menu then shows its general section instead of a parameter section.
    MenuTarget target;
    const auto make = [] (int32_t parameter, int32_t group, bool hasGroup, String header, bool readsFirst)
    {
        MenuTarget t;
        t.parameterIndex = parameter;
        t.hasParameter = true;
        t.groupId = group;
        t.hasGroup = hasGroup;
        t.header = std::move (header);
        t.lockReadsGroupFirst = readsFirst;
        return t;
    };
    if (component != nullptr)
    {
        const auto& order = product.parameterFocusOrder;
        // The focus order is walked from its end, so where controls overlap the later entry wins.
        // The test reads k before lowering it, which lets an unsigned counter stop after index 0
        // and skips the loop for an empty list.
        for (auto k = order.size(); k-- > 0;)
        {
            // A negative entry becomes a very large number through this cast, so the size check
            // below drops it as well as one past the end.
            const auto index = (size_t) order[k];
            if (index >= controls.size())
                continue;
            auto& c = *controls[index];
            if (! c.isShowing())
                continue;
            // The position is relative to component, so it is converted into each control's own
            // coordinates before it is compared with that control's size.
            const auto p = c.getLocalPoint (component, position);
            const bool inside = p.x >= 0 && p.y >= 0 && p.x < c.getWidth() && p.y < c.getHeight();
            if (c.getDefinition().controlKind == ParameterDefinition::controlSketch)
            {
                auto& sketch = static_cast<XQVSketchControl&> (c);
                const auto& group = checkedLookup (*product.sketchDefinitions, sketch.getSketchId());
                // A sketch control has two levels of match. A hit on its own shape settles the
                // search at once, with the control's name as header and its group attached.
                if (c.hitTest (p.x, p.y))
                {
                    return make ((int32_t) c.getIndex(), sketch.getSketchId(), true, String (c.getDefinition().displayName), true);
                }
                if (inside)
                {
                    // Inside the bounds but off the shape, the whole group is noted as a fallback
                    // under its first parameter, or the control's own index if the group lists
                    // none. The search goes on, so a control earlier in the focus order can still
                    // replace it.
                    const auto first = group.controlParameters.empty() ? (int32_t) c.getIndex() : group.controlParameters.front();
                    target = make (first, sketch.getSketchId(), true, String (group.displayName), false);
                }
                continue;
            }
            // Ordinary controls match on their rectangle alone and carry no group, so later
            // actions apply to that one parameter.
            if (inside)
                return make ((int32_t) c.getIndex(), 0, false, String (c.getDefinition().displayName), false);
        }
    }
    // The products list no hit areas of their own beyond their controls.
    return target;
}

bool XQVAudioProcessorEditor::isLockable (unsigned index) const
{
    // Parameter 0, momentary controls and suppressed controls cannot be locked. The settings menu
    // uses this to decide whether to offer the lock item, and action 24 asks it again for each
    // parameter it is about to toggle.
    const auto& c = *controls.at (index);
    return c.getIndex() != 0 && c.getDefinition().momentary != 1 && ! c.isSuppressed();
}

String XQVAudioProcessorEditor::lastRecordedPresetName() const
{
    if (presetController == nullptr)
        return {};
    const auto uuid = presetController->getLastPresetRecorded();
    const auto index = presetController->findPresetIndex (uuid);
    // The recorded preset may no longer be among the loaded ones; the name is then empty, and the
    // menu items that quote it are greyed out by their own check.
    if (! index.isValid())
        return {};
    return presetController->getPreset (*index).getOr ({}).name;
}

bool XQVAudioProcessorEditor::isCurrentPresetFactory() const
{
    if (presetController == nullptr || ! presetController->currentPreset.isValid())
        return false;
    const auto preset = presetController->getPreset (*presetController->currentPreset);
    // A preset that cannot be fetched counts as a factory one, which keeps the update item
    // disabled when its kind is unknown. With no current preset at all the answer is false.
    return ! preset.isValid() || preset.get().kind == 0;
}

PopupMenu XQVAudioProcessorEditor::buildSettingsMenu (Point<int> position, Component* component, PopupInfo& info)
{
    const auto target = findMenuTarget (position, component);
    // The info is cleared and then filled with what was found under the pointer. It travels with
    // the menu to the result handler, so a choice acts on the target of that moment and not on
    // wherever the pointer has moved since.
    info = {};
    info.component = dynamic_cast<XQVComponent*> (component);
    info.parameterIndex = target.parameterIndex;
    info.hasParameter = target.hasParameter;
    info.groupId = target.groupId;
    info.hasGroup = target.hasGroup;

    PopupMenu menu;
    if (target.hasParameter)
    {
        XQVPopupMenu::addHeader (menu, target.header);
        menu.addItem (menuItemId (9, 0), "Show in Plugin Manual");
        const auto& control = *controls.at ((size_t) target.parameterIndex);
        bool several = false;
        // A group with two or more parameters gets the plural label, because action 8 then resets
        // all of the group's parameters and not just the one in the header.
        if (target.hasGroup)
            several = checkedLookup (*product.sketchDefinitions, target.groupId).controlParameters.size() > 1;
        // The reset is greyed out when the control or any component above it is disabled.
        menu.addItem (menuItemId (8, 0), String ("Reset to Factory Default Value") + (several ? "s" : ""), control.isEnabled() && ! [&]
        {
            for (auto* p = control.getParentComponent(); p != nullptr; p = p->getParentComponent())
                if (! p->isEnabled())
                    return true;
            return false;
        }());
        // Picks the parameter whose lock gives the tick. A direct hit on a sketch shape reads the
        // first parameter of its group, or its own if the group is empty; the other cases read the
        // target itself.
        const auto lockIndex = target.lockReadsGroupFirst && target.hasGroup
                                   ? [&] {
                                         const auto& list = checkedLookup (*product.sketchDefinitions, target.groupId).controlParameters;
                                         return list.empty() ? target.parameterIndex : list.front();
                                     }()
                                   : target.parameterIndex;
        if (isLockable ((unsigned) target.parameterIndex))
        {
            const auto locks = processor.pluginState.getParameterLockStates();
            // A lock list shorter than the parameter count reads as unlocked instead of being
            // indexed past its end.
            const bool locked = (size_t) lockIndex < locks.size() && locks[(size_t) lockIndex];
            menu.addItem (menuItemId (24, 0), "Lock When Switching Presets", true, locked);
        }
        menu.addSeparator();
    }

    XQVPopupMenu::addHeader (menu, "Plugin Settings");
    menu.addItem (menuItemId (1, 0), "Copy as URL to Clipboard");
    // The clipboard is read while the menu is being built. Pasting is enabled if the text contains
    // one of the product's slugs anywhere; whether the rest can be used is not checked at this
    // point.
    const auto clipboard = SystemClipboard::getTextFromClipboard();
    bool pasteable = false;
    for (const auto& slug : product.productSlugs)
        pasteable = pasteable || clipboard.contains (String (slug));
    menu.addItem (menuItemId (2, 0), "Paste From Clipboard", pasteable);
    menu.addItem (menuItemId (3, 0), "Reset All to Defaults");
    // A negative index means the product has no meter reset, so the item is left out altogether
    // rather than greyed.
    if (product.resetMetersIndex >= 0)
        menu.addItem (menuItemId (4, 0), "Reset Meters");
    menu.addSeparator();

    XQVPopupMenu::addHeader (menu, "Presets");
    const auto name = lastRecordedPresetName();
    // Reset needs a modified preset and a recorded one to return to. Update needs both and also a
    // current preset that is not a factory one.
    const bool modified = presetController != nullptr && presetController->presetModified;
    // Without the recorded preset among those loaded there is nothing to go back to.
    const bool recordedExists = presetController != nullptr
                                && presetController->findPresetIndex (presetController->getLastPresetRecorded()).isValid();
    menu.addItem (menuItemId (5, 0), "Reset to " + openQuote + name + closeQuote + " Preset", modified && recordedExists);
    menu.addItem (menuItemId (7, 0), "Update " + openQuote + name + closeQuote + " Preset", modified && recordedExists && ! isCurrentPresetFactory());
    menu.addItem (menuItemId (6, 0), "Create New Preset");

    // A menu opened over a parameter stays short: languages, preferences, diagnostics, MIDI learn
    // and the manual are added only when no parameter was found.
    if (! target.hasParameter)
    {
        menu.addSeparator();
        XQVPopupMenu::addHeader (menu, "General");
        if (product.productLanguages.size() > 1)
            menu.addSubMenu (String (prefs.language.getLabel()), buildLanguageMenu());
        menu.addSubMenu ("Preferences", buildPreferencesMenu());
        menu.addSubMenu ("Diagnostics", makeDiagnosticsMenu());
        menu.addSubMenu ("MIDI Learn", buildMidiLearnMenu());
        menu.addSeparator();
        menu.addItem (menuItemId (27, 0), "Read " + String (product.productName) + " Manual");
    }
    return menu;
}

void XQVAudioProcessorEditor::showSettingsMenu (Point<int> position, Component* component)
{
    PopupInfo info;
    auto menu = buildSettingsMenu (position, component, info);
    presentEditorMenu (std::move (menu), position, info, 30);
}

void XQVAudioProcessorEditor::showPopupMenu (Point<int> position, Component* component, PopupMenu menu)
{
    PopupInfo info;
    info.component = dynamic_cast<XQVComponent*> (component);
    // No parameter or group is set here, so of the two only the component reaches the handler, and
    // a minimum width of 0 leaves the menu's width alone.
    presentEditorMenu (std::move (menu), position, info, 0);
}

void XQVAudioProcessorEditor::presentEditorMenu (PopupMenu menu, Point<int> position, const PopupInfo& info, int minimumWidth)
{
    PopupMenu::dismissAllActiveMenus();
    setMenuOpen (true);
    const auto onScreen = content->localPointToGlobal (position);
    // The target component has to come before the screen area, since JUCE sets the area to the
    // component's bounds when it is given one. The zero-size area then makes the menu open at the
    // point itself.
    auto options = PopupMenu::Options()
                       .withTargetComponent (content.get())
                       .withTargetScreenArea ({ onScreen.x, onScreen.y, 0, 0 })
                       .withItemThatMustBeVisible (0)
                       .withMaximumNumColumns (1)
                       .withStandardItemHeight (22);
    if (minimumWidth > 0)
        options = options.withMinimumWidth (minimumWidth);
    // The menu is asynchronous and the editor can be deleted while it is open. The safe pointer
    // then yields null, which the static handler checks first; capturing this instead would leave
    // a dangling pointer.
    auto callback = [safe = Component::SafePointer<XQVAudioProcessorEditor> (this), info] (int result)
    {
        handleSettingsMenuResult (result, safe.getComponent(), info);
    };
    // A presenter, when one is set, takes over the showing of the menu and receives the same
    // options and callback, so the result still ends in handleSettingsMenuResult.
    if (menuPresenter)
        menuPresenter (std::move (menu), options, std::move (callback));
    else
        menu.showMenuAsync (options, std::move (callback));
}

//==============================================================================
// The result handler.

void XQVAudioProcessorEditor::handleSettingsMenuResult (int result, XQVAudioProcessorEditor* editor, const PopupInfo& info)
{
    if (editor == nullptr)
        return;
    auto& e = *editor;
    // This tidying comes before the result is looked at, because it is needed for a dismissed menu
    // too. Otherwise the editor would go on counting a menu as open and the toolbar buttons would
    // not be reset.
    e.stopLoadMeasurements();
    e.setMenuOpen (false);
    for (auto& toolbar : e.toolbars)
        toolbar->resetMenuButtons();
    if (info.component != nullptr)
        info.component->cancelInteraction();
    // JUCE reports 0 when the menu is closed without a choice, and -1 is the id of the
    // display-only scale entry.
    if (result <= 0)
        return;

    const auto [action, value] = decodeMenuItemId (result);
    // Not every positive id maps to an action: id 2 decodes to action 0 with value 1 and is
    // ignored. A new action number above 29 needs this limit raised as well as a case in
    // runMenuAction.
    if (action < 1 || action > 29)
        return;
    e.runMenuAction (action, value, info);
}

void XQVAudioProcessorEditor::runMenuAction (int action, int value, const PopupInfo& info)
{
    // A group takes precedence over the single parameter, so reset and lock apply to all its
    // members. With neither set, or with an empty group, the list is empty and those actions do
    // nothing.
    const auto groupParameters = [&]() -> std::vector<int32_t>
    {
        if (info.hasGroup)
            return checkedLookup (*product.sketchDefinitions, info.groupId).controlParameters;
        if (info.hasParameter)
            return { info.parameterIndex };
        return {};
    };

    switch (action)
    {
        case 1: copySettingsUrlToClipboard(); break;
        case 2: pasteFromSystemClipboard(); break;
        case 3: resetAllToDefaults(); break;
        case 4: resetMeters(); break;
        case 5: reselectLastPreset(); break;
        case 6:
        {
            XQVModalViewer::ModalSettings settings = makePresetModalSettings (0);
            settings.dismissable = true;
            openStackedModal (modalPresetForm, settings);
            break;
        }
        case 7:
        {
            auto settings = makePresetModalSettings (1);
            // The form is given the identifier of the last recorded preset, the same one whose
            // name the menu item quotes, or an empty string when there is no controller.
            settings.arguments[3] = presetController != nullptr ? presetController->getLastPresetRecorded() : String();
            openStackedModal (modalPresetForm, settings);
            break;
        }
        case 8:
            for (const auto index : groupParameters())
                if (auto* p = processor.getParameterPointer ((unsigned) index))
                {
                    // Inside a gesture, so that the host records it and it can be undone.
                    const auto n = product.toNormalised ((unsigned) index, product.parameterDefault ((unsigned) index));
                    p->beginGesture (XQVAudioParameter::gestureMouse);
                    // The guard lives to the end of this pass of the loop, so both the change and
                    // its notification happen within its scope.
                    const XQVAudioParameter::GestureGuard guard (*p, XQVAudioParameter::gestureMouse);
                    // The value is normalised, as JUCE parameters expect. Setting it does not tell
                    // listeners, so the message that follows is needed for the host and others to
                    // learn of it.
                    p->setValue (n);
                    p->sendValueChangedMessageToListeners (n);
                }
            break;
        case 9:
            // The manual page is opened at an anchor: the group's own one, or else the parameter's
            // identifier. A group without an anchor opens nothing and does not fall back to the
            // parameter.
            if (info.hasGroup)
            {
                const auto* anchor = checkedLookup (*product.sketchDefinitions, info.groupId).manualAnchor;
                if (anchor != nullptr)
                    openWebPage (String (product.manualUrl) + "#" + anchor);
            }
            else if (info.hasParameter)
            {
                openWebPage (String (product.manualUrl) + "#" + product.definition ((unsigned) info.parameterIndex).identifier);
            }
            break;
        case 10: openWebPage (String (product.productPageUrl)); break;
        case 11:
        case 13:
        case 14:
        case 15:
        case 17: togglePreference (action); break;
        case 12: setKeyboardFocusPreference (value); break;
        case 16:
            prefs.granularity.setValue (value == 1 ? XQVUserPrefs::Granularity::Coarse : XQVUserPrefs::Granularity::Standard);
            // Each control keeps its own copy of this setting, so storing the preference alone
            // would not change the ones that already exist.
            for (auto& c : controls)
                c->coarseGranularity = value == 1 ? 1 : 0;
            break;
        // Actions 18 to 22 must stay in the same order as the percentages in buildPreferencesMenu,
        // which numbers its entries by counting up from 18.
        case 18: setUIScale (80.0f); break;
        case 19: setUIScale (100.0f); break;
        case 20: setUIScale (120.0f); break;
        case 21: setUIScale (140.0f); break;
        case 22: setUIScale (200.0f); break;
        case 23: applyLanguagePreference (value); break;
        case 24:
            for (const auto index : groupParameters())
                if (index >= 0 && (size_t) index < controls.size() && isLockable ((unsigned) index))
                    toggleParameterLock (index);
            break;
        case 25: applyColourScheme (value); break;
        case 26: break;
        case 27: openWebPage (String (product.manualUrl)); break;
        case 28:
            // Just the preference changes here. The menu marks the stored choice with a note to
            // reopen for as long as it differs from gpuEnabled.
            prefs.gpuAcceleration.setValue (value == 1 ? XQVUserPrefs::GPUAcceleration::Enabled : XQVUserPrefs::GPUAcceleration::Reduced);
            break;
        case 29: showMidiLearnOverlay(); break;
        default: break;
    }
}

void XQVAudioProcessorEditor::resetAllToDefaults()
{
    if (presetController != nullptr && ! presetController->presets.empty())
        presetController->selectPreset (presetController->defaultPresetIndex, true, true);
    // Clears every lock with a new list of one false per parameter, then reads the stored state
    // back and applies it so that the editor agrees with the processor.
    processor.pluginState.setParameterLockStates (std::vector<bool> (product.numParameters(), false));
    applyParameterLocks (processor.pluginState.getParameterLockStates());
}

void XQVAudioProcessorEditor::openWebPage (const String& address)
{
    // A launcher that has been set replaces the system browser for all links opened from these
    // menus.
    if (webPageLauncher)
        webPageLauncher (address);
    else
        URL (address).launchInDefaultBrowser();
}

//==============================================================================
// Preferences and languages.

PopupMenu XQVAudioProcessorEditor::buildPreferencesMenu()
{
    using P = XQVUserPrefs;
    // Entries are collected first and added to the menu after sorting. The text is the sort key,
    // and the function adds either a plain item or a submenu.
    struct Entry
    {
        String text;
        std::function<void (PopupMenu&)> add;
    };
    std::vector<Entry> entries;
    const auto item = [&] (int id, const std::string& label, bool ticked)
    {
        // Captured by value, since these arguments are gone by the time the entry is added to the
        // menu.
        entries.push_back ({ String (label), [=] (PopupMenu& m) { m.addItem (id, String (label), true, ticked); } });
    };
    // Builds a submenu with one item per value, ticking the current one. The value is packed into
    // the item id, so a single action number serves the whole submenu.
    const auto choices = [&] (const P::PrefBase& pref, int action, std::initializer_list<int> values, int current)
    {
        PopupMenu sub;
        for (const auto v : values)
            sub.addItem (menuItemId (action, v), String (pref.getValueNameFor (v)), true, v == current);
        entries.push_back ({ String (pref.getLabel()), [sub, label = String (pref.getLabel())] (PopupMenu& m) { m.addSubMenu (label, sub); } });
    };

    item (menuItemId (11, 0), prefs.alwaysOpenAdvPane.getLabel(), prefs.alwaysOpenAdvPane.value == P::AlwaysOpenAdvPane::Enabled);
    choices (prefs.granularity, 16, { 0, 1 }, (int) prefs.granularity.value);
    choices (prefs.doubleClickKeyEntry, 12, { 0, 1 }, (int) prefs.doubleClickKeyEntry.value);
    if (systemOffersDarkMode())
    {
        choices (prefs.darkMode, 25, { 0, 1, 2 }, (int) prefs.darkMode.value);
    }
    else
    {
        const bool on = prefs.darkMode.value == P::DarkMode::On;
        item (menuItemId (25, on ? 0 : 1), "Enable " + prefs.darkMode.getLabel(), on);
    }
    item (menuItemId (13, 0), prefs.metering.getLabel(), prefs.metering.value == P::Metering::Enabled);
    item (menuItemId (14, 0), prefs.scrolling.getLabel(), prefs.scrolling.value == P::Scrolling::Enabled);
    item (menuItemId (15, 0), prefs.tooltips.getLabel(), prefs.tooltips.value == P::Tooltips::Enabled);
    item (menuItemId (17, 0), prefs.hoverMarkers.getLabel(), prefs.hoverMarkers.value == P::HoverMarkers::Enabled);

    {
        PopupMenu sub;
        const int stored = (int) prefs.gpuAcceleration.value;
        for (const int v : { 0, 1 })
        {
            auto text = String (prefs.gpuAcceleration.getValueNameFor (v));
            // The stored choice can differ from what the open editor is using. With 1 stored and
            // gpuEnabled at 0, the entry for 1 carries the note.
            if (v == stored && stored != gpuEnabled)
                text << " (Reopen to Update)";
            // Value 0 can be chosen whatever the adapter reports; value 1 needs its permission.
            sub.addItem (menuItemId (28, v), text, v == 0 || adapterAllowsGpu(), v == stored);
        }
        entries.push_back ({ String (prefs.gpuAcceleration.getLabel()),
                             [sub, label = String (prefs.gpuAcceleration.getLabel())] (PopupMenu& m) { m.addSubMenu (label, sub); } });
    }
    {
        PopupMenu sub;
        const int stored = prefs.uiScale.value;
        bool any = false;
        // Here the action carries the choice and the value stays 0, so 80 becomes action 18, 120
        // becomes 20 and 200 becomes 22. Inserting a percentage shifts all later ones and needs
        // the cases in runMenuAction changed to match.
        int action = 18;
        for (const int percent : { 80, 100, 120, 140, 200 })
        {
            sub.addItem (menuItemId (action++, 0), String (prefs.uiScale.getValueNameFor (percent)), true, percent == stored);
            any = any || percent == stored;
        }
        // A stored scale outside the fixed list, such as 110, is still shown as a ticked but
        // disabled entry, so the menu never appears to have no scale set.
        if (! any)
        {
            sub.addSeparator();
            sub.addItem (-1, String (prefs.uiScale.getValueNameFor (stored)), false, true);
        }
        entries.push_back ({ String (prefs.uiScale.getLabel()),
                             [sub, label = String (prefs.uiScale.getLabel())] (PopupMenu& m) { m.addSubMenu (label, sub); } });
    }

    // The final order follows the label text, not the order of the calls above; entries with equal
    // labels keep the order they were added in.
    std::stable_sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) { return naturalLess (a.text, b.text); });
    PopupMenu menu;
    for (auto& entry : entries)
        entry.add (menu);
    return menu;
}

PopupMenu XQVAudioProcessorEditor::buildLanguageMenu()
{
    PopupMenu menu;
    const auto current = currentLanguage();
    // The language number is itself the value in the id, and action 23 passes it straight on. The
    // names are decoded as UTF-8 because many native names are not plain ASCII.
    for (const auto language : product.productLanguages)
        menu.addItem (menuItemId (23, language), String::fromUTF8 (XQVLanguage::nativeLanguageName ((XQVLanguage::Language) language).c_str()),
                      true, language == current);
    return menu;
}

bool XQVAudioProcessorEditor::systemOffersDarkMode() noexcept
{
    // The desktop's theme setting reaches JUCE on every desktop this builds for.
    return true;
}

void XQVAudioProcessorEditor::togglePreference (int action)
{
    using P = XQVUserPrefs;
    const bool tooltipsBefore = prefs.tooltips.value == P::Tooltips::Enabled;
    switch (action)
    {
        case 11:
            prefs.alwaysOpenAdvPane.setValue (prefs.alwaysOpenAdvPane.value == P::AlwaysOpenAdvPane::Enabled ? P::AlwaysOpenAdvPane::Disabled
                                                                                                              : P::AlwaysOpenAdvPane::Enabled);
            break;
        case 13:
        {
            const bool on = prefs.metering.value != P::Metering::Enabled;
            prefs.metering.setValue (on ? P::Metering::Enabled : P::Metering::Disabled);
            // The sketch host is told directly, so meters appear or vanish without the editor
            // being reopened.
            sketchHost->setMetersVisible (on);
            break;
        }
        case 14:
        {
            const bool on = prefs.scrolling.value != P::Scrolling::Enabled;
            prefs.scrolling.setValue (on ? P::Scrolling::Enabled : P::Scrolling::Disabled);
            for (auto& c : controls)
            {
                // The wheel flag is set for sliders, number fields and indexed buttons; other
                // kinds get false even when scrolling is on.
                const int kind = c->getDefinition().controlKind;
                c->wheelEnabled = on && (kind == ParameterDefinition::controlSlider || kind == ParameterDefinition::controlNumber
                                         || kind == ParameterDefinition::controlIndexedButtons);
            }
            break;
        }
        case 15:
        {
            const bool on = ! tooltipsBefore;
            prefs.tooltips.setValue (on ? P::Tooltips::Enabled : P::Tooltips::Disabled);
            applyTooltipsPreference (on);
            break;
        }
        case 17:
            prefs.hoverMarkers.setValue (prefs.hoverMarkers.value == P::HoverMarkers::Enabled ? P::HoverMarkers::Disabled : P::HoverMarkers::Enabled);
            applyLanguage();
            break;
        default: break;
    }
}

void XQVAudioProcessorEditor::applyTooltipsPreference (bool on)
{
    // Each component holds its own tooltip flag, so a new kind of button or toolbar must be added
    // here or it will ignore the preference until something else sets it.
    for (auto& c : controls)
        c->tooltipsEnabled = on;
    if (hudControl != nullptr)
        for (auto& button : hudControl->getButtons())
            button->tooltipsEnabled = on;
    for (auto& toolbar : toolbars)
        toolbar->setTooltipsEnabled (on);
    taskButtons->setTooltipsEnabled (on);
    if (auto& dismiss = modalViewer->getDismissButton())
        dismiss->tooltipsEnabled = on;
}

void XQVAudioProcessorEditor::setKeyboardFocusPreference (int value)
{
    // Stored first because updateControlFocusRules, called at the end, reads the preference and
    // not the argument.
    prefs.doubleClickKeyEntry.setValue (value == 1 ? XQVUserPrefs::DoubleClickKeyEntry::DoubleClick : XQVUserPrefs::DoubleClickKeyEntry::SingleClick);
    if (value == 1)
    {
        // Focus is given up if it lies in this editor or one of its children. Focus held
        // elsewhere, for example in another window, is left alone.
        if (auto* focused = Component::getCurrentlyFocusedComponent(); focused != nullptr && (focused == this || isParentOf (focused)))
            focused->giveAwayKeyboardFocus();
        setWantsKeyboardFocus (false);
    }
    else
    {
        setWantsKeyboardFocus (true);
    }
    updateControlFocusRules();
}

void XQVAudioProcessorEditor::updateControlFocusRules()
{
    for (auto& c : controls)
    {
        c->keyboardFocusMode = prefs.doubleClickKeyEntry.value == XQVUserPrefs::DoubleClickKeyEntry::DoubleClick ? 1 : 0;
        // While MIDI learn is on, the control at hqModeIndex must not take keyboard focus on a
        // click, whatever the preference says. This depends on midiLearnMode, so the rules have to
        // be worked out again whenever that flag changes.
        const bool hqLearn = c->midiLearnMode && (int32_t) c->getIndex() == product.hqModeIndex;
        c->setMouseClickGrabsKeyboardFocus (! (c->keyboardFocusMode == 1 || hqLearn));
    }
}

//==============================================================================
// MIDI learn.

Component* XQVAudioProcessorEditor::getMidiLearnOverlay() const noexcept
{
    return midiLearnOverlay.get();
}

void XQVAudioProcessorEditor::showMidiLearnOverlay()
{
    // Despite its name this is a toggle: the same menu item turns learning on and off, and its
    // tick shows midiLearnOn.
    midiLearnOn = ! midiLearnOn;
    const bool on = midiLearnOn;
    processor.midiLearnActive.exchange (on);

    auto& flash = bannerToolbar->getButton (XQTaskButtonId::midiLearn).getPainter()->flashAnimation();
    if (on)
    {
        auto& animations = bannerToolbar->getButton (XQTaskButtonId::midiLearn).getPainter()->animations;
        restartAnimatedValue (animations, 1);
    }
    else
    {
        flash.skipRequest.exchange (true);
    }

    // The flag must reach the controls before the focus rules and cursors are refreshed.
    for (auto& c : controls)
        c->midiLearnMode = on;
    updateControlFocusRules();
    for (auto& c : controls)
        c->updateCursor();
    sketchHost->setMidiLearnActive (on);

    if (! on || midiLearnOverlay != nullptr)
    {
        // The overlay is detached from content before the pointer is reset, since removeChild
        // needs the object that is about to be released.
        if (midiLearnOverlay != nullptr)
            content->removeChild (midiLearnOverlay.get());
        midiLearnOverlay.reset();
        return;
    }
    midiLearnOverlay = std::make_shared<MidiLearnOverlay>();
    midiLearnOverlay->setBounds (0, 0, content->getWidth(), content->getHeight());
    content->addChild (midiLearnOverlay, true);
    // A control may already have focus when learning starts, so the current one is passed on right
    // away; it is null if nothing has focus.
    markLearnTarget (Component::getCurrentlyFocusedComponent());
}

PopupMenu XQVAudioProcessorEditor::buildMidiLearnMenu()
{
    PopupMenu mapped;
    // The actions below run after this function has returned, possibly after the editor has gone,
    // so they go through a safe pointer instead of capturing this.
    const auto safe = Component::SafePointer<XQVAudioProcessorEditor> (this);
    std::vector<MidiMapKey> keys;
    for (const auto& [key, index] : midiMap)
    {
        keys.push_back (key);
        // A mapping whose index is past the product's parameters is listed without a name, so it
        // can still be seen and cleared.
        const auto name = index < product.numParameters() ? String (product.definition (index).displayName) : String();
        // Each entry carries its own action and does its work there, not through runMenuAction.
        // The key is copied into the action because the loop variable does not outlive the pass.
        mapped.addItem (PopupMenu::Item (midiSourceText (key) + ": " + name).setEnabled (true).setTicked (true).setAction ([safe, key = key]
        {
            if (safe != nullptr)
                safe->midiClearMap ({ key });
        }));
    }

    PopupMenu menu;
    // Works on the keys as they were when the menu was built, so a mapping learned while it is
    // open is not cleared. With nothing mapped the item is left out.
    if (! keys.empty())
        menu.addItem (PopupMenu::Item ("Clear All").setAction ([safe, keys]
        {
            if (safe != nullptr)
                safe->midiClearMap (keys);
        }));
    menu.addSubMenu ("Mapped (" + String ((int) midiMap.size()) + ") ", mapped);
    menu.addSeparator();
    menu.addItem (menuItemId (29, 0), "MIDI Learn" + String::charToString ((juce_wchar) 0x2026), true, midiLearnOn);
    return menu;
}

void XQVAudioProcessorEditor::midiClearMap (const std::vector<MidiMapKey>& keys)
{
    // The editor's copy is refreshed from the processor before erasing. Working from an old copy
    // would write it back and lose mappings made in the meantime; a key that is already gone is
    // simply not found.
    midiMap = processor.pluginState.getMidiMap();
    for (const auto& key : keys)
        midiMap.erase (key);
    // The processor stores the map and hands the audio thread its copy, retrying while
    // its job ring is full.
    processor.setMidiMap (midiMap);
}
}
