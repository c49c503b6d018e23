// TK27's editor menus under Xvfb: item ids and their decoding, the settings menu on the
// background and on controls, the preferences, language and MIDI-learn menus walked item
// by item (texts, ids, enabled and ticked states), every result run through the one
// handler, the task-button actions, and MIDI learn end to end with the processor's audio
// thread (a learned controller moves its parameter, survives the state, and is gone after
// Clear All, also when the job ring was full).

#include "../core/MessagePump.h"
#include "../drawing/TextFontInstall.h"
#include "platform/skia/GLTestContext.h"
#include "resources/StagedMakerRoot.h"
#include "support/PanelPictures.h"
#include "support/WindowFocus.h"
#include "support/XErrors.h"

#include "framework/controls/XQVTextButton.h"
#include "framework/core/XQVAudioProcessor.h"
#include "framework/drawing/XQVLookAndFeel.h"
#include "framework/editor/XQVAudioProcessorEditor.h"
#include "framework/editor/XQVBannerToolbar.h"
#include "framework/editor/XQVMainToolbar.h"
#include "framework/editor/XQVMidiLearnOverlay.h"
#include "framework/editor/XQVTaskButtons.h"
#include "framework/presets/XQVPresetController.h"
#include "platform/windows/RegistryStore.h"
#include "plugins/tk27/CVN0352DSP.h"
#include "plugins/tk27/TK27Parameters.h"
#include "plugins/tk27/TK27Product.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <unistd.h>
#include "support/TestSupport.h"

using namespace juce;
using namespace std::chrono_literals;
using namespace tk27;
using corvane::test::pumpMessagesFor;
using corvane::test::pumpMessagesUntil;
using Editor = XQVAudioProcessorEditor;

namespace
{
/** The GL driver keeps a few allocations for the life of the process from its first
    context on; the test context opens that one, where the leak checker overlooks them. */
bool haveDisplay()
{
    // The order of the checks matters: without DISPLAY the short circuit stops before JUCE's
    // Desktop or the GL context is touched, so a machine without an X server gets a plain false.
    return std::getenv ("DISPLAY") != nullptr && ! Desktop::getInstance().getDisplays().displays.isEmpty()
           && corvane::test::GLTestContext::get() != nullptr;
}

/** One item as JUCE holds it. */
struct Row
{
    // A flat copy of the fields the tests compare. It holds no pointer into the menu, so rows stay
    // usable after the menu they came from has been destroyed or moved away.
    String text;
    int id = 0;
    bool enabled = true, ticked = false, separator = false, submenu = false, custom = false;
};

// Lists the top level only, because the iterator does not descend into submenus; a submenu shows
// up as one row with its flag set. Pass the result of subMenuOf to look inside one.
std::vector<Row> rowsOf (const PopupMenu& menu)
{
    std::vector<Row> rows;
    for (PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        Row r;
        // Section headers are custom components and carry their caption as the component name, so
        // that name is taken first and the item's own text only when the name is empty.
        r.text = item.customComponent != nullptr ? item.customComponent->getName() : item.text;
        if (item.customComponent != nullptr && r.text.isEmpty())
            r.text = item.text;
        r.id = item.itemID;
        r.enabled = item.isEnabled;
        r.ticked = item.isTicked;
        r.separator = item.isSeparator;
        r.submenu = item.subMenu != nullptr;
        r.custom = item.customComponent != nullptr;
        rows.push_back (r);
    }
    return rows;
}

// The pointer returned belongs to the menu passed in and lives only as long as it does. Callers
// may pass a temporary menu if they finish with the submenu in the same full expression. A title
// that no submenu has gives nullptr.
const PopupMenu* subMenuOf (const PopupMenu& menu, const String& title)
{
    for (PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().subMenu != nullptr && it.getItem().text == title)
            return it.getItem().subMenu.get();
    return nullptr;
}

// Separators become "---", so one comparison of string lists checks the captions, their order and
// the places of the separators together.
std::vector<String> textsOf (const std::vector<Row>& rows)
{
    std::vector<String> texts;
    for (const auto& r : rows)
        texts.push_back (r.separator ? String ("---") : r.text);
    return texts;
}

/** Runs an item's own action, as JUCE does when it is chosen. */
bool runItemAction (const PopupMenu& menu, const String& text)
{
    // Only an item that has both the text and an action matches; items that report through their
    // id are passed over. The first match runs and ends the search, and false tells the caller
    // that nothing was run.
    for (PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text && it.getItem().action)
        {
            it.getItem().action();
            return true;
        }
    return false;
}

// The typographic quotes are built from their code points, U+201C and U+201D, so the expected
// captions do not depend on how the compiler reads the source file.
const String lq = String::charToString ((juce_wchar) 0x201C), rq = String::charToString ((juce_wchar) 0x201D);

// Holds one processor with one editor and replaces the two ways out of the editor: web pages go
// into pages, and menus go into shown instead of appearing on screen. A test plays the user either
// by passing an id to result() or by calling the callback of a recorded menu. open() has to come
// first, since the other helpers dereference the processor or the editor.
class EditorMenus : public ::testing::Test
{
protected:
    // A skip here prevents the test body from running, but GoogleTest still calls TearDown, which
    // is why close() accepts a missing editor. The store file is deleted before any processor
    // exists, so preferences written by an earlier test cannot change the starting values.
    void SetUp() override
    {
        if (! haveDisplay())
            GTEST_SKIP() << "no display: run under xvfb-run";
        corvane::test::ignoreXErrors();
        installTestFonts();
        ::unlink (corvane::platform::RegistryStore::defaultFilePath().c_str());
        Editor::setSoftwareRenderingForced (true);
    }

    // The editor goes before the processor it refers to, and the forced software rendering is
    // switched off last so that it does not leak into other test suites of the same process.
    void TearDown() override
    {
        close();
        processor.reset();
        Editor::setSoftwareRenderingForced (false);
    }

    /** withPresets: the factory presets the build stages (skips where it stages none). */
    Editor& open (bool withPresets = false)
    {
        if (withPresets)
        {
            // The staged root is a scope object that lives just for the construction of the
            // processor; it is gone again before the editor is created.
            const corvane::test::StagedMakerRoot staged;
            processor = make();
        }
        else
        {
            processor = make();
        }
        // createEditorIfNeeded hands over an editor that the caller must delete, so the unique_ptr
        // takes ownership. close() does the matching half by telling the processor first.
        editor.reset (dynamic_cast<Editor*> (processor->createEditorIfNeeded()));
        editor->addToDesktop (0);
        editor->setVisible (true);
        // From here on both hooks write into the fixture, so no browser is started and no menu
        // waits for a choice. They capture this, which holds because the editor never outlives the
        // fixture.
        editor->webPageLauncher = [this] (const String& address) { pages.push_back (address); };
        editor->menuPresenter = [this] (PopupMenu menu, PopupMenu::Options options, std::function<void (int)> callback)
        {
            // The callback is kept with its menu because the editor counts the menu as open until
            // that callback or the common handler has run.
            shown.push_back ({ std::move (menu), options, std::move (callback) });
        };
        return *editor;
    }

