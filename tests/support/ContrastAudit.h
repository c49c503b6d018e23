#pragma once

// How readable an editor is, measured on its own pictures. For every text the artwork
// draws (read from the built drawing description with its element tags) and every
// control's value text (found by painting the control with and without it), the colour
// the text is drawn in is set against the background the picture shows behind it, and
// the contrast ratio must reach 4.5, or 3 for text of 18 px and up. Task buttons' glyphs
// must reach 3 against what is behind them. What falls short is reported by name, so a
// product's test can excuse the few texts whose colours its own tables fix.

#include "framework/controls/XQVControl.h"
#include "framework/controls/XQVTextButton.h"
#include "framework/core/XQVAudioProcessor.h"
#include "framework/core/XQVProduct.h"
#include "framework/drawing/XQDrawingElement.h"
#include "framework/drawing/XQVCanvasImage.h"
#include "framework/editor/XQVAudioProcessorEditor.h"
#include "framework/editor/XQVLanguage.h"
#include "framework/editor/XQVTaskButtons.h"
#include "platform/windows/RegistryStore.h"

#include "framework/core/MessagePump.h"
#include "framework/drawing/TextFontInstall.h"
#include "support/LitFaces.h"
#include "support/PanelPictures.h"
#include "support/XErrors.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace corvane::test
{
/** The colour most of the picture's pixels in the area have, leaving out the masked ones
    (the text itself): the background a reader sees the text against. */
inline juce::Colour backgroundIn (const juce::Image& frame, juce::Rectangle<int> area, const std::function<bool (int, int)>& isText = {})
{
    area = area.getIntersection (frame.getBounds());
    std::map<int, std::pair<int, std::array<juce::int64, 3>>> bins;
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
    return juce::Colour ((uint8_t) (sum[0] / n), (uint8_t) (sum[1] / n), (uint8_t) (sum[2] / n));
}

/** A text that falls short of its bound. */
struct ContrastFinding
{
    std::string what;
    juce::Rectangle<int> where;
    double ratio, needed;
    bool inactive = false; // a control drawn faded because it does nothing now
    std::string shown;     // a value text's text
};

/** The built drawing description of a product with its installed translations merged in
    (null when the translation file cannot be read). */
inline nlohmann::json drawingDescriptionWithTranslations (const juce::XQVProduct& product, const std::string& translationFilePath)
{
    auto description = juce::parseGzipJson (product.drawingDescription.data(), product.drawingDescription.size());
    const auto file = juce::File (std::getenv ("CORVANE_ROOT")).getChildFile (translationFilePath);
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return {};
    description.update (juce::parseGzipJson (bytes.getData(), bytes.getSize()), true);
    return description;
}

/** One picture of an open editor, audited: the artwork's texts, the controls' labels and
    value texts, the task buttons' glyphs. Findings gather in `findings`. */
class ContrastAudit
{
public:
    ContrastAudit (juce::XQVAudioProcessorEditor& e, const juce::XQVProduct& p, const nlohmann::json& d, const juce::Image& f, int darkMode,
                   int language)
        : editor (e), product (p), description (d), frame (f), theme (darkMode == 1 ? "dark" : "default"),
          code (XQVLanguage::languageCode ((XQVLanguage::Language) language))
    {
    }

    /** What a control's painting shows of its artwork's texts, and what the texts alone
        would show: each how much every pixel differs (as its alpha) between a painting with
        the texts and one without them (the elements whose boxes are among texts, control
        coordinates). */
    struct TextInk
    {
        juce::Image shown, alone;
    };

    std::vector<ContrastFinding> findings;
    /** Leave out the controls' artwork texts their own painting covers (see artworkGroup). */
    bool skipCoveredTexts = false;

    /** The entry of a per-language group for this picture's language, English where it has none. */
    const nlohmann::json& pick (const nlohmann::json& byLanguage) const
    {
        static const nlohmann::json none;
        if (byLanguage.contains (code))
            return byLanguage[code];
        return byLanguage.contains ("en") ? byLanguage["en"] : none;
    }

    /** The artwork's texts of one group: elements with a text tag and a flat fill, moved by
        origin; with a clip, only those inside it (a page layer's texts of the page shown).
        With the ink of a control's artwork texts (cover, at coverOrigin), a text the
        control's painting hides (a scale mark under the thumb) is not seen and not audited. */
    void artworkGroup (const nlohmann::json& group, juce::Point<float> origin, float layerAlpha, const std::string& name,
                       juce::Rectangle<float> clip = {}, const TextInk* cover = nullptr, juce::Point<int> coverOrigin = {})
    {
        if (! group.is_array())
            return;
        for (const auto& e : group)
        {
            if (! e.contains ("tag") || textTags().count (e["tag"].get<std::string>()) == 0 || ! e.contains (theme))
                continue;
            const auto& paint = e[theme];
            if (! paint.contains ("fill") || paint["fill"][0] != "f")
                continue;
            const auto& b = e["bounds"];
            const juce::Rectangle<float> box (origin.x + b[0].get<float>(), origin.y + b[1].get<float>(), b[2].get<float>(), b[3].get<float>());
            if (box.isEmpty() || (! clip.isEmpty() && ! clip.contains (box)))
                continue;
            const auto area = box.getSmallestIntegerContainer();
            if (cover != nullptr && covered (*cover, area - coverOrigin))
            {
                std::cout << "[ covered  ] " << name << " (" << e["tag"].get<std::string>() << ") at " << area.toString() << "\n";
                continue;
            }
            const auto bg = backgroundIn (frame, area.expanded (1));
            const auto fill = juce::Colour (paint["fill"][1].get<uint32_t>());
            const auto drawn = bg.overlaidWith (fill.withMultipliedAlpha (layerAlpha));
            // The artwork's text box is the cap height times 1.7: a size-s label is about 1.24 s high.
            const float size = box.getHeight() / 1.236f;
            add (name + " (" + e["tag"].get<std::string>() + ")", area, drawn, bg, size, layerAlpha < 1.0f);
        }
    }

    void add (const std::string& what, juce::Rectangle<int> where, juce::Colour text, juce::Colour bg, float size, bool inactive = false,
              const std::string& shown = {})
    {
        const double needed = size >= 18.0f ? 3.0 : 4.5;
        const double ratio = contrastRatio (text, bg);
        if (ratio < needed)
            findings.push_back ({ what, where, ratio, needed, inactive, shown });
    }

    /** A control's value text: the pixels its painter draws only with the text shown. */
    void valueText (juce::XQVControl& c)
    {
        const auto& staged = c.getPainter()->data.staging;
        if (staged.text == nullptr || staged.text->lines[0].runs.empty() || ! staged.text->lines[0].visible)
            return;
        auto& line = staged.text->lines[0];
        const auto with = paintedControl (c);
        line.visible = false;
        const auto without = paintedControl (c);
        line.visible = true;

        std::set<std::pair<int, int>> mask;
        juce::Rectangle<int> box;
        for (int y = 0; y < with.getHeight(); ++y)
            for (int x = 0; x < with.getWidth(); ++x)
                if (with.getPixelAt (x, y) != without.getPixelAt (x, y))
                {
                    box = mask.empty() ? juce::Rectangle<int> (x, y, 1, 1) : box.getUnion ({ x, y, 1, 1 });
                    mask.insert ({ x, y });
                }
        if (mask.empty())
            return;
        const auto origin = editor.getLocalPoint (&c, juce::Point<int>());
        const auto bg = backgroundIn (frame, box + origin, [&] (int x, int y) { return mask.count ({ x - origin.x, y - origin.y }) != 0; });

        const auto& run = line.runs.front();
        const float layer = 1.0f - 0.6f * staged.inactiveAlpha;
        const auto drawn = bg.overlaidWith (juce::Colour (run.style.colour).withMultipliedAlpha (line.opacity * layer));
        add (std::string (c.getDefinition().identifier) + " value", box + origin, drawn, bg, run.style.size, layer < 1.0f, run.text);
    }

    /** Every control shown: its background's and label's texts, the value label it shows
        (each state's, where each has its own place) and its value text. */
    void controls()
    {
        for (unsigned i = 0; i < product.numParameters(); ++i)
        {
            auto& c = editor.getControl (i);
            if (! c.isShowing())
                continue;
            const auto& d = c.getDefinition();
            const auto key = std::to_string (i);
            const auto origin = editor.getLocalPoint (&c, juce::Point<float>());
            const float layer = 1.0f - 0.6f * c.getPainter()->data.staging.inactiveAlpha;
            const std::string name = d.identifier;
            TextInk painting;
            if (skipCoveredTexts)
            {
                std::vector<juce::Rectangle<float>> texts;
                for (const auto* group : { &description["param-bgs"], &description["param-labels"] })
                    if (group->contains (key))
                    {
                        const auto& elements = group == &description["param-bgs"] ? (*group)[key] : pick ((*group)[key]);
                        if (elements.is_array())
                            for (const auto& e : elements)
                                if (e.contains ("tag") && textTags().count (e["tag"].get<std::string>()) != 0)
                                    texts.push_back ({ e["bounds"][0], e["bounds"][1], e["bounds"][2], e["bounds"][3] });
                    }
                painting = textInk (c, texts);
            }
            const auto* cover = skipCoveredTexts ? &painting : nullptr;
            if (description["param-bgs"].contains (key))
                artworkGroup (description["param-bgs"][key], origin, layer, name, {}, cover, editor.getLocalPoint (&c, juce::Point<int>()));
            if (description["param-labels"].contains (key))
                artworkGroup (pick (description["param-labels"][key]), origin, layer, name, {}, cover,
                              editor.getLocalPoint (&c, juce::Point<int>()));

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
                    juce::Rectangle<float> extent;
                    for (const auto& e : group)
                    {
                        const juce::Rectangle<float> r (e["bounds"][0], e["bounds"][1], e["bounds"][2], e["bounds"][3]);
                        extent = extent.isEmpty() ? r : extent.getUnion (r);
                    }
                    const auto v = d.valueBounds[ownPlaces ? k : 0].translated (-d.bounds.getX(), -d.bounds.getY());
                    const juce::Point<float> at (std::round (v.getX()) + (std::round (v.getWidth()) - extent.getWidth()) / 2,
                                                 std::round (v.getY()) + (std::round (v.getHeight()) - extent.getHeight()) / 2);
                    artworkGroup (group, origin + at, layer, name + " state " + std::to_string (k));
                }
            }
            valueText (c);
        }
    }

    static TextInk textInk (juce::XQVControl& c, const std::vector<juce::Rectangle<float>>& texts)
    {
        auto& painter = *c.getPainter();
        const auto artworkOnly = [&c, &painter]
        {
            juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
            juce::Graphics g (image);
            juce::makeCanvasImage (g, c.getLocalBounds().toFloat(), [&] (SkCanvas* canvas)
            {
                painter.backgroundArtwork.draw (canvas);
                painter.labelArtwork.draw (canvas);
            });
            return image;
        };
        const auto with = paintedControl (c); // reads the artwork of the current language and theme
        const auto withAlone = artworkOnly();
        const auto label = painter.labelArtwork, background = painter.backgroundArtwork;
        for (auto* group : { &painter.labelArtwork, &painter.backgroundArtwork })
            std::erase_if (group->elements, [&texts] (const juce::XQDrawingElement& e)
            {
                return std::any_of (texts.begin(), texts.end(), [&e] (const juce::Rectangle<float>& r)
                {
                    return std::abs (r.getX() - e.bounds.getX()) < 0.01f && std::abs (r.getY() - e.bounds.getY()) < 0.01f
                           && std::abs (r.getWidth() - e.bounds.getWidth()) < 0.01f && std::abs (r.getHeight() - e.bounds.getHeight()) < 0.01f;
                });
            });
        const auto without = paintedControl (c);
        const auto withoutAlone = artworkOnly();
        painter.labelArtwork = label;
        painter.backgroundArtwork = background;

        const auto differences = [] (const juce::Image& a, const juce::Image& b)
        {
            juce::Image mask (juce::Image::SingleChannel, a.getWidth(), a.getHeight(), true);
            for (int y = 0; y < a.getHeight(); ++y)
                for (int x = 0; x < a.getWidth(); ++x)
                {
                    const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                    const int d = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                              std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
                    mask.setPixelAt (x, y, juce::Colour::fromRGBA (255, 255, 255, (uint8_t) d));
                }
            return mask;
        };
        return { differences (with, without), differences (withAlone, withoutAlone) };
    }

    /** A task button's glyph, drawn in glyph, against what is behind it: the box's pixels
        but those of the glyph's own colour (a ground near that colour stays in). */
    void taskButton (XQTaskButtonId id, juce::Colour glyph)
    {
        auto& b = editor.getTaskButtons().getButton (id);
        const auto area = editor.getLocalArea (&b, b.getLocalBounds());
        const auto bg = backgroundIn (frame, area, [this, glyph] (int x, int y)
        {
            const auto p = frame.getPixelAt (x, y);
            return std::abs (p.getRed() - glyph.getRed()) <= 3 && std::abs (p.getGreen() - glyph.getGreen()) <= 3
                   && std::abs (p.getBlue() - glyph.getBlue()) <= 3;
        });
        const double ratio = contrastRatio (glyph, bg);
        if (ratio < 3.0)
            findings.push_back ({ "task button " + std::to_string ((int) id), area, ratio, 3.0 });
    }

    /** Fails every finding but a faded control's (drawn at the fixed inactive opacity on
        purpose) and those excused by name, or by the theme's and the name ("default: …",
        "dark: …"); the excused ones seen go into `excused`. */
    void report (const std::string& look, const std::map<std::string, std::string>& fixedByTheTables, std::set<std::string>& excused) const
    {
        for (const auto& f : findings)
        {
            if (f.inactive)
            {
                std::cout << "[ inactive ] " << look << " " << f.what << (f.shown.empty() ? "" : " \"" + f.shown + "\"") << ": " << juce::String (f.ratio, 2) << ":1\n";
                continue;
            }
            if (fixedByTheTables.count (f.what) != 0 || fixedByTheTables.count (theme + (": " + f.what)) != 0)
            {
                std::cout << "[ fixed    ] " << look << " " << f.what << (f.shown.empty() ? "" : " \"" + f.shown + "\"") << ": " << juce::String (f.ratio, 2) << ":1\n";
                excused.insert (fixedByTheTables.count (f.what) != 0 ? f.what : theme + (": " + f.what));
                continue;
            }
            ADD_FAILURE() << look << ": " << f.what << (f.shown.empty() ? "" : " \"" + f.shown + "\"") << " at " << f.where.toString() << ": " << juce::String (f.ratio, 2) << ":1, needs "
                          << f.needed << ":1";
        }
    }

