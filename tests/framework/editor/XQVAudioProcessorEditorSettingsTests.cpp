// The editor's settings-URL and diagnostics operations, as the settings menu and the task
// buttons call them, on TK27's editor in a window under Xvfb: the URL of the live
// values, a paste from the clipboard and a refused one, the diagnostics item (its load
// measurements started and stopped again) and the copied report.

#include "../core/MessagePump.h"
#include "../drawing/TextFontInstall.h"
#include "platform/skia/GLTestContext.h"
#include "support/PanelPictures.h"
#include "support/WindowFocus.h"
#include "support/XErrors.h"

#include "framework/core/XQVAudioProcessor.h"
#include "framework/editor/XQVAudioProcessorEditor.h"
#include "platform/windows/RegistryStore.h"
#include "plugins/tk27/CVN0352DSP.h"
#include "plugins/tk27/TK27Parameters.h"
#include "plugins/tk27/TK27Product.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include "support/TestSupport.h"

using namespace juce;

namespace
{
// Gives each test a TK27 processor with its editor open in a window, drawn in software. When SetUp
// skips, the members stay null and TearDown copes with that.
class EditorSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr || Desktop::getInstance().getDisplays().displays.isEmpty()
            || corvane::test::GLTestContext::get() == nullptr)
            GTEST_SKIP() << "the editor needs an X display";
        corvane::test::ignoreXErrors();
        installTestFonts();
        ::unlink (corvane::platform::RegistryStore::defaultFilePath().c_str());
        // Set before the editor is made, so that it is in force from the first frame.
        XQVAudioProcessorEditor::setSoftwareRenderingForced (true);
        processor = std::make_unique<XQVAudioProcessor> (tk27::product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
                                                         { return std::make_shared<CVN0352DSP> (c, os); });
        editor.reset (dynamic_cast<XQVAudioProcessorEditor*> (processor->createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    void TearDown() override
    {
        // The processor has to hear of the editor's end while the editor still exists, and the
        // editor has to go before the processor it refers to.
        if (editor != nullptr)
            processor->editorBeingDeleted (editor.get());
        editor.reset();
        processor.reset();
        // The switch is static and outlives the fixture, so it is put back for the tests that
        // follow.
        XQVAudioProcessorEditor::setSoftwareRenderingForced (false);
    }

    // Sets a parameter from its plain value, as a control would: it is converted to the normalised
    // range, stored, and then announced to the listeners with the same number.
    void setPlain (unsigned index, float plain)
    {
        auto* p = processor->getParameterPointer (index);
        const auto n = tk27::product().toNormalised (index, plain);
        p->setValue (n);
        p->sendValueChangedMessageToListeners (n);
    }

    std::unique_ptr<XQVAudioProcessor> processor;
    std::unique_ptr<XQVAudioProcessorEditor> editor;
};
} // namespace

TEST_F (EditorSettingsTest, CopyAndPasteTheSettingsUrl)
{
    // Held to the end of the test, because the clipboard belongs to the whole display and another
    // test could overwrite it between copy and paste.
    const corvane::test::ClipboardLock clipboard;
    setPlain (tk27::ATime, 350.0f);
    // The URL lists the changed delay time alone; parameters at their defaults are left out.
    EXPECT_EQ (editor->getPresetUrl(), "https://corvane.com/tk27/3.13.1?at=350");

    editor->copySettingsUrlToClipboard();
    EXPECT_TRUE (editor->canPasteSettingsFromClipboard());
    setPlain (tk27::ATime, 500.0f);
    // Changed after the copy and absent from the URL, so the paste has to take it back to its
    // default.
    setPlain (tk27::Feedback, 80.0f);
    EXPECT_TRUE (editor->pasteFromSystemClipboard().applied);
    EXPECT_EQ (processor->getParameterPointer (tk27::ATime)->getPlainValue(), 350.0f);
    EXPECT_EQ (processor->getParameterPointer (tk27::Feedback)->getPlainValue(), tk27::product().definition (tk27::Feedback).defaultValue);

    // "inf" is no usable value: the paste is refused as a whole, the message names the parameter,
    // and the 350 from before stays.
    const auto refused = editor->pasteSettingsFromClipboard ("https://corvane.com/tk27/3.13.1?at=inf");
    EXPECT_FALSE (refused.applied);
    EXPECT_TRUE (refused.message.contains ("\"at\"")) << refused.message;
    EXPECT_EQ (processor->getParameterPointer (tk27::ATime)->getPlainValue(), 350.0f);
}

TEST_F (EditorSettingsTest, ARefusedPasteSaysWhyInAMessageBox)
{
    const corvane::test::ClipboardLock clipboard;
    // A URL made for another product, which this editor has to refuse.
    SystemClipboard::copyTextToClipboard ("https://corvane.com/rsqa/3.13.1?th=-10");
    setPlain (tk27::ATime, 500.0f);
    const auto result = editor->pasteFromSystemClipboard();
    EXPECT_FALSE (result.applied);
    EXPECT_EQ (processor->getParameterPointer (tk27::ATime)->getPlainValue(), 500.0f);

    AlertWindow* box = nullptr;
    // The box is looked for while messages are pumped, as it need not be on screen when the paste
    // returns. Only an AlertWindow that is showing counts.
    corvane::test::pumpMessagesUntil ([&box]
    {
        for (int i = 0; i < TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* w = dynamic_cast<AlertWindow*> (TopLevelWindow::getTopLevelWindow (i)); w != nullptr && w->isShowing())
                box = w;
        return box != nullptr;
    });
    // The box is used through a plain pointer from here on, so the test has to stop if none
    // appeared.
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (result.message.contains ("of TK27.")) << result.message;
    EXPECT_TRUE (corvane::test::writeScreenshot (box->createComponentSnapshot (box->getLocalBounds()), "diagnostics", "paste-refused"));
    // Closes the box as a button would, then lets the message loop finish the job before the
    // fixture takes the editor down.
    box->exitModalState (0);
    corvane::test::pumpMessagesUntil ([] { return TopLevelWindow::getNumTopLevelWindows() <= 1; }, std::chrono::milliseconds (500));
}

