// Each product's editor as a host opens it through JUCE's VST3 hosting: the plug-in's own
// view (not a generic one) at its base size in the host's window, showing its panel. The
// window's pixels, the plug-in's child windows included, are read from the display and
// written to build/screenshots/editor/.

#include "BundleLoader.h"
#include "framework/core/MessagePump.h"
#include "framework/drawing/XQDrawingJSON.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveProduct.h"
#include "plugins/tk27/TK27Product.h"
#include "support/PanelPictures.h"
#include "support/XErrors.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "support/WindowCapture.h"

namespace
{
/** The picture with every place where the editor draws over its artwork (controls,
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

struct HostedEditor
{
    const char* name;
    const char* bundle;
    const juce::XQVProduct& (*product)();
    std::string translationFilePath;
    int width, height;
};

class EditorHarness : public ::testing::TestWithParam<HostedEditor>
{
};
}

TEST_P (EditorHarness, TheHostShowsThePlugInsOwnEditorAtItsSize)
{
    if (std::getenv ("DISPLAY") == nullptr || juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "no display: run under xvfb-run";
    corvane::test::ignoreXErrors();
    const auto& c = GetParam();

    auto instance = corvane::test::loadVST3Bundle (c.bundle);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (dynamic_cast<juce::GenericAudioProcessorEditor*> (editor.get()), nullptr);
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);

        editor->addToDesktop (0);
        ASSERT_NE (editor->getPeer(), nullptr);
        corvane::test::WindowCapture window (editor->getPeer()->getNativeHandle());
        editor->setVisible (true);
        corvane::test::pumpMessagesFor (std::chrono::milliseconds (1500));
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);

        if (round == 0 && window.isAvailable())
        {
            const auto picture = window.capture (c.width, c.height);
            ASSERT_TRUE (picture.isValid());
            EXPECT_TRUE (corvane::test::writeScreenshot (picture, "editor", juce::String (c.name) + "-vst3-hosted"));

            // Where no widget draws, the artwork as this program draws it from the same
            // compiled-in description.
            const auto& product = c.product();
            juce::XQDrawingJSON::setSource ({ product.drawingDescription.data(), product.drawingDescription.size(), c.translationFilePath });
            const auto d = corvane::test::comparePictures (withoutWidgets (picture, product),
                                                           withoutWidgets (corvane::test::referencePanel (c.width, c.height, 1.0f, 0), product));
            EXPECT_LT (d.mean, 3.0);
            EXPECT_LT (d.overThreshold, 0.01);
        }

        instance->editorBeingDeleted (editor.get());
        editor.reset();
    }
}

INSTANTIATE_TEST_SUITE_P (Products, EditorHarness,
                          ::testing::Values (HostedEditor { "tk27", CORVANE_TK27_VST3, &tk27::product, tk27::translationFilePath, 562, 360 },
                                             HostedEditor { "rsqa-soft-ruve", CORVANE_RSQA_SOFT_RUVE_VST3, &rsqasoftruve::product,
                                                            rsqasoftruve::translationFilePath, 486, 436 }),
                          [] (const auto& info) { return std::string (info.param.name == std::string ("tk27") ? "TK27" : "RSQASoftRuve"); });
