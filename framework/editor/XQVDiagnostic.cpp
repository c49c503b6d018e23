/*
 * Gathers facts about the plug-in, host and machine into a string map, turns the map into styled
 * runs of text, and either draws those runs as a live panel or joins them into a clipboard report.
 * Both outputs go through infoMap and then infoText, with the mode choosing the extra report
 * lines. The panel keeps the map it was given and rebuilds its runs at each paint, so only the two
 * load values, read from shared usage records, can change while it is open. A click runs the copy
 * callback and replaces the panel's lines with a notice.
 */
#include "framework/editor/XQVDiagnostic.h"

#include "framework/core/XQVAudioProcessor.h"
#include "framework/drawing/GraphicsAdapter.h"
#include "framework/drawing/XQVCanvasImage.h"
#include "framework/editor/PrefType.h"
#include "framework/editor/XQVSettingsUrl.h"
#include "framework/editor/XQVUserPrefs.h"
#include "framework/presets/XQVPresetController.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkPaint.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace juce
{
namespace
{
// std::to_chars ignores the locale, so the decimal separator is a point on every machine. The
// buffer has room for the 309 integer digits of the largest double plus a sign, point and some
// decimals; a result that still doesn't fit becomes "?".
String fixedDecimals (double value, int decimals)
{
    char text[400];
    const auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::fixed, decimals);
    return result.ec == std::errc() ? String (text, (size_t) (result.ptr - text)) : String ("?");
}

String lookUp (const XQVDiagnostic::InfoMap& info, const std::string& key)
{
    const auto found = info.find (key);
    return found != info.end() ? found->second : String ("?");
}

/** The four styles of the lines, all 14 px (their black is never drawn: the panel uses
    the menu's text colour). */
enum StyleKind { baseRun, valueRun, detailRun, headingRun };

// The array is indexed by StyleKind, so its order must match the enum. Only headingRun has 1 as
// its fourth argument, and that difference is what makes makeParagraphs split headings from the
// lines.
const XQVTextStyle& styleOf (StyleKind kind)
{
    static const XQVTextStyle styles[] = {
        XQVTextStyle (XQVTextRegular, 14.0f, 0xff000000, 0, 0xff111111),
        XQVTextStyle (XQVTextBold, 14.0f, 0xff000000, 0, 0xff111111),
        XQVTextStyle (XQVTextItalic, 14.0f, 0xff000000, 0, 0xff111111),
        XQVTextStyle (XQVTextItalic, 14.0f, 0xff000000, 1, 0xff111111),
    };
    return styles[kind];
}

/** Paragraphs of the panel are this far apart; a faint line runs across each gap. */
constexpr float paragraphGap = 8.0f;
// Layout width for the first measurement, wide enough that ordinary lines don't wrap and their
// natural width can be read; a longer line would wrap here and count as at most this wide.
constexpr float measureWidth = 1000.0f;
} // namespace

//==============================================================================
String XQVDiagnostic::formatName (int wrapperType)
{
    // Indexed by JUCE's wrapper type value, so the order must follow that enum: 2 gives "VST3".
    // The range check turns -1 or a value past the end into an empty string.
    static const char* const names[] = { "Undefined", "VST", "VST3", "AU", "AUv3", "AAX", "Standalone", "Unity", "LV2" };
    return wrapperType >= 0 && wrapperType < (int) std::size (names) ? String (names[wrapperType]) : String();
}

String XQVDiagnostic::channelLayoutName (int layoutCode)
{
    return XQVAudioProcessor::channelSetForLayoutCode (layoutCode).getDescription().replace ("Quadraphonic", "Quad").replace (" Surround", "");
}

String XQVDiagnostic::dspLoadText (const XQVCPUUsage* load)
{
    // A null record, a negative value and NaN all fail these tests and fall through to the loading
    // text.
    if (load != nullptr)
        if (const auto v = load->published.load(); v >= 0.0f)
            return fixedDecimals ((double) v, 1) + "%";
    return "Loading...";
}