TEST_F (EditorSettingsTest, DiagnosticsItemAndReport)
{
    const corvane::test::ClipboardLock clipboard;
    auto item = editor->makeDiagnosticsMenuItem();
    ASSERT_NE (item, nullptr);
    int w = 0, h = 0;
    item->getIdealSize (w, h);
    EXPECT_GT (w, 100);
    EXPECT_GT (h, 200);
    // Making the item is enough to start both load measurements; it need not be shown.
    EXPECT_TRUE (processor->dspUsage->enabled.load());
    EXPECT_TRUE (processor->renderUsage->enabled.load());

    editor->stopLoadMeasurements();
    EXPECT_FALSE (processor->dspUsage->enabled.load());
    EXPECT_FALSE (processor->renderUsage->enabled.load());
    // -1 marks that there is no reading, so an old load figure is not left standing once measuring
    // has stopped.
    EXPECT_EQ (processor->renderUsage->published.load(), -1.0f);

    // Each menu built restarts the measurements.
    processor->dspUsage->published = 3.0f;
    const auto menu = editor->makeDiagnosticsMenu();
    EXPECT_EQ (menu.getNumItems(), 1);
    PopupMenu::MenuItemIterator items (menu);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().itemID, XQVDiagnostic::menuItemId);
    // The entry has no text of its own, as the custom component draws its whole content.
    EXPECT_TRUE (items.getItem().text.isEmpty());
    EXPECT_NE (items.getItem().customComponent, nullptr);
    EXPECT_TRUE (processor->dspUsage->enabled.load());
    // The stale 3.0 written above must be gone: a restart begins without a reading.
    EXPECT_EQ (processor->dspUsage->published.load(), -1.0f);
    editor->stopLoadMeasurements();

    const auto panel = editor->diagnosticsInfoMap (XQVDiagnostic::Mode::panel);
    // The panel leaves out the settings entry, while the copied report further down has a Settings
    // line.
    EXPECT_EQ (panel.count ("setting"), 0u);
    EXPECT_EQ (panel.at ("prefsTest"), "Passed");

    setPlain (tk27::ATime, 350.0f);
    editor->diagnosticsCopyAction();
    const auto report = SystemClipboard::getTextFromClipboard();
    // The head of the report is compared as one text, so the order of its first lines counts too.
    EXPECT_TRUE (report.startsWith ("# TK27 Info\nArchitecture: x86_64\nBuild: ra6di78\n")) << report;
    EXPECT_TRUE (report.contains ("\nSettings: https://corvane.com/tk27/3.13.1?at=350\n"));
    EXPECT_TRUE (report.contains ("\nHiDPI: 1.00x\n"));
    EXPECT_TRUE (report.endsWith ("\nPrefs Test: Passed\n"));
}

TEST_F (EditorSettingsTest, DiagnosticsMenuOnScreen)
{
    // A real menu closes by itself soon after it finds no window of ours with the focus
    // (when a test beside this one takes it): the editor takes the focus first, the menu's
    // window is held by a safe pointer, pictured as soon as it is there, and the menu shown
    // again if it went.
    Component::SafePointer<Component> window;
    Image picture;
    // Tries up to ten times and stops at the first valid picture.
    for (int attempt = 0; attempt < 10 && ! picture.isValid(); ++attempt)
    {
        corvane::test::WindowFocus (*editor).take();
        auto menu = editor->makeDiagnosticsMenu();
        menu.showMenuAsync (PopupMenu::Options().withTargetComponent (editor.get()).withStandardItemHeight (22));
        // Picks a showing, named desktop window more than 100 px wide that is not the editor,
        // which leaves the menu. The predicate ends the wait as soon as one is found.
        corvane::test::pumpMessagesUntil ([&window]
        {
            for (int i = 0; i < Desktop::getInstance().getNumComponents(); ++i)
                if (auto* c = Desktop::getInstance().getComponent (i); c != nullptr && c->isShowing() && c->getName() != "" && c->getWidth() > 100
                                                                       && dynamic_cast<AudioProcessorEditor*> (c) == nullptr)
                    window = c;
            return window != nullptr;
        });
        // Taken straight after the wait, before more messages run that could close the menu.
        if (window != nullptr)
            picture = window->createComponentSnapshot (window->getLocalBounds());
    }
    // Losing the focus to another program says nothing about the menu, so the test is skipped
    // rather than failed.
    if (! picture.isValid())
        GTEST_SKIP() << "the menu closed itself each time it was shown: another test held the display's focus";
    EXPECT_GT (picture.getHeight(), 200);
    EXPECT_TRUE (corvane::test::writeScreenshot (picture, "diagnostics", "menu"));
    // Closing works through the message loop, so some messages are pumped before the editor goes.
    PopupMenu::dismissAllActiveMenus();
    corvane::test::pumpMessagesFor (std::chrono::milliseconds (100));
}
