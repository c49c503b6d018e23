// How readable TK27's editor is, measured on its own pictures: the editor drawn with the
// advanced pane open in both themes, in English, Japanese and Korean, at 1x. For every text the
// artwork draws (read from the built drawing description with its element tags) and every
// control's value text (found by painting the control with and without it), the colour
// the text is drawn in is set against the background the picture shows behind it, and
// the contrast ratio (relative luminance, (L1 + 0.05) / (L2 + 0.05)) must reach 4.5, or 3
// for text of 18 px and up. The task buttons' white glyphs (the logo, the way into the
// advanced pane, the options) must reach 3 against what is behind them. The few texts a
// fixed colour of the product's tables cannot bring that far are listed by name below.

#include "framework/core/XQVAudioProcessor.h"
#include "framework/editor/XQVAudioProcessorEditor.h"
#include "framework/editor/XQVLanguage.h"
#include "framework/editor/XQVTaskButtons.h"
#include "plugins/tk27/CVN0352DSP.h"
#include "plugins/tk27/TK27Parameters.h"
#include "plugins/tk27/TK27Product.h"

#include "../../framework/core/MessagePump.h"
#include "support/ContrastAudit.h"
#include "support/PanelPictures.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace juce;
using namespace std::chrono_literals;

namespace
{
/** The texts whose colours the product's tables fix and no background can carry to the
    mark, each with its reason. */
const std::map<std::string, std::string> fixedByTheTables {
    { "delay read-out A", "the layer's colour at alpha 0.75 reaches at most about 4.2:1 on any background, 13 px text" },
    { "delay read-out B", "the layer's colour at alpha 0.75 reaches at most about 4.2:1 on any background, 13 px text" },
};

class ContrastAudit : public corvane::test::EditorContrastAudit
{
protected:
    ContrastAudit()
        : EditorContrastAudit (tk27::product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os) { return std::make_shared<CVN0352DSP> (c, os); })
    {
    }
};
}

TEST_F (ContrastAudit, EveryTextOfTheEditorIsReadableInBothThemesInLatinKanaAndHangul)
{
    if (! corvane::test::haveGLDisplay())
        GTEST_SKIP() << "no display: run under xvfb-run";
    ASSERT_TRUE (openEditor (tk27::translationFilePath));
    editor->setAdvancedPaneOpen (true, true);
    corvane::test::pumpMessagesUntil ([&] { return editor->getFramesDrawn() > 0; }, 4000ms);

    struct Look
    {
        const char* name;
        int darkMode, language;
    };
    // Korean too: its labels come from a font of their own.
    const Look looks[] = { { "en-light", 0, XQVLanguage::English }, { "en-dark", 1, XQVLanguage::English },
                           { "ja-light", 0, XQVLanguage::Japanese }, { "ja-dark", 1, XQVLanguage::Japanese },
                           { "ko-light", 0, XQVLanguage::Korean },   { "ko-dark", 1, XQVLanguage::Korean } };
    std::set<std::string> excused;
    for (const auto& look : looks)
    {
        SCOPED_TRACE (look.name);
        editor->applyColourScheme (look.darkMode);
        editor->applyLanguagePreference (look.language);
        for (int frame = 0; frame < 3; ++frame)
            editor->timerCallback();
        corvane::test::pumpMessagesFor (60ms);
        const auto frame = editor->captureFrame();
        ASSERT_TRUE (frame.isValid());
        ASSERT_EQ (frame.getWidth(), 902);
        corvane::test::writeScreenshot (frame, "contrast", String ("tk27-") + look.name);

        corvane::test::ContrastAudit audit (*editor, product, description, frame, look.darkMode, look.language);
        for (const char* pane : { "clump-labels", "clump-labels-adv" })
            if (description.contains (pane))
                audit.artworkGroup (audit.pick (description[pane]), {}, 1.0f, pane);
        audit.controls();

        // The delay read-outs: the sketch layer's 13 px text in its definition's colour at
        // alpha 0.75, in strips 13 high at the top and the bottom of its area.
        {
            const auto& readout = product.sketchDefinitions->at (0);
            const auto& rgb = look.darkMode == 1 ? readout.darkColour : readout.colour;
            const auto ink = Colour::fromFloatRGBA (rgb.red, rgb.green, rgb.blue, 0.75f);
            const auto r = readout.bounds.toNearestInt();
            const Rectangle<int> strips[] { { r.getX() + 4, r.getY() + 8, r.getWidth() - 8, 13 },
                                            { r.getX() + 4, r.getBottom() - 8 - 13, r.getWidth() - 8, 13 } };
            for (int line = 0; line < 2; ++line)
            {
                const auto bg = corvane::test::backgroundIn (frame, strips[line]);
                audit.add (line == 0 ? "delay read-out A" : "delay read-out B", strips[line], bg.overlaidWith (ink), bg, 13.0f);
            }
        }

        // The task buttons' white glyphs against what is behind them.
        for (auto id : { XQTaskButtonId::currentSettings, XQTaskButtonId::advancedControls, XQTaskButtonId::pluginOptions })
            audit.taskButton (id, Colours::white);

        audit.report (look.name, fixedByTheTables, excused);
    }
    // The way into the pane while it is closed (its button off, no fill of its own).
    editor->applyLanguagePreference (XQVLanguage::English);
    editor->setAdvancedPaneOpen (false, true);
    for (int dark : { 0, 1 })
    {
        editor->applyColourScheme (dark);
        for (int frame = 0; frame < 3; ++frame)
            editor->timerCallback();
        corvane::test::pumpMessagesFor (60ms);
        const auto frame = editor->captureFrame();
        ASSERT_TRUE (frame.isValid());
        ASSERT_EQ (editor->getTaskButtons().getButton (XQTaskButtonId::advancedControls).getState(), 0u);
        corvane::test::ContrastAudit audit (*editor, product, description, frame, dark, XQVLanguage::English);
        audit.taskButton (XQTaskButtonId::advancedControls, Colours::white);
        EXPECT_TRUE (audit.findings.empty()) << (dark == 1 ? "dark" : "light") << ": the closed pane's button, "
                                             << (audit.findings.empty() ? 0.0 : audit.findings[0].ratio) << ":1";
    }
    editor->setAdvancedPaneOpen (true, true);

    // The mended editor at 2x as well, in both themes, to look at.
    editor->applyLanguagePreference (XQVLanguage::English);
    for (int dark : { 0, 1 })
    {
        editor->applyColourScheme (dark);
        editor->setScaleFactor (2.0f);
        for (int frame = 0; frame < 3; ++frame)
            editor->timerCallback();
        corvane::test::pumpMessagesFor (60ms);
        const auto frame = editor->captureFrame();
        ASSERT_TRUE (frame.isValid());
        corvane::test::writeScreenshot (frame, "contrast", dark == 1 ? "tk27-en-dark-2x" : "tk27-en-light-2x");
    }
    corvane::test::expectEveryExcuseUsed (fixedByTheTables, excused);
}
