/*
 * Builds a sketch from RSQA's real meter layers and puts it into the real processor by way of a
 * product copy whose createSketch points at it. The constructor makes the layers, adds them,
 * styles them as the panel does and, if it is given a meter hub, subscribes them; from then on the
 * meters drive the layers directly, while update carries parameter values into them frame by
 * frame. The history's range and its controls' divisions are one shared setting and change
 * together in setHistoryRange. makeProcessor ties it together: layout first, then parameter
 * values, then preparation.
 */
#pragma once

// A sketch of our own in RSQA's real editor, before RSQA's panel exists: the panel's meter
// layers (history and its controls, the numbers, VU meter, sidechain meter and indicators,
// soft-clip plot) on their definitions, subscribed to the DSP's meters as the panel subscribes them,
// with the panel's per-frame transfer of the parameters they follow; a dark screen behind
// the gain-reduction history. A further layer is one line in the constructor (the layer
// and its subscription) and, when it follows a parameter, one in update. Used by the
// editor's layer pictures, the benchmarks and nothing else.

#include "framework/core/XQVAudioParameter.h"
#include "framework/core/XQVAudioProcessor.h"
#include "framework/drawing/CVNSketch.h"
#include "framework/drawing/MeterMessaging.h"
#include "framework/drawing/SharedMeterTypes.h"
#include "framework/drawing/XQSketchAudioParams.h"
#include "framework/drawing/XQVSketchAbstract.h"
#include "plugins/rsqa/CVN0347DSP.h"
#include "plugins/rsqa/CVN0347GRDisplay.h"
#include "plugins/rsqa/CVN0347GRHistoryControls.h"
#include "plugins/rsqa/CVN0347GainDelta.h"
#include "plugins/rsqa/CVN0347NumericDisplay.h"
#include "plugins/rsqa/CVN0347SoftRuveCurve.h"
#include "plugins/rsqa/CVNGRHistory.h"
#include "plugins/rsqa/CVNLevelIndicator.h"
#include "plugins/rsqa/CVNVUMeter.h"
#include "plugins/rsqa/LevelMeterWithIndicator.h"
#include "plugins/rsqa/RSQAMeters.h"
#include "plugins/rsqa/RSQAParameters.h"
#include "plugins/rsqa/RSQAProduct.h"
#include "../../support/ToneStepFeeder.h"

#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkImageFilter.h"
#include "platform/skia/SkRRect.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

namespace corvane::test::rsqasketch
{
    /** The dark screen the history is drawn on (the panel's artwork leaves the area open). */
    class HistoryScreen final : public CVNSketch
    {
    public:
        // Takes definition 0, the one the history also uses, so both cover the same rectangle. The
        // draw function holds this, so the layer has to stay at its address once it is built; it
        // is made with make_shared and handled by pointer.
        explicit HistoryScreen (const juce::XQVProduct& p) : CVNSketch (p, 0, {})
        {
            zOrder = -100;
            defineSkiaDrawLayer ([this] (SkCanvas* c) { paint (c); });
        }

    private:
        void paint (SkCanvas* c)
        {
            // A draw call may come without a canvas; there is nothing to paint then.
            if (c == nullptr)
                return;
            const auto& b = definition->bounds;
            SkPaint fill;
            fill.setAntiAlias (true);
            fill.setColor (dark ? 0xff17181c : 0xff2a2c33);
            // Inset by 4 on each side: a definition 300 wide gives a screen 292 wide, starting at
            // x = 4.
            c->drawRRect (SkRRect::MakeRectXY (SkRect::MakeXYWH (4, 4, b.getWidth() - 8, b.getHeight() - 8), 6, 6), fill);
            // The controls strip's floor.
            const auto strip = product.sketchDefinitions->at (1).bounds.getHeight();
            // The strip's height comes from definition 1, as in composeHistoryTrace, so this line
            // and the edge between the sharp and the blurred trace stay at the same height.
            // Centred half a unit above that edge, the stroke of width 1 covers exactly the
            // strip's last row at scale 1.
            SkPaint line;
            line.setAntiAlias (true);
            line.setStyle (SkPaint::kStroke_Style);
            line.setStrokeWidth (1);
            line.setColor (0x22ffffff);
            c->drawLine (4, strip - 0.5f, b.getWidth() - 4, strip - 0.5f, line);
        }
    };