    // Shared by open() and by the test that restores a saved state, so both processors have the
    // same product and the same DSP factory and the state of one fits the other.
    static std::unique_ptr<XQVAudioProcessor> make()
    {
        return std::make_unique<XQVAudioProcessor> (tk27::product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
        {
            return std::make_shared<CVN0352DSP> (c, os);
        });
    }

    void close()
    {
        if (editor == nullptr)
            return;
        // JUCE expects the processor to forget its active editor before that editor is destroyed;
        // the other order trips an assertion in the editor's destructor.
        processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    // Tests that need real presets ask this first and skip when the file is absent, because a
    // build without the plug-ins stages none.
    static bool stagedPresets() { return corvane::test::stagedMakerRoot().getChildFile ("TK3X/XQPresets.json").existsAsFile(); }

    XQVAudioParameter& parameter (int i) { return *processor->getParameterPointer ((unsigned) i); }
    // Takes the same static entry point a chosen menu item ends in, so a test can try any id,
    // including ones that no menu offers. The default PopupInfo stands for a menu opened away from
    // the controls.
    void result (int id, Editor::PopupInfo info = {}) { Editor::handleSettingsMenuResult (id, editor.get(), info); }
    // Makes the information a right click on a control would have produced, without a click. Both
    // fields are set because the index alone does not say that a parameter was hit.
    static Editor::PopupInfo on (int parameterIndex)
    {
        Editor::PopupInfo info;
        info.parameterIndex = parameterIndex;
        info.hasParameter = true;
        return info;
    }

    /** A point of the content where no control is. */
    Point<int> background()
    {
        // Scans a grid of 3 pixels over the unscaled content and returns the first point where the
        // editor's own hit test finds no parameter. If there were none it would return the origin.
        for (int y = 2; y < 360; y += 3)
            for (int x = 2; x < 562; x += 3)
                if (! editor->findMenuTarget ({ x, y }, &editor->getContent()).hasParameter)
                    return { x, y };
        return {};
    }

    struct Shown
    {
        PopupMenu menu;
        PopupMenu::Options options;
        std::function<void (int)> callback;
    };

    // Declared before the editor, so that even without TearDown the reverse order of destruction
    // removes the editor first.
    std::unique_ptr<XQVAudioProcessor> processor;
    std::unique_ptr<Editor> editor;
    std::vector<String> pages;
    std::vector<Shown> shown;
};
}

//==============================================================================
TEST (EditorMenuIds, PairsAndTheirDecoding)
{
    // The table can be checked by hand with s = action + value: id = s * (s + 1) / 2 + value. For
    // action 23 and value 6, s is 29, so 435 + 6 = 441. Action 29 with value 0 has the same s and
    // gives 435, so the two stay apart. Other tests use these ids as bare numbers, so a change of
    // the scheme breaks them all.
    struct Case
    {
        int action, value, id;
    };
    const Case cases[] = { { 1, 0, 1 },    { 2, 0, 3 },    { 3, 0, 6 },    { 4, 0, 10 },   { 5, 0, 15 },   { 6, 0, 21 },   { 7, 0, 28 },
                           { 8, 0, 36 },   { 9, 0, 45 },   { 10, 0, 55 },  { 11, 0, 66 },  { 12, 0, 78 },  { 12, 1, 92 },  { 13, 0, 91 },
                           { 14, 0, 105 }, { 15, 0, 120 }, { 16, 0, 136 }, { 16, 1, 154 }, { 17, 0, 153 }, { 18, 0, 171 }, { 19, 0, 190 },
                           { 20, 0, 210 }, { 21, 0, 231 }, { 22, 0, 253 }, { 23, 0, 276 }, { 23, 6, 441 }, { 23, 3, 354 }, { 23, 4, 382 },
                           { 23, 5, 411 }, { 23, 1, 301 }, { 23, 2, 327 }, { 23, 8, 504 }, { 23, 9, 537 }, { 24, 0, 300 }, { 25, 0, 325 },
                           { 25, 1, 352 }, { 25, 2, 380 }, { 26, 0, 351 }, { 27, 0, 378 }, { 28, 0, 406 }, { 28, 1, 436 }, { 29, 0, 435 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (Editor::menuItemId (c.action, c.value), c.id);
        // Decoding is checked on the expected id and not on the computed one, so an error in the
        // encoder cannot hide a matching error in the decoder.
        const auto d = Editor::decodeMenuItemId (c.id);
        EXPECT_EQ (d.action, c.action);
        EXPECT_EQ (d.value, c.value);
    }
}

//==============================================================================
TEST_F (EditorMenus, OnTheBackgroundThePluginPresetsAndGeneralSections)
{
    // The test depends on what the clipboard holds between writing it and building the menu, so
    // the lock is held until the test ends.
    const corvane::test::ClipboardLock clipboard;
    auto& e = open();
    SystemClipboard::copyTextToClipboard ("nothing of ours");
    Editor::PopupInfo info;
    // buildSettingsMenu also fills info with what lies under the point. The handler later needs
    // this to know which parameter a result is meant for.
    const auto menu = e.buildSettingsMenu (background(), &e.getContent(), info);
    EXPECT_FALSE (info.hasParameter);
    EXPECT_EQ (info.component, &e.getContent());

    const auto rows = rowsOf (menu);
    const std::vector<String> expected { "Plugin Settings", "Copy as URL to Clipboard", "Paste From Clipboard", "Reset All to Defaults", "---",
                                         "Presets", "Reset to " + lq + rq + " Preset", "Update " + lq + rq + " Preset", "Create New Preset",
                                         "---", "General", "Language", "Preferences", "Diagnostics", "MIDI Learn", "---", "Read TK27 Manual" };
    EXPECT_EQ (textsOf (rows), expected);
    // A fatal check, because the loop below reads ids by row number and would run past the array
    // if the menu had more rows.
    ASSERT_EQ (rows.size(), expected.size());
    // Headers carry -1. The zeros stand at separators and submenus, which the loop skips, so they
    // only keep the positions aligned with the rows.
    const int ids[] = { -1, 1, 3, 6, 0, -1, 15, 28, 21, 0, -1, 0, 0, 0, 0, 0, 378 };
    for (size_t i = 0; i < rows.size(); ++i)
    {
        if (rows[i].separator || rows[i].submenu)
            continue;
        EXPECT_EQ (rows[i].id, ids[i]) << rows[i].text;
    }
    EXPECT_TRUE (rows[0].custom && rows[5].custom && rows[10].custom) << "section headers";
    EXPECT_FALSE (rows[2].enabled) << "no product slug on the clipboard";
    EXPECT_FALSE (rows[6].enabled) << "no preset to reset to";
    EXPECT_FALSE (rows[7].enabled);
    EXPECT_TRUE (rows[8].enabled);

    // Any text holding the slug enables the paste item.
    SystemClipboard::copyTextToClipboard ("see tk27 somewhere");
    // The clipboard is read while the menu is built, so the change is seen only by building a new
    // menu; the rows already taken do not change.
    const auto again = rowsOf (e.buildSettingsMenu (background(), &e.getContent(), info));
    EXPECT_TRUE (again[2].enabled);
}

TEST_F (EditorMenus, OnAControlItsParameterSectionAndNoGeneralSection)
{
    auto& e = open();
    Editor::PopupInfo info;
    auto& time = e.getControl (ATime);
    // The menu builder expects a point in content coordinates, so the centre of the control is
    // converted from the control's own space.
    const auto at = e.getContent().getLocalPoint (&time, time.getLocalBounds().getCentre());
    const auto rows = rowsOf (e.buildSettingsMenu (at, &e.getContent(), info));
    ASSERT_TRUE (info.hasParameter);
    EXPECT_EQ (info.parameterIndex, ATime);
    const std::vector<String> expected { "A: Time", "Show in Plugin Manual", "Reset to Factory Default Value", "Lock When Switching Presets", "---",
                                         "Plugin Settings", "Copy as URL to Clipboard", "Paste From Clipboard", "Reset All to Defaults", "---",
                                         "Presets", "Reset to " + lq + rq + " Preset", "Update " + lq + rq + " Preset", "Create New Preset" };
    EXPECT_EQ (textsOf (rows), expected);
    // By the pairing, 45 is action 9, 36 is action 8 and 300 is action 24, all with value 0. The
    // parameter itself is not part of the id and travels in info.
    EXPECT_EQ (rows[1].id, 45);
    EXPECT_EQ (rows[2].id, 36);
    EXPECT_EQ (rows[3].id, 300);
    EXPECT_FALSE (rows[3].ticked);

    // The lock is switched directly on the editor and the menu is built again, which shows that
    // the tick comes from the lock state and not from the earlier menu.
    e.toggleParameterLock (ATime);
    EXPECT_TRUE (rowsOf (e.buildSettingsMenu (at, &e.getContent(), info))[3].ticked);

    // The master switch never offers a lock.
    auto& master = e.getControl (MasterOnOff);
    const auto masterAt = e.getContent().getLocalPoint (&master, master.getLocalBounds().getCentre());
    const auto masterRows = textsOf (rowsOf (e.buildSettingsMenu (masterAt, &e.getContent(), info)));
    EXPECT_EQ (std::count (masterRows.begin(), masterRows.end(), "Lock When Switching Presets"), 0);
}

/** A right click on every control, through the window's mouse input as the desktop
    delivers it: the menu opens on that control's own parameter. Controls that share a
    place (the BPM and MS fields, the two multipliers) are each shown by their mode. */
TEST_F (EditorMenus, ARightClickOnEveryControlNamesItsOwnParameter)
{
    // The advanced pane must be open, or the controls inside it would not be showing, the loop
    // would skip them and the count at the end would fall short.
    auto& e = open();
    e.setAdvancedPaneOpen (true, true);
    auto* peer = e.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto& product = tk27::product();

    struct Shows
    {
        float tempoMode, multiplierMode;
    };
    // Plain parameter values, turned into normalised ones below. Between them the two states bring
    // up both members of each pair of controls that share a place.
    const Shows states[] = { { 0.0f, 0.0f }, { 2.0f, 1.0f } };
    std::set<unsigned> clicked;
    PopupMenu pictured;
    int64 t = Time::currentTimeMillis();
    for (const auto& state : states)
    {
        parameter (TempoMode).setValueNotifyingHost (product.toNormalised (TempoMode, state.tempoMode));
        parameter (TempoMultiplierMode).setValueNotifyingHost (product.toNormalised (TempoMultiplierMode, state.multiplierMode));
        // No message loop runs here, so the timer is called by hand to let the editor take up the
        // new modes before isShowing is asked.
        e.timerCallback();
        for (unsigned i = 0; i < product.numParameters(); ++i)
        {
            auto& c = e.getControl (i);
            // A control visible in both states is clicked in the first one only. The set thus
            // counts distinct parameters, and its size can be compared with the number of
            // parameters.
            if (! c.isShowing() || clicked.count (i) != 0)
                continue;
            SCOPED_TRACE (product.definition (i).identifier);
            clicked.insert (i);
            shown.clear();
            const auto at = e.getLocalPoint (&c, c.getLocalBounds().toFloat().getCentre());
            const auto right = ModifierKeys (ModifierKeys::rightButtonModifier);
            // A move without buttons, a press and a release, as a real mouse would send them. The
            // time stamps rise by 1000, 1 and 20 ms, and the long first gap keeps JUCE from
            // joining clicks on neighbouring controls into a double click.
            peer->handleMouseEvent (MouseInputSource::InputSourceType::mouse, at, {}, MouseInputSource::defaultPressure, 0.0f, t += 1000);
            peer->handleMouseEvent (MouseInputSource::InputSourceType::mouse, at, right, MouseInputSource::defaultPressure, 0.0f, ++t);
            peer->handleMouseEvent (MouseInputSource::InputSourceType::mouse, at, {}, MouseInputSource::defaultPressure, 0.0f, t += 20);
            ASSERT_EQ (shown.size(), 1u) << "one menu per right click";
            const auto rows = rowsOf (shown.front().menu);
            ASSERT_FALSE (rows.empty());
            EXPECT_TRUE (rows.front().custom) << "a parameter section first";
            EXPECT_EQ (rows.front().text, String (product.definition (i).displayName));
            // Only the menu is moved out. The rows were copied before, and the callback remains in
            // shown for the line that follows.
            if (i == AQuantize16th)
                pictured = std::move (shown.front().menu);
            // Zero is what JUCE reports for a menu dismissed without a choice. It puts the editor
            // back into its state without an open menu before the next click.
            shown.front().callback (0);
        }
    }
    EXPECT_EQ (clicked.size(), (size_t) product.numParameters()) << "every control was shown in one of the states";

    // The menu of a line-A note toggle as its rows draw, in both themes at 1x and 2x.
    auto* laf = dynamic_cast<XQVLookAndFeel*> (&LookAndFeel::getDefaultLookAndFeel());
    ASSERT_NE (laf, nullptr);
    for (int dark : { 0, 1 })
    {
        // The scheme has to be applied before drawing, because the background colour below is
        // looked up in the look and feel at that moment.
        e.applyColourScheme (dark);
        const auto items = [&]
        {
            std::vector<PopupMenu::Item> list;
            for (PopupMenu::MenuItemIterator it (pictured); it.next();)
            {
                auto item = it.getItem();
                if (item.customComponent != nullptr)
                    item.text = item.customComponent->getName(); // a header names itself
                list.push_back (std::move (item));
            }
            return list;
        }();
        // Separators get a full row as well, so the picture is simply 22 pixels per item and the
        // item with index 3 starts at y = 66.
        const int width = 260, row = 22, height = row * (int) items.size();
        for (float scale : { 1.0f, 2.0f })
        {
            const auto picture = corvane::test::drawPicture (width, height, scale, [&] (SkCanvas& c)
            {
                SkPaint ground;
                ground.setColor (laf->findColour (PopupMenu::backgroundColourId).getARGB());
                c.drawRect (SkRect::MakeWH ((float) width, (float) height), ground);
                for (size_t k = 0; k < items.size(); ++k)
                {
                    // Saving and restoring around each row keeps the translations from adding up;
                    // without it the rows would drift apart and leave the picture.
                    c.save();
                    c.translate (0.0f, (float) (k * (size_t) row));
                    // The last argument is true for items with a custom component, which here are
                    // the section headers.
                    laf->drawPopupMenuItemOnCanvas (&c, { 0, 0, width, row }, false, items[k], {}, items[k].customComponent != nullptr);
                    c.restore();
                }
            });
            EXPECT_TRUE (corvane::test::writeScreenshot (picture, "editor", String ("tk27-control-menu-") + (dark == 1 ? "dark-" : "light-")
                                                                              + (scale > 1.0f ? "2x" : "1x")));
        }
    }
}

TEST_F (EditorMenus, ThePresetItemsNameTheRecordedPresetInTypographicQuotes)
{
    if (! stagedPresets())
        GTEST_SKIP() << "this build stages no factory presets (a build without the plug-ins)";
    auto& e = open (true);
    auto& presets = *processor->presetController;
    presets.selectPreset (presets.defaultPresetIndex, true, true);
    // The name is taken from the controller and not written out, so the test holds whichever
    // preset is the default.
    const auto name = presets.presets[presets.defaultPresetIndex].name;
    Editor::PopupInfo info;
    auto rows = rowsOf (e.buildSettingsMenu (background(), &e.getContent(), info));
    EXPECT_EQ (rows[6].text, "Reset to " + lq + name + rq + " Preset");
    EXPECT_FALSE (rows[6].enabled) << "not modified";

    parameter (Feedback).setValueNotifyingHost (0.9f);
    // The editor's timer is run by hand before the modified flag is checked and the menu is built
    // again.
    e.timerCallback();
    ASSERT_TRUE (presets.presetModified);
    rows = rowsOf (e.buildSettingsMenu (background(), &e.getContent(), info));
    EXPECT_TRUE (rows[6].enabled);
    EXPECT_FALSE (rows[7].enabled) << "a factory preset cannot be updated";

    // Back to the preset, then everything to the defaults with the locks removed.
    result (15);
    // Id 15 is action 5, the reset to the recorded preset, and it must clear the modified flag
    // again.
    EXPECT_FALSE (presets.presetModified);
    // Mix is locked first so that the reset to defaults has a lock to remove. Both places are
    // checked afterwards, the stored lock state and the flag the control draws from.
    e.toggleParameterLock (Mix);
    parameter (Mix).setValueNotifyingHost (0.9f);
    result (6);
    EXPECT_FALSE (processor->pluginState.getParameterLockStates()[Mix]);
    EXPECT_FALSE (e.getControl (Mix).isLocked());
}

//==============================================================================
TEST_F (EditorMenus, EveryResultEndsTheMenuTheSameWay)
{
    auto& e = open();
    auto& banner = e.getBannerToolbar();
    // A dismissed menu gives 0, a negative id lies outside the pairing, and 351 is the pair 26, 0.
    // Whatever the number, the handler has to clear the open flag and release the buttons, or they
    // would stay pressed.
    for (int id : { 0, -5, 351, 9999 })
    {
        e.setMenuOpen (true);
        for (auto b : { XQTaskButtonId::preferences, XQTaskButtonId::diagnostics, XQTaskButtonId::language, XQTaskButtonId::midiLearn })
            banner.getButton (b).setState (1, false);
        result (id);
        EXPECT_FALSE (e.isMenuOpen()) << id;
        for (auto b : { XQTaskButtonId::preferences, XQTaskButtonId::diagnostics, XQTaskButtonId::language, XQTaskButtonId::midiLearn })
            EXPECT_EQ (banner.getButton (b).getState(), 0u) << id;
    }
    // Without an editor nothing happens.
    Editor::handleSettingsMenuResult (378, nullptr, {});
    EXPECT_TRUE (pages.empty());
}

TEST_F (EditorMenus, ResultsCarryOutTheirActions)
{
    const corvane::test::ClipboardLock clipboard;
    auto& e = open();
    const auto& product = tk27::product();

    // Reset to factory default, inside a gesture the host sees.
    parameter (ATime).setValueNotifyingHost (0.1f);
    struct Gestures : AudioProcessorListener
    {
        // The open counter says whether a gesture is running when a change arrives, which sorts
        // the changes into inside and outside. Other parameters are ignored.
        void audioProcessorParameterChanged (AudioProcessor*, int i, float) override { if (i == ATime) (open > 0 ? inside : outside)++; }
        void audioProcessorChanged (AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (AudioProcessor*, int i) override { if (i == ATime) { ++begins; ++open; } }
        void audioProcessorParameterChangeGestureEnd (AudioProcessor*, int i) override { if (i == ATime) { ++ends; --open; } }
        int begins = 0, ends = 0, open = 0, inside = 0, outside = 0;
    } host;
    processor->addListener (&host);
    result (36, on (ATime));
    // The listener is a local object, so it must be removed from the processor before the test
    // function returns.
    processor->removeListener (&host);
    EXPECT_FLOAT_EQ (parameter (ATime).getPlainValue(), product.parameterDefault (ATime));
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);
    EXPECT_GE (host.inside, 1);
    EXPECT_EQ (host.outside, 0) << "written inside its gesture";

    result (45, on (ATime));
    result (378);
    result (55);
    ASSERT_EQ (pages.size(), 3u);
    // The manual opens at the parameter's identifier as anchor, and without a parameter at its
    // start.
    EXPECT_EQ (pages[0], String (product.manualUrl) + "#ATime");
    EXPECT_EQ (pages[1], String (product.manualUrl));
    EXPECT_EQ (pages[2], String (product.productPageUrl));

    result (300, on (Feedback));
    EXPECT_TRUE (processor->pluginState.getParameterLockStates()[Feedback]);
    // The menu hides the lock for the master switch, but a result can still arrive for it, so the
    // handler must refuse on its own.
    result (300, on (MasterOnOff));
    EXPECT_FALSE (processor->pluginState.getParameterLockStates()[MasterOnOff]);

    result (1);
    EXPECT_EQ (SystemClipboard::getTextFromClipboard(), String (e.getPresetUrl()));

    // With no preset loaded, resetting to the recorded one and stepping do nothing.
    ASSERT_TRUE (processor->presetController->presets.empty());
    EXPECT_NO_THROW (result (15));
    EXPECT_NO_THROW (e.handleTaskButton (XQTaskButtonId::nextPreset, 0));
    EXPECT_NO_THROW (e.handleTaskButton (XQTaskButtonId::previousPreset, 0));
    EXPECT_NO_THROW (e.handleTaskButtonAltClick (XQTaskButtonId::presets));

    // Id 21 is action 6. It does not create a preset at once but opens the form, which the user
    // can dismiss.
    result (21);
    EXPECT_EQ (e.getModalState(), Editor::modalPresetForm);
    EXPECT_TRUE (e.getModalSettings().dismissable);
    e.closeModal();
    EXPECT_EQ (e.getModalState(), Editor::modalMain);
}

TEST_F (EditorMenus, PreferenceResultsApplyLive)
{
    auto& e = open();
    auto& prefs = e.getPrefs();
    using P = XQVUserPrefs;

    // Id 105 toggles and does not set a value, so the preference is first brought to Enabled;
    // after that the next toggles have a known outcome.
    if (prefs.scrolling.value != P::Scrolling::Enabled)
        result (105);
    result (105);
    EXPECT_EQ (prefs.scrolling.value, P::Scrolling::Disabled);
    for (auto& c : e.getControls())
        EXPECT_FALSE (c->wheelEnabled);
    result (105);
    ASSERT_EQ (prefs.scrolling.value, P::Scrolling::Enabled);
    for (auto& c : e.getControls())
    {
        const int k = c->getDefinition().controlKind;
        // Switching scrolling back on must not enable the wheel everywhere: it belongs to controls
        // of kinds 0, 6 and 13, and the others stay without it.
        EXPECT_EQ (c->wheelEnabled, k == 0 || k == 6 || k == 13) << c->getDefinition().identifier;
    }

    // The start value is remembered because this id toggles too. The change has to reach three
    // separate owners: the controls, the main toolbar and the task buttons.
    const bool tooltips = prefs.tooltips.value == P::Tooltips::Enabled;
    result (120);
    for (auto& c : e.getControls())
        EXPECT_EQ (c->tooltipsEnabled, ! tooltips);
    for (auto& [id, b] : e.getMainToolbar().getButtons())
        EXPECT_EQ (b->tooltipsEnabled, ! tooltips);
    for (auto& [id, b] : e.getTaskButtons().getButtons())
        EXPECT_EQ (b->tooltipsEnabled, ! tooltips);

    // Ids 154 and 136 share action 16 and differ in the value, 1 and 0. Such pairs set a state
    // directly, so choosing the same item twice does no harm.
    result (154);
    EXPECT_EQ (prefs.granularity.value, P::Granularity::Coarse);
    EXPECT_EQ (e.getControl (Feedback).coarseGranularity, 1);
    result (136);
    EXPECT_EQ (e.getControl (Feedback).coarseGranularity, 0);

    // With key entry on double click the editor gives up the keyboard, so that key presses can
    // stay with the host; id 78 takes the keyboard back.
    result (92);
    EXPECT_EQ (prefs.doubleClickKeyEntry.value, P::DoubleClickKeyEntry::DoubleClick);
    EXPECT_FALSE (e.getWantsKeyboardFocus());
    EXPECT_FALSE (e.getControl (Feedback).getMouseClickGrabsKeyboardFocus());
    result (78);
    EXPECT_TRUE (e.getWantsKeyboardFocus());
    EXPECT_TRUE (e.getControl (Feedback).getMouseClickGrabsKeyboardFocus());

    result (231);
    EXPECT_EQ (prefs.uiScale.value, 140);
    // 562 * 1.4 is 786.8, and the width is the whole number below it, so rounding to the nearest
    // would fail here.
    EXPECT_EQ (e.getWidth(), 786);
    result (190);
    EXPECT_EQ (e.getWidth(), 562);

    result (327);
    EXPECT_EQ (e.currentLanguage(), XQVLanguage::Japanese);
    // The painter keeps its own language value, so checking the editor alone would miss a control
    // that still draws in the old language.
    EXPECT_EQ (e.getControl (Feedback).getPainter()->data.staging.language, XQVLanguage::Japanese);
    result (276);
    EXPECT_EQ (e.currentLanguage(), XQVLanguage::English);

    result (352);
    EXPECT_TRUE (e.isDark());
    result (325);
    EXPECT_FALSE (e.isDark());

    // Only the stored preference flips here. The pane of the open editor keeps its state, as the
    // second check shows.
    const bool always = prefs.alwaysOpenAdvPane.value == P::AlwaysOpenAdvPane::Enabled;
    result (66);
    EXPECT_NE (prefs.alwaysOpenAdvPane.value == P::AlwaysOpenAdvPane::Enabled, always);
    EXPECT_FALSE (e.isAdvancedPaneOpen()) << "read when an editor opens";
}

TEST_F (EditorMenus, ThePreferencesMenuSortedWithItsSubmenus)
{
    auto& e = open();
    // 110 matches none of the listed sizes, which is what brings up the separator and the Custom
    // row checked below.
    e.getPrefs().uiScale.setValue (110);
    const auto menu = e.buildPreferencesMenu();
    const std::vector<String> expected { "Always Open Advanced Pane", "Control Granularity", "Dark Mode", "Enable Hover Markers",
                                         "Enable Metering", "Enable Scroll Input", "Enable Tooltips", "GPU Acceleration",
                                         "Keyboard Focus", "Window Size" };
    const auto rows = rowsOf (menu);
    EXPECT_EQ (textsOf (rows), expected);
    EXPECT_EQ (rows[0].id, 66);
    EXPECT_EQ (rows[3].id, 153);
    EXPECT_EQ (rows[4].id, 91);
    EXPECT_EQ (rows[5].id, 105);
    EXPECT_EQ (rows[6].id, 120);

    // The three rows are values 0, 1 and 2 of action 25; for Auto, 27 * 28 / 2 + 2 = 380.
    const auto dark = rowsOf (*subMenuOf (menu, "Dark Mode"));
    EXPECT_EQ (textsOf (dark), (std::vector<String> { "Off", "On", "Auto" }));
    EXPECT_EQ (dark[2].id, 380);

    const auto sizes = rowsOf (*subMenuOf (menu, "Window Size"));
    ASSERT_EQ (sizes.size(), 7u);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_FALSE (sizes[(size_t) i].ticked);
        // Each window size is an action of its own with value 0, so the ids are 171, 190, 210, 231
        // and 253.
        EXPECT_EQ (sizes[(size_t) i].id, Editor::menuItemId (18 + i, 0));
    }
    EXPECT_EQ (sizes[1].text, "Standard (1.0x)");
    EXPECT_TRUE (sizes[5].separator);
    EXPECT_EQ (sizes[6].text, "Custom (1.1x)");
    // The Custom row is there to show the current scale: ticked, but disabled and without a usable
    // id, so it cannot be chosen.
    EXPECT_FALSE (sizes[6].enabled);
    EXPECT_TRUE (sizes[6].ticked);
    EXPECT_EQ (sizes[6].id, -1);

    // Choosing the other GPU setting shows that it takes a new editor.
    const bool enabled = e.getPrefs().gpuAcceleration.value == XQVUserPrefs::GPUAcceleration::Enabled;
    // Picks whichever setting is not active, since the starting value may be either. 406 is pair
    // 28, 0 for off and 436 is pair 28, 1 for on.
    result (enabled ? 406 : 436);
    // The menu is a temporary that dies at the end of this statement, which is early enough
    // because rowsOf has copied the rows by then.
    const auto gpu = rowsOf (*subMenuOf (e.buildPreferencesMenu(), "GPU Acceleration"));
    ASSERT_EQ (gpu.size(), 2u);
    const auto& chosen = gpu[enabled ? 0u : 1u];
    EXPECT_TRUE (chosen.ticked);
    EXPECT_TRUE (chosen.text.endsWith (" (Reopen to Update)")) << chosen.text;
    result (enabled ? 436 : 406);
    // The note compares the preference with what the open editor started with, so returning to the
    // first choice must remove it from both rows.
    const auto back = rowsOf (*subMenuOf (e.buildPreferencesMenu(), "GPU Acceleration"));
    EXPECT_FALSE (back[0].text.contains ("Reopen") || back[1].text.contains ("Reopen"));
}

TEST_F (EditorMenus, TheLanguageMenuInTheProductsOrderWithNativeNames)
{
    auto& e = open();
    const auto rows = rowsOf (e.buildLanguageMenu());
    const std::vector<String> names { "English", String::fromUTF8 ("Español"), String::fromUTF8 ("Português"), String::fromUTF8 ("Français"),
                                      "Italiano", String::fromUTF8 ("한국어"), String::fromUTF8 ("日本語"), String::fromUTF8 ("简体中文"),
                                      String::fromUTF8 ("繁體中文") };
    EXPECT_EQ (textsOf (rows), names);
    // All are action 23, with the values 0, 6, 3, 4, 5, 1, 2, 8 and 9 in menu order. The id
    // follows the language value and not the row, so the menu can be sorted differently without
    // changing an id.
    const int ids[] = { 276, 441, 354, 382, 411, 301, 327, 504, 537 };
    for (size_t i = 0; i < rows.size() && i < 9; ++i)
    {
        EXPECT_EQ (rows[i].id, ids[i]);
        EXPECT_EQ (rows[i].ticked, i == 0);
    }
}

//==============================================================================
TEST_F (EditorMenus, TheMidiLearnMenuListsAndClearsMappings)
{
    auto& e = open();
    auto menu = e.buildMidiLearnMenu();
    auto rows = rowsOf (menu);
    ASSERT_EQ (rows.size(), 3u);
    // The trailing blank is part of the caption, and subMenuOf compares captions exactly, so it
    // has to be written out there as well.
    EXPECT_EQ (rows[0].text, "Mapped (0) ");
    EXPECT_TRUE (rows[0].submenu);
    EXPECT_TRUE (rows[1].separator);
    EXPECT_EQ (rows[2].text, "MIDI Learn" + String::charToString ((juce_wchar) 0x2026));
    EXPECT_EQ (rows[2].id, 435);
    EXPECT_FALSE (rows[2].ticked);

    using T = XQVAudioProcessor::MidiMessageType;
    // The entries are given in a different order from the one the menu must show, so the expected
    // list also tests the sorting.
    processor->setMidiMap ({ { { T::controller, 7 }, (unsigned) ATime }, { { T::note, 61 }, (unsigned) Feedback },
                             { { T::note, 0 }, (unsigned) Mix }, { { T::pitchBend, 0 }, (unsigned) BTime } });
    menu = e.buildMidiLearnMenu();
    rows = rowsOf (menu);
    // Clear All appears only once something is mapped, which moves the submenu from row 0 to row
    // 1.
    ASSERT_EQ (rows.size(), 4u);
    EXPECT_EQ (rows[0].text, "Clear All");
    EXPECT_EQ (rows[1].text, "Mapped (4) ");
    const auto mapped = rowsOf (*subMenuOf (menu, "Mapped (4) "));
    // The octave is number / 12 - 1: note 0 gives C-1, and note 61 is 5 * 12 + 1, which gives Db4.
    EXPECT_EQ (textsOf (mapped), (std::vector<String> { "Pitch Bend: B: Time", "CC #7: A: Time", "Note C-1: Mix", "Note Db4: Feedback" }));
    for (const auto& r : mapped)
        EXPECT_TRUE (r.ticked && r.enabled);

    // These items act through their own action and not through an id. Choosing a ticked mapping
    // removes it, both from the processor's map and from the editor's copy.
    ASSERT_TRUE (runItemAction (*subMenuOf (menu, "Mapped (4) "), "CC #7: A: Time"));
    EXPECT_EQ (processor->getMidiMap().size(), 3u);
    EXPECT_EQ (processor->getMidiMap().count ({ T::controller, 7 }), 0u);
    EXPECT_EQ (e.getEditorMidiMap().size(), 3u);

    ASSERT_TRUE (runItemAction (e.buildMidiLearnMenu(), "Clear All"));
    EXPECT_TRUE (processor->getMidiMap().empty());
    // Note numbers end at 127, so 200 has no name and just the prefix remains.
    EXPECT_EQ (Editor::midiSourceText ({ T::note, 200 }), "Note ");
}

TEST_F (EditorMenus, LearnModeShowsTheFrameAndKeepsTheHQControlFromTheFocus)
{
    auto& e = open();
    // Id 435 is action 29, which toggles learn mode; the same call near the end switches it off
    // again.
    result (435);
    ASSERT_TRUE (e.isMidiLearnOn());
    EXPECT_TRUE (processor->midiLearnActive.load());
    ASSERT_NE (e.getMidiLearnOverlay(), nullptr);
    EXPECT_EQ (e.getMidiLearnOverlay()->getBounds(), e.getContent().getLocalBounds());
    EXPECT_EQ (e.getContent().getChildren().getLast(), e.getMidiLearnOverlay()) << "front-most";
    // Both flags start as true so that the check can pass only if the overlay reports false for
    // itself and for its children. If it took clicks, no control beneath it could be chosen as the
    // target.
    bool self = true, children = true;
    e.getMidiLearnOverlay()->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);
    for (auto& c : e.getControls())
    {
        EXPECT_TRUE (c->midiLearnMode);
        // A control becomes the target by taking the focus, so a control that never takes it, here
        // HQMode, cannot be learned.
        EXPECT_EQ (c->getMouseClickGrabsKeyboardFocus(), (int) c->getIndex() != HQMode) << c->getDefinition().identifier;
    }
    EXPECT_TRUE (rowsOf (e.buildMidiLearnMenu()).back().ticked);
    EXPECT_TRUE (dynamic_cast<Editor::MidiLearnOverlay&> (*e.getMidiLearnOverlay()).getTarget().isEmpty()) << "nothing waits yet";

