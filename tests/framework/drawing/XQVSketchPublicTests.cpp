// The sketch host: building and replacing the sketch, the UI state it hands over, the
// parameter values, mouse drags turned into parameter writes on the step grid inside one
// host gesture, and the test sketch on a running TK27 DSP in a window of its own, on the
// GPU path and on the raster path, with screenshots.

#include "MeterTestSketch.h"
#include "SketchFrameSupport.h"
#include "SketchTestSupport.h"
#include "SketchTestWindow.h"
#include "framework/core/MessagePump.h"

#include "framework/core/XQVAudioParameter.h"
#include "plugins/rsqa/CVN0347DSP.h"
#include "plugins/rsqa-soft-ruve/CVN0348DSP.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveProduct.h"
#include "plugins/rsqa/RSQAProduct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace corvane::test;
using namespace std::chrono_literals;

namespace
{
    // The two layers the fixture works with. The mouse tests aim at layer 1, which covers x 100 to
    // 300 and y 100 to 150, so a press at (150, 120) and drags out to (261.9, 140) stay inside it.
    // Moving this rectangle means moving those points too.
    const std::map<int32_t, SketchDefinition>& hostLayers()
    {
        static const std::map<int32_t, SketchDefinition> defs {
            { 1, sketchLayer (1, { 100, 100, 200, 50 }) },
            { 2, sketchLayer (2, { 600, 100, 100, 50 }, true) },
        };
        return defs;
    }

    // Built once and handed out by reference, so the processor under test and the expected values
    // computed from fromNormalised, roundToStep and toNormalised share one product.
    const juce::XQVProduct& hostProduct()
    {
        static const auto product = productWithLayers (hostLayers());
        return product;
    }

