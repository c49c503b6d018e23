/*
 * Runs the plug-in editor window, from building its widgets to drawing its frames. The constructor
 * builds panels, controls and toolbars from the product's tables, pushes the current parameter
 * values into them, then attaches the OpenGL context and starts the timer. Each timer tick, on the
 * message thread, drains queued jobs, polls changed parameters and host tempo, updates the widget
 * tree and publishes a draw list that the OpenGL thread picks up without a lock. If OpenGL proves
 * unusable, the render thread only sets renderMode; the timer then detaches the context and the
 * frame is painted in software. The two threads share atomics such as contentScale,
 * componentsDirty and paneShown, so a scale or flag must be stored before the frame that needs it
 * is requested.
 */
#include "framework/editor/XQVAudioProcessorEditor.h"

#include "framework/controls/XQVBlankControl.h"
#include "framework/controls/XQVHUDControl.h"
#include "framework/controls/XQVIndexedControl.h"
#include "framework/controls/XQVNumberControl.h"
#include "framework/controls/XQVRangeControl.h"
#include "framework/controls/XQVSketchControl.h"
#include "framework/controls/XQVSlider.h"
#include "framework/controls/XQVToggle.h"
#include "framework/core/XQVCheckedLookup.h"
#include "framework/drawing/GraphicsAdapter.h"
#include "framework/drawing/XQDrawingJSON.h"
#include "framework/drawing/XQVCanvasImage.h"
#include "framework/drawing/XQVGPUContext.h"
#include "framework/drawing/XQVLookAndFeel.h"
#include "framework/drawing/XQVLookAndFeelWrapper.h"
#include "framework/drawing/XQVScissorScope.h"
#include "framework/drawing/XQVThemeColours.h"
#include "framework/editor/XQVBannerToolbar.h"
#include "framework/editor/XQVKeyboardFocusTraverser.h"
#include "framework/editor/XQVMainToolbar.h"
#include "framework/editor/XQVMidiLearnOverlay.h"
#include "framework/editor/XQVTaskButtons.h"
#include "framework/presets/XQVPresetController.h"
#if __has_include("framework/presets/XQVPresetView.h")
  #include "framework/presets/XQVPresetModal.h"
  #include "framework/presets/XQVPresetView.h"
  #define XQV_HAVE_PRESET_BROWSER 1
#else
  // Without the header, createPresetView returns a plain empty component and createPresetForm
  // returns null, so a request for modalPresetForm leaves the modal state as it was.
  #define XQV_HAVE_PRESET_BROWSER 0
#endif
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkSurface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

using namespace juce::gl;

namespace juce
{
namespace
{
    // Called from the constructor's initialiser list, so a product without a layout throws before
    // any listener is registered or the OpenGL context is attached.
    const EditorLayout& layoutOf (const XQVProduct& product)
    {
        if (product.editorLayout == nullptr)
            throw std::logic_error ("XQVAudioProcessorEditor: the product has no editor layout");
        return *product.editorLayout;
    }

    // One setting for every editor in the process. It is atomic because renderOpenGL reads it on
    // the render thread while the setters may run on another.
    std::atomic<int> forcedRenderPath { 0 };

    // Replaces gpuSupported with this editor's own verdict, so that a forced GPU path counts as
    // supported when the preferences are built.
    XQVUserPrefs::Settings prefsSettingsFor (const XQVProduct& product)
    {
        auto settings = XQVUserPrefs::settingsFor (product);
        settings.gpuSupported = XQVAudioProcessorEditor::adapterAllowsGpu();
        return settings;
    }

    /** A UI scale in percent as a factor: 80 % is 0.8f itself (80 x 0.01f lies just below,
        and 80 % of 870 units would floor to 695 pixels). */
    float uiScaleFactorOf (int percent) noexcept { return (float) percent / 100.0f; }

    // A steady clock never runs backwards, so differences of two readings (frame spacing, frame
    // duration) stay valid when the system time is changed.
    int64_t steadyNowNs() noexcept
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    // Lets takeAudioParams ignore a configuration that was published again with the same content.
    // The comparison is exact: the smallest difference in a sample rate counts as new.
    bool sameAudioParams (const XQVAudioParamsForUI& a, const XQVAudioParamsForUI& b) noexcept
    {
        // The meter channel is not compared: a new one comes with a new configuration.
        return a.dspBlockSize == b.dspBlockSize && a.hostBlockSize == b.hostBlockSize && a.dspSampleRate == b.dspSampleRate
               && a.hostSampleRate == b.hostSampleRate && a.numInputChannels == b.numInputChannels
               && a.numOutputChannels == b.numOutputChannels && a.latencySamples == b.latencySamples
               && a.inputLayoutCode == b.inputLayoutCode && a.outputLayoutCode == b.outputLayoutCode;
    }

    /** Geometry of a list as far as the software path repaints for it. */
    bool sameGeometry (const std::vector<XQVSkiaComponent::RenderItem>& a, const std::vector<XQVSkiaComponent::RenderItem>& b)
    {
        // The equal sizes tested here are what allows b to be indexed with a's index below.
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
        {
            const auto& x = a[i];
            const auto& y = b[i];
            // The scaffold is compared by identity, so one widget replaced by another at the same
            // place counts as a change. The recursion into the children stands last and is reached
            // only when all the plain fields agree.
            if (x.scaffold != y.scaffold || x.snapshot.bounds != y.snapshot.bounds || x.snapshot.position != y.snapshot.position
                || x.snapshot.clip != y.snapshot.clip || x.snapshot.opacity != y.snapshot.opacity
                || x.snapshot.focusState != y.snapshot.focusState || ! sameGeometry (x.snapshot.children, y.snapshot.children))
                return false;
        }
        return true;
    }

    // Only reads the flags and leaves them set, so the test can be made several times in one tick.
    // An item without a scaffold is passed over itself, but its children are still searched.
    bool anyRedrawRequested (const std::vector<XQVSkiaComponent::RenderItem>& items)
    {
        for (const auto& item : items)
            if ((item.scaffold != nullptr && item.scaffold->redrawRequested.load()) || anyRedrawRequested (item.snapshot.children))
                return true;
        return false;
    }

    // Groups 2 and 3 are the ones configureControl adds directly to advancedPanel. Group 4, which
    // goes to the pages, gives false here.
    bool inAdvancedPane (const ParameterDefinition& d) noexcept { return d.groupCode == 2 || d.groupCode == 3; }

    /** Equal flags and equal entries, key by key (the settings' own comparison where they have one). */
    template <typename Settings>
    bool sameSettings (const Settings& a, const Settings& b)
    {
        // In a template the branch not taken is discarded uninstantiated, so a settings type
        // without operator== still compiles and goes through the entry-by-entry comparison.
        if constexpr (requires { a == b; })
        {
            return a == b;
        }
        else
        {
            // With equal sizes established here, the loop below can step y alongside x and test
            // only x against its end.
            if (a.dismissable != b.dismissable || a.entries.size() != b.entries.size())
                return false;
            for (auto x = a.entries.begin(), y = b.entries.begin(); x != a.entries.end(); ++x, ++y)
                if (x->first != y->first || ! (x->second == y->second))
                    return false;
            return true;
        }
    }