    // A click on a control makes it the target: the overlay outlines it, at both scales. The
    // click and both pictures are one attempt, repeated if another test's window took the
    // display's keyboard focus in between (the target goes with the focus, by design).
    auto& mix = e.getControl (Mix);
    auto* peer = e.getPeer();
    ASSERT_NE (peer, nullptr);
    struct Seen
    {
        bool focused = false;
        int target = -1;
        Rectangle<float> outline;
        std::map<float, Image> frames;
        std::map<float, bool> markedAtPicture;
    } seen;
    auto t = Time::getMillisecondCounter();
    const auto outcome = corvane::test::retryWhileFocusIsTaken (e, [&] (corvane::test::WindowFocus& focus)
    {
        // Each attempt starts with empty results and at scale 1, because an attempt that was
        // broken off may have left the window at 2.
        seen = {};
        e.setScaleFactor (1.0f);
        const auto at = e.getLocalPoint (&mix, mix.getLocalBounds().toFloat().getCentre());
        t += 1000; // apart from the last attempt's click, which would make this one a double click
        peer->handleMouseEvent (MouseInputSource::InputSourceType::mouse, at, {}, MouseInputSource::defaultPressure, 0.0f, t);
        peer->handleMouseEvent (MouseInputSource::InputSourceType::mouse, at, ModifierKeys (ModifierKeys::leftButtonModifier),
                                MouseInputSource::defaultPressure, 0.0f, t + 1);
        peer->handleMouseEvent (MouseInputSource::InputSourceType::mouse, at, {}, MouseInputSource::defaultPressure, 0.0f, t + 30);
        seen.focused = mix.hasKeyboardFocus (false);
        // The desktop tells its focus listeners after the event.
        pumpMessagesUntil ([&] { return processor->midiLearnTarget.load() == Mix; }, 20000ms);
        // Returning false asks for another attempt. The assertions stay outside the lambda, so a
        // stolen focus is not reported as a failure.
        if (! focus.kept())
            return false;
        seen.target = processor->midiLearnTarget.load();
        seen.outline = dynamic_cast<Editor::MidiLearnOverlay&> (*e.getMidiLearnOverlay()).getTarget();
        for (float scale : { 1.0f, 2.0f })
        {
            e.setScaleFactor (scale);
            e.timerCallback();
            const auto drawn = e.getFramesDrawn();
            // Waits for two further frames and not one, which leaves room for a frame that was
            // begun before the scale changed.
            pumpMessagesUntil ([&] { return e.getFramesDrawn() >= drawn + 2; }, 20000ms);
            // The picture is drawn at once, so it shows the state checked just before it.
            if (! focus.kept())
                return false;
            // Focus and target are noted per scale, so that a missing outline can be told apart
            // from a target that was already gone when the picture was taken.
            seen.markedAtPicture[scale] = mix.hasKeyboardFocus (false) && processor->midiLearnTarget.load() == Mix;
            seen.frames[scale] = e.captureFrame();
        }
        return true;
    });
    // A display that never grants the focus leads to a skip, while a focus that was granted and
    // lost each time is a failure.
    if (outcome == corvane::test::FocusOutcome::refused)
        GTEST_SKIP() << "the display gives this window no keyboard focus";
    ASSERT_EQ (outcome, corvane::test::FocusOutcome::kept) << "the window lost the display's keyboard focus during every attempt";
    EXPECT_TRUE (seen.focused);
    EXPECT_EQ (seen.target, Mix);
    EXPECT_EQ (seen.outline, e.getContent().getLocalArea (&mix, mix.getLocalBounds().toFloat()));

