#pragma once

#include "framework/controls/XQVControl.h"
#include "framework/controls/XQVFocusRing.h"
#include "framework/controls/XQVFocusRingParent.h"
#include "framework/controls/XQVMetaComponent.h"
#include "framework/controls/XQVModalViewer.h"
#include "framework/controls/XQVTooltipWindow.h"
#include "framework/core/XQVAnimatedValue.h"
#include "framework/core/XQVAudioProcessor.h"
#include "framework/core/XQVSignals.h"
#include "framework/drawing/XQVFrameLedger.h"
#include "framework/drawing/XQVLayoutComponent.h"
#include "framework/drawing/XQVOpenGLContext.h"
#include "framework/drawing/XQVSkiaComponent.h"
#include "framework/drawing/XQVSketchPublic.h"
#include "framework/editor/XQVDiagnostic.h"
#include "framework/editor/XQVPopupMenuHandler.h"
#include "framework/editor/XQVSettingsUrl.h"
#include "framework/editor/XQVUserPrefs.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

class SkCanvas;
class SkSurface;
class XQVGPUContext;
struct XQVRenderTarget;
struct XQVTexture;

namespace juce
{
class XQVBannerToolbar;
class XQVHUDControl;
class XQVLookAndFeel;
class XQVMainToolbar;
class XQVTaskButtons;
class XQVToolbar;

/** The plug-in's editor window content, one per open editor: made by the processor's
    createEditor on the message thread and deleted by the plug-in wrapper when the host
    closes the window. It owns the preferences, the containers, the artwork layers, the
    focus-ring overlay, the modal viewer, the tooltip window, the OpenGL context that
    draws all of it and the 16 ms frame timer.

    Two loops drive it. The timer (message thread) takes what the audio side posted,
    lets every widget advance and publishes a draw list of the component tree; the
    renderer (JUCE's OpenGL thread) takes the newest list through a lock-free three-slot
    hand-over and composes the frame: the artwork drawn once into an image, then every
    sketch layer and widget from its own texture. When the GL context cannot serve (not
    current, no shaders, a version below 3.2, a software rasteriser, an image it cannot
    draw, or no frame at all within a couple of seconds) the editor detaches it for the
    rest of its life and composes the same artwork, layers and widgets from raster
    pixels of their own. On both paths a frame composes only the regions that changed
    since the frame before, over the frame it keeps, and none when nothing changed.

    The content is laid out once at the product's base size and drawn scaled: the host's
    scale factor, the "UIScale" preference and the advanced pane decide the window size
    and the drawing scale. */
class XQVAudioProcessorEditor : public AudioProcessorEditor,
                                public XQVPopupMenuHandler,
                                public XQVSignals::Trackable,
                                public FileDragAndDropTarget,
                                public Timer,
                                public OpenGLRenderer,
                                public FocusChangeListener,
                                public DarkModeSettingListener
{
public:
    enum RenderMode : int
    {
        renderUndecided = 0,
        renderSoftware = 1,
        renderGPU = 2
    };

    /** One record of the draw-list hand-over: the widgets' render items of one tick and
        the focus ring as it was then. */
    struct DrawList
    {
        std::vector<XQVSkiaComponent::RenderItem> items;
        std::shared_ptr<XQVFocusRing::Data> focusRing;
        /** The advanced pages' slide, base units (0 for products without pages). */
        float pageOffset = 0.0f;
        /** Counts the lists published, from 1: a capture waits for a frame of its own tick. */
        uint64_t serial = 0;
    };

    /** A window size and the drawing scale of the content in it. */
    struct Size
    {
        int width = 0;
        int height = 0;
        /** (width / base width) / host scale. */
        float contentScale = 1.0f;
    };

    /** What the editor shows over its controls: nothing, the preset browser or a preset
        form in the modal viewer. */
    enum XQVModalState : int
    {
        modalMain = 0,
        modalPresetBrowser = 1,
        modalPresetForm = 2
    };

    /** The host tempo as the processor last posted it and how it moved since the last
        timer tick, which clears the flags. */
    struct HostTempo
    {
        double current = 120.0;
        double previous = 120.0;
        bool changed = false;
        bool awaitingFirst = true;
        bool rose = false;
        bool fell = false;
    };

    /** Tab and Shift+Tab between the parameter controls in the product's focus order,
        wrapping at the ends, past controls that cannot take the focus now (hidden,
        disabled, covered, or in the closed advanced pane). */
    class XQVKeyboardFocusTraverser;

    explicit XQVAudioProcessorEditor (XQVAudioProcessor& processor);
    ~XQVAudioProcessorEditor() override;

    //==============================================================================
    // Size, scale and zoom (message thread).

    /** The size for a host scale and a UI scale factor (percent × 0.01), in single
        precision as the design's arithmetic: floor (s × base width), at least the
        minimum width, and the height that keeps the base aspect. */
    static Size computeSize (float hostScale, float uiScaleFactor, int baseWidth, int baseHeight, int minimumWidth) noexcept;

    void applySize (float uiScaleFactor, bool advancedPaneOpen);
    /** The wrapper's display scale; a non-finite, zero or negative one is ignored. */
    void setScaleFactor (float newScale) override;
    /** Rounds percent, keeps it within the window sizes offered, stores it as the
        "UIScale" preference and resizes. */
    void setUIScale (float percent);
    int getMinimumWidth() const noexcept;
    int getBaseWidth (bool advancedPaneOpen) const noexcept;
    float getHostScale() const noexcept { return hostScale.load(); }
    float getContentScale() const noexcept { return contentScale.load(); }

    //==============================================================================
    // Appearance and state (message thread).

    /** The language shown: the "Language" preference, the processor's language when it
        is automatic; English for a language the product does not offer. */
    int currentLanguage() const;
    /** The "DarkMode" preference when it is Off or On, the desktop's when it is Auto. */
    bool isDark() const;
    /** Stores the preference and recolours the look and feel, the artwork and the widgets. */
    void applyColourScheme (int darkModePreference);
    /** Pushes language, theme and the hover-marker preference to every control. */
    void applyLanguage();
    /** Stores the "Language" preference and shows that language everywhere at once;
        a language the product does not offer is ignored. */
    void applyLanguagePreference (int language);
    /** Shows (or clears) the lock of every parameter as flagged by parameter index;
        parameter 0 and momentary parameters never lock. Stores the flags in the plug-in
        state when that changed them. */
    void applyParameterLocks (std::vector<bool> locks);
    /** Flips one parameter's lock (the settings menu's "Lock When Switching Presets");
        always false. */
    bool toggleParameterLock (int parameterIndex);

    /** Opens (widens the window to the open width) or closes the advanced pane and
        stores the state in the plug-in state; syncButton also sets the "Advanced
        Controls" button and re-applies an unchanged state. */
    void setAdvancedPaneOpen (bool open, bool syncButton);
    bool isAdvancedPaneOpen() const noexcept { return advancedPaneOpen; }
    /** The host tempo job of the processor's first audio-to-editor ring. */
    void setHostTempo (double bpm);
    const HostTempo& getHostTempo() const noexcept { return hostTempo; }

    //==============================================================================
    // Controls and their parameters (message thread).

    /** The parameter changed to normalised (second: the change's value): the control, its
        dependants, the head-up buttons, the sketch's copy and the preset's modified state. */
    void onParameterChanged (unsigned index, float normalised, float changeValue);
    /** The parameters' enable and visible flags mirrored into the controls and the artwork. */
    void updateControlStates();
    void updateValueDependentControls (unsigned index, float normalised);
    void updateVisibilityByValue (unsigned index, float normalised);
    /** A control asked for the A/B toggle (0) or copy (1). */
    void onControlABAction (XQVControl::ABAction action);
    /** A head-up button set parameter index to normalised. */
    void onHudValue (unsigned index, float normalised);

    //==============================================================================
    // Modal states (message thread).

    /** Shows the surface of a state; pushPrevious keeps the current one to return to. */
    void setModalState (int state, bool pushPrevious, const XQVModalViewer::ModalSettings& settings);
    /** Back one level: to the state on top of the stack, or the main view. */
    void closeModal();
    void closeModals (unsigned count);
    void openStackedModal (int state, const XQVModalViewer::ModalSettings& settings);
    void showModal (std::shared_ptr<XQVComponent> form, float backdropAlpha, const XQVModalViewer::ModalSettings& settings);
    void hideModal();
    /** Selects the preset the plug-in state names as the last recorded one. */
    void reselectLastPreset();
    int getModalState() const noexcept { return modalState.load(); }
    const XQVModalViewer::ModalSettings& getModalSettings() const noexcept { return modalSettings; }
    size_t getModalStackSize() const noexcept { return modalStack.size(); }

    //==============================================================================
    // Toolbar and task-button actions (message thread).

    void handleTaskButton (XQTaskButtonId id, int state);
    void handleTaskButtonsClick (XQTaskButtonId id, int state);
    void handleTaskButtonAltClick (XQTaskButtonId id);
    void handleTaskButtonCtrlClick (XQTaskButtonId id);
    //==============================================================================
    // Menus (message thread). Every item id is a pair (action, value); every menu ends in
    // handleSettingsMenuResult.

    /** An item's id for (action, value): value + (action + value)(action + value + 1) / 2. */
    static constexpr int menuItemId (int action, int value) noexcept { return value + (action + value) * (action + value + 1) / 2; }
    struct MenuItem
    {
        int action = 0;
        int value = 0;
    };
    static MenuItem decodeMenuItemId (int id) noexcept;

    /** What travels from a shown menu to the result handler. */
    struct PopupInfo
    {
        XQVComponent* component = nullptr;
        int32_t parameterIndex = 0;
        bool hasParameter = false;
        int32_t groupId = 0;
        bool hasGroup = false;
    };

    /** The parameter (or sketch group) under a point of a component's coordinates. */
    struct MenuTarget
    {
        int32_t parameterIndex = 0;
        bool hasParameter = false;
        int32_t groupId = 0;
        bool hasGroup = false;
        String header;
        /** The lock item shows the group's first parameter (a hit on a sketch's shape). */
        bool lockReadsGroupFirst = false;
    };
    MenuTarget findMenuTarget (Point<int> position, Component* component) const;

    /** The settings menu for a point of a component (the content for a right click, none
        from the "Show Plugin Options" button); fills info for the result handler. */
    PopupMenu buildSettingsMenu (Point<int> position, Component* component, PopupInfo& info);
    /** Shows the settings menu at a point of the content; returns at once. */
    void showSettingsMenu (Point<int> position, Component* component);
    /** Shows a built menu (a task button's) at a point of the content. */
    void showPopupMenu (Point<int> position, Component* component, PopupMenu menu);
    /** The result of every editor menu (0 dismissed); nothing without an editor. */
    static void handleSettingsMenuResult (int result, XQVAudioProcessorEditor* editor, const PopupInfo& info);
    PopupMenu buildPreferencesMenu();
    PopupMenu buildLanguageMenu();
    /** Actions 11, 13, 14, 15 and 17: the preference switched to its other state and applied. */
    void togglePreference (int action);
    /** The "Keyboard Focus" preference (0 single click, 1 double click), applied. */
    void setKeyboardFocusPreference (int value);
    /** Whether the desktop has a dark-mode setting the "Auto" choice can follow. */
    static bool systemOffersDarkMode() noexcept;

    /** MIDI learn on or off: the frame, the controls' learn mode, the processor's switch. */
    void showMidiLearnOverlay();
    class MidiLearnOverlay;
    /** The frame while MIDI learn is on, else none. */
    Component* getMidiLearnOverlay() const noexcept;
    bool isMidiLearnOn() const noexcept { return midiLearnOn; }
    PopupMenu buildMidiLearnMenu();
    /** Removes mappings from the stored map and the audio thread's. */
    void midiClearMap (const std::vector<XQVAudioProcessor::MidiMapKey>& keys);
    const XQVAudioProcessor::MidiMap& getEditorMidiMap() const noexcept { return midiMap; }
    /** "CC #7", "Note Db4", "Pitch Bend". */
    static String midiSourceText (const XQVAudioProcessor::MidiMapKey& key);

    /** Shows a menu instead of JUCE (tests answer for the user); none: JUCE's own. */
    std::function<void (PopupMenu, PopupMenu::Options, std::function<void (int)>)> menuPresenter;
    /** Opens a web page instead of the default browser (tests); none: the browser. */
    std::function<void (const String&)> webPageLauncher;
    /** Every parameter's plain value snapped to its step, by parameter index. */
    std::vector<float> currentRoundedValues() const;

    /** The settings menu's "Reset Meters": the product's meter-reset parameter set to 1
        and then to 0, each value announced to the host and the listeners, without a
        change gesture. Nothing for a product without one. */
    void resetMeters();

    //==============================================================================
    // Advanced pages (message thread): the pane shows one page of the product's at a
    // time, the one its page parameter names, and slides to another when it changes.

    /** Places the pages shifted by offset base units and shows those the pane shows a
        part of. */
    void setPageOffset (float offset);
    float getPageOffset() const noexcept { return pageOffset; }
    float getPagePosition() const noexcept { return pagePosition; }
    int getTargetPage() const noexcept { return targetPage; }
    const std::vector<std::shared_ptr<XQVMetaComponent>>& getAdvancedPages() const noexcept { return advancedPages; }
    /** The slide's timing: 500 ms, to a thousandth of the distance. */
    static constexpr float pageSlideMs = 500.0f, pageSlideEndRatio = 0.001f;

    XQVUserPrefs& getPrefs() noexcept { return prefs; }
    XQVAudioProcessor& getProcessor() noexcept { return processor; }
    const std::shared_ptr<XQVLookAndFeel>& getSharedLookAndFeel() const noexcept { return lookAndFeel; }
    XQVMetaComponent& getContent() noexcept { return *content; }
    XQVMetaComponent& getMainPanel() noexcept { return *mainPanel; }
    XQVMetaComponent& getSidePanel() noexcept { return *sidePanel; }
    XQVMetaComponent& getAdvancedPanel() noexcept { return *advancedPanel; }
    XQVLayoutComponent& getMainLayout() noexcept { return *mainLayout; }
    XQVLayoutComponent& getAdvancedLayout() noexcept { return *advancedLayout; }
    XQVModalViewer& getModalViewer() noexcept { return *modalViewer; }
    XQVFocusRingParent& getFocusRingParent() noexcept { return *focusRingParent; }
    XQVSketchPublic& getSketchHost() noexcept { return *sketchHost; }
    /** By parameter index; a range control's two sliders stand at their own indices. */
    const std::vector<std::shared_ptr<XQVControl>>& getControls() const noexcept { return controls; }
    /** std::out_of_range for an index past the list. */
    XQVControl& getControl (unsigned index) const { return *controls.at (index); }
    XQVMainToolbar& getMainToolbar() noexcept { return *mainToolbar; }
    XQVBannerToolbar& getBannerToolbar() noexcept { return *bannerToolbar; }
    XQVTaskButtons& getTaskButtons() noexcept { return *taskButtons; }
    /** The preset browser (an empty surface in a build without one). */
    XQVMetaComponent& getPresetView() noexcept { return *presetView; }
    /** Null when the product has no head-up buttons. */
    XQVHUDControl* getHudControl() noexcept { return hudControl.get(); }
    const std::set<int32_t>& getVisibleParameters() const noexcept { return visibleParameters; }

    //==============================================================================
    // Settings URL and diagnostics (message thread), for the settings menu and the task
    // buttons.

    /** The URL of the current values. */
    std::string getPresetUrl() const;
    /** Applies a text (a whole clipboard) as one undo step. A text that is not a settings
        URL of this product and version changes nothing; the result says why, for the user. */
    XQVSettingsUrl::PasteResult pasteSettingsFromClipboard (const String& text);
    /** "Copy as URL to Clipboard". */
    void copySettingsUrlToClipboard() const;
    /** "Paste From Clipboard": the clipboard's text applied; a refusal is shown in a message box. */
    XQVSettingsUrl::PasteResult pasteFromSystemClipboard();
    /** Whether "Paste From Clipboard" is offered: the clipboard holds a URL that would be taken. */
    bool canPasteSettingsFromClipboard() const;

    /** The diagnostics facts of this moment (runs the preferences self-test). */
    XQVDiagnostic::InfoMap diagnosticsInfoMap (XQVDiagnostic::Mode mode) const;
    /** The diagnostics report on the clipboard. */
    void diagnosticsCopyAction();
    /** A new diagnostics item for a menu, to add with XQVDiagnostic::menuItemId; starts both
        load measurements. */
    std::unique_ptr<PopupMenu::CustomComponent> makeDiagnosticsMenuItem();
    /** The "Diagnostics" menu: that one item, with an empty title, for the settings menu's
        submenu and the "Diagnostics" task button. */
    PopupMenu makeDiagnosticsMenu();
    /** Switches both load measurements off again (when an editor menu closes). */
    void stopLoadMeasurements();

    //==============================================================================
    // Rendering.

    /** Whether a GL_VERSION string allows the GPU path: the text before its first space,
        read as a decimal number, is at least 3.2. */
    static bool glVersionAllowsGpu (const char* version) noexcept;

    /** Which path every editor takes whatever GL the machine has: automatic (the user's
        case: a software rasteriser draws on the raster path), the raster path, or the GPU
        path even on a software rasteriser (the adapter then counts as allowing the GPU
        for the preference too). For tests, benchmarks and diagnostics; any thread; an
        editor's GPU check follows it from its next frame, its preferences from its next
        construction. */
    enum class ForcedPath : int
    {
        automatic = 0,
        software = 1,
        gpu = 2
    };
    static void setRenderPathForced (ForcedPath path) noexcept;
    static ForcedPath getRenderPathForced() noexcept;
    /** For tests that compare both paths: true the raster path, false the GPU path. */
    static void setSoftwareRenderingForced (bool software) noexcept;
    static bool isSoftwareRenderingForced() noexcept;
    /** Whether the display adapter lets editors use the GPU: the adapter check, or a
        forced GPU path. */
    static bool adapterAllowsGpu() noexcept;

    /** The GL_RENDERER of the context the GPU check last looked at (empty before one). */
    String getGLRenderer() const;

    int getRenderMode() const noexcept { return renderMode.load(); }
    /** Frames drawn, on either path, since the editor was made. */
    int64_t getFramesDrawn() const noexcept { return framesDrawn.load(); }
    /** Timer ticks, and the ticks among them that updated the widgets and collected the
        draw list (an editor at rest skips that work on most ticks). */
    int64_t getTicks() const noexcept { return ticks; }
    int64_t getTreeWalks() const noexcept { return treeWalks; }
    /** Something changed that the timer's own checks do not see: the following ticks
        update every widget again. Message thread. */
    void noteActivity() noexcept { ticksSinceActivity = 0; }
    /** How long the last frame took to draw (on the GPU path without what the driver
        does after the frame is handed over). */
    int64_t getLastFrameDurationNs() const noexcept { return lastFrameDurationNs.load(); }

    /** The artwork is drawn again for the next frame (after a theme or language change). */
    void invalidateArtwork() noexcept;
    /** Asks for a frame now, whether or not anything changed (the renderer's repaint on
        the GPU path, a JUCE repaint on the software path). Message thread. */
    void requestFrame();

    /** What the window shows, at its physical size: on the GPU path the next rendered
        frame read back from the GL framebuffer (an invalid image when none comes within
        the time), on the software path the editor painted as JUCE paints it. Message
        thread; for diagnostics and tests. */
    Image captureFrame (int timeoutMs = 3000);
    /** captureFrame, and beside it the same moment's frame composed whole at once rather
        than by regions; tests hold the one to the other. Message thread. */
    std::pair<Image, Image> captureFrameAndWhole (int timeoutMs = 3000);

    /** Device pixels composed so far (the changed regions of every frame), and the regions
        of the last frame that composed any. Frames draw only what changed since the frame
        before: over the frame they keep, the regions where an element of the frame (the
        artwork, a sketch layer, a widget) came, went, moved or changed. For tests and
        diagnostics; any thread. */
    int64_t getComposedPixels() const noexcept { return composedPixels.load(); }
    RectangleList<int> getLastFrameRegions() const;
    /** Frames that composed at least one region. */
    int64_t getFramesComposed() const noexcept { return framesComposed.load(); }
    /** Called with the regions of every frame that composed any, on the thread that drew
        it (the render thread on the GPU path); set it before the frames it should see. */
    std::function<void (const RectangleList<int>&)> onRegionsComposed;

    //==============================================================================
    void resized() override;
    void mouseDown (const MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    std::unique_ptr<ComponentTraverser> createKeyboardFocusTraverser() override;
    int getControlParameterIndex (Component& component) override;
    void paintOverChildren (Graphics& g) override;
    bool isInterestedInFileDrag (const StringArray& files) override;
    void filesDropped (const StringArray& files, int x, int y) override;
    void timerCallback() override;
    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;
    void globalFocusChanged (Component* focusedComponent) override;
    /** In learn mode, outlines the focused control (the learn target) on the overlay. */
    void markLearnTarget (Component* focused);
    void darkModeSettingChanged() override;

    /** The frame timer's period: floor (1000 / 60) ms. */
    static constexpr int timerPeriodMs = 1000 / 60;
    /** A repaint is asked for when something changed and no frame was rendered for this long. */
    static constexpr int64_t repaintAfterNs = 4'000'000;
    /** Without a single GPU frame this long after the window showed, the software path takes over. */
    static constexpr int firstFrameTimeoutMs = 2500;
    /** Frames without a product sketch after which it is built with default audio parameters. */
    static constexpr int framesBeforeDefaultSketch = 6;
    /** The clear colour of every frame. */
    static constexpr uint8_t clearGrey = 51;

private:
    void createToolbars();
    void createControls();
    void configureControl (const std::shared_ptr<XQVComponent>& component);
    /** The product's tempo step of the timer tick; true when it changed the tempo
        parameter, whose dependants then count as changed. */
    bool updateTempo (bool tempoModeChanged, bool bpmChanged, float bpmValue);
    /** Copies a control's value to the controls of its link group (Shift or Ctrl click). */
    void copyToLinkedControls (const XQVControl& source, const ModifierKeys& mods);
    /** The controls' enabled state from their parameters' active flags. */
    void refreshActiveStates();
    void connectToolbar (XQVToolbar& toolbar);
    /** The preset browser with its signals connected. */
    std::shared_ptr<XQVMetaComponent> createPresetView();
    /** The preset form the settings ask for over the current values, its signals
        connected; none when it cannot be built. */
    std::shared_ptr<XQVComponent> createPresetForm (const XQVModalViewer::ModalSettings& settings);
    /** A new value of the page parameter: the target page, and a slide toward it. */
    void setTargetPage (float normalised);
    /** One tick of the slide: the position, the offset and the pages placed by it. */
    void advancePages();
    bool hasPages() const noexcept { return ! advancedPages.empty(); }
    void releaseGpuResources();
    /** 2 when the layouts were drawn into the artwork texture, 1 when they could not be. */
    int renderJuceComponents (int width, int height, float scale);
    /** Both artwork layers over the background colour (ARGB), at scale pixels per unit,
        into RGBA (the GPU's upload order) or BGRA (JUCE's images) premultiplied pixels.
        With advanced pages the pane's layer is the wide page layer: withPages draws it
        into the pane shifted by pageShift base units, otherwise it is left out (the GPU
        path draws it from a texture of its own). */
    void drawArtwork (void* pixels, int width, int height, size_t lineStride, bool rgba, float scale, uint32_t background,
                      bool withPages = false, float pageShift = 0.0f);
    /** The wide page layer at scale into RGBA pixels, bottom row first (as a framebuffer's
        texture is read). 2 when it is on the GPU. */
    int renderPageLayer (int width, int height, float scale);
    /** Into the texture of slot (made again at a new size): false when the GPU has none. */
    bool uploadTexture (std::weak_ptr<XQVTexture>& slot, int width, int height, const uint8_t* pixels);
    /** The page layer's texture over the pane, shifted by the frame's page offset. */
    void drawPageLayer (int width, int height, float scale, float offset);
    void publishDrawList (std::vector<XQVSkiaComponent::RenderItem>& items, std::shared_ptr<XQVFocusRing::Data> ring);
    /** True when a new audio configuration was taken. */
    bool takeAudioParams();
    /** True when any parameter (or the tempo the controls show) changed. */
    bool pollParameterChanges();
    void switchToSoftware();
    /** The render thread's audio configuration for the sketch: a rebuild when it changed,
        the defaults after some frames without a sketch. */
    void updateSketchConfiguration();
    /** The software path, every tick: the sketch's jobs and configuration; true when the
        sketch would show something new. */
    bool softwareSketchWantsFrame();
    void paintSoftwareFrame (Graphics& g);
    void captureGLFrame (int width, int height);

    // Frames composed by regions (XQVAudioProcessorEditorFrames.cpp).
    /** Whether a frame may be drawn now: at most as many as the display refreshes, with a
        frame's worth of slack for the timer's jitter. Message thread. */
    bool takeFrameCredit();
    /** The raster path's frame state brought up to date (the artwork, the sketch when
        advanceSketch, the widgets' cached pixels) and the regions that changed since the
        frame before added to softwareRegions. Message thread. */
    void updateSoftwareFrame (bool advanceSketch);
    /** Everything that lies in region (device pixels), composed onto canvas over the
        artwork (which is copied into pixels first). */
    void composeSoftwareRegion (SkCanvas* canvas, Image::BitmapData& pixels, Rectangle<int> region);
    /** The raster path's pending regions composed into the frame it keeps. */
    void composePendingSoftwareRegions();
    /** The GPU path: the ledger of what this frame composes (after every texture is up to
        date) and the regions that differ from the frame composed last. */
    RectangleList<int> changedGLRegions (int width, int height, bool drawSketch);
    /** Everything that lies in region, composed into the bound target. */
    void composeGLRegion (Rectangle<int> region, int width, int height, bool drawSketch);
    /** The changed regions composed into the kept frame, which then goes onto the window;
        with composeWhole the same moment is also composed at once into capturedWhole. */
    void composeGLFrame (int width, int height, bool drawSketch, bool composeWhole);
    void noteComposed (const RectangleList<int>& regions);
    /** The raster artwork: the layouts (without the pages, which have an image of their
        own) over the clear colour, and the wide page layer. */
    void drawSoftwareArtwork (int width, int height, float scale);
    void refreshMidiMap();
    void applyLookAndFeelTheme (bool dark);
    void presentEditorMenu (PopupMenu menu, Point<int> position, const PopupInfo& info, int minimumWidth);
    void runMenuAction (int action, int value, const PopupInfo& info);
    void resetAllToDefaults();
    void openWebPage (const String& address);
    void applyTooltipsPreference (bool on);
    void updateControlFocusRules();
    bool isLockable (unsigned index) const;
    String lastRecordedPresetName() const;
    bool isCurrentPresetFactory() const;
    /** A toolbar menu under its button: the top-left corner of the id's layout rectangle. */
    void showMenuAtButton (XQTaskButtonId id, PopupMenu menu);
    void stepPreset (int direction);
    void toggleAB (bool copy);
    XQVDiagnostic::Sources diagnosticsSources() const;

    // Members in the order the editor builds them.
    XQVAudioProcessor::MidiMap midiMap;
    bool systemDarkMode = false;
    XQVAudioProcessor& processor;
    const XQVProduct& product;
    const EditorLayout& layout;
    XQVUserPrefs prefs;
    int gpuEnabled = 0;
    std::shared_ptr<XQVLookAndFeel> lookAndFeel;
    HostTempo hostTempo;
    std::shared_ptr<XQVAudioProcessor::CPUUsage> dspUsage, frameUsage;
    XQVOpenGLContext openGLContext;

    std::unique_ptr<XQVSketchPublic> sketchHost;

    // Render thread: the artwork drawn for the current viewport and scale.
    std::vector<uint8_t> artworkPixels, pageLayerPixels;
    std::weak_ptr<XQVTexture> artworkTexture, pageLayerTexture;
    float renderContentScale = 1.0f, renderHostScale = 1.0f;
    bool haveRenderAudioParams = false;
    int framesWithoutSketch = 0;

    std::vector<std::shared_ptr<XQVMetaComponent>> advancedPages;
    std::shared_ptr<XQVMetaComponent> advancedPanel, content, mainPanel, sidePanel;
    std::unique_ptr<XQVLayoutComponent> mainLayout, advancedLayout;
    std::shared_ptr<XQVModalViewer> modalViewer;
    XQVTooltipWindow tooltipWindow;
    std::shared_ptr<XQVHUDControl> hudControl;
    std::shared_ptr<XQVMetaComponent> presetView;
    std::shared_ptr<XQVTaskButtons> taskButtons;
    std::shared_ptr<XQVMainToolbar> mainToolbar;
    std::shared_ptr<XQVBannerToolbar> bannerToolbar;
    std::vector<std::shared_ptr<XQVToolbar>> toolbars;
    std::vector<std::shared_ptr<XQVControl>> controls;
    std::vector<std::shared_ptr<XQVComponent>> sketchControls;
    /** The range controls, whose sliders are in controls and whose own component sits in a container. */
    std::vector<std::shared_ptr<XQVComponent>> rangeControls;
    std::set<int32_t> visibleParameters;
    std::shared_ptr<XQVPresetController> presetController;
    bool advancedPaneOpen = false;
    std::shared_ptr<MidiLearnOverlay> midiLearnOverlay;
    bool midiLearnOn = false;
    std::atomic<bool> paneShown { false };

    // The advanced pages' slide (message thread).
    int targetPage = 0;
    float pagePosition = 0.0f;
    float pageOffset = 0.0f;
    XQVAnimatedValue pageSlide;

    // Modal states.
    std::atomic<int> modalState { modalMain };
    XQVModalViewer::ModalSettings modalSettings;
    std::deque<std::pair<int, XQVModalViewer::ModalSettings>> modalStack;

    // Size and rendering state.
    std::atomic<int> renderMode { renderUndecided };
    /** The GPU check found a software rasteriser (not a forced path): the preference then
        reads "Reduced", as for an adapter the check denies. */
    std::atomic<bool> softwareRendererFound { false };
    mutable std::mutex glRendererMutex;
    String glRenderer;
    std::atomic<bool> componentsDirty { true };
    std::atomic<float> hostScale { 1.0f }, contentScale { 1.0f };
    int targetWidth = 0, targetHeight = 0;
    int lastViewportWidth = 0, lastViewportHeight = 0;
    float lastRenderScale = 0.0f;
    XQVAudioProcessor::AudioParamsForUI audioParams;
    bool haveAudioParams = false;
    std::unique_ptr<XQVGPUContext> gpuContext;
    std::array<DrawList, 3> drawLists;
    DrawList* backList = &drawLists[0];
    std::atomic<DrawList*> middleList { &drawLists[1] };
    DrawList* frontList = &drawLists[2];
    DrawList* lastFrontList = nullptr;
    /** 0 when a new list waits for the renderer, 1 when none does. */
    std::atomic<int> newListFlag { 1 };
    std::atomic<int64_t> lastFrameTimeNs { 0 };
    std::atomic<int64_t> framesDrawn { 0 }, lastFrameDurationNs { 0 };
    std::atomic<bool> frameWantedAgain { false };
    std::vector<XQVSkiaComponent::RenderItem> collected, lastCollected, renderItems;

    // The software path.
    Image softwareLayoutImage, softwareFrameImage;
    float softwareLayoutScale = 0.0f;
    bool softwareLayoutDirty = true;
    bool softwareRepaintPending = false;
    std::vector<XQVSkiaComponent::RenderItem> softwareItems;
    int ticksWithoutFrame = 0;

    /** Notes that the mouse did anything over any of our windows (menus included). */
    struct InputWatch final : MouseListener
    {
        void mouseMove (const MouseEvent&) override { seen = true; }
        void mouseEnter (const MouseEvent&) override { seen = true; }
        void mouseExit (const MouseEvent&) override { seen = true; }
        void mouseDown (const MouseEvent&) override { seen = true; }
        void mouseDrag (const MouseEvent&) override { seen = true; }
        void mouseUp (const MouseEvent&) override { seen = true; }
        void mouseDoubleClick (const MouseEvent&) override { seen = true; }
        void mouseWheelMove (const MouseEvent&, const MouseWheelDetails&) override { seen = true; }
        void mouseMagnify (const MouseEvent&, float) override { seen = true; }
        bool seen = false;
    };
    InputWatch inputWatch;
    /** After a change the widgets are updated every tick for this long (their animations
        run out meanwhile); at rest only every fullTickEvery-th tick. */
    static constexpr int activityHoldTicks = 60;
    static constexpr int fullTickEvery = 4;
    int ticksSinceActivity = 0;
    int64_t ticks = 0, treeWalks = 0, quietTicks = 0;
    /** The page layer's raster pixels (products with pages) and its surface. */
    std::vector<uint8_t> softwarePagePixels;
    sk_sp<SkSurface> softwarePageSurface;
    float softwarePhysicalScale = 0.0f;
    /** Device pixels per layout unit of the frame kept. */
    float softwareScale = 0.0f;
    uint64_t artworkVersion = 0;
    RectangleList<int> softwareRegions;
    /** What the last tick spent preparing the frame the next paint composes. */
    int64_t softwarePrepareNs = 0;

    // Frames composed by regions, both paths (each on its own thread).
    XQVFrameLedger drawnLedger, nextLedger;
    std::weak_ptr<XQVRenderTarget> composedTarget;
    double frameCredit = 2.0;
    int64_t lastCreditNs = 0;
    double displayRefreshHz = 60.0;
    std::atomic<int64_t> composedPixels { 0 }, framesComposed { 0 };
    mutable std::mutex regionsMutex;
    RectangleList<int> lastFrameRegions;
    /** Set with captureRequested: the same frame composed whole goes to capturedWhole. */
    std::atomic<bool> wholeRequested { false };
    Image capturedWhole;

    // Frame capture (GPU path): the frame that draws the list of the capture's own tick or
    // a later one, not one already under way with an older list.
    std::atomic<bool> captureRequested { false };
    uint64_t listsPublished = 0;
    std::atomic<uint64_t> captureFromList { 0 };
    WaitableEvent captureDone;
    Image capturedFrame;

    std::shared_ptr<XQVFocusRingParent> focusRingParent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XQVAudioProcessorEditor)
};
}