private:
    /** The element tags of the artwork's texts. */
    static const std::set<std::string>& textTags()
    {
        static const std::set<std::string> tags { "clump", "label", "end", "logo", "mark", "scale", "tagline", "tick-label",
                                                  "triplet", "value", "face" };
        return tags;
    }

    /** Whether the control's own later drawing (a thumb) hides most of the text in area
        (control coordinates): a quarter of its ink alone or more does not show in the painting. */
    static bool covered (const TextInk& ink, juce::Rectangle<int> area)
    {
        const auto inside = area.getIntersection (ink.alone.getBounds());
        int alone = 0, shown = 0;
        for (int y = inside.getY(); y < inside.getBottom(); ++y)
            for (int x = inside.getX(); x < inside.getRight(); ++x)
            {
                // A pixel of the text shows where the painting keeps half its difference or more.
                const int a = ink.alone.getPixelAt (x, y).getAlpha(), b = ink.shown.getPixelAt (x, y).getAlpha();
                alone += a > 2 ? 1 : 0;
                shown += a > 2 && b * 2 >= a ? 1 : 0;
            }
        return shown * 4 < alone * 3;
    }

    juce::XQVAudioProcessorEditor& editor;
    const juce::XQVProduct& product;
    const nlohmann::json& description;
    const juce::Image& frame;
    const char* theme;
    std::string code;
};