    // The processor is deliberately left without a prepareToPlay call. The host tests pass their
    // configurations to updateSketch by hand, so what is built depends on the test's arguments and
    // not on a running DSP.
    std::unique_ptr<juce::XQVAudioProcessor> makeProcessor()
    {
        return std::make_unique<juce::XQVAudioProcessor> (hostProduct(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
        { return std::make_shared<CVN0352DSP> (c, os); });
    }

    /** A host whose sketches are probe sketches, counted. */
    struct HostFixture : ::testing::Test
    {
        // The factory given to the host captures this and writes builds and lastHostParams. It
        // does not run here but inside updateSketch, which is why a fresh fixture has no sketch
        // and a count of zero.
        HostFixture()
            : processor (makeProcessor()),
              host (*processor, false, [this] (const juce::XQVProduct& p, const XQSketchHostParams& h, const XQSketchAudioParams&, MeterMessaging*)
                    {
                        ++builds;
                        lastHostParams = h;
                        // Each pair begins with a layer id, while probe() takes the position in
                        // this list: probe (0) is layer 1 and probe (1) is layer 2. Host calls
                        // such as setDimContribution use the id, so dimming layer 2 shows up on
                        // probe (1).
                        auto s = std::make_unique<ProbeSketch> (p, h, std::vector<std::pair<int, int>> { { 1, 0 }, { 2, 0 } });
                        s->probe (0).reportParameter = tk27::ATime;
                        return s;
                    })
        {
        }

        // Needs a sketch that exists, since the result of the cast is dereferenced unchecked. The
        // reference belongs to the current sketch: fetch it again after an updateSketch that
        // replaces or removes it.
        ProbeSketch& sketch() { return *dynamic_cast<ProbeSketch*> (host.getSketch()); }

        // The rate goes into two fields at once, so config (44100.0) differs from config() and
        // forces a rebuild, while two plain calls compare equal. It is static so that the tests
        // outside the fixture can use it as well.
        static XQSketchAudioParams config (double rate = 48000.0) { return { 512, 512, rate, rate, 2, 2, 0, 1, 1 }; }

        std::unique_ptr<juce::XQVAudioProcessor> processor;
        int builds = 0;
        XQSketchHostParams lastHostParams;
        // Declared last on purpose. It is built from the processor and its factory writes the
        // counters above, so those must be constructed before it and must outlive it.
        juce::XQVSketchPublic host;
    };

    /** Counts a parameter's host gestures and keeps the values it was set to. */
    struct GestureRecorder final : juce::AudioProcessorParameter::Listener
    {
        // Registers for exactly the recorder's lifetime, so the parameter has to outlive it. The
        // tests get this by making the recorder a local declared after the processor.
        explicit GestureRecorder (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
        ~GestureRecorder() override { parameter.removeListener (this); }
        // Appends without a lock, so read the list only where the parameter is being set from the
        // test's own thread, as in the mouse tests. Repeated values are kept, which lets a test
        // count writes and not just changes.
        void parameterValueChanged (int, float v) override { values.push_back (v); }
        void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
        juce::AudioProcessorParameter& parameter;
        std::vector<float> values;
        int begins = 0, ends = 0;
    };
}

// Walks one host through its states in order: empty, built, kept for an equal configuration,
// rebuilt for a new rate, removed for a rate of zero, built again. Later expectations rely on the
// earlier steps, such as 44100 being the last valid rate.
TEST_F (HostFixture, BuildsReplacesAndRemovesTheSketch)
{
    EXPECT_EQ (host.getSketch(), nullptr);
    host.updateSketch (config(), {});
    ASSERT_NE (host.getSketch(), nullptr);
    EXPECT_EQ (builds, 1);
    EXPECT_EQ (lastHostParams.width, 902);
    EXPECT_EQ (lastHostParams.height, 360);
    EXPECT_FALSE (lastHostParams.gpuEnabled);
    EXPECT_TRUE (host.isFullRedrawPending());

    host.updateSketch (config(), {});
    EXPECT_EQ (builds, 1) << "the same configuration and channel keep the sketch";

    host.updateSketch (config (44100.0), {});
    EXPECT_EQ (builds, 2);

    // Only the DSP rate is zeroed; the other fields stay plausible. That alone must remove the
    // sketch, yet getAudioParams still answers with the 44100 configuration accepted before it.
    auto invalid = config();
    invalid.dspSampleRate = 0;
    host.updateSketch (invalid, {});
    EXPECT_EQ (host.getSketch(), nullptr);
    EXPECT_EQ (host.getAudioParams(), config (44100.0)) << "an invalid configuration is not kept";

    // The next valid one builds a sketch and pushes the whole state to it.
    host.setAdvancedPane (true);
    host.setLanguage (4);
    host.setTheme (1);
    host.setMetersVisible (false);
    host.setHighlightedParameter (5);
    // The state above was set while there was no sketch to receive it. The new sketch must have
    // all of it as soon as updateSketch returns, since no prepareFrame runs before the checks.
    host.updateSketch (config(), {});
    ASSERT_NE (host.getSketch(), nullptr);
    auto& s = sketch();
    EXPECT_TRUE (s.advancedPaneOpen.load());
    // Counts notifications as well as the result: the open pane must be announced to the new
    // sketch once, not once per state setter.
    EXPECT_EQ (s.paneChanges, 1);
    EXPECT_EQ (s.probe (0).language, 4);
    EXPECT_TRUE (s.probe (0).dark);
    EXPECT_FALSE (s.probe (0).metersVisible);
    EXPECT_EQ (s.probe (1).highlightedParameter, 5);
}

TEST_F (HostFixture, AFailingBuildLeavesNoSketchAndIsNotRetriedEveryFrame)
{
    int attempts = 0;
    // A second host on the fixture's processor, with a factory that throws whenever it is called.
    // The counter is the test's own, because the fixture's builds belongs to the other host.
    juce::XQVSketchPublic failing (*processor, false, [&attempts] (const juce::XQVProduct&, const XQSketchHostParams&, const XQSketchAudioParams&,
                                                                   MeterMessaging*) -> std::unique_ptr<XQVSketchAbstract>
    {
        ++attempts;
        throw std::out_of_range ("invalid map<K, T> key");
    });
    failing.updateSketch (XQSketchAudioParams::fallback(), {});
    // The same configuration again, as a render loop would pass it frame after frame. The host has
    // to remember the failed attempt: comparing against a missing sketch alone would call the
    // factory a second time.
    failing.updateSketch (XQSketchAudioParams::fallback(), {});
    EXPECT_EQ (failing.getSketch(), nullptr);
    EXPECT_EQ (attempts, 1);
}

TEST_F (HostFixture, PendingStateReachesTheSketchInTheNextFrame)
{
    host.updateSketch (config(), {});
    auto& s = sketch();
    // Takes whatever the build itself left pending, so that the changes checked below can come
    // only from the setters that follow.
    host.prepareFrame (nullptr);

    host.setTheme (1);
    host.setLanguage (2);
    host.setHighlightedParameter (9);
    host.setAdvancedPane (true);
    // Two sources, 30 and 31, contribute to the dimming of layer 2. Source 31 saying false must
    // not cancel source 30 saying true, so the layer stays dimmed until 30 withdraws further down.
    host.setDimContribution (2, 30, true);
    host.setDimContribution (2, 31, false);
    EXPECT_FALSE (s.probe (0).dark) << "nothing before the frame";
    host.prepareFrame (nullptr);
    EXPECT_TRUE (s.probe (0).dark);
    EXPECT_EQ (s.probe (1).language, 2);
    EXPECT_EQ (s.highlightedParameter, 9);
    EXPECT_TRUE (s.advancedPaneOpen.load());
    EXPECT_TRUE (s.probe (1).isEffectivelyDimmed());
    EXPECT_FALSE (s.probe (0).isEffectivelyDimmed());

    host.setDimContribution (2, 30, false);
    host.prepareFrame (nullptr);
    EXPECT_FALSE (s.probe (1).isEffectivelyDimmed());

    // The pair differs from the initial (0.0, 120.0), so the update raises changed and moves the
    // old pair into previous. The next prepareFrame lowers the flag again, and repeating the same
    // pair afterwards must leave it down.
    host.hostTiming.update ({ 4.0, 90.0 });
    EXPECT_TRUE (host.hostTiming.changed);
    EXPECT_EQ (host.hostTiming.previous, (std::pair<double, double> { 0.0, 120.0 }));
    host.prepareFrame (nullptr);
    EXPECT_FALSE (host.hostTiming.changed);
    host.hostTiming.update ({ 4.0, 90.0 });
    EXPECT_FALSE (host.hostTiming.changed) << "the same timing is no change";
}

TEST_F (HostFixture, AnUnchangedPairRaisesNoChange)
{
    host.updateSketch (config(), {});
    auto& s = sketch();
    // Gives each parameter the known pair (0.5, 0.5), and the first prepareFrame loads it. Without
    // this the write below could differ from the stored pair and count as a real change.
    for (unsigned i = 0; i < host.getNumParameterValues(); ++i)
        host.writeParameterValue (i, 0.5f, 0.5f);
    host.prepareFrame (nullptr); // the first load
    EXPECT_EQ (s.target[tk27::ATime], 0.5f);

    // Repeats the pair already stored, so no change may be flagged. The next step plants 0.75
    // directly in the array: if this write had raised the flag, prepareFrame would pick up 0.75
    // and the target would no longer be 0.5.
    host.writeParameterValue (tk27::ATime, 0.5f, 0.5f);
    // Put a new value in without the flag: the sketch must not look at the array.
    host.getParameterValues()[tk27::ATime].store (XQVSketchAbstract::packValues (0.75f, 0.5f));
    host.prepareFrame (nullptr);
    EXPECT_EQ (s.target[tk27::ATime], 0.5f) << "writing the pair it held raised no change";

    // The counterpart: 0.8 differs from what the array holds, so the flag goes up, the next frame
    // reads the array, and the parameter is marked as changed in the sketch.
    host.writeParameterValue (tk27::ATime, 0.8f, 0.5f);
    host.prepareFrame (nullptr);
    EXPECT_EQ (s.target[tk27::ATime], 0.8f);
    EXPECT_TRUE (s.changed[tk27::ATime]);
}

TEST_F (HostFixture, FocusLossLeavesNoFocusedLayer)
{
    host.updateSketch (config(), {});
    auto& s = sketch();
    // Set directly, to stand for a layer that held the focus. Losing the focus must reset it to
    // -1, the value for no layer.
    s.focusedLayer = 0;
    host.focusGained (juce::Component::focusChangedDirectly);
    host.focusLost (juce::Component::focusChangedDirectly);
    EXPECT_EQ (s.focusedLayer.load(), -1);
    host.focusGained (juce::Component::focusChangedDirectly);
    // Cleared beforehand so that the check on visible can pass only if composeFrame writes the
    // ring. With no focused layer the ring is still marked visible, but zero width and zero alpha
    // leave nothing to see.
    host.ringData->visible = false;
    host.composeFrame();
    EXPECT_TRUE (host.ringData->visible);
    EXPECT_EQ (host.ringData->width, 0.0f);
    EXPECT_EQ (host.ringData->colour[3], 0.0f) << "an empty ring";
    EXPECT_EQ (host.ringData->outset, 2.5f);
}

//==============================================================================
namespace
{
    /** Sends mouse events through JUCE's own path: the window's peer, as the system would. */
    struct MouseDriver
    {
        // The window must already be on the desktop, because the peer is read once here and used
        // unchecked in send. DesktopHost adds itself in its constructor, so making it first is
        // enough.
        explicit MouseDriver (juce::Component& window) : peer (window.getPeer()) {}

        void send (juce::Point<float> at, juce::ModifierKeys mods)
        {
            // Moves the clock 20 ms on for each event, so timestamps rise steadily however fast
            // the test runs.
            time += 20;
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, time);
        }

        // Sends a whole drag: a move to the start without a button, the press, one held move per
        // path point, then the release. An empty path leaves a plain click at the start, which is
        // how the test without a sketch uses it.
        void drag (juce::Point<float> from, std::initializer_list<juce::Point<float>> path)
        {
            const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
            send (from, {});
            send (from, left);
            for (auto p : path)
                send (p, left);
            // The release repeats the last path point, so it adds no movement of its own. With an
            // empty path there is no last element to read, and the start is used instead.
            send (path.size() > 0 ? *(path.end() - 1) : from, {});
        }

        juce::ComponentPeer* peer;
        juce::int64 time = juce::Time::currentTimeMillis();
    };

    struct DesktopHost : juce::Component
    {
        // Stands in for the editor: the host is a child filling it, and addToDesktop gives the
        // window the peer that MouseDriver needs. The tests pass the fixture's host, which
        // outlives this local window.
        explicit DesktopHost (juce::XQVSketchPublic& h)
        {
            ignoreXErrors();
            h.setBounds (0, 0, 902, 360);
            addAndMakeVisible (h);
            setSize (902, 360);
            addToDesktop (0);
            setVisible (true);
        }
        ~DesktopHost() override { removeFromDesktop(); }

        // Counts the presses the host lets through. It tells a press the sketch took (count
        // unchanged) from one passed on to the editor underneath (count one higher).
        void mouseDown (const juce::MouseEvent&) override { ++parentDowns; }
        int parentDowns = 0;
    };
}

TEST_F (HostFixture, ADragLandsOnTheStepGridInsideOneGesture)
{
    // The peer needs a real window system, so without a display the test is skipped, not failed.
    // GTEST_SKIP returns from the test, and nothing below it runs.
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display (run under xvfb-run)";
    DesktopHost window (host);
    ASSERT_NE (window.getPeer(), nullptr);
    MouseDriver mouse (window);
    auto& parameter = *processor->getParameterPointer (tk27::ATime);
    GestureRecorder recorder (parameter);

    // Without a sketch the press goes to the editor underneath.
    mouse.drag ({ 150, 120 }, {});
    EXPECT_EQ (window.parentDowns, 1);
    EXPECT_EQ (recorder.begins, 0);

    host.updateSketch (config(), {});
    // Makes the layer report twice per drag event, so the three path points give 3 x 2 = 6 values.
    // Seeing six recorded shows that reports from one event are not merged, while the gesture
    // count stays at one.
    sketch().probe (0).reportsPerDrag = 2;
    mouse.drag ({ 150, 120 }, { { 170.3f, 121 }, { 233.37f, 125 }, { 261.9f, 140 } });
    EXPECT_EQ (recorder.begins, 1);
    EXPECT_EQ (recorder.ends, 1);
    EXPECT_EQ (recorder.values.size(), 6u) << "two values for each of three drags, each set";
    for (auto v : recorder.values)
    {
        // Back from the host's 0..1 form to the parameter's own scale. On a 0.1 grid ten times the
        // value must be whole: 12.3 gives 123 and passes, 12.34 gives 123.4 and misses by 0.4, far
        // above the tolerance of 0.001.
        const auto plain = hostProduct().fromNormalised (tk27::ATime, v);
        EXPECT_NEAR (plain * 10.0f, std::round (plain * 10.0f), 1e-3f) << "A Time lands on its 0.1 grid: " << plain;
        // Compares exactly, without a tolerance. Rounding and normalising the value again must
        // give the same float, which holds if the host wrote the normalised form of the rounded
        // value and not the raw one from the layer.
        EXPECT_EQ (v, hostProduct().toNormalised (tk27::ATime, hostProduct().roundToStep (tk27::ATime, plain))) << "only the rounded value's normalised form";
    }
    EXPECT_FALSE (parameter.hasOpenGesture());
    EXPECT_EQ (window.parentDowns, 1) << "the sketch took the press";

    // While MIDI learn is on, nothing reaches the parameter.
    host.setMidiLearnActive (true);
    // The same kind of drag as before, so the unchanged totals are due to MIDI learn alone:
    // neither a new gesture nor a seventh value.
    mouse.drag ({ 150, 120 }, { { 200, 120 }, { 250, 120 } });
    EXPECT_EQ (recorder.begins, 1);
    EXPECT_EQ (recorder.values.size(), 6u);
    host.setMidiLearnActive (false);
}

TEST_F (HostFixture, AGestureEndsWithTheButtonWhateverHappenedMeanwhile)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display (run under xvfb-run)";
    DesktopHost window (host);
    MouseDriver mouse (window);
    auto& parameter = *processor->getParameterPointer (tk27::ATime);
    GestureRecorder recorder (parameter);
    host.updateSketch (config(), {});
    // The events are sent one by one here, not through drag(), because each case has to change the
    // host between the press and the release.
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    // The sketch is replaced in the middle of a drag (a new sample rate): the new one
    // knows nothing of the gesture, the host still ends it on mouse-up.
    mouse.send ({ 150, 120 }, {});
    mouse.send ({ 150, 120 }, left);
    mouse.send ({ 180, 120 }, left);
    EXPECT_EQ (recorder.begins, 1);
    // A different rate makes the host build a new sketch while the button is down. That sketch
    // never saw the press, so the record of the open gesture has to live in the host.
    host.updateSketch (config (44100.0), {});
    mouse.send ({ 200, 120 }, left);
    mouse.send ({ 200, 120 }, {});
    EXPECT_EQ (recorder.ends, 1);
    EXPECT_FALSE (parameter.hasOpenGesture());

