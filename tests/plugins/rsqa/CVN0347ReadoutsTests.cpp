// RSQA's panel numbers and the history's labels: the readout text, the gain delta's cap,
// the numeric display's read-outs and units, redraws only on a change, and the history
// controls' labels, strip and hover fade on RSQA's own definitions.

#include "RSQALayerRig.h"

#include "framework/controls/XQVSketchControl.h"
#include "framework/drawing/TextFontInstall.h"
#include "plugins/rsqa/CVN0347GRDisplay.h"
#include "plugins/rsqa/CVN0347GRHistoryControls.h"
#include "plugins/rsqa/CVN0347GainDelta.h"
#include "plugins/rsqa/CVN0347NumericDisplay.h"
#include "plugins/rsqa/CVNFormatReadout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvane::test;
using namespace corvane::test::rsqalayers;

namespace
{
    // Stands for a level of digital silence when negated; the readouts show it as a word ("-Inf"),
    // not as a number.
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Built from its code point (U+2013), so the expected text doesn't depend on the source file's
    // encoding. The readouts show it while they have no value.
    const juce::String enDash = juce::String::charToString ((juce::juce_wchar) 0x2013);

    // Gives every element of the data point the same value, so a test doesn't depend on which
    // element a layer reads.
    SharedMeterTypes::DataPoint<float> point (float v)
    {
        SharedMeterTypes::DataPoint<float> d;
        d.fill (v);
        return d;
    }

    /** The twelve read-outs, slot i = values[i] or 0. */
    SharedMeterTypes::DataArray<float> readouts (std::initializer_list<std::pair<int, float>> values)
    {
        // Starts from twelve zeros so a payload has full length whatever slots a test names. The
        // index isn't checked: it must be 0 to 11.
        std::vector<float> v (12, 0.0f);
        for (const auto& [i, x] : values)
            v[(size_t) i] = x;
        return floats (v);
    }

    /** Whether a picture has any ink. */
    bool inked (const Pixels& p)
    {
        // Stops at the first pixel with alpha above 0, so it only tells ink from none on a
        // transparent ground, not whether the ink is right.
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                if (p.alpha (x, y) > 0)
                    return true;
        return false;
    }

    /** The layer drawn as a redraw of everything draws it (the readouts wait for that). */
    Pixels drawNow (CVNSketch& layer, float scale = 1.0f)
    {
        const auto& b = layer.getDefinition().bounds;
        // The size is rounded up so that a fractional width or height doesn't cut off the last row
        // or column.
        return renderRaster ((int) std::ceil (b.getWidth() * scale), (int) std::ceil (b.getHeight() * scale), [&] (SkCanvas& c)
        {
            c.scale (scale, scale);
            // Set for this one draw and cleared after it, so what a test feeds next meets the
            // layer as it is between full redraws. Tests also use this call just to clear a
            // layer's redraw mark.
            layer.needsFullRedraw = true;
            layer.draw (&c, true);
            layer.needsFullRedraw = false;
        }, kRGBA_8888_SkColorType);
    }
}

