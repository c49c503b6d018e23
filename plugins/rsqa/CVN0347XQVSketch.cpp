/*
 * Assembles a plug-in panel from separate sketches and keeps them fed. The constructor checks
 * definitions and parameters, creates some sketches, takes others from the filter and shared
 * helpers, adds them as layers and subscribes them to meter messages. From then on meter messages
 * go straight to the sketches, while update reads parameter values from plain and their change
 * flags from changed and hands them on. Theme colours are derived from the definitions and from
 * the sketches' own dark flags, so those flags have to be current before darkModeChanged runs.
 */
#include "plugins/rsqa/CVN0347XQVSketch.h"

#include "dsp/library/MeterMessaging.h"
#include "dsp/library/SharedMeterTypes.h"
#include "plugins/rsqa/RSQAMeters.h"
#include "plugins/rsqa/RSQAParameters.h"

#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkGradientShader.h"
#include "platform/skia/SkImageFilter.h"
#include "platform/skia/SkPath.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace
{
    const SketchDefinition& filterDefinition (const juce::XQVProduct& product)
    {
        return product.sketchDefinitions->at (filterDisplayDefinitionId (product));
    }

    // Negative indices are refused before the cast to unsigned, so the result can serve as a
    // parameter subscript without another test.
    int32_t checkedIndex (int32_t index, const juce::XQVProduct& product)
    {
        if (index < 0 || (unsigned) index >= product.numParameters())
            throw std::out_of_range ("invalid array<T, N> subscript");
        return index;
    }

    const SketchDefinition& definitionOf (const juce::XQVProduct& product, int id)
    {
        return product.sketchDefinitions->at (id);
    }

    /** The parameter a definition names; "CVNChecked: value not valid" when it names none. */
    int32_t namedParameter (const juce::XQVProduct& product, int id)
    {
        const auto& d = definitionOf (product, id);
        if (! d.hasParameter)
            throw std::runtime_error ("CVNChecked: value not valid");
        return checkedIndex (d.parameterIndex, product);
    }

    CVNSketchColour opaque (const ColourTriple& c) noexcept
    {
        return { c.red, c.green, c.blue, 1.0f };
    }

    // Sketch ids of the panel's layers (RSQA's sketch definitions).
    constexpr int historyId = 0, historyControlsId = 1, grDisplayId = 2, sidechainId = 3, makeupId = 4, deltaId = 5,
                  sidebarId = 6, softRuveMeterId = 7, softRuveDisplayId = 8, filterId = 9;
}

CVNRange<float> CVN0347XQVSketch::displayRangeFor (float w) noexcept
{
    return RSQAFilterDisplay::displayRangeFor (w);
}

