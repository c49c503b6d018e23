// RSQA Soft Ruve's panel, headless: its layers on their definitions in drawing order, what
// reaches them through the meter channel, what each parameter does to them per frame, a
// table the panel cannot be built on, and the read-out's meter-reset press.

#include "SoftRuveSketchRig.h"

#include "framework/core/XQVAudioParameter.h"
#include "framework/core/XQVAudioProcessor.h"
#include "framework/drawing/XQVSketchPublic.h"
#include "plugins/rsqa-soft-ruve/CVN0348DSP.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveMeters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

using corvane::test::SoftRuveSketchRig;
using corvane::test::softRuveAudio;
using corvane::test::softRuveHost;
using namespace rsqasoftruve;

namespace
{
    /** The layer as the list holds it: its type, id, z-order, flags. */
    struct LayerRow
    {
        // The row keeps a reference because a type_info cannot be copied; what typeid yields lives
        // until the program ends, so the reference stays good.
        const std::type_info& type;
        int id;
        int z;
        bool meterReset;
    };

    /** A block of a sine at the amplitude on every channel. */
    CVNAudioBuffer<float> tone (unsigned channels, unsigned n, float amplitude)
    {
        // The phase advances 0.13 radians a sample, about 48 samples a cycle, so a block of 512
        // holds more than ten cycles and comes close to the full amplitude. Every call starts
        // again at phase zero and fills all channels alike, so blocks pushed in a row do not join
        // smoothly.
        CVNAudioBuffer<float> block (channels, n);
        for (unsigned c = 0; c < channels; ++c)
            for (unsigned i = 0; i < n; ++i)
                block.channels[c][i] = amplitude * std::sin (0.13f * (float) i);
        return block;
    }

    // The pointer handed on is good only while the caller's vector lives. The tests here pass
    // temporaries, which die at the end of the calling statement.
    void pushValues (MeterMessaging& hub, unsigned meter, int position, const std::vector<float>& values)
    {
        hub.push (meter, position, values.data(), (unsigned) values.size());
    }
}

// Pins the layer list row by row. Four layers share the emphasis definition and five layers sit at
// z 0, so neither the id nor the z-order alone identifies a layer: its position in the list
// settles what is drawn first among equals.
TEST (CVN0348XQVSketch, LayersOnTheirDefinitionsInDrawingOrder)
{
    SoftRuveSketchRig rig;
    const auto& layers = rig.sketch->getLayers();
    const LayerRow expected[] = {
        { typeid (CVNVUMeter), CVN0348XQVSketch::sidebarId, 0, false },
        { typeid (CVN0347SoftRuveCurve), CVN0348XQVSketch::softRuveMeterId, 0, false },
        { typeid (CVN0347FilterBackground), CVN0348XQVSketch::emphasisFilterId, 0, false },
        { typeid (CVNColorBars), CVN0348XQVSketch::emphasisFilterId, 0, false },
        { typeid (CVNFreqResp), CVN0348XQVSketch::emphasisFilterId, 9, false },
        { typeid (CVN0347FilterControls), CVN0348XQVSketch::emphasisFilterId, 10, false },
        { typeid (CVN0347NumericDisplay), CVN0348XQVSketch::softRuveDisplayId, 100, true },
    };
    // This has to be an assertion that stops the test, since the loop below indexes the expected
    // table by the layer's position and a longer list would read past its end.
    ASSERT_EQ (layers.size(), std::size (expected));
    for (size_t i = 0; i < layers.size(); ++i)
    {
        // Going through a reference to the object lets typeid report the class of the layer
        // itself, not that of the pointer which holds it.
        const auto& layer = *layers[i];
        EXPECT_EQ (typeid (layer), expected[i].type) << i;
        EXPECT_EQ (layer.id, expected[i].id) << i;
        EXPECT_EQ (layer.zOrder, expected[i].z) << i;
        EXPECT_EQ (layer.options.meterReset, expected[i].meterReset) << i;
        // Addresses are compared, not contents: a layer must refer to the entry in the shared
        // table, and an equal copy of it would fail here.
        EXPECT_EQ (&layer.getDefinition(), &sketchDefinitions.at (expected[i].id)) << i;
    }
    EXPECT_TRUE (rig.sketch->shared.numericDisplay->drawLayers[0].meterLayer) << "the read-out hides with the meters";
    EXPECT_FALSE (rig.sketch->emphasis.filterBackground->drawLayers[0].meterLayer) << "the grid stays with the meters hidden";
    EXPECT_EQ (rig.sketch->shared.vuMeter->getLabelStyle().font, juce::XQVCustomEmbed);
    EXPECT_EQ (rig.sketch->shared.vuMeter->getCaptionStyle().size, 12.0f);
    EXPECT_EQ (rig.sketch->shared.vuMeter->getLabelStyle().size, 9.0f);
}

