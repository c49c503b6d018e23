// The sketch base: layer order, the advanced pane's rules, mouse routing with gesture
// bookkeeping, keys, dimming, dark mode, meter visibility, and frames on the GL context
// on both drawing paths (GPU surfaces and raster surfaces uploaded as textures).

#include "SketchFrameSupport.h"
#include "SketchTestSupport.h"

#include "framework/drawing/SkiaCanvasWithBackingTexture.h"
#include "framework/drawing/XQVFrameLedger.h"
#include "framework/drawing/XQVTexture.h"

#include <gtest/gtest.h>

using namespace corvane::test;

namespace
{
    // Builds the event by hand. Both component arguments are c, so JUCE does no coordinate
    // conversion and the two points arrive as given. The event keeps a pointer to c, so c must
    // outlive it. Position and down are separate because routing uses one or the other depending
    // on the kind of event.
    juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, juce::Point<float> down,
                              juce::ModifierKeys mods = juce::ModifierKeys())
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                                 juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), 1, false);
    }

    /** Sends events as the host does: after each one the reported lists are taken and emptied. */
    struct Routing
    {
        // Totals over the sends made so far. A test that wants to look at one step alone clears
        // them first.
        std::vector<SketchParameterChange> changes;
        std::vector<SketchGesture> gestures;
        juce::Component component;

        // Hands the sketch two empty lists on each call and only then appends them to the totals.
        // A gesture that must be remembered from press to release therefore has to be remembered
        // by the sketch, since the lists it sees carry nothing over. The kinds used in these tests
        // are 0 enter, 1 exit, 2 press, 3 release, 4 move and 5 drag.
        bool send (XQVSketchAbstract& s, int kind, juce::Point<float> p, juce::Point<float> down)
        {
            std::vector<SketchParameterChange> c;
            std::vector<SketchGesture> g;
            const bool taken = s.handleMouse (kind, mouseAt (component, p, down), c, g);
            changes.insert (changes.end(), c.begin(), c.end());
            gestures.insert (gestures.end(), g.begin(), g.end());
            return taken;
        }
        // For events whose press position is the pointer position, such as a press or a plain
        // move.
        bool send (XQVSketchAbstract& s, int kind, juce::Point<float> p) { return send (s, kind, p, p); }
    };

    // Reduces the recorded events to their kinds, so one comparison checks both the order and that
    // nothing extra was delivered.
    std::vector<int> kindsOf (const ProbeLayer& layer)
    {
        std::vector<int> kinds;
        for (const auto& e : layer.events)
            kinds.push_back (e.kind);
        return kinds;
    }

    /** Counts what the sketch logs. */
    struct LogCounter final : juce::Logger
    {
        // The current logger is global to the process and JUCE does not own it, so the destructor
        // must unset it before this object goes away. It sets null and does not bring back a
        // logger that was installed earlier.
        LogCounter() { juce::Logger::setCurrentLogger (this); }
        ~LogCounter() override { juce::Logger::setCurrentLogger (nullptr); }
        // Frames are drawn on the GL thread while count() is called from the test's own thread,
        // hence the lock around the array.
        void logMessage (const juce::String& message) override
        {
            const juce::ScopedLock lock (section);
            messages.add (message);
        }
        int count() const
        {
            const juce::ScopedLock lock (section);
            return messages.size();
        }
        juce::CriticalSection section;
        juce::StringArray messages;
    };

    // Returned by value: the caller keeps the map in a local declared before the product, because
    // the product only refers to it.
    std::map<int32_t, SketchDefinition> routingLayers()
    {
        return {
            { 1, sketchLayer (1, { 10, 10, 100, 50 }) },
            { 2, sketchLayer (2, { 10, 10, 100, 50 }) },        // same place as 1
            { 3, sketchLayer (3, { 200, 10, 50, 50 }) },
            { 4, sketchLayer (4, { 300, 10, 50, 50 }, false, 0, 37) }, // tied to a parameter
            { 5, sketchLayer (5, { 400, 10, 0, 50 }) },         // no width: never hit
        };
    }
}

TEST (XQVSketchAbstract, EqualZOrdersKeepTheOrderAdded)
{
    const auto defs = routingLayers();
    const auto product = productWithLayers (defs);
    // The pairs are a definition id and its z-order, given here out of order. Sorting by z gives 4
    // (-10), then 1 and 2 (both 0), then 3 (5). Only a stable sort keeps 1 ahead of 2.
    ProbeSketch sketch (product, { 902, 360, false }, { { 3, 5 }, { 1, 0 }, { 2, 0 }, { 4, -10 } });
    std::vector<int> ids;
    for (const auto& layer : sketch.getLayers())
        ids.push_back (layer->id);
    EXPECT_EQ (ids, (std::vector<int> { 4, 1, 2, 3 }));

    // The later of two equal layers is hit first.
    Routing r;
    EXPECT_TRUE (r.send (sketch, 2, { 50, 30 }));
    ASSERT_FALSE (sketch.probe (2).events.empty());
    // Looks at the last event only, since an enter may be delivered ahead of the press.
    EXPECT_EQ (sketch.probe (2).events.back().kind, 2) << "layer 2 took the press";
    EXPECT_TRUE (sketch.probe (1).events.empty()) << "layer 1 lies under it";
}