// The initialisers already look up definitions and parameters, so a product that lacks the
// filter's definition or the sidechain's parameter throws before the body runs.
CVN0347XQVSketch::CVN0347XQVSketch (const juce::XQVProduct& p, const XQSketchHostParams& host, const XQSketchAudioParams& audio,
                                    MeterMessaging* meters)
    : XQVSketchAbstract (p, host), filter (p, audio), displayRange (filter.displayRange), displaySampleRate (filter.displaySampleRate),
      advancedPageIndex (checkedIndex (p.advancedPageIndex, p)), filterPage (filterDefinition (p).advancedPage),
      thresholdIndex (namedParameter (p, sidechainId)),
      shared (p, audio, { sidebarId, softRuveMeterId, softRuveDisplayId },
              { rsqa::SoftRuveReadout, rsqa::VUMeterMode, rsqa::VUMeterRefLevel, rsqa::SoftRuveSaturationOnOff, rsqa::SoftRuveLimiterOnOff })
{
    // Every definition the panel reads, looked up once: a product without one fails here.
    for (const int id : { historyId, historyControlsId, grDisplayId, sidechainId, makeupId, deltaId, sidebarId, softRuveMeterId,
                          softRuveDisplayId, filterId })
        definitionOf (p, id);
    const auto makeupIndex = namedParameter (p, makeupId);
    // update later reads plain and changed at these two fixed indices with no range test, so they
    // are checked once here.
    for (const auto index : { (int32_t) rsqa::GRMeterRange, (int32_t) rsqa::MakeupGain })
        checkedIndex (index, p);
    // Needed before the two history calls further down: updateGrHistoryGradient divides by the
    // height, and createGrHistoryDrawFunction copies all three sizes.
    historyHeight = definitionOf (p, historyId).bounds.getHeight();
    historyWidth = definitionOf (p, historyId).bounds.getWidth();
    stripHeight = definitionOf (p, historyControlsId).bounds.getHeight();

    // Not a new sketch: the panel and the helper hold the same object. The numeric display, the
    // curve and the four filter sketches come the same way.
    vuMeter = shared.vuMeter;
    levelMeter = std::make_shared<CVNLevelMeter> (p, sidechainId);
    sidechainIndicator = std::make_shared<CVNLevelIndicator> (p, sidechainId, audio, 0.0f);
    makeupIndicator = std::make_shared<CVNLevelIndicator> (p, makeupId, audio, 0.0f);
    gainDelta = std::make_shared<CVN0347GainDelta> (p, deltaId);
    grDisplay = std::make_shared<CVN0347GRDisplay> (p, grDisplayId);
    grHistory = std::make_shared<CVNGRHistory> (p, historyId, false, CVNRange<float> { -32.0f, 0.0f });
    historyControls = std::make_shared<CVN0347GRHistoryControls> (p, historyId);
    numericDisplay = shared.numericDisplay;
    softRuveCurve = shared.softRuveCurve;
    for (CVNSketch* readout : std::initializer_list<CVNSketch*> { gainDelta.get(), grDisplay.get() })
        if (! readout->drawLayers.empty())
            readout->drawLayers[0].meterLayer = true;
    sidechainLevels = std::make_shared<LevelMeterWithIndicator> (levelMeter, sidechainIndicator);

    if (filter.id != filterId)
        throw std::out_of_range ("invalid map<K, T> key");
    colorBars = filter.colorBars;
    freqResp = filter.freqResp;
    filterControls = filter.filterControls;
    filterBackground = filter.filterBackground;

    addLayer (vuMeter);
    shared.styleVUMeter();
    addLayer (levelMeter);
    addLayer (sidechainIndicator);
    addLayer (makeupIndicator);
    addLayer (gainDelta);
    addLayer (grDisplay);
    addLayer (grHistory);
    addLayer (historyControls);
    addLayer (numericDisplay);
    addLayer (softRuveCurve);
    addLayer (filterControls);
    addLayer (filterBackground);
    addLayer (colorBars);
    addLayer (freqResp);

    updateGrHistoryGradient();
    createGrHistoryDrawFunction();

    // The history reads 0 dB at the top; the area between the top and the trace is filled
    // with the panel's gradient, which the trace is drawn over (see updateGrHistoryGradient).
    grHistory->setOptions ({ { CVNGRHistory::lineWidth, 2.0f },
                             { CVNGRHistory::historySeconds, 4.0f },
                             { CVNGRHistory::autoRange, false },
                             { CVNGRHistory::timeAxis, false },
                             { CVNGRHistory::dbScale, false },
                             { CVNGRHistory::fillBaseline, CVNGRHistory::FillBaseline::top },
                             { CVNGRHistory::insetTopByHalfLine, CVNGRHistory::TopInsetMode::halfLine } });

    // The markers stand in the margin left of their controls' lanes, as wide as the margin.
    for (const auto& [indicator, index] : { std::pair { sidechainIndicator.get(), thresholdIndex }, std::pair { makeupIndicator.get(), makeupIndex } })
    {
        indicator->side = 1;
        indicator->vertical = true;
        // The extra unit carries the marker just past the margin: a control whose content starts
        // at x = 10 gets a marker of 11.
        indicator->markerSize = p.definition ((unsigned) index).contentBounds.getX() + 1.0f;
    }
    makeupIndicator->setMode (CVNLevelIndicator::meanMode);

    // The sidechain meter in its definition's colours at 0.3, the clip colours kept.
    {
        const auto& d = levelMeter->getDefinition();
        const CVNSketchColour light { d.colour.red, d.colour.green, d.colour.blue, 0.3f };
        const CVNSketchColour darkTriple { d.darkColour.red, d.darkColour.green, d.darkColour.blue, 0.3f };
        levelMeter->lowColour = levelMeter->highColour = light;
        levelMeter->lowColourDark = levelMeter->highColourDark = darkTriple;
        const auto inset = p.definition ((unsigned) thresholdIndex).contentBounds.getX();
        if (levelMeter->thickness != inset)
        {
            levelMeter->thickness = inset;
            if (! levelMeter->drawLayers.empty())
                levelMeter->drawLayers[0].redrawState = std::max (levelMeter->drawLayers[0].redrawState, 1u);
        }
    }

    // Five divisions show -80 to 0 dB until update sees the range parameter change. This replaces
    // the -32 dB given when the history was built.
    setGrHistoryRange (5.0f);

    filter.finishLayers();

    // Without a message source the panel is still built in full, but nothing here feeds its
    // meters.
    if (meters == nullptr)
        return;

    using rsqa::meterPayload;
    using AudioD = SharedMeterTypes::CVNAudioBufferMeter<double>;
    using Array = SharedMeterTypes::DataArray<float>;
    using Point = SharedMeterTypes::DataPoint<float>;
    const auto block = audio.dspBlockSize;
    const auto first = audio.numInputChannels, second = audio.numOutputChannels;

    // Each listener holds what it feeds.
    const auto sidechain = meterPayload (rsqa::SidechainMeter, 0, block, first);
    // The lambda owns a copy of the shared pointer, so its target outlives a reset of the panel's
    // own member for as long as the subscription keeps the lambda.
    meters->subscribe<AudioD> (rsqa::SidechainMeter, 0, [record = sidechainLevels] (const MeterData& m) { record->onMeterData (m); },
                               sidechain.channels, sidechain.capacity);
    // The names cross here: GainDeltaMeter drives the marker beside the makeup control, and
    // MakeupDeltaMeter drives gainDelta. Swapping them to match would also mix up the payloads, an
    // array here and a single value there.
    meters->subscribe<Array> (rsqa::GainDeltaMeter, 0, [layer = makeupIndicator] (const MeterData& m) { layer->onMeterData (m); },
                              meterPayload (rsqa::GainDeltaMeter, 0, block, first).channels);
    meters->subscribe<Point> (rsqa::MakeupDeltaMeter, 0, [layer = gainDelta] (const MeterData& m) { layer->onMeterData (m); });
    meters->subscribe<Point> (rsqa::HeldGainReductionMeter, 0, [layer = grDisplay] (const MeterData& m) { layer->onMeterData (m); });
    meters->subscribe<Point> (rsqa::CompressorGainReductionMeter, 0, [layer = grHistory] (const MeterData& m) { layer->onMeterData (m); });
    filter.subscribe (*meters, rsqa::SidechainSignalMeter, meterPayload (rsqa::SidechainSignalMeter, 0, block, second));
    shared.subscribe (*meters, { rsqa::VUMeter, rsqa::ReadoutMeter, rsqa::SoftRuveMeter, &rsqa::meterPayload }, audio);
}

