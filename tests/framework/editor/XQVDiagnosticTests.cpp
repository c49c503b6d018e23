// The diagnostics: the texts of its read-outs (channel layouts, loads, frame rate,
// latency), the panel's and the report's lines, the report of a prepared TK27 VST3
// instance against a golden file (the machine's own lines masked), the preferences
// self-test against a working and a broken store, and the panel itself: its size, its
// restart of the load measurements, its click, and its pictures in both themes at 1x
// and 2x (build/screenshots/diagnostics/).

#include "../drawing/TextFontInstall.h"
#include "support/PanelPictures.h"

#include "framework/core/XQVAudioProcessor.h"
#include "framework/drawing/XQVLookAndFeel.h"
#include "framework/drawing/XQVThemeColours.h"
#include "framework/editor/XQVDiagnostic.h"
#include "framework/editor/XQVUserPrefs.h"
#include "platform/windows/RegistryStore.h"
#include "plugins/tk27/CVN0352DSP.h"
#include "plugins/tk27/TK27Product.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

using namespace juce;

namespace
{
// Builds a TK27 processor that believes it runs as the given plug-in format. JUCE's AudioProcessor
// constructor takes its wrapperType from the type announced beforehand, so the announcement must
// come before make_unique. The lambda supplies the DSP that the processor asks for.
std::unique_ptr<XQVAudioProcessor> makeTK27 (AudioProcessor::WrapperType type)
{
    AudioProcessor::setTypeOfNextNewPlugin (type);
    auto p = std::make_unique<XQVAudioProcessor> (tk27::product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
                                                  { return std::make_shared<CVN0352DSP> (c, os); });
    // The announced type stays in force for later processors on this thread, so it is put back to
    // undefined or the next test's instance would inherit it.
    AudioProcessor::setTypeOfNextNewPlugin (AudioProcessor::wrapperType_Undefined);
    return p;
}

// Makes a load record with a ready-made reading, skipping any measurement. A negative value such
// as -1 stands for no reading yet.
std::shared_ptr<XQVCPUUsage> loadOf (float percent)
{
    auto load = std::make_shared<XQVCPUUsage>();
    load->published = percent;
    return load;
}

String textOf (const std::vector<XQVDiagnostic::Run>& runs) { return XQVDiagnostic::joinRuns (runs); }

/** The report with every line that depends on the machine rather than on the plug-in
    replaced by its label. */
String masked (const String& report)
{
    // The colon and space belong to each label, so "Processor: " does not also catch "Processor
    // Cores: 8", which becomes "Processor Cores: <machine>".
    static const char* const machineLines[] = { "GPU: ", "DAW: ", "Model: ", "OS: ", "Processor: ", "Processor Cores: ",
                                                "GPU Acceleration: " };
    StringArray lines;
    lines.addLines (report);
    for (auto& line : lines)
        for (const auto* label : machineLines)
            if (line.startsWith (label))
                line = String (label) + "<machine>";
    return lines.joinIntoString ("\n") + (report.endsWithChar ('\n') ? "\n" : "");
}

// Deletes the preference store's file so that a test starts from, or leaves behind, no stored
// values. The result of unlink is ignored, so a file that does not exist is no problem.
void removeRegistry() { ::unlink (corvane::platform::RegistryStore::defaultFilePath().c_str()); }
} // namespace

