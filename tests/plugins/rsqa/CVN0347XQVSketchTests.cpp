// RSQA's panel headless, as the sketch host drives it: its fourteen layers in drawing
// order, its subscriptions and what reaches each layer, and what each frame's update hands
// the layers from the parameters.

#include "RSQASketchRig.h"

#include "dsp/library/CVNAudioBuffer.h"
#include "plugins/rsqa/RSQAMeters.h"
#include "plugins/rsqa/RSQAParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>

using corvane::test::RSQASketchRig;
using namespace rsqa;

namespace
{
    std::vector<int32_t> ids (const XQVSketchAbstract& s)
    {
        std::vector<int32_t> v;
        for (const auto& l : s.getLayers())
            v.push_back (l->getId());
        return v;
    }

    float displayBottom (const CVNGRHistory& h)
    {
        return std::get<CVNRange<float>> (h.getOptions().at (CVNGRHistory::displayRange)).start;
    }
}

TEST (CVN0347XQVSketch, FourteenLayersInDrawingOrder)
{
    RSQASketchRig rig;
    auto& s = *rig.sketch;
    const std::vector<CVNSketch*> expected { s.vuMeter.get(),       s.levelMeter.get(),    s.sidechainIndicator.get(), s.makeupIndicator.get(),
                                             s.grHistory.get(),     s.softRuveCurve.get(), s.filterBackground.get(),   s.colorBars.get(),
                                             s.freqResp.get(),      s.gainDelta.get(),     s.filterControls.get(),     s.grDisplay.get(),
                                             s.numericDisplay.get(), s.historyControls.get() };
    ASSERT_EQ (s.getLayers().size(), 14u);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (s.getLayers()[i].get(), expected[i]) << i;
    EXPECT_EQ (ids (s), (std::vector<int32_t> { 6, 3, 3, 4, 0, 7, 9, 9, 9, 5, 9, 2, 8, 0 }));

    const std::vector<int32_t> z { 0, 0, 0, 0, 0, 0, 0, 0, 9, 10, 10, 100, 100, 1000 };
    for (size_t i = 0; i < z.size(); ++i)
        EXPECT_EQ (s.getLayers()[i]->zOrder, z[i]) << i;

    // The readouts' numbers are meters (hidden with the meters); the grid is not.
    for (CVNSketch* readout : std::initializer_list<CVNSketch*> { s.gainDelta.get(), s.grDisplay.get(), s.numericDisplay.get() })
        EXPECT_TRUE (readout->drawLayers[0].meterLayer);
    EXPECT_FALSE (s.filterBackground->drawLayers[0].meterLayer);
    EXPECT_FALSE (s.filterControls->drawLayers[0].meterLayer);
    // A click on a readout resets the meters; nowhere else.
    for (const auto& l : s.getLayers())
        EXPECT_EQ (l->options.meterReset, l.get() == s.gainDelta.get() || l.get() == s.grDisplay.get() || l.get() == s.numericDisplay.get())
            << l->getId();

    // Set-up: the markers in the margin, the makeup's in mean mode, the history 80 dB deep.
    EXPECT_EQ (s.sidechainIndicator->markerSize, 9.0f);
    EXPECT_EQ (s.makeupIndicator->markerSize, 9.0f);
    EXPECT_EQ (s.makeupIndicator->getMode(), CVNLevelIndicator::meanMode);
    EXPECT_EQ (s.sidechainIndicator->getMode(), CVNLevelIndicator::maximumMode);
    EXPECT_EQ (displayBottom (*s.grHistory), -80.0f);
    EXPECT_EQ (s.historyControls->divisions, 5.0f);
    EXPECT_EQ (std::get<float> (s.grHistory->getOptions().at (CVNGRHistory::historySeconds)), 4.0f);
    EXPECT_NEAR (s.levelMeter->lowColour[3], 0.3f, 1e-6f);
}

