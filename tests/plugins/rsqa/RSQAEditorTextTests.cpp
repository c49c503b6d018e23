// RSQA's editor as a user reads it, under Xvfb: with every control at its minimum, its
// default and its maximum, each value text as the control's painter places it stays inside
// the control's area and meets no label and no scale figure of the artwork (the painters'
// text boxes against the element boxes of the compiled-in drawing description).

#include "framework/core/MessagePump.h"
#include "framework/drawing/TextFontInstall.h"
#include "platform/skia/GLTestContext.h"
#include "support/ValueTexts.h"
#include "support/XErrors.h"

#include "framework/controls/XQVNumberControl.h"
#include "framework/controls/XQVSlider.h"
#include "framework/drawing/XQDrawingData.h"
#include "framework/editor/XQVAudioProcessorEditor.h"
#include "platform/windows/RegistryStore.h"
#include "plugins/rsqa/CVN0347DSP.h"
#include "plugins/rsqa/RSQAProduct.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <unistd.h>

using namespace juce;
using namespace std::chrono_literals;
using corvane::test::pumpMessagesUntil;

namespace
{
bool haveDisplay()
{
    return std::getenv ("DISPLAY") != nullptr && ! Desktop::getInstance().getDisplays().displays.isEmpty()
           && corvane::test::GLTestContext::get() != nullptr;
}

/** A text of the artwork in editor design units (the pages side by side from the pane's left edge). */
struct ArtText
{
    std::string what;
    Rectangle<float> box;
};

Rectangle<float> boundsOf (const nlohmann::json& element, Point<float> origin)
{
    const auto& b = element.at ("bounds");
    return { origin.x + b.at (0).get<float>(), origin.y + b.at (1).get<float>(), b.at (2).get<float>(), b.at (3).get<float>() };
}

/** Every label and scale figure: the controls' labels, the figures and end texts of their
    backgrounds, and the section texts, in English. */
std::vector<ArtText> artworkTexts()
{
    const auto& product = rsqa::product();
    const auto doc = XQDrawingData::get()->getJSON()->load();
    std::vector<ArtText> texts;
    if (doc == nullptr)
        return texts;
    for (unsigned i = 0; i < product.numParameters(); ++i)
    {
        const auto& d = product.definition (i);
        const Point<float> origin { d.bounds.getX(), d.bounds.getY() };
        const auto key = std::to_string (i);
        if (const auto labels = doc->find ("param-labels"); labels != doc->end() && labels->contains (key))
            for (const auto& e : labels->at (key).value ("en", nlohmann::json::array()))
                texts.push_back ({ std::string (d.identifier) + " label", boundsOf (e, origin) });
        if (const auto bgs = doc->find ("param-bgs"); bgs != doc->end() && bgs->contains (key))
            for (const auto& e : bgs->at (key))
                if (const auto tag = e.value ("tag", std::string()); tag == "mark" || tag == "tick-label" || tag == "end")
                    texts.push_back ({ std::string (d.identifier) + " figure", boundsOf (e, origin) });
    }
    const auto paneX = (float) product.editorLayout->advancedPanel.getX();
    for (const auto& [name, origin] : { std::pair { std::string ("clump-labels"), Point<float>() },
                                        std::pair { std::string ("clump-labels-adv"), Point<float> (paneX, 0.0f) } })
        if (const auto clumps = doc->find (name); clumps != doc->end())
            for (const auto& e : clumps->value ("en", nlohmann::json::array()))
                texts.push_back ({ "section text", boundsOf (e, origin) });
    return texts;
}

/** The controls that print their value where it stands: sliders and number boxes. */
bool isValueControl (const XQVControl& c)
{
    return dynamic_cast<const XQVSlider*> (&c) != nullptr || dynamic_cast<const XQVNumberControl*> (&c) != nullptr;
}

std::string describe (Rectangle<float> r)
{
    std::ostringstream s;
    s << "(" << r.getX() << ", " << r.getY() << ", " << r.getWidth() << ", " << r.getHeight() << ")";
    return s.str();
}

class RSQAEditorText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! haveDisplay())
            GTEST_SKIP() << "no display: run under xvfb-run";
        corvane::test::ignoreXErrors();
        installTestFonts();
        ::unlink (corvane::platform::RegistryStore::defaultFilePath().c_str());
        XQVAudioProcessorEditor::setSoftwareRenderingForced (true);
        processor = std::make_unique<XQVAudioProcessor> (rsqa::product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
                                                         { return std::make_shared<CVN0347DSP> (c, os); });
        editor.reset (dynamic_cast<XQVAudioProcessorEditor*> (processor->createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        editor->setAdvancedPaneOpen (true, false);
        editor->addToDesktop (0);
        editor->setVisible (true);
        // A still editor draws no more frames once its first shows it: one is enough.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return editor->getFramesDrawn() > 0; }, 30000ms));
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

    void set (unsigned index, float normalised) { processor->getParameterPointer (index)->setValueNotifyingHost (normalised); }

    /** Until every control shows its value: no thumb or level still easing, a few frames on. */
    bool settle()
    {
        const auto start = editor->getFramesDrawn();
        return pumpMessagesUntil ([&]
        {
            if (editor->getFramesDrawn() < start + 4)
                return false;
            for (const auto& c : editor->getControls())
                if (isValueControl (*c) && c->isShowing() && c->getPainter()->animations[0].active.load())
                    return false;
            return true;
        }, 30000ms);
    }

    std::unique_ptr<XQVAudioProcessor> processor;
    std::unique_ptr<XQVAudioProcessorEditor> editor;
};
}

