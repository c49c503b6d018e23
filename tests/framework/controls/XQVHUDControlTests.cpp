// The head-up control on the small product's layout, and the sketch and blank controls:
// remembering buttons, cycling states and tooltips; presses handed to the sketch host,
// the shape's hits and focus; the blank control's base behaviour.

#include "ControlRig.h"
#include "SmallProduct.h"
#include "TestArtwork.h"

#include "framework/controls/XQVBlankControl.h"
#include "framework/controls/XQVHUDControl.h"
#include "framework/controls/XQVSketchControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace juce;
using corvane::test::ControlRig;
using corvane::test::SmallProduct;
using corvane::test::TestArtwork;

namespace
{
const XQVProduct& small() { return SmallProduct::get().product; }

struct HUD : XQVSignals::Trackable
{
    HUD() : rig (small(), { 0, 0, 340, 300 })
    {
        hud = std::make_shared<XQVHUDControl> (small(), *small().hudLayout);
        rig.editor.add (hud, small().hudLayout->rectangle.toNearestInt());
        hud->valueSignal.connect (this, [this] (unsigned index, float n) { emitted.push_back ({ index, small().fromNormalised (index, n) }); });
    }

    void click (size_t button)
    {
        const auto& b = *hud->getButtons()[button];
        rig.editor.clickAt (rig.editor.getLocalPoint (&b, b.getLocalBounds().getCentre().toFloat()));
    }

    ControlRig rig;
    std::shared_ptr<XQVHUDControl> hud;
    std::vector<std::pair<unsigned, float>> emitted;
};

TEST (XQVHUDControl, ARememberingButtonRestoresTheValueBeforeItsSpecialState)
{
    HUD h;
    h.hud->parameterChanged (SmallProduct::Master, 30.0f);
    EXPECT_EQ (h.hud->getButtons()[0]->getState(), 0u);
    h.click (0);
    h.click (0);
    ASSERT_EQ (h.emitted.size(), 2u);
    EXPECT_EQ (h.emitted[0].first, (unsigned) SmallProduct::Master);
    EXPECT_NEAR (h.emitted[0].second, 0.0f, 1e-4f);
    EXPECT_EQ (h.emitted[1].first, (unsigned) SmallProduct::Master);
    EXPECT_NEAR (h.emitted[1].second, 30.0f, 1e-4f);

    // The special value set from elsewhere shows state 1 and keeps what was remembered.
    h.hud->parameterChanged (SmallProduct::Master, 0.0f);
    EXPECT_EQ (h.hud->getButtons()[0]->getState(), 1u);
    EXPECT_EQ (h.hud->getRememberedValue (0), 30.0f);

    // Remembering state 0's own value: state 0's value comes back.
    h.hud->parameterChanged (SmallProduct::Master, 50.0f);
    h.emitted.clear();
    h.click (0);
    h.click (0);
    EXPECT_NEAR (h.emitted.back().second, 50.0f, 1e-4f);
}

TEST (XQVHUDControl, ButtonsCycleThroughTheirStatesWithTheirTooltips)
{
    HUD h;
    for (int i = 0; i < 4; ++i)
        h.click (1);
    std::vector<float> values;
    for (const auto& [index, value] : h.emitted)
        values.push_back (value);
    ASSERT_EQ (values.size(), 4u);
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR (values[i], (float) ((i + 1) % 3), 1e-4f);
    // State 1 has no label: the display name alone.
    EXPECT_EQ (h.hud->getButtons()[1]->getTooltipText(), "Choice");
    h.click (1);
    EXPECT_EQ (h.hud->getButtons()[1]->getTooltipText(), String::fromUTF8 ("Choice \xe2\x80\x94 Gamma"));

    h.hud->parameterChanged (SmallProduct::Choice, 0.0f);
    EXPECT_EQ (h.hud->getButtons()[1]->getState(), 0u);
    EXPECT_EQ (h.hud->getButtons()[1]->getTooltipText(), String::fromUTF8 ("Choice \xe2\x80\x94 Alpha"));
}

TEST (XQVHUDControl, TheLanguageBringsEveryStatesArtwork)
{
    ControlRig rig (small(), { 0, 0, 340, 300 });
    TestArtwork art;
    for (int button = 0; button < 2; ++button)
        for (int state = 0; state < 3; ++state)
            art.hudLabel (button, state, TestArtwork::textElement (std::to_string (state), { 0, 0, 40, 20 }, 10, TestArtwork::text));
    art.serve();

    XQVHUDControl hud (small(), *small().hudLayout);
    const auto before = hud.getButtons()[0]->getPainter()->content.load();
    hud.setLanguage (0);
    hud.getButtons()[0]->setState (1, false);
    const auto after = hud.getButtons()[0]->getPainter()->content.load();
    ASSERT_NE (after, nullptr);
    ASSERT_NE (after->drawing, nullptr);
    EXPECT_FALSE (after->drawing->empty());
    EXPECT_NE (before, after);
}

//==============================================================================
/** Stands for the sketch host: records the presses it receives. */
struct Host final : Component
{
    void mouseDown (const MouseEvent& e) override { downs.push_back (e.position); }
    void mouseDrag (const MouseEvent& e) override { drags.push_back (e.position); }
    void mouseUp (const MouseEvent&) override { ++ups; }
    std::vector<Point<float>> downs, drags;
    int ups = 0;
};

struct Sketch
{
    Sketch() : rig (small(), { 0, 0, 340, 300 })
    {
        host = std::make_shared<Host>();
        rig.editor.add (host, small().sketchDefinitions->at (0).bounds.toNearestInt());
        handle = rig.add (std::make_shared<XQVSketchControl> (&rig.parameter (SmallProduct::Handle), SmallProduct::Handle, host.get()),
                          SmallProduct::Handle);
        handle->setSketchShape ({ 100, 20, 40, 20 }, 4.0f);
        rig.pump (3);
        rig.recorder.clear();
    }