    // The sketch removed in the middle of a drag (a configuration without a rate): no sketch
    // takes the release, the host still ends the gesture.
    mouse.send ({ 150, 120 }, left);
    mouse.send ({ 170, 120 }, left);
    EXPECT_EQ (recorder.begins, 2);
    auto noRate = config();
    noRate.dspSampleRate = 0;
    host.updateSketch (noRate, {});
    ASSERT_EQ (host.getSketch(), nullptr);
    mouse.send ({ 190, 120 }, {});
    EXPECT_EQ (recorder.ends, 2);
    EXPECT_FALSE (parameter.hasOpenGesture());
    // Puts a sketch back for the last case, since a press with none present would start no
    // gesture.
    host.updateSketch (config(), {});

    // MIDI learn switched on in the middle of a drag drops what the drag reports, and the
    // gesture still ends.
    mouse.send ({ 150, 120 }, left);
    mouse.send ({ 170, 120 }, left);
    EXPECT_EQ (recorder.begins, 3);
    // Switched on after the gesture began. Dropping the reported values must not also drop the end
    // of the gesture, or the plug-in's host would see a parameter held forever.
    host.setMidiLearnActive (true);
    mouse.send ({ 190, 120 }, left);
    mouse.send ({ 190, 120 }, {});
    host.setMidiLearnActive (false);
    EXPECT_EQ (recorder.ends, 3);
    EXPECT_FALSE (parameter.hasOpenGesture());
}