// The table fixes the rounding rules together. Decimals shrink as the number grows: with 2 digits
// asked, -3.256 keeps two ("-3.26"), -12.34 keeps one ("-12.3") and 150 keeps none. A value that
// rounds to zero loses its sign, so -0.004 reads "0.00".
TEST (CVNFormatReadout, Texts)
{
    const struct
    {
        // Empty means no reading at all and gives the en dash; minus infinity is a reading and
        // gives "-Inf".
        std::optional<float> value;
        int digits;
        // Asks for a "+" on positive numbers. Zero, values rounding to zero and infinity stay
        // without one.
        bool plus;
        juce::String text;
    } cases[] {
        { -3.256f, 2, false, "-3.26" },
        { -12.34f, 2, false, "-12.3" },
        { 150.0f, 2, false, "150" },
        { -0.004f, 2, false, "0.00" },
        { std::nullopt, 2, false, enDash },
        { -inf, 2, false, "-Inf" },
        { inf, 1, true, "Inf" },
        { 2.25f, 1, true, "+2.3" },
        { 0.0f, 1, true, "0.0" },
        { -4.04f, 1, true, "-4.0" },
        { -0.04f, 1, true, "0.0" },
        { 1234.5f, 2, false, "1235" },  // two decimals lost above 10, three above 100: none left
        { 9.995f, 2, false, "10.00" }, // rounded after the decimals are chosen
        { 0.5f, 0, true, "+1" },       // halves away from zero
        { -0.5f, 0, false, "-1" },
    };
    // The message prints the raw value with four decimals, since the formatted text alone wouldn't
    // tell -0.04 from 0. The has_value test keeps an empty optional from being read.
    for (const auto& c : cases)
        EXPECT_EQ (formatReadout (c.value, c.digits, c.plus), c.text)
            << (c.value.has_value() ? juce::String (*c.value, 4) : juce::String ("none")) << " digits " << c.digits;
}

// The cap is the larger of 60 and minus the makeup: 65 with makeup 0 reads ">60.0", but with
// makeup -70 the cap is 70 and it reads "+65.0". Being slightly over isn't enough for the ">":
// 60.04 still reads "+60.0", while 60.2 is capped.
TEST (CVN0347GainDelta, CappedAtSixtyOrMinusTheMakeup)
{
    const auto& product = rsqa::product();
    CVN0347GainDelta delta (product, 5);
    const struct
    {
        float value, makeup;
        juce::String text;
    } cases[] {
        { 65.0f, 0.0f, ">60.0" }, { 65.0f, -70.0f, "+65.0" }, { 59.96f, 0.0f, "+60.0" }, { 60.04f, 0.0f, "+60.0" },
        { 60.2f, 0.0f, ">60.0" }, { -3.25f, 0.0f, "-3.3" },   { -inf, 0.0f, "-Inf" },    { 0.02f, 0.0f, "0.0" },
    };
    for (const auto& c : cases)
    {
        // One layer serves all cases, so each must set its own makeup. The -70 of the second case
        // would otherwise stay and 60.2 would read "+60.2".
        delta.setMakeup (c.makeup);
        delta.onMeterData (point (c.value));
        EXPECT_EQ (delta.text(), c.text) << c.value << " with makeup " << c.makeup;
    }
    // A reset forgets the value, so the text becomes the dash and not "0.0".
    delta.resetMeters();
    EXPECT_EQ (delta.text(), enDash);
}

// The widest numbers the box shows (a sign or ">" and every figure) keep clear of its left
// edge at 1x and 2x, and one that fits is drawn at its full size.
TEST (CVN0347GainDelta, TheWidestNumbersKeepClearOfTheBoxEdge)
{
    // The edges measured below depend on glyph widths, so the fonts must be in place before
    // anything is drawn.
    installTestFonts();
    const auto& product = rsqa::product();
    const struct
    {
        float value, makeup;
        const char* text;
    } cases[] { { 65.0f, 0.0f, ">60.0" }, { 59.96f, 0.0f, "+60.0" }, { -60.0f, 0.0f, "-60.0" }, { 14.8f, 0.0f, "+14.8" },
                { 20.0f, 0.0f, "+20.0" }, { -inf, 0.0f, "-Inf" },   { 0.0f, 0.0f, "0.0" } };
    for (const float scale : { 1.0f, 2.0f })
    {
        // Filled by the "0.0" case and checked after the loop, so that case has to stay in the
        // table.
        int fullHeight = 0;
        for (const auto& c : cases)
        {
            // A new layer for each case, so no value or makeup carries over from the one before.
            CVN0347GainDelta delta (product, 5);
            delta.setMakeup (c.makeup);
            delta.onMeterData (point (c.value));
            // Stops the test on a wrong text, as measuring the ink of another number would prove
            // nothing.
            ASSERT_EQ (delta.text(), c.text);
            const auto p = drawNow (delta, scale);
            // Start values beyond the picture, so the first inked pixel replaces them. With no ink
            // at all, bottom - top is negative and the height check fails for "0.0".
            int left = p.width, top = p.height, bottom = -1;
            // Pixels with alpha of 24 or less (out of 255) don't count, so a faint antialiased
            // fringe doesn't move the measured edge.
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x)
                    if (p.alpha (x, y) > 24)
                    {
                        left = std::min (left, x);
                        top = std::min (top, y);
                        bottom = std::max (bottom, y);
                    }
            // The margin is 2 units of the layer, so 2 picture pixels at 1x and 4 at 2x.
            EXPECT_GE ((float) left, 2.0f * scale) << c.text << " at " << scale << "x reaches the box's left edge";
            // This is last row minus first, one less than the rows covered: the check above 9 at
            // 1x needs at least 11 inked rows. It fails if the text were shrunk to fit when it had
            // no need to.
            if (std::string (c.text) == "0.0")
                fullHeight = bottom - top;
        }
        // "0.0" fits: drawn at the style's size, its figures about two thirds of 15 px tall.
        EXPECT_GT ((float) fullHeight, 9.0f * scale) << "at " << scale << "x";
    }
}