    /** The options RSQA's panel gives the gain-reduction history. */
    inline CVNGRHistory::OptionMap panelHistoryOptions()
    {
        // With autoRange off the range stays where it is put, so setHistoryRange has to supply it.
        // That call passes displayRange alone and counts on the options given here staying in
        // force.
        return { { CVNGRHistory::lineWidth, 2.0f },
                 { CVNGRHistory::historySeconds, 4.0f },
                 { CVNGRHistory::autoRange, false },
                 { CVNGRHistory::timeAxis, false },
                 { CVNGRHistory::dbScale, false },
                 { CVNGRHistory::fillBaseline, CVNGRHistory::FillBaseline::none },
                 { CVNGRHistory::insetTopByHalfLine, CVNGRHistory::TopInsetMode::halfLine } };
    }

    // Owns the layers and the link between the parameters and them. The layers are public, so that
    // code holding the sketch can reach a single one.
    class RSQATestSketch final : public XQVSketchAbstract
    {
    public:
        // The hub may be null: the sketch is then complete and follows the parameters, but
        // receives no meter data.
        RSQATestSketch (const juce::XQVProduct& p, const XQSketchHostParams& host, const XQSketchAudioParams& audio, MeterMessaging* hub)
            : XQVSketchAbstract (p, host)
        {
            // The range given here is only a start; setHistoryRange (5) further down widens it to
            // -80 to 0.
            history = std::make_shared<CVNGRHistory> (p, 0, false, CVNRange<float> { -32.0f, 0.0f });
            history->setOptions (panelHistoryOptions());
            historyControls = std::make_shared<CVN0347GRHistoryControls> (p, 0);
            grDisplay = std::make_shared<CVN0347GRDisplay> (p, 2);
            gainDelta = std::make_shared<CVN0347GainDelta> (p, 5);
            numericDisplay = std::make_shared<CVN0347NumericDisplay> (p, 8);

            vuMeter = std::make_shared<CVNVUMeter> (p, 6, audio);
            sidechainMeter = std::make_shared<CVNLevelMeter> (p, 3);
            sidechainIndicator = std::make_shared<CVNLevelIndicator> (p, 3, audio, 0.0f);
            makeupIndicator = std::make_shared<CVNLevelIndicator> (p, 4, audio, 0.0f);
            softRuveCurve = std::make_shared<CVN0347SoftRuveCurve> (p, 7, audio);
            // Built over the same two layer objects that are added to the sketch below, so the one
            // sidechain subscription reaches what is drawn.
            sidechain = std::make_unique<LevelMeterWithIndicator> (sidechainMeter, sidechainIndicator);

            for (const auto& layer : std::initializer_list<std::shared_ptr<CVNSketch>> {
                     std::make_shared<HistoryScreen> (p), vuMeter, sidechainMeter, sidechainIndicator, makeupIndicator, gainDelta, grDisplay,
                     history, historyControls, numericDisplay, softRuveCurve })
                addLayer (layer);
            // These steps reach into finished layers: composeHistoryTrace replaces a member of the
            // history's second draw layer, which must exist by then.
            setUpAsThePanel();
            composeHistoryTrace();
            // Five divisions match GRMeterRange at 2; the range stays so until update sees that
            // parameter marked changed.
            setHistoryRange (5.0f);

            if (hub == nullptr)
                return;
            using namespace SharedMeterTypes;
            using Readout = CVN0347ValueReadout;
            // onMeterData is named through the base class CVN0347ValueReadout, so the layer's
            // pointer is converted to that base to match it. The same holds for grDisplay.
            hub->subscribeMember<DataPoint<float>> (rsqa::MakeupDeltaMeter, &Readout::onMeterData, std::shared_ptr<Readout> (gainDelta));
            hub->subscribeMember<DataPoint<float>> (rsqa::HeldGainReductionMeter, &Readout::onMeterData, std::shared_ptr<Readout> (grDisplay));
            hub->subscribeMember<DataPoint<float>> (rsqa::CompressorGainReductionMeter, &CVNGRHistory::onMeterData, history);
            hub->subscribeMember<DataArray<float>> (rsqa::ReadoutMeter, &CVN0347NumericDisplay::onMeterData, numericDisplay, 12u);
            const auto block = audio.dspBlockSize;
            // This callback keeps a bare pointer, unlike the others, which hold their layer
            // through a shared pointer. The sketch owns the object, so it has to outlive any
            // dispatch that can still reach this subscription.
            auto* record = sidechain.get();
            hub->subscribe<CVNAudioBufferMeter<double>> (rsqa::SidechainMeter, 0, [record] (const MeterData& d) { record->onMeterData (d); },
                                                         audio.numInputChannels, block);
            hub->subscribe<DataArray<float>> (rsqa::GainDeltaMeter, 0, [m = makeupIndicator] (const MeterData& d) { m->onMeterData (d); }, 2u);
            hub->subscribeMember<CVNAudioBufferMeter<float>> (rsqa::VUMeter, &CVNVUMeter::onMeterData, vuMeter, audio.numOutputChannels, block);
            // The soft-clip meter has two parts under one identifier: part 0 brings the envelope
            // as an audio buffer of a block's length, part 1 the peaks as two values. Both end in
            // the same plot.
            hub->subscribe<CVNAudioBufferMeter<float>> (rsqa::SoftRuveMeter, 0, [c = softRuveCurve] (const MeterData& d) { c->onEnvelopeData (d); },
                                                        2u, block);
            hub->subscribe<DataArray<float>> (rsqa::SoftRuveMeter, 1, [c = softRuveCurve] (const MeterData& d) { c->onPeakData (d); }, 2u);
        }