//==============================================================================
namespace
{
    /** A layer that reports a change for an index past the product's parameters beside a
        good one on every drag, and throws on a drag when asked. */
    class FaultyLayer final : public ProbeLayer
    {
    public:
        using ProbeLayer::ProbeLayer;

        // Kind 5 is a drag; the tests use 2 for the press and 3 for the release, and those go
        // straight to the probe layer. When asked to throw, it does so before adding any change,
        // so a failed drag has no half-filled list.
        bool mouseEvent (int kind, const juce::MouseEvent& e, std::vector<SketchParameterChange>& changes) override
        {
            if (kind == 5 && throwOnDrag)
                throw std::out_of_range ("invalid array<T, N> subscript");
            if (kind == 5)
            {
                // A bad index comes first and the good change after it, so the good one lands only
                // if the host skips what it cannot use and carries on. The negative index at the
                // end covers the other side of the range.
                changes.emplace_back (badIndex, 0.5f);
                changes.emplace_back (tk27::ATime, 0.25f);
                changes.emplace_back (-1, 0.5f);
            }
            return ProbeLayer::mouseEvent (kind, e, changes);
        }

        // Zero is a valid index, so a test has to set this itself. The fault test uses
        // numParameters(), the first value past the end, since valid indices run from 0 to one
        // less.
        int badIndex = 0;
        bool throwOnDrag = false;
    };

    /** A panel layer that resets the meters when clicked. */
    class MeterResetLayer final : public CVNSketch
    {
    public:
        // Overrides nothing: the two flags handed to CVNSketch are all that set it apart, so the
        // reset checked below comes from the base class and the host.
        MeterResetLayer (const juce::XQVProduct& p, int id) : CVNSketch (p, id, { true, false }) {}
    };