TEST_F (RSQAEditorText, NoValueTextMeetsALabelAFigureOrLeavesItsControl)
{
    const auto& product = rsqa::product();
    const auto texts = artworkTexts();
    ASSERT_GT (texts.size(), 50u) << "the artwork's texts were read";
    // Parameters that choose pages or rebuild the processing are not swept.
    const std::set<unsigned> fixed { (unsigned) rsqa::AdvPage, (unsigned) rsqa::HQMode, (unsigned) rsqa::ResetMeters };

    int checked = 0;
    for (int page = 0; page < 3; ++page)
    {
        set ((unsigned) rsqa::AdvPage, product.toNormalised ((unsigned) rsqa::AdvPage, (float) page));
        for (const char* at : { "minimum", "default", "maximum" })
        {
            for (unsigned i = 0; i < product.numParameters(); ++i)
                if (fixed.count (i) == 0)
                    set (i, std::string (at) == "minimum" ? 0.0f
                            : std::string (at) == "maximum" ? 1.0f
                                                            : product.toNormalised (i, product.parameterDefault (i)));
            ASSERT_TRUE (settle()) << at;

            for (const auto& c : editor->getControls())
            {
                if (! isValueControl (*c) || ! c->isShowing())
                    continue;
                const auto& d = c->getDefinition();
                const auto& painter = *c->getPainter();
                const auto local = painter.valueTextBounds (painter.data.staging);
                if (local.isEmpty())
                    continue;
                ++checked;
                const auto where = std::string (d.identifier) + " at its " + at + " on page " + std::to_string (page);
                const auto area = Rectangle<float> (0, 0, d.bounds.getWidth(), d.bounds.getHeight()).expanded (0.25f);
                EXPECT_TRUE (area.contains (local)) << where << ": the text " << describe (local) << " leaves the control's "
                                                    << describe (area);
                const auto text = local + d.bounds.getPosition();
                for (const auto& t : texts)
                {
                    const auto overlap = text.getIntersection (t.box);
                    EXPECT_FALSE (overlap.getWidth() > 0.25f && overlap.getHeight() > 0.25f)
                        << where << ": the text " << describe (text) << " covers the " << t.what << " " << describe (t.box);
                }
            }
        }
    }
    EXPECT_GT (checked, 0) << "no value text was found";
}

// At the values whose texts are widest (signs, every figure, the unit) and in every language
// the editor offers, each value text sits inside its well, field or thumb with room to
// spare and clear of the lane marker that shows the level beside it.
TEST (RSQAEditorValueTexts, FitTheirBoxesAtTheWidestValues)
{
    corvane::test::ignoreXErrors();
    installTestFonts();
    ::unlink (corvane::platform::RegistryStore::defaultFilePath().c_str());
    XQVAudioProcessor processor (rsqa::product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
                                 { return std::make_shared<CVN0347DSP> (c, os); });
    std::unique_ptr<XQVAudioProcessorEditor> editor (dynamic_cast<XQVAudioProcessorEditor*> (processor.createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);
    const auto& product = rsqa::product();
    corvane::test::expectValueTextsFitTheirBoxes (*editor, product, [&] (unsigned i, float plain)
    { processor.getParameterPointer (i)->setValueNotifyingHost (product.toNormalised (i, plain)); }, 1.5f, 1.0f, 1.5f);
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    ::unlink (corvane::platform::RegistryStore::defaultFilePath().c_str());
}