//==============================================================================
TEST (XQVDiagnostic, ReadOutTexts)
{
    const struct
    {
        AudioChannelSet set;
        const char* name;
    } layouts[] = {
        { AudioChannelSet::mono(), "Mono" },
        { AudioChannelSet::stereo(), "Stereo" },
        { AudioChannelSet::quadraphonic(), "Quad" },
        { AudioChannelSet::create5point1(), "5.1" },
        { AudioChannelSet::create7point1(), "7.1" },
    };
    for (const auto& l : layouts)
    {
        const auto code = XQVAudioProcessor::layoutCodeForChannelSet (l.set);
        // A negative code means the layout has none, and looking up its name would then say
        // nothing, so the test stops here.
        ASSERT_GE (code, 0) << l.name;
        EXPECT_EQ (XQVDiagnostic::channelLayoutName (code), l.name);
    }

    // Samples divided by kHz gives milliseconds. Under 10 the text keeps one significant digit and
    // above that whole numbers: 256 / 48 = 5.33 reads "5", 1 / 48 = 0.0208 reads "0.02", and 512 /
    // 44.1 = 11.6 reads "12". A rate of zero gives "?" instead of a division.
    const struct
    {
        double samples, kHz;
        const char* text;
    } latencies[] = {
        { 0, 48, "0" }, { 256, 48, "5" }, { 24, 48, "0.5" }, { 1, 48, "0.02" }, { 4800, 48, "100" },
        { 512, 44.1, "12" }, { 3, 96, "0.03" }, { 1, 192, "0.005" }, { 10, 0, "?" },
    };
    for (const auto& l : latencies)
        EXPECT_EQ (XQVDiagnostic::latencyMillisecondsText (l.samples, l.kHz), l.text) << l.samples << " at " << l.kHz;

    // The load is a percentage of a 60 Hz frame, so the frame rate is 6000 / load: 25 gives 240
    // and 100 gives 60. The cases around 6 pin the cap: 6.0 is exactly 1000, while 5.9 would be
    // about 1017 and reads "1000+". Zero load also lands on the cap, and a negative load reads as
    // still loading in both texts.
    const struct
    {
        float load;
        const char* fps;
        const char* dsp;
    } loads[] = {
        { -1.0f, "Loading...", "Loading..." }, { 0.0f, "1000+", "0.0%" }, { 25.0f, "240", "25.0%" },
        { 5.9f, "1000+", "5.9%" }, { 6.0f, "1000", "6.0%" }, { 100.0f, "60", "100.0%" }, { 3.21f, "1000+", "3.2%" }, { 30.0f, "200", "30.0%" },
    };
    for (const auto& l : loads)
    {
        const auto load = loadOf (l.load);
        EXPECT_EQ (XQVDiagnostic::frameRateText (load.get()), l.fps) << l.load;
        EXPECT_EQ (XQVDiagnostic::dspLoadText (load.get()), l.dsp) << l.load;
    }
    // No record at all reads the same as a record without a reading.
    EXPECT_EQ (XQVDiagnostic::frameRateText (nullptr), "Loading...");
    EXPECT_EQ (XQVDiagnostic::dspLoadText (nullptr), "Loading...");

    EXPECT_EQ (XQVDiagnostic::formatName (AudioProcessor::wrapperType_VST3), "VST3");
    EXPECT_EQ (XQVDiagnostic::formatName (AudioProcessor::wrapperType_AAX), "AAX");
    EXPECT_EQ (XQVDiagnostic::formatName (42), "");
}

// Feeds a map with only four entries and no load records, to pin what each mode does with missing
// values: some lines show "?", others, such as the latency, are left out.
TEST (XQVDiagnostic, PanelAndReportLinesWithoutHostData)
{
    const XQVDiagnostic::InfoMap info { { "architecture", "x86_64" }, { "version", "3.13.1" }, { "format", "VST3" }, { "scale", "1.00" } };

    const auto panelRuns = XQVDiagnostic::infoText (info, nullptr, nullptr, XQVDiagnostic::Mode::panel, "TK27");
    const auto panel = textOf (panelRuns);
    EXPECT_TRUE (panel.startsWith ("TK27 Info\nArchitecture: x86_64\nBuild: ra6di78\nChannels: ?\nDSP Usage: Loading...\n")) << panel;
    EXPECT_TRUE (panel.endsWith ("Max Buffer Size: ?\nVersion: 3.13.1\nClick to Copy to Clipboard")) << panel;
    for (const auto* absent : { "DAW: ", "Presets: ", "Settings: ", "### ", "Latency: ", "Sample Rate: " })
        EXPECT_FALSE (panel.contains (absent)) << absent;

    // The heading and the click line are centred, every other run left-aligned; they make
    // three paragraphs.
    EXPECT_EQ (panelRuns.front().style.justification, 1);
    EXPECT_EQ (panelRuns.back().style.justification, 1);
    for (size_t i = 1; i + 1 < panelRuns.size(); ++i)
        EXPECT_EQ (panelRuns[i].style.justification, 0) << panelRuns[i].text;
    EXPECT_EQ (XQVDiagnostic::TextCaches::makeParagraphs (panelRuns, 0xff000000).size(), 3u);

    const auto report = textOf (XQVDiagnostic::infoText (info, nullptr, nullptr, XQVDiagnostic::Mode::report, "TK27"));
    EXPECT_TRUE (report.startsWith ("# TK27 Info\n"));
    // The report keeps the sample rate line even when the value is unknown, whereas the panel
    // above leaves it out.
    EXPECT_TRUE (report.contains ("\nSample Rate: ? kHz\n"));
    EXPECT_FALSE (report.contains ("Latency: "));
    EXPECT_FALSE (report.contains ("Click to Copy"));
    EXPECT_FALSE (report.contains ("\r"));
    EXPECT_TRUE (report.endsWith ("### Tests\nPrefs Test: ?\n"));
}

