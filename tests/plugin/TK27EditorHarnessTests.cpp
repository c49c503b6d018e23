// TK27's editor as a host opens it through JUCE's VST3 hosting: the plug-in's own view
// (not a generic one) at its base size in the host's window, showing its panel. The
// window's pixels, the plug-in's child windows included, are read from the display and
// written to build/screenshots/editor/.

#include "BundleLoader.h"
#include "framework/core/MessagePump.h"
#include "framework/drawing/XQDrawingJSON.h"
#include "plugins/tk27/TK27Product.h"
#include "support/PanelPictures.h"
#include "support/XErrors.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "support/WindowCapture.h"

namespace
{
/** The picture with every place where TK27's editor draws over its artwork (controls,
    toolbar and task buttons, sketch layers) painted black, at 1x. */
juce::Image withoutWidgets (const juce::Image& picture, const juce::XQVProduct& product)
{
    auto copy = picture.createCopy();
    juce::Graphics g (copy);
    g.setColour (juce::Colours::black);
    const auto fill = [&] (juce::Rectangle<float> r) { g.fillRect (r.expanded (2.0f).getSmallestIntegerContainer()); };
    for (const auto& d : product.parameterDefinitions)
        fill (d.bounds);
    for (const auto& [id, item] : *product.itemLayouts)
        fill ({ item.x, item.y, item.width, item.height });
    for (const auto& [id, sketch] : *product.sketchDefinitions)
        fill (sketch.bounds);
    return copy;
}
}

TEST (TK27EditorHarness, TheHostShowsThePlugInsOwnEditorAtItsSize)
{
    if (std::getenv ("DISPLAY") == nullptr || juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "no display: run under xvfb-run";
    corvane::test::ignoreXErrors();

    auto instance = corvane::test::loadVST3Bundle (CORVANE_TK27_VST3);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (dynamic_cast<juce::GenericAudioProcessorEditor*> (editor.get()), nullptr);
        EXPECT_EQ (editor->getWidth(), 562);
        EXPECT_EQ (editor->getHeight(), 360);

        editor->addToDesktop (0);
        ASSERT_NE (editor->getPeer(), nullptr);
        corvane::test::WindowCapture window (editor->getPeer()->getNativeHandle());
        editor->setVisible (true);
        corvane::test::pumpMessagesFor (std::chrono::milliseconds (1500));
        EXPECT_EQ (editor->getWidth(), 562);
        EXPECT_EQ (editor->getHeight(), 360);

        if (round == 0 && window.isAvailable())
        {
            const auto picture = window.capture (562, 360);
            ASSERT_TRUE (picture.isValid());
            EXPECT_TRUE (corvane::test::writeScreenshot (picture, "editor", "tk27-vst3-hosted"));

            // Where no widget draws, the artwork as this program draws it from the same
            // compiled-in description.
            const auto& product = tk27::product();
            juce::XQDrawingJSON::setSource ({ product.drawingDescription.data(), product.drawingDescription.size(), tk27::translationFilePath });
            const auto d = corvane::test::comparePictures (withoutWidgets (picture, product), withoutWidgets (corvane::test::referencePanel (562, 360, 1.0f, 0), product));
            EXPECT_LT (d.mean, 3.0);
            EXPECT_LT (d.overThreshold, 0.01);
        }

        instance->editorBeingDeleted (editor.get());
        editor.reset();
    }
}