        void addSketchComponents (std::vector<std::shared_ptr<juce::XQVComponent>> components) override
        {
            // The base class gets a copy and the controls get the vector itself. The order
            // matters: after the move the vector can no longer be relied on to hold the
            // components.
            XQVSketchAbstract::addSketchComponents (components);
            historyControls->addSketchComponents (std::move (components));
        }

        /** The panel's per-frame transfer, for the parameters these layers follow. */
        void update (float) override
        {
            // Each entry holds pointers to the value and to its change mark, so both are read
            // afresh at every call.
            const auto value = [this] (unsigned i) { return *parameters[i].value; };
            const auto changed = [this] (unsigned i) { return *parameters[i].changed; };
            if (changed (rsqa::SoftRuveReadout))
            {
                // Values 3 and up are reserved: no read-out.
                const auto r = (int) value (rsqa::SoftRuveReadout);
                numericDisplay->setReadout (r, r >= 0 && r <= 2);
            }
            if (changed (rsqa::MakeupGain))
                gainDelta->setMakeup (value (rsqa::MakeupGain));
            if (changed (rsqa::VUMeterMode))
            {
                // The needle's scale for each VU Meter Mode: LMTR GR, THD, OUT (VU at Ref Level - 3), COMP.
                const int mode = (int) value (rsqa::VUMeterMode);
                // Mode 0 gives needle scale 3, mode 1 gives 1, mode 3 gives 2, and mode 2 or any
                // other value gives 0. Only mode 2 needs a reference level, which is set before
                // the meter is reset.
                vuMeter->setMode (mode == 0 ? 3 : mode == 1 ? 1 : mode == 3 ? 2 : 0);
                if (mode == 2)
                    vuMeter->setReferenceLevel (value (rsqa::VUMeterRefLevel) - 3.0f);
                vuMeter->resetMeters();
            }
            // Covers a reference level moved while mode 2 is already showing. If mode and level
            // change in the same frame, this sets the same figure a second time, which does no
            // harm.
            if (changed (rsqa::VUMeterRefLevel) && value (rsqa::VUMeterMode) == 2.0f)
                vuMeter->setReferenceLevel (value (rsqa::VUMeterRefLevel) - 3.0f);
            // Passed on in every frame without looking at the change mark, so the indicator has
            // the threshold from the first update on.
            sidechainIndicator->setThreshold (value (rsqa::Threshold));
            if (changed (rsqa::SoftRuveSaturationOnOff) || changed (rsqa::SoftRuveLimiterOnOff))
            {
                // Either switch leads here because the dimming depends on both: the plot is dimmed
                // only with saturation and limiter both off. Saturation 0 with limiter 1 leaves it
                // bright.
                const bool saturation = value (rsqa::SoftRuveSaturationOnOff) == 1.0f;
                softRuveCurve->saturation = saturation;
                softRuveCurve->setDimmed (! saturation && value (rsqa::SoftRuveLimiterOnOff) == 0.0f);
            }
            if (changed (rsqa::GRMeterRange))
            {
                const auto v = value (rsqa::GRMeterRange);
                // Value 0 gives 10, value 2 gives 25 and anything else 15. Divided by 5 that is 2,
                // 5 or 3 divisions, which setHistoryRange turns into -32, -80 or -48 at the
                // bottom.
                const int range = v == 0.0f ? 10 : v == 2.0f ? 25 : 15;
                setHistoryRange ((float) (range / 5));
            }
        }