// Under the read-out selector that covers the display's left end, the widest read-outs
// ("-14.0" and "-Inf" with "LUFS", "-12.3" with "dB") stay in the part a user sees.
TEST (CVN0347NumericDisplay, TheWidestReadoutsKeepClearOfTheCoveredLeft)
{
    installTestFonts();
    const auto& product = rsqa::product();
    // Width in layer units hidden by the selector. Ink must start 2 units beyond it, at 9 picture
    // pixels at 1x and 18 at 2x.
    constexpr float covered = 7.0f;
    const struct
    {
        // Both the read-out to choose and the payload slot that feeds it: 0 shows dB, 1 LUFS and 2
        // LU.
        int readout;
        float value;
        const char* text;
    } cases[] { { 1, -14.04f, "-14.0" }, { 1, -inf, "-Inf" }, { 0, -12.34f, "-12.3" }, { 2, 18.4f, "18.4" } };
    for (const float scale : { 1.0f, 2.0f })
        for (const auto& c : cases)
        {
            CVN0347NumericDisplay display (product, 8);
            display.setCoveredLeft (covered);
            // Without a chosen read-out the display's text is empty, and the text check below
            // would fail.
            display.setReadout (c.readout, true);
            display.onMeterData (readouts ({ { c.readout, c.value } }));
            ASSERT_EQ (display.text(), c.text);
            const auto p = drawNow (display, scale);
            int left = p.width;
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x)
                    if (p.alpha (x, y) > 24)
                        left = std::min (left, x);
            EXPECT_GE ((float) left, (covered + 2.0f) * scale) << c.text << " at " << scale << "x runs under the selector";
        }
}