TEST (CVN0347XQVSketch, EveryMeterReachesItsLayer)
{
    // Without a hub nothing is subscribed and everything is built.
    {
        RSQASketchRig bare;
        EXPECT_EQ (bare.sketch->getLayers().size(), 14u);
        bare.frames (3);
    }

    MeterMessaging hub (10, 4);
    std::weak_ptr<CVNGRHistory> history;
    {
        RSQASketchRig rig (&hub);
        auto& s = *rig.sketch;
        history = s.grHistory;
        for (const auto& [meter, position] : { std::pair { 0u, 0 }, { 2u, 0 }, { 3u, 0 }, { 4u, 0 }, { 5u, 0 }, { 6u, 0 }, { 7u, 0 }, { 7u, 1 },
                                               { 8u, 0 }, { 9u, 0 } })
            EXPECT_TRUE (hub.hasStore ({ meter, position })) << meter << "/" << position;
        EXPECT_FALSE (hub.hasStore ({ 1u, 0 })) << "no layer takes meter 1";
        rig.frames (2);
        for (auto& l : s.getLayers())
            l->active = true;
        hub.setDisabled (false);

        // One payload on every key as the DSP pushes them.
        CVNAudioBuffer<double> sidechain (2, 512);
        CVNAudioBuffer<float> audio (2, 512);
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < 512; ++i)
            {
                sidechain.getChannel (c)[i] = 0.5 * std::sin (i * 0.13);
                audio.getChannel (c)[i] = 0.5f * (float) std::sin (i * 0.13);
            }
        hub.push (CompressorGainReductionMeter, 0, -6.0f);
        hub.push (HeldGainReductionMeter, 0, -7.5f);
        hub.push (SidechainMeter, 0, sidechain, 512);
        hub.push (GainDeltaMeter, 0, std::array<float, 2> { 4.0f, 512.0f });
        hub.push (MakeupDeltaMeter, 0, 2.5f);
        hub.push (VUMeter, 0, audio, 512);
        hub.push (SoftRuveMeter, 0, audio, 512);
        hub.push (SoftRuveMeter, 1, std::array<float, 2> { 0.5f, 0.4f });
        std::array<float, 12> readouts {};
        readouts.fill (-3.0f);
        hub.push (ReadoutMeter, 0, readouts);
        hub.push (SidechainSignalMeter, 0, audio, 512);
        hub.dispatch();

        EXPECT_EQ (s.grDisplay->value, -7.5f);
        EXPECT_EQ (s.gainDelta->value, 2.5f);
        EXPECT_EQ (s.numericDisplay->slots[0], -3.0f);
        EXPECT_GT (s.vuMeter->getQueued(), 0u);
        EXPECT_GT (s.softRuveCurve->getPointCount(), 0u);
        EXPECT_NEAR (s.levelMeter->targetLevel, 20.0f * std::log10 (0.5f), 0.05f) << "the sidechain's peak";
        rig.frames (1);
        EXPECT_NE (s.grHistory->history.size(), 0u);
    }
    // The listeners keep their layers until the hub lets go.
    EXPECT_FALSE (history.expired());
    hub.unsubscribeAll();
    EXPECT_TRUE (history.expired());
}