// Releases the sketches in the reverse of the order in which they were added as layers. Each reset
// gives up only this member's reference; a sketch still held by a helper or a listener lives on
// until that lets go.
CVN0347XQVSketch::~CVN0347XQVSketch()
{
    freqResp.reset();
    colorBars.reset();
    filterBackground.reset();
    filterControls.reset();
    softRuveCurve.reset();
    numericDisplay.reset();
    historyControls.reset();
    grHistory.reset();
    grDisplay.reset();
    gainDelta.reset();
    makeupIndicator.reset();
    sidechainIndicator.reset();
    levelMeter.reset();
    vuMeter.reset();
}

std::unique_ptr<XQVSketchAbstract> CVN0347XQVSketch::create (const juce::XQVProduct& product, const XQSketchHostParams& host,
                                                             const XQSketchAudioParams& audio, MeterMessaging* meters)
{
    return std::make_unique<CVN0347XQVSketch> (product, host, audio, meters);
}

void CVN0347XQVSketch::addSketchComponents (std::vector<std::shared_ptr<juce::XQVComponent>> components)
{
    // Only the last call may move the list away, so another receiver has to be added before it.
    XQVSketchAbstract::addSketchComponents (components);
    historyControls->addSketchComponents (components);
    filterControls->addSketchComponents (std::move (components));
}

void CVN0347XQVSketch::darkModeChanged()
{
    updateGrHistoryGradient();

    const auto& d = levelMeter->getDefinition();
    // Both markers take the sidechain meter's colour, at 0.7 more opaque than the 0.3 of the meter
    // itself.
    auto colour = opaque (sidechainIndicator->dark ? d.darkColour : d.colour);
    colour[3] = 0.7f;
    sidechainIndicator->colour = makeupIndicator->colour = colour;

    colorBars->setLightnessScale (colorBars->dark ? 0.6f : 1.0f);
}

void CVN0347XQVSketch::updateGrHistoryGradient()
{
    // The history's colour over the controls' strip, then a faint tint of it below. It
    // fills the reduction, the area between the 0 dB edge and the trace, and the trace is
    // drawn over it in its own colour: painted behind the trace in that same colour, as a
    // background, it would hide the trace wherever they meet. Over the strip the band
    // takes the fill's own 77 of 255, so the strip's labels stay readable on it.
    const auto& d = grHistory->getDefinition();
    // The light colour is the base in both themes. The dark flag changes only the tint: whether it
    // is mixed towards white or black, and its alpha.
    const auto c = opaque (d.colour);
    const bool dark = grHistory->dark;
    auto tint = lerpColourHsl (c, dark ? CVNSketchColour { 1, 1, 1, 1 } : CVNSketchColour { 0, 0, 0, 1 }, 0.7f);
    tint[3] = dark ? 0.14f : 0.12f;
    auto band = c;
    band[3] = 77.0f / 255.0f;

    const SkPoint points[2] { { 0.0f, 0.0f }, { 0.0f, historyHeight } };
    const SkColor colours[3] { colourToARGB (band), colourToARGB (band), colourToARGB (tint) };
    // The repeated position gives a hard step at the strip's lower edge. With a strip of 20 in a
    // history of 100 units the stops are 0, 0.2 and 0.2, and past the last one the clamp goes on
    // with the tint.
    const SkScalar positions[3] { 0.0f, stripHeight / historyHeight, stripHeight / historyHeight };
    auto shader = SkGradientShader::MakeLinear (points, colours, positions, 3, SkTileMode::kClamp);
    // One shader serves as background and as fill, so their colours line up. The move comes second
    // because it empties shader.
    grHistory->setBackgroundShader (shader);
    grHistory->fillShader = std::move (shader);
    if (grHistory->drawLayers.size() > 1)
        grHistory->drawLayers[1].redrawState = std::max (grHistory->drawLayers[1].redrawState, 1u);
}