    ControlRig rig;
    std::shared_ptr<Host> host;
    std::shared_ptr<XQVSketchControl> handle;
};

TEST (XQVSketchControl, PressesReachTheSketchHostAtTheSamePlace)
{
    Sketch s;
    // Until its enabled state changes the control lets clicks through to the host.
    s.rig.editor.clickAt ({ 130, 260 });
    ASSERT_EQ (s.host->downs.size(), 1u);
    EXPECT_EQ (s.host->downs[0], Point<float> (120, 30));

    s.handle->setEnabled (false);
    s.handle->setEnabled (true);
    s.rig.editor.dragThrough ({ { 130, 260 }, { 140, 262 } });
    ASSERT_EQ (s.host->downs.size(), 2u);
    EXPECT_EQ (s.host->downs[1], Point<float> (120, 30));
    ASSERT_FALSE (s.host->drags.empty());
    EXPECT_EQ (s.host->drags.back(), Point<float> (130, 32));
    EXPECT_EQ (s.host->ups, 2);
    EXPECT_TRUE (s.handle->hasKeyboardFocus (false));
    EXPECT_EQ (s.rig.recorder.events.size(), 0u); // the sketch makes the gesture

    // With the focus the arrows step the parameter.
    s.rig.press (KeyPress::upKey);
    EXPECT_EQ (s.rig.plain (SmallProduct::Handle), 1001.0f);
    EXPECT_EQ (s.rig.recorder.balancedPairs(), 1);
}

TEST (XQVSketchControl, AHiddenShapeTakesNoHitsAndTheTooltipNamesTheParameter)
{
    Sketch s;
    EXPECT_TRUE (s.handle->hitTest (120, 30));
    EXPECT_FALSE (s.handle->hitTest (60, 30));
    s.handle->setShapeHidden (true);
    EXPECT_FALSE (s.handle->hitTest (120, 30));
    s.handle->hitOnlyWhenShown = false;
    EXPECT_TRUE (s.handle->hitTest (120, 30));

    s.rig.pump (2);
    EXPECT_EQ (s.handle->getTooltipText(), "Handle");
    s.handle->valueInTooltip = true;
    s.handle->parameterChanged (small().toNormalised (SmallProduct::Handle, 2500.0f));
    s.rig.pump (2);
    EXPECT_EQ (s.handle->getTooltipText(), "Handle: 2.50 kHz");
}

TEST (XQVSketchControl, AShapeFromTheRenderThreadIsNeverTornAndTheRingFollowsIt)
{
    Sketch s;
    // The frame gave the ring the control's colour; a new shape keeps it, at full alpha.
    s.rig.pump (2);
    const auto& ring = *s.handle->ringData;
    const auto colour = Colour::fromFloatRGBA (ring.colour[0], ring.colour[1], ring.colour[2], 1.0f);

    // A layer moves the handle from its own thread while the message thread hit-tests and
    // the painter reads: every rectangle read is one that was written whole.
    s.handle->setSketchShape ({ 1, 1, 1, 1 }, 0.5f);
    std::atomic<bool> stop { false };
    std::thread render ([&]
    {
        for (int k = 1; ! stop.load(); k = k % 200 + 1)
            s.handle->setSketchShape ({ (float) k, (float) k, (float) k, (float) k }, (float) k * 0.5f);
    });
    int torn = 0;
    for (int i = 0; i < 20000; ++i)
    {
        const auto r = s.handle->getSketchPainter()->getDrawRect();
        const auto h = s.handle->getSketchPainter()->getHitRect();
        torn += (r.getX() != r.getY() || r.getY() != r.getWidth() || r.getWidth() != r.getHeight()) ? 1 : 0;
        torn += (h.getX() != h.getY() || h.getY() != h.getWidth() || h.getWidth() != h.getHeight()) ? 1 : 0;
        s.handle->hitTest (60, 60);
    }
    stop = true;
    render.join();
    EXPECT_EQ (torn, 0);

    s.handle->setSketchShape ({ 100, 20, 40, 20 }, 4.0f);
    EXPECT_EQ (s.handle->getSketchPainter()->getDrawRect(), Rectangle<float> (100, 20, 40, 20));
    EXPECT_EQ (s.handle->getSketchPainter()->cornerRadius.load(), 4.0f);
    EXPECT_FLOAT_EQ (ring.x.get(), 100.0f);
    EXPECT_FLOAT_EQ (ring.width.get(), 40.0f);
    EXPECT_FLOAT_EQ (ring.cornerRadius.get(), 4.0f);
    EXPECT_EQ (Colour::fromFloatRGBA (ring.colour[0], ring.colour[1], ring.colour[2], ring.colour[3]), colour);
    EXPECT_TRUE (s.handle->hitTest (120, 30));
}

//==============================================================================
TEST (XQVBlankControl, HasTheBaseBehaviourAndNothingElse)
{
    ControlRig rig (small(), { 0, 0, 340, 300 });
    auto tap = rig.add (std::make_shared<XQVBlankControl> (&rig.parameter (SmallProduct::Tap), SmallProduct::Tap), SmallProduct::Tap);
    rig.pump (2);
    EXPECT_EQ (tap->getOptions().entryKind, 0);
    EXPECT_TRUE (tap->getOptions().tapOnClick);

    // Clicks 300 ms apart tap 200 BPM (the first only starts the clock; being a double
    // click changes nothing for a control that taps).
    const auto p = small().definition (SmallProduct::Tap).bounds.getCentre();
    for (int i = 0; i < 3; ++i)
        rig.editor.dragSteps ({ { p, {} } }, 100);
    EXPECT_EQ (rig.plain (SmallProduct::Tap), 200.0f);

    // Keys step; typing is not taken.
    tap->grabKeyboardFocus();
    rig.set (SmallProduct::Tap, 120.0f);
    rig.press (KeyPress::upKey);
    EXPECT_EQ (rig.plain (SmallProduct::Tap), 121.0f);
    rig.type ("5");
    rig.press (KeyPress::returnKey);
    EXPECT_EQ (rig.plain (SmallProduct::Tap), 121.0f);
}
}