TEST (CVN0347NumericDisplay, ReadoutsAndUnits)
{
    const auto& product = rsqa::product();
    CVN0347NumericDisplay display (product, 8);
    EXPECT_EQ (display.text(), "") << "off until the panel chooses a read-out";

    display.setReadout (1, true);
    // Fills three slots at once so that the later switches of read-out have values waiting; only
    // slot 1 is shown now.
    display.onMeterData (readouts ({ { 0, -1.234f }, { 1, -inf }, { 2, 4.56f } }));
    EXPECT_EQ (display.text(), "-Inf");
    EXPECT_STREQ (display.unitText(), "LUFS");
    display.onMeterData (readouts ({ { 0, -1.234f }, { 1, -14.04f }, { 2, 4.56f } }));
    EXPECT_EQ (display.text(), "-14.0");

    // No new data comes between the switch and the check: the display keeps the whole payload and
    // takes 4.56 from it. This read-out shows one decimal, where read-out 0 below shows two
    // (-1.234 as "-1.23").
    display.setReadout (2, true);
    EXPECT_EQ (display.text(), "4.6");
    EXPECT_STREQ (display.unitText(), "LU");
    display.setReadout (0, true);
    EXPECT_EQ (display.text(), "-1.23");
    EXPECT_STREQ (display.unitText(), "dB");

    // A NaN or a short payload changes nothing.
    auto withNaN = readouts ({ { 0, std::numeric_limits<float>::quiet_NaN() } });
    display.onMeterData (withNaN);
    EXPECT_EQ (display.text(), "-1.23");
    // Two values in place of twelve. Slot 0 is among them, yet the payload is refused whole and
    // 5.0 isn't shown.
    display.onMeterData (floats ({ 5.0f, 5.0f }));
    EXPECT_EQ (display.text(), "-1.23");

    // A reset leaves the read-out chosen but without a value, hence the dash; switching it off
    // below empties the text altogether.
    display.resetMeters();
    EXPECT_EQ (display.text(), enDash);
    display.setReadout (0, false);
    EXPECT_EQ (display.text(), "");
}

// A layer is marked for drawing when its text changes, not when its value does. The steps depend
// on each other: every check for an unmarked layer needs the draw before it, which cleared the
// last mark.
TEST (RSQAReadouts, AnEqualValueRedrawsNothing)
{
    installTestFonts();
    const auto& product = rsqa::product();
    CVN0347GRDisplay gr (product, 2);
    CVN0347GainDelta delta (product, 5);
    CVN0347NumericDisplay display (product, 8);
    display.setReadout (0, true);
    // The casts to the base class give the list one element type, so the three different layers
    // can share a loop.
    for (CVNSketch* layer : { (CVNSketch*) &gr, (CVNSketch*) &delta, (CVNSketch*) &display })
    {
        EXPECT_TRUE (layer->options.meterReset) << "a click resets the meters";
        EXPECT_TRUE (layer->drawLayers[0].meterLayer);
    }
    EXPECT_EQ (gr.zOrder, 100);
    EXPECT_EQ (delta.zOrder, 10);
    EXPECT_EQ (display.zOrder, 100);

    const auto feed = [&] (float v)
    {
        gr.onMeterData (point (v));
        delta.onMeterData (point (v));
        // Slot 5 moves along with the shown slot 0, so the later check can change it alone: after
        // a feed of -3 it holds -2, then gets 7.
        display.onMeterData (readouts ({ { 0, v }, { 5, v + 1.0f } }));
    };
    // The pictures are thrown away; the draws are wanted for clearing redrawState.
    const auto clean = [&]
    {
        for (CVNSketch* layer : { (CVNSketch*) &gr, (CVNSketch*) &delta, (CVNSketch*) &display })
            drawNow (*layer);
    };

    feed (-3.0f);
    EXPECT_NE (gr.drawLayers[0].redrawState, 0u);
    clean();
    for (CVNSketch* layer : { (CVNSketch*) &gr, (CVNSketch*) &delta, (CVNSketch*) &display })
        EXPECT_EQ (layer->drawLayers[0].redrawState, 0u);

    feed (-3.0f);
    for (CVNSketch* layer : { (CVNSketch*) &gr, (CVNSketch*) &delta, (CVNSketch*) &display })
        EXPECT_EQ (layer->drawLayers[0].redrawState, 0u) << "an equal value: nothing to draw";
    // A read-out that is not shown changes, the shown one stays: nothing to draw either.
    display.onMeterData (readouts ({ { 0, -3.0f }, { 5, 7.0f } }));
    EXPECT_EQ (display.drawLayers[0].redrawState, 0u);

    feed (-4.0f);
    for (CVNSketch* layer : { (CVNSketch*) &gr, (CVNSketch*) &delta, (CVNSketch*) &display })
        EXPECT_EQ (layer->drawLayers[0].redrawState, 1u) << "marked, drawn with the next redraw of everything";
    clean();
    // A new value with the same text: nothing to draw.
    feed (-4.001f);
    for (CVNSketch* layer : { (CVNSketch*) &gr, (CVNSketch*) &delta, (CVNSketch*) &display })
        EXPECT_EQ (layer->drawLayers[0].redrawState, 0u) << "-4.00 either way";
    // The makeup moves the cap: drawn again only when the text changes with it.
    delta.onMeterData (point (65.0f));
    // Clears the mark left by the new 65, so that a mark seen below can only come from setMakeup.
    clean();
    delta.setMakeup (0.0f);
    EXPECT_EQ (delta.drawLayers[0].redrawState, 0u) << "the makeup it had";
    // Minus the makeup is 30 here, less than 60, so the cap and the text ">60.0" stay as they are.
    delta.setMakeup (-30.0f);
    EXPECT_EQ (delta.drawLayers[0].redrawState, 0u) << "still capped at 60";
    // The cap rises to 70, above the kept value of 65, so the text changes with no new meter data.
    delta.setMakeup (-70.0f);
    EXPECT_EQ (delta.drawLayers[0].redrawState, 1u) << "now +65.0";
    EXPECT_EQ (delta.text(), "+65.0");

    // Each shows its number: ink in both themes, kept as pictures to look at.
    for (bool dark : { false, true })
    {
        for (CVNSketch* layer : { (CVNSketch*) &gr, (CVNSketch*) &delta, (CVNSketch*) &display })
        {
            layer->setDarkMode (dark);
            const auto picture = drawNow (*layer, 2.0f);
            EXPECT_TRUE (inked (picture)) << layer->getDefinition().displayName;
            // The name holds the layer's identifier and the theme, so the six pictures don't
            // overwrite each other.
            savePicture (picture, std::string ("readout-") + layer->getDefinition().identifier + (dark ? "-dark" : "-light"),
                         dark ? 0xff25272c : 0xffe4dfd5);
        }
    }
}