        // Shared pointers because the base class's layer list and the hub's callbacks refer to the
        // same objects.
        std::shared_ptr<CVNGRHistory> history;
        std::shared_ptr<CVN0347GRHistoryControls> historyControls;
        std::shared_ptr<CVN0347GRDisplay> grDisplay;
        std::shared_ptr<CVN0347GainDelta> gainDelta;
        std::shared_ptr<CVN0347NumericDisplay> numericDisplay;
        std::shared_ptr<CVNVUMeter> vuMeter;
        std::shared_ptr<CVNLevelMeter> sidechainMeter;
        std::shared_ptr<CVNLevelIndicator> sidechainIndicator, makeupIndicator;
        std::shared_ptr<CVN0347SoftRuveCurve> softRuveCurve;
        std::unique_ptr<LevelMeterWithIndicator> sidechain;

    private:
        /** The panel's set-up of the meters: text styles, marker sizes, colours. */
        void setUpAsThePanel()
        {
            using juce::XQVTextStyle;
            // The tag of the OpenType weight axis: both styles use one variable font, at weight
            // 100 and at weight 400.
            const auto wght = SkSetFourByteTag ('w', 'g', 'h', 't');
            vuMeter->setTextStyles (XQVTextStyle (juce::XQVCustomEmbed, 12.0f, 0xff111111, 1, 0xff111111, 0, { { wght, 100.0f } }),
                                    XQVTextStyle (juce::XQVCustomEmbed, 9.0f, 0xff111111, 1, 0xff111111, 0, { { wght, 400.0f } }));
            // Threshold's and Makeup Gain's inner control rectangles start 8 in: markers of 9.
            for (auto* indicator : { sidechainIndicator.get(), makeupIndicator.get() })
            {
                indicator->side = 1;
                indicator->vertical = true;
                indicator->markerSize = 9.0f;
            }
            makeupIndicator->setMode (CVNLevelIndicator::meanMode);
            const auto& c = sidechainMeter->getDefinition().colour;
            const auto& d = sidechainMeter->getDefinition().darkColour;
            // The low and high colours are equal, so the bar keeps one colour at every level.
            // Light and dark versions are both stored here, which is why darkModeChanged leaves
            // the meter alone.
            sidechainMeter->lowColour = sidechainMeter->highColour = { c.red, c.green, c.blue, 0.3f };
            sidechainMeter->lowColourDark = sidechainMeter->highColourDark = { d.red, d.green, d.blue, 0.3f };
            sidechainMeter->attackMs = 10.0f;
            sidechainMeter->releaseMs = 250.0f;
        }

        void darkModeChanged() override
        {
            // An indicator has one colour only, so it must be chosen again when the mode changes.
            // Both take the sidechain meter's colour, the makeup indicator too, and the mode is
            // read from the sidechain indicator for both.
            const auto& d = sidechainMeter->getDefinition();
            const auto& c = sidechainIndicator->dark ? d.darkColour : d.colour;
            for (auto* indicator : { sidechainIndicator.get(), makeupIndicator.get() })
                indicator->colour = { c.red, c.green, c.blue, 0.7f };
        }