TEST (XQVDiagnostic, ReportOfAPreparedTK27MatchesItsGoldenFile)
{
    // The report lists preferences, so leftovers from another test would change its text and break
    // the comparison with the golden file.
    removeRegistry();
    auto processor = makeTK27 (AudioProcessor::wrapperType_VST3);
    // The block size given here is the one the panel must show further down as "Max Buffer Size:
    // 256".
    processor->prepareToPlay (48000.0, 256);
    const auto hostData = processor->uiParams[0].read();
    XQVUserPrefs prefs (tk27::product());

    // Sources holds the address of hostData, so hostData has to outlive both infoMap calls.
    const XQVDiagnostic::Sources sources { *processor, prefs, &hostData, 1.0f };
    const auto info = XQVDiagnostic::infoMap (sources, XQVDiagnostic::Mode::report);
    // Fixed readings keep the load lines identical from run to run; the render load of 25 becomes
    // 6000 / 25 = 240 in the "Max FPS" line.
    const auto dsp = loadOf (3.2f), render = loadOf (25.0f);
    const auto report = XQVDiagnostic::joinRuns (XQVDiagnostic::infoText (info, dsp.get(), render.get(), XQVDiagnostic::Mode::report, "TK27"));

    EXPECT_TRUE (report.contains ("\nFormat: VST3\n"));
    EXPECT_TRUE (report.endsWith ("Prefs Test: Passed\n")) << report;
    EXPECT_FALSE (report.contains ("Click to Copy to Clipboard"));

    const auto golden = File (CORVANE_SOURCE_DIR).getChildFile ("tests/framework/editor/golden/diagnostics_tk27_report.txt");
    // With the environment variable set, the golden file is rewritten before it is read back, so
    // the comparison below then checks the new file against the same report. Line ends are forced
    // to "\n" to keep the file the same on every platform.
    if (std::getenv ("CORVANE_UPDATE_REFERENCES") != nullptr)
        golden.replaceWithText (masked (report), false, false, "\n");
    EXPECT_EQ (masked (report).toStdString(), golden.loadFileAsString().toStdString());

    // The panel of the same moment: its lines and the latency with its milliseconds.
    const auto panelInfo = XQVDiagnostic::infoMap (sources, XQVDiagnostic::Mode::panel);
    // Panel mode does not gather the host and preferences entries at all, rather than gathering
    // and hiding them.
    EXPECT_EQ (panelInfo.count ("daw"), 0u);
    EXPECT_EQ (panelInfo.count ("preferences"), 0u);
    const auto panel = XQVDiagnostic::joinRuns (XQVDiagnostic::infoText (panelInfo, dsp.get(), render.get(), XQVDiagnostic::Mode::panel, "TK27"));
    EXPECT_TRUE (panel.contains ("\nChannels: Stereo -> Stereo\n")) << panel;
    EXPECT_TRUE (panel.contains ("\nMax Buffer Size: 256\n"));
    EXPECT_TRUE (panel.contains ("\nMax FPS: 240\n"));
}

TEST (XQVDiagnostic, PreferencesSelfTestPassesAndFailsWithTheStore)
{
    removeRegistry();
    EXPECT_TRUE (XQVDiagnostic::preferencesSelfTest());
    PrefType stored { "Diagnostic", registryKeyPath ({}) };
    const auto left = stored.readString();
    EXPECT_TRUE (stored.ok);
    // The self-test leaves the current time in whole seconds under "Diagnostic". Five seconds of
    // tolerance cover the time between that write and this check.
    EXPECT_NEAR (std::stod (left), (double) (Time::currentTimeMillis() / 1000), 5.0);

    // A store that cannot be read is never written over: the test fails.
    {
        std::ofstream broken (corvane::platform::RegistryStore::defaultFilePath(), std::ios::trunc);
        broken << "{ not json";
    }
    EXPECT_FALSE (XQVDiagnostic::preferencesSelfTest());
    removeRegistry();
}