/** Each excused text must have been seen short of its bound: one that reads now leaves the list. */
inline void expectEveryExcuseUsed (const std::map<std::string, std::string>& fixedByTheTables, const std::set<std::string>& excused)
{
    for (const auto& [what, reason] : fixedByTheTables)
        EXPECT_EQ (excused.count (what), 1u) << what << " is readable now: drop it from the list (" << reason << ")";
}

/** A picture of an editor in a theme and a language. */
struct ContrastLook
{
    const char* name;
    int darkMode, language;
};

/** The editor with its pane open on each page in turn (pageParameter set to each of
    `pages`), in every look: the main panel, the page's texts of the pane layer and every
    control shown audited in each picture, written as build/screenshots/contrast/
    <prefix>-page<k>-<look>.png; then the way into the pane while the pane is closed.
    Task buttons' glyphs are held to 3 against `glyph`. Findings the tables excuse go into
    `excused`; one seen again on a later page is reported once. */
inline void auditEveryPage (juce::XQVAudioProcessorEditor& e, juce::XQVAudioProcessor& processor, const juce::XQVProduct& product,
                            const nlohmann::json& description,
                            unsigned pageParameter, int pages, const std::vector<ContrastLook>& looks, const juce::String& prefix,
                            juce::Colour glyph, const std::map<std::string, std::string>& fixedByTheTables, std::set<std::string>& excused)
{
    using namespace std::chrono_literals;
    const auto& layout = *product.editorLayout;
    // A change of theme or language is drawn by the frames after it.
    const auto settle = [&e]
    {
        const auto drawn = e.getFramesDrawn();
        for (int tick = 0; tick < 3; ++tick)
            e.timerCallback();
        pumpMessagesUntil ([&] { return e.getFramesDrawn() > drawn; }, 4000ms);
    };
    e.setAdvancedPaneOpen (true, true);
    std::set<std::string> reported;
    for (int page = 0; page < pages; ++page)
    {
        processor.getParameterPointer (pageParameter)->setValueNotifyingHost (product.toNormalised (pageParameter, (float) page));
        const float offset = -layout.advancedPagePitch() * (float) page;
        // The pages slide to their place and then snap onto it.
        for (int tick = 0; tick < 200 && e.getPageOffset() != offset; ++tick)
            e.timerCallback();
        ASSERT_EQ (e.getPageOffset(), offset) << "page " << page;
        for (const auto& look : looks)
        {
            const auto name = std::string (look.name) + " page " + std::to_string (page);
            SCOPED_TRACE (name);
            e.applyColourScheme (look.darkMode);
            e.applyLanguagePreference (look.language);
            settle();
            const auto frame = e.captureFrame();
            ASSERT_TRUE (frame.isValid());
            writeScreenshot (frame, "contrast", prefix + "-page" + juce::String (page) + "-" + look.name);

            ContrastAudit audit (e, product, description, frame, look.darkMode, look.language);
            audit.skipCoveredTexts = true;
            audit.artworkGroup (audit.pick (description["clump-labels"]), {}, 1.0f, "clump-labels");
            audit.artworkGroup (audit.pick (description["clump-labels-adv"]), { offset, 0.0f }, 1.0f, "clump-labels-adv",
                                layout.pageLayerClip());
            audit.controls();
            for (auto id : { XQTaskButtonId::currentSettings, XQTaskButtonId::advancedControls, XQTaskButtonId::pluginOptions })
                audit.taskButton (id, glyph);
            // A text of the main panel or the fixed part of the pane reads the same on every page.
            std::erase_if (audit.findings, [&] (const ContrastFinding& f)
            {
                return ! reported.insert (std::string (look.name) + "|" + f.what + "|" + f.where.toString().toStdString()).second;
            });
            audit.report (name, fixedByTheTables, excused);
        }
    }

    // The way into the pane while it is closed (its button off, no fill of its own).
    e.applyLanguagePreference (XQVLanguage::English);
    e.setAdvancedPaneOpen (false, true);
    for (int dark : { 0, 1 })
    {
        e.applyColourScheme (dark);
        settle();
        const auto frame = e.captureFrame();
        ASSERT_TRUE (frame.isValid());
        writeScreenshot (frame, "contrast", prefix + "-closed-" + (dark == 1 ? "dark" : "light"));
        ASSERT_EQ (e.getTaskButtons().getButton (XQTaskButtonId::advancedControls).getState(), 0u);
        ContrastAudit audit (e, product, description, frame, dark, XQVLanguage::English);
        audit.taskButton (XQTaskButtonId::advancedControls, glyph);
        EXPECT_TRUE (audit.findings.empty()) << (dark == 1 ? "dark" : "light") << ": the closed pane's button, "
                                             << (audit.findings.empty() ? 0.0 : audit.findings[0].ratio) << ":1";
    }
}

