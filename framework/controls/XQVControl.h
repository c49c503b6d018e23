#pragma once

#include "framework/controls/XQVFocusRing.h"
#include "framework/controls/XQVKeyHandler.h"
#include "framework/controls/XQVTooltipClient.h"
#include "framework/core/XQVAudioParameter.h"
#include "framework/core/XQVSignals.h"
#include "framework/drawing/CVNDataMover.h"
#include "framework/drawing/XQDrawingData.h"
#include "framework/drawing/XQVComponent.h"
#include "framework/drawing/XQVStyledText.h"
#include "platform/skia/SkPath.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class SkCanvas;

namespace juce
{
/** What a control kind asks of the control base; each subclass fills one. */
struct ControlOptions
{
    /** Typed entry: 0 none, 1 number, 2 digits only (a 1-based choice), 3 number or
        note name, 4 ratio (XQVTypedEntry). */
    int entryKind = 0;
    /** Stepping past the maximum gives the minimum, and below the minimum the maximum. */
    bool wrapAround = false;
    /** A press opens the mouse gesture at once; the release closes it. */
    bool gestureOnPress = false;
    /** The vertical wheel runs the other way. */
    bool invertWheel = false;
    /** Auto-repeats of a held key are swallowed. */
    bool ignoreKeyRepeat = false;
    /** The control has tap tempo ("t", or clicks with tapOnClick). */
    bool tapTempo = false;
    /** A click without movement is a tap. */
    bool tapOnClick = false;
};

/** The base of every control that edits one product parameter: slider, toggle, number,
    choice, blank and sketch controls.

    It binds one XQVAudioParameter by index, keeps a copy of its ParameterDefinition and
    does what all controls share: presses, modifier clicks (Alt resets, Shift+Alt
    negates a bipolar value), drag re-anchoring when Shift or Ctrl change mid-drag, the
    wheel, hover marks and tooltip, keyboard focus, key stepping in three granularities
    (0 fine with Ctrl, 1 standard, 2 coarse with Shift; the Granularity preference
    "Coarse" swaps 1 and 2), typed value entry, tap tempo, the inactive, suppressed and
    covered states and per-language placement.

    Every write happens inside a change gesture of its input source, counted on the
    parameter (0 mouse and wheel, 1 keys, typed entry and tap tempo), so the host sees
    one begin and one end however the inputs overlap. The control tracks the key
    gestures it opened and closes all of them when it loses the focus or goes away.

    A control never draws itself: it publishes what its painter needs (Painter::Data,
    the laid-out text) and the painter draws on the render thread. The editor builds the
    controls, copies the preferences into them, calls parameterChanged when the parameter
    changed and updateFrame once per frame. Message thread, except the painter. */
class XQVControl : public XQVComponent,
                   public XQVFocusRing,
                   public XQVTooltipClient,
                   public XQVKeyHandler
{
public:
    /** What abActionSignal asks the editor for. */
    enum class ABAction : int
    {
        toggle = 0,
        copy = 1
    };

    /** Tap-tempo sources. */
    static constexpr int tapFromKey = 1, tapFromMouse = 2;

    /** The running tap sequence of a tap-tempo control. */
    struct TapTempoState
    {
        /** Seconds: the longest interval still part of a sequence. */
        double maxInterval = 5.0;
        bool running = false;
        double smoothedInterval = 0.0;
        bool hasSmoothed = false;
        double firstTapTime = 0.0, lastTapTime = 0.0;
        /** 1 keys, 2 mouse, 0 none. */
        int source = 0;

        void stop() noexcept;
    };

    /** The painter of every control: hover corners, lock marks, the inactive fade, the
        tap flash and the parameter's artwork; subclasses draw the control itself in
        paintControl. Reads only what the control published. Render thread. */
    struct Painter : PainterBase
    {
        /** Two lines of laid-out value text; never changed once published, but for
            the lines' opacity, which paint sets. */
        struct TextData
        {
            XQVStyledText lines[2];
            /** The width line 0 is fitted by: the widest of the parameter's texts at its
                ends and its default in this language, or line 0's own when wider. Boxes
                keep one size of text at every value, smaller only where that is too wide. */
            float fitWidth = 0.0f;
            /** What line 0 covers when drawn (XQVStyledText::extent), for placing it. */
            XQVStyledText::Area extent;
        };

        /** What the control publishes each time it changes. */
        struct Data
        {
            /** An XQVLanguage::Language; 12 until the editor sets it. */
            int language = 12;
            /** 1 dark, 0 default; 2 until set. */
            int theme = 2;
            bool hoverMarkers = true;
            /** The normalised value. */
            float value = 0.0f;
            /** 1 while inactive, 0 otherwise. */
            float inactiveAlpha = 0.0f;
            bool locked = false;
            bool hovered = false;
            bool covered = false;
            bool valueTextVisible = false;
            std::shared_ptr<TextData> text;
        };

        /** Animated values: 0 press feedback, 1 inactive change, 2 digits applied,
            3 covered change, 4 subclass feedback, 5 hover marks, 6 tap flash. */
        static constexpr int numAnimations = 7;

        /** Paints parameter index of the product (its table entry, which outlives any control). */
        Painter (Scaffold* owner, int animationCount, const XQVProduct& product, unsigned index, float initialValue);
        ~Painter() override;

        void paint (SkCanvas* canvas) override;
        /** The control itself; d is this frame's record. */
        virtual void paintControl (SkCanvas* canvas, const Data& d);
        /** The box of the value text as paintControl draws it for d, in the control's
            coordinates (the laid-out line as placed and transformed, cut by any clip it is
            drawn in); empty when no value text is drawn. Any thread that may read d. */
        virtual Rectangle<float> valueTextBounds (const Data& d) const;

        /** Where paintControl puts line 0 for d, in a frame of its own: the box the text
            belongs in (the well, field or thumb a user sees around it), the transform that
            draws the laid-out line in that frame, the lane marker drawn beside the text
            (empty when there is none) and the frame's transform into the control's
            coordinates. None when no value text is drawn. Any thread that may read d. */
        struct ValueTextPlace
        {
            Rectangle<float> box;
            SkMatrix line;
            Rectangle<float> marker;
            AffineTransform toControl;
        };
        virtual std::optional<ValueTextPlace> valueTextPlace (const Data& d) const;

        /** The scale that fits line 0 of the text data into room pixels: 1 when its fit
            width is no wider, never larger. */
        static float fittingScale (const TextData& text, float room) noexcept;

        /** The parameter's background and label artwork. */
        void drawText (SkCanvas* canvas, const Data& d);
        void updateLabelArtwork (const Data& d);
        /** The dashed frame of lock marks, in the control's coordinates. */
        static void buildMarkerTicks (SkPath& path, const ParameterDefinition& definition, const XQVProduct& product);
        /** White, or the parameter colour for the sliders and number boxes that print in
            it; transparent while covered. */
        static Colour textColour (const ParameterDefinition& definition, int theme, bool covered);
        /** The parameter colour of the theme, opaque. */
        static Colour parameterColour (const ParameterDefinition& definition, int theme);

        /** Message thread: new text data, committed. */
        void publishTextData (std::shared_ptr<TextData> text);

        const ParameterDefinition& definition;
        const XQVProduct& product;
        float hoverAlpha = 0.0f;

        // The artwork cache: language, theme, hover-markers flag it was read for.
        int artworkLanguage = 12, artworkTheme = 2;
        bool artworkHoverMarkers = true, artworkValid = false;
        XQDrawingGroup labelArtwork, backgroundArtwork;

        CVNDataMover<Data> data;
        std::shared_ptr<XQDrawingData> drawing;
        /** Set by the control when what the painter caches must be read again. */
        std::atomic<bool> redraw { true };

        bool lockMarksBuilt = false;
        SkPath lockMarks;

        JUCE_DECLARE_NON_COPYABLE (Painter)
    };

    /** Language (an XQVLanguage::Language), theme (1 dark, 0 default) and the
        HoverMarkers preference. */
    struct LanguageSettings
    {
        int language = 0;
        int theme = 0;
        bool hoverMarkers = true;
    };

    /** index must be below the product's parameter count (std::out_of_range otherwise)
        and parameter the processor's parameter of that index. */
    XQVControl (XQVAudioParameter* parameter, unsigned index, ControlOptions options);
    ~XQVControl() override;

    // Component and mouse ---------------------------------------------------------------
    void mouseMove (const MouseEvent&) override;
    void mouseEnter (const MouseEvent&) override;
    void mouseExit (const MouseEvent&) override;
    /** beginDrag. */
    void mouseDown (const MouseEvent&) override;
    void mouseUp (const MouseEvent&) override;
    void mouseWheelMove (const MouseEvent&, const MouseWheelDetails&) override;
    void setVisible (bool shouldBeVisible) override;
    bool hitTest (int x, int y) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

    /** Per frame: feeds the painter; true when a redraw is needed. */
    bool updateFrame (bool force) override;

    // What subclasses refine ------------------------------------------------------------
    virtual void updateCursor() {}
    virtual void setLanguage (const LanguageSettings& settings);
    virtual void stepUp (int request);
    virtual void stepDown (int request);
    virtual bool isStepAcceptable (float current, float candidate, int mode) const;
    /** Pushes the current value into the painter (called by updateFrame). */
    virtual void refreshValue() {}
    /** Updates what depends on a new value. */
    virtual void refreshSelection() {}
    virtual void keyStep (const HeldKey& key);
    /** Every change of the typed-entry text. */
    virtual void setStatusText (const String& text);
    virtual bool isInActiveArea (Point<float> p) const;
    /** Writes the value for a drag offset from a normalised start; returns what was written. */
    virtual float dragToValue (float startValue, Point<float> offset, int mode);

    // Keys (XQVKeyHandler) --------------------------------------------------------------
    bool keyDown (const HeldKey& key) override;
    bool keyUp (const HeldKey& key) override;
    bool acceptsKeysFrom (Component* component) const override;

    // Writing values --------------------------------------------------------------------
    /** Rounded to the step of the granularity mode (coarse snaps to the snap values)
        and written; returns the normalised value written. */
    float setNormalisedValue (float value, int mode);
    /** Rounded to the fine step and written; returns the normalised value written. */
    float setPlainValue (float plain, bool markRedraw);
    /** plain moved by n fine steps. */
    float addFineSteps (float plain, int n) const;
    /** The definition's default, unrounded, inside a gesture of its own (source 0). */
    void resetToDefault();

    // Press handling for the subclasses --------------------------------------------------
    /** True when the press was taken here (right click, double click, MIDI learn). */
    bool beginDrag (const MouseEvent& e);
    /** True when the press was an Alt or Shift+Alt click and was applied. */
    bool handleModifierClick (const MouseEvent& e);
    /** True when the subclass must skip this drag event: no drag, Alt alone, no movement
        yet, or Shift or Ctrl changed, which re-anchors the drag at the pointer with the
        value written last as its start, so a change of granularity never moves it. */
    bool checkDragModifiers (const MouseEvent& e);

    // What the editor drives ---------------------------------------------------------------
    /** The parameter changed to n (the editor's poll): the painter eases to it. */
    void parameterChanged (float normalised);
    void updateInactiveState();
    void setSuppressed (bool suppressed, bool force);
    void setCovered (bool covered);
    void setLocked (bool locked);
    /** The parameter's enable flags as the editor last read them: the control is enabled
        while they are set and it is not suppressed, and inactive while they are not. */
    void setParameterEnabled (bool enabled);
    void setHostTempo (double beatsPerMinute);
    /** Parameter i disables (or no longer disables) this control. */
    void setDisabledBy (unsigned i, bool disables);
    /** A controlling parameter of inactive mode 1 enables (or no longer enables) it. */
    void setControllingParameterEnables (unsigned i, bool enables);

    // Typed entry ----------------------------------------------------------------------
    bool validateEntryText (juce_wchar character);
    void appendEntryText (const String& text);
    void setEntryText (const String& text);
    /** Applies the entry; false when there was nothing to apply. */
    bool parseEntryText();
    void cancelTypedEntry();
    const String& getEntryText() const noexcept { return entryText; }

    // Text ------------------------------------------------------------------------------
    /** A request for one line of text: kind 0 value and unit, 1 value, 2 unit. */
    struct TextRequest
    {
        int kind = 0;
        bool typed = false;
        String text;
        float plain = 0.0f;
    };
    /** Lays out the value text (or the typed entry) and publishes it; returns line 0's bounds. */
    XQVStyledText::Area updateTextData();
    void buildTextRuns (XQVStyledText& line, const TextRequest& request);

    // Tap tempo --------------------------------------------------------------------------
    /** One tap of a source (1 key, 2 mouse) at a time in milliseconds. */
    void tapTempo (int source, double milliseconds);

    // Reading ----------------------------------------------------------------------------
    XQVAudioParameter& getParameter() const noexcept { return *parameter; }
    unsigned getIndex() const noexcept { return index; }
    const ParameterDefinition& getDefinition() const noexcept { return definition; }
    const ControlOptions& getOptions() const noexcept { return options; }
    const std::shared_ptr<Painter>& getPainter() const noexcept { return painter; }
    float getNormalisedValue() const noexcept { return normalisedValue; }
    bool isInactive() const noexcept { return inactive.load(); }
    bool isSuppressed() const noexcept { return suppressed.load(); }
    bool isCovered() const noexcept { return painter->data.staging.covered; }
    bool isLocked() const noexcept { return painter->data.staging.locked; }
    bool isParameterEnabled() const noexcept { return parameterEnabled.load(); }
    /** Whether the control reads the host tempo (tempo-related display kinds). */
    bool isTempoCapable() const noexcept { return tempoCapable; }
    bool isDragging() const noexcept { return dragging; }
    const TapTempoState* getTapTempoState() const noexcept { return tapState.get(); }
    /** Key gestures this control opened and has not closed. */
    int getOpenKeyGestures() const noexcept { return openKeyGestures; }
    /** Closes every key gesture this control holds open (its focus loss does this). */
    void endAllKeyGestures();
    /** The granularity mode of a modifier set (Shift 1, Ctrl 2, Alt 4). */
    int granularityMode (int modifiers) const noexcept;

    XQVSignals::Signal<void (XQVControl::ABAction)> abActionSignal;
    /** True when a popup menu of the control opens, false when the last one closes. */
    XQVSignals::Signal<void (bool)> menuOpenSignal;

    // Preferences the editor copies in.
    bool midiLearnMode = false;
    /** 1: the Keyboard Focus preference is "Double-Click". */
    int keyboardFocusMode = 0;
    bool wheelEnabled = false;
    bool tooltipsEnabled = false;
    /** 1: the Granularity preference is "Coarse". */
    int coarseGranularity = 0;

    bool requestedVisible = true;

protected:
    /** The definition a subclass builds its options from: std::invalid_argument without
        a parameter, std::out_of_range for an index past the table. */
    static const ParameterDefinition& definitionFor (const XQVAudioParameter* parameter, unsigned index);
    /** Tap tempo where the definition has a tap constant: by "t", and by clicks on every
        kind but the plain slider; with swallowRepeats also no auto-repeats then. */
    static void addTapTempo (ControlOptions& options, const ParameterDefinition& definition, bool swallowRepeats);

    /** The start of a subclass's press: true when the base took it (beginDrag) or it was
        a modifier click; otherwise the value at the press is the drag's start value. */
    bool takePress (const MouseEvent& e);

    /** A fine drag (Ctrl): whole fine steps from the drag's start value, d pixels along
        the drag axis (down negative on a vertical control). pixelsPerStep gives the
        pixels one step takes from the pixels it spans in a normal drag over extent.
        When the value moves it is written and the drag re-anchored at the pointer. */
    void fineDrag (const MouseEvent& e, float d, float extent, bool inverted, float (*pixelsPerStep) (float spanned));

    /** Installs a subclass painter in place of the base one. */
    void installPainter (std::shared_ptr<Painter> newPainter);
    /** Called last by every subclass constructor. */
    void finishConstruction();
    /** Sets the painter's and the scaffold's redraw flags. */
    void markPainterForRedraw() noexcept;
    PainterDataEdit<Painter::Data> editData() { return editPainterData (painter->data); }

    /** Key gestures (source 1) this control keeps open across calls. */
    void beginKeyGesture();
    void endKeyGesture();
    void beginMouseGesture();
    void endMouseGesture();

    /** The next value up or down of the mode's grid from x (snap values in mode 2). */
    float nextStepUp (float x, int mode) const;
    float nextStepDown (float x, int mode) const;
    /** The search of stepUp (up) or stepDown: the next value of the request's mode that
        the parameter accepts, written; nothing when none can be reached. */
    void stepTowards (int request, bool up);
    /** Writes a plain value rounded to the fine step, without a gesture of its own. */
    float writePlain (float plain);
    /** The value a typed entry gave, inside a key gesture. */
    void applyTypedValue (double plain);

    /** The per-frame factor with which what the control shows eases towards its value,
        while animation 0 runs; nothing on the run's last frame (which lands on the
        target, no refresh follows it) and at rest. */
    std::optional<float> pressEaseFactor() const;

    /** Modifiers of a mouse event or key without the mouse buttons (Shift 1, Ctrl 2, Alt 4). */
    static int keyboardModifiers (const ModifierKeys& mods) noexcept;

    XQVAudioParameter* const parameter;
    const unsigned index;
    const ControlOptions options;
    const ParameterDefinition definition;
    const XQVProduct& product;
    const unsigned numParameters;

    std::shared_ptr<XQDrawingData> drawing;
    std::shared_ptr<Painter> painter;

    // Drag state.
    bool dragging = false;
    bool dragMoved = false;
    std::optional<Point<int>> anchor;
    std::optional<float> startValue;
    int pressModifiers = 0;
    bool pressModifiersValid = false;
    Point<float> pressPosition;

    // Times in milliseconds.
    int64 focusClickTime = 0;
    int64 lastWheelTime = 0;
    int64 lastWheelStepTime = 0;
    int64 lastPressTime = 0;

    // Derived from the definition.
    const bool isSketchControl;
    const bool isBipolar;
    const bool tempoCapable;

    std::unique_ptr<std::atomic<bool>[]> disabledBy;
    std::atomic<bool> inactive { false };
    std::atomic<bool> suppressed { false };
    std::atomic<bool> textDirty { false };
    /** textDirty as this frame's update found it; refreshValue reads it. */
    bool frameTextDirty = false;
    std::atomic<float> caretPhase { 0.0f };
    /** The widest value text's width and the language it was laid out for (-1: none yet). */
    float widestTextWidth = 0.0f;
    int widestTextLanguage = -1;
    float normalisedValue = 0.0f;
    std::atomic<bool> parameterEnabled { true };

    double hostTempo = 0.0;
    bool hostTempoKnown = false;

    String entryText;
    std::function<void (String)> statusTextCallback;
    std::map<unsigned, std::atomic<bool>> controllingParameters;
    bool digitPending = false;
    double lastDigitTime = 0.0;
    bool menuOpen = false;
    std::unique_ptr<TapTempoState> tapState;

    int openKeyGestures = 0;
    bool mouseGestureOpen = false;

private:
    void hoverChanged (bool hovered);
    /** The plain value to apply for a digits-only entry, or nothing. */
    std::optional<float> choiceForDigits (const String& text) const;

    JUCE_DECLARE_NON_COPYABLE (XQVControl)
};
}