//==============================================================================
namespace
{
    // A single click without a drag: the press position equals the current one, and the component
    // is both target and origin of the event.
    juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                                 juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false);
    }
}

TEST (CVN0347GRHistoryControls, LabelsAndTheirRowsOnRSQAsDefinitions)
{
    const auto& product = rsqa::product();
    CVN0347GRHistoryControls controls (product, 7);
    // The 7 passed to the constructor is ignored in favour of definition 0.
    EXPECT_EQ (controls.getId(), 0) << "on the history's definition whatever it is given";
    EXPECT_EQ (controls.zOrder, 1000);
    EXPECT_EQ (controls.stripHeight, 120.0f);

    // The first gap is 36 and the others 48, so the centres can't be worked out from one spacing.
    const float centres[] { 11.5f, 47.5f, 95.5f, 143.5f, 191.5f, 239.5f, 287.5f, 335.5f };
    // Label i stands for i times the division, and only even labels are compared: row 3 is label
    // 6, so 12 with a division of 2 and 30 with 5. Row 0 shows the unit in place of a zero.
    const char* tenDb[] { "dB", "4", "8", "12", "16", "20", "24", "28" };
    const char* twentyFiveDb[] { "dB", "10", "20", "30", "40", "50", "60", "70" };
    controls.setDivisions (2.0f);
    for (int row = 0; row < 8; ++row)
    {
        EXPECT_EQ (controls.labelText (2 * row), tenDb[row]);
        EXPECT_EQ (controls.labelCentre (2 * row), centres[row]);
    }
    controls.setDivisions (5.0f);
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ (controls.labelText (2 * row), twentyFiveDb[row]);

    // The strip: x 228 to 253, y 0 to 120 of the layer.
    const std::pair<SkPoint, bool> hits[] { { { 228, 0 }, true },   { { 253, 120 }, true }, { { 240, 60 }, true },
                                            { { 227.9f, 60 }, false }, { { 240, 120.1f }, false }, { { 100, 60 }, false } };
    // The strip's edges belong to it: (228, 0) and (253, 120) hit, while a tenth of a unit
    // outside, 227.9 or 120.1, misses.
    for (const auto& [p, inside] : hits)
        EXPECT_EQ (controls.hitTest (p), inside) << p.fX << ", " << p.fY;
}

