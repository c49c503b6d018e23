// How readable TK27's editor is, measured on its own pictures: the editor drawn with the
// advanced pane open in both themes, in English, Japanese and Korean, at 1x. For every text the
// artwork draws (read from the built drawing description with its element tags) and every
// control's value text (found by painting the control with and without it), the colour
// the text is drawn in is set against the background the picture shows behind it, and
// the contrast ratio (relative luminance, (L1 + 0.05) / (L2 + 0.05)) must reach 4.5, or 3
// for text of 18 px and up. The task buttons' white glyphs (the logo, the way into the
// advanced pane, the options) must reach 3 against what is behind them. The few texts a
// fixed colour of the product's tables cannot bring that far are listed by name below.

#include "framework/controls/XQVTextButton.h"
#include "framework/core/XQVAudioProcessor.h"
#include "framework/drawing/XQVCanvasImage.h"
#include "framework/editor/XQVAudioProcessorEditor.h"
#include "framework/editor/XQVLanguage.h"
#include "framework/editor/XQVTaskButtons.h"
#include "platform/skia/GLTestContext.h"
#include "platform/windows/RegistryStore.h"
#include "plugins/tk27/CVN0352DSP.h"
#include "plugins/tk27/TK27Parameters.h"
#include "plugins/tk27/TK27Product.h"

#include "../../framework/core/MessagePump.h"
#include "../../framework/drawing/TextFontInstall.h"
#include "support/PanelPictures.h"
#include "support/XErrors.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <iostream>
#include <map>
#include <set>
#include <unistd.h>

using namespace juce;
using namespace std::chrono_literals;