// Replaces the way layer 1 is put on the canvas: the same content is drawn twice, under two clips
// that meet at the strip's lower edge. The sizes are captured by value, so the function needs no
// pointer to this panel. A history with fewer than two layers is left as it is.
void CVN0347XQVSketch::createGrHistoryDrawFunction()
{
    if (grHistory->drawLayers.size() < 2)
        return;
    // Sharp inside the controls' strip, softly blurred below it.
    grHistory->drawLayers[1].composite = [h1 = stripHeight, w0 = historyWidth, h0 = historyHeight] (SkCanvas* canvas,
                                                                                                     CVNSketch::CanvasDrawFunction& draw)
    {
        if (canvas == nullptr)
            return;
        const SkSamplingOptions sampling;
        canvas->save();
        // Anti-aliasing is off for both clips, so the two halves meet on a pixel edge with no
        // blended seam between them.
        canvas->clipRect (SkRect::MakeLTRB (0.0f, 0.0f, w0, h1), SkClipOp::kIntersect, false);
        drawSoftFrame (canvas, SkRect::MakeLTRB (0.0f, 0.0f, w0, h1));
        draw (canvas, nullptr, sampling);
        canvas->restore();

        canvas->save();
        canvas->clipRect (SkRect::MakeLTRB (0.0f, h1, w0, h0), SkClipOp::kIntersect, false);
        SkPaint blurred;
        blurred.setImageFilter (SkImageFilters::Blur (historyBlur, historyBlur, SkTileMode::kClamp, nullptr));
        draw (canvas, &blurred, sampling);
        canvas->restore();
    };
}

void CVN0347XQVSketch::setGrHistoryRange (float divisions)
{
    // The controls are told only of a change, but divisionsSet lets the first call through even
    // when the value already matches. Each division stands for 16 dB of the history's range, so 3
    // divisions give -48 to 0 dB.
    if (! historyControls->divisionsSet || historyControls->divisions != divisions)
        historyControls->setDivisions (divisions);
    grHistory->setOptions ({ { CVNGRHistory::displayRange, CVNRange<float> { -16.0f * divisions, 0.0f } } });
}

void CVN0347XQVSketch::updateFilterDisplay (const float* frequencies, float* response) noexcept
{
    filter.updateFilterDisplay (plain.data(), frequencies, response);
}

// Works from plain and changed as they stand, so both have to be filled for this step before the
// call. The threshold is passed on each time, while makeup and history range go on only when their
// flags are set.
void CVN0347XQVSketch::update (float step)
{
    const auto value = [this] (int32_t index) { return plain[(size_t) index]; };
    const auto isChanged = [this] (int32_t index) { return changed[(size_t) index]; };

    shared.updateReadoutAndVU (plain.data(), changed.get());

    // The response is due when the Sidechain page comes into view (or a filter parameter moved).
    filter.update (plain.data(), changed.get(),
                   (int) value (advancedPageIndex) == filterPage && (isChanged (advancedPageIndex) || paneChanged), step);

    // The sidechain marker hides past the threshold when the panel asks for it.
    sidechainIndicator->setThreshold (value (thresholdIndex));

    if (isChanged (rsqa::MakeupGain))
        gainDelta->setMakeup (value (rsqa::MakeupGain));

    if (isChanged (rsqa::GRMeterRange))
    {
        const auto choice = (int) value (rsqa::GRMeterRange);
        // Choice 0 means 10, 2 means 25 and anything else 15. Divided by 5 that is 2, 5 or 3
        // divisions, so the history reaches down to -32, -80 or -48 dB.
        const int range = choice == 0 ? 10 : choice == 2 ? 25 : 15;
        setGrHistoryRange ((float) (range / 5));
    }

    shared.updateSoftClip (plain.data(), changed.get());

    // Cleared last, because the filter's condition above reads it: a pane change counts for one
    // update, and clearing it earlier would lose it.
    paneChanged = false;
}
