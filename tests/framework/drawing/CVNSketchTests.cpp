// The sketch layer's own behaviour in the RSQA builds: a click on a layer built with the
// meter-reset option pulses the product's "Reset Meters" parameter (RSQA 54, Soft Ruve
// 37), and layers that grow more draw layers than the first.

#include "SketchTestSupport.h"

#include "plugins/rsqa-soft-ruve/RSQASoftRuveProduct.h"
#include "plugins/rsqa/RSQAProduct.h"

#include <gtest/gtest.h>

using namespace corvane::test;

namespace
{
    // The event carries the given component as both its target and its origin, at position (5, 5),
    // as a single click that was not dragged. It keeps a pointer to the component, so the
    // component has to outlive the event.
    juce::MouseEvent mouseAt (juce::Component& c, juce::ModifierKeys mods)
    {
        const juce::Point<float> p { 5, 5 };
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                                 juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false);
    }

    /** A layer of a product's own table with the options given. */
    class PlainLayer final : public CVNSketch
    {
    public:
        PlainLayer (const juce::XQVProduct& product, int id, Options options) : CVNSketch (product, id, options) {}
    };

    /** The first sketch id of the product's table. */
    int firstSketchId (const juce::XQVProduct& product) { return product.sketchDefinitions->begin()->first; }

    // These are raw flags rather than ModifierKeys objects, so a button and a modifier can be
    // joined with | and handed to send() as one int, such as right | shift.
    constexpr auto left = juce::ModifierKeys::leftButtonModifier, right = juce::ModifierKeys::rightButtonModifier;
    constexpr auto shift = juce::ModifierKeys::shiftModifier, ctrl = juce::ModifierKeys::ctrlModifier, alt = juce::ModifierKeys::altModifier;

    using Changes = std::vector<SketchParameterChange>;

    // One product under test. The product is held as a function and called inside the test body,
    // so registering the suite does not itself need the product's table.
    struct ProductCase
    {
        const char* name;
        const juce::XQVProduct& (*product)();
        int resetIndex;
    };
}

// Runs each test once per product. send() passes one mouse event to a layer and returns both of
// its answers together, so a single comparison checks whether the event was taken and which
// parameter changes it reported.
class MeterResetClick : public ::testing::TestWithParam<ProductCase>
{
protected:
    juce::Component component;

    /** (taken, changes) of one event. */
    std::pair<bool, Changes> send (CVNSketch& layer, int kind, int mods = 0)
    {
        // A new list for every event, so the result holds what this event reported and nothing
        // left over from the one before.
        Changes changes;
        const bool taken = layer.mouseEvent (kind, mouseAt (component, juce::ModifierKeys (mods)), changes);
        return { taken, changes };
    }
};

// Walks one layer through whole press cycles, with the held state carried from event to event, so
// the order of the calls matters. The kinds used are 0 enter, 1 exit, 2 press, 3 release, 4 move
// and 5 drag.
TEST_P (MeterResetClick, APressPulsesTheParameterUntilReleaseOrExit)
{
    const auto& product = GetParam().product();
    const auto index = GetParam().resetIndex;
    // Stops here if the product's index differs, because the expected changes below are built from
    // it. For RSQA a press must give { 54, 1.0 } and the end of the pulse { 54, 0.0 }.
    ASSERT_EQ (product.resetMetersIndex, index);
    PlainLayer layer (product, firstSketchId (product), { true, false });
    const Changes one { { index, 1.0f } }, zero { { index, 0.0f } };

    // Press and release.
    EXPECT_EQ (send (layer, 2, left), std::make_pair (true, one));
    EXPECT_EQ (send (layer, 3, left), std::make_pair (true, zero));
    EXPECT_EQ (send (layer, 3), std::make_pair (false, Changes {})) << "a second release has nothing to end";

    // Leaving while held ends the pulse once; the release after it and a second exit do nothing.
    EXPECT_EQ (send (layer, 2, left), std::make_pair (true, one));
    // The drag must not end the pulse either: the exit on the next line still finds it held and
    // reports the zero.
    EXPECT_EQ (send (layer, 5, left), std::make_pair (false, Changes {})) << "a drag is not the layer's";
    EXPECT_EQ (send (layer, 1, left), std::make_pair (true, zero));
    EXPECT_EQ (send (layer, 1), std::make_pair (false, Changes {}));
    EXPECT_EQ (send (layer, 3), std::make_pair (false, Changes {}));

    // Enter and move never pulse.
    EXPECT_EQ (send (layer, 0), std::make_pair (false, Changes {}));
    EXPECT_EQ (send (layer, 4), std::make_pair (false, Changes {}));
}

// The button and the modifier together decide. A bare right press is not taken and starts no
// pulse, while the same button with shift, ctrl or alt gives the full 1.0 and 0.0 pair.
TEST_P (MeterResetClick, ABareRightPressIsLeftToTheHost)
{
    const auto& product = GetParam().product();
    const auto index = GetParam().resetIndex;
    PlainLayer layer (product, firstSketchId (product), { true, false });

    EXPECT_EQ (send (layer, 2, right), std::make_pair (false, Changes {}));
    EXPECT_EQ (send (layer, 3, right), std::make_pair (false, Changes {})) << "nothing was pressed";
    // With a modifier the right button resets like the left one.
    for (const int mod : { shift, ctrl, alt })
    {
        EXPECT_EQ (send (layer, 2, right | mod), std::make_pair (true, Changes { { index, 1.0f } })) << mod;
        // The release also ends the pulse before the loop goes on, so each modifier starts from a
        // layer that is not held.
        EXPECT_EQ (send (layer, 3, right | mod), std::make_pair (true, Changes { { index, 0.0f } })) << mod;
    }
}