    for (const auto& [scale, frame] : seen.frames)
    {
        ASSERT_TRUE (frame.isValid());
        EXPECT_TRUE (seen.markedAtPicture[scale]) << "Mix still the target at " << scale << "x";
        EXPECT_TRUE (corvane::test::writeScreenshot (frame, "editor", scale > 1.0f ? "tk27-midi-learn-2x" : "tk27-midi-learn"));
        const auto edge = frame.getPixelAt (1, frame.getHeight() / 2);
        // Pink is recognised by red standing clearly above green, which leaves room for blending
        // and for either theme.
        EXPECT_GT (edge.getRed(), edge.getGreen() + 40) << "the pink frame at the edge";
        // The outline runs just outside the waiting control.
        const auto area = e.getContent().getLocalArea (&mix, mix.getLocalBounds().toFloat());
        bool pink = false;
        // The line is thin and its row depends on rounding, so seven heights from 3.5 to 0.5 units
        // above the control are tried and one hit is enough. The offsets are multiplied by the
        // scale, so at 2x the search starts 7 pixels above.
        for (float dy = -3.5f; dy <= -0.5f; dy += 0.5f)
        {
            const auto p = frame.getPixelAt ((int) std::round (area.getCentreX() * scale), (int) std::round ((area.getY() + dy) * scale));
            pink = pink || p.getRed() > p.getGreen() + 60;
        }
        EXPECT_TRUE (pink) << "pink just above the target at " << scale << "x";
    }
    e.setScaleFactor (1.0f);