// Counts the shared owners of each layer to show how many listeners were registered. The base is
// two, and every listener that holds its layer adds one, so a count that is too high or too low
// reveals a listener made twice, missing, or holding nothing.
TEST (CVN0348XQVSketch, OnlyAHubGetsListenersAndEachHoldsItsLayer)
{
    // Without a hub the panel and its layer list are the only owners.
    {
        // The inner scope ends this rig before the one with a hub is built, so the two sets of
        // counts cannot mix.
        SoftRuveSketchRig rig;
        auto& s = rig.sketch->shared;
        EXPECT_EQ (s.vuMeter.use_count(), 2);
        EXPECT_EQ (s.numericDisplay.use_count(), 2);
        EXPECT_EQ (s.softRuveCurve.use_count(), 2);
        EXPECT_EQ (rig.sketch->emphasis.colorBars.use_count(), 2);
        EXPECT_NO_THROW (rig.frames (3)) << "every layer draws its rest state";
    }

    MeterMessaging hub (meterCount, 4);
    const auto audio = softRuveAudio (48000.0, 512, 2);
    // With a hub the counts rise from 2 to 3, and to 4 for the soft-clip plot, which listens at
    // two positions of the same meter.
    SoftRuveSketchRig rig (&hub, audio);
    auto& s = rig.sketch->shared;
    EXPECT_EQ (s.vuMeter.use_count(), 3);
    EXPECT_EQ (s.numericDisplay.use_count(), 3);
    EXPECT_EQ (s.softRuveCurve.use_count(), 4) << "the envelopes' and the peaks' listener";
    auto& bars = *rig.sketch->emphasis.colorBars;
    EXPECT_EQ (rig.sketch->emphasis.colorBars.use_count(), 3);
    hub.setDisabled (false);
    // The mode has to be set and drawn before anything is pushed: a change of VU mode empties the
    // meter's queue and puts its needle back to rest, so a later change would throw away the block
    // pushed below.
    rig.set (VUMeterMode, 2);
    rig.frame();

    // Each key carries what its layer reads, sized for the DSP's block.
    struct Key
    {
        unsigned meter;
        int position;
    };
    // A key is the meter together with a position. The two positions of SoftRuveMeter are the two
    // listeners counted above, while EmphasisMeter must have position 0 alone.
    for (const auto& k : { Key { EmphasisMeter, 0 }, Key { VUMeter, 0 }, Key { ReadoutMeter, 0 }, Key { SoftRuveMeter, 0 }, Key { SoftRuveMeter, 1 } })
        EXPECT_TRUE (hub.hasStore ({ k.meter, k.position })) << k.meter << "/" << k.position;
    EXPECT_FALSE (hub.hasStore ({ EmphasisMeter, 1 }));

    hub.push (VUMeter, 0, tone (2, 512, 0.5f), 512);
    // All twelve values are equal, so the expected text does not depend on which of them the
    // read-out picks.
    pushValues (hub, ReadoutMeter, 0, std::vector<float> (12, -4.5f));
    hub.push (SoftRuveMeter, 0, tone (2, 512, 0.25f), 512);
    pushValues (hub, SoftRuveMeter, 1, { 0.5f, 0.25f });
    // The spectrum analyses a whole window of the detector's signal.
    for (unsigned n = 0; n < bars.fftSize; n += 512)
    {
        // The dispatch in the first pass also delivers the four pushes above, which have none of
        // their own. The loop rounds up to whole blocks: an fftSize of 4096, for instance, would
        // take eight passes.
        hub.push (EmphasisMeter, 0, tone (2, 512, 0.5f), 512);
        hub.dispatch();
    }
    rig.frames (10);
    EXPECT_GT (bars.peak, 0.0f);
    EXPECT_GT (s.vuMeter->getNeedlePosition(), 0.05f);
    EXPECT_EQ (s.numericDisplay->text(), "-4.50");
    // The sum accepts either state of the plot, points present or fade redraws still to come,
    // because which of the two holds after ten frames is not what this test fixes.
    EXPECT_GT (s.softRuveCurve->getPointCount() + (unsigned) s.softRuveCurve->getFadeRedrawsLeft(), 0u);
    EXPECT_GT (s.softRuveCurve->getDisplayedInputPeak(), 0.0f);
}

