#pragma once

#include "framework/controls/XQVPopupMenu.h"
#include "framework/core/XQVAudioParamsTripleBuffer.h"
#include "framework/core/XQVCPUUsage.h"
#include "framework/drawing/XQVParagraph.h"
#include "framework/drawing/XQVTextStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace juce
{
class XQVAudioProcessor;
class XQVUserPrefs;

/** The diagnostics: a small live panel inside the settings menu (product, build, channels,
    DSP load, graphics adapter, frame rate, format, display scale, latency, block size,
    version) and a longer plain-text report, in a light Markdown style, that a click on
    the panel puts on the clipboard for a support request (adding the host, the preset
    counts, the sample rate, the settings URL, the machine, the preferences and a
    preferences-store self-test).

    The facts are collected into an info map when the menu is built; the panel keeps its
    copy and only its two load lines stay live. Message thread. */
struct XQVDiagnostic
{
    enum class Mode
    {
        panel,
        report
    };

    /** Key -> text, ordered by key; a key looked up but absent reads "?". */
    using InfoMap = std::map<std::string, String>;

    /** A piece of text in one style. */
    struct Run
    {
        String text;
        XQVTextStyle style;
    };

    /** The build identifier every product reports. */
    static constexpr const char* buildIdentifier = "ra6di78";

    /** What the info map is made from, as the editor holds it. */
    struct Sources
    {
        const XQVAudioProcessor& processor;
        const XQVUserPrefs& prefs;
        /** The editor's copy of the processor's audio configuration; null before one came. */
        const XQVAudioParamsForUI* hostData = nullptr;
        /** The host's scale factor times the display's. */
        float scale = 1.0f;
        /** The GL renderer the editor's GPU check saw (empty before it looked) and whether
            the frames are drawn on the raster path. */
        String glRenderer;
        bool softwareDrawing = false;
    };

    /** Collects the facts (the report-only ones in report mode); runs the preferences
        self-test each time. */
    static InfoMap infoMap (const Sources& sources, Mode mode);

    /** The lines of the panel or the report; either load record may be null. */
    static std::vector<Run> infoText (const InfoMap& info, const XQVCPUUsage* dspLoad, const XQVCPUUsage* renderLoad,
                                      Mode mode, const String& productName);

    /** The runs' texts joined: the report, every line ending in a single line feed. */
    static String joinRuns (const std::vector<Run>& runs);

    /** The report of the moment, put on the system clipboard. */
    static void copyReport (const Sources& sources, const XQVCPUUsage* dspLoad, const XQVCPUUsage* renderLoad,
                            const String& productName);

    /** JUCE's description of the framework layout code's channel set, "Quadraphonic" as
        "Quad" and every " Surround" dropped ("5.1 Surround" is 5.1). */
    static String channelLayoutName (int layoutCode);

    /** The plug-in format of a JUCE wrapper type ("VST3"); empty for an unknown one. */
    static String formatName (int wrapperType);

    /** One decimal and "%" (3.2%), or "Loading..." while nothing is measured. */
    static String dspLoadText (const XQVCPUUsage* load);
    /** Frames per second one 60 Hz frame's render share u allows: 60 / (u / 100), "1000+"
        above 1000, "Loading..." while nothing is measured. */
    static String frameRateText (const XQVCPUUsage* load);
    /** Samples at kHz in milliseconds, with as many decimals as the first significant
        digit needs (5, 0.5, 0.02). */
    static String latencyMillisecondsText (double latencySamples, double sampleRateKHz);

    /** The preferences, one "Label: Value" line each, ordered by label. */
    static String preferencesBlock (const XQVUserPrefs& prefs);

    /** Writes the time as the string value "Diagnostic" under the maker's key and reads it
        back; true when the same number returns. The value stays. */
    static bool preferencesSelfTest();

    /** The panel inside the diagnostics menu item. */
    class TextCaches : public Component
    {
    public:
        /** Keeps the map, restarts both load measurements (their lines read "Loading..."
            until new values arrive) and takes the size of the laid-out lines. */
        TextCaches (InfoMap info, std::weak_ptr<XQVCPUUsage> dspLoad, std::weak_ptr<XQVCPUUsage> renderLoad,
                    std::function<void()> copyAction, String productName);
        ~TextCaches() override;

        void paint (Graphics& g) override;
        /** Copies the report, shows that it did and passes the click on to the menu item,
            which closes the menus a moment later. */
        void mouseDown (const MouseEvent& e) override;

        bool isCopied() const noexcept { return copied; }
        const std::vector<Run>& getRuns() const noexcept { return runs; }
        float getLayoutWidth() const noexcept { return layoutWidth; }
        float getContentHeight() const noexcept { return contentHeight; }

        /** Runs grouped into paragraphs by justification, each paragraph's last line feed
            dropped; the panel has three: heading, lines, the click line. */
        static std::vector<XQVParagraph> makeParagraphs (const std::vector<Run>& runs, uint32_t colour);

    private:
        std::vector<Run> currentRuns() const;

        InfoMap info;
        std::weak_ptr<XQVCPUUsage> dspLoad, renderLoad;
        std::function<void()> copyAction;
        String productName;
        std::vector<Run> runs;
        bool copied = false;
        float layoutWidth = 0.0f, contentHeight = 0.0f;

        JUCE_DECLARE_NON_COPYABLE (TextCaches)
    };

    /** The menu item holding a new panel: its size, a dismiss delay of 850 ms after a
        click and a repaint every second. */
    static std::unique_ptr<XQVPopupMenu::CustomComponent> getPopupMenu (InfoMap info, std::shared_ptr<XQVCPUUsage> dspLoad,
                                                                        std::shared_ptr<XQVCPUUsage> renderLoad,
                                                                        std::function<void()> copyAction, String productName);

    /** The settings menu's id of the item (action 26, which does nothing but close). */
    static constexpr int menuItemId = 351;
};
} // namespace juce