    /** Keeps the render target of a frame pushed until the frame is left, also early. */
    struct RenderTargetScope
    {
        // Null means that nothing was pushed. renderOpenGL creates the scope right after its push,
        // so its early returns, such as a failed artwork upload, pop the target too.
        XQVGPUContext* context = nullptr;
        ~RenderTargetScope()
        {
            if (context != nullptr)
                context->popRenderTarget();
        }
    };
}

//==============================================================================
XQVAudioProcessorEditor::XQVAudioProcessorEditor (XQVAudioProcessor& p)
    : AudioProcessorEditor (p),
      processor (p),
      product (p.getProduct()),
      layout (layoutOf (p.getProduct())),
      prefs (prefsSettingsFor (p.getProduct()))
{
    // The first editor of a processor keeps the artwork alive for the editors after it.
    std::call_once (processor.drawingDataOnce, [this] { processor.sharedDrawingData = XQDrawingJSON::get(); });

    // Read before the first isDark call below, which falls back on it when the dark mode
    // preference is Auto.
    systemDarkMode = Desktop::getInstance().isDarkModeActive();

    // Lowers the preference first, because gpuEnabled is derived from it on the next step and the
    // sketch host is then constructed with that result.
    if (! adapterAllowsGpu() && prefs.gpuAcceleration.value == XQVUserPrefs::GPUAcceleration::Enabled)
        prefs.gpuAcceleration.setValue (XQVUserPrefs::GPUAcceleration::Reduced);
    gpuEnabled = prefs.gpuAcceleration.value == XQVUserPrefs::GPUAcceleration::Enabled ? 1 : 0;

    // Installed as the default before the panels, controls and toolbars below are created, and
    // only when it is not the default already, since editors can share it.
    lookAndFeel = XQVLookAndFeelWrapper::get();
    if (&LookAndFeel::getDefaultLookAndFeel() != lookAndFeel.get())
        LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
    dspUsage = processor.dspUsage;
    frameUsage = processor.renderUsage;

    // Has to exist before createToolbars runs: createControls hands it to each sketch control, and
    // content takes it as its first child.
    sketchHost = std::make_unique<XQVSketchPublic> (processor, gpuEnabled == 1);

    advancedPanel = std::make_shared<XQVMetaComponent>();
    content = std::make_shared<XQVMetaComponent>();
    mainPanel = std::make_shared<XQVMetaComponent>();
    sidePanel = std::make_shared<XQVMetaComponent>();
    // The panels take no clicks themselves but let their children take them, so a press between
    // two controls falls through to whatever lies behind the panel.
    for (auto* c : { advancedPanel.get(), content.get(), mainPanel.get(), sidePanel.get() })
        c->setInterceptsMouseClicks (false, true);

    const auto language = currentLanguage();
    const auto theme = isDark() ? darkTheme : 0;
    mainLayout = std::make_unique<XQVLayoutComponent> (language, theme, false);
    advancedLayout = std::make_unique<XQVLayoutComponent> (language, theme, true);

    focusRingParent = std::make_shared<XQVFocusRingParent>();

    applyLookAndFeelTheme (isDark());
    lookAndFeel->uiScalePercent = prefs.uiScale.value;
    tooltipWindow.setOpaque (false);

    auto& desktop = Desktop::getInstance();
    // Each remove before an add leaves the editor in the list exactly once, whatever was
    // registered before.
    desktop.removeFocusChangeListener (this);
    desktop.addFocusChangeListener (this);
    desktop.addGlobalMouseListener (&inputWatch);
    desktop.removeDarkModeSettingListener (this);
    desktop.addDarkModeSettingListener (this);

    modalViewer = std::make_shared<XQVModalViewer>();
    if (auto& dismiss = modalViewer->getDismissButton())
        dismiss->tooltipsEnabled = prefs.tooltips.value == XQVUserPrefs::Tooltips::Enabled;

    processor.midiMapChanged.connect (this, &XQVAudioProcessorEditor::refreshMidiMap);
    presetController = processor.presetController;

    // Tab walks the controls in the product's order, never the host's components.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    // Creates the controls as well as the toolbars. The pane, the parameter values, the locks and
    // the tempo set up below all work on those objects, so none of them can move above this call.
    createToolbars();

    sketchHost->setLanguage (currentLanguage());
    sketchHost->setTheme (isDark() ? darkTheme : 0);
    sketchHost->setMetersVisible (prefs.metering.value == XQVUserPrefs::Metering::Enabled);
    sketchHost->setHighlightedParameter (-1);

    // Passing true for syncButton also defeats the early return for an unchanged pane, so the
    // content bounds and the window size get set here even when the pane starts closed.
    setAdvancedPaneOpen (prefs.alwaysOpenAdvPane.value == XQVUserPrefs::AlwaysOpenAdvPane::Enabled
                             || processor.pluginState.isAdvancedPaneOpen(),
                         true);

    processor.undoManager.availabilityChanged.connect (this, [this] (bool canUndo, bool canRedo)
    {
        // The connection outlives the toolbar: the destructor resets mainToolbar before it reaches
        // disconnectAll, hence the test.
        if (mainToolbar != nullptr)
            mainToolbar->setUndoRedoState (canUndo, canRedo);
    });
    // Sent after connecting, so the new toolbar receives the undo and redo state that already
    // exists instead of waiting for the next change.
    processor.undoManager.sendStateChanged();

    // Every control starts from its parameter's current value.
    const auto n = product.numParameters();
    for (const auto& definition : product.parameterDefinitions)
    {
        if (definition.index < 0 || (unsigned) definition.index >= n)
            throw std::out_of_range ("invalid array<T, N> subscript");
        // Goes through onParameterChanged even for values the control already shows. The control
        // ignores an equal value, but the sketch, the HUD, the visibility lists and the dependent
        // controls get their first state from this call.
        if (auto* parameter = processor.getParameterPointer ((unsigned) definition.index))
            onParameterChanged ((unsigned) definition.index, parameter->getRoundedValue(), parameter->getRoundedValue());
    }

    if (hudControl != nullptr)
        hudControl->valueSignal.connect (this, &XQVAudioProcessorEditor::onHudValue);
    // The first tick shows the page the parameter names at once; later changes slide.
    pageSlide.endRatio = pageSlideEndRatio;
    pageSlide.setDecayTime (pageSlideMs);
    pageSlide.jumpNext = true;
    setPageOffset (0.0f);

    // In double-click mode the editor and a click on it take no keyboard focus. mouseDown asks
    // getWantsKeyboardFocus later to choose between grabbing the focus and giving it up.
    const bool doubleClick = prefs.doubleClickKeyEntry.value == XQVUserPrefs::DoubleClickKeyEntry::DoubleClick;
    setWantsKeyboardFocus (! doubleClick);
    setMouseClickGrabsKeyboardFocus (! doubleClick);

    // Needs the finished controls list, because it reads controls.at for every parameter and would
    // throw on a shorter one.
    applyParameterLocks (processor.pluginState.getParameterLockStates());
    midiMap = processor.getMidiMap();

    // The first tempo fills both the current and the previous value, so opening the editor reports
    // neither a rise nor a fall. Products without a BPM parameter start from 120.
    setHostTempo (product.tempoBpmIndex >= 0 ? (double) product.parameterDefault ((unsigned) product.tempoBpmIndex) : 120.0);
    // In host-tempo mode the BPM control shows the host's tempo and takes no input.
    if (product.tempoModeIndex >= 0 && product.tempoBpmIndex >= 0 && (unsigned) product.tempoBpmIndex < controls.size()
        && product.parameterDefault ((unsigned) product.tempoModeIndex) == 0.0f)
        controls[(size_t) product.tempoBpmIndex]->setSuppressed (true, false);

    // The renderer, pixel format and version must be chosen before attachTo. Component painting is
    // off because this class draws the widgets itself, and continuous repainting is off because
    // the timer decides which frames are needed.
    openGLContext.setOpenGLVersionRequired (OpenGLContext::openGL3_2);
    openGLContext.setRenderer (this);
    openGLContext.setComponentPaintingEnabled (false);
    openGLContext.setContinuousRepainting (false);
    openGLContext.setMultisamplingEnabled (true);
    OpenGLPixelFormat format (8, 8, 16, 0);
    format.multisamplingLevel = 4;
    openGLContext.setPixelFormat (format);

    // Jobs queued while no editor ran may be meant for an earlier one.
    processor.editorJobs.discard();
    processor.renderJobs.discard();

    // Comes last but for the timer: from here on the render thread may call renderOpenGL at any
    // moment, so everything that function reads has to be in place. The direct timerCallback then
    // supplies a first draw list without waiting a timer period.
    openGLContext.attachTo (*this);
    timerCallback();
    startTimer (timerPeriodMs);
}

XQVAudioProcessorEditor::~XQVAudioProcessorEditor()
{
    // The order of the teardown matters: timer and job queues stop first, then the desktop
    // listeners go, then the context is detached, and only after that are the widgets and lists
    // released that the timer and the render thread were reading.
    stopTimer();
    processor.editorJobs.setEnabled (false);
    processor.renderJobs.setEnabled (false);

    auto& desktop = Desktop::getInstance();
    desktop.removeFocusChangeListener (this);
    desktop.removeGlobalMouseListener (&inputWatch);
    desktop.removeDarkModeSettingListener (this);

    // Stops the render thread, which releases every GPU object in openGLContextClosing.
    openGLContext.detach();
    openGLContext.setRenderer (nullptr);

    PopupMenu::dismissAllActiveMenus();
    removeAllChildren();

    // The lists share ownership of widget scaffolds and belong in turn to the timer and the
    // renderer. They can be emptied without a lock only because the context was detached above.
    for (auto& list : drawLists)
    {
        list.items.clear();
        list.focusRing.reset();
    }
    collected.clear();
    lastCollected.clear();
    renderItems.clear();
    softwareItems.clear();
    focusRingParent.reset();
    gpuContext.reset();
    presetController.reset();
    controls.clear();
    sketchControls.clear();
    rangeControls.clear();
    modalViewer.reset();
    modalStack.clear();
    toolbars.clear();
    hudControl.reset();
    presetView.reset();
    taskButtons.reset();
    mainToolbar.reset();
    bannerToolbar.reset();
    mainLayout.reset();
    advancedLayout.reset();
    for (auto* panel : { &advancedPanel, &content, &mainPanel, &sidePanel })
        panel->reset();
    advancedPages.clear();
    sketchHost.reset();
    artworkPixels.clear();
    softwareLayoutImage = {};
    softwareFrameImage = {};
    dspUsage.reset();
    frameUsage.reset();
    lookAndFeel.reset();
    midiMap.clear();
    disconnectAll();
}

//==============================================================================
void XQVAudioProcessorEditor::createToolbars()
{
    // Panel and page bounds are set before createControls, since configureControl subtracts them
    // to turn each control's editor position into one inside its container.
    const auto place = [] (Component& c, Rectangle<float> r) { c.setBounds (r.toNearestInt()); };
    place (*mainPanel, layout.mainPanel);
    place (*advancedPanel, layout.advancedPanel);
    place (*sidePanel, layout.sidePanel);
    mainLayout->setBounds (0, 0, layout.mainArtworkSize.x, layout.mainArtworkSize.y);
    advancedLayout->setBounds (0, 0, layout.advancedArtworkSize.x, layout.advancedArtworkSize.y);
    // Not in the tree: the renderer draws them into one image, the software path paints them itself.
    mainLayout->setVisible (true);
    advancedLayout->setVisible (true);

    // Pages are stored in layout order, and a definition's advancedPage is the index into this
    // vector. They have to exist before createControls, where an index beyond the end throws.
    for (const auto& page : layout.advancedPages)
    {
        auto component = std::make_shared<XQVMetaComponent>();
        component->setInterceptsMouseClicks (false, true);
        component->setBounds (page.toNearestInt());
        advancedPanel->addChild (component, true);
        advancedPages.push_back (std::move (component));
    }

    // Fills controls, rangeControls and sketchControls. The last of these is handed to the sketch
    // host just below, so the call cannot come after it.
    createControls();

    // The panels are the editor's: the timer updates them itself, so content does not own them.
    sketchHost->setBounds (0, 0, layout.mainArtworkSize.x, layout.mainArtworkSize.y);
    sketchHost->setSketchControls (sketchControls);
    // The order of these additions is the stacking order: the sketch lies at the back, the panels
    // over it, and the modal viewer, added at the end of this function, in front of the rest.
    content->addAndMakeVisible (*sketchHost);
    // Added hidden, unlike its neighbours; setAdvancedPaneOpen shows it when the pane opens.
    content->addChildComponent (*advancedPanel);
    content->addAndMakeVisible (*mainPanel);
    content->addAndMakeVisible (*sidePanel);
    content->setVisible (true);
    addAndMakeVisible (*content);

    const bool tooltips = prefs.tooltips.value == XQVUserPrefs::Tooltips::Enabled;
    if (product.hudLayout != nullptr && ! product.hudLayout->buttons.empty())
    {
        hudControl = std::make_shared<XQVHUDControl> (product, *product.hudLayout);
        hudControl->setBounds (product.hudLayout->rectangle.toNearestInt());
        hudControl->setLanguage (currentLanguage());
        for (auto& button : hudControl->getButtons())
            button->tooltipsEnabled = tooltips;
        content->addChild (hudControl, true);
    }

    bannerToolbar = std::make_shared<XQVBannerToolbar> (product);
    bannerToolbar->setBounds (layout.bannerToolbar.toNearestInt());
    bannerToolbar->setTooltipsEnabled (tooltips);
    connectToolbar (*bannerToolbar);
    toolbars.push_back (bannerToolbar);
    // At this point the list holds only the banner. The main toolbar joins further down, after the
    // preset view, and is added to content by its own call.
    for (auto& toolbar : toolbars)
        content->addChild (toolbar, true);

    // Without a preset controller the product's own identifier stands in for the recorded preset
    // and the toolbar shows "None". The same name appears when the recorded preset cannot be
    // found.
    const auto lastRecorded = presetController != nullptr ? presetController->getLastPresetRecorded() : String (product.productGuid);
    const auto lastName = presetController != nullptr ? presetController->getPresetName (lastRecorded).getOr ("None") : String ("None");

    presetView = createPresetView();
    presetView->setBounds (layout.mainPanel.toNearestInt());
    presetView->setWantsKeyboardFocus (false);
    content->addChild (presetView, false);

    mainToolbar = std::make_shared<XQVMainToolbar> (product);
    mainToolbar->setABState (processor.parameterManager.isBActive());
    mainToolbar->setBounds (layout.mainToolbar.toNearestInt());
    mainToolbar->setModified (presetController != nullptr && presetController->presetModified);
    mainToolbar->setPresetName (lastName, false);
    mainToolbar->setTooltipsEnabled (tooltips);
    connectToolbar (*mainToolbar);
    if (presetController != nullptr)
    {
        presetController->presetNameChanged.connect (this, [this] (const String& name, bool reset)
        {
            if (mainToolbar != nullptr)
                mainToolbar->setPresetName (name, reset);
        });
        presetController->presetModifiedChanged.connect (this, [this] (bool modified)
        {
            if (mainToolbar != nullptr)
                mainToolbar->setModified (modified);
        });
    }
    toolbars.push_back (mainToolbar);
    content->addChild (mainToolbar, true);

    if (presetController != nullptr)
        if (const auto index = presetController->findPresetIndex (lastRecorded); index.isValid())
        {
            presetController->selectPreset (*index, false, false);
            bool modified = false;
            // The call stands left of the || on purpose: isParameterModified then runs for every
            // parameter, also after the first modified one has been found.
            for (unsigned i = 0; i < product.numParameters(); ++i)
                if (auto* parameter = processor.getParameterPointer (i))
                    modified = presetController->isParameterModified (i, parameter->getRoundedValue()) || modified;
            presetController->presetModified = modified;
            presetController->presetModifiedChanged.emit (modified);
        }

    taskButtons = std::make_shared<XQVTaskButtons> (product);
    if (product.itemLayouts != nullptr)
        for (const auto& [id, item] : *product.itemLayouts)
            if (item.toolbar == 0)
                taskButtons->createButton (id);
    taskButtons->setBounds (layout.sidePanel.toNearestInt());
    taskButtons->setTooltipsEnabled (tooltips);
    taskButtons->clickSignal.connect (this, &XQVAudioProcessorEditor::handleTaskButtonsClick);
    content->addChild (taskButtons, true);

    content->addChild (focusRingParent, true);
    content->addChildComponent (*modalViewer);
    // As wide as the open editor for now. showModal sets the width again to fit the pane's state
    // at the time a form opens.
    modalViewer->setBounds (0, 0, layout.openWidth, layout.height);
    content->setVisible (true);
    modalViewer->dismissSignal.connect (this, &XQVAudioProcessorEditor::closeModal);
}

void XQVAudioProcessorEditor::connectToolbar (XQVToolbar& toolbar)
{
    // Buttons of both toolbars end in the same three handlers, which tell them apart by the id the
    // signal carries. A button therefore needs no wiring of its own, only a case in a handler.
    for (auto& [id, button] : toolbar.getButtons())
    {
        button->clickedSignal.connect (this, [this] (unsigned state, unsigned buttonId) { handleTaskButton ((XQTaskButtonId) buttonId, (int) state); });
        button->altClickedSignal.connect (this, [this] (unsigned buttonId) { handleTaskButtonAltClick ((XQTaskButtonId) buttonId); });
        button->ctrlClickedSignal.connect (this, [this] (unsigned buttonId) { handleTaskButtonCtrlClick ((XQTaskButtonId) buttonId); });
    }
}

// Moves every page by the same offset in editor units; a negative one shifts them left. getX is
// the position without the transform, so the offset is added by hand in the visibility test. With
// pages 400 wide at 0, 400 and 800 and an offset of -400, the first ends at 0 and is hidden, the
// second starts at 0 and shows, and the third starts at 400 and is hidden.
void XQVAudioProcessorEditor::setPageOffset (float offset)
{
    noteActivity();
    // The page layer has its own pixels on both paths: a slide moves them, the artwork stays.
    pageOffset = offset;
    for (auto& page : advancedPages)
    {
        page->setTransform (AffineTransform::translation (offset, 0.0f));
        const auto x = (float) page->getX(), w = (float) page->getWidth();
        page->setVisible (x + w + offset > 0.0f && x + offset < w);
    }
}

void XQVAudioProcessorEditor::setTargetPage (float normalised)
{
    noteActivity();
    // The page the parameter's own rounding lands on, as its control shows it.
    const auto plainValue = product.fromNormalisedRounded ((unsigned) product.advancedPageIndex, normalised);
    // Without any page the limit is held at 0, because clamp needs a lower bound no greater than
    // its upper one.
    const auto last = std::max (0, (int) layout.advancedPages.size() - 1);
    // A value that is not finite is caught before the cast to int, which would be undefined for
    // it. With three pages a plain value of 7 gives page 2, and 1.9 gives page 1.
    targetPage = std::isfinite (plainValue) ? std::clamp ((int) std::trunc (plainValue), 0, last) : 0;
    // Restarted: the first tick jumps to the page, later ones slide from where they are.
    pageSlide.active = true;
    pageSlide.pending = true;
    pageSlide.level = pageSlide.jumpNext ? 1.0f : 0.0f;
}

// Moves pagePosition towards targetPage by scaling the distance still left with the frame factor.
// From page 0 to page 2 with a factor of 0.5 the position goes to 1, then 1.5, then 1.75. Once the
// level reaches 1 or the slide is no longer active, it lands exactly on the page.
void XQVAudioProcessorEditor::advancePages()
{
    acknowledgeAnimatedValue (pageSlide);
    const auto target = (float) targetPage;
    if (pageSlide.level.load() != 1.0f && pageSlide.active.load())
        pagePosition = target + (pagePosition - target) * pageSlide.frameFactor.load();
    else
        pagePosition = target;
    // Higher pages lie to the right, so the offset is negative: a pitch of 400 and a position of
    // 1.5 give -600.
    setPageOffset (-layout.advancedPagePitch() * pagePosition);
}

//==============================================================================
XQVAudioProcessorEditor::Size XQVAudioProcessorEditor::computeSize (float hostScaleFactor, float uiScaleFactor, int baseWidth,
                                                                   int baseHeight, int minimumWidth) noexcept
{
    Size size;
    const float s = std::max (0.0f, hostScaleFactor * uiScaleFactor);
    // The minimum is applied to the width alone and the height is then derived from the resulting
    // width, which keeps the proportions. With a base of 870 by 600, a host scale of 1 and a UI
    // scale of 0.5, the width of 435 is raised to a minimum of 453 and the height becomes 312.
    size.width = std::max ((int) std::floor (s * (float) baseWidth), minimumWidth);
    size.height = (int) std::floor ((float) size.width / (float) baseWidth * (float) baseHeight);
    // Takes the host scale out again, because resized and renderOpenGL multiply by it separately.
    // A base width of 870 at host scale 1.5 gives 1305 pixels and a content scale of 1. The host
    // scale must not be 0; setScaleFactor turns such values away.
    size.contentScale = ((float) size.width / (float) baseWidth) / hostScaleFactor;
    return size;
}

// The size calculation, the zoom buttons' state and the zoom steps all ask here, so they agree on
// the smallest width a host gets.
int XQVAudioProcessorEditor::getMinimumWidth() const noexcept
{
    return processor.wrapperType == AudioProcessor::wrapperType_AAX ? 453 : 100;
}

int XQVAudioProcessorEditor::getBaseWidth (bool open) const noexcept
{
    return open ? layout.openWidth : layout.closedWidth;
}

// Derives the window size from the host scale, the UI scale and the pane state, and then applies
// it. setScaleFactor, setUIScale and setAdvancedPaneOpen all resize the window through this one
// path.
void XQVAudioProcessorEditor::applySize (float uiScaleFactor, bool open)
{
    const auto base = getBaseWidth (open);
    const auto size = computeSize (hostScale.load(), uiScaleFactor, base, layout.height, getMinimumWidth());
    // The content scale and the target size must be stored before setBounds, which calls resized
    // at once. With the old targets still in place, resized would put the window back to its
    // former size.
    contentScale.store (size.contentScale);
    invalidateArtwork();
    targetWidth = size.width;
    targetHeight = size.height;
    for (auto& toolbar : toolbars)
        toolbar->updateZoomButtons (prefs.uiScale.value, getMinimumWidth(), base);
    setBounds (getX(), getY(), size.width, size.height);
}

// A host scale change keeps the user's percentage and the pane state, and only the resulting pixel
// size moves. An equal scale returns early and costs no new artwork.
void XQVAudioProcessorEditor::setScaleFactor (float newScale)
{
    noteActivity();
    // A host scale of 0 (or none at all) would make the content scale infinite.
    if (! std::isfinite (newScale) || newScale <= 0.0f || newScale == hostScale.load())
        return;
    hostScale.store (newScale);
    applySize (uiScaleFactorOf (prefs.uiScale.value), advancedPaneOpen);
}

void XQVAudioProcessorEditor::setUIScale (float percent)
{
    noteActivity();
    if (! std::isfinite (percent))
        return;
    // The rounded and clamped percentage is the one value used from here on: for the preference,
    // for the look-and-feel and for the size. A request outside the range thus ends at the nearest
    // limit instead of being dropped.
    const auto p = std::clamp ((int) std::round (percent), XQVUserPrefs::minimumUIScale, XQVUserPrefs::maximumUIScale);
    prefs.uiScale.setValue (p);
    lookAndFeel->uiScalePercent = p;
    applySize (uiScaleFactorOf (p), advancedPaneOpen);
}

void XQVAudioProcessorEditor::resized()
{
    noteActivity();
    // No target exists until the first applySize, so sizes set earlier are let through.
    if (targetWidth > 0 && (getWidth() != targetWidth || getHeight() != targetHeight))
    {
        // The host cannot size the editor freely; the next call finds the sizes equal.
        setBounds (getX(), getY(), targetWidth, targetHeight);
        return;
    }
    // The product is the window width over the base width: 1305 pixels for 870 units give 1.5.
    // With it the children can keep their bounds in editor units at any scale.
    const auto k = hostScale.load() * contentScale.load();
    content->setTransform (AffineTransform::scale (k));
}

//==============================================================================
int XQVAudioProcessorEditor::currentLanguage() const
{
    // The user's choice comes first, then the language derived from the processor's code.
    // Whichever results is checked against the product's list, and one the product does not offer
    // becomes English.
    auto language = prefs.language.value;
    if (language == XQVLanguage::None)
        language = XQVLanguage::languageFromCode (processor.languageCode);
    const auto& offered = product.productLanguages;
    if (std::find (offered.begin(), offered.end(), (int32_t) language) == offered.end())
        return XQVLanguage::English;
    return language;
}

// Only Auto consults the system's setting, as last read by the constructor or
// darkModeSettingChanged.
bool XQVAudioProcessorEditor::isDark() const
{
    switch (prefs.darkMode.value)
    {
        case XQVUserPrefs::DarkMode::Off: return false;
        case XQVUserPrefs::DarkMode::On: return true;
        case XQVUserPrefs::DarkMode::Auto: break;
    }
    return systemDarkMode;
}

void XQVAudioProcessorEditor::applyLookAndFeelTheme (bool dark)
{
    noteActivity();
    const auto theme = dark ? darkTheme : 0;
    lookAndFeel->theme = theme;
    lookAndFeel->palette.setMany (themeColours (theme));
    lookAndFeel->applyPalette();
}

// Has to reach everything that holds colours of its own: the sketch, both artwork layers, the
// look-and-feel and the controls. The mode passes through fromStored first, so the preference
// holds the value that function makes of it.
void XQVAudioProcessorEditor::applyColourScheme (int mode)
{
    noteActivity();
    prefs.darkMode.setValue (prefs.darkMode.fromStored (mode));
    const bool dark = isDark();
    sketchHost->setTheme (dark ? darkTheme : 0);
    mainLayout->setTheme (dark ? darkTheme : 0);
    advancedLayout->setTheme (dark ? darkTheme : 0);
    applyLookAndFeelTheme (dark);
    sendLookAndFeelChange();
    // The settings applyLanguage hands out include the theme, which is how the controls learn of
    // the new colours.
    applyLanguage();
    content->markAllForRedraw();
    invalidateArtwork();
    repaint();
}

// Applies the unchanged preference again. Under On or Off isDark gives the same answer as before;
// under Auto the editor follows the system.
void XQVAudioProcessorEditor::darkModeSettingChanged()
{
    systemDarkMode = Desktop::getInstance().isDarkModeActive();
    applyColourScheme ((int) prefs.darkMode.value);
}

// syncButton is true when the change does not come from the pane's button, which must then be set
// to match. It also forces the work through when the pane already has the wanted state, as the
// constructor needs.
void XQVAudioProcessorEditor::setAdvancedPaneOpen (bool open, bool syncButton)
{
    noteActivity();
    if (! syncButton && open == advancedPaneOpen)
        return;
    sketchHost->setAdvancedPane (open);
    const auto uiScaleFactor = uiScaleFactorOf (prefs.uiScale.value);
    const bool haveButton = taskButtons != nullptr && taskButtons->hasButton (XQTaskButtonId::advancedControls);
    if (open)
    {
        // The pane's controls show their values at once instead of easing in.
        for (auto& c : controls)
            if (inAdvancedPane (c->getDefinition()))
            {
                for (auto& a : c->getPainter()->animations)
                    a.jumpNext = true;
                c->getScaffold()->redrawRequested.store (true);
            }
        advancedPanel->setVisible (true);
        if (syncButton && haveButton)
            taskButtons->getButton (XQTaskButtonId::advancedControls).setState (1, false);
        content->setBounds (0, 0, layout.openWidth, layout.height);
        applySize (uiScaleFactor, true);
        processor.pluginState.setAdvancedPaneIsOpen (true);
        advancedPaneOpen = true;
        // Atomic because drawPageLayer reads it on the render thread to decide whether the page
        // layer is drawn at all.
        paneShown.store (true);
    }
    else
    {
        if (syncButton && haveButton)
            taskButtons->getButton (XQTaskButtonId::advancedControls).setState (0, false);
        content->setBounds (0, 0, layout.closedWidth, layout.height);
        applySize (uiScaleFactor, false);
        advancedPanel->setVisible (false);
        processor.pluginState.setAdvancedPaneIsOpen (false);
        advancedPaneOpen = false;

        // A control of the closed pane cannot keep the keyboard focus.
        if (auto* focused = Component::getCurrentlyFocusedComponent(); focused != nullptr && isParentOf (focused)
                                                                       && advancedPanel->isParentOf (focused))
        {
            // The editor takes the focus itself when it wants keys. In double-click mode it does
            // not, and the focused control merely lets go of it.
            if (getWantsKeyboardFocus() && isEnabled())
                grabKeyboardFocus();
            else
                focused->giveAwayKeyboardFocus();
        }
        paneShown.store (false);
    }
    // setBounds calls resized only when the size really changes. This direct call brings the
    // content's transform up to date in the other case too.
    resized();
}

// Collects tempo changes between two timer ticks; timerCallback uses them and clears the flags.
// Going from 120 to 130 and then to 125 within one tick leaves previous at 130, current at 125 and
// both rose and fell set. Repeated and non-finite tempos change nothing.
void XQVAudioProcessorEditor::setHostTempo (double bpm)
{
    if (! std::isfinite (bpm))
        return;
    auto& t = hostTempo;
    if (t.awaitingFirst)
    {
        // Equal values on the first call, so that the start does not look like a jump from some
        // earlier tempo.
        t.current = t.previous = bpm;
        t.changed = true;
        t.awaitingFirst = false;
        return;
    }
    if (bpm == t.current)
        return;
    t.previous = t.current;
    t.current = bpm;
    t.rose = t.rose || bpm > t.previous;
    t.fell = t.fell || t.previous > bpm;
    t.changed = true;
}

void XQVAudioProcessorEditor::resetMeters()
{
    noteActivity();
    const auto index = product.resetMetersIndex;
    if (index < 0 || (unsigned) index >= product.numParameters())
        return;
    auto* parameter = processor.getParameterPointer ((unsigned) index);
    if (parameter == nullptr)
        return;
    // The processor plays a momentary parameter's earlier value before its latest, so
    // the audio thread sees the rise even when both land in one block.
    for (const auto value : { 1.0f, 0.0f })
    {
        parameter->setValue (value);
        parameter->sendValueChangedMessageToListeners (value);
    }
}

void XQVAudioProcessorEditor::refreshMidiMap()
{
    noteActivity();
    midiMap = processor.getMidiMap();
}

// While a menu is open the editor reports no hit anywhere. A component's own hit test is asked
// before its children's, so the controls get no presses either.
bool XQVAudioProcessorEditor::hitTest (int x, int y)
{
    return ! menuOpen && AudioProcessorEditor::hitTest (x, y);
}

void XQVAudioProcessorEditor::mouseDown (const MouseEvent& event)
{
    // The position in the content's units, so the menu's hit search converts it from the
    // content, whichever widget took the press and handed it up.
    const auto e = event.getEventRelativeTo (content.get());
    const auto mods = e.mods;
    const bool shift = mods.isShiftDown(), ctrl = mods.isCtrlDown(), alt = mods.isAltDown();

    // Only a plain right press opens the settings menu. With Shift, Ctrl or Alt held the press
    // goes on to the tests below.
    if (mods.isRightButtonDown() && ! shift && ! ctrl && ! alt)
    {
        showSettingsMenu ({ (int) e.position.x, (int) e.position.y }, content.get());
        return;
    }

    if (shift || ctrl)
        if (auto* control = dynamic_cast<XQVControl*> (event.eventComponent))
        {
            const auto& key = control->getDefinition().noteDivision;
            // A key of three zeros marks a control without a note division. Such controls, and
            // momentary ones, do not start a copy, and the press goes on to the focus handling.
            if ((key.feel != 0 || key.line != 0 || key.column != 0) && control->getDefinition().momentary != 1)
            {
                copyToLinkedControls (*control, mods);
                return;
            }
        }

    if (getWantsKeyboardFocus() && isEnabled())
        grabKeyboardFocus();
    else
        releaseEditorFocus (this);
}

void XQVAudioProcessorEditor::copyToLinkedControls (const XQVControl& source, const ModifierKeys& mods)
{
    const auto& from = source.getDefinition().noteDivision;
    const auto value = source.getParameter().getRoundedValue();
    for (auto& c : controls)
    {
        if (c.get() == &source)
            continue;
        const auto& to = c->getDefinition().noteDivision;
        if (to.feel == 0 && to.line == 0 && to.column == 0)
            continue;
        const bool related = mods.isCtrlDown() ? to.feel == from.feel && (mods.isShiftDown() || to.column == from.column)
                                               : to.feel == from.feel && to.line == from.line;
        if (! related)
            continue;
        // One gesture around the write, so that hosts record it and the undo history keeps it.
        auto& parameter = c->getParameter();
        parameter.beginGesture (XQVAudioParameter::gestureMouse);
        const XQVAudioParameter::GestureGuard guard (parameter, XQVAudioParameter::gestureMouse);
        parameter.setValue (value);
        parameter.sendValueChangedMessageToListeners (value);
    }
}

// Tells the host which parameter belongs to a component, -1 for none. Alt alone hides the
// parameter from the host; the mouse buttons are removed first, because a held button would
// otherwise spoil the exact comparison. Alt with another modifier still returns the index.
int XQVAudioProcessorEditor::getControlParameterIndex (Component& component)
{
    const auto mods = ModifierKeys::currentModifiers.withoutMouseButtons();
    if (mods == ModifierKeys (ModifierKeys::altModifier))
        return -1;
    if (auto* control = dynamic_cast<XQVControl*> (&component))
        return (int) control->getIndex();
    return -1;
}

// The traverser receives the pane's state as it is at this call, so one must not be kept across
// the opening or closing of the pane.
std::unique_ptr<ComponentTraverser> XQVAudioProcessorEditor::createKeyboardFocusTraverser()
{
    return std::make_unique<XQVKeyboardFocusTraverser> (*this, controls, advancedPaneOpen);
}

bool XQVAudioProcessorEditor::isInterestedInFileDrag (const StringArray& files)
{
    // Dropped files are for the product sketch, one at a time.
    return files.size() == 1 && sketchHost->isInterestedInFileDrag (files);
}

void XQVAudioProcessorEditor::filesDropped (const StringArray& files, int x, int y)
{
    if (! files.isEmpty())
        sketchHost->filesDropped (files, x, y);
}

// Called for focus changes anywhere on the desktop, also with null. Anything that is not a focus
// ring with data gives -1, which clears the sketch's highlight and the MIDI learn target together.
void XQVAudioProcessorEditor::globalFocusChanged (Component* focused)
{
    noteActivity();
    int index = -1;
    if (auto* ring = dynamic_cast<XQVFocusRing*> (focused); ring != nullptr && ring->ringData != nullptr)
        index = ring->ringData->id;
    sketchHost->setHighlightedParameter (index);
    processor.midiLearnTarget.store (index);
    markLearnTarget (index >= 0 ? focused : nullptr);
}

void XQVAudioProcessorEditor::markLearnTarget (Component* focused)
{
    noteActivity();
    if (midiLearnOverlay == nullptr)
        return;
    const bool control = dynamic_cast<XQVControl*> (focused) != nullptr && content->isParentOf (focused);
    // An empty rectangle stands for no target. Only a control inside content gets a real one,
    // converted to content's coordinates.
    midiLearnOverlay->setTarget (control ? content->getLocalArea (focused, focused->getLocalBounds().toFloat()) : Rectangle<float>());
}

//==============================================================================
// The frame timer (message thread).

bool XQVAudioProcessorEditor::takeAudioParams()
{
    // Slot 0 is read by this thread and slot 1 by the render thread in updateSketchConfiguration,
    // so neither takes a publication away from the other.
    auto& slot = processor.uiParams[0];
    const auto& latest = slot.read();
    // Until something has been published getLastRead stays null, and the reference obtained above
    // carries no configuration worth using.
    if (slot.getLastRead() == nullptr)
        return false;
    if (haveAudioParams && sameAudioParams (latest, audioParams))
        return false;
    audioParams = latest;
    haveAudioParams = true;
    return true;
}

// Takes each changed value once and passes it to onParameterChanged; the result tells the timer
// whether the editor is active. Work that depends on several parameters, the tempo and the active
// states, waits until the loop is through.
bool XQVAudioProcessorEditor::pollParameterChanges()
{
    const auto n = std::min (product.numParameters(), (unsigned) controls.size());
    bool dependantsMoved = false, tempoModeChanged = false, any = false;
    for (unsigned i = 0; i < n; ++i)
    {
        // The tempo is handled after the loop, because what its control shows depends on the tempo
        // mode, which may change in this very pass.
        if ((int32_t) i == product.tempoBpmIndex)
            continue;
        auto* parameter = processor.getParameterPointer (i);
        float value = 0.0f, second = 0.0f;
        if (parameter == nullptr || ! parameter->takeChangedValue (value, second))
            continue;
        onParameterChanged (i, value, second);
        any = true;
        dependantsMoved = dependantsMoved || ! product.definition (i).disabledByValue.empty();
        tempoModeChanged = tempoModeChanged || (int32_t) i == product.tempoModeIndex;
    }

    const auto bpmIndex = product.tempoBpmIndex;
    if (bpmIndex >= 0 && (unsigned) bpmIndex < n)
        if (auto* bpm = processor.getParameterPointer ((unsigned) bpmIndex))
        {
            float value = 0.0f, second = 0.0f;
            // updateTempo is called even when the BPM parameter did not move, since a new host
            // tempo or another mode also changes what the control shows. It then gets the
            // parameter's current rounded value.
            const bool bpmChanged = bpm->takeChangedValue (value, second);
            any = any || bpmChanged;
            if (updateTempo (tempoModeChanged, bpmChanged, bpmChanged ? value : bpm->getRoundedValue()))
                dependantsMoved = dependantsMoved || ! product.definition ((unsigned) bpmIndex).disabledByValue.empty();
        }

    if (dependantsMoved)
        refreshActiveStates();
    return any;
}

// Returns true when the BPM control was given a new value to show. Mode 0 takes the host's tempo,
// any other mode the parameter's own. Products without both parameters return at once.
bool XQVAudioProcessorEditor::updateTempo (bool tempoModeChanged, bool bpmChanged, float bpmValue)
{
    const auto modeIndex = product.tempoModeIndex, bpmIndex = product.tempoBpmIndex;
    if (modeIndex < 0 || bpmIndex < 0 || (size_t) std::max (modeIndex, bpmIndex) >= controls.size())
        return false;
    const auto bpmParameter = (unsigned) bpmIndex;
    auto& bpmControl = *controls[(size_t) bpmIndex];
    // The mode is read from its control, which the loop in pollParameterChanges has already
    // brought up to date.
    const auto mode = product.fromNormalisedRounded ((unsigned) modeIndex, controls[(size_t) modeIndex]->getNormalisedValue());

    const auto tellControls = [this, bpmParameter] (float normalised)
    {
        const double bpm = product.roundToStep (bpmParameter, product.fromNormalised (bpmParameter, normalised));
        for (auto& c : controls)
            if (c->isTempoCapable())
                c->setHostTempo (bpm);
    };

    if (mode == 0.0f)
    {
        // The tempo of the host: the BPM control shows it and takes no input.
        if (tempoModeChanged || hostTempo.changed)
        {
            // Only the display, the sketch and the tempo-capable controls receive the host's
            // tempo. The BPM parameter itself is not written, so its own value returns when the
            // mode is switched back.
            const auto v = product.toNormalised (bpmParameter, (float) hostTempo.current);
            onParameterChanged (bpmParameter, v, 0.0f);
            tellControls (v);
            if (tempoModeChanged)
                bpmControl.setSuppressed (true, false);
            return true;
        }
        // A BPM change is not shown while the host leads, but it can still make the preset differ
        // from its stored form.
        if (bpmChanged && presetController != nullptr)
            presetController->updateModifiedState ({}, {});
        return false;
    }

    if (! bpmChanged && ! tempoModeChanged)
        return false;
    // Runs on a mode change as well, to replace the host's tempo on the control with the
    // parameter's own value.
    onParameterChanged (bpmParameter, bpmValue, 1.0f);
    tellControls (bpmValue);
    if (tempoModeChanged)
        bpmControl.setSuppressed (false, false);
    return true;
}

// A control is usable only when its parameter is both enabled and active; updateControlStates
// applies the same test.
void XQVAudioProcessorEditor::refreshActiveStates()
{
    for (auto& c : controls)
    {
        const auto& p = c->getParameter();
        c->setParameterEnabled (p.isEnabled() && p.isActive());
    }
}

//==============================================================================
// Controls (message thread).

void XQVAudioProcessorEditor::createControls()
{
    // Sorted by focus position, so the loop over it adds the children to their containers in that
    // order. Positions have to be unique: emplace keeps the first of two equal ones, and the
    // second control would get no container.
    std::map<int32_t, std::shared_ptr<XQVComponent>> byHostNumber;
    const auto n = product.numParameters();
    auto* const host = sketchHost.get();

    for (unsigned i = 0; i < n; ++i)
    {
        const auto& d = product.definition (i);
        const Rectangle<int> r ((int) d.bounds.getX(), (int) d.bounds.getY(), (int) d.bounds.getWidth(), (int) d.bounds.getHeight());
        auto* parameter = processor.getParameterPointer (i);
        if (parameter == nullptr)
            throw std::out_of_range ("XQVAudioProcessorEditor: no parameter of index " + std::to_string (i));

        std::shared_ptr<XQVControl> control;
        std::shared_ptr<XQVRangeControl> range;
        switch (d.controlKind)
        {
            case ParameterDefinition::controlSlider:
                // A parameter with a lower limit source shares one range control with the
                // parameter after it. The last parameter has no successor and gets a plain slider.
                if (d.lowerLimitSource >= 0 && i + 1 < n)
                    range = std::make_shared<XQVRangeControl> (parameter, i, processor.getParameterPointer (i + 1), i + 1);
                else
                    control = std::make_shared<XQVSlider> (parameter, i, 0, d.contentSize);
                break;
            case ParameterDefinition::controlTwoState:
            case ParameterDefinition::controlIndexed:
            case ParameterDefinition::controlIndexedAlt:
            case ParameterDefinition::controlIndexedButtons:
                control = std::make_shared<XQVIndexedControl> (parameter, i);
                break;
            case ParameterDefinition::controlNumber: control = std::make_shared<XQVNumberControl> (parameter, i); break;
            case 7:
            case ParameterDefinition::controlToggle: control = std::make_shared<XQVToggle> (parameter, i, d.valueBounds); break;
            case ParameterDefinition::controlBlank: control = std::make_shared<XQVBlankControl> (parameter, i); break;
            case ParameterDefinition::controlSketch: control = std::make_shared<XQVSketchControl> (parameter, i, host); break;
            default: break;
        }

        if (range != nullptr)
        {
            range->setBounds (r);
            for (auto* slider : { range->getLowSliderPointer().get(), range->getHighSliderPointer().get() })
            {
                slider->menuOpenSignal.connect (this, [this] (bool open) { setMenuOpen (open); });
                slider->abActionSignal.connect (this, &XQVAudioProcessorEditor::onControlABAction);
            }
            byHostNumber.emplace (d.focusPosition, range);
            // Both sliders go into the list and the loop skips the second parameter, so
            // controls[i] still belongs to parameter i. For a range at 4, the low slider is
            // controls[4], the high one controls[5], and the loop goes on with 6. Much of this
            // class indexes controls by parameter number and relies on this.
            controls.push_back (range->getLowSliderPointer());
            controls.push_back (range->getHighSliderPointer());
            rangeControls.push_back (range);
            ++i;
            continue;
        }
        if (control == nullptr)
            throw std::logic_error ("XQVAudioProcessorEditor: parameter " + std::to_string (i) + " has no control kind");

        const int kind = d.controlKind;
        if (kind != ParameterDefinition::controlBlank)
            control->setBounds (r);
        if (kind != ParameterDefinition::controlBlank && kind != ParameterDefinition::controlSketch)
        {
            control->menuOpenSignal.connect (this, [this] (bool open) { setMenuOpen (open); });
            control->abActionSignal.connect (this, &XQVAudioProcessorEditor::onControlABAction);
        }
        // A blank control gets no bounds and no container, yet it is still added to controls
        // below, where it holds the place of its parameter.
        if (kind != ParameterDefinition::controlBlank)
            byHostNumber.emplace (d.focusPosition, control);
        controls.push_back (control);
        if (kind == ParameterDefinition::controlSketch)
            sketchControls.push_back (control);
    }

    for (auto& [hostNumber, component] : byHostNumber)
        configureControl (component);

    const auto keyEntry = prefs.doubleClickKeyEntry.value;
    for (auto& c : controls)
    {
        const int kind = c->getDefinition().controlKind;
        c->keyboardFocusMode = keyEntry == XQVUserPrefs::DoubleClickKeyEntry::DoubleClick ? 1 : 0;
        const bool hqLearn = c->midiLearnMode && (int32_t) c->getIndex() == product.hqModeIndex;
        // A click takes the keyboard only in single-click mode, and never on the HQ mode control
        // while that is in MIDI learn mode.
        c->setMouseClickGrabsKeyboardFocus (! (c->keyboardFocusMode == 1 || hqLearn));
        c->wheelEnabled = prefs.scrolling.value == XQVUserPrefs::Scrolling::Enabled
                          && (kind == ParameterDefinition::controlSlider || kind == ParameterDefinition::controlNumber
                              || kind == ParameterDefinition::controlIndexedButtons);
        c->tooltipsEnabled = prefs.tooltips.value == XQVUserPrefs::Tooltips::Enabled;
        c->coarseGranularity = prefs.granularity.value == XQVUserPrefs::Granularity::Coarse ? 1 : 0;
    }

    applyLanguage();
}

// Puts a control or a range pair into the panel its group names and converts its bounds to that
// panel's coordinates. A pair is placed by its low slider's definition. An unknown group leaves
// the component without a parent.
void XQVAudioProcessorEditor::configureControl (const std::shared_ptr<XQVComponent>& component)
{
    const ParameterDefinition* d = nullptr;
    if (auto* control = dynamic_cast<XQVControl*> (component.get()))
        d = &control->getDefinition();
    else if (auto* range = dynamic_cast<XQVRangeControl*> (component.get()))
        d = &range->getLowSlider().getDefinition();
    if (d == nullptr)
        return;

    XQVMetaComponent* container = nullptr;
    switch (d->groupCode)
    {
        case 0: container = mainPanel.get(); break;
        case 1: container = sidePanel.get(); break;
        case 2:
        case 3: container = advancedPanel.get(); break;
        case 4:
            if (d->advancedPage < 0 || (size_t) d->advancedPage >= advancedPages.size())
                throw std::out_of_range ("invalid vector subscript");
            container = advancedPages[(size_t) d->advancedPage].get();
            break;
        default: return;
    }

    // The containers are not in the tree yet: their own bounds are in editor units.
    auto b = component->getBounds();
    // A page's position is relative to advancedPanel, so group 4 subtracts both origins. With the
    // panel at 870 and a page at 400 inside it, a control at 1310 lands at 1310 - 400 - 870 = 40.
    b.setPosition (b.getX() - container->getX(), b.getY() - container->getY());
    if (d->groupCode == 4)
        b.translate (-advancedPanel->getX(), -advancedPanel->getY());
    component->setBounds (b);
    container->addChild (component, true);
}

void XQVAudioProcessorEditor::applyLanguage()
{
    noteActivity();
    XQVControl::LanguageSettings settings;
    settings.language = currentLanguage();
    settings.theme = isDark() ? darkTheme : 0;
    settings.hoverMarkers = prefs.hoverMarkers.value == XQVUserPrefs::HoverMarkers::Enabled;
    for (auto& c : controls)
        c->setLanguage (settings);
}

void XQVAudioProcessorEditor::applyLanguagePreference (int language)
{
    const auto& offered = product.productLanguages;
    // A language the product does not offer is refused before the preference is touched, so the
    // previous choice stays.
    if (std::find (offered.begin(), offered.end(), (int32_t) language) == offered.end())
        return;
    prefs.language.setValue ((XQVLanguage::Language) language);
    const auto shown = currentLanguage();
    sketchHost->setLanguage (shown);
    mainLayout->setLanguage (shown);
    advancedLayout->setLanguage (shown);
    if (hudControl != nullptr)
        hudControl->setLanguage (shown);
    applyLanguage();
    content->markAllForRedraw();
    invalidateArtwork();
    repaint();
}

// Brings the controls and the artwork in line with the parameters' state after a new audio
// configuration.
void XQVAudioProcessorEditor::updateControlStates()
{
    std::set<int32_t> visible;
    for (auto& c : controls)
    {
        const auto& p = c->getParameter();
        c->setParameterEnabled (p.isEnabled() && p.isActive());
        c->setVisible (c->requestedVisible);
        if (p.isVisible())
            visible.insert ((int32_t) c->getIndex());
    }
    // The artwork is drawn again only when the set of visible parameters differs, since that means
    // rasterising and uploading both layers anew.
    if (visible == visibleParameters)
        return;
    visibleParameters = visible;
    mainLayout->setElementStates (visibleParameters);
    advancedLayout->setElementStates (visibleParameters);
    invalidateArtwork();
}

// The single route from a parameter value to everything that shows it; it does not write the
// parameter. Only the control and the pane button's animation depend on a real change. The sketch,
// the HUD, the visibility lists, the dependent controls and the preset state are told on every
// call, which the constructor uses to initialise them.
void XQVAudioProcessorEditor::onParameterChanged (unsigned index, float normalised, float changeValue)
{
    auto& c = *controls.at (index);
    const bool changed = normalised != c.getNormalisedValue();
    if (changed)
        c.parameterChanged (normalised);

    sketchHost->writeParameterValue (index, normalised, changeValue);
    if (hasPages() && (int32_t) index == product.advancedPageIndex)
        setTargetPage (normalised);

    // The HUD works in plain values, unlike the control and the sketch, which take the normalised
    // one.
    if (hudControl != nullptr)
        hudControl->parameterChanged (index, product.fromNormalised (index, normalised));

    updateVisibilityByValue (index, normalised);
    updateValueDependentControls (index, normalised);

    if (presetController != nullptr)
        presetController->updateModifiedState (index, normalised);

    // A change inside the closed pane shows on its button.
    if (! advancedPaneOpen && changed && inAdvancedPane (c.getDefinition()) && taskButtons != nullptr
        && taskButtons->hasButton (XQTaskButtonId::advancedControls))
        restartAnimatedValue (taskButtons->getButton (XQTaskButtonId::advancedControls).getPainter()->animations, 1);
}

void XQVAudioProcessorEditor::updateVisibilityByValue (unsigned index, float normalised)
{
    const auto& d = product.definition (index);
    if (d.shownByChoice.empty() || d.hiddenByChoice.empty())
        return;
    const auto plain = product.fromNormalised (index, normalised);
    // Written as a negated comparison so that NaN is refused along with negative values before the
    // cast to an index.
    if (! (plain >= 0.0f))
        return;
    const auto k = (size_t) plain;
    if (k >= d.shownByChoice.size() || k >= d.hiddenByChoice.size())
        return;
    // Hiding comes before showing, so a control named in both lists of a choice ends up visible.
    for (auto j : d.hiddenByChoice[k])
        controls.at ((size_t) j)->setVisible (false);
    for (auto j : d.shownByChoice[k])
        controls.at ((size_t) j)->setVisible (true);
}

// Applies what a value does to other parts: it disables dependent controls, passes inactivity on
// to their own dependants and dims sketch layers. The steps run in this order because the second
// reads what the first has just set.
void XQVAudioProcessorEditor::updateValueDependentControls (unsigned index, float normalised)
{
    const auto& d = product.definition (index);
    const auto plain = product.fromNormalised (index, normalised);

    // The exact key of a plain value, as a sorted map finds it.
    const auto exactEntry = [plain] (const std::map<float, std::vector<int32_t>>& byValue) -> const std::vector<int32_t>*
    {
        // lower_bound gives the first key not below the value, and the second test then rejects a
        // larger one. With keys 0 and 2, the value 1 finds key 2 and returns null, while 2 finds
        // its own entry. No rounding takes place, so the value must equal the key exactly.
        const auto found = byValue.lower_bound (plain);
        return found != byValue.end() && ! (plain < found->first) ? &found->second : nullptr;
    };
    const auto listed = [] (const std::vector<int32_t>* list, int32_t j)
    {
        // The lists must be sorted in ascending order, as binary_search requires. A missing list
        // counts as one that names nobody.
        return list != nullptr && std::binary_search (list->begin(), list->end(), j);
    };

    if (! d.disabledByValue.empty())
    {
        const auto* entry = exactEntry (d.disabledByValue);
        // Every dependant is told, with false as well as true. Moving to a value without an entry
        // therefore lifts this parameter's block from all of them.
        for (auto j : d.dependants)
            controls.at ((size_t) j)->setDisabledBy (index, listed (entry, j));
    }

    // Goes over all parameters and not only the one that changed, because the step above may have
    // made other controls inactive, and these have dependants of their own.
    const auto n = std::min (product.numParameters(), (unsigned) controls.size());
    for (unsigned q = 0; q < n; ++q)
    {
        const bool inactive = controls[q]->isInactive();
        for (auto b : product.definition (q).dependants)
            if ((size_t) b < controls.size() && product.definition ((unsigned) b).dependencyOption == 1)
                controls[(size_t) b]->setControllingParameterEnables (q, ! inactive);
    }

    if (! d.dimmedLayersByValue.empty())
    {
        const auto* entry = exactEntry (d.dimmedLayersByValue);
        // The contribution is entered under this parameter's index, and false withdraws it again
        // when the value moves on.
        for (auto j : d.dimmedLayers)
            sketchHost->setDimContribution ((unsigned) j, (int) index, listed (entry, j));
    }
}

void XQVAudioProcessorEditor::onControlABAction (XQVControl::ABAction action)
{
    if (action == XQVControl::ABAction::toggle)
        handleTaskButton (XQTaskButtonId::abToggleA, 0);
    else if (action == XQVControl::ABAction::copy)
        handleTaskButton (XQTaskButtonId::abCopy, 0);
}

void XQVAudioProcessorEditor::onHudValue (unsigned index, float normalised)
{
    auto* parameter = processor.getParameterPointer (index);
    if (index >= product.numParameters() || parameter == nullptr)
        return;
    // Inside a gesture, so that hosts record the change and it joins the undo history.
    parameter->beginGesture (XQVAudioParameter::gestureMouse);
    const XQVAudioParameter::GestureGuard guard (*parameter, XQVAudioParameter::gestureMouse);
    parameter->setValue (normalised);
    parameter->sendValueChangedMessageToListeners (normalised);
}

//==============================================================================
// Locks.

void XQVAudioProcessorEditor::applyParameterLocks (std::vector<bool> locks)
{
    const auto n = product.numParameters();
    // A stored list shorter than the product's parameter count is filled up with unlocked entries,
    // so the loop can index it for every parameter.
    if (locks.size() < n)
        locks.resize (n, false);
    const auto passed = locks;
    for (unsigned i = 0; i < n; ++i)
    {
        auto& c = *controls.at (i);
        const bool lockable = c.getIndex() != 0 && c.getDefinition().momentary != 1;
        if (lockable && c.isLocked() != locks[i])
            c.setLocked (locks[i]);
        // Parameter 0 and momentary parameters cannot be locked. Reading the control's state back
        // corrects a request for them, and the corrected list is stored below only if it differs
        // from what was passed in.
        if (c.isLocked() != locks[i])
            locks[i] = c.isLocked();
    }
    if (locks != passed)
        processor.pluginState.setParameterLockStates (locks);
}

bool XQVAudioProcessorEditor::toggleParameterLock (int i)
{
    if (i < 0 || (size_t) i >= controls.size())
        throw std::out_of_range ("invalid vector subscript");
    auto& c = *controls[(size_t) i];
    // Parameter 0, momentary parameters and suppressed controls, such as the BPM control in
    // host-tempo mode, leave the locks untouched.
    if (c.getIndex() == 0 || c.getDefinition().momentary == 1 || c.isSuppressed())
        return false;
    auto locks = processor.pluginState.getParameterLockStates();
    if ((size_t) i >= locks.size())
        throw std::out_of_range ("invalid vector subscript");
    locks[(size_t) i] = ! locks[(size_t) i];
    // Stored before it is applied: applyParameterLocks writes the state only when it had to
    // correct an entry, so it would not save an ordinary toggle.
    processor.pluginState.setParameterLockStates (locks);
    applyParameterLocks (locks);
    return false;
}

//==============================================================================
// Modal states.

void XQVAudioProcessorEditor::setModalState (int state, bool pushPrevious, const XQVModalViewer::ModalSettings& settings)
{
    noteActivity();
    // Settings count as part of the state, so another form within modalPresetForm passes while an
    // identical request is dropped and pushes nothing.
    if (state == modalState.load() && sameSettings (settings, modalSettings))
        return;

    switch (state)
    {
        case modalMain:
            presetView->setVisible (false);
            hideModal();
            mainToolbar->getButton (XQTaskButtonId::presets).setState (0, false);
            break;
        case modalPresetBrowser:
            hideModal();
            presetView->setVisible (true);
            // The browser lies over the main panel alone, so only the controls of group 0 are
            // covered. hideModal has just uncovered all of them, which clears what a form left
            // behind.
            for (auto& c : controls)
                if (c->getDefinition().groupCode == 0)
                    c->setCovered (true);
            break;
        case modalPresetForm:
        {
            // A request the forms cannot serve leaves the state as it was.
            auto form = createPresetForm (settings);
            if (form == nullptr)
                return;
            presetView->setVisible (false);
            showModal (form, 0.925f, settings);
            break;
        }
        default: return;
    }

    // Saves the state being left together with its settings, and so has to come before both are
    // overwritten. A refused form or an unknown state has returned by now and leaves the stack
    // unchanged.
    if (pushPrevious)
        modalStack.emplace_back (modalState.load(), modalSettings);
    modalState.store (state);
    modalSettings = settings;
}

std::shared_ptr<XQVMetaComponent> XQVAudioProcessorEditor::createPresetView()
{
#if XQV_HAVE_PRESET_BROWSER
    auto view = std::make_shared<XQVPresetView> (presetController);
    view->modalSettingsSignal.connect (this, [this] (XQVModalViewer::ModalSettings settings) { openStackedModal (modalPresetForm, settings); });
    view->closeSignal.connect (this, &XQVAudioProcessorEditor::closeModal);
    view->menuOpenSignal.connect (this, [this] (bool open) { setMenuOpen (open); });
    return view;
#else
    return std::make_shared<XQVMetaComponent>();
#endif
}

std::shared_ptr<XQVComponent> XQVAudioProcessorEditor::createPresetForm (const XQVModalViewer::ModalSettings& settings)
{
#if XQV_HAVE_PRESET_BROWSER
    // The form receives the parameter values and the settings address as they are at this moment;
    // later parameter changes do not reach those copies.
    auto form = createPresetModal (presetController, currentRoundedValues(), String (getPresetUrl()), settings);
    if (form == nullptr)
        return {};
    form->closeRequested.connect (this, &XQVAudioProcessorEditor::closeModals);
    // The lambda takes the settings by value, so they do not depend on the form that sent them
    // when showModal clears the content for the next one.
    form->modalRequested.connect (this, [this] (XQVModalViewer::ModalSettings next) { openStackedModal (modalPresetForm, next); });
    return form;
#else
    (void) settings;
    return {};
#endif
}

void XQVAudioProcessorEditor::closeModal()
{
    if (! modalStack.empty())
    {
        // Copied before the pop, since a reference to the last entry would dangle afterwards. The
        // state is then set without a push, or closing would put the dialog just left back on the
        // stack.
        const auto back = modalStack.back();
        modalStack.pop_back();
        setModalState (back.first, false, back.second);
        return;
    }
    setModalState (modalMain, false, {});
}

// With a form opened from the browser, the stack holds main and browser: the first pass returns to
// the browser and the second to the main view. Passes beyond that ask for the main state again and
// end at its equality test.
void XQVAudioProcessorEditor::closeModals (unsigned count)
{
    for (unsigned k = 0; k < count; ++k)
        closeModal();
}

void XQVAudioProcessorEditor::openStackedModal (int state, const XQVModalViewer::ModalSettings& settings)
{
    setModalState (state, true, settings);
}

// Replaces the current content, fits the viewer to the pane's present width and covers every
// control. Called only by setModalState, which does the bookkeeping of the stack.
void XQVAudioProcessorEditor::showModal (std::shared_ptr<XQVComponent> form, float backdropAlpha, const XQVModalViewer::ModalSettings& settings)
{
    noteActivity();
    modalViewer->clearContent();
    modalViewer->setBackdropAlpha (backdropAlpha);
    modalViewer->applySettings (settings);
    modalViewer->showContent (std::move (form));
    const auto w = getBaseWidth (advancedPaneOpen);
    modalViewer->setBounds (0, 0, w, layout.height);
    // The button is 28 units wide and starts 32 from the right edge, which leaves a margin of 4.
    // At a width of 870 it spans 838 to 866.
    if (auto& dismiss = modalViewer->getDismissButton())
        dismiss->setBounds (w - 32, 4, 28, 28);
    modalViewer->setVisible (true);
    // renderOpenGL reads this flag on its own thread and leaves the sketch out while a form is up.
    modalViewer->shown.store (true);
    // JUCE gives the keyboard focus only to a component that is on screen, so an editor without a
    // visible window skips this.
    if (modalViewer->isShowing())
        modalViewer->grabKeyboardFocus();
    for (auto& c : controls)
        c->setCovered (true);
    invalidateArtwork();
}

void XQVAudioProcessorEditor::hideModal()
{
    noteActivity();
    modalViewer->setVisible (false);
    modalViewer->shown.store (false);
    modalViewer->clearContent();
    for (auto& c : controls)
        c->setCovered (false);
}

void XQVAudioProcessorEditor::reselectLastPreset()
{
    // A recorded preset that is no longer loaded leaves everything as it is.
    if (presetController != nullptr && presetController->findPresetIndex (presetController->getLastPresetRecorded()).isValid())
        presetController->selectPresetByUuid (presetController->getLastPresetRecorded().toStdString());
}

//==============================================================================
// Toolbar and task-button actions.

void XQVAudioProcessorEditor::handleTaskButton (XQTaskButtonId id, int state)
{
    using T = XQTaskButtonId;
    // Also reached from a control's own A/B action, not only from the toolbars. The state argument
    // matters for the presets button alone, where 1 opens the browser and anything else closes the
    // topmost modal.
    switch (id)
    {
        case T::undo: processor.undoManager.undo(); break;
        case T::redo: processor.undoManager.redo(); break;
        case T::previousPreset: stepPreset (-1); break;
        case T::nextPreset: stepPreset (1); break;
        case T::presets:
            if (state == 1)
                setModalState (modalPresetBrowser, true, {});
            else
                closeModal();
            break;
        case T::abToggleA:
        case T::abToggleB: toggleAB (false); break;
        case T::abCopy: toggleAB (true); break;
        case T::preferences: showMenuAtButton (id, buildPreferencesMenu()); break;
        case T::diagnostics: showMenuAtButton (id, makeDiagnosticsMenu()); break;
        case T::manual: openWebPage (String (product.manualUrl)); break;
        case T::language: showMenuAtButton (id, buildLanguageMenu()); break;
        case T::settingsUrl: openWebPage (String (getPresetUrl())); break;
        case T::zoomIn:
        case T::zoomOut:
        {
            // The steps depend on the base width, so opening the pane can change the next zoom
            // level.
            const auto steps = zoomSteps (prefs.uiScale.value, getMinimumWidth(), getBaseWidth (advancedPaneOpen));
            setUIScale ((float) (id == T::zoomIn ? steps.larger : steps.smaller));
            break;
        }
        case T::midiLearn: showMenuAtButton (id, buildMidiLearnMenu()); break;
        default: break;
    }
}

void XQVAudioProcessorEditor::showMenuAtButton (XQTaskButtonId id, PopupMenu menu)
{
    const auto& item = checkedLookup (*product.itemLayouts, id);
    showPopupMenu ({ (int) item.x, (int) item.y }, nullptr, std::move (menu));
}

void XQVAudioProcessorEditor::stepPreset (int direction)
{
    // Nothing to step from while no preset is current (an empty or unreadable list).
    if (presetController == nullptr || ! presetController->currentPreset.isValid() || presetController->presets.empty())
        return;
    const auto n = (unsigned) presetController->presets.size();
    // Steps around the ends of the list without letting the unsigned index fall below zero. With 5
    // presets, going back from 0 computes 5 - 1 = 4, and going on from 4 reaches 5, from which 5
    // is taken to give 0.
    auto k = *presetController->currentPreset;
    if (direction < 0)
        k = (k == 0 ? n : k) - 1;
    else if (++k >= n)
        k -= n;
    presetController->selectPreset (k, true, true);
}

void XQVAudioProcessorEditor::toggleAB (bool copy)
{
    const auto uuid = presetController != nullptr ? presetController->getLastPresetRecorded() : String (product.productGuid);
    const bool side = processor.parameterManager.toggleAB (uuid, copy);
    mainToolbar->setABState (side);
}

void XQVAudioProcessorEditor::handleTaskButtonsClick (XQTaskButtonId id, int state)
{
    using T = XQTaskButtonId;
    switch (id)
    {
        case T::advancedControls: setAdvancedPaneOpen (state != 0, false); break;
        case T::pluginOptions:
        {
            const auto& item = checkedLookup (*product.itemLayouts, id);
            showSettingsMenu ({ (int) item.x, (int) (item.y + item.height) }, nullptr);
            break;
        }
        case T::currentSettings: openWebPage (String (getPresetUrl())); break;
        case T::prereleaseVersion:
            openWebPage (String (product.productPageUrl) + "/prerelease/" + String (product.pluginCode).substring (2));
            break;
        default: break;
    }
}

void XQVAudioProcessorEditor::handleTaskButtonAltClick (XQTaskButtonId id)
{
    if (id == XQTaskButtonId::presets)
        reselectLastPreset();
    else if (id == XQTaskButtonId::zoomIn || id == XQTaskButtonId::zoomOut)
        setUIScale (100.0f);
}

void XQVAudioProcessorEditor::handleTaskButtonCtrlClick (XQTaskButtonId id)
{
    if (id == XQTaskButtonId::settingsUrl)
        copySettingsUrlToClipboard();
    else if (id == XQTaskButtonId::zoomIn)
        setUIScale (200.0f);
    else if (id == XQTaskButtonId::zoomOut)
        setUIScale (80.0f);
}

// Plain values rounded by the parameter's own conversion, one for each parameter in index order. A
// parameter that cannot be obtained keeps 0.
std::vector<float> XQVAudioProcessorEditor::currentRoundedValues() const
{
    std::vector<float> values (product.numParameters(), 0.0f);
    for (unsigned i = 0; i < values.size(); ++i)
        if (auto* parameter = processor.getParameterPointer (i))
            values[i] = parameter->convertPlain (parameter->getPlainValue(), XQVAudioParameter::convertRound);
    return values;
}

// One tick of the editor. It runs queued jobs, takes over configuration and parameter changes,
// decides whether the widget tree needs a walk, and then either prepares the software frame or
// publishes a draw list and asks for a GL frame. The per-tick tempo flags are cleared only at the
// end, after everything above has seen them.
void XQVAudioProcessorEditor::timerCallback()
{
    ++ticks;
    // Counted before the drain, which empties the queue and would hide that there was work.
    bool activity = processor.editorJobs.getNumWaiting() > 0;
    processor.editorJobs.setEnabled (true);
    processor.editorJobs.drain (this);

    if (takeAudioParams())
    {
        updateControlStates();
        activity = true;
    }
    // The poll stands first in the expression so that it runs even when activity is already known.
    activity = pollParameterChanges() || activity;
    const auto shownPageOffset = pageOffset;
    if (hasPages())
        advancePages();

    auto* focused = Component::getCurrentlyFocusedComponent();
    const bool focusInside = focused != nullptr && (focused == this || isParentOf (focused));
    // Keys reach a focused widget without passing the mouse watch: a focused editor stays awake.
    activity = activity || std::exchange (inputWatch.seen, false) || focusInside || hostTempo.changed || pageOffset != shownPageOffset;
    // The count stops one past the hold time, which is enough to mean at rest and keeps it from
    // growing without bound.
    ticksSinceActivity = activity ? 0 : std::min (ticksSinceActivity + 1, activityHoldTicks + 1);

    // A copy, because the render thread can change the mode during the tick. In the test below,
    // quietTicks is advanced only when all the conditions before it are false, so it counts
    // resting ticks alone.
    auto mode = renderMode.load();
    // At rest the widgets have nothing new to show: their updates and the draw list are
    // skipped unless one asks for a redraw. A full tick now and then catches a change made
    // where no signal reaches the timer.
    const bool walk = mode == renderUndecided || ticksSinceActivity <= activityHoldTicks || componentsDirty.load()
                      || softwareRepaintPending || (mode != renderSoftware && frameWantedAgain.load()) || captureRequested.load()
                      || anyRedrawRequested (lastCollected) || ++quietTicks % fullTickEvery == 0;

    std::shared_ptr<XQVFocusRing::Data> ring;
    bool widgetsMoved = false;
    if (walk)
    {
        ++treeWalks;
        // Each updateFrame stands left of its || so that every tree is updated, also after an
        // earlier one has reported movement.
        widgetsMoved = mainPanel->updateFrame (false);
        widgetsMoved = sidePanel->updateFrame (false) || widgetsMoved;
        widgetsMoved = advancedPanel->updateFrame (false) || widgetsMoved;

        focusRingParent->setFocusedComponent (focused != nullptr && isParentOf (focused) ? focused : nullptr);
        ring = focusRingParent->getFocusedRing();

        widgetsMoved = content->updateFrame (false) || widgetsMoved;
        widgetsMoved = modalViewer->updateFrame (false) || widgetsMoved;

        collected.clear();
        std::optional<Rectangle<float>> clip;
        collectRenderItems (collected, this, clip);
    }
    const auto& items = walk ? collected : lastCollected;

    // Ticks are counted only while the context is attached and the editor is on screen without a
    // single frame drawn, so a hidden editor does not run into the timeout.
    if (mode == renderUndecided && openGLContext.isAttached() && isShowing() && framesDrawn.load() == 0)
    {
        // A context that never renders (no visual, no driver) must not leave the window blank.
        if (++ticksWithoutFrame * timerPeriodMs > firstFrameTimeoutMs)
        {
            renderMode.store (renderSoftware);
            mode = renderSoftware;
        }
    }

    // Frames are drawn when something shows a change: an idle editor costs no frames.
    // Without a renderer the timer takes the artwork's dirty flag itself.
    const bool dirty = mode == renderSoftware ? componentsDirty.exchange (false) : componentsDirty.load();
    const bool sketchMoves = product.createSketch != nullptr && sketchHost->wantsFrame();
    // A visible focus ring counts as a change on every walk, so frames continue for as long as it
    // shows. The list is also compared with the last tick's, which finds widgets that moved
    // without asking for a redraw.
    const bool treeChanged = walk && (ring != nullptr || anyRedrawRequested (collected) || ! sameGeometry (collected, lastCollected));
    const bool changed = dirty || sketchMoves || pageOffset != shownPageOffset || treeChanged;
    if (walk && (treeChanged || widgetsMoved || dirty))
        ticksSinceActivity = 0;

    if (mode == renderSoftware)
    {
        // The render thread can only set the mode; the context is detached here, on the message
        // thread, at the first tick that sees it.
        if (openGLContext.isAttached())
            switchToSoftware();
        // Asked on every software tick, outside the condition below, because the call also drains
        // the render jobs and takes over a new audio configuration.
        const bool sketchWantsFrame = softwareSketchWantsFrame();
        if (changed || softwareRepaintPending || sketchWantsFrame)
        {
            const auto start = steadyNowNs();
            softwareRepaintPending = false;
            const auto shownRing = focusRingParent->getFocusedRing();
            focusRingParent->updateFocusRing (shownRing != nullptr ? XQVFocusRing::Data (*shownRing) : XQVFocusRing::Data());
            softwareItems = items;
            updateSoftwareFrame (sketchWantsFrame);
            softwarePrepareNs = steadyNowNs() - start;
        }
        // Only what changed goes to the window, at most as often as the display refreshes.
        if (! softwareRegions.isEmpty() && takeFrameCredit())
        {
            // The regions are in physical pixels, while repaint expects logical units, and they
            // are rounded outwards so that no edge is missed. At a scale of 1.5, a region from 10
            // to 20 becomes 6.67 to 13.33 and is repainted from 6 to 14. A scale not known yet
            // counts as 1.
            const float physical = softwarePhysicalScale > 0.0f ? softwarePhysicalScale : 1.0f;
            for (const auto& region : softwareRegions)
                repaint ((region.toFloat() / physical).getSmallestIntegerContainer());
        }
    }
    else
    {
        // The renderer keeps the last list it took: one that did not change is not handed over again.
        if (walk)
            publishDrawList (collected, std::move (ring));
        // Jobs for the renderer (a meter reset among them) run only in a frame.
        const bool jobsWaiting = processor.renderJobs.getNumWaiting() > 0;
        // The exchange stands last, so the flag is taken only when nothing else asks for a frame.
        // A wanted frame that cannot go out now, being too soon after the last one or without
        // credit, sets the flag again and is tried on a later tick.
        const bool wanted = changed || jobsWaiting || mode == renderUndecided || captureRequested.load() || frameWantedAgain.exchange (false);
        if (wanted && steadyNowNs() - lastFrameTimeNs.load() >= repaintAfterNs && openGLContext.isAttached() && takeFrameCredit())
            openGLContext.triggerRepaint();
        else if (wanted)
            frameWantedAgain.store (true);
    }

    // The swap keeps the storage of both vectors in use. It must follow the last use of items,
    // which may refer to either of them.
    if (walk)
        std::swap (collected, lastCollected);
    hostTempo.changed = false;
    hostTempo.rose = false;
    hostTempo.fell = false;
    hostTempo.previous = hostTempo.current;
    // Stepped after advancePages has used the current level, so a slide just started is seen once
    // before it moves on.
    pageSlide.advance();
}

// Three lists take turns: this thread fills the back one, the renderer reads the front one, and
// the middle one changes hands by an atomic exchange. Neither thread waits for the other, and when
// the renderer is slower, a list it has not taken is simply reused.
void XQVAudioProcessorEditor::publishDrawList (std::vector<XQVSkiaComponent::RenderItem>& items, std::shared_ptr<XQVFocusRing::Data> ring)
{
    // The back list's storage is reused from tick to tick.
    backList->items.assign (items.begin(), items.end());
    backList->focusRing = std::move (ring);
    backList->pageOffset = pageOffset;
    // Serial numbers only grow, which lets captureFrame wait for a list published after its
    // request.
    backList->serial = ++listsPublished;
    backList = middleList.exchange (backList);
    // Zero announces an unread list. It is stored after the exchange, so a renderer that sees it
    // finds the new list already in the middle.
    newListFlag.store (0);
}

bool XQVAudioProcessorEditor::softwareSketchWantsFrame()
{
    // With the GL context gone, this thread runs the render thread's share of the sketch:
    // its jobs and its configuration (the meters are dispatched when the frame is painted).
    processor.renderJobs.setEnabled (true);
    processor.renderJobs.drain (this);
    updateSketchConfiguration();
    return product.createSketch != nullptr && sketchHost->wantsFrame();
}

void XQVAudioProcessorEditor::switchToSoftware()
{
    // Detaching comes first because it stops the render thread; the fields changed below are
    // otherwise used by that thread.
    openGLContext.detach();
    if (softwareRendererFound.load() && prefs.gpuAcceleration.value == XQVUserPrefs::GPUAcceleration::Enabled)
    {
        // Found only now (the adapter check passed): the menu then shows no reopen hint.
        prefs.gpuAcceleration.setValue (XQVUserPrefs::GPUAcceleration::Reduced);
        gpuEnabled = 0;
    }
    // All caches are marked stale, so the first software frame is built whole and not as a
    // difference from what OpenGL last drew.
    componentsDirty.store (true);
    softwareLayoutDirty = true;
    softwareRepaintPending = true;
    softwareItems.clear();
    // The render thread has stopped: its ledger says nothing of the raster frame.
    drawnLedger.clear();
    softwareFrameImage = {};
    repaint();
}

//==============================================================================
// The renderer (OpenGL thread).

void XQVAudioProcessorEditor::setRenderPathForced (ForcedPath path) noexcept
{
    forcedRenderPath.store ((int) path);
}

XQVAudioProcessorEditor::ForcedPath XQVAudioProcessorEditor::getRenderPathForced() noexcept
{
    return (ForcedPath) forcedRenderPath.load();
}

void XQVAudioProcessorEditor::setSoftwareRenderingForced (bool software) noexcept
{
    setRenderPathForced (software ? ForcedPath::software : ForcedPath::gpu);
}

bool XQVAudioProcessorEditor::isSoftwareRenderingForced() noexcept
{
    return getRenderPathForced() == ForcedPath::software;
}

// Forcing the GPU path overrides the adapter's verdict. The constructor and the preference
// settings both ask here, and so reach the same answer.
bool XQVAudioProcessorEditor::adapterAllowsGpu() noexcept
{
    return gpuAccelerationAllowed || getRenderPathForced() == ForcedPath::gpu;
}

// The render thread writes the text in renderOpenGL, hence the lock and the return of a copy.
String XQVAudioProcessorEditor::getGLRenderer() const
{
    const std::lock_guard<std::mutex> lock (glRendererMutex);
    return glRenderer;
}

// Compares the number at the start of the GL version text with 3.2. "4.6.0 vendor text" is cut at
// the space, and strtod reads 4.6 from "4.6.0", so it passes; "3.1" fails, and so does a text that
// begins with a word. Null, as obtained without a current context, also fails.
bool XQVAudioProcessorEditor::glVersionAllowsGpu (const char* version) noexcept
{
    if (version == nullptr)
        return false;
    std::string leading (version);
    leading = leading.substr (0, leading.find (' '));
    char* end = nullptr;
    const double number = std::strtod (leading.c_str(), &end);
    if (end == leading.c_str())
        return false;
    return number >= 3.2;
}

// Needs the GL context current, so it is called from the context's creation and closing. The
// context's queue is released last, once all the objects above have been given up.
void XQVAudioProcessorEditor::releaseGpuResources()
{
    retireGpuObject (artworkTexture);
    retireGpuObject (pageLayerTexture);
    retireGpuObject (composedTarget);
    drawnLedger.clear();
    sketchHost->openGLContextClosing();
    if (gpuContext != nullptr)
        gpuContext->releaseQueued();
}

// Objects of an earlier context mean nothing in a new one, so they are dropped before the new
// wrapper is made. The dirty flag then makes the first frame rasterise and upload the artwork
// again.
void XQVAudioProcessorEditor::newOpenGLContextCreated()
{
    releaseGpuResources();
    gpuContext = std::make_unique<XQVGPUContext>();
    gpuContext->setUiScale (contentScale.load());
    componentsDirty.store (true);
}

void XQVAudioProcessorEditor::openGLContextClosing()
{
    releaseGpuResources();
    gpuContext.reset();
    // Without a list renderOpenGL returns before drawing widgets. A new context therefore waits
    // for the timer to publish a fresh one.
    lastFrontList = nullptr;
}

void XQVAudioProcessorEditor::drawArtwork (void* pixels, int width, int height, size_t lineStride, bool rgba, float scale,
                                            uint32_t background, bool withPages, float pageShift)
{
    const auto info = SkImageInfo::Make (width, height, rgba ? kRGBA_8888_SkColorType : kBGRA_8888_SkColorType, kPremul_SkAlphaType);
    // The surface draws straight into the caller's memory, so the pixels must stay valid for the
    // call and lineStride must be the buffer's real row length in bytes.
    auto surface = SkSurface::MakeRasterDirect (info, pixels, lineStride);
    if (surface == nullptr || surface->getCanvas() == nullptr)
        return;
    auto* canvas = surface->getCanvas();
    // The source mode replaces the old pixels together with their alpha, so a reused buffer needs
    // no clearing beforehand.
    canvas->drawColor (background, SkBlendMode::kSrc);
    canvas->scale (scale, scale);
    // Without pages both layers share one image, with the main artwork over the advanced one. With
    // pages the advanced layer has to move on its own, so it is left out here, or drawn shifted
    // and clipped to the pane when withPages asks for it.
    if (! hasPages())
    {
        advancedLayout->drawOnCanvas (canvas);
        mainLayout->drawOnCanvas (canvas);
        return;
    }

    mainLayout->drawOnCanvas (canvas);
    if (withPages)
    {
        const auto pane = layout.pageLayerClip();
        canvas->save();
        canvas->clipRect (SkRect::MakeXYWH (pane.getX(), pane.getY(), pane.getWidth(), pane.getHeight()));
        canvas->translate (pageShift, 0.0f);
        advancedLayout->drawOnCanvas (canvas);
        canvas->restore();
    }
}

// Draws the advanced artwork, all pages side by side, into a texture of its own that drawPageLayer
// then shifts. Returns 2 when the texture is uploaded and 1 on a failure, the codes
// renderJuceComponents passes on.
int XQVAudioProcessorEditor::renderPageLayer (int width, int height, float scale)
{
    // As wide as the editor and the pages that lie beyond it.
    const auto beyond = (float) (layout.advancedArtworkSize.x - layout.openWidth);
    // With an open width of 1200 units, artwork 2000 wide and a scale of 1.5, the 800 units beyond
    // the editor add 1200 pixels to its 1800, which makes 3000.
    const int wide = width + (int) std::ceil (scale * beyond);
    if (wide <= 0 || height <= 0)
        return 1;
    const auto rowBytes = (size_t) wide * 4u;
    // Filled with zeros, hence transparent, because nothing paints a background here and the layer
    // is laid over the rest.
    pageLayerPixels.assign (rowBytes * (size_t) height, 0);
    {
        const auto info = SkImageInfo::Make (wide, height, kRGBA_8888_SkColorType, kPremul_SkAlphaType);
        auto surface = SkSurface::MakeRasterDirect (info, pageLayerPixels.data(), rowBytes);
        if (surface == nullptr || surface->getCanvas() == nullptr)
            return 1;
        auto* canvas = surface->getCanvas();
        canvas->scale (scale, scale);
        advancedLayout->drawOnCanvas (canvas);
    }
    std::vector<uint8_t> row (rowBytes);
    // Reverses the order of the rows, since OpenGL counts texture rows from the bottom. With a
    // height of 5 the rows 0 and 4, then 1 and 3 change places, and the middle one stays.
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
    {
        auto* a = pageLayerPixels.data() + (size_t) top * rowBytes;
        auto* b = pageLayerPixels.data() + (size_t) bottom * rowBytes;
        std::memcpy (row.data(), a, rowBytes);
        std::memcpy (a, b, rowBytes);
        std::memcpy (b, row.data(), rowBytes);
    }

    return uploadTexture (pageLayerTexture, wide, height, pageLayerPixels.data()) ? 2 : 1;
}

bool XQVAudioProcessorEditor::uploadTexture (std::weak_ptr<XQVTexture>& slot, int width, int height, const uint8_t* pixels)
{
    auto texture = slot.lock();
    if (texture == nullptr || texture->width != width || texture->height != height)
    {
        // A texture of another size is replaced and not resized. The slot holds only a weak
        // reference, so tracking by gpuContext is what keeps the new texture alive after this
        // call.
        retireGpuObject (slot);
        texture = std::make_shared<XQVTexture> (width, height);
        gpuContext->track (texture);
        slot = texture;
    }
    // OpenGL uses 0 for no texture, so this catches one that could not be created. The caller then
    // reports failure and the editor goes over to software.
    if (texture->name == 0)
        return false;
    texture->upload (pixels, 0.0f, 0.0f);
    return true;
}

void XQVAudioProcessorEditor::drawPageLayer (int width, int height, float scale, float offset)
{
    const auto texture = pageLayerTexture.lock();
    if (texture == nullptr || texture->name == 0 || ! paneShown.load())
        return;

    // Only the pane shows the layer.
    const auto pane = layout.pageLayerClip();
    // Rounded outwards so that pixels only partly inside the pane are included. OpenGL measures
    // the box from the bottom edge: in a window 900 high, a pane from 100 to 700 starts at 900 -
    // 700 = 200.
    const auto left = (int) std::floor (pane.getX() * scale), right = (int) std::ceil (pane.getRight() * scale);
    const auto top = (int) std::floor (pane.getY() * scale), bottom = (int) std::ceil (pane.getBottom() * scale);
    const XQVScissorScope paneBox (Rectangle<GLint> (left, height - bottom, right - left, bottom - top));

    const XQVGLBindingSaver textureSaver { GL_TEXTURE_BINDING_2D };
    glActiveTexture (GL_TEXTURE0);
    glBindTexture (GL_TEXTURE_2D, texture->name);
    const Rectangle<int> whole (0, 0, texture->width, texture->height);
    // The shift is expressed as a fraction of the texture's width: an offset of -400 units at
    // scale 1.5 on a texture 3000 wide is -0.2.
    openGLContext.copyTextureOffset (whole, whole, width, height, offset * scale / (float) texture->width, 0.0f);
}

// Rasterises the artwork on the CPU at full pixel size and uploads it. renderOpenGL accepts only
// the result 2; any other sends the editor to the software path.
int XQVAudioProcessorEditor::renderJuceComponents (int width, int height, float scale)
{
    if (width <= 0 || height <= 0)
        return 1;
    artworkPixels.resize ((uint32_t) width * (uint32_t) height * 4u);
    drawArtwork (artworkPixels.data(), width, height, (size_t) width * 4u, true, scale, 0);

    if (! uploadTexture (artworkTexture, width, height, artworkPixels.data()))
        return 1;
    ++artworkVersion;
    return hasPages() ? renderPageLayer (width, height, scale) : 2;
}

void XQVAudioProcessorEditor::updateSketchConfiguration()
{
    auto& slot = processor.uiParams[1];
    // Remembered before the read so that a new publication shows as a changed pointer. The extra
    // flag catches a configuration that was already read before this editor existed.
    const auto* before = slot.getLastRead();
    const auto& latest = slot.read();
    const auto* taken = slot.getLastRead();
    if (taken != nullptr && (taken != before || ! haveRenderAudioParams))
    {
        haveRenderAudioParams = true;
        sketchHost->updateSketch (XQSketchAudioParams::from (latest), latest.meters);
    }
    // An editor opened before the host prepared the plug-in still shows its sketch.
    if (sketchHost->getSketch() != nullptr)
        framesWithoutSketch = 0;
    else if (++framesWithoutSketch > framesBeforeDefaultSketch)
    {
        // Starting the count again means that, if the fallback yields no sketch, it is tried once
        // more only after another full run of frames.
        framesWithoutSketch = 0;
        sketchHost->updateSketch (XQSketchAudioParams::fallback(), {});
    }
}

// Draws one frame. Until the first success it also decides whether OpenGL can be used at all.
// After that come the artwork if stale, the newest draw list, the sketch, the widget textures and
// the composition. On failure it only stores renderSoftware and returns, leaving the detaching to
// the timer.
void XQVAudioProcessorEditor::renderOpenGL()
{
    // Stored at the start, because the timer measures the spacing of frames from here and not from
    // their end.
    lastFrameTimeNs.store (steadyNowNs());
    frameUsage->startBlock();

    processor.renderJobs.setEnabled (true);
    processor.renderJobs.drain (this);

    updateSketchConfiguration();
    sketchHost->dispatchMeters();

    if (renderMode.load() != renderGPU)
    {
        const bool current = OpenGLContext::getCurrentContext() == &openGLContext;
        // The GL strings can be asked for only with a context current on this thread; otherwise
        // the null version makes the test fail.
        const auto* version = current ? reinterpret_cast<const char*> (glGetString (GL_VERSION)) : nullptr;
        bool usable = current && openGLContext.areShadersAvailable() && glVersionAllowsGpu (version);
        if (current)
        {
            std::string renderer;
            const bool canDraw = currentGLContextCanDraw (&renderer);
            {
                const std::lock_guard<std::mutex> lock (glRendererMutex);
                glRenderer = String (renderer);
            }
            const auto forced = getRenderPathForced();
            // A software rasteriser would spend several cores on what the raster path
            // draws on one.
            if (usable && ! canDraw && forced != ForcedPath::gpu)
            {
                softwareRendererFound.store (true);
                usable = false;
            }
            usable = usable && forced != ForcedPath::software;
        }
        if (! usable)
        {
            renderMode.store (renderSoftware);
            return;
        }
    }
    if (gpuContext == nullptr)
        newOpenGLContextCreated();

    GLint viewport[4] = {};
    glGetIntegerv (GL_VIEWPORT, viewport);
    const int width = viewport[2], height = viewport[3];
    renderContentScale = contentScale.load();
    renderHostScale = hostScale.load();
    // Display scale times host scale. Together with the content scale it maps editor units to the
    // viewport's physical pixels.
    const auto renderScale = (float) openGLContext.getRenderingScale() * renderHostScale;
    gpuContext->setDisplayScale (renderScale);
    gpuContext->setUiScale (renderContentScale);

    XQVRenderTarget screen;
    screen.width = (float) width;
    screen.height = (float) height;
    gpuContext->pushRenderTarget (&screen);
    RenderTargetScope scope { gpuContext.get() };

    glEnable (GL_MULTISAMPLE);
    glClearColor (clearGrey / 255.0f, clearGrey / 255.0f, clearGrey / 255.0f, 1.0f);
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    // The exchange stands first, so the dirty flag is consumed whenever the artwork is rebuilt,
    // whichever condition asked for it. A changed viewport or scale forces a rebuild as well,
    // because the texture is made for one exact pixel size.
    if (componentsDirty.exchange (false) || artworkTexture.expired() || width != lastViewportWidth || height != lastViewportHeight
        || renderScale != lastRenderScale)
    {
        lastViewportWidth = width;
        lastViewportHeight = height;
        lastRenderScale = renderScale;
        if (renderJuceComponents (width, height, renderContentScale * renderScale) != 2)
        {
            renderMode.store (renderSoftware);
            return;
        }
        sketchHost->requestFullRedraw();
    }
    const bool drawSketch = renderMode.load() == renderGPU && ! modalViewer->shown.load();

    // Takes the middle list only when the timer has marked a new one, and gives the old front list
    // back in exchange. Without the flag two frames between ticks would swap an older list in
    // again.
    if (newListFlag.exchange (1) == 0)
    {
        frontList = middleList.exchange (frontList);
        lastFrontList = frontList;
    }
    if (lastFrontList == nullptr)
        return;

    if (drawSketch)
    {
        // The layers render into their own targets (once per frame, before any region's
        // box is set); the frame continues on the window's.
        sketchHost->storePaneOffset (lastFrontList->pageOffset);
        sketchHost->prepareFrame (&openGLContext, renderHostScale * renderContentScale);
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        glViewport (0, 0, width, height);
        sketchHost->renderFrame();
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        glViewport (0, 0, width, height);
    }

    // The ring in the list may be out of date when the focus has moved since it was published. It
    // is shown only if it is still the focused one; otherwise empty data clears it.
    const auto& ring = lastFrontList->focusRing;
    if (ring != nullptr && ring == focusRingParent->getFocusedRing())
        focusRingParent->updateFocusRing (*ring);
    else
        focusRingParent->updateFocusRing (XQVFocusRing::Data());

    // Every widget's texture up to date before the frame tells what changed.
    renderItems.assign (lastFrontList->items.begin(), lastFrontList->items.end());
    for (auto& item : renderItems)
        item.scaffold->update (item.snapshot);
    for (auto& item : renderItems)
    {
        item.scaffold->renderToTexture (*gpuContext);
        for (auto& child : item.scaffold->children)
            if (child.scaffold != nullptr)
                child.scaffold->renderTree (gpuContext.get());
    }

    // The frame a capture reads, and the whole one beside it, are this very frame.
    const bool capturing = captureRequested.load() && lastFrontList->serial >= captureFromList.load();
    composeGLFrame (width, height, drawSketch, capturing && wholeRequested.exchange (false));

    // Exchanged and tested again, because captureFrame may have withdrawn its request after a
    // timeout while this frame was being drawn.
    if (capturing && captureRequested.exchange (false))
        captureGLFrame (width, height);

    // Set only after a complete frame, so the usability test at the top is skipped from then on,
    // and the count ends the timer's wait for a first frame.
    renderMode.store (renderGPU);
    framesDrawn.fetch_add (1);
    lastFrameDurationNs.store (steadyNowNs() - lastFrameTimeNs.load());
    frameUsage->endBlock (1, 60.0);
}

// Two flags for two consumers: componentsDirty is taken by the renderer, or by the timer in
// software mode, and softwareLayoutDirty belongs to the raster path's own image.
void XQVAudioProcessorEditor::invalidateArtwork() noexcept
{
    noteActivity();
    componentsDirty.store (true);
    softwareLayoutDirty = true;
}

void XQVAudioProcessorEditor::requestFrame()
{
    if (openGLContext.isAttached())
        openGLContext.triggerRepaint();
    else
        repaint();
}

// Blocks the message thread until the renderer delivers a frame or the timeout passes; in software
// mode it paints a snapshot at the display's scale directly. A timeout withdraws the request and
// returns an empty image.
Image XQVAudioProcessorEditor::captureFrame (int timeoutMs)
{
    // Until the renderer's first frame the path is not known: a capture waits for it.
    const auto decideBy = Time::getMillisecondCounterHiRes() + timeoutMs;
    while (renderMode.load() == renderUndecided && openGLContext.isAttached() && isShowing() && Time::getMillisecondCounterHiRes() < decideBy)
        Thread::sleep (2);
    if (renderMode.load() == renderSoftware && openGLContext.isAttached())
        switchToSoftware();
    if (renderMode.load() == renderSoftware || ! openGLContext.isAttached())
    {
        const auto scale = (float) Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds())->scale;
        return createComponentSnapshot (getLocalBounds(), true, scale);
    }

    captureDone.reset();
    capturedFrame = {};
    // Only a list published from now on will do: after 41 lists the capture waits for number 42.
    // The direct timerCallback below publishes it, since the pending request forces a walk of the
    // tree.
    captureFromList.store (listsPublished + 1);
    captureRequested.store (true);
    timerCallback();
    openGLContext.triggerRepaint();
    if (! captureDone.wait ((double) timeoutMs))
    {
        captureRequested.store (false);
        return {};
    }
    return capturedFrame;
}

//==============================================================================
// The software path (message thread, the GL context detached).

void XQVAudioProcessorEditor::paintOverChildren (Graphics& g)
{
    // With the GL context attached JUCE paints nothing of the editor; once it is detached
    // the children paint nothing of their own (their painters draw on a canvas), so the
    // whole frame is drawn here.
    if (openGLContext.isAttached())
        return;
    paintSoftwareFrame (g);
}
}