/** A product's processor and its editor, opened in a window and drawn on the raster path
    (the tested reference), for the audits. */
class EditorContrastAudit : public ::testing::Test
{
protected:
    EditorContrastAudit (const juce::XQVProduct& p, ::CVNPublicDSP::Factory f) : product (p), createDSP (std::move (f)) {}

    void SetUp() override
    {
        ignoreXErrors();
        ::installTestFonts();
        ::unlink (corvane::platform::RegistryStore::defaultFilePath().c_str());
        juce::XQVAudioProcessorEditor::setSoftwareRenderingForced (true);
        processor = std::make_unique<juce::XQVAudioProcessor> (product, createDSP);
    }

    void TearDown() override
    {
        if (editor != nullptr)
        {
            processor->editorBeingDeleted (editor.get());
            editor.reset();
        }
        processor.reset();
        juce::XQVAudioProcessorEditor::setSoftwareRenderingForced (false);
    }

    /** Installs the translations, reads the drawing description with them, opens the
        editor in a window and waits for its first frame. False when any of it fails. */
    bool openEditor (const std::string& translationFilePath)
    {
        using namespace std::chrono_literals;
        if (! installBuiltTranslations (translationFilePath))
            return false;
        description = drawingDescriptionWithTranslations (product, translationFilePath);
        editor.reset (dynamic_cast<juce::XQVAudioProcessorEditor*> (processor->createEditorIfNeeded()));
        if (! description.is_object() || editor == nullptr)
            return false;
        editor->addToDesktop (0);
        editor->setVisible (true);
        return pumpMessagesUntil ([this] { return editor->getFramesDrawn() > 0; }, 4000ms);
    }