TEST (XQVDiagnostic, PreferencesBlockIsOrderedByLabel)
{
    removeRegistry();
    XQVUserPrefs prefs (tk27::product());
    // One value off its default shows that the block reads live settings: 120 percent must come
    // out as "Large (1.2x)" in the last line.
    prefs.uiScale.setValue (120);
    const auto block = XQVDiagnostic::preferencesBlock (prefs);
    StringArray lines;
    // The trailing line end is trimmed first so that only the labelled lines are counted.
    lines.addLines (block.trimEnd());
    ASSERT_EQ (lines.size(), 11);
    StringArray sorted (lines);
    sorted.sort (false);
    EXPECT_EQ (lines, sorted);
    EXPECT_EQ (lines[0], "Always Open Advanced Pane: Disabled");
    EXPECT_EQ (lines[10], "Window Size: Large (1.2x)");
    EXPECT_TRUE (block.endsWithChar ('\n'));
    removeRegistry();
}

//==============================================================================
class XQVDiagnosticPanel : public ::testing::Test
{
protected:
    void SetUp() override { installTestFonts(); }

    // Builds a panel on the fixture's own load records. Constructing it switches both records on
    // and resets their readings to -1, so a test that wants a certain load must set it after this
    // call.
    std::unique_ptr<XQVDiagnostic::TextCaches> makePanel (std::function<void()> copy = {})
    {
        XQVDiagnostic::InfoMap info { { "architecture", "x86_64" }, { "version", "3.13.1" }, { "format", "VST3" },
                                      { "scale", "1.00" }, { "channels", "Stereo -> Stereo" }, { "bufferSize", "512" },
                                      { "sampleRate", "48" }, { "latency", "256" } };
        return std::make_unique<XQVDiagnostic::TextCaches> (info, dsp, render, std::move (copy), "TK27");
    }

    // Paints the panel into an image in the given theme. The palette has to be filled and applied
    // before the panel takes the look-and-feel, as its colours come from there. Tests also call
    // this to bring the load lines up to date before reading getRuns.
    Image picture (XQVDiagnostic::TextCaches& panel, int theme, float scale)
    {
        laf.theme = theme;
        laf.palette.setMany (themeColours (theme));
        laf.applyPalette();
        panel.setLookAndFeel (&laf);
        // A software image keeps its pixels in ordinary memory, which the pixel count in the
        // picture test reads one by one.
        Image image (Image::ARGB, roundToInt ((float) panel.getWidth() * scale), roundToInt ((float) panel.getHeight() * scale), true,
                     SoftwareImageType());
        Graphics g (image);
        // Scaling the drawing instead of the finished image makes the 2x picture render its text
        // at full resolution.
        g.addTransform (AffineTransform::scale (scale));
        g.fillAll (laf.findColour (PopupMenu::backgroundColourId));
        panel.paintEntireComponent (g, false);
        // Detaches the panel from the fixture's look-and-feel, which must not be destroyed while a
        // component still uses it.
        panel.setLookAndFeel (nullptr);
        return image;
    }

    // The starting values differ from -1, so finding -1 after makePanel proves that the panel
    // reset them.
    std::shared_ptr<XQVCPUUsage> dsp = loadOf (7.5f), render = loadOf (12.0f);
    XQVLookAndFeel laf;
};

TEST_F (XQVDiagnosticPanel, RestartsTheLoadMeasurementsAndTakesItsLinesSize)
{
    auto panel = makePanel();
    EXPECT_TRUE (dsp->enabled.load());
    EXPECT_TRUE (render->enabled.load());
    EXPECT_EQ (dsp->published.load(), -1.0f);
    EXPECT_EQ (render->published.load(), -1.0f);
    picture (*panel, 0, 1.0f);
    EXPECT_TRUE (textOf (panel->getRuns()).contains ("DSP Usage: Loading...\n"));
    EXPECT_TRUE (textOf (panel->getRuns()).contains ("Max FPS: Loading...\n"));
    EXPECT_TRUE (textOf (panel->getRuns()).contains ("Latency: 256 (5 ms)\n"));

    EXPECT_GT (panel->getLayoutWidth(), 150.0f);
    EXPECT_LT (panel->getLayoutWidth(), 600.0f);
    // The width is cut to a whole number before the 4 pixels are added: a layout 200.7 wide gives
    // 204.
    EXPECT_EQ (panel->getWidth(), (int) panel->getLayoutWidth() + 4);
    EXPECT_EQ (panel->getHeight(), (int) panel->getContentHeight() + 4);
    // Twelve lines of 14 px text and two gaps at least.
    EXPECT_GT (panel->getContentHeight(), 12 * 14.0f + 16.0f);

    // The load lines follow the records while everything else keeps its moment.
    dsp->published = 4.25f;
    picture (*panel, 0, 1.0f);
    EXPECT_TRUE (textOf (panel->getRuns()).contains ("DSP Usage: 4.2%\n")) << textOf (panel->getRuns());
    // The fixture drops its record while the panel lives on. The line falling back to "Loading..."
    // shows that the panel does not keep the record alive itself.
    dsp.reset();
    picture (*panel, 0, 1.0f);
    EXPECT_TRUE (textOf (panel->getRuns()).contains ("DSP Usage: Loading...\n"));

    // An empty map, no records and no copy action must still give a usable menu item, whose ideal
    // size is that of its content.
    const auto item = XQVDiagnostic::getPopupMenu ({}, nullptr, nullptr, {}, "TK27");
    int w = 0, h = 0;
    item->getIdealSize (w, h);
    EXPECT_EQ (w, item->getContent()->getWidth());
    EXPECT_EQ (h, item->getContent()->getHeight());
    EXPECT_EQ (item->dismissDelayMs, 850);
}