namespace
{
double channel (uint8_t v)
{
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
}

double luminance (Colour c)
{
    return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
}

double contrast (Colour a, Colour b)
{
    const auto la = luminance (a), lb = luminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

/** The colour most of the picture's pixels in the area have, leaving out the masked ones
    (the text itself): the background a reader sees the text against. */
Colour backgroundIn (const Image& frame, Rectangle<int> area, const std::function<bool (int, int)>& isText = {})
{
    area = area.getIntersection (frame.getBounds());
    std::map<int, std::pair<int, std::array<int64, 3>>> bins;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            if (isText && isText (x, y))
                continue;
            const auto p = frame.getPixelAt (x, y);
            auto& bin = bins[(p.getRed() >> 3) << 10 | (p.getGreen() >> 3) << 5 | (p.getBlue() >> 3)];
            ++bin.first;
            bin.second[0] += p.getRed();
            bin.second[1] += p.getGreen();
            bin.second[2] += p.getBlue();
        }
    if (bins.empty())
        return {};
    const auto& [n, sum] = std::max_element (bins.begin(), bins.end(), [] (auto& a, auto& b) { return a.second.first < b.second.first; })->second;
    return Colour ((uint8_t) (sum[0] / n), (uint8_t) (sum[1] / n), (uint8_t) (sum[2] / n));
}

struct Finding
{
    std::string what;
    Rectangle<int> where;
    double ratio, needed;
    bool inactive = false; // a control drawn faded because it does nothing now
};

/** The texts whose colours the product's tables fix and no background can carry to the
    mark, each with its reason. */
const std::map<std::string, std::string> fixedByTheTables {
    { "delay read-out A", "the layer's colour at alpha 0.75 reaches at most about 4.2:1 on any background, 13 px text" },
    { "delay read-out B", "the layer's colour at alpha 0.75 reaches at most about 4.2:1 on any background, 13 px text" },
};

class ContrastAudit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        corvane::test::ignoreXErrors();
        installTestFonts();
        ::unlink (corvane::platform::RegistryStore::defaultFilePath().c_str());
        XQVAudioProcessorEditor::setSoftwareRenderingForced (true);
        processor = std::make_unique<XQVAudioProcessor> (tk27::product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
        {
            return std::make_shared<CVN0352DSP> (c, os);
        });
    }

    void TearDown() override
    {
        if (editor != nullptr)
        {
            processor->editorBeingDeleted (editor.get());
            editor.reset();
        }
        processor.reset();
        XQVAudioProcessorEditor::setSoftwareRenderingForced (false);
    }

    /** The artwork's texts of one group: elements with a text tag and a flat fill. */
    void auditGroup (const nlohmann::json& group, Point<float> origin, const char* theme, float layerAlpha, const std::string& name,
                     const Image& frame, std::vector<Finding>& out)
    {
        static const std::set<std::string> textTags { "clump", "label", "end", "logo", "mark", "scale", "tagline", "tick-label",
                                                      "triplet", "value", "face" };
        if (! group.is_array())
            return;
        for (const auto& e : group)
        {
            if (! e.contains ("tag") || textTags.count (e["tag"].get<std::string>()) == 0 || ! e.contains (theme))
                continue;
            const auto& paint = e[theme];
            if (! paint.contains ("fill") || paint["fill"][0] != "f")
                continue;
            const auto& b = e["bounds"];
            const Rectangle<float> box (origin.x + b[0].get<float>(), origin.y + b[1].get<float>(), b[2].get<float>(), b[3].get<float>());
            if (box.isEmpty())
                continue;
            const auto area = box.getSmallestIntegerContainer();
            const auto bg = backgroundIn (frame, area.expanded (1));
            const auto fill = Colour (paint["fill"][1].get<uint32_t>());
            const auto drawn = bg.overlaidWith (fill.withMultipliedAlpha (layerAlpha));
            // The artwork's text box is the cap height times 1.7: a size-s label is about 1.24 s high.
            const float size = box.getHeight() / 1.236f;
            add (name + " (" + e["tag"].get<std::string>() + ")", area, drawn, bg, size, out, layerAlpha < 1.0f);
        }
    }

    static void add (const std::string& what, Rectangle<int> where, Colour text, Colour bg, float size, std::vector<Finding>& out,
                     bool inactive = false)
    {
        const double needed = size >= 18.0f ? 3.0 : 4.5;
        const double ratio = contrast (text, bg);
        if (ratio < needed)
            out.push_back ({ what, where, ratio, needed, inactive });
    }

    /** A control's value text: the pixels its painter draws only with the text shown. */
    void auditValueText (XQVControl& c, const Image& frame, std::vector<Finding>& out)
    {
        const auto& staged = c.getPainter()->data.staging;
        if (staged.text == nullptr || staged.text->lines[0].runs.empty() || ! staged.text->lines[0].visible)
            return;
        auto& line = staged.text->lines[0];
        const auto paintControl = [&c]
        {
            Image image (Image::ARGB, c.getWidth(), c.getHeight(), true);
            Graphics g (image);
            for (int twice = 0; twice < 2; ++twice) // the newest record, whatever was published last
                makeCanvasImage (g, c.getLocalBounds().toFloat(), [&] (SkCanvas* canvas) { c.getPainter()->paint (canvas); });
            return image;
        };
        const auto with = paintControl();
        line.visible = false;
        const auto without = paintControl();
        line.visible = true;

        std::vector<Point<int>> textPixels;
        for (int y = 0; y < with.getHeight(); ++y)
            for (int x = 0; x < with.getWidth(); ++x)
                if (with.getPixelAt (x, y) != without.getPixelAt (x, y))
                    textPixels.push_back ({ x, y });
        if (textPixels.empty())
            return;
        Rectangle<int> box (textPixels.front(), textPixels.front());
        for (const auto& p : textPixels)
            box = box.getUnion ({ p.x, p.y, 1, 1 });
        const std::set<std::pair<int, int>> mask = [&]
        {
            std::set<std::pair<int, int>> m;
            for (const auto& p : textPixels)
                m.insert ({ p.x, p.y });
            return m;
        }();
        const auto origin = editor->getLocalPoint (&c, Point<int>());
        const auto bg = backgroundIn (frame, box + origin, [&] (int x, int y) { return mask.count ({ x - origin.x, y - origin.y }) != 0; });

        const auto& run = line.runs.front();
        const float layer = 1.0f - 0.6f * staged.inactiveAlpha;
        const auto drawn = bg.overlaidWith (Colour (run.style.colour).withMultipliedAlpha (line.opacity * layer));
        add (std::string (c.getDefinition().identifier) + " value \"" + run.text + "\"", box + origin, drawn, bg, run.style.size, out,
             layer < 1.0f);
    }

    std::unique_ptr<XQVAudioProcessor> processor;
    std::unique_ptr<XQVAudioProcessorEditor> editor;
};
}