    // Builds an event for mouseToSketch directly, so the tests using it need no window and no
    // display. The mouse-down position is fixed at (150, 120), inside layer 1, and the presses
    // sent with it use the same point.
    juce::MouseEvent hostEvent (juce::Component& c, juce::Point<float> p, bool held)
    {
        const auto mods = held ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                                 juce::Time::getCurrentTime(), { 150, 120 }, juce::Time::getCurrentTime(), 1, false);
    }

    /** Whether another thread can take the host's mutex now. */
    bool mutexIsFree (juce::XQVSketchPublic& host)
    {
        bool free = false;
        // The attempt has to come from a second thread: the calling thread may not try a plain
        // mutex it already holds, and a recursive one would let it in. Joining before the return
        // makes reading free well defined.
        std::thread other ([&]
        {
            if (host.getMutex().try_lock())
            {
                free = true;
                host.getMutex().unlock();
            }
        });
        other.join();
        return free;
    }
}

TEST (SketchHostFaults, ABadIndexOrAThrowingLayerNeverReachesTheHost)
{
    auto processor = makeProcessor();
    FaultyLayer* layer = nullptr;
    juce::XQVSketchPublic host (*processor, false, [&] (const juce::XQVProduct& p, const XQSketchHostParams& h, const XQSketchAudioParams&, MeterMessaging*)
    {
        auto s = std::make_unique<XQVSketchAbstract> (p, h);
        auto l = std::make_shared<FaultyLayer> (p, 1);
        l->badIndex = (int) p.numParameters();
        // A plain pointer for switching the faults on and off. The sketch owns the layer, so it
        // stays valid only while that sketch does; the test calls updateSketch once and never
        // replaces it.
        layer = l.get();
        s->addLayer (l);
        return s;
    });
    host.updateSketch (HostFixture::config(), {});
    ASSERT_NE (layer, nullptr);
    auto& parameter = *processor->getParameterPointer (tk27::ATime);
    GestureRecorder recorder (parameter);

    // The drag's changes: the one past the end and the negative one are dropped, the good one lands.
    EXPECT_TRUE (host.mouseToSketch (2, hostEvent (host, { 150, 120 }, true)));
    EXPECT_NO_THROW (EXPECT_TRUE (host.mouseToSketch (5, hostEvent (host, { 170, 120 }, true))));
    ASSERT_EQ (recorder.values.size(), 1u);
    // The reported 0.25 is not expected as it stands. It goes through the parameter's own scale
    // and step grid and back, the same path the host takes, so the comparison can be exact.
    EXPECT_EQ (recorder.values[0], hostProduct().toNormalised (tk27::ATime, hostProduct().roundToStep (tk27::ATime, hostProduct().fromNormalised (tk27::ATime, 0.25f))));
    EXPECT_TRUE (mutexIsFree (host));

    // A layer that throws: the event is dropped, nothing escapes, the mutex is free, and the
    // drag's gesture still ends with the button.
    layer->throwOnDrag = true;
    bool taken = true;
    // The result starts as true so that the false checked next must come from the call itself. If
    // an exception escaped, the assignment would not happen and both checks would fail.
    EXPECT_NO_THROW (taken = host.mouseToSketch (5, hostEvent (host, { 190, 120 }, true)));
    EXPECT_FALSE (taken);
    EXPECT_EQ (recorder.values.size(), 1u);
    EXPECT_TRUE (mutexIsFree (host));
    // The layer still throws on drags but not on the release, so this event gets through. The
    // gesture begun before the throw must end here, leaving one begin and one end.
    EXPECT_TRUE (host.mouseToSketch (3, hostEvent (host, { 190, 120 }, false)));
    EXPECT_EQ (recorder.begins, 1);
    EXPECT_EQ (recorder.ends, 1);
    EXPECT_FALSE (parameter.hasOpenGesture());

    // The next drag works again.
    layer->throwOnDrag = false;
    EXPECT_TRUE (host.mouseToSketch (2, hostEvent (host, { 150, 120 }, true)));
    EXPECT_TRUE (host.mouseToSketch (5, hostEvent (host, { 200, 120 }, true)));
    EXPECT_TRUE (host.mouseToSketch (3, hostEvent (host, { 200, 120 }, false)));
    EXPECT_EQ (recorder.values.size(), 2u);
    EXPECT_EQ (recorder.begins, 2);
    EXPECT_EQ (recorder.ends, 2);
}

TEST (SketchHostArea, TheSketchIsMadeForTheProductsWidestLayout)
{
    // One row per product, with the area its widest layout needs. The factory only records the
    // size the host asks for, so the expected numbers change together with a product's layout.
    const struct
    {
        const juce::XQVProduct& product;
        CVNPublicDSP::Factory dsp;
        int width, height;
    } cases[] {
        { rsqa::product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os) { return std::make_shared<CVN0347DSP> (c, os); }, 946, 436 },
        { rsqasoftruve::product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os) { return std::make_shared<CVN0348DSP> (c, os); }, 870, 436 },
    };
    for (const auto& c : cases)
    {
        juce::XQVAudioProcessor processor (c.product, c.dsp);
        XQSketchHostParams seen;
        juce::XQVSketchPublic host (processor, false, [&] (const juce::XQVProduct& p, const XQSketchHostParams& h, const XQSketchAudioParams&, MeterMessaging*)
        {
            seen = h;
            return std::make_unique<XQVSketchAbstract> (p, h);
        });
        host.updateSketch (HostFixture::config(), {});
        EXPECT_EQ (seen.width, c.width) << c.product.productName;
        EXPECT_EQ (seen.height, c.height) << c.product.productName;
    }
}