    // Focus moving off the controls clears the mark.
    mix.giveAwayKeyboardFocus();
    pumpMessagesUntil ([&] { return processor->midiLearnTarget.load() == -1; }, 20000ms);
    EXPECT_TRUE (dynamic_cast<Editor::MidiLearnOverlay&> (*e.getMidiLearnOverlay()).getTarget().isEmpty());

    result (435);
    EXPECT_FALSE (e.isMidiLearnOn());
    EXPECT_FALSE (processor->midiLearnActive.load());
    EXPECT_EQ (e.getMidiLearnOverlay(), nullptr);
    EXPECT_TRUE (e.getControl (HQMode).getMouseClickGrabsKeyboardFocus());
}

TEST_F (EditorMenus, MidiLearnEndToEndThroughTheAudioThreadAndTheState)
{
    // The test plays both threads itself: block() is a turn of the audio thread, and pumping
    // messages is a turn of the message thread. Results that cross between them need the other
    // side to run before they can be checked.
    auto& e = open();
    processor->prepareToPlay (48000.0, 64);
    AudioBuffer<float> buffer (2, 64);
    // Runs one block with at most one controller event at its first sample. A negative controller
    // number sends no event, for when just the waiting jobs should run.
    const auto block = [&] (int controller, int value)
    {
        MidiBuffer midi;
        if (controller >= 0)
            midi.addEvent (MidiMessage::controllerEvent (1, controller, value), 0);
        buffer.clear();
        processor->processBlock (buffer, midi);
    };

    // Learn: the focused control is the target; the next unmapped controller is tied to it.
    result (435);
    // The focus change is reported to the editor directly, so this test does not depend on the
    // display granting the window the keyboard.
    e.globalFocusChanged (&e.getControl (Feedback));
    ASSERT_EQ (processor->midiLearnTarget.load(), Feedback);
    block (21, 127);
    // The mapping is made while the block runs and reaches the editor's map through the message
    // thread, so it cannot be expected straight after block().
    ASSERT_TRUE (pumpMessagesUntil ([&] { return e.getEditorMidiMap().size() == 1; }));
    // Learn mode is switched off here, so the controller events that follow are played and not
    // learned.
    result (435);
    EXPECT_EQ (e.getEditorMidiMap().begin()->second, (unsigned) Feedback);

    block (21, 0);
    EXPECT_FLOAT_EQ (parameter (Feedback).getValue(), 0.0f) << "the learned controller moves its parameter";
    block (21, 127);
    EXPECT_FLOAT_EQ (parameter (Feedback).getValue(), 1.0f);

    // The mapping survives the state.
    MemoryBlock chunk;
    processor->getStateInformation (chunk);
    {
        auto second = make();
        second->setStateInformation (chunk.getData(), (int) chunk.getSize());
        second->prepareToPlay (48000.0, 64);
        MidiBuffer midi;
        // The saved Feedback value is 1.0 from the block just before, so a 0.0 in the second
        // processor can come only from the restored mapping.
        midi.addEvent (MidiMessage::controllerEvent (1, 21, 0), 0);
        AudioBuffer<float> b (2, 64);
        second->processBlock (b, midi);
        EXPECT_FLOAT_EQ (second->getParameterPointer (Feedback)->getValue(), 0.0f);
    }

    // Clear All, with the job ring full at that moment: the audio thread still loses the map.
    int fill = 0;
    // Empty jobs are pushed until the ring refuses one. The counter is a stop that keeps the loop
    // from running forever if the ring never filled.
    while (processor->audioJobs[0].tryPush ([] (XQVAudioProcessor*) {}) && ++fill < 100000) {}
    ASSERT_TRUE (runItemAction (e.buildMidiLearnMenu(), "Clear All"));
    // The message thread's map is empty at once, although the audio thread could not be told yet
    // because the ring had no place left.
    EXPECT_TRUE (processor->getMidiMap().empty());
    block (-1, 0); // the audio thread drains the ring
    // The block before emptied the ring, so a job waiting now must have been pushed since.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor->audioJobs[0].getNumWaiting() > 0; }, 3000ms))
        << "the refused map is offered again";
    block (21, 64);
    // Feedback still stands at 1.0 from the earlier block. Had the mapping survived, 64 of 127
    // would have moved it to about 0.5.
    EXPECT_FLOAT_EQ (parameter (Feedback).getValue(), 1.0f) << "the cleared controller no longer moves it";
}