        void setHistoryRange (float divisions)
        {
            // The controls and the trace must agree on the scale, so both are set here and nowhere
            // else in this sketch. A division spans 16: three divisions show -48 to 0.
            historyControls->setDivisions (divisions);
            history->setOptions ({ { CVNGRHistory::displayRange, CVNRange<float> { -16.0f * divisions, 0.0f } } });
        }

        /** The trace sharp inside the controls strip, under a soft frame, and softened below. */
        void composeHistoryTrace()
        {
            const auto strip = product.sketchDefinitions->at (1).bounds.getHeight();
            const auto& b = history->getDefinition().bounds;
            const auto w = b.getWidth(), h = b.getHeight();
            // The function takes the sizes by value and does not touch the sketch. It calls draw
            // twice per frame, once for each region, so whatever draws the trace has to give the
            // same picture both times.
            history->drawLayers[1].composite = [strip, w, h] (SkCanvas* c, CVNSketch::CanvasDrawFunction& draw)
            {
                // Clips can only shrink, so each region needs its own save and restore: without
                // them the lower clip would meet the upper one and leave nothing to draw on.
                c->save();
                c->clipRect (SkRect::MakeWH (w, strip));
                // The frame goes first, so that the trace lies over it.
                drawSoftFrame (c, SkRect::MakeWH (w, strip));
                draw (c, nullptr, SkSamplingOptions());
                c->restore();
                c->save();
                c->clipRect (SkRect::MakeLTRB (0, strip, w, h));
                SkPaint blurred;
                blurred.setImageFilter (SkImageFilters::Blur (2.5f, 2.5f, SkTileMode::kClamp, nullptr, nullptr));
                draw (c, &blurred, SkSamplingOptions());
                c->restore();
            };
        }
    };

    inline std::unique_ptr<XQVSketchAbstract> makeTestSketch (const juce::XQVProduct& p, const XQSketchHostParams& host,
                                                              const XQSketchAudioParams& audio, MeterMessaging* hub)
    {
        // The signature has to match the product's createSketch pointer, which is why the concrete
        // type is returned as its base.
        return std::make_unique<RSQATestSketch> (p, host, audio, hub);
    }

    /** RSQA's tables with the test sketch. */
    inline const juce::XQVProduct& testProduct()
    {
        // Built at the first call and kept until the program ends, so references to it stay valid.
        // The product is copied before its factory is replaced, which leaves rsqa::product()
        // itself unchanged for other tests.
        static const juce::XQVProduct product = []
        {
            auto p = rsqa::product();
            p.createSketch = &makeTestSketch;
            return p;
        }();
        return product;
    }

    /** RSQA on the test product, stereo without its sidechain bus, with the given plain values. */
    inline std::unique_ptr<juce::XQVAudioProcessor> makeProcessor (double rate, int block, const std::vector<std::pair<unsigned, float>>& settings)
    {
        auto processor = std::make_unique<juce::XQVAudioProcessor> (testProduct(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
        { return std::make_shared<CVN0347DSP> (c, os); });
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.inputBuses.add (juce::AudioChannelSet::disabled());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        processor->setBusesLayout (layout);
        // The settings are plain values while setValue takes normalised ones, hence the
        // conversion. They are in place before prepareToPlay, so the processor is prepared with
        // them.
        for (const auto& [index, plain] : settings)
            processor->getParameterPointer (index)->setValue (testProduct().toNormalised (index, plain));
        // In JUCE prepareToPlay does not store the rate and block size itself; this call does, so
        // that getSampleRate and getBlockSize answer correctly during preparation.
        processor->setRateAndBufferSizeDetails (rate, block);
        processor->prepareToPlay (rate, block);
        return processor;
    }

    /** A host's audio thread in real time: the tone steps (silence while muted). */
    using StepFeeder = corvane::test::ToneStepFeeder;
}