TEST (SketchHostMeterReset, AClickOnAResetLayerPulsesResetMetersWithoutAGesture)
{
    const auto& product = rsqa::product();
    juce::XQVAudioProcessor processor (product, [] (const CVNAbstractDSP::HostConfig& c, unsigned os) { return std::make_shared<CVN0347DSP> (c, os); });
    // A main-panel layer of RSQA's table that takes the mouse.
    int id = -1;
    juce::Rectangle<float> bounds;
    // Looks the layer up by its properties, so the test does not depend on an id in the product's
    // table. The map is ordered, which makes the choice the lowest matching id on each run. If
    // none fits, id stays -1 and the assertion after the loop stops the test.
    for (const auto& [key, d] : *product.sketchDefinitions)
        if (! d.hasParameter && ! d.inAdvancedPane && d.bounds.getWidth() > 4 && d.bounds.getHeight() > 4)
        {
            id = key;
            bounds = d.bounds;
            break;
        }
    ASSERT_GE (id, 0);
    juce::XQVSketchPublic host (processor, false, [&] (const juce::XQVProduct& p, const XQSketchHostParams& h, const XQSketchAudioParams&, MeterMessaging*)
    {
        auto s = std::make_unique<XQVSketchAbstract> (p, h);
        s->addLayer (std::make_shared<MeterResetLayer> (p, id));
        return s;
    });
    host.updateSketch (HostFixture::config(), {});
    auto& parameter = *processor.getParameterPointer (rsqa::ResetMeters);
    GestureRecorder recorder (parameter);

    const auto at = bounds.getCentre();
    const auto event = [&] (int mods)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys (mods), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &host, &host, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false);
    };
    // The press sets the parameter to 1 and the release returns it to 0, a pulse of exactly two
    // writes. Both calls report the event as taken.
    EXPECT_TRUE (host.mouseToSketch (2, event (juce::ModifierKeys::leftButtonModifier)));
    EXPECT_EQ (parameter.getValue(), 1.0f);
    EXPECT_TRUE (host.mouseToSketch (3, event (0)));
    EXPECT_EQ (parameter.getValue(), 0.0f);
    EXPECT_EQ (recorder.values, (std::vector<float> { 1.0f, 0.0f }));
    // Unlike a drag, the pulse is sent without a begin or an end, so the plug-in's host does not
    // see it as a user holding a control.
    EXPECT_EQ (recorder.begins, 0);
    EXPECT_EQ (recorder.ends, 0);

    // A bare right press is the host's: not taken, nothing set.
    EXPECT_FALSE (host.mouseToSketch (2, event (juce::ModifierKeys::rightButtonModifier)));
    EXPECT_EQ (recorder.values.size(), 2u);
}

//==============================================================================
namespace
{
    /** What the render thread saw of the meters, frame by frame. */
    struct MeterLog
    {
        struct Frame
        {
            float targetA, displayA, positionA, targetB;
        };

        // Runs once per drawn frame on the render thread. Frames without a MeterTestSketch add no
        // entry, so the log can be shorter than the number of frames drawn; the fallback test
        // counts on that difference.
        void record (juce::XQVSketchPublic& host)
        {
            auto* s = dynamic_cast<MeterTestSketch*> (host.getSketch());
            if (s == nullptr)
                return;
            const std::lock_guard<std::mutex> lock (mutex);
            frames.push_back ({ s->meterA->targetLevel, s->meterA->displayLevel, s->meterA->position, s->meterB->targetLevel });
        }

        // Returns a snapshot, so the test thread can walk it at leisure while the render thread
        // goes on appending. The lock is held just for the copy.
        std::vector<Frame> copy()
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return frames;
        }

        std::mutex mutex;
        std::vector<Frame> frames;
    };

    // Keeps delivering messages while it waits. The tests run on the message thread, so a plain
    // sleep would hold up the window events they are waiting for.
    bool waitFor (const std::function<bool()>& condition, std::chrono::milliseconds timeout)
    {
        return pumpMessagesUntil (condition, timeout);
    }

    /** The meter bar's opaque rows in one pixel column. */
    int filledHeight (const Pixels& p, int x, int top, int bottom, uint8_t wellRed)
    {
        int rows = 0;
        // A row counts when its red value is more than 40 away from the empty well's, in either
        // direction, so light and dark bars both work. With a well of 30, a row of 71 counts and
        // one of 70 does not. The bottom row is excluded.
        for (int y = top; y < bottom; ++y)
            if (std::abs ((int) p.red (x, y) - (int) wellRed) > 40)
                ++rows;
        return rows;
    }
}

namespace
{
    /** The test sketch in its window on a TK27 processor, with the meters' log. */
    struct LiveSketch
    {
        // The frame callback captures this and writes to log from the render thread, so an object
        // of this type must stay where it was built.
        explicit LiveSketch (bool gpu, float scale = 1.0f, std::unique_ptr<juce::XQVAudioProcessor> p = makeMeterTestProcessor())
            : processor (std::move (p)),
              window (std::make_unique<SketchTestWindow> (*processor, gpu, scale, [this] (juce::XQVSketchPublic& h) { log.record (h); }))
        {
        }

        // The window goes first, while the processor it was built on and the log its callback
        // fills are still alive.
        ~LiveSketch() { window.reset(); }

        /** Waits for the GL context; then sets the host up as the editor would. */
        bool open (bool likeTheEditor = true)
        {
            // False means that no context opened within five seconds. The tests then skip, since a
            // machine without OpenGL says nothing about the sketch.
            if (! waitFor ([this] { return window->contextOpen(); }, 5000ms))
                return false;
            if (likeTheEditor)
                setUpLikeTheEditor (window->getHost(), *processor, 0);
            return true;
        }

        juce::XQVSketchPublic& host() { return window->getHost(); }

        std::unique_ptr<juce::XQVAudioProcessor> processor;
        MeterLog log;
        std::unique_ptr<SketchTestWindow> window;
    };
}

class SketchHostPaths : public ::testing::TestWithParam<bool>
{
};