//==============================================================================
TEST_F (EditorMenus, TaskButtonActions)
{
    auto& e = open();
    const auto& product = tk27::product();

    // Zoom by the steps, Alt to 100 %, Ctrl straight to 200 % or 80 %.
    e.handleTaskButton (XQTaskButtonId::zoomIn, 0);
    EXPECT_EQ (e.getPrefs().uiScale.value, 120);
    e.handleTaskButton (XQTaskButtonId::zoomOut, 0);
    EXPECT_EQ (e.getPrefs().uiScale.value, 100);
    e.handleTaskButtonCtrlClick (XQTaskButtonId::zoomIn);
    EXPECT_EQ (e.getPrefs().uiScale.value, 200);
    e.handleTaskButtonAltClick (XQTaskButtonId::zoomOut);
    EXPECT_EQ (e.getPrefs().uiScale.value, 100);
    e.handleTaskButtonCtrlClick (XQTaskButtonId::zoomOut);
    EXPECT_EQ (e.getPrefs().uiScale.value, 80);

    e.handleTaskButton (XQTaskButtonId::manual, 0);
    e.handleTaskButton (XQTaskButtonId::settingsUrl, 0);
    // Some buttons report through handleTaskButtonsClick and others through handleTaskButton, so
    // the test calls the one that fits each button.
    e.handleTaskButtonsClick (XQTaskButtonId::currentSettings, 0);
    e.handleTaskButtonsClick (XQTaskButtonId::prereleaseVersion, 0);
    ASSERT_EQ (pages.size(), 4u);
    EXPECT_EQ (pages[0], String (product.manualUrl));
    EXPECT_EQ (pages[1], String (e.getPresetUrl()));
    EXPECT_EQ (pages[2], String (e.getPresetUrl()));
    EXPECT_EQ (pages[3], String (product.productPageUrl) + "/prerelease/3X");

    // The menus under their buttons; the options button's settings menu below it, with no parameter section.
    e.handleTaskButton (XQTaskButtonId::preferences, 1);
    e.handleTaskButton (XQTaskButtonId::language, 1);
    e.handleTaskButton (XQTaskButtonId::midiLearn, 1);
    e.handleTaskButtonsClick (XQTaskButtonId::pluginOptions, 0);
    // The replaced presenter never closes a menu, so all four are still recorded in the order of
    // the calls.
    ASSERT_EQ (shown.size(), 4u);
    EXPECT_TRUE (e.isMenuOpen());
    EXPECT_EQ (rowsOf (shown[0].menu).front().text, "Always Open Advanced Pane");
    EXPECT_EQ (rowsOf (shown[1].menu).front().text, "English");
    EXPECT_EQ (rowsOf (shown[2].menu).back().id, 435);
    EXPECT_EQ (rowsOf (shown[3].menu).front().text, "Plugin Settings");
    const auto& options = product.itemLayouts->at (XQTaskButtonId::pluginOptions);
    const auto expectedAt = e.getContent().localPointToGlobal (Point<int> ((int) options.x, (int) (options.y + options.height)));
    // The target position is the lower left corner of the button in screen coordinates, so the
    // menu opens below the button and does not cover it.
    EXPECT_EQ (shown[3].options.getTargetScreenArea().getPosition(), expectedAt);
    shown[3].callback (0);
    EXPECT_FALSE (e.isMenuOpen());

    // Undo and redo of a control's change.
    auto& feedback = parameter (Feedback);
    const auto before = feedback.getRoundedValue();
    // The gesture marks the start and end of one change by the user, and undo below has to take
    // back exactly this change.
    feedback.beginGesture (XQVAudioParameter::gestureMouse);
    feedback.setValueNotifyingHost (0.8f);
    feedback.endGesture (XQVAudioParameter::gestureMouse);
    // The value is read back instead of assuming 0.8, because the parameter may round to its own
    // step; redo must return to the rounded value.
    const auto changed = feedback.getRoundedValue();
    pumpMessagesFor (20ms);
    e.handleTaskButton (XQTaskButtonId::undo, 0);
    EXPECT_FLOAT_EQ (feedback.getRoundedValue(), before);
    e.handleTaskButton (XQTaskButtonId::redo, 0);
    EXPECT_FLOAT_EQ (feedback.getRoundedValue(), changed);

    // A/B: the copy puts the state on both sides and goes to the other; a change there is
    // that side's alone; toggling shows the other side's state.
    e.handleTaskButton (XQTaskButtonId::abCopy, 0);
    // The state came from A, so after the copy B is active and the tooltip now names the opposite
    // direction.
    EXPECT_TRUE (processor->parameterManager.isBActive());
    EXPECT_EQ (e.getMainToolbar().getButton (XQTaskButtonId::abToggleB).getState(), 1u);
    EXPECT_EQ (e.getMainToolbar().getButton (XQTaskButtonId::abCopy).getTooltipText(), "Copy B to A");
    feedback.setValueNotifyingHost (0.2f);
    const auto onB = feedback.getRoundedValue();
    e.handleTaskButton (XQTaskButtonId::abToggleA, 0);
    EXPECT_FALSE (processor->parameterManager.isBActive());
    EXPECT_EQ (e.getMainToolbar().getButton (XQTaskButtonId::abToggleA).getState(), 1u);
    // The value 0.2 was written while B was active, so A must still hold the value from the moment
    // of the copy.
    EXPECT_FLOAT_EQ (feedback.getRoundedValue(), changed);
    e.handleTaskButton (XQTaskButtonId::abToggleB, 0);
    EXPECT_FLOAT_EQ (feedback.getRoundedValue(), onB);
}

TEST_F (EditorMenus, PresetSteppingWrapsAround)
{
    if (! stagedPresets())
        GTEST_SKIP() << "this build stages no factory presets (a build without the plug-ins)";
    auto& e = open (true);
    auto& presets = *processor->presetController;
    const auto n = (unsigned) presets.presets.size();
    // With two presets, the one before the first and the one after it would be the same, and the
    // steps below could not tell the directions apart.
    ASSERT_GT (n, 2u);
    presets.selectPreset (0, true, true);
    e.handleTaskButton (XQTaskButtonId::previousPreset, 0);
    // Stepping back from index 0 must land on n - 1. The index is unsigned, so a plain subtraction
    // would wrap to a huge number and not to the last preset.
    EXPECT_EQ (*presets.currentPreset, n - 1);
    e.handleTaskButton (XQTaskButtonId::nextPreset, 0);
    EXPECT_EQ (*presets.currentPreset, 0u);
    e.handleTaskButton (XQTaskButtonId::nextPreset, 0);
    EXPECT_EQ (*presets.currentPreset, 1u);
}