TEST_P (MeterResetClick, ALayerWithoutTheOptionNeverReports)
{
    const auto& product = GetParam().product();
    PlainLayer layer (product, firstSketchId (product), { false, false });
    // Six kinds by three button states make 18 events on the same layer. Left and right with shift
    // are the two states that do pulse once the option is on, so only the option can explain the
    // silence.
    for (const int kind : { 0, 1, 2, 3, 4, 5 })
        for (const int mods : { 0, (int) left, (int) (right | shift) })
            EXPECT_EQ (send (layer, kind, mods), std::make_pair (false, Changes {})) << kind << " " << mods;
}

INSTANTIATE_TEST_SUITE_P (Products, MeterResetClick,
                          ::testing::Values (ProductCase { "RSQA", &rsqa::product, 54 }, ProductCase { "SoftRuve", &rsqasoftruve::product, 37 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (CVNSketchMeterReset, AProductWithoutTheParameterNeverReports)
{
    const auto& product = tk27::product();
    // A negative index marks a product without the parameter. The layer below has the option on
    // and gets a left press, so the missing index is the one thing left that can keep it quiet.
    ASSERT_LT (product.resetMetersIndex, 0);
    PlainLayer layer (product, firstSketchId (product), { true, false });
    juce::Component component;
    Changes changes;
    EXPECT_FALSE (layer.mouseEvent (2, mouseAt (component, juce::ModifierKeys (left)), changes));
    EXPECT_TRUE (changes.empty());
}

//==============================================================================
TEST (CVNSketchDrawLayers, AnIndexPastTheListGrowsItAndTheTestNeedsALayer)
{
    const std::map<int32_t, SketchDefinition> defs { { 1, sketchLayer (1, { 0, 0, 40, 30 }, false, 0, -1, true) } };
    const auto product = productWithLayers (defs);
    PlainLayer layer (product, 1, {});
    int drawn = -1;
    layer.defineSkiaDrawLayer ([&] (SkCanvas*) { drawn = 0; });
    ASSERT_EQ (layer.drawLayers.size(), 1u);
    // Cleared by hand because defining a draw layer leaves its state at 2. With 0 here, the check
    // after the next definition can tell a kept state from a fresh mark.
    layer.drawLayers[0].redrawState = 0;

    // The list holds one entry, so index 2 needs two more: entry 1 as a default filler and entry 2
    // with this function.
    layer.defineSkiaDrawLayer (2u, [&] (SkCanvas*) { drawn = 2; });
    ASSERT_EQ (layer.drawLayers.size(), 3u) << "draw layers 1 and 2 made";
    EXPECT_EQ (layer.drawLayers[0].redrawState, 0u) << "the first keeps its state";
    EXPECT_FALSE (layer.drawLayers[1].drawFunction) << "the one between is default-made";
    EXPECT_EQ (layer.drawLayers[1].redrawState, 0u);
    EXPECT_EQ (layer.drawLayers[2].redrawState, 2u);
    EXPECT_TRUE (layer.drawLayers[2].meterLayer) << "the definition's meter flag";
    layer.drawLayers[2].drawFunction (nullptr);
    EXPECT_EQ (drawn, 2);

    // Defining an existing one again replaces its function and marks it.
    layer.drawLayers[2].redrawState = 0;
    // The state was set to 0 just before, so the 2 found afterwards can only come from this second
    // definition. The size stays at 3 because the index already exists.
    layer.defineSkiaDrawLayer (2u, [&] (SkCanvas*) { drawn = 22; });
    EXPECT_EQ (layer.drawLayers.size(), 3u);
    EXPECT_EQ (layer.drawLayers[2].redrawState, 2u);
    layer.drawLayers[2].drawFunction (nullptr);
    EXPECT_EQ (drawn, 22);

    // The continuous test only for a draw layer there is.
    bool moving = true;
    // The test is stored and asked again on each call, not evaluated once: changing the captured
    // variable turns the answer from true to false without defining anything anew.
    layer.defineSkiaDrawLayerAnimatesContinuously (1u, [&] { return moving; });
    ASSERT_TRUE (layer.drawLayers[1].animatesContinuously);
    EXPECT_TRUE (layer.drawLayers[1].animatesContinuously());
    moving = false;
    EXPECT_FALSE (layer.drawLayers[1].animatesContinuously());
    // Unlike defineSkiaDrawLayer, this call does not grow the list, so a draw layer has to be
    // defined before its continuous test is set.
    layer.defineSkiaDrawLayerAnimatesContinuously (5u, [] { return true; });
    EXPECT_EQ (layer.drawLayers.size(), 3u) << "index 5 is ignored";
    EXPECT_FALSE (layer.drawLayers[0].animatesContinuously);
    EXPECT_FALSE (layer.drawLayers[2].animatesContinuously);
}