TEST (CVN0347GRHistoryControls, APressOtherThanAPlainRightClickStepsTheRange)
{
    RunningRSQA rsqa (48000.0, 512, { { rsqa::GRMeterRange, 0.0f } });
    auto* parameter = rsqa.processor->getParameterPointer (rsqa::GRMeterRange);
    // The pointer is dereferenced below, so a null one must end the test here.
    ASSERT_NE (parameter, nullptr);
    juce::Component target;
    auto control = std::make_shared<juce::XQVSketchControl> (parameter, (unsigned) rsqa::GRMeterRange, &target);
    // A control of another parameter, there to be turned away by addSketchComponents.
    auto other = std::make_shared<juce::XQVSketchControl> (rsqa.processor->getParameterPointer (rsqa::Threshold), (unsigned) rsqa::Threshold,
                                                           &target);

    CVN0347GRHistoryControls controls (rsqa::product(), 0);
    std::vector<SketchParameterChange> changes;
    EXPECT_FALSE (controls.mouseEvent (2, mouseAt (target, { 240, 30 }), changes)) << "no control kept yet";
    controls.addSketchComponents ({ other, control });
    ASSERT_EQ (controls.controls.size(), 1u) << "only the range control";

    // Hands the parameter's value back to the control, then returns it as a plain number. Calling
    // it after each press keeps the control in step before the next one.
    const auto plain = [&]
    {
        control->parameterChanged (parameter->getValue()); // as the editor hands a control its parameter
        return rsqa::product().fromNormalisedRounded (rsqa::GRMeterRange, parameter->getValue());
    };
    using M = juce::ModifierKeys;
    EXPECT_FALSE (controls.mouseEvent (2, mouseAt (target, { 240, 30 }, M (M::rightButtonModifier)), changes));
    EXPECT_EQ (plain(), 0.0f) << "a plain right click is left to the host's menu";
    EXPECT_TRUE (controls.mouseEvent (2, mouseAt (target, { 240, 30 }, M (M::leftButtonModifier)), changes));
    EXPECT_EQ (plain(), 1.0f);
    // With Shift held, a right click is no longer plain and steps the range as a left click does.
    EXPECT_TRUE (controls.mouseEvent (2, mouseAt (target, { 240, 30 }, M (M::rightButtonModifier | M::shiftModifier)), changes));
    EXPECT_EQ (plain(), 2.0f);
    EXPECT_TRUE (changes.empty()) << "the control writes the parameter itself";
}