TEST_F (XQVDiagnosticPanel, PicturesInBothThemesAndAClickThatCopies)
{
    for (const int theme : { 0, darkTheme })
    {
        // Declared before the panel because the copy action holds a reference to it.
        int copies = 0;
        auto panel = makePanel ([&copies] { ++copies; });
        // Set after construction, which has just cleared both readings; otherwise the pictures
        // would show "Loading...".
        dsp->published = 7.5f;
        render->published = 12.0f;
        for (const float scale : { 1.0f, 2.0f })
        {
            const auto image = picture (*panel, theme, scale);
            const auto name = String (theme == 0 ? "default" : "dark") + "-" + String ((int) scale) + "x";
            ASSERT_TRUE (corvane::test::writeScreenshot (image, "diagnostics", "panel-" + name));

            // Text drawn in the menu's text colour covers a fair share of the panel.
            const auto text = laf.findColour (PopupMenu::textColourId);
            int inked = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (std::abs (image.getPixelAt (x, y).getBrightness() - text.getBrightness()) < 0.2f)
                        ++inked;
            // At least a fiftieth of the pixels must be close to the text's brightness: a 200 by
            // 200 picture needs more than 800. A blank panel or one with invisible text fails.
            EXPECT_GT (inked, image.getWidth() * image.getHeight() / 50) << name;
        }

        // The click is a hand-made event passed straight to mouseDown, so no window or message
        // loop is needed.
        const auto event = MouseEvent (Desktop::getInstance().getMainMouseSource(), { 10.0f, 10.0f }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                       panel.get(), panel.get(), Time::getCurrentTime(), { 10.0f, 10.0f }, Time::getCurrentTime(), 1, false);
        panel->mouseDown (event);
        EXPECT_EQ (copies, 1);
        EXPECT_TRUE (panel->isCopied());
        ASSERT_TRUE (corvane::test::writeScreenshot (picture (*panel, theme, 2.0f), "diagnostics",
                                                     String ("panel-copied-") + (theme == 0 ? "default" : "dark") + "-2x"));
    }
}

TEST (XQVDiagnostic, TheDspLineShowsTheLoadOfBlocksProcessedWhileThePanelIsOpen)
{
    auto processor = makeTK27 (AudioProcessor::wrapperType_VST3);
    processor->prepareToPlay (48000.0, 256);
    // Creating the item starts the measurement, and holding it keeps the panel open while the
    // blocks run.
    const auto item = XQVDiagnostic::getPopupMenu ({}, processor->dspUsage, processor->renderUsage, {}, "TK27");
    EXPECT_EQ (XQVDiagnostic::dspLoadText (processor->dspUsage.get()), "Loading...");

    AudioBuffer<float> buffer (2, 256);
    MidiBuffer midi;
    for (int block = 0; block < 20; ++block)
    {
        // processBlock works in place, so the buffer is cleared to feed silence each time and not
        // the previous output.
        buffer.clear();
        processor->processBlock (buffer, midi);
    }
    const auto text = XQVDiagnostic::dspLoadText (processor->dspUsage.get());
    // This is the check that tells a reading from "Loading...", since that text would also parse
    // as 0 and pass the next line.
    EXPECT_TRUE (text.endsWith ("%")) << text;
    EXPECT_GE (text.getDoubleValue(), 0.0);
}
