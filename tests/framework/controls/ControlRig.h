#pragma once

// Parameter controls in a widget editor, bound to real parameters of a product whose
// processor reports every host message (gesture begin, value, gesture end) to a
// recorder, with the editor's side of the protocol (the changed-value poll and the
// frame) and the controls' clocks under the test's hand.

#include "WidgetHarness.h"

#include "framework/controls/XQVControl.h"
#include "framework/controls/XQVControlClock.h"
#include "framework/core/XQVAudioParameter.h"
#include "framework/drawing/XQDrawingJSON.h"
#include "framework/drawing/XQVLookAndFeelWrapper.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace corvane::test
{

/** What the host hears of the parameters: 'b' begin, 'v' value, 'e' end, by index. */
struct HostRecorder : juce::AudioProcessorListener
{
    struct Event
    {
        char kind;
        int index;
        float value;
    };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float v) override { events.push_back ({ 'v', i, v }); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { events.push_back ({ 'b', i, 0.0f }); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { events.push_back ({ 'e', i, 0.0f }); }

    void clear() { events.clear(); }

    /** "b v v e" and so on. */
    std::string sequence() const
    {
        std::string s;
        for (const auto& e : events)
        {
            if (! s.empty())
                s += ' ';
            s += e.kind;
        }
        return s;
    }

    int count (char kind) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.kind == kind ? 1 : 0;
        return n;
    }

    /** Begins and ends alternate, starting with a begin and closed at the end, and
        every value lies inside a pair. Returns the number of pairs, -1 when unbalanced. */
    int balancedPairs() const
    {
        int pairs = 0;
        bool open = false;
        for (const auto& e : events)
        {
            if (e.kind == 'b')
            {
                if (open)
                    return -1;
                open = true;
            }
            else if (e.kind == 'e')
            {
                if (! open)
                    return -1;
                open = false;
                ++pairs;
            }
            else if (! open)
            {
                return -1;
            }
        }
        return open ? -1 : pairs;
    }

    std::vector<Event> events;
};

/** A processor holding every parameter of a product, linked as the plug-in links them. */
struct ParameterHost final : NullProcessor
{
    explicit ParameterHost (const juce::XQVProduct& product)
    {
        for (unsigned i = 0; i < product.numParameters(); ++i)
        {
            auto* p = new juce::XQVAudioParameter (product, i, product.parameterDefault (i));
            addParameter (p);
            parameters.push_back (p);
        }
        juce::XQVAudioParameter::linkParameters (parameters);
    }

    std::vector<juce::XQVAudioParameter*> parameters;
};

/** Clocks the controls read, moved by the test. */
struct TestClocks
{
    TestClocks()
    {
        wall = 1'000'000;
        steady = 1'000'000.0;
        juce::XQVControlClock::wallMilliseconds = [] { return wall; };
        juce::XQVControlClock::steadyMilliseconds = [] { return steady; };
    }

    ~TestClocks()
    {
        juce::XQVControlClock::wallMilliseconds = savedWall;
        juce::XQVControlClock::steadyMilliseconds = savedSteady;
    }

    static void advance (double milliseconds)
    {
        wall += (juce::int64) milliseconds;
        steady += milliseconds;
    }

    static inline juce::int64 wall = 0;
    static inline double steady = 0.0;

private:
    juce::int64 (*savedWall)() = juce::XQVControlClock::wallMilliseconds;
    double (*savedSteady)() = juce::XQVControlClock::steadyMilliseconds;
};

/** Serves the product's compiled-in artwork for as long as it lives. */
struct ArtworkSource
{
    explicit ArtworkSource (const juce::XQVProduct& product)
    {
        juce::XQDrawingJSON::setSource ({ product.drawingDescription.data(), product.drawingDescription.size(), {} });
    }
    ~ArtworkSource() { juce::XQDrawingJSON::setSource ({}); }
};

/** Controls of one product in an editor, placed at their definitions' bounds moved by
    -origin, with the parameters' host traffic recorded. */
class ControlRig
{
public:
    ControlRig (const juce::XQVProduct& p, juce::Rectangle<int> area, int theme = 0)
        : product (p), artwork (p), host (p), editor (area.getWidth(), area.getHeight()), origin (area.getPosition()),
          look (juce::XQVLookAndFeelWrapper::get()), currentTheme (theme)
    {
        applyTheme (*look, theme);
        host.addListener (&recorder);
    }

    ~ControlRig()
    {
        host.removeListener (&recorder);
        applyTheme (*look, 0);
    }

    juce::XQVAudioParameter& parameter (unsigned i) { return *host.parameters.at (i); }

    /** Adds a control (or any component) under the overlays at its definition's bounds. */
    template <typename Control>
    std::shared_ptr<Control> add (std::shared_ptr<Control> control, unsigned index)
    {
        return place (std::move (control), product.definition (index).bounds.toNearestInt() - origin);
    }

    /** Adds a control (or any component) under the overlays at bounds; a parameter
        control learns the theme and polls the keys this rig holds down. */
    template <typename Control>
    std::shared_ptr<Control> place (std::shared_ptr<Control> control, juce::Rectangle<int> bounds)
    {
        editor.add (control, bounds);
        if constexpr (std::is_base_of_v<juce::XQVControl, Control>)
        {
            control->setLanguage ({ 0, currentTheme, true });
            control->isKeyStillDown = [this] (int code) { return held.count (code) != 0; };
            controls.push_back (control);
        }
        return control;
    }

    float plain (unsigned i) { return parameter (i).getPlainValue(); }

    /** A value from the host, shown after the controls have eased to it; the host's
        own record of it forgotten. */
    void set (unsigned i, float plainValue, int frames = 12)
    {
        parameter (i).setValueNotifyingHost (product.toNormalised (i, plainValue));
        pump (frames);
        recorder.clear();
    }

    // Keys as a keyboard sends them ------------------------------------------------------
    /** A key going down and staying down until release. */
    void hold (int code, int mods = 0)
    {
        held.insert (code);
        editor.keyDown (juce::KeyPress (code, juce::ModifierKeys (mods), 0));
        pump();
    }

    /** An auto-repeat of a held key. */
    void repeat (int code, int mods = 0)
    {
        editor.key (juce::KeyPress (code, juce::ModifierKeys (mods), 0));
        pump();
    }

    void release (int code)
    {
        held.erase (code);
        editor.keyUp();
        pump();
    }

    void press (int code, int mods = 0)
    {
        hold (code, mods);
        release (code);
    }

    /** Each character down and up again. */
    void type (const juce::String& text)
    {
        for (auto c : text)
        {
            held.insert ((int) c);
            editor.keyDown (juce::KeyPress ((int) c, {}, c));
            held.erase ((int) c);
            editor.keyUp();
            pump();
        }
    }

    /** The controls' wall clock at the time of the next mouse event (a move and a press
        each come a second after the one before): presses and the focus they give read
        one clock. */
    void alignClockWithNextPress (int eventsAhead = 2)
    {
        TestClocks::wall = editor.lastEventTime() + 1000 * eventsAhead;
    }

    /** A component under everything else (a panel backdrop). */
    void addBackdrop (std::shared_ptr<juce::Component> c)
    {
        editor.add (c, editor.getLocalBounds());
        c->toBack();
    }

    /** One editor frame: every changed value reaches its control, the controls update
        and the frame is drawn (which advances the painters' animations). */
    void pump (int frames = 1)
    {
        for (int f = 0; f < frames; ++f)
        {
            for (auto& c : controls)
            {
                float now = 0.0f, before = 0.0f;
                if (c->getParameter().takeChangedValue (now, before))
                    c->parameterChanged (now);
            }
            editor.frame();
            editor.render (1.0f);
        }
    }

    /** A point in a control's own coordinates, in the editor's. */
    juce::Point<float> at (const juce::Component& c, juce::Point<float> local) const
    {
        return editor.getLocalPoint (&c, local);
    }

    const juce::XQVProduct& product;
    TestClocks clocks;
    ArtworkSource artwork;
    ParameterHost host;
    HostRecorder recorder;
    WidgetEditor editor;
    juce::Point<int> origin;
    std::shared_ptr<juce::XQVLookAndFeel> look;
    int currentTheme;
    std::vector<std::shared_ptr<juce::XQVControl>> controls;
    std::set<int> held;
};

} // namespace corvane::test