TEST (CVN0347XQVSketch, EachFrameHandsTheLayersWhatChanged)
{
    RSQASketchRig rig;
    auto& s = *rig.sketch;
    rig.frame();

    // Soft Ruve Readout: 0 to 2 show that read-out, the reserved values switch it off.
    for (const auto& [value, on, shown] : { std::tuple { 1, true, 1 }, { 2, true, 2 }, { 5, false, 2 }, { 11, false, 2 }, { 0, true, 0 } })
    {
        rig.set (SoftRuveReadout, (float) value);
        rig.frame();
        EXPECT_EQ (s.numericDisplay->isOn(), on) << value;
        EXPECT_EQ (s.numericDisplay->getReadout(), shown) << value;
    }

    // VU Meter Mode: LMTR, DRIVE, OUT and COMP; OUT reads against Ref Level less 3 dB.
    rig.set (VUMeterRefLevel, -18.0f);
    for (const auto& [mode, vu] : { std::pair { 0, 3 }, { 1, 1 }, { 2, 0 }, { 3, 2 } })
    {
        rig.set (VUMeterMode, (float) mode);
        rig.frame();
        EXPECT_EQ (s.vuMeter->getMode(), vu) << mode;
    }
    rig.set (VUMeterMode, 2.0f);
    rig.frame();
    EXPECT_EQ (s.vuMeter->getReferenceLevel(), -21.0f);
    rig.set (VUMeterRefLevel, -12.0f);
    rig.frame();
    EXPECT_EQ (s.vuMeter->getReferenceLevel(), -15.0f);
    rig.set (VUMeterMode, 3.0f);
    rig.frame();
    const auto comp = s.vuMeter->getReferenceLevel();
    rig.set (VUMeterRefLevel, -6.0f);
    rig.frame();
    EXPECT_EQ (s.vuMeter->getReferenceLevel(), comp) << "only the OUT scale follows the reference";

    // GR Meter Range 10, 15 and 25 dB: 2, 3 and 5 dB steps, 32, 48 and 80 dB deep.
    for (const auto& [choice, divisions] : { std::pair { 0, 2.0f }, { 1, 3.0f }, { 2, 5.0f }, { 0, 2.0f } })
    {
        rig.set (GRMeterRange, (float) choice);
        rig.frame();
        EXPECT_EQ (s.historyControls->divisions, divisions) << choice;
        EXPECT_EQ (displayBottom (*s.grHistory), -16.0f * divisions) << choice;
    }

    // The soft-clip plot is dimmed while neither saturation nor the limiter works.
    for (const auto& [saturation, limiter, dimmed] : { std::tuple { 0, 1, false }, { 0, 0, true }, { 1, 0, false }, { 1, 1, false } })
    {
        rig.set (SoftRuveSaturationOnOff, (float) saturation);
        rig.set (SoftRuveLimiterOnOff, (float) limiter);
        rig.frame();
        EXPECT_EQ (s.softRuveCurve->isEffectivelyDimmed(), dimmed) << saturation << limiter;
        EXPECT_EQ (s.softRuveCurve->saturation, saturation == 1);
    }

    // The gain delta learns the makeup gain.
    rig.set (MakeupGain, 7.5f);
    rig.frame();
    EXPECT_EQ (s.gainDelta->getMakeup(), 7.5f);

    // Nothing throws in a frame, whatever the values: every parameter at each end.
    for (const float end : { 0.0f, 1.0f })
    {
        for (unsigned i = 0; i < rig.product.numParameters(); ++i)
            rig.write (i, end);
        EXPECT_NO_THROW (rig.frames (3)) << end;
    }
}

TEST (CVN0347XQVSketch, AProductWithoutAPanelDefinitionFailsToBuildOnce)
{
    // The lookups happen at construction: a missing definition or parameter fails there.
    auto product = rsqa::product();
    auto definitions = *product.sketchDefinitions;
    definitions.at (3).hasParameter = false;
    product.sketchDefinitions = &definitions;
    const auto& layout = *product.editorLayout;
    EXPECT_THROW (CVN0347XQVSketch (product, { layout.openWidth, layout.height, false }, corvane::test::rsqaAudio(), nullptr),
                  std::runtime_error);
    definitions = *rsqa::product().sketchDefinitions;
    definitions.erase (9);
    EXPECT_THROW (CVN0347XQVSketch (product, { layout.openWidth, layout.height, false }, corvane::test::rsqaAudio(), nullptr),
                  std::out_of_range);
}

TEST (CVN0347XQVSketch, TheTraceStandsOutOverItsFillInBothThemes)
{
    for (const bool dark : { false, true })
    {
        RSQASketchRig rig;
        auto& s = *rig.sketch;
        s.setDarkMode (dark ? 1 : 0);
        rig.set (GRMeterRange, 0.0f); // 32 dB over 384 units: 12 units a dB
        rig.frame();
        auto& h = *s.grHistory;
        h.active = true;
        double now = 100.0;
        h.clock = [&now] { return now; };
        // A step from -4 dB (inside the controls' strip) to -20 dB (below it).
        for (int i = 0; i < 400; ++i)
        {
            now += 1.0 / 60.0;
            SharedMeterTypes::DataPoint<float> v;
            v.fill (i < 200 ? -4.0f : -20.0f);
            h.onMeterData (v);
            h.animate (1.0f / 60.0f);
        }
        const auto trace = RSQASketchRig::draw (h, 1);
        // Along a column, the trace's own pixels against the fill just above them.
        for (const int x : { 20, 240 })
        {
            int line = -1;
            for (int y = 0; y < trace.height && line < 0; ++y)
                if (trace.alpha (x, y) > 200)
                    line = y;
            ASSERT_GE (line, 4) << dark << " no trace in column " << x;
            const auto fillAlpha = trace.alpha (x, line - 4);
            EXPECT_LT (fillAlpha, 100) << dark << " column " << x << ": the fill is a tint under the trace";
        }
    }
}
