#pragma once

// The preset browser and its forms in a small editor: the browser at its place over
// the main panel, and the editor's handling of form requests (a history of levels, one
// request each; closing levels shows the level below again, built afresh from its
// request), with real files in the test sandbox and JUCE's input paths.

#include "../controls/WidgetHarness.h"
#include "../core/MessagePump.h"
#include "PresetJson.h"
#include "PresetTestSupport.h"

#include "framework/drawing/XQVColorPalette.h"
#include "framework/drawing/XQVLookAndFeelWrapper.h"
#include "framework/presets/XQVPresetFile.h"
#include "framework/presets/XQVPresetModal.h"
#include "framework/presets/XQVPresetView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace presettest
{
const juce::String uA = testUuid (0xa1), uB = testUuid (0xa2), uC = testUuid (0xa3), uHidden = testUuid (0xa9);
const juce::String fX = testUuid (0xf1), fY = testUuid (0xf2);

/** The user file: section "User" with A (a note), B, a preset made for mono input only
    (hidden on the stereo test processor) and C; the factory file: X and Y. */
inline void writeStandardFiles (Files& files)
{
    using nlohmann::json;
    auto a = js::preset ("Warm Tape", uA.toStdString(), { 1, 3, -20, 100, 1 });
    a["note"] = "slow wow and a dark top";
    auto hidden = js::preset ("Mono Only", uHidden.toStdString(), { 1, 0, 0, 50, 0 });
    hidden["channels"] = json::array ({ json::array ({ 1, 1 }) });
    writeBytes (files.user, XQVPresetFile::toWritingForm (js::file (code, { js::section ("User", { a, js::preset ("Short", uB.toStdString(), { 1, -3, 20, 500, 2 }), hidden,
                                                                                                   js::preset ("Clean", uC.toStdString(), { 0, 0, 0, 250, 0 }) }) })));
    writeBytes (files.factory, XQVPresetFile::toWritingForm (js::file (code, { js::section ("Factory", { js::preset ("Init", fX.toStdString(), { 1, 0, 0, 250, 0 }),
                                                                                                         js::preset ("Wide", fY.toStdString(), { 0, 6, 50, 40, 1 }) }) })));
}


/** The editor's panel under the browser, in a plain colour of the theme's panel. */
struct Backdrop : juce::XQVComponent
{
    struct Painter final : PainterBase
    {
        explicit Painter (Scaffold* s) : PainterBase (s, 0) {}
        void paint (SkCanvas* canvas) override
        {
            const auto panel = juce::Colour (scaffold->findColour (juce::panelColourId));
            canvas->drawColor (panel.withMultipliedBrightness (0.8f).withAlpha (1.0f).getARGB());
        }
    };
    Backdrop() { setPainter (std::make_shared<Painter> (getScaffold().get())); }
};

struct BrowserRig : XQVSignals::Trackable
{
    static constexpr int editorWidth = 562, editorHeight = 360;

    explicit BrowserRig (Files& f) : BrowserRig (f, f.environment()) {}

    BrowserRig (Files& f, XQVPresetController::Environment environment)
        : files (f), rig (std::move (environment)), editor (editorWidth, editorHeight)
    {
        editor.add (std::make_shared<Backdrop>(), { 0, 0, editorWidth, editorHeight });
        view = std::make_shared<juce::XQVPresetView> (rig.controller);
        view->setVisible (false);
        editor.add (view, { 0, 0, 500, 308 });
        view->setVisible (false);
        view->closeSignal.connect (this, [this] { events.push_back ("close"); });
        view->modalSettingsSignal.connect (this, [this] (juce::XQVModalViewer::ModalSettings s) { request (s); });
        view->menuOpenSignal.connect (this, [this] (bool open) { events.push_back (open ? "menu open" : "menu closed"); });
        editor.modal->dismissSignal.connect (this, [this] { closeLevels (1); });
    }

    ~BrowserRig() override
    {
        disconnectAll();
        editor.hideModal();
        form.reset();
    }

    /** The editor entering the browser state: shown, then the rebuild of the next loop turn. */
    void open()
    {
        const int before = view->getRebuildCount();
        view->setVisible (true);
        ASSERT_TRUE (corvane::test::pumpMessagesUntil ([&] { return view->getRebuildCount() > before; }));
        editor.frame();
    }

    /** The editor's answer to a request: a new level on top, unless it is the one shown. */
    void request (const juce::XQVModalViewer::ModalSettings& s)
    {
        events.push_back ("form " + std::to_string ((int) s.arguments.at (0)));
        requests.push_back (s);
        if (! showForms || (! levels.empty() && levels.back() == s))
            return;
        levels.push_back (s);
        showTop();
    }

    /** Closing n levels inside the form's own handler, as the editor does. */
    void closeLevels (unsigned n)
    {
        events.push_back ("close " + std::to_string (n));
        while (n-- > 0 && ! levels.empty())
            levels.pop_back();
        if (levels.empty())
        {
            editor.hideModal();
            form.reset();
            view->setVisible (true);
            return;
        }
        showTop();
    }

    void showTop()
    {
        view->setVisible (false);
        form = juce::createPresetModal (rig.controller, values, url, levels.back());
        if (form == nullptr)
        {
            events.push_back ("not built");
            levels.pop_back();
            return;
        }
        form->closeRequested.connect (this, &BrowserRig::closeLevels);
        form->modalRequested.connect (this, &BrowserRig::request);
        editor.showModal (form, levels.back(), 0.925f);
        // The editor gives the form the focus; JUCE hands it on to the traverser's first entry.
        form->grabKeyboardFocus();
        editor.frame();
    }

    template <typename Form>
    Form& formAs()
    {
        auto* f = dynamic_cast<Form*> (form.get());
        if (f == nullptr)
            throw std::runtime_error ("another form is shown");
        return *f;
    }

    /** The centre of a component, in the editor's coordinates. */
    juce::Point<float> centreOf (const juce::Component& c) const
    {
        return editor.getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat();
    }

    XQVPresetController& c() { return rig.c(); }

    Files& files;
    Rig rig;
    corvane::test::WidgetEditor editor;
    std::shared_ptr<juce::XQVPresetView> view;
    std::vector<juce::XQVModalViewer::ModalSettings> levels;
    std::shared_ptr<juce::XQVPresetModal> form;
    std::vector<float> values { 1.0f, -3.3f, 25.0f, 100.0f, 2.0f };
    juce::String url = "https://corvane.com/s/TST1?v=1";
    std::vector<std::string> events;
    std::vector<juce::XQVModalViewer::ModalSettings> requests;
    /** false: requests are only recorded, the browser stays. */
    bool showForms = true;
};

/** Sets the look and feel to a theme (0 light, 1 dark) while alive, then back to 2. */
struct ThemeScope
{
    explicit ThemeScope (int theme) { corvane::test::applyTheme (*laf, theme); }
    ~ThemeScope() { corvane::test::applyTheme (*laf, 2); }

    /** Held: the shared look and feel lives only while someone holds it. */
    const std::shared_ptr<juce::XQVLookAndFeel> laf = juce::XQVLookAndFeelWrapper::get();
};

inline juce::File writeBrowserShot (const juce::Image& image, const juce::String& name)
{
    return corvane::test::writeScreenshot (image, name, "presets");
}
} // namespace presettest