TEST_F (ContrastAudit, EveryTextOfTheEditorIsReadableInBothThemesInLatinKanaAndHangul)
{
    if (std::getenv ("DISPLAY") == nullptr || Desktop::getInstance().getDisplays().displays.isEmpty()
        || corvane::test::GLTestContext::get() == nullptr)
        GTEST_SKIP() << "no display: run under xvfb-run";
    ASSERT_TRUE (corvane::test::installBuiltTranslations (tk27::translationFilePath));
    const auto& product = tk27::product();
    auto description = parseGzipJson (product.drawingDescription.data(), product.drawingDescription.size());
    {
        const auto file = File (std::getenv ("CORVANE_ROOT")).getChildFile (tk27::translationFilePath);
        MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        description.update (parseGzipJson (bytes.getData(), bytes.getSize()), true);
    }
    ASSERT_TRUE (description.is_object());

    editor.reset (dynamic_cast<XQVAudioProcessorEditor*> (processor->createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    editor->setAdvancedPaneOpen (true, true);
    corvane::test::pumpMessagesUntil ([&] { return editor->getFramesDrawn() > 0; }, 4000ms);

    struct Look
    {
        const char* name;
        int darkMode, language;
    };
    // Korean too: its labels come from a font of their own.
    const Look looks[] = { { "en-light", 0, XQVLanguage::English }, { "en-dark", 1, XQVLanguage::English },
                           { "ja-light", 0, XQVLanguage::Japanese }, { "ja-dark", 1, XQVLanguage::Japanese },
                           { "ko-light", 0, XQVLanguage::Korean },   { "ko-dark", 1, XQVLanguage::Korean } };
    std::set<std::string> excused;
    for (const auto& look : looks)
    {
        SCOPED_TRACE (look.name);
        editor->applyColourScheme (look.darkMode);
        editor->applyLanguagePreference (look.language);
        for (int frame = 0; frame < 3; ++frame)
            editor->timerCallback();
        corvane::test::pumpMessagesFor (60ms);
        const auto frame = editor->captureFrame();
        ASSERT_TRUE (frame.isValid());
        ASSERT_EQ (frame.getWidth(), 902);
        corvane::test::writeScreenshot (frame, "contrast", String ("tk27-") + look.name);

        const char* theme = look.darkMode == 1 ? "dark" : "default";
        const auto code = XQVLanguage::languageCode ((XQVLanguage::Language) look.language);
        const auto pick = [&code] (const nlohmann::json& byLanguage) -> const nlohmann::json&
        {
            static const nlohmann::json none;
            if (byLanguage.contains (code))
                return byLanguage[code];
            return byLanguage.contains ("en") ? byLanguage["en"] : none;
        };

        std::vector<Finding> findings;
        for (const char* pane : { "clump-labels", "clump-labels-adv" })
            if (description.contains (pane))
                auditGroup (pick (description[pane]), {}, theme, 1.0f, pane, frame, findings);

        for (unsigned i = 0; i < product.numParameters(); ++i)
        {
            auto& c = editor->getControl (i);
            if (! c.isShowing())
                continue;
            const auto& d = c.getDefinition();
            const auto key = std::to_string (i);
            const auto origin = editor->getLocalPoint (&c, Point<float>());
            const float layer = 1.0f - 0.6f * c.getPainter()->data.staging.inactiveAlpha;
            const std::string name = d.identifier;
            if (description["param-bgs"].contains (key))
                auditGroup (description["param-bgs"][key], origin, theme, layer, name, frame, findings);
            if (description["param-labels"].contains (key))
                auditGroup (pick (description["param-labels"][key]), origin, theme, layer, name, frame, findings);

            // The value label the control shows (each state's, where each has its own place).
            if (description["param-string-translations"].contains (key) && ! d.valueBounds.empty())
            {
                const auto& states = description["param-string-translations"][key];
                const bool ownPlaces = d.valueBounds.size() > 1 && d.valueBounds[0] != d.valueBounds[1];
                const auto current = (size_t) product.fromNormalisedRounded (i, c.getNormalisedValue());
                for (size_t k = 0; k < d.valueBounds.size(); ++k)
                {
                    if ((! ownPlaces && k != current) || ! states.contains (std::to_string (k)))
                        continue;
                    const auto& group = pick (states[std::to_string (k)]);
                    Rectangle<float> extent;
                    for (const auto& e : group)
                        extent = extent.isEmpty() ? Rectangle<float> (e["bounds"][0], e["bounds"][1], e["bounds"][2], e["bounds"][3])
                                                  : extent.getUnion ({ e["bounds"][0], e["bounds"][1], e["bounds"][2], e["bounds"][3] });
                    const auto v = d.valueBounds[ownPlaces ? k : 0].translated (-d.bounds.getX(), -d.bounds.getY());
                    const Point<float> at (std::round (v.getX()) + (std::round (v.getWidth()) - extent.getWidth()) / 2,
                                           std::round (v.getY()) + (std::round (v.getHeight()) - extent.getHeight()) / 2);
                    auditGroup (group, origin + at, theme, layer, name + " state " + std::to_string (k), frame, findings);
                }
            }
            auditValueText (c, frame, findings);
        }

        // The delay read-outs: the sketch layer's 13 px text in its definition's colour at
        // alpha 0.75, in strips 13 high at the top and the bottom of its area.
        {
            const auto& readout = product.sketchDefinitions->at (0);
            const auto& rgb = look.darkMode == 1 ? readout.darkColour : readout.colour;
            const auto ink = Colour::fromFloatRGBA (rgb.red, rgb.green, rgb.blue, 0.75f);
            const auto r = readout.bounds.toNearestInt();
            const Rectangle<int> strips[] { { r.getX() + 4, r.getY() + 8, r.getWidth() - 8, 13 },
                                            { r.getX() + 4, r.getBottom() - 8 - 13, r.getWidth() - 8, 13 } };
            for (int line = 0; line < 2; ++line)
            {
                const auto bg = backgroundIn (frame, strips[line]);
                add (line == 0 ? "delay read-out A" : "delay read-out B", strips[line], bg.overlaidWith (ink), bg, 13.0f, findings);
            }
        }

        // The task buttons' white glyphs against what is behind them.
        for (auto id : { XQTaskButtonId::currentSettings, XQTaskButtonId::advancedControls, XQTaskButtonId::pluginOptions })
        {
            auto& b = editor->getTaskButtons().getButton (id);
            const auto area = editor->getLocalArea (&b, b.getLocalBounds());
            // Leaving out the glyph's own white pixels only: a near-white ground stays in.
            const auto bg = backgroundIn (frame, area, [&frame] (int x, int y)
            {
                const auto p = frame.getPixelAt (x, y);
                return p.getRed() >= 252 && p.getGreen() >= 252 && p.getBlue() >= 252;
            });
            const double ratio = contrast (Colours::white, bg);
            if (ratio < 3.0)
                findings.push_back ({ "task button " + std::to_string ((int) id), area, ratio, 3.0 });
        }

        for (const auto& f : findings)
        {
            // A control that does nothing now (a line following the other, a decay the
            // mode sets) is drawn faded at the fixed inactive opacity on purpose.
            if (f.inactive)
            {
                std::cout << "[ inactive ] " << look.name << " " << f.what << ": " << String (f.ratio, 2) << ":1\n";
                continue;
            }
            if (const auto reason = fixedByTheTables.find (f.what); reason != fixedByTheTables.end())
            {
                std::cout << "[ fixed    ] " << look.name << " " << f.what << ": " << String (f.ratio, 2) << ":1\n";
                excused.insert (f.what);
                continue;
            }
            ADD_FAILURE() << f.what << " at " << f.where.toString() << ": " << String (f.ratio, 2) << ":1, needs " << f.needed << ":1";
        }
    }
    // The way into the pane while it is closed (its button off, no fill of its own).
    editor->applyLanguagePreference (XQVLanguage::English);
    editor->setAdvancedPaneOpen (false, true);
    for (int dark : { 0, 1 })
    {
        editor->applyColourScheme (dark);
        for (int frame = 0; frame < 3; ++frame)
            editor->timerCallback();
        corvane::test::pumpMessagesFor (60ms);
        const auto frame = editor->captureFrame();
        ASSERT_TRUE (frame.isValid());
        auto& b = editor->getTaskButtons().getButton (XQTaskButtonId::advancedControls);
        ASSERT_EQ (b.getState(), 0u);
        const auto area = editor->getLocalArea (&b, b.getLocalBounds());
        const auto bg = backgroundIn (frame, area, [&frame] (int x, int y)
        {
            const auto p = frame.getPixelAt (x, y);
            return p.getRed() >= 252 && p.getGreen() >= 252 && p.getBlue() >= 252;
        });
        EXPECT_GE (contrast (Colours::white, bg), 3.0) << (dark == 1 ? "dark" : "light") << ": the closed pane's button";
    }
    editor->setAdvancedPaneOpen (true, true);

    // The mended editor at 2x as well, in both themes, to look at.
    editor->applyLanguagePreference (XQVLanguage::English);
    for (int dark : { 0, 1 })
    {
        editor->applyColourScheme (dark);
        editor->setScaleFactor (2.0f);
        for (int frame = 0; frame < 3; ++frame)
            editor->timerCallback();
        corvane::test::pumpMessagesFor (60ms);
        const auto frame = editor->captureFrame();
        ASSERT_TRUE (frame.isValid());
        corvane::test::writeScreenshot (frame, "contrast", dark == 1 ? "tk27-en-dark-2x" : "tk27-en-light-2x");
    }
    for (const auto& [what, reason] : fixedByTheTables)
        EXPECT_EQ (excused.count (what), 1u) << what << " is readable now: drop it from the list (" << reason << ")";
}
