// The toolbars and task buttons as TK27 builds them: the zoom steps offered per scale and
// wrapper, the preset label's modified look shown 300 ms late but cleared at once, the
// A/B side kept through a look-and-feel change, passive first states that let clicks
// through, menu buttons held on until their menu closes, and the task buttons' tooltips.

#include "../core/MessagePump.h"
#include "../drawing/TextFontInstall.h"

#include "framework/controls/XQVTextButton.h"
#include "framework/core/XQTaskButtonId.h"
#include "framework/editor/XQVBannerToolbar.h"
#include "framework/editor/XQVMainToolbar.h"
#include "framework/editor/XQVTaskButtons.h"
#include "framework/editor/XQVToolbar.h"
#include "plugins/tk27/TK27Product.h"

#include <gtest/gtest.h>

using namespace juce;
using namespace std::chrono_literals;
using corvane::test::pumpMessagesFor;
using corvane::test::pumpMessagesUntil;

namespace
{
// JUCE hands out two flags at once, one for the component itself and one for its children; just
// the first matters here, so the second is fetched and dropped.
bool takesClicks (Component& c)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks (self, children);
    return self;
}

// One call of zoomSteps with its whole expected answer: the first three numbers are the arguments
// in order, the rest are compared field by field with the result.
struct ZoomCase
{
    int scale, minimumWidth, baseWidth;
    bool canZoomIn, canZoomOut;
    // Filled even when the matching flag is false. At 200 nothing larger is left and larger stays
    // 200; at 80 smaller stays 80.
    int smaller, larger;
};

// A step counts when baseWidth times the step reaches minimumWidth. With base 562 and minimum 453,
// 80 % gives 449 and drops out while 100 % gives 562 and stays, so a current scale of 80 is
// answered as if it were 100. With minimum 5000 even 200 % (1124) is too narrow. Ties go down: 110
// counts as 100 and gives 80 and 120, 170 counts as 140 and gives 120 and 200.
const ZoomCase zoomCases[] = {
    { 100, 100, 562, true, true, 80, 120 },
    { 80, 100, 562, true, false, 80, 100 },
    { 200, 100, 562, false, true, 140, 200 },
    { 140, 100, 902, true, true, 120, 200 },
    // Inside the AAX wrapper with the pane closed 80 % (449 wide) is below its 453.
    { 100, 453, 562, true, false, 100, 120 },
    { 80, 453, 562, true, false, 100, 120 },
    // A scale between two steps: its steps are those of the nearest, the earlier on a tie.
    { 110, 100, 562, true, true, 80, 120 },
    { 130, 100, 562, true, true, 100, 140 },
    { 170, 100, 562, true, true, 120, 200 },
    { 250, 100, 562, false, true, 140, 200 },
    // No step wide enough at all.
    { 100, 5000, 562, false, false, 100, 100 },
};
}

TEST (ZoomSteps, TheStepsOfferedPerScaleAndMinimumWidth)
{
    for (const auto& c : zoomCases)
    {
        // The rows share the same expectations, so a failure has to name the three inputs to tell
        // which row it came from.
        SCOPED_TRACE (String (c.scale) + " % min " + String (c.minimumWidth) + " base " + String (c.baseWidth));
        const auto r = zoomSteps (c.scale, c.minimumWidth, c.baseWidth);
        EXPECT_EQ (r.canZoomIn, c.canZoomIn);
        EXPECT_EQ (r.canZoomOut, c.canZoomOut);
        EXPECT_EQ (r.smaller, c.smaller);
        EXPECT_EQ (r.larger, c.larger);
    }
}

TEST (Toolbars, TheZoomButtonsShowTheirStepsAndPassClicksWhenNoStepIsLeft)
{
    installTestFonts();
    XQVBannerToolbar banner (tk27::product());
    banner.updateZoomButtons (120, 100, 562);
    // Both references are used again after the second update, so updateZoomButtons has to change
    // the existing buttons rather than replace them.
    auto& in = banner.getButton (XQTaskButtonId::zoomIn);
    auto& out = banner.getButton (XQTaskButtonId::zoomOut);
    EXPECT_EQ (in.getTooltipText(), "Zoom: 1.4x");
    EXPECT_EQ (out.getTooltipText(), "Zoom: 1.0x");
    EXPECT_EQ (in.getState(), 1u);

    banner.updateZoomButtons (200, 100, 562);
    EXPECT_EQ (in.getState(), 0u);
    EXPECT_EQ (in.getTooltipText(), "Zoom: 2.0x") << "the largest scale names itself";
    EXPECT_FALSE (takesClicks (in)) << "a passive first state lets clicks through";
    // From 200 there is still 140 below, so this button stays clickable.
    EXPECT_TRUE (takesClicks (out));
}