// Runs without a hub, so whatever the layers show comes from the parameters alone. Each group sets
// values and draws a frame before it reads, because the frame is what carries a parameter into its
// layer.
TEST (CVN0348XQVSketch, ParametersIntoTheLayers)
{
    SoftRuveSketchRig rig;
    rig.frame();
    auto& s = rig.sketch->shared;

    // Read-outs 0 to 2 show, the reserved choices switch the display off.
    for (int r = 0; r < 12; ++r)
    {
        // All twelve choices are walked. The chosen read-out is compared only while the display is
        // on; what it holds for choices 3 to 11 is left open.
        rig.set (SoftRuveReadout, (float) r);
        rig.frame();
        EXPECT_EQ (s.numericDisplay->isOn(), r <= 2) << r;
        if (r <= 2)
        {
            EXPECT_EQ (s.numericDisplay->getReadout(), r);
        }
    }

    // VU Meter Mode: LMTR, DRIVE, OUT; the reference 3 dB under Ref Level, followed only in OUT.
    struct Mode
    {
        int choice, vuMode;
        const char* title;
    };
    // Set before the modes are walked, so that the last of them, OUT, picks it up: -18 less 3 dB
    // gives the -21 expected after the loop.
    rig.set (VUMeterRefLevel, -18.0f);
    // The parameter's choices 0, 1, 2 become the meter's own modes 3, 1, 0, so the choice cannot
    // be passed straight through. OUT must stay last, since the reference checks that follow the
    // loop rely on it.
    for (const auto& m : { Mode { 0, 3, "gr" }, Mode { 1, 1, "%" }, Mode { 2, 0, "vu" } })
    {
        rig.set (VUMeterMode, (float) m.choice);
        rig.frame();
        EXPECT_EQ (s.vuMeter->getMode(), m.vuMode) << m.choice;
        EXPECT_NE (s.vuMeter->getTitle().find (m.title), std::string::npos) << s.vuMeter->getTitle();
    }
    EXPECT_EQ (s.vuMeter->getReferenceLevel(), -21.0f);
    rig.set (VUMeterRefLevel, -12.0f);
    rig.frame();
    EXPECT_EQ (s.vuMeter->getReferenceLevel(), -15.0f);
    rig.set (VUMeterMode, 1);
    rig.frame();
    // The value DRIVE holds is taken as found rather than fixed. What matters is that it stays put
    // when Ref Level moves to -6, and that OUT then shows -6 - 3 = -9 although the level changed
    // while another mode was on.
    const auto driveReference = s.vuMeter->getReferenceLevel();
    rig.set (VUMeterRefLevel, -6.0f);
    rig.frame();
    EXPECT_EQ (s.vuMeter->getReferenceLevel(), driveReference) << "DRIVE reads no reference";
    rig.set (VUMeterMode, 2);
    rig.frame();
    EXPECT_EQ (s.vuMeter->getReferenceLevel(), -9.0f) << "back in OUT, the reference of the level set meanwhile";

    // The soft-clip plot: dimmed only while neither saturation nor the limiter works.
    struct Dim
    {
        float saturation, limiter;
        bool dimmed;
    };
    // The first row comes back at the end to show that dimming returns once both switches are off
    // again.
    for (const auto& d : { Dim { 0, 0, true }, Dim { 1, 0, false }, Dim { 0, 1, false }, Dim { 1, 1, false }, Dim { 0, 0, true } })
    {
        rig.set (SoftRuveSaturationOnOff, d.saturation);
        rig.set (SoftRuveLimiterOnOff, d.limiter);
        rig.frame();
        EXPECT_EQ (s.softRuveCurve->isEffectivelyDimmed(), d.dimmed) << d.saturation << " " << d.limiter;
        // The saturation flag follows its own switch and not the dimming: with only the limiter on
        // the plot is undimmed, yet this flag must be false.
        EXPECT_EQ (s.softRuveCurve->saturation, d.saturation == 1.0f);
    }
}