String XQVDiagnostic::frameRateText (const XQVCPUUsage* load)
{
    if (load == nullptr)
        return "Loading...";
    const auto u = load->published.load();
    // Written as a negated comparison so that NaN is caught along with negative values.
    if (! (u >= 0.0f))
        return "Loading...";
    // The share is a percentage of one 60 Hz frame: 25 gives 60 / 0.25 = 240. A share of 0 divides
    // to infinity, which the next line turns into "1000+" before the cast to int could see it.
    const auto fps = std::round (60.0 / ((double) u * 0.01));
    return fps > 1000.0 ? String ("1000+") : String ((int) fps);
}

String XQVDiagnostic::latencyMillisecondsText (double latencySamples, double sampleRateKHz)
{
    const auto ms = latencySamples / sampleRateKHz;
    // A zero sample rate gives infinity or NaN, which must not reach the logarithm or the integer
    // cast below.
    if (! std::isfinite (ms))
        return "?";
    // The negative logarithm, rounded up, is the place of the first significant digit: 0.02 ms
    // gives 1.7, so 2 decimals. From 1 ms upwards it is clamped to 0 and the value is rounded
    // whole: 256 samples at 44.1 kHz are 5.8 ms, shown as 6. Zero and negative values skip the
    // logarithm.
    const auto decimals = ms > 0.0 ? (int) std::ceil (std::max (-std::log10 (ms), 0.0)) : 0;
    if (decimals == 0)
        return String ((int64) std::round (ms));
    return fixedDecimals (ms, decimals);
}

String XQVDiagnostic::preferencesBlock (const XQVUserPrefs& prefs)
{
    using P = XQVUserPrefs::Prefs;
    std::vector<const XQVUserPrefs::PrefBase*> listed;
    for (const auto id : { P::Language, P::AlwaysOpenAdvPane, P::Granularity, P::DoubleClickKeyEntry, P::DarkMode, P::Metering,
                           P::Scrolling, P::Tooltips, P::HoverMarkers, P::GPUAcceleration, P::UIScale })
        if (const auto found = prefs.byId.find (id); found != prefs.byId.end() && found->second != nullptr)
            listed.push_back (found->second);

    // Stable, so preferences with equal labels keep the order of the list above. Ids that are
    // missing from the store or map to null were already left out.
    std::stable_sort (listed.begin(), listed.end(), [] (auto* a, auto* b) { return a->getLabel() < b->getLabel(); });

    String block;
    for (const auto* pref : listed)
        block << String (pref->getLabel()) << ": " << String (pref->getValueName()) << "\n";
    return block;
}

bool XQVDiagnostic::preferencesSelfTest()
{
    const auto t = Time::currentTimeMillis() / 1000;
    PrefType write { "Diagnostic", registryKeyPath ({}) };
    write.writeString (std::to_string (t));

    // A second object does the reading, so the check doesn't simply return what the writing object
    // holds. Text that doesn't parse counts as 0, which can't equal the current time in seconds,
    // so a failed read fails the test.
    PrefType read { "Diagnostic", registryKeyPath ({}) };
    const auto text = read.readString();
    int64_t back = 0;
    if (std::from_chars (text.data(), text.data() + text.size(), back).ec != std::errc())
        back = 0;
    return back == t;
}