TEST (Toolbars, TheButtonsOfEachKindAtTheirPlacesWithTheirTooltips)
{
    installTestFonts();
    const auto& product = tk27::product();
    XQVMainToolbar main (product);
    XQVBannerToolbar banner (product);
    XQVTaskButtons tasks (product);
    // The task buttons exist once createButton has been called for them; the two toolbars are
    // asked for theirs right after construction.
    for (const auto& [id, item] : *product.itemLayouts)
        if (item.toolbar == 0)
            tasks.createButton (id);
    // The three areas tile the 562 x 360 editor: 500 + 62 across, and 308 + 30 + 22 down the left
    // side.
    main.setBounds (0, 308, 500, 30);
    banner.setBounds (0, 338, 500, 22);
    tasks.setBounds (500, 0, 62, 360);

    for (const auto& [id, item] : *product.itemLayouts)
    {
        SCOPED_TRACE ((int) id);
        // The casts give the conditional expression one common type, as the three owners are of
        // different classes.
        Component* owner = item.toolbar == 0 ? (Component*) &tasks : item.toolbar == 1 ? (Component*) &main : (Component*) &banner;
        XQVTextButton& b = item.toolbar == 0 ? tasks.getButton (id) : item.toolbar == 1 ? main.getButton (id) : banner.getButton (id);
        EXPECT_EQ (b.getParentComponent(), owner);
        // The layout is in editor coordinates and a button's bounds are relative to its owner, so
        // the owner's position is added back. A main toolbar item laid out at y 310 would sit at y
        // 2 inside its bar.
        EXPECT_EQ (b.getBounds() + owner->getPosition(), Rectangle<int> ((int) item.x, (int) item.y, (int) item.width, (int) item.height));
        EXPECT_FALSE (b.getWantsKeyboardFocus());
    }
    EXPECT_EQ (tasks.getButton (XQTaskButtonId::advancedControls).getTooltipText(), "Advanced Controls");
    EXPECT_EQ (tasks.getButton (XQTaskButtonId::pluginOptions).getTooltipText(), "Show Plugin Options");
    EXPECT_EQ (tasks.getButton (XQTaskButtonId::currentSettings).getTooltipText(), "Get Current Settings");
    EXPECT_EQ (main.getButton (XQTaskButtonId::previousPreset).getTooltipText(), "Prev Preset");
    EXPECT_EQ (banner.getButton (XQTaskButtonId::midiLearn).getTooltipText(), "MIDI Learn");
    // Undo lives on the main toolbar, so the banner's lookup throws instead of returning some
    // other button.
    EXPECT_THROW (banner.getButton (XQTaskButtonId::undo), std::out_of_range);
    EXPECT_THROW (tasks.createButton (XQTaskButtonId::prereleaseVersion), std::out_of_range) << "TK27 lays out no prerelease button";
}

TEST (Toolbars, TheModifiedLookComesLateAndGoesAtOnce)
{
    installTestFonts();
    XQVMainToolbar toolbar (tk27::product());
    toolbar.setBounds (0, 308, 500, 30);
    EXPECT_THROW (toolbar.updatePresetLabel (false), std::logic_error) << "no name and no modified flag yet";

    // The label needs both the flag and the name; giving the flag alone must neither throw nor
    // show it.
    toolbar.setModified (false);
    EXPECT_FALSE (toolbar.isLabelShown()) << "no name yet";
    toolbar.setPresetName ("Slapback", false);
    EXPECT_TRUE (toolbar.isLabelShown());
    EXPECT_EQ (toolbar.getShownName(), "Slapback");
    EXPECT_FALSE (toolbar.isShownModified());

    // Later, by the toolbar's one-shot timer (JUCE's timers do not promise the delay exactly).
    toolbar.setModified (true);
    // Checked before the message loop runs: the call has started the timer and left the look
    // alone.
    EXPECT_FALSE (toolbar.isShownModified());
    EXPECT_TRUE (toolbar.isModifiedTimerRunning());
    // 2000 ms is just the limit for a slow machine; the wait ends as soon as the look changes.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return toolbar.isShownModified(); }, 2000ms));

    toolbar.setModified (false);
    EXPECT_FALSE (toolbar.isShownModified()) << "back to normal at once";

    // Modified and back within the delay: the label never turns italic.
    toolbar.setModified (true);
    toolbar.setModified (false);
    // Longer than the 300 ms delay, so a timer that setModified (false) had left running would
    // fire in here and show up below.
    pumpMessagesFor (400ms);
    EXPECT_FALSE (toolbar.isShownModified());
}

TEST (Toolbars, ABSideUndoRedoAndMenuButtons)
{
    installTestFonts();
    XQVMainToolbar toolbar (tk27::product());
    // True selects side B. The copy button goes from the selected side to the other, so its
    // tooltip turns round with the side.
    toolbar.setABState (true);
    EXPECT_EQ (toolbar.getButton (XQTaskButtonId::abToggleA).getState(), 0u);
    EXPECT_EQ (toolbar.getButton (XQTaskButtonId::abToggleB).getState(), 1u);
    EXPECT_EQ (toolbar.getButton (XQTaskButtonId::abCopy).getTooltipText(), "Copy B to A");
    toolbar.setModified (false);
    toolbar.setPresetName ("Default", false);
    // updatePresetLabel throws without a name and a modified flag, so the toolbar is given both
    // before the look and feel changes.
    toolbar.sendLookAndFeelChange();
    EXPECT_EQ (toolbar.getButton (XQTaskButtonId::abToggleB).getState(), 1u) << "a look-and-feel change keeps side B";
    EXPECT_EQ (toolbar.getButton (XQTaskButtonId::abCopy).getTooltipText(), "Copy B to A");
    toolbar.setABState (false);
    EXPECT_EQ (toolbar.getButton (XQTaskButtonId::abCopy).getTooltipText(), "Copy A to B");

    // The first argument is for undo, the second for redo.
    toolbar.setUndoRedoState (false, true);
    EXPECT_EQ (toolbar.getButton (XQTaskButtonId::undo).getState(), 0u);
    EXPECT_FALSE (takesClicks (toolbar.getButton (XQTaskButtonId::undo))) << "nothing to undo: clicks pass";
    EXPECT_TRUE (takesClicks (toolbar.getButton (XQTaskButtonId::redo)));

    XQVBannerToolbar banner (tk27::product());
    auto& preferences = banner.getButton (XQTaskButtonId::preferences);
    preferences.setState (1, false);
    EXPECT_EQ (preferences.getState(), 1u);
    // The button was put into state 1 by hand and stays there until this call, which stands for
    // the menu closing.
    banner.resetMenuButtons();
    EXPECT_EQ (preferences.getState(), 0u);
}