TEST (XQVSketchAbstract, AdvancedPaneRules)
{
    // In this layout the advanced pane spans x 562 to 902. The widths sit right at those edges:
    // 500 + 62 = 562 only touches the pane, 500 + 63 = 563 reaches in by one unit, and a layer
    // starting at 902 is already outside while one starting at 901 is not.
    const std::map<int32_t, SketchDefinition> defs {
        { 1, sketchLayer (1, { 10, 10, 50, 50 }) },
        { 2, sketchLayer (2, { 650, 10, 50, 50 }, true) },
        { 3, sketchLayer (3, { 500, 0, 62, 50 }, true, 4) },
        { 4, sketchLayer (4, { 500, 0, 63, 50 }, true, 4) },
        { 5, sketchLayer (5, { 902, 0, 20, 50 }, true, 4) },
        { 6, sketchLayer (6, { 901, 0, 20, 50 }, true, 4) },
        { 7, sketchLayer (7, { 600, 0, 50, 50 }, true, 4) },
    };
    const auto product = productWithLayers (defs);
    ProbeSketch sketch (product, { 902, 360, false }, { { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 0 }, { 5, 0 }, { 6, 0 }, { 7, 0 } });

    // The first column is the index given to probe(), not the id, so index 2 means id 3. The
    // offset is added to a page layer's x: with -100, the layer at 902 moves to 802 and becomes
    // active, while the one at 600 moves to 500..550, left of the pane, and becomes inactive. With
    // the pane closed, a pane layer is inactive wherever it lies.
    const struct
    {
        size_t layer;
        bool paneOpen;
        float offset;
        bool inactive;
    } cases[] {
        { 0, false, 0, false }, { 0, true, 0, false },  // main panel: always
        { 1, false, 0, true }, { 1, true, 0, false },   // pane layer
        { 2, true, 0, true },                           // ends exactly where the pane starts
        { 3, true, 0, false },                          // reaches one unit in
        { 4, true, 0, true },                           // starts where the pane ends
        { 5, true, 0, false },
        { 4, true, -100, false },                       // the pages slid 100 units
        { 6, true, -100, true },
        { 6, false, 0, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (sketch.isLayerInactive (sketch.probe (c.layer), c.paneOpen, c.offset), c.inactive)
            << "layer " << sketch.probe (c.layer).id << " open " << c.paneOpen << " offset " << c.offset;
}

// A narrower editor than TK27's: the strip and the pane are wherever its layout puts them.
TEST (XQVSketchAbstract, StripAndPaneFollowTheProductsLayout)
{
    // A copy, so the shared TK27 layout stays untouched. The product holds only a pointer to it,
    // so it is declared before the product and the sketch and is destroyed after them.
    EditorLayout layout = *tk27::product().editorLayout;
    layout.closedWidth = 486;
    layout.openWidth = 870;
    layout.height = 436;
    // The strip covers x 424 to 486 and the pane follows it, from 486 to 870. Both meet the full
    // height of 436.
    layout.sidePanel = { 424, 0, 62, 436 };
    layout.advancedPanel = { 486, 0, 384, 436 };
    const std::map<int32_t, SketchDefinition> defs {
        { 1, sketchLayer (1, { 424, 71, 62, 62 }) },             // in the strip
        { 2, sketchLayer (2, { 424, 300, 62, 136 }) },           // down to the strip's foot
        { 3, sketchLayer (3, { 500, 0, 62, 360 }) },             // where TK27's strip is
        { 4, sketchLayer (4, { 424, 300, 62, 137 }) },           // one unit below the editor
        { 5, sketchLayer (5, { 480, 0, 10, 50 }, true, 4) },     // reaches 4 units into the pane
        { 6, sketchLayer (6, { 880, 0, 20, 50 }, true, 4) },     // past the pane's right edge
    };
    auto product = productWithLayers (defs);
    // The layout has to be in place before the sketch is built: insideStrip is read below with no
    // other call in between.
    product.editorLayout = &layout;
    ProbeSketch sketch (product, { 870, 436, false }, { { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 0 }, { 5, 0 }, { 6, 0 } });

    // A layer counts as in the strip only if it fits entirely, edges included. Layer 2 ends at 300
    // + 136 = 436, exactly the foot, and passes; layer 4 ends at 437 and does not.
    const bool inStrip[] { true, true, false, false };
    for (size_t i = 0; i < std::size (inStrip); ++i)
        EXPECT_EQ (sketch.probe (i).insideStrip, inStrip[i]) << "layer " << sketch.probe (i).id;
    // Dark mode must use the same strip test: the layer in this strip stays light, while the one
    // at x 500, outside it, turns dark.
    sketch.setDarkMode (1);
    EXPECT_FALSE (sketch.probe (0).dark);
    EXPECT_TRUE (sketch.probe (2).dark);

    // Layer 5 spans 480 to 490 and so crosses the pane's left edge at 486. Layer 6 starts at 880,
    // beyond 870, until an offset of -388 brings it to 492..512.
    EXPECT_FALSE (sketch.isLayerInactive (sketch.probe (4), true, 0.0f));
    EXPECT_TRUE (sketch.isLayerInactive (sketch.probe (5), true, 0.0f));
    EXPECT_FALSE (sketch.isLayerInactive (sketch.probe (5), true, -388.0f)) << "the next page slid in";
}

TEST (XQVSketchAbstract, MouseGoesToTheLayerWhereTheButtonWentDown)
{
    const auto defs = routingLayers();
    const auto product = productWithLayers (defs);
    ProbeSketch sketch (product, { 902, 360, false }, { { 1, 0 }, { 3, 0 }, { 4, 0 }, { 5, 0 } });
    auto& a = sketch.probe (0);
    auto& b = sketch.probe (1);
    // Makes the layer report parameter 2 twice for each drag event, so that changes and gestures
    // can be counted separately.
    a.reportParameter = 2;
    a.reportsPerDrag = 2;
    Routing r;

    // One move sent by the host becomes two events for the layer, because the pointer was over no
    // layer before.
    EXPECT_TRUE (r.send (sketch, 4, { 20, 20 }));          // move onto a: enter first
    EXPECT_EQ (kindsOf (a), (std::vector<int> { 0, 4 }));
    EXPECT_EQ (a.events.back().position, (juce::Point<float> { 10, 10 })) << "layer coordinates";

    EXPECT_TRUE (r.send (sketch, 2, { 20, 20 }));
    // The focus is an index into the layers, and the press is what sets it.
    EXPECT_EQ (sketch.focusedLayer.load(), 0);
    // Dragging over b still drags a: hit testing uses the press position.
    EXPECT_TRUE (r.send (sketch, 5, { 220, 30 }, { 20, 20 }));
    // The layer's origin of (10, 10) is taken off both points: the pointer at (60, 30) becomes
    // (50, 20) and the press at (20, 20) becomes (10, 10).
    EXPECT_TRUE (r.send (sketch, 5, { 60, 30 }, { 20, 20 }));
    EXPECT_TRUE (b.events.empty());
    EXPECT_EQ (a.events.back().position, (juce::Point<float> { 50, 20 }));
    EXPECT_EQ (a.events.back().downPosition, (juce::Point<float> { 10, 10 }));
    // Two drags with two reports each make four changes, yet the gesture is opened once, at the
    // first report. A second begin without an end would leave the host with unbalanced gestures.
    ASSERT_EQ (r.changes.size(), 4u);
    EXPECT_EQ (r.gestures, (std::vector<SketchGesture> { { 2, true } })) << "one gesture for the whole drag";
    // The release closes the gesture that the drag opened.
    EXPECT_TRUE (r.send (sketch, 3, { 60, 30 }, { 20, 20 }));
    EXPECT_EQ (r.gestures, (std::vector<SketchGesture> { { 2, true }, { 2, false } }));

    // A move over nothing: exit to the last layer, not taken.
    r.gestures.clear();
    // The exit goes to the layer that was under the pointer last, but the move itself returns
    // false because no layer is there to take it. The release has already closed the gesture, so
    // none is reported here.
    EXPECT_FALSE (r.send (sketch, 4, { 500, 300 }));
    EXPECT_EQ (a.events.back().kind, 1);
    EXPECT_TRUE (r.gestures.empty());

    // The parameter's layer and the empty layer never get events.
    EXPECT_FALSE (r.send (sketch, 2, { 320, 20 }));
    // x 400 is exactly the left edge of the layer with no width, the one point that a test
    // including the edges would still count as a hit.
    EXPECT_FALSE (r.send (sketch, 2, { 400, 20 }));
    EXPECT_TRUE (sketch.probe (2).events.empty());
    EXPECT_TRUE (sketch.probe (3).events.empty());

    // From a to b: exit a, enter b.
    r.send (sketch, 4, { 20, 20 });
    // Layer b has had no events up to here, so its list must be exactly one enter and one move.
    r.send (sketch, 4, { 220, 20 });
    EXPECT_EQ (a.events.back().kind, 1);
    EXPECT_EQ (kindsOf (b), (std::vector<int> { 0, 4 }));

    // After a release JUCE still gives moves the press's position as their mouse-down
    // position: they go where the pointer is all the same.
    EXPECT_TRUE (r.send (sketch, 2, { 20, 20 }));
    EXPECT_TRUE (r.send (sketch, 3, { 20, 20 }));
    // Cleared so the next comparison shows only what the move after the release brings.
    b.events.clear();
    // The press position lies in a and the pointer in b. The sketch must go by whether a button is
    // held and not by the press position alone, otherwise a would keep getting moves after the
    // release.
    EXPECT_TRUE (r.send (sketch, 4, { 230, 25 }, { 20, 20 }));
    EXPECT_EQ (kindsOf (b), (std::vector<int> { 0, 4 }));
    EXPECT_EQ (a.events.back().kind, 1);
}

TEST (XQVSketchAbstract, ADeclinedPressDoesNotMoveTheFocus)
{
    const auto defs = routingLayers();
    const auto product = productWithLayers (defs);
    ProbeSketch sketch (product, { 902, 360, false }, { { 1, 0 }, { 3, 0 } });
    Routing r;
    EXPECT_TRUE (r.send (sketch, 2, { 20, 20 }));
    EXPECT_EQ (sketch.focusedLayer.load(), 0);
    // A layer may refuse a press. handleMouse then returns false and the focus stays with layer 0,
    // so the focus may be changed only once the layer has accepted.
    sketch.probe (1).acceptDown = false;
    EXPECT_FALSE (r.send (sketch, 2, { 220, 20 }));
    EXPECT_EQ (sketch.focusedLayer.load(), 0);
}

TEST (XQVSketchAbstract, KeysGoToTheFocusedLayer)
{
    const auto defs = routingLayers();
    const auto product = productWithLayers (defs);
    ProbeSketch sketch (product, { 902, 360, false }, { { 1, 0 }, { 3, 0 } });
    juce::Component origin;
    const juce::KeyPress escape (juce::KeyPress::escapeKey);

    // Nothing has been pressed yet, so there is no focused layer and the sketch must leave keys to
    // others.
    EXPECT_FALSE (sketch.acceptsKeysFrom (&origin));
    EXPECT_FALSE (sketch.keyDown ({ escape, 0, 0, false }));

    Routing r;
    r.send (sketch, 2, { 220, 20 });
    EXPECT_TRUE (sketch.acceptsKeysFrom (&origin));
    EXPECT_TRUE (sketch.keyPressed (escape, &origin)) << "escape first releases the focus, then still reaches the layer";
    // Compares the whole list, so the key must have arrived exactly once.
    EXPECT_EQ (sketch.probe (1).keys, (std::vector<int> { juce::KeyPress::escapeKey }));
    EXPECT_TRUE (sketch.probe (0).keys.empty());
}

TEST (XQVSketchAbstract, DimBitsDarkModeMetersAndHighlight)
{
    const std::map<int32_t, SketchDefinition> defs {
        { 1, sketchLayer (1, { 10, 10, 50, 50 }) },
        { 2, sketchLayer (2, { 510, 10, 40, 100 }) }, // the right strip of the main panel
    };
    const auto product = productWithLayers (defs);
    ProbeSketch sketch (product, { 902, 360, false }, { { 1, 0 }, { 2, 0 } });
    auto& a = sketch.probe (0);
    auto& strip = sketch.probe (1);

    // The outer key is the layer's id, the inner keys are separate reasons for dimming. One true
    // among them is enough to dim: here 5 is off and 6 is on. The strip layer is not in the map
    // and stays as it was.
    sketch.updateDimBits ({ { 1u, { { 5, false }, { 6, true } } } });
    EXPECT_TRUE (a.isEffectivelyDimmed());
    EXPECT_TRUE (a.dirty);
    EXPECT_FALSE (strip.isEffectivelyDimmed());
    // Reset by hand, so the check below proves that clearing the last reason marks the layer for
    // drawing too.
    a.dirty = false;
    sketch.updateDimBits ({ { 1u, { { 5, false }, { 6, false } } } });
    EXPECT_FALSE (a.isEffectivelyDimmed());
    EXPECT_TRUE (a.dirty);
    // The layer's own dim flag is separate from the bits: every bit is off here and the layer is
    // still dimmed.
    a.setDimmed (true);
    EXPECT_TRUE (a.isEffectivelyDimmed());

    sketch.setDarkMode (1);
    EXPECT_TRUE (a.dark);
    EXPECT_FALSE (strip.dark) << "the strip's artwork stays light";
    EXPECT_TRUE (a.needsFullRedraw);
    EXPECT_EQ (sketch.darkChanges, 1);
    sketch.setDarkMode (0);
    EXPECT_FALSE (a.dark);

    // The dark mode switch left this set. Without the reset the check after showing the meters
    // would pass for the wrong reason.
    a.needsFullRedraw = false;
    sketch.setMetersVisible (true);
    EXPECT_EQ (a.meterResets, 1) << "meters shown again start from rest";
    EXPECT_TRUE (a.metersVisible && a.needsFullRedraw);
    // Hiding must not reset the meters: the count stays at one.
    sketch.setMetersVisible (false);
    EXPECT_FALSE (a.metersVisible);
    EXPECT_EQ (a.meterResets, 1);

    sketch.setHighlightedParameter (12);
    EXPECT_EQ (a.highlightedParameter, 12);
    EXPECT_EQ (strip.highlightedParameter, 12);
}

TEST (XQVSketchAbstract, ARasterLayerIsRecomposedOnlyWherePixelsChanged)
{
    // The product refers to its definitions: they must outlive it.
    const std::map<int32_t, SketchDefinition> defs { { 1, sketchLayer (1, { 10, 10, 40, 30 }) }, { 2, sketchLayer (2, { 60, 10, 40, 30 }) } };
    const auto product = productWithLayers (defs);
    ProbeSketch sketch (product, { 902, 360, false }, { { 1, 0 }, { 2, 0 } });
    // Renders first and describes afterwards, since the ledger records what the last prepared
    // frame would show. Each call returns its own ledger, so two frames can be compared.
    const auto frame = [&]
    {
        sketch.prepareFrameInSoftware (2.0f, false);
        XQVFrameLedger ledger;
        sketch.describeFrame (ledger);
        return ledger;
    };
    // The whole editor in device pixels: 902 x 360 units at a density of 2.
    const juce::Rectangle<int> bounds (0, 0, 1804, 720);
    auto before = frame();
    ASSERT_EQ (before.getElements().size(), 2u);
    EXPECT_EQ (before.getElements()[0].area, juce::Rectangle<int> (20, 20, 80, 60)) << "device pixels at twice the density";

    // Both layers render in every frame, the same pixels each time.
    const auto draws = sketch.probe (1).draws.load();
    auto after = frame();
    // Shows that the layer really was drawn again. Otherwise the empty difference below could come
    // from a skipped frame and would say nothing about comparing pixels.
    EXPECT_GT (sketch.probe (1).draws.load(), draws);
    EXPECT_TRUE (XQVFrameLedger::changedAreas (before, after, bounds).isEmpty()) << "drawn again, looking the same";

    // One layer's new colour: its pixels, not the other's.
    sketch.probe (0).colour = 0xffe04040;
    // Moves on to the last frame before the colour change, so the difference holds that change and
    // nothing else.
    before = after;
    after = frame();
    const auto changed = XQVFrameLedger::changedAreas (before, after, bounds);
    // Layer 1 ends at device x 100 and layer 2 starts at 120, so these bounds also prove that
    // layer 2 is left out.
    EXPECT_EQ (changed.getBounds(), juce::Rectangle<int> (20, 20, 80, 60));
}

//==============================================================================
namespace
{
    struct GLSketchFixture : ::testing::Test
    {
        void SetUp() override
        {
            // Skipping in SetUp keeps the test body from running, so the bodies can use gl without
            // checking it for null.
            gl = GLTestContext::get();
            if (gl == nullptr)
                GTEST_SKIP() << "no OpenGL context (run under xvfb-run)";
        }

        /** Runs fn on the GL thread; fails the test on a time-out. */
        void onGL (const std::function<void()>& fn) { ASSERT_TRUE (gl->run (fn)); }

        GLTestContext* gl = nullptr;
    };

    // Packs the channels as 0xAARRGGBB, the same form as the layer colours, so pixels compare
    // directly with them.
    uint32_t pixelAt (const Pixels& p, int x, int y)
    {
        return ((uint32_t) p.alpha (x, y) << 24) | ((uint32_t) p.red (x, y) << 16) | ((uint32_t) p.green (x, y) << 8) | p.blue (x, y);
    }

    // Static, so the definitions outlive every product that refers to them. At scale 1 all three
    // layers fit in the 160 x 50 frame the tests use, with gaps between them that show the
    // background.
    const std::map<int32_t, SketchDefinition>& frameLayers()
    {
        static const std::map<int32_t, SketchDefinition> defs {
            { 1, sketchLayer (1, { 10, 10, 40, 30 }) },
            { 2, sketchLayer (2, { 60, 10, 40, 30 }) },
            { 3, sketchLayer (3, { 110, 10, 40, 30 }, true) }, // advanced pane
        };
        return defs;
    }
}

// The parameter picks the drawing path: true for GPU surfaces, false for raster surfaces uploaded
// as textures.
class SketchFramePaths : public GLSketchFixture, public ::testing::WithParamInterface<bool>
{
};

TEST_P (SketchFramePaths, AThrowingLayerStopsAloneAndIsLoggedOnce)
{
    const bool gpu = GetParam();
    const auto product = productWithLayers (frameLayers());
    LogCounter log;
    Pixels before, after;
    int failingDraws = 0, goodDraws = 0;
    bool failed = false;
    // The sketch is created, drawn, released and destroyed inside this one call, so its GL objects
    // live only on the GL thread. Results are copied into locals outside it and checked afterwards
    // on the test's thread.
    onGL ([&]
    {
        ProbeSketch sketch (product, { 902, 360, gpu }, { { 1, 0 }, { 2, 0 } });
        sketch.probe (0).colour = 0xffff0000;
        sketch.probe (1).colour = 0xff00ff00;
        OffscreenFrame frame (160, 50);
        frame.draw ([&] { runSketchFrame (sketch, gl->glContext(), 1.0f, true); });
        before = frame.read();

        sketch.probe (0).throwOnDraw = true;
        // Five further frames. The good layer reaches 1 + 5 = 6 draws; the other one stops at 2,
        // since the frame in which it throws still counts as an attempt.
        for (int i = 0; i < 5; ++i)
            frame.draw ([&] { runSketchFrame (sketch, gl->glContext(), 1.0f, false); });
        after = frame.read();
        failingDraws = sketch.probe (0).draws.load();
        goodDraws = sketch.probe (1).draws.load();
        failed = sketch.hasFailed (1);
        // Must come before the sketch leaves scope, while the GL context is still current on this
        // thread.
        sketch.releaseGpuResources();
    });

    // (30, 25) lies inside layer 1 and (80, 25) inside layer 2. The first frame proves that both
    // were visible before the failure.
    EXPECT_EQ (pixelAt (before, 30, 25), 0xffff0000u);
    EXPECT_EQ (pixelAt (before, 80, 25), 0xff00ff00u);
    EXPECT_TRUE (failed);
    EXPECT_EQ (failingDraws, 2) << "one good frame, one that threw, then never again";
    EXPECT_EQ (goodDraws, 6) << "the other layer draws in every frame";
    EXPECT_EQ (pixelAt (after, 30, 25), 0xff000000u) << "the failed layer is no longer composited";
    EXPECT_EQ (pixelAt (after, 80, 25), 0xff00ff00u);
    // The layer stays failed for four more frames, and they must add no further message.
    EXPECT_EQ (log.count(), 1);
    saveScreenshot (after, gpu ? "sketch-failed-layer-gpu" : "sketch-failed-layer-raster");
}

TEST_P (SketchFramePaths, ALayerThatThrowsDoesNotTakeOthersOfItsIdWithIt)
{
    const bool gpu = GetParam();
    const auto product = productWithLayers (frameLayers());
    int survivorDraws = 0;
    // Each flag starts as the opposite of what is expected, so a block that never ran cannot pass.
    bool failedFirst = false, failedSecond = true, failedId = false;
    onGL ([&]
    {
        // Two layers on one definition, as a panel stacks a layer's controls over it.
        ProbeSketch sketch (product, { 902, 360, gpu }, { { 1, 0 }, { 1, 1 } });
        sketch.probe (0).throwOnDraw = true;
        OffscreenFrame frame (160, 50);
        // Only the first frame asks for a full redraw, so the survivor's four draws do not depend
        // on that flag.
        for (int i = 0; i < 4; ++i)
            frame.draw ([&] { runSketchFrame (sketch, gl->glContext(), 1.0f, i == 0); });
        survivorDraws = sketch.probe (1).draws.load();
        failedFirst = sketch.hasFailed (sketch.probe (0));
        // Asking by layer tells the two apart. Asking by id, as in the next line, answers for any
        // layer that shares it, so it cannot be used to decide whether a single layer may draw.
        failedSecond = sketch.hasFailed (sketch.probe (1));
        failedId = sketch.hasFailed (1);
        sketch.releaseGpuResources();
    });
    EXPECT_TRUE (failedFirst);
    EXPECT_FALSE (failedSecond);
    EXPECT_TRUE (failedId) << "a layer of the id failed";
    EXPECT_EQ (survivorDraws, 4) << "the other layer of the id draws in every frame";
}

TEST_P (SketchFramePaths, DimmedLayersCompositeAtFortyPercent)
{
    const bool gpu = GetParam();
    const auto product = productWithLayers (frameLayers());
    Pixels dimmed, restored;
    onGL ([&]
    {
        ProbeSketch sketch (product, { 902, 360, gpu }, { { 1, 0 }, { 2, 0 } });
        // White over a black background makes the red channel a direct reading of the opacity: 255
        // x 0.4 = 102. One step either way is allowed for rounding.
        sketch.probe (0).colour = 0xffffffff;
        sketch.probe (0).setDimmed (true);
        OffscreenFrame frame (160, 50);
        frame.draw ([&] { runSketchFrame (sketch, gl->glContext(), 1.0f, true); });
        dimmed = frame.read();
        sketch.probe (0).setDimmed (false);
        // No full redraw is asked for: clearing the dim flag alone must bring back full
        // brightness.
        frame.draw ([&] { runSketchFrame (sketch, gl->glContext(), 1.0f, false); });
        restored = frame.read();
        sketch.releaseGpuResources();
    });
    EXPECT_NEAR (dimmed.red (30, 25), 102, 1);
    EXPECT_EQ (restored.red (30, 25), 255);
}

TEST_P (SketchFramePaths, PaneLayersSwitchWithTheAdvancedPane)
{
    const bool gpu = GetParam();
    const auto product = productWithLayers (frameLayers());
    Pixels closed, open;
    int activeChanges = 0, releasesWhileClosed = 0;
    bool canvasDroppedWhenClosed = false;
    onGL ([&]
    {
        ProbeSketch sketch (product, { 902, 360, gpu }, { { 1, 0 }, { 3, 0 } });
        auto& pane = sketch.probe (1);
        pane.colour = 0xff0000ff;
        OffscreenFrame frame (160, 50);
        frame.draw ([&] { runSketchFrame (sketch, gl->glContext(), 1.0f, true); });
        closed = frame.read();

        // The flag is changed between frames, and the next ordinary frame has to notice the switch
        // and tell the layer.
        sketch.advancedPaneOpen = true;
        frame.draw ([&] { runSketchFrame (sketch, gl->glContext(), 1.0f, false); });
        open = frame.read();
        activeChanges = pane.activeChanges;

        sketch.advancedPaneOpen = false;
        // Taken before the closing frames, so releases made earlier, while the pane was open, are
        // not counted.
        const auto releases = pane.releases;
        frame.draw ([&] { runSketchFrame (sketch, gl->glContext(), 1.0f, false); });
        frame.draw ([&] { runSketchFrame (sketch, gl->glContext(), 1.0f, true); });
        releasesWhileClosed = pane.releases - releases;
        // Either outcome will do: the canvas object may be gone, or it may still exist with
        // nothing usable behind it.
        canvasDroppedWhenClosed = pane.canvas == nullptr || ! pane.canvas->isValid();
        activeChanges = pane.activeChanges;
        sketch.releaseGpuResources();
    });
    EXPECT_EQ (pixelAt (closed, 130, 25), 0xff000000u);
    EXPECT_EQ (pixelAt (open, 130, 25), 0xff0000ffu);
    EXPECT_EQ (activeChanges, 2) << "on when the pane opened, off when it closed";
    EXPECT_GE (releasesWhileClosed, 1) << "a closed pane's layer gives its GPU objects back on a full redraw";
    EXPECT_TRUE (canvasDroppedWhenClosed);
}

TEST_P (SketchFramePaths, TexturesFollowTheDrawingScale)
{
    const bool gpu = GetParam();
    // The fractional x and width make the texture round outwards: 10.25 to 50.75 needs pixels 10
    // to 51.
    const std::map<int32_t, SketchDefinition> defs { { 1, sketchLayer (1, { 10.25f, 10, 40.5f, 30 }) } };
    const auto product = productWithLayers (defs);
    int width1 = 0, width2 = 0, height2 = 0;
    float x2 = 0;
    Pixels frame2;
    onGL ([&]
    {
        ProbeSketch sketch (product, { 902, 360, gpu }, { { 1, 0 } });
        OffscreenFrame frame (320, 100);
        frame.draw ([&] { runSketchFrame (sketch, gl->glContext(), 1.0f, true); });
        width1 = sketch.probe (0).canvas->texture->width;
        // Doubling the scale has to replace the texture. The ordinary frame after it checks that
        // the new size is kept when nothing else changes.
        frame.draw ([&] { runSketchFrame (sketch, gl->glContext(), 2.0f, true); });
        frame.draw ([&] { runSketchFrame (sketch, gl->glContext(), 2.0f, false); });
        frame2 = frame.read();
        // A reference into the canvas, so its values are copied out before the resources are
        // released.
        const auto& t = *sketch.probe (0).canvas->texture;
        width2 = t.width;
        height2 = t.height;
        x2 = t.x;
        sketch.releaseGpuResources();
    });
    EXPECT_EQ (width1, 41); // ceil (10.25 + 40.5 - 10)
    EXPECT_EQ (width2, 82); // x 20.5 .. 101.5 at 2x: pixels 20 .. 102
    EXPECT_EQ (height2, 60);
    EXPECT_EQ (x2, 20.0f);
    // The layer's edge at 20.5 covers pixel 20 only in part, so pixel 21 is the first that must be
    // fully covered.
    EXPECT_EQ (frame2.alpha (21, 30), 255);
    EXPECT_EQ (frame2.red (60, 50), 0x30);
    // Pixels 19 and 103 lie just outside the texture's span of 20 to 102 and must keep the
    // background: nothing may bleed over.
    EXPECT_EQ (pixelAt (frame2, 19, 30), 0xff000000u);
    EXPECT_EQ (pixelAt (frame2, 103, 30), 0xff000000u);
}

TEST_P (SketchFramePaths, HeavyLayersAreThrottled)
{
    const bool gpu = GetParam();
    const auto product = productWithLayers (frameLayers());
    int drawsWhileHeavy = 0;
    float decayed = 0;
    onGL ([&]
    {
        ProbeSketch sketch (product, { 902, 360, gpu }, { { 1, 0 } });
        OffscreenFrame frame (160, 50);
        frame.draw ([&] { runSketchFrame (sketch, gl->glContext(), 1.0f, true); });
        auto& layer = sketch.probe (0);
        // Planted after the first frame, so that frame's real drawing time cannot affect the
        // result.
        layer.averageDrawMs = 5.0f;
        // A baseline, since the first frame has already drawn the layer.
        const auto draws = layer.draws.load();
        frame.draw ([&] { runSketchFrame (sketch, gl->glContext(), 1.0f, false, true); });
        drawsWhileHeavy = layer.draws.load() - draws;
        decayed = layer.averageDrawMs;
        sketch.releaseGpuResources();
    });
    EXPECT_EQ (drawsWhileHeavy, 0);
    // The skipped frame shrinks the average by a fixed factor of about 0.736, from 5 ms to roughly
    // 3.68 ms. The narrow tolerance leaves no room for measured time in the result.
    EXPECT_NEAR (decayed, 5.0f * std::exp (-0.30701143f), 1e-5f);
}

// Gives the two runs readable names in the test output in place of indexes.
INSTANTIATE_TEST_SUITE_P (Paths, SketchFramePaths, ::testing::Values (true, false),
                          [] (const auto& info) { return info.param ? "GPU" : "Raster"; });

//==============================================================================
// Layers on the advanced pages are drawn with the pages: moved by the page offset, shown
// only inside the pane; the others stay where they are.
namespace
{
    enum class FramePath
    {
        gpu,
        raster,
        software
    };

    struct PageCase
    {
        // The offset is in editor units, not pixels, so the same offset must give the same picture
        // at either scale.
        float scale, offset;
        std::vector<std::pair<int, uint32_t>> expected; // x in editor units on row 25 -> colour
    };
}

// The software path draws without GL but shares this fixture, so it too is skipped when there is
// no context.
class SketchPagePass : public GLSketchFixture, public ::testing::WithParamInterface<FramePath>
{
};

TEST_P (SketchPagePass, PageLayersSlideWithThePagesInsideThePaneOnly)
{
    const auto path = GetParam();
    const std::map<int32_t, SketchDefinition> defs {
        { 1, sketchLayer (1, { 10, 10, 40, 30 }) },
        { 3, sketchLayer (3, { 150, 10, 40, 30 }, true, 4) },
    };
    EditorLayout editor;
    // The pane spans x 100 to 200. The page layer rests inside it at 150 to 190, and the main
    // panel's layer at 10 to 50 must not move in any case.
    editor.advancedPanel = { 100, 0, 100, 50 };
    auto product = productWithLayers (defs);
    product.editorLayout = &editor;

    constexpr uint32_t red = 0xffff0000u, blue = 0xff0000ffu, black = 0xff000000u;
    // The page layer's span is 150..190 plus the offset: -30 gives 120..160 and -70 gives 80..120,
    // of which only 100..120 may show. That is why x 99 is black and x 101 is blue. The sample
    // points keep clear of the soft edges that -30.5 produces at 119.5 and 159.5.
    const PageCase cases[] {
        { 1.0f, 0.0f, { { 30, red }, { 145, black }, { 155, blue }, { 185, blue }, { 195, black } } },
        { 1.0f, -30.0f, { { 30, red }, { 115, black }, { 125, blue }, { 155, blue }, { 165, black } } },
        // Half out of the pane: cut at its edge, not drawn over the main panel.
        { 1.0f, -70.0f, { { 30, red }, { 90, black }, { 99, black }, { 101, blue }, { 115, blue }, { 125, black } } },
        { 2.0f, -70.0f, { { 30, red }, { 90, black }, { 99, black }, { 101, blue }, { 115, blue }, { 125, black } } },
        { 1.0f, -30.5f, { { 30, red }, { 123, blue }, { 154, blue }, { 165, black } } },
    };

    std::vector<Pixels> frames;
    const auto run = [&]
    {
        // One sketch serves all the cases, so each starts with what the one before left behind,
        // including the textures of another scale or offset.
        ProbeSketch sketch (product, { 220, 50, path == FramePath::gpu }, { { 1, 0 }, { 3, 0 } });
        sketch.probe (0).colour = red;
        sketch.probe (1).colour = blue;
        sketch.advancedPaneOpen = true;
        for (const auto& c : cases)
        {
            sketch.paneOffset = c.offset;
            const int w = (int) (220 * c.scale), h = (int) (50 * c.scale);
            if (path == FramePath::software)
            {
                // Clears to opaque black with kSrc, which replaces whatever is there, so the
                // expected background matches that of the GL frames.
                frames.push_back (renderRaster (w, h, [&] (SkCanvas& canvas)
                {
                    canvas.drawColor (black, SkBlendMode::kSrc);
                    sketch.drawFrameInSoftware (&canvas, c.scale, true);
                }, kRGBA_8888_SkColorType));
                // This branch clears the flag itself before going on to the next case, and skips
                // the GL part below.
                sketch.redrawAll = false;
                continue;
            }
            OffscreenFrame frame (w, h);
            frame.draw ([&] { runSketchFrame (sketch, gl->glContext(), c.scale, true); });
            frames.push_back (frame.read());
        }
        // Reached on the software path as well, where run is called on the test's own thread.
        sketch.releaseGpuResources();
    };
    if (path == FramePath::software)
        run();
    else
        onGL (run);

    // Must stop the test if it fails: the loop pairs frames with cases by index, and the
    // screenshot takes frames[2].
    ASSERT_EQ (frames.size(), std::size (cases));
    for (size_t i = 0; i < frames.size(); ++i)
    {
        const auto& c = cases[i];
        for (const auto& [x, colour] : c.expected)
        {
            // Sample points are in editor units and scaled to pixels: at scale 2, x 99 becomes 198
            // and x 101 becomes 202, either side of the pane's edge at 200, on row 50.
            const auto px = (int) ((float) x * c.scale), py = (int) (25.0f * c.scale);
            EXPECT_EQ (pixelAt (frames[i], px, py), colour) << "x " << x << " at offset " << c.offset << " scale " << c.scale;
        }
    }
    // Frame 2 is the one at offset -70 and scale 1, where the layer is cut at the pane's edge.
    saveScreenshot (frames[2], path == FramePath::gpu ? "sketch-page-pass-gpu" : path == FramePath::raster ? "sketch-page-pass-raster"
                                                                                                          : "sketch-page-pass-software");
}

INSTANTIATE_TEST_SUITE_P (Paths, SketchPagePass, ::testing::Values (FramePath::gpu, FramePath::raster, FramePath::software),
                          [] (const auto& info)
                          { return info.param == FramePath::gpu ? "GPU" : info.param == FramePath::raster ? "Raster" : "Software"; });
