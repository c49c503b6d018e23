#pragma once

// A product's filter display in its real editor under Xvfb, on the display's page: presses,
// drags and keys go through JUCE's mouse and key dispatch (the window's peer), and what
// the host hears is read back from the processor's parameters. Each product's test program
// instantiates these with its display (INSTANTIATE_TEST_SUITE_P over FilterDisplayProduct).

#include "framework/core/MessagePump.h"
#include "framework/drawing/TextFontInstall.h"
#include "platform/skia/GLTestContext.h"
#include "support/FrameChanges.h"
#include "support/PanelPictures.h"
#include "support/WindowFocus.h"
#include "support/XErrors.h"

#include "framework/controls/XQVSketchControl.h"
#include "framework/editor/XQVAudioProcessorEditor.h"
#include "platform/windows/RegistryStore.h"
#include "plugins/rsqa/CVN0347FilterControls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <mutex>
#include <unistd.h>

using namespace juce;
using namespace std::chrono_literals;
using corvane::test::pumpMessagesUntil;

namespace corvane::test
{
/** A product's filter display: where the editor shows it and which parameters it edits. */
struct FilterDisplayProduct
{
    const char* name;
    const XQVProduct& (*product)();
    std::shared_ptr<CVNAbstractDSP> (*dsp) (const CVNAbstractDSP::HostConfig&, unsigned);
    /** The advanced page the display is on, and its parameter. */
    int page, advPage;
    /** The display's origin in the editor with its page shown. */
    Point<float> origin;
    int freqLow, freqHigh, resonanceLow, resonanceHigh, slopeLow, slopeHigh, scale;
    /** The display's handle layer in the product's panel (null when the panel is another's). */
    CVN0347FilterControls* (*controls) (XQVSketchAbstract*);
};

/** The test names' parameter: the product's name. */
inline void PrintTo (const FilterDisplayProduct& d, std::ostream* os)
{
    *os << d.name;
}

inline bool haveDisplay()
{
    return std::getenv ("DISPLAY") != nullptr && ! Desktop::getInstance().getDisplays().displays.isEmpty()
           && corvane::test::GLTestContext::get() != nullptr;
}

class FilterDisplayInput : public ::testing::TestWithParam<FilterDisplayProduct>
{
protected:
    void SetUp() override
    {
        const auto& d = GetParam();
        origin = d.origin;
        freqLow = d.freqLow;
        freqHigh = d.freqHigh;
        resonanceLow = d.resonanceLow;
        resonanceHigh = d.resonanceHigh;
        slopeLow = d.slopeLow;
        slopeHigh = d.slopeHigh;
        scale = d.scale;
        if (! haveDisplay())
            GTEST_SKIP() << "no display: run under xvfb-run";
        corvane::test::ignoreXErrors();
        installTestFonts();
        ::unlink (corvane::platform::RegistryStore::defaultFilePath().c_str());
        XQVAudioProcessorEditor::setSoftwareRenderingForced (true);
        processor = std::make_unique<XQVAudioProcessor> (d.product(), d.dsp);
        set (d.advPage, (float) d.page);
        editor.reset (dynamic_cast<XQVAudioProcessorEditor*> (processor->createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        editor->setAdvancedPaneOpen (true, false);
        editor->addToDesktop (0);
        editor->setVisible (true);
        // The window's own focus arrives from the display first: a focus change it brings
        // later would take the keys' focus back to the editor. Another test's window may
        // hold the display's focus meanwhile: keyTo takes it back for each key.
        corvane::test::WindowFocus (*editor).take();
        // A still editor draws no more frames once its first shows it: one is enough.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return editor->getFramesDrawn() > 0 && controls() != nullptr; }, 30000ms));
        ASSERT_TRUE (settle());
    }

    void TearDown() override
    {
        ModifierKeys::currentModifiers = {};
        PopupMenu::dismissAllActiveMenus();
        if (editor != nullptr)
        {
            processor->editorBeingDeleted (editor.get());
            editor.reset();
        }
        processor.reset();
        XQVAudioProcessorEditor::setSoftwareRenderingForced (false);
    }

    CVN0347FilterControls* controls() { return GetParam().controls (editor->getSketchHost().getSketch()); }

    XQVAudioParameter& parameter (int index) { return *processor->getParameterPointer ((unsigned) index); }
    float plain (int index) { return GetParam().product().fromNormalised ((unsigned) index, parameter (index).getValue()); }
    float normalised (int index) { return parameter (index).getValue(); }
    void set (int index, float value) { parameter (index).setValueNotifyingHost (GetParam().product().toNormalised ((unsigned) index, value)); }

    /** Until the display's handles stand where the parameters are. */
    bool settle()
    {
        const bool settled = pumpMessagesUntil ([&]
        {
            const std::lock_guard<std::recursive_mutex> lock (editor->getSketchHost().getMutex());
            auto* sketch = editor->getSketchHost().getSketch();
            auto* c = controls();
            if (c == nullptr || sketch->getActiveLayers().empty())
                return false;
            for (const auto index : c->mappedParameters())
                if (std::abs (c->valueOf (index) - plain (index)) > 1e-3f * (1.0f + std::abs (plain (index))))
                    return false;
            return true;
        }, 30000ms);
        // A few frames more, so the handles' shapes follow.
        corvane::test::pumpMessagesFor (100ms);
        return settled;
    }

    /** As settle, then until no frame has come for half a second: what a capture shows has
        caught up with the values (a sanitizer's build draws a few frames a second). */
    bool settleFrames()
    {
        const bool settled = settle();
        corvane::test::waitForNoFrameFor (*editor, 500ms, 30000ms);
        return settled;
    }

    Point<float> circle (int handle)
    {
        const std::lock_guard<std::recursive_mutex> lock (editor->getSketchHost().getMutex());
        return origin + controls()->circleCentre (handle);
    }

    /** Every parameter's normalised value. */
    std::vector<float> values()
    {
        std::vector<float> v;
        for (unsigned i = 0; i < GetParam().product().numParameters(); ++i)
            v.push_back (parameter ((int) i).getValue());
        return v;
    }

    void event (Point<float> at, ModifierKeys mods)
    {
        ModifierKeys::currentModifiers = mods;
        editor->getPeer()->handleMouseEvent (MouseInputSource::InputSourceType::mouse, at, mods, MouseInputSource::defaultPressure, 0.0f,
                                             time += 30);
    }

    /** Press at from, move by the steps, release; keys held throughout. */
    void drag (Point<float> from, std::vector<Point<float>> steps, ModifierKeys keys = {}, bool right = false)
    {
        time += 1000;
        const auto held = keys.withoutMouseButtons();
        const auto button = held.withFlags (keys.getRawFlags() | (right ? ModifierKeys::rightButtonModifier : ModifierKeys::leftButtonModifier));
        event (from, held);
        event (from, button);
        for (const auto& s : steps)
            event (from + s, button);
        event (from + (steps.empty() ? Point<float>() : steps.back()), held);
        ModifierKeys::currentModifiers = {};
    }

    /** A key to the component holding the focus; the display's own focus changes, which
        may arrive at any time under load, must not take it elsewhere first. */
    void keyTo (Component& holder, int code, ModifierKeys mods = {})
    {
        if (! holder.hasKeyboardFocus (true))
            holder.grabKeyboardFocus();
        key (code, mods);
    }

    void key (int code, ModifierKeys mods = {})
    {
        editor->getPeer()->handleKeyPress (KeyPress (code, mods, 0));
        editor->getPeer()->handleKeyUpOrDown (false);
    }

    std::unique_ptr<XQVAudioProcessor> processor;
    std::unique_ptr<XQVAudioProcessorEditor> editor;
    int64 time = 100000;
    Point<float> origin;
    // The display's parameters in the product's numbering.
    int freqLow = 0, freqHigh = 0, resonanceLow = 0, resonanceHigh = 0, slopeLow = 0, slopeHigh = 0, scale = 0;
};
}

using corvane::test::FilterDisplayInput;

TEST_P (FilterDisplayInput, APressOnTheStripStepsTheScaleAndDragsNothing)
{
    const auto before = values();
    drag (origin + Point<float> (265, 180), { { -20, 0 }, { -60, -40 } });
    EXPECT_EQ (plain (scale), 1.0f);
    auto after = values();
    after[scale] = before[scale];
    EXPECT_EQ (after, before) << "no drag";
    ASSERT_TRUE (settle());
    drag (origin + Point<float> (265, 30), {});
    EXPECT_EQ (plain (scale), 2.0f);
}

TEST_P (FilterDisplayInput, ADragOfTheDisplayMovesBothFrequenciesOnly)
{
    const auto before = values();
    drag (origin + Point<float> (140, 200), { { 10, 3 }, { 27.3f, 5 } });
    auto after = values();
    // dx / 273 normalised, landed on the 1 Hz grid.
    EXPECT_NEAR (after[freqLow] - before[freqLow], 0.1f, 5e-4f);
    EXPECT_NEAR (after[freqHigh] - before[freqHigh], 0.1f, 5e-4f);
    after[freqLow] = before[freqLow];
    after[freqHigh] = before[freqHigh];
    EXPECT_EQ (after, before) << "nothing else, and nothing beyond the table";
}

TEST_P (FilterDisplayInput, AltClicksResetTheHandles)
{
    struct Case
    {
        ModifierKeys keys;
        bool frequencies, slopes;
    };
    const auto alt = ModifierKeys::altModifier, shift = ModifierKeys::shiftModifier, ctrl = ModifierKeys::ctrlModifier;
    for (const auto& c : { Case { ModifierKeys (alt), true, false }, Case { ModifierKeys (alt | shift), false, false },
                           Case { ModifierKeys (alt | ctrl), true, true } })
    {
        const std::map<int, float> moved { { freqLow, 300 },     { freqHigh, 2500 },     { resonanceLow, 6 },
                                           { resonanceHigh, -9 }, { slopeLow, -40 },     { slopeHigh, 30 } };
        for (const auto& [index, value] : moved)
            set (index, value);
        ASSERT_TRUE (settle());
        drag (origin + Point<float> (150, 215), {}, c.keys);
        for (const auto& [index, value] : moved)
        {
            const bool resets = index == resonanceLow || index == resonanceHigh
                                || ((index == freqLow || index == freqHigh) && c.frequencies)
                                || ((index == slopeLow || index == slopeHigh) && c.slopes);
            EXPECT_NEAR (plain (index), resets ? GetParam().product().parameterDefault ((unsigned) index) : value, 1e-3f * (1 + std::abs (value)))
                << c.keys.getRawFlags() << " " << index;
        }
    }
}

TEST_P (FilterDisplayInput, AResonanceDraggedOffTheDisplayStopsAtTheSpan)
{
    struct Case
    {
        float scale, stop;
    };
    // The span 30 would stop at 30 dB: the parameter's own end, 24, comes first.
    for (const auto& c : { Case { 0, 24 }, Case { 1, 12 }, Case { 2, 6 } })
    {
        set (scale, c.scale);
        set (resonanceHigh, 0);
        ASSERT_TRUE (settle());
        drag (circle (1), { { 0, -40 }, { 0, -900 } });
        EXPECT_EQ (plain (resonanceHigh), c.stop) << c.scale;
        ASSERT_TRUE (settle());
        drag (circle (1), { { 0, 40 }, { 0, 1900 } });
        EXPECT_EQ (plain (resonanceHigh), -c.stop) << c.scale;
    }
}

// A resonance beyond the finest span (set on a coarser one) keeps its circle on the display,
// whole, where a press takes it.
TEST_P (FilterDisplayInput, AResonanceBeyondTheSpanKeepsItsHandleOnTheDisplay)
{
    set (resonanceHigh, 12);
    set (resonanceLow, -12);
    set (scale, 2);
    ASSERT_TRUE (settle());
    const auto h = 240.0f;
    EXPECT_EQ (circle (1).y - origin.y, 18.0f) << "at the top, whole";
    EXPECT_EQ (circle (0).y - origin.y, h - 18.0f) << "at the bottom, whole";
    drag (circle (1), { { 0, 2 }, { 0, 4 } });
    EXPECT_EQ (plain (resonanceHigh), 6.0f) << "taken, and brought inside the span";
    // Within the span nothing moves: 6 dB of 7.5 sits 24 below the top.
    ASSERT_TRUE (settle());
    EXPECT_NEAR (circle (1).y - origin.y, 24.0f, 1e-3f);
}

// The handles print their value and unit inside their 36-unit circles at every value, the
// widest ("20.0", "1.25", "999", "-12.5") included, at a size still read at a glance, in
// white on the handle's colour (contrast at least 4.5).
TEST_P (FilterDisplayInput, EveryValueTextStaysInsideItsCircle)
{
    const auto sketchControl = [&] (int index) -> XQVSketchControl*
    {
        for (const auto& c : editor->getControls())
            if (auto* s = dynamic_cast<XQVSketchControl*> (c.get()); s != nullptr && s->getParameterIndex() == index)
                return s;
        return nullptr;
    };
    const auto luminance = [] (float r, float g, float b)
    {
        const auto lin = [] (float c) { return c <= 0.04045f ? c / 12.92f : std::pow ((c + 0.055f) / 1.055f, 2.4f); };
        return 0.2126f * lin (r) + 0.7152f * lin (g) + 0.0722f * lin (b);
    };
    struct Case
    {
        int index;
        std::vector<float> values;
        /** The least height of the value's capitals. */
        float capitals;
    };
    // Neighbours print different texts, so each one publishes a new text.
    const std::vector<float> frequencies { 20, 99, 125, 999, 1000, 1250, 4000, 9990, 10000, 15000, 20000 };
    const std::vector<float> resonances { -24, -12.5f, 0, 7.5f, 24 };
    for (const auto& c : { Case { freqLow, frequencies, 11.0f }, Case { freqHigh, frequencies, 11.0f }, Case { resonanceLow, resonances, 9.0f },
                           Case { resonanceHigh, resonances, 9.0f } })
    {
        auto* control = sketchControl (c.index);
        ASSERT_NE (control, nullptr) << c.index;
        auto& painter = *control->getSketchPainter();
        for (const auto v : c.values)
        {
            const auto before = painter.data.staging.text;
            const bool changes = std::abs (plain (c.index) - v) > 1e-3f;
            set (c.index, v);
            if (changes)
            {
                ASSERT_TRUE (pumpMessagesUntil ([&] { return painter.data.staging.text != before; }, 30000ms)) << v;
            }
            ASSERT_TRUE (settle());
            const auto& d = painter.data.staging;
            ASSERT_NE (d.text, nullptr);
            const auto shape = painter.getDrawRect();
            ASSERT_EQ (shape.getWidth(), 36.0f) << v;
            const auto centre = shape.getCentre();
            for (int line = 0; line < 2; ++line)
            {
                const auto box = painter.valueLineArea (d, line);
                ASSERT_FALSE (box.isEmpty()) << v << ", line " << line;
                for (const auto corner : { box.getTopLeft(), box.getTopRight(), box.getBottomLeft(), box.getBottomRight() })
                    EXPECT_LE (corner.getDistanceFrom (centre), 18.0f - 0.5f)
                        << d.text->lines[line].runs[0].text << " (" << v << "), line " << line << ": " << box.toString() << " in " << shape.toString();
            }
            EXPECT_GE (painter.valueLineArea (d, 0).getHeight(), c.capitals) << d.text->lines[0].runs[0].text;

            const auto fill = control->getDefinition().colour;
            const auto ink = Colour (d.text->lines[0].runs[0].style.colour);
            const auto a = luminance (ink.getFloatRed(), ink.getFloatGreen(), ink.getFloatBlue()),
                       b = luminance (fill.red, fill.green, fill.blue);
            EXPECT_GE ((std::max (a, b) + 0.05f) / (std::min (a, b) + 0.05f), 4.5f) << v;
        }
        set (c.index, GetParam().product().definition ((unsigned) c.index).defaultValue);
    }

    // As drawn, with two of the widest texts, in both themes at 1x and 2x: the figures keep
    // clear of the circle's rim, where a clipped text would leave its white.
    set (freqLow, 1250);
    set (freqHigh, 20000);
    for (const int scheme : { 0, 1 })
    {
        editor->applyColourScheme (scheme);
        ASSERT_TRUE (pumpMessagesUntil ([&]
        {
            const std::lock_guard<std::recursive_mutex> lock (editor->getSketchHost().getMutex());
            return controls()->dark == (scheme == 1);
        }, 30000ms));
        for (const float s : { 1.0f, 2.0f })
        {
            editor->setScaleFactor (s);
            ASSERT_TRUE (settleFrames());
            const auto image = editor->captureFrame();
            ASSERT_TRUE (image.isValid());
            EXPECT_TRUE (corvane::test::writeScreenshot (image, "filter-handles", String (GetParam().name) + (scheme == 1 ? "-dark-" : "-default-") + String ((int) s) + "x"));
            for (int handle = 0; handle < 2; ++handle)
            {
                const auto centre = circle (handle) * s;
                int figures = 0, rim = 0;
                for (int y = (int) (centre.y - 19 * s); y <= (int) (centre.y + 19 * s); ++y)
                    for (int x = (int) (centre.x - 19 * s); x <= (int) (centre.x + 19 * s); ++x)
                    {
                        const auto p = image.getPixelAt (x, y);
                        const bool white = std::min ({ p.getRed(), p.getGreen(), p.getBlue() }) >= 230;
                        const auto r = centre.getDistanceFrom ({ (float) x + 0.5f, (float) y + 0.5f }) / s;
                        figures += white && r < 17.0f ? 1 : 0;
                        rim += white && r >= 17.25f && r <= 18.0f ? 1 : 0;
                    }
                EXPECT_GT (figures, (int) (20 * s * s)) << "handle " << handle << " at " << s << "x prints its value";
                EXPECT_EQ (rim, 0) << "handle " << handle << " at " << s << "x, scheme " << scheme;
            }
        }
        editor->setScaleFactor (1.0f);
    }
    editor->applyColourScheme (0);
}

TEST_P (FilterDisplayInput, ShiftLocksTheAxisAndCtrlDragsFinely)
{
    // Horizontal first: locked to the frequency, the later vertical travel is ignored.
    const auto before = values();
    drag (circle (0), { { 3, 0.2f }, { 20, 60 } }, ModifierKeys::shiftModifier);
    EXPECT_NE (normalised (freqLow), before[freqLow]);
    EXPECT_EQ (normalised (resonanceLow), before[resonanceLow]);

    // Vertical first: the resonance moves and the frequency stays.
    ASSERT_TRUE (settle());
    const auto frequency = normalised (freqLow);
    drag (circle (0), { { 0.2f, -3 }, { 30, -24 } }, ModifierKeys::shiftModifier);
    EXPECT_EQ (normalised (freqLow), frequency);
    EXPECT_NEAR (plain (resonanceLow), 24 * 60.0f / 240.0f, 0.1f);

    // Ctrl: a fifth of the travel. 48 units up on the 60 dB axis of 240 units is 12 dB, fine 2.4 dB.
    set (resonanceLow, 0);
    ASSERT_TRUE (settle());
    drag (circle (0), { { 0, -10 }, { 0, -48 } }, ModifierKeys::ctrlModifier);
    EXPECT_NEAR (plain (resonanceLow), 2.4f, 0.1f);
    set (resonanceLow, 0);
    ASSERT_TRUE (settle());
    drag (circle (0), { { 0, -10 }, { 0, -48 } });
    EXPECT_NEAR (plain (resonanceLow), 12.0f, 0.1f);
}

TEST_P (FilterDisplayInput, APlainRightClickIsNotTaken)
{
    const auto before = values();
    drag (circle (1), { { 0, -30 } }, {}, true);
    PopupMenu::dismissAllActiveMenus();
    EXPECT_EQ (values(), before);
}

TEST_P (FilterDisplayInput, KeysWhileTheScaleIsTargeted)
{
    auto& scaleControl = editor->getControl ((unsigned) scale);
    auto& low = editor->getControl ((unsigned) freqLow);
    const auto& high = editor->getControl ((unsigned) freqHigh);

    drag (origin + Point<float> (265, 200), {});
    ASSERT_EQ (plain (scale), 1.0f);
    EXPECT_TRUE (scaleControl.hasKeyboardFocus (true)) << "the press on the strip focuses the scale";
    const auto before = values();
    keyTo (scaleControl, KeyPress::rightKey);
    ASSERT_TRUE (settle());
    EXPECT_GT (normalised (freqLow), before[freqLow]);
    EXPECT_GT (normalised (freqHigh), before[freqHigh]);
    EXPECT_EQ (normalised (resonanceLow), before[resonanceLow]);
    keyTo (scaleControl, KeyPress::upKey);
    ASSERT_TRUE (settle());
    EXPECT_GT (plain (resonanceLow), 0.0f);
    EXPECT_GT (plain (resonanceHigh), 0.0f);
    EXPECT_EQ (plain (scale), 1.0f) << "the arrows went to the handles, not the scale";

    keyTo (scaleControl, KeyPress::tabKey);
    EXPECT_TRUE (high.hasKeyboardFocus (true));
    ASSERT_TRUE (settle());
    drag (origin + Point<float> (265, 200), {});
    ASSERT_TRUE (settle());
    keyTo (scaleControl, KeyPress::tabKey, ModifierKeys::shiftModifier);
    EXPECT_TRUE (low.hasKeyboardFocus (true));

    // On a frequency control up and down go to its resonance.
    ASSERT_TRUE (settle());
    const auto frequency = normalised (freqLow);
    const auto resonance = plain (resonanceLow);
    keyTo (low, KeyPress::upKey);
    EXPECT_GT (plain (resonanceLow), resonance);
    EXPECT_EQ (normalised (freqLow), frequency);
}