//==============================================================================
XQVDiagnostic::InfoMap XQVDiagnostic::infoMap (const Sources& sources, Mode mode)
{
    const auto& processor = sources.processor;
    const auto& product = processor.getProduct();
    InfoMap info;

    // The renderer the frames met, else the adapter detected at load.
    String gpu = sources.glRenderer.isNotEmpty() ? sources.glRenderer : String (graphicsAdapterInfo().name);
    if (gpu.isEmpty())
        gpu = "?";
    if (sources.softwareDrawing)
        gpu << ", software drawing";
    info["gpu"] = gpu;

    info["architecture"] = "x86_64";
    info["version"] = String (product.productVersion);
    info["format"] = formatName ((int) processor.wrapperType);

    // Without host data these keys stay absent: the lines then read "?", and infoText drops the
    // latency line altogether. The sample rate is stored in kHz, 44100 as 44.1, which the latency
    // calculation relies on.
    if (const auto* host = sources.hostData)
    {
        info["sampleRate"] = String (XQVSettingsUrl::formatValue (host->hostSampleRate / 1000.0));
        info["bufferSize"] = String (host->hostBlockSize);
        info["channels"] = channelLayoutName (host->inputLayoutCode) + " -> " + channelLayoutName (host->outputLayoutCode);
        info["latency"] = String (host->latencySamples);
    }

    info["scale"] = fixedDecimals ((double) sources.scale, 2);

    int factory = 0, user = 0;
    // Kind 0 counts as a factory preset and every other kind as a user preset; without a
    // controller both counts stay 0.
    if (processor.presetController != nullptr)
        for (const auto& preset : processor.presetController->presets)
            (preset.kind == 0 ? factory : user) += 1;
    info["numFactoryPresets"] = String (factory);
    info["numUserPresets"] = String (user);

    info["prefsTest"] = preferencesSelfTest() ? "Passed" : "Failed";

    if (mode == Mode::report)
    {
        String daw (PluginHostType().getHostDescription());
        const auto host = XQVAudioProcessor::modulePath();
        if (host.existsAsFile())
            if (const auto version = host.getVersion(); version.isNotEmpty())
                daw += " (" + version + ")";
        info["daw"] = daw;
        info["setting"] = String (XQVSettingsUrl::currentUrl (processor));
        info["model"] = SystemStats::getDeviceManufacturer() + " " + SystemStats::getDeviceDescription();
        info["os"] = SystemStats::getOperatingSystemName();
        info["processor"] = SystemStats::getCpuModel().trim();
        info["cores"] = String (SystemStats::getNumPhysicalCpus());
        info["preferences"] = preferencesBlock (sources.prefs);
    }
    return info;
}

std::vector<XQVDiagnostic::Run> XQVDiagnostic::infoText (const InfoMap& info, const XQVCPUUsage* dspLoad,
                                                         const XQVCPUUsage* renderLoad, Mode mode, const String& productName)
{
    const bool report = mode == Mode::report;
    std::vector<Run> runs;
    const auto line = [&runs] (const String& label, const String& value)
    {
        runs.push_back ({ label, styleOf (baseRun) });
        runs.push_back ({ value, styleOf (valueRun) });
        runs.push_back ({ "\n", styleOf (baseRun) });
    };
    const auto heading = [&runs] (const String& text) { runs.push_back ({ text + "\n", styleOf (headingRun) }); };
    const auto emptyLine = [&runs] { runs.push_back ({ "\n", styleOf (baseRun) }); };
    const auto at = [&info] (const char* key) { return lookUp (info, key); };

    heading (report ? "# " + productName + " Info" : productName + " Info");
    line ("Architecture: ", at ("architecture"));
    line ("Build: ", buildIdentifier);
    line ("Channels: ", at ("channels"));
    line ("DSP Usage: ", dspLoadText (dspLoad));
    line ("GPU: ", at ("gpu"));
    line ("Max FPS: ", frameRateText (renderLoad));
    if (report)
        line ("DAW: ", at ("daw"));
    line ("Format: ", at ("format"));
    line ("HiDPI: ", at ("scale") + "x");
    // The milliseconds are worked out from the map's own text, parsed back into numbers, so both
    // entries must be present and the rate must be in kHz.
    if (info.count ("sampleRate") != 0 && info.count ("latency") != 0)
    {
        const auto latency = at ("latency");
        runs.push_back ({ "Latency: ", styleOf (baseRun) });
        runs.push_back ({ latency, styleOf (valueRun) });
        runs.push_back ({ " (" + latencyMillisecondsText (latency.getDoubleValue(), at ("sampleRate").getDoubleValue()) + " ms)",
                          styleOf (detailRun) });
        runs.push_back ({ "\n", styleOf (baseRun) });
    }
    line ("Max Buffer Size: ", at ("bufferSize"));
    if (report)
        line ("Presets: ", at ("numFactoryPresets") + " (Factory), " + at ("numUserPresets") + " (User)");
    line ("Version: ", at ("version"));
    if (report)
    {
        line ("Sample Rate: ", at ("sampleRate") + " kHz");
        line ("Settings: ", at ("setting"));
        emptyLine();
        heading ("### System Info");
        line ("Model: ", at ("model"));
        line ("OS: ", at ("os"));
        line ("Processor: ", at ("processor"));
        line ("Processor Cores: ", at ("cores"));
        emptyLine();
        heading ("### Preferences");
        // The block already ends each of its lines with a line feed, so none is added here; the
        // empty line after it separates the next heading.
        runs.push_back ({ at ("preferences"), styleOf (baseRun) });
        emptyLine();
        heading ("### Tests");
        line ("Prefs Test: ", at ("prefsTest"));
    }
    else
    {
        runs.push_back ({ "Click to Copy to Clipboard", styleOf (headingRun) });
    }
    return runs;
}