TEST_P (SketchHostPaths, TestSketchShowsTheLevelsOfARunningTK27)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display (run under xvfb-run)";
    const bool gpu = GetParam();
    const juce::String path = gpu ? "gpu" : "raster";

    LiveSketch live (gpu);
    if (! live.open())
        GTEST_SKIP() << "no OpenGL context";
    auto& log = live.log;
    auto& window = live.window;

    const float amplitude = 0.5f;
    // Half of full scale is 20 x log10 (0.5), about -6.02 dB, the level both meters should settle
    // at.
    const double expectedDb = 20.0 * std::log10 (amplitude);
    RealtimeFeeder feeder (*live.processor, amplitude);

    // The delay (250 thousandths of a beat at 120 BPM: 125 ms) passes, then the meters rise.
    ASSERT_TRUE (waitFor ([&]
    {
        // Waits for three things: enough frames in the log, a target within 1 dB of the sine, and
        // a displayed level that has caught up with that target. Waiting for the target alone
        // could stop in the middle of the rise.
        const auto f = log.copy();
        return f.size() > 8 && std::abs (f.back().targetA - expectedDb) < 1.0 && std::abs (f.back().displayA - f.back().targetA) < 0.1;
    }, 8000ms)) << "the meter never reached the sine's level";

    const auto frames = log.copy();
    size_t arrived = 0;
    // Finds the first logged frame whose target is above about -7.02 dB, which is when the signal
    // arrived. The attack is counted from there, so the delay before it does not matter.
    while (arrived < frames.size() && frames[arrived].targetA < expectedDb - 1.0)
        ++arrived;
    ASSERT_LT (arrived, frames.size());
    // From -96 dB, 10 ms attack at 60 frames a second: within 0.1 dB after 5 frames.
    size_t settled = arrived;
    while (settled < frames.size() && std::abs (frames[settled].displayA - frames[settled].targetA) >= 0.1f)
        ++settled;
    // Counted in logged frames, not in time, so a slow machine does not fail it. Six allows one
    // frame more than the five the attack should need.
    EXPECT_LE (settled - arrived, 6u) << "attack too slow";
    const auto& last = frames.back();
    EXPECT_NEAR (last.targetA, expectedDb, 1.0);
    EXPECT_NEAR (last.targetB, expectedDb, 1.0);
    EXPECT_NEAR (last.positionA, meterTestProduct().toNormalised (tk27::AOutputGain, last.displayA), 1e-5);

    // The picture is taken well after the last logged frame. Comparing the two works because the
    // sine is steady and the level no longer moves.
    pumpMessagesFor (600ms);
    Pixels shot;
    ASSERT_TRUE (window->capture (shot));
    saveScreenshot (shot, "meter-test-sketch-" + path);

    // The bar in the picture matches the layer's position: content 85 units high at
    // y 145..230 of the editor, the bar 8 units wide around x 678.
    const auto& content = meterTestProduct().definition (tk27::AOutputGain).contentBounds;
    // The content rectangle is relative to the layer, and 131 brings it into the editor: a y of 14
    // gives 145, and 85 rows more give 230.
    const int top = 131 + (int) content.getY(), bottom = top + (int) content.getHeight();
    // Samples the empty well at x 675, two rows below its top. That column lies within the bar's
    // width, so the sample is right only while the level leaves the top of the well free, as -6 dB
    // does.
    const auto wellRed = shot.red (650 + 24 + 1, top + 2);
    // The bar fills the same share of the well as the position: at 0.8, 85 x 0.8 = 68 rows. The
    // comparison allows two rows for soft edges.
    const int expectedRows = (int) std::lround (content.getHeight() * last.positionA);
    EXPECT_NEAR (filledHeight (shot, 678, top, bottom, wellRed), expectedRows, 2);
    EXPECT_NEAR (filledHeight (shot, 846 + 28, top, bottom, wellRed), expectedRows, 2) << "meter B";

    // The dark theme, and a louder signal that clips.
    window->getHost().setTheme (1);
    // An amplitude of 1.5 is about +3.5 dB, so a target above 0 can only come from the new signal
    // and not from the earlier -6 dB.
    feeder.amplitude = 1.5f;
    ASSERT_TRUE (waitFor ([&] { return log.copy().back().targetA > 0.0f; }, 4000ms));
    pumpMessagesFor (300ms);
    ASSERT_TRUE (window->capture (shot));
    saveScreenshot (shot, "meter-test-sketch-dark-clipping-" + path);

    feeder.stop();
}

TEST_P (SketchHostPaths, TestSketchAtTwiceTheScale)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display (run under xvfb-run)";
    const bool gpu = GetParam();
    LiveSketch live (gpu, 2.0f);
    if (! live.open())
        GTEST_SKIP() << "no OpenGL context";
    auto& log = live.log;
    auto& window = live.window;
    RealtimeFeeder feeder (*live.processor, 0.25f);
    ASSERT_TRUE (waitFor ([&]
    {
        const auto f = log.copy();
        // A quarter of full scale is about -12.04 dB. This checks the displayed level, not the
        // target, because the bar in the picture follows the display.
        return ! f.empty() && std::abs (f.back().displayA - (float) (20.0 * std::log10 (0.25))) < 0.5f;
    }, 8000ms));
    // Software GL throttles the first, slow GPU frames of a layer: let them pass.
    pumpMessagesFor (600ms);
    Pixels shot;
    ASSERT_TRUE (window->capture (shot));
    EXPECT_EQ (shot.width, 1804);
    EXPECT_EQ (shot.height, 720);
    saveScreenshot (shot, juce::String ("meter-test-sketch-2x-") + (gpu ? "gpu" : "raster"));
    const auto position = log.copy().back().positionA;
    const int expectedRows = (int) std::lround (2 * 85 * position);
    // Coordinates and height are those of the normal size doubled: x 1356 and rows 290 to 460, so
    // a position of 0.7 fills 170 x 0.7 = 119 rows. The tolerance is one row wider than at the
    // normal size.
    EXPECT_NEAR (filledHeight (shot, 2 * 678, 2 * 145, 2 * 230, shot.red (2 * 675, 2 * 147)), expectedRows, 3);
    EXPECT_NEAR (filledHeight (shot, 2 * 874, 2 * 145, 2 * 230, shot.red (2 * 871, 2 * 147)), expectedRows, 3) << "meter B";
    feeder.stop();
}