TEST (CVN0347GRHistoryControls, HoverFadesTheStripsLabelsOverThirtyFrames)
{
    installTestFonts();
    const auto& product = rsqa::product();
    juce::Component target;
    std::vector<SketchParameterChange> changes;

    // Before the first draw a hover switches at once.
    {
        CVN0347GRHistoryControls early (product, 0);
        early.setDivisions (2.0f);
        // The hover comes before the driver has drawn a frame, so there is no earlier look to fade
        // from and the first frame is at full highlight.
        early.mouseEvent (0, mouseAt (target, { 240, 30 }), changes);
        LayerDriver driver (early);
        driver.frame();
        EXPECT_EQ (early.fade, 1.0f);
    }

    CVN0347GRHistoryControls controls (product, 0);
    controls.setDivisions (2.0f);
    LayerDriver driver (controls);
    // This frame at rest has to come before the hover; without it the highlight would switch at
    // once, as in the block above.
    driver.frame();
    EXPECT_EQ (controls.fade, 0.0f);
    const auto before = driver.picture();
    const auto redrawsAtRest = driver.totalRedraws();
    driver.frame (5);
    EXPECT_EQ (driver.totalRedraws(), redrawsAtRest) << "nothing moves, nothing is drawn";

    EXPECT_TRUE (controls.mouseEvent (0, mouseAt (target, { 240, 30 }), changes));
    EXPECT_TRUE (controls.mouseEvent (0, mouseAt (target, { 241, 30 }), changes)) << "taken, nothing changes";
    // Each frame keeps k, about 0.846, of the distance to the target, so after n frames the fade
    // is 1 - k^n: about 0.15 after the first and 0.99 after the 28th.
    const auto k = std::exp (-1.0f / 6.0f);
    std::vector<float> fades;
    for (int i = 0; i < 40; ++i)
    {
        driver.frame();
        fades.push_back (controls.fade);
    }
    // Ends at 28 because the fade soon leaves the curve: it jumps to exactly 1, which the curve
    // never reaches.
    for (int n = 1; n <= 28; ++n)
        EXPECT_NEAR (fades[(size_t) n - 1], 1.0f - std::pow (k, (float) n), 1e-4f) << "frame " << n;
    // The + 1 turns an index into a frame count. If no fade equals 1, the result is 41 and the
    // upper limit fails.
    const auto arrived = std::find (fades.begin(), fades.end(), 1.0f) - fades.begin() + 1;
    EXPECT_GE (arrived, 30);
    EXPECT_LE (arrived, 31) << "then it snaps to the highlight";
    const auto after = driver.picture();

    // The top three labels (inside the strip) took the highlight, the others did not.
    const auto& d = controls.getDefinition();
    // Average red and blue of the ink in the 30 rightmost columns, 5 rows either side of the
    // label's centre. Dividing by the summed alpha makes the result independent of how much ink a
    // label has; no ink gives 0.
    const auto inkColour = [&] (const Pixels& p, float centre)
    {
        long r = 0, g = 0, b = 0, a = 0;
        for (int y = (int) centre - 5; y <= (int) centre + 5; ++y)
            for (int x = (int) d.bounds.getWidth() - 30; x < (int) d.bounds.getWidth(); ++x)
                r += p.red (x, y), g += p.green (x, y), b += p.blue (x, y), a += p.alpha (x, y);
        return std::array<double, 2> { a > 0 ? (double) r / (double) a : 0.0, a > 0 ? (double) b / (double) a : 0.0 };
    };
    // These centres, 11.5, 47.5 and 95.5, lie above the strip's end at 120. A full change moves
    // red from about 0.72 to 0.84 and blue from 0.81 to 0.26, so the limits of 0.05 and 0.3 leave
    // room for blended edges.
    for (int row : { 0, 1, 2 })
    {
        const auto was = inkColour (before, controls.labelCentre (2 * row)), now = inkColour (after, controls.labelCentre (2 * row));
        // From the text colour (0xb7c1cf) to the highlight (0xd53943).
        EXPECT_GT (now[0], was[0] + 0.05) << "row " << row << " redder";
        EXPECT_LT (now[1], was[1] - 0.3) << "row " << row << " less blue";
    }
    // Row 3, at 143.5, is the first label below the strip and row 7 the last of all.
    for (int row : { 3, 7 })
    {
        const auto was = inkColour (before, controls.labelCentre (2 * row)), now = inkColour (after, controls.labelCentre (2 * row));
        EXPECT_NEAR (now[0], was[0], 0.02) << "row " << row;
    }
    savePicture (after, "history-controls-hovered");

    // The pointer is now at x 100, left of the strip, so the fade runs back.
    EXPECT_TRUE (controls.mouseEvent (1, mouseAt (target, { 100, 30 }), changes));
    driver.frame (40);
    EXPECT_EQ (controls.fade, 0.0f);
    // The fade must land on exactly 0 and stop asking for draws; ten more frames may not add a
    // redraw.
    const auto settled = driver.totalRedraws();
    driver.frame (10);
    EXPECT_EQ (driver.totalRedraws(), settled) << "at rest again";
}