String XQVDiagnostic::joinRuns (const std::vector<Run>& runs)
{
    String text;
    for (const auto& run : runs)
        text << run.text;
    return text;
}

void XQVDiagnostic::copyReport (const Sources& sources, const XQVCPUUsage* dspLoad, const XQVCPUUsage* renderLoad,
                                const String& productName)
{
    const auto info = infoMap (sources, Mode::report);
    SystemClipboard::copyTextToClipboard (joinRuns (infoText (info, dspLoad, renderLoad, Mode::report, productName)));
}

//==============================================================================
std::vector<XQVParagraph> XQVDiagnostic::TextCaches::makeParagraphs (const std::vector<Run>& runs, uint32_t colour)
{
    // A paragraph ends where the justification changes; its last run loses its last line feed.
    std::vector<std::vector<Run>> groups;
    for (const auto& run : runs)
    {
        // The empty check comes first because back() needs an element; a group gets its first run
        // right after it is created, so the inner back() is valid too.
        if (groups.empty() || groups.back().back().style.justification != run.style.justification)
            groups.emplace_back();
        groups.back().push_back (run);
    }

    std::vector<XQVParagraph> paragraphs;
    for (auto& group : groups)
    {
        // Works on the grouped copies, so the caller's runs keep their line feeds. The lines group
        // ends in a run holding just a line feed, which becomes empty and is skipped below; the
        // click line has none and stays whole.
        auto& last = group.back().text;
        if (const auto cut = last.lastIndexOfChar ('\n'); cut >= 0)
            last = last.substring (0, cut);

        XQVParagraph paragraph;
        paragraph.reset (false);
        for (const auto& run : group)
        {
            if (run.text.isEmpty())
                continue;
            auto style = run.style;
            style.colour = colour;
            paragraph.addText (run.text.toStdString(), style);
        }
        paragraphs.push_back (std::move (paragraph));
    }
    return paragraphs;
}

XQVDiagnostic::TextCaches::TextCaches (InfoMap i, std::weak_ptr<XQVCPUUsage> dsp, std::weak_ptr<XQVCPUUsage> render,
                                       std::function<void()> copy, String name)
    : info (std::move (i)), dspLoad (std::move (dsp)), renderLoad (std::move (render)), copyAction (std::move (copy)),
      productName (std::move (name))
{
    // The text is taken before the measurements are enabled and also serves for sizing. The size
    // is set once here and doesn't follow later changes of the load values.
    runs = currentRuns();

    for (const auto& load : { dspLoad.lock(), renderLoad.lock() })
        if (load != nullptr)
            load->enable();

    auto paragraphs = makeParagraphs (runs, 0xff000000);
    float widest = 0.0f, height = 0.0f;
    for (size_t k = 0; k < paragraphs.size(); ++k)
    {
        auto& p = paragraphs[k];
        // The gap rule must stay the same as in paint, or the drawn lines won't fit the measured
        // height: three paragraphs add two gaps, 16 px. Colour has no part in measuring, so black
        // will do.
        p.layout (measureWidth);
        if (p.paragraph == nullptr)
            continue;
        widest = std::max (widest, (float) p.paragraph->getLongestLine());
        height += (float) p.paragraph->getHeight() + (k > 0 ? paragraphGap : 0.0f);
    }

    // The extra 20 px leave room for load values that grow longer than the text measured here. The
    // 4 px added to each side length match the offset paint applies: a widest line of 200.6 gives
    // a layout width of 220.6 and a component 224 wide.
    layoutWidth = widest + 20.0f;
    contentHeight = height;
    setSize ((int) layoutWidth + 4, (int) contentHeight + 4);
}

XQVDiagnostic::TextCaches::~TextCaches() = default;

std::vector<XQVDiagnostic::Run> XQVDiagnostic::TextCaches::currentRuns() const
{
    // Locking keeps each record alive while its value is read. Once its owner has released it, the
    // pointer is null and the line goes back to the loading text.
    const auto dsp = dspLoad.lock();
    const auto render = renderLoad.lock();
    return infoText (info, dsp.get(), render.get(), Mode::panel, productName);
}