// Changing the mode has to drop both the blocks still waiting and the needle's deflection, or
// levels measured for one mode would be shown on the scale of another.
TEST (CVN0348XQVSketch, ANewVUModeStartsFromRest)
{
    MeterMessaging hub (meterCount, 4);
    SoftRuveSketchRig rig (&hub);
    hub.setDisabled (false);
    auto& vu = *rig.sketch->shared.vuMeter;
    rig.set (VUMeterMode, 2);
    rig.frame();
    // Each block is delivered and drawn by itself, which gives the needle twenty frames in which
    // to rise.
    for (int i = 0; i < 20; ++i)
    {
        hub.push (VUMeter, 0, tone (2, 512, 0.7f), 512);
        hub.dispatch();
        rig.frame();
    }
    // Without a needle that has really moved, the zero expected after the switch would prove
    // nothing.
    ASSERT_GT (vu.getNeedlePosition(), 0.1f);
    rig.set (VUMeterMode, 1);
    rig.frame();
    EXPECT_EQ (vu.getQueued(), 0u);
    // An exact zero after a single frame means the needle was put back, not left to fall at its
    // usual pace.
    EXPECT_EQ (vu.getNeedlePosition(), 0.0f);
}

// The reset acts on the change of the parameter from 0 to 1, so the test follows four states in
// turn: filled, pressed, released and filled again.
TEST (CVN0348XQVSketch, AMeterResetEmptiesTheReadout)
{
    MeterMessaging hub (meterCount, 4);
    SoftRuveSketchRig rig (&hub);
    hub.setDisabled (false);
    auto& display = *rig.sketch->shared.numericDisplay;
    rig.frame();
    pushValues (hub, ReadoutMeter, 0, std::vector<float> (12, -2.0f));
    hub.dispatch();
    rig.frame();
    // Stops here if the value never arrived, because a display that was empty from the start would
    // pass the reset checks as well.
    ASSERT_EQ (display.text(), "-2.00");

    // The press's rise resets; its release does not, and new data shows again.
    rig.set (ResetMeters, 1);
    rig.frame();
    // The text of an empty display, spelled as UTF-8 bytes so that it does not depend on the
    // encoding the source is read in.
    EXPECT_EQ (display.text(), juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x93")));
    rig.set (ResetMeters, 0);
    rig.frame();
    EXPECT_EQ (display.text(), juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x93")));
    // A different value from the first one, so the old text coming back could not be mistaken for
    // new data.
    pushValues (hub, ReadoutMeter, 0, std::vector<float> (12, -1.0f));
    hub.dispatch();
    rig.frame();
    EXPECT_EQ (display.text(), "-1.00");
}

// Checks the fixed frequency axis first, then the dB span, then which changes make the response be
// worked out again. The later parts build on the state left by the earlier ones, so their order
// matters.
TEST (CVN0348XQVSketch, TheEmphasisDisplaySpansAndItsResponse)
{
    SoftRuveSketchRig rig;
    auto& e = rig.sketch->emphasis;
    // The axis covers about 4.2 decades (79621 / 5.0238 is close to 15849, or 10 to the power 4.2)
    // in 274 points. Its upper end stays just below 80000 Hz, half the display's sample rate.
    EXPECT_NEAR (e.displayRange.start, 5.0238f, 1e-3f);
    EXPECT_NEAR (e.displayRange.end, 79621.46f, 0.5f);
    EXPECT_EQ (e.displaySampleRate, 160000.0f);
    EXPECT_EQ (e.freqResp->getNumPoints(), 274u);
    rig.frame();

    // Emphasis Scale: the dB span of the curve, the grid and the handles.
    for (const auto& [choice, span] : { std::pair { 1, 15.0f }, { 2, 7.5f }, { 0, 30.0f }, { 2, 7.5f } })
    {
        // No choice follows itself in the list, so each pass is a real change, and 7.5 dB is
        // reached both from 15 and from 30. The curve's range is symmetric, from -span to +span.
        rig.set (EmphasisScale, (float) choice);
        rig.frame();
        EXPECT_EQ (e.freqResp->getRange().end, span) << choice;
        EXPECT_EQ (e.freqResp->getRange().start, -span) << choice;
        EXPECT_EQ (e.filterBackground->getSpan(), span) << choice;
        EXPECT_EQ (e.filterControls->getSpan(), span) << choice;
    }

    // What works the response out again, and what does not.
    struct Step
    {
        const char* what;
        std::function<void()> change;
        bool recomputed;
    };
    // The steps run in this order on one panel and each starts from what the last one left. The
    // pane step that also sets Adv Page still expects one update: two changes before a frame are
    // answered by a single recomputation.
    const Step steps[] = {
        { "a frame without change", [] {}, false },
        { "Adv Page alone", [&] { rig.set (AdvPage, 1); }, false },
        { "Adv Page back", [&] { rig.set (AdvPage, 0); }, false },
        { "the pane opened", [&] { rig.sketch->advancedPaneChanged(); }, true },
        { "the pane closed on page 1", [&] { rig.set (AdvPage, 1); rig.sketch->advancedPaneChanged(); }, true },
        { "Emphasis Trim (a handle, not the response)", [&] { rig.set (EmphasisTrim, 3); }, false },
        { "Emphasis Filter On/Off", [&] { rig.set (EmphasisFilterOnOff, 0); }, false },
    };
    for (const auto& step : steps)
    {
        // Only the growth of the counter is compared, so updates from earlier steps do not matter.
        // The second frame shows that a change is used up by the first and does not trigger
        // another update.
        const auto before = e.responseUpdates;
        step.change();
        rig.frame();
        EXPECT_EQ (e.responseUpdates - before, step.recomputed ? 1u : 0u) << step.what;
        rig.frame();
        EXPECT_EQ (e.responseUpdates - before, step.recomputed ? 1u : 0u) << step.what << ": once";
    }
    for (const auto index : e.filterParameters)
    {
        const auto before = e.responseUpdates;
        // A normalised 0.3 must differ from what the parameter holds, otherwise there would be no
        // change to answer. Two frames and a growth of exactly one show both that the update comes
        // and that it is not repeated.
        rig.set ((unsigned) index, rig.product.fromNormalised ((unsigned) index, 0.3f));
        rig.frames (2);
        EXPECT_EQ (e.responseUpdates - before, 1u) << index;
    }
    EXPECT_EQ (e.filterParameters, (std::vector<int32_t> { 18, 21, 19, 22, 20, 23, 17, 24 }));

    // The value map: every handle's parameter the product has, never handle 5's 41.
    auto mapped = e.filterControls->mappedParameters();
    // Sorted first because the order in which the handles enter the map is not under test.
    std::sort (mapped.begin(), mapped.end());
    EXPECT_EQ (mapped, (std::vector<int32_t> { 17, 18, 19, 20, 21, 22, 23, 24, 25 }));
    // Index 41 lies past the product's forty parameters, so storing to it has to be refused and
    // must not add an entry.
    EXPECT_FALSE (e.filterControls->storeValue (41, 1.0f));
    // The 3 set in the steps above is still there after the loop over the filter parameters, which
    // does not include the trim.
    EXPECT_EQ (e.filterControls->valueOf (EmphasisTrim), 3.0f);
}

TEST (CVN0348XQVSketch, TheNarrowEmphasisPeaksAtItsCutoffs)
{
    // Both bands at their steepest with +12 dB of resonance at 200 Hz and 5 kHz, on the
    // finest scale.
    SoftRuveSketchRig rig;
    rig.set (EmphasisSlopeLow, -100);
    rig.set (EmphasisSlopeHigh, -100);
    rig.set (EmphasisResonanceLow, 12);
    rig.set (EmphasisResonanceHigh, 12);
    rig.set (EmphasisFreqLow, 200);
    rig.set (EmphasisFreqHigh, 5000);
    rig.set (EmphasisTilt, 0);
    rig.set (EmphasisScale, 2);
    // The curve's points are read only after this frame, which brings the eight settings above
    // into the response.
    rig.frame();
    auto& e = rig.sketch->emphasis;
    const auto* ys = e.freqResp->getYs();
    const auto* f = e.freqResp->getFrequencies();
    const auto n = e.freqResp->getNumPoints();
    // Each search starts at the end of the axis that lies in its own half. Starting highPeak at 0
    // would compare the upper band with a point of the lower one, and could leave the result
    // there.
    unsigned lowPeak = 0, highPeak = n - 1;
    for (unsigned i = 0; i < n; ++i)
    {
        // Screen y grows downwards, so the smallest y is the highest level. The split at 1000 Hz
        // is the geometric mean of the two cutoffs, the square root of 200 times 5000, and so lies
        // equally far from both on a logarithmic axis.
        if (f[i] < 1000.0f && ys[i] < ys[lowPeak])
            lowPeak = i;
        if (f[i] >= 1000.0f && ys[i] < ys[highPeak])
            highPeak = i;
    }
    // Each band's resonance lifts the curve within an octave of its own cutoff.
    EXPECT_NEAR (std::log2 (f[lowPeak] / 200.0f), 0.0f, 1.0f) << f[lowPeak];
    // One octave either way allows 2500 to 10000 Hz here, and 100 to 400 Hz for the low band.
    EXPECT_NEAR (std::log2 (f[highPeak] / 5000.0f), 0.0f, 1.0f) << f[highPeak];
    EXPECT_LT (ys[lowPeak], e.filterBackground->yOf (0.0f)) << "above 0 dB";
    // The spectrum fills only what lies under the curve.
    EXPECT_FALSE (e.colorBars->getClipPath().isEmpty());
    // The point's index serves as its x coordinate. A spot far below the peak must lie inside the
    // clip, and one 4 units above the peak outside it, so the path follows the curve and not
    // merely the display's rectangle.
    EXPECT_TRUE (e.colorBars->getClipPath().contains ((float) lowPeak, 239.0f));
    EXPECT_FALSE (e.colorBars->getClipPath().contains ((float) lowPeak, ys[lowPeak] - 4.0f));
}

// Colours are sampled in the light theme first and compared after the switch, so the test needs no
// expected colours of its own.
TEST (CVN0348XQVSketch, TheThemeDarkensAllButTheSidebarAndLeavesTheSpectrumAlone)
{
    SoftRuveSketchRig rig;
    auto& s = *rig.sketch;
    rig.frame();
    std::vector<CVNSketchColour> light;
    for (const float x : { 0.0f, 0.3f, 0.7f, 1.0f })
        light.push_back (s.emphasis.colorBars->colourFor (x));

    s.setDarkMode (1);
    rig.frame();
    for (const auto& layer : s.getLayers())
        EXPECT_EQ (layer->dark, layer.get() != s.shared.vuMeter.get()) << typeid (*layer).name();
    size_t k = 0;
    for (const float x : { 0.0f, 0.3f, 0.7f, 1.0f })
    {
        // The positions repeat the earlier list in the same order, and k ties each to its light
        // sample. All four components must match exactly.
        const auto dark = s.emphasis.colorBars->colourFor (x);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ (dark[c], light[k][c]) << x << " " << c << ": the same 1.18 and 0.94 in both themes";
        ++k;
    }
    s.setDarkMode (0);
    // No frame is drawn after the switch back, so the flag has to fall within setDarkMode itself.
    for (const auto& layer : s.getLayers())
        EXPECT_FALSE (layer->dark);
}

TEST (CVN0348XQVSketch, AHandleTableWithoutAResponseHandleFailsTheBuild)
{
    for (const int missing : { 0, 1, 2 })
    {
        // The table is copied and the product descriptor is taken by value, so the shared ones
        // stay whole for other tests. The copy has to outlive the panel, as the descriptor only
        // points to it.
        auto handles = filterHandleParameters;
        handles.erase (missing);
        auto broken = product();
        broken.filterHandleParameters = &handles;
        // No frame is drawn, so the exception must come from the constructor: a missing handle
        // stops the build rather than surfacing later during drawing.
        EXPECT_THROW (CVN0348XQVSketch (broken, softRuveHost(), softRuveAudio(), nullptr), std::out_of_range) << missing;
    }
}

TEST (CVN0348XQVSketch, ATableWithoutOneOfItsDefinitionsFailsTheBuild)
{
    for (const int missing : { 0, 1, 2, 3 })
    {
        // As with the handles, one entry is taken from a local copy per pass, which shows that
        // each of the four definitions is needed on its own.
        auto definitions = sketchDefinitions;
        definitions.erase (missing);
        auto broken = product();
        broken.sketchDefinitions = &definitions;
        EXPECT_THROW (CVN0348XQVSketch (broken, softRuveHost(), softRuveAudio(), nullptr), std::out_of_range) << missing;
    }
}

namespace
{
    /** What the host heard of one parameter: values sent and gestures. */
    struct HostRecorder final : juce::AudioProcessorParameter::Listener
    {
        // The parameter keeps this object's address until the destructor takes it back, so the
        // recorder must go before the parameter does. In the test below it is declared after the
        // processor and is therefore destroyed first.
        explicit HostRecorder (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
        ~HostRecorder() override { parameter.removeListener (this); }
        void parameterValueChanged (int, float v) override { values.push_back (v); }
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

        juce::AudioProcessorParameter& parameter;
        std::vector<float> values;
        int begins = 0, ends = 0;
    };

    std::unique_ptr<juce::XQVAudioProcessor> makeSoftRuve()
    {
        return std::make_unique<juce::XQVAudioProcessor> (product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
        {
            return std::make_shared<CVN0348DSP> (c, os);
        });
    }

    juce::MouseEvent pressAt (juce::Component& c, juce::Point<float> at, int mods)
    {
        // The event is its own origin: the same component and position serve for the press and the
        // event, with a single click and no drag. Buttons and keys come only from mods, so a
        // release is made by passing 0.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys (mods), 0.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, &c, &c, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false);
    }
}

// Drives the hosted panel through mouseToSketch, where this test uses 2 for a press, 3 for a
// release and 1 for a move while held, and records what the host hears of Reset Meters. The
// recorder's list grows through the whole test, so each expected size includes everything before
// it.
TEST (CVN0348XQVSketch, APressOnTheReadoutPulsesResetMetersAndNowhereElse)
{
    auto processor = makeSoftRuve();
    juce::XQVSketchPublic host (*processor, false);
    host.setAdvancedPane (true);
    host.updateSketch (softRuveAudio(), {});
    // Stops the test if another panel was built, since every step after this one works through the
    // sketch.
    ASSERT_NE (dynamic_cast<CVN0348XQVSketch*> (host.getSketch()), nullptr);
    host.getSketch()->advancedPaneOpen = true;

    auto& reset = *processor->getParameterPointer (ResetMeters);
    HostRecorder recorder (reset);
    // Positions come from the definitions table, so the presses follow the layout if its bounds
    // change.
    const auto centre = [] (int id) { return sketchDefinitions.at (id).bounds.getCentre(); };
    constexpr int left = juce::ModifierKeys::leftButtonModifier;

    // A press and its release, then a press that leaves the read-out while held.
    const auto readout = centre (CVN0348XQVSketch::softRuveDisplayId);
    EXPECT_TRUE (host.mouseToSketch (2, pressAt (host, readout, left)));
    EXPECT_EQ (reset.getValue(), 1.0f);
    EXPECT_TRUE (host.mouseToSketch (3, pressAt (host, readout, 0)));
    EXPECT_EQ (reset.getValue(), 0.0f);
    EXPECT_TRUE (host.mouseToSketch (2, pressAt (host, readout, left)));
    // Moving off the read-out while the button is held must end the pulse by itself; no release is
    // sent, and the value still has to drop to 0.
    host.mouseToSketch (1, pressAt (host, { 10, 300 }, left));
    EXPECT_EQ (reset.getValue(), 0.0f);
    EXPECT_EQ (recorder.values, (std::vector<float> { 1.0f, 0.0f, 1.0f, 0.0f }));
    EXPECT_EQ (recorder.begins, 0) << "a momentary press, no edit";
    EXPECT_EQ (recorder.ends, 0);

    // A plain right press is the host's menu; with a modifier it resets too.
    EXPECT_FALSE (host.mouseToSketch (2, pressAt (host, readout, juce::ModifierKeys::rightButtonModifier)));
    // Still four values: the refused right press sent nothing. The press with shift and its
    // release then add two, making six.
    EXPECT_EQ (recorder.values.size(), 4u);
    EXPECT_TRUE (host.mouseToSketch (2, pressAt (host, readout, juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::shiftModifier)));
    host.mouseToSketch (3, pressAt (host, readout, 0));
    EXPECT_EQ (recorder.values.size(), 6u);

    // The VU meter, the soft-clip plot and the emphasis display take no press that resets
    // anything (a press and release on the display, between its handles, moves nothing).
    for (const auto at : { centre (CVN0348XQVSketch::sidebarId), juce::Point<float> (290, 120), centre (CVN0348XQVSketch::emphasisFilterId) })
    {
        host.mouseToSketch (2, pressAt (host, at, left));
        host.mouseToSketch (3, pressAt (host, at, 0));
    }
    EXPECT_EQ (recorder.values.size(), 6u);
    // Looks at every other parameter for side effects: none may have left its default after all
    // the presses above.
    for (auto* p : processor->getParameters())
    {
        if (p != &reset)
        {
            EXPECT_EQ (p->getValue(), p->getDefaultValue()) << p->getName (64);
        }
    }
}