TEST_P (SketchHostPaths, MetersComeBackAfterTheContextClosesAndOpens)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display (run under xvfb-run)";
    const bool gpu = GetParam();
    LiveSketch live (gpu);
    if (! live.open())
        GTEST_SKIP() << "no OpenGL context";
    auto& log = live.log;
    auto& window = live.window;
    RealtimeFeeder feeder (*live.processor, 0.5f);
    // The meters start at -96 dB and the sine brings about -6 dB, so passing -10 dB shows that
    // levels arrive before the context is closed.
    ASSERT_TRUE (waitFor ([&] { const auto f = log.copy(); return ! f.empty() && f.back().targetA > -10.0f; }, 8000ms));

    // A host hiding the editor window closes the GL context; showing it opens a new one.
    window->setVisible (false);
    ASSERT_TRUE (waitFor ([&] { return ! window->contextOpen(); }, 5000ms));
    // Changed to about -26 dB while the context is closed. The log keeps its old entries near -6
    // dB, so with the same amplitude the last wait would pass on a stale frame without a new level
    // being received.
    feeder.amplitude = 0.05f;
    window->setVisible (true);
    ASSERT_TRUE (waitFor ([&] { return window->contextOpen(); }, 5000ms));
    EXPECT_TRUE (waitFor ([&] { const auto f = log.copy(); return ! f.empty() && std::abs (f.back().targetA - (float) (20.0 * std::log10 (0.05))) < 1.0f; }, 8000ms))
        << "the meters receive levels again";
    feeder.stop();
}

TEST_P (SketchHostPaths, WithoutAConfigurationTheFallbackBuildsASketchWithoutMeters)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display (run under xvfb-run)";
    const bool gpu = GetParam();
    // Never prepared: the processor publishes nothing.
    LiveSketch live (gpu, 1.0f, std::make_unique<juce::XQVAudioProcessor> (meterTestProduct(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
    { return std::make_shared<CVN0352DSP> (c, os); }));
    if (! live.open (false))
        GTEST_SKIP() << "no OpenGL context";
    auto& log = live.log;
    auto& window = live.window;
    ASSERT_TRUE (waitFor ([&] { return log.copy().size() > 10; }, 5000ms));
    // Frames drawn without a sketch leave no log entry, so the difference is the number of frames
    // before the fallback was built. A sketch built in the seventh frame leaves at least six
    // unlogged.
    EXPECT_GE (window->framesDrawn() - (int) log.copy().size(), 6) << "built in the 7th frame without one";
    EXPECT_EQ (window->getHost().getAudioParams(), XQSketchAudioParams::fallback());
    const auto frames = log.copy();
    // The level the meters start from: without a published configuration no meter data reaches
    // them, so the target has not moved.
    EXPECT_EQ (frames.back().targetA, -96.0f);
}

TEST_P (SketchHostPaths, AnIdleSketchWantsNoFramesUntilSomethingChanges)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display (run under xvfb-run)";
    const bool gpu = GetParam();
    LiveSketch live (gpu);
    if (! live.open())
        GTEST_SKIP() << "no OpenGL context";
    auto& host = live.host();

    // No audio: once the sketch is built and drawn, nothing moves.
    EXPECT_TRUE (waitFor ([&] { return ! host.wantsFrame(); }, 5000ms)) << "a sketch at rest";
    host.setTheme (1);
    // Asked straight after the setter, because the host must want a frame as soon as a change is
    // written; otherwise a resting editor would not draw it.
    EXPECT_TRUE (host.wantsFrame()) << "a change the editor wrote";
    EXPECT_TRUE (waitFor ([&] { return ! host.wantsFrame(); }, 5000ms));
    // The two values differ, so the sketch has some way to move after the write. It keeps asking
    // for frames during the glide and rests when that ends.
    host.writeParameterValue (tk27::ATime, 0.3f, 0.9f);
    EXPECT_TRUE (host.wantsFrame()) << "a parameter value";
    EXPECT_TRUE (waitFor ([&] { return ! host.wantsFrame(); }, 5000ms)) << "the glide ends";

    // Audio that brings a level wakes it; silence after it lets it rest again.
    RealtimeFeeder feeder (*live.processor, 0.5f);
    EXPECT_TRUE (waitFor ([&] { return host.wantsFrame(); }, 5000ms));
    // The feeder goes on sending blocks, now silent. Rest therefore has to follow from the levels
    // no longer changing, not from meter data ceasing to arrive.
    feeder.amplitude = 0.0f;
    EXPECT_TRUE (waitFor ([&] { return ! host.wantsFrame(); }, 8000ms)) << "silence, block after block, is rest";
    feeder.stop();
}

// Runs each path test twice, with true for the GPU and false for the raster path, and names the
// runs so that a failure shows which one it was.
INSTANTIATE_TEST_SUITE_P (Paths, SketchHostPaths, ::testing::Values (true, false),
                          [] (const auto& info) { return info.param ? "GPU" : "Raster"; });