void XQVDiagnostic::TextCaches::paint (Graphics& g)
{
    runs = currentRuns();

    auto& laf = getLookAndFeel();
    const auto textColour = laf.findColour (PopupMenu::textColourId).getARGB();
    const auto background = laf.findColour (PopupMenu::backgroundColourId).withAlpha ((uint8) 230).getARGB();
    const auto width = (float) getWidth(), height = (float) getHeight();

    // Nothing sets copied back to false, so after a click the panel shows this notice for the rest
    // of its life.
    if (copied)
    {
        makeCanvasImage (g, { 0.0f, 0.0f, width, height }, [=] (SkCanvas* canvas)
        {
            SkPaint fill;
            fill.setColor (background);
            canvas->drawRect (SkRect::MakeWH (width, height), fill);

            XQVParagraph notice;
            notice.reset (false);
            notice.addText ("Diagnostics copied to clipboard", XQVTextStyle (XQVTextItalic, 18.0f, textColour, 1, 0xff111111));
            notice.layout (std::max (1.0f, width - 20.0f));
            if (notice.paragraph == nullptr)
                return;
            const auto h = (float) notice.paragraph->getHeight();
            notice.paint (canvas, SkRect::MakeXYWH (10.0f, (height - h) * 0.5f, width - 20.0f, h));
        });
        return;
    }

    auto paragraphs = makeParagraphs (runs, textColour);
    // Keeps the text's colour but replaces its alpha with 38 of 255, about 15 %: 0xff202020
    // becomes 0x26202020.
    const auto lineColour = (textColour & 0x00ffffffu) | (38u << 24);
    const auto layoutAt = layoutWidth;
    // The paragraphs are captured by reference to a local, so this callback has to run before
    // paint returns.
    makeCanvasImage (g, { 0.0f, 0.0f, width, height }, [&paragraphs, lineColour, layoutAt, width] (SkCanvas* canvas)
    {
        canvas->translate (4.0f, 4.0f);
        SkPaint line;
        line.setColor (lineColour);
        line.setStroke (true);
        line.setStrokeWidth (1.0f);
        line.setAntiAlias (true);

        float y = 0.0f;
        for (size_t k = 0; k < paragraphs.size(); ++k)
        {
            auto& p = paragraphs[k];
            p.layout (layoutAt);
            if (p.paragraph == nullptr)
                continue;
            if (k > 0)
            {
                // Runs through the middle of the 8 px gap. With the 4 px translation, ending at
                // width - 8 leaves the same 4 px margin on the right as on the left.
                canvas->drawLine (0.0f, y + paragraphGap * 0.5f, width - 8.0f, y + paragraphGap * 0.5f, line);
                y += paragraphGap;
            }
            const auto h = (float) p.paragraph->getHeight();
            p.paint (canvas, SkRect::MakeLTRB (0.0f, y, width - 4.0f, y + h));
            y += h;
        }
    });
}

void XQVDiagnostic::TextCaches::mouseDown (const MouseEvent& e)
{
    // The report is copied before the click is passed on, since the parent's handler starts
    // closing the menu. The event is converted to the parent's coordinates first.
    if (copyAction)
        copyAction();
    copied = true;
    repaint();
    if (auto* parent = getParentComponent())
        parent->mouseDown (e.getEventRelativeTo (parent));
}

std::unique_ptr<XQVPopupMenu::CustomComponent> XQVDiagnostic::getPopupMenu (InfoMap info, std::shared_ptr<XQVCPUUsage> dspLoad,
                                                                             std::shared_ptr<XQVCPUUsage> renderLoad,
                                                                             std::function<void()> copyAction, String productName)
{
    // The panel takes the records as weak pointers, so an open menu doesn't keep them alive.
    auto panel = std::make_unique<TextCaches> (std::move (info), dspLoad, renderLoad, std::move (copyAction), std::move (productName));
    auto item = std::make_unique<XQVPopupMenu::CustomComponent> (std::move (panel));
    // Leaves the copied notice on screen long enough to be read before the menu closes.
    item->dismissDelayMs = 850;
    return item;
}
} // namespace juce