    /** The paged products' audit: every page in English, Japanese and Korean (its labels
        come from a font of their own), both themes, the texts fixedByTheTables excuses each
        seen short of its bound. */
    void auditEveryPageAndLook (const std::string& translationFilePath, unsigned pageParameter, int pages, const juce::String& prefix,
                                const std::map<std::string, std::string>& fixedByTheTables)
    {
        if (! haveGLDisplay())
            GTEST_SKIP() << "no display: run under xvfb-run";
        ASSERT_TRUE (openEditor (translationFilePath));
        const std::vector<ContrastLook> looks { { "en-light", 0, XQVLanguage::English }, { "en-dark", 1, XQVLanguage::English },
                                                { "ja-light", 0, XQVLanguage::Japanese }, { "ja-dark", 1, XQVLanguage::Japanese },
                                                { "ko-light", 0, XQVLanguage::Korean },   { "ko-dark", 1, XQVLanguage::Korean } };
        std::set<std::string> excused;
        auditEveryPage (*editor, *processor, product, description, pageParameter, pages, looks, prefix, juce::Colours::white, fixedByTheTables,
                        excused);
        expectEveryExcuseUsed (fixedByTheTables, excused);
    }

    const juce::XQVProduct& product;
    ::CVNPublicDSP::Factory createDSP;
    nlohmann::json description;
    std::unique_ptr<juce::XQVAudioProcessor> processor;
    std::unique_ptr<juce::XQVAudioProcessorEditor> editor;
};
}
