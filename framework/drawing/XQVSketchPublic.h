#pragma once

#include "framework/controls/XQVFocusRing.h"
#include "framework/drawing/XQSketchAudioParams.h"
#include "framework/drawing/XQVSketchAbstract.h"
#include "framework/drawing/XQVSketchHostTiming.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class MeterMessaging;
class SkCanvas;

namespace juce
{
class XQVAudioParameter;
class XQVAudioProcessor;
class XQVComponent;

/** The editor's component that hosts the product sketch: it owns the sketch, builds and
    replaces it for the running DSP's configuration and meter channel, hands it the UI
    state the editor writes, feeds it meter data and parameter values every frame, and
    turns a drag inside the sketch into parameter writes on the parameters' step grids,
    one host gesture per drag.

    Threads: the editor writes state on the message thread (each value first, then its
    dirty flag); the render thread builds the sketch, dispatches meters, applies the
    pending state and draws. The recursive mutex keeps the message thread's use of the
    sketch (mouse, keys, focus loss, file drops, the pane offset) apart from the frame
    (the meter dispatch, the state, the drawing, a meter reset) and from its replacement,
    which happens only on the render thread. */
class XQVSketchPublic : public Component,
                        public XQVFocusRing
{
public:
    using DimBits = std::map<unsigned, std::map<int, bool>>;
    using SketchFactory = std::function<std::unique_ptr<XQVSketchAbstract> (const XQVProduct&, const XQSketchHostParams&,
                                                                            const XQSketchAudioParams&, MeterMessaging*)>;

    /** The product's own sketch. Message thread. */
    XQVSketchPublic (XQVAudioProcessor& processor, bool gpuEnabled);
    /** A sketch of the caller's making (tests, tools). */
    XQVSketchPublic (XQVAudioProcessor& processor, bool gpuEnabled, SketchFactory factory);
    ~XQVSketchPublic() override;

    // Render thread ---------------------------------------------------------------------
    /** Builds, replaces or removes the sketch when the configuration or the meter channel
        changed (an invalid configuration leaves no sketch). */
    void updateSketch (const XQSketchAudioParams& params, std::weak_ptr<MeterMessaging> meters);
    /** Hands queued meter data to the layers; a listener's exception costs only its data. */
    void dispatchMeters();
    /** Applies the pending UI state and prepares the sketch. displayScale: the editor's
        host scale × zoom (the GL context's rendering scale is added here). */
    void prepareFrame (OpenGLContext* context, float displayScale = 1.0f);
    /** Draws the sketch onto the bound framebuffer and updates the focus ring. */
    void composeFrame();
    /** composeFrame in two halves, for a frame composed by regions: renderFrame draws the
        layers that need it into their textures (once per frame, with the focus ring and
        the glide's step), drawLayers composites them onto the bound framebuffer, once per
        region, within the scissor box in force. */
    void renderFrame();
    void drawLayers();
    /** prepareFrame and composeFrame for an editor that draws without OpenGL: the same
        frame drawn onto target, scale its pixels per editor unit. It runs where the render
        thread would (the editor's message thread once its GL context is gone), with the
        meter dispatch before it. */
    void drawFrameInSoftware (SkCanvas* target, float scale);
    /** drawFrameInSoftware in two halves: the layers advanced and drawn into their raster
        pixels (with the focus ring and the glide's step), then composed onto target, once
        per region, within its clip. */
    void prepareFrameInSoftware (float scale);
    void composeInSoftware (SkCanvas* target);
    /** The sketch's part of a frame's ledger: its layers as the compose calls draw them. */
    void describeFrame (XQVFrameLedger& ledger);
    /** Gives the whole current UI state to the sketch (after a build, after a meter reset). */
    void pushState();
    /** The GL context is closing: GPU objects go and the meter channel is unsubscribed;
        the next dispatchMeters builds the sketch again for the same configuration, so
        the meters come back when a new context opens. */
    void openGLContextClosing();
    /** Hands over the meter data queued so far, then resets the sketch's meters and pushes
        the whole state (the processor's reset job). */
    void resetMeters();
    /** Transport started playing: a redraw of everything now. */
    void transportStarted();

    XQVSketchHostTiming hostTiming;

    // Message thread: what the editor writes ---------------------------------------------
    void setAdvancedPane (bool open);
    void setLanguage (int language);
    /** 1 dark, any other value the default colours. */
    void setTheme (int theme);
    void setMetersVisible (bool visible);
    void setHighlightedParameter (int index);
    /** While set, changes and gestures from the sketch are dropped. */
    void setMidiLearnActive (bool active) { midiLearnActive.store (active); }
    /** One parameter's (latest, earlier) normalised values; raises the changed flag only
        when the pair differs from the one it replaces. */
    void writeParameterValue (unsigned index, float latest, float earlier);
    /** Sets or clears one contribution to the dimming of a sketch layer and publishes the map. */
    void setDimContribution (unsigned sketchId, int parameter, bool dimmed);
    /** The editor's components; every new sketch gets a copy. */
    void setSketchControls (std::vector<std::shared_ptr<XQVComponent>> components) { sketchControls = std::move (components); }

    /** Whether a frame would show anything new: a change the editor wrote, meter data
        queued, the sketch still moving, or no sketch yet. An editor that asks for frames
        only then leaves an idle window at rest. Any thread. */
    bool wantsFrame() const;

    /** Under the mutex: the sketch's answer, false without a sketch. */
    bool isInterestedInFileDrag (const StringArray& files);
    void filesDropped (const StringArray& files, int x, int y);
    /** Under the mutex: the advanced pane's slide offset, every frame before prepareFrame. */
    void storePaneOffset (float offset);

    // Component --------------------------------------------------------------------------
    void mouseMove (const MouseEvent& e) override;
    void mouseEnter (const MouseEvent& e) override;
    void mouseExit (const MouseEvent& e) override;
    void mouseDown (const MouseEvent& e) override;
    void mouseDrag (const MouseEvent& e) override;
    void mouseUp (const MouseEvent& e) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

    /** Routes one mouse event (0 enter, 1 exit, 2 down, 3 up, 4 move, 5 drag) into the
        sketch and applies what it reported; false when the sketch did not take it. */
    bool mouseToSketch (int kind, const MouseEvent& e);

    // Access -----------------------------------------------------------------------------
    std::recursive_mutex& getMutex() noexcept { return mutex; }
    /** Render thread, or under the mutex. */
    XQVSketchAbstract* getSketch() const noexcept { return sketch.get(); }
    const XQSketchAudioParams& getAudioParams() const noexcept { return audioParams; }
    bool hasFocusNow() const noexcept { return hasFocus.load(); }
    std::atomic<uint64_t>* getParameterValues() noexcept { return parameterValues.get(); }
    size_t getNumParameterValues() const noexcept { return numValues; }
    bool isFullRedrawPending() const noexcept { return fullRedrawPending; }
    void requestFullRedraw() noexcept { fullRedrawPending = true; }

private:
    /** Key events reach the current sketch through this listener, under the mutex, so a
        replacement on the render thread cannot pull the sketch away mid-event. */
    struct KeyForwarder final : KeyListener
    {
        explicit KeyForwarder (XQVSketchPublic& h) : host (h) {}
        bool keyPressed (const KeyPress& key, Component* origin) override;
        bool keyStateChanged (bool isKeyDown, Component* origin) override;
        XQVSketchPublic& host;
    };

    /** The dim-bit maps from the message thread to the render thread, never half-edited. */
    class DimBitsBuffer
    {
    public:
        void publish (const DimBits& bits);
        /** Render thread: the newest published map, or the one taken last; null before any. */
        const DimBits* take();

    private:
        static constexpr uint32_t slotMask = 3, freshMark = 4;
        std::array<DimBits, 3> slots;
        uint32_t writeSlot = 0, readSlot = 2;
        std::atomic<uint32_t> middle { 1 };
        bool taken = false;
    };

    void build (const XQSketchAudioParams& params);
    /** The UI state the editor wrote since the last frame and the parameter values, into the sketch. */
    void applyPendingState (XQVSketchAbstract& s);
    /** After a frame was drawn: the glide's step, whether the sketch is at rest, the focus ring. */
    void finishFrame (XQVSketchAbstract& s);
    void noteChange() noexcept { changeCount.fetch_add (1); }
    void watchHub();
    void removeSketch();
    void applyReported();
    /** Ends every gesture the host began for the sketch and has not ended yet. */
    void endOpenGestures();
    void logFailure (const char* where, const char* what);
    /** Runs a frame's work on the sketch; whatever it throws costs that frame, logged once. */
    template <typename Work>
    void guarded (Work&& work);

    XQVAudioProcessor& processor;
    const XQVProduct& product;
    SketchFactory factory;
    const bool gpuEnabled;
    std::atomic<bool> midiLearnActive { false };
    std::atomic<bool> hasFocus { false };
    bool fullRedrawPending = false;
    /** The channel was let go with the GL context: the next dispatch builds again. */
    std::atomic<bool> rebuildPending { false };
    bool failureLogged = false;
    XQSketchAudioParams audioParams;
    std::vector<XQVAudioParameter*> parameters;
    std::unique_ptr<XQVSketchAbstract> sketch;
    std::recursive_mutex mutex;
    std::shared_ptr<MeterMessaging> meterHub;
    size_t numValues = 0;
    std::unique_ptr<std::atomic<uint64_t>[]> parameterValues;
    std::atomic<bool> parameterValuesChanged { false };
    std::vector<std::shared_ptr<XQVComponent>> sketchControls;

    std::atomic<bool> advancedPane { false }, advancedPaneDirty { false };
    std::atomic<int> language { 12 }, theme { 0 }, highlightedParameter { -1 };
    std::atomic<bool> languageDirty { false }, themeDirty { false }, highlightDirty { false };
    std::atomic<bool> metersVisible { true }, metersVisibleDirty { false };
    DimBits stagingDimBits;
    DimBitsBuffer dimBits;
    std::atomic<bool> dimBitsDirty { false };

    // What wantsFrame reads: changes counted by the writers, the count the render thread
    // had taken in when its last frame began, and whether that frame left it at rest.
    std::atomic<uint64_t> changeCount { 0 }, changesSeen { ~uint64_t (0) };
    std::atomic<bool> settled { false }, hasSketch { false };
    mutable std::mutex watchedHubMutex;
    std::shared_ptr<MeterMessaging> watchedHub;

    std::vector<SketchParameterChange> pendingChanges;
    std::vector<SketchGesture> pendingGestures;
    /** Parameters in a gesture the host began for a drag (message thread). */
    std::vector<int> openGestures;
    KeyForwarder keyForwarder { *this };

    JUCE_DECLARE_NON_COPYABLE (XQVSketchPublic)
};
}
