#include "framework/editor/XQVAudioProcessorEditor.h"

#include "framework/drawing/GraphicsAdapter.h"
#include "framework/drawing/XQDrawingJSON.h"
#include "framework/drawing/XQVCanvasImage.h"
#include "framework/drawing/XQVGPUContext.h"
#include "framework/drawing/XQVLookAndFeel.h"
#include "framework/drawing/XQVLookAndFeelWrapper.h"
#include "framework/drawing/XQVRasterCompose.h"
#include "framework/drawing/XQVThemeColours.h"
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
    const EditorLayout& layoutOf (const XQVProduct& product)
    {
        if (product.editorLayout == nullptr)
            throw std::logic_error ("XQVAudioProcessorEditor: the product has no editor layout");
        return *product.editorLayout;
    }

    std::atomic<bool> softwareRenderingForced { false };

    int64_t steadyNowNs() noexcept
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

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
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
        {
            const auto& x = a[i];
            const auto& y = b[i];
            if (x.scaffold != y.scaffold || x.snapshot.bounds != y.snapshot.bounds || x.snapshot.position != y.snapshot.position
                || x.snapshot.clip != y.snapshot.clip || x.snapshot.opacity != y.snapshot.opacity
                || x.snapshot.focusState != y.snapshot.focusState || ! sameGeometry (x.snapshot.children, y.snapshot.children))
                return false;
        }
        return true;
    }

    bool anyRedrawRequested (const std::vector<XQVSkiaComponent::RenderItem>& items)
    {
        for (const auto& item : items)
            if ((item.scaffold != nullptr && item.scaffold->redrawRequested.load()) || anyRedrawRequested (item.snapshot.children))
                return true;
        return false;
    }

    void clearRedrawRequests (const std::vector<XQVSkiaComponent::RenderItem>& items)
    {
        for (const auto& item : items)
        {
            if (item.scaffold != nullptr)
                item.scaffold->redrawRequested.store (false);
            clearRedrawRequests (item.snapshot.children);
        }
    }

    /** Keeps the render target of a frame pushed until the frame is left, also early. */
    struct RenderTargetScope
    {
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
      prefs (p.getProduct())
{
    // The first editor of a processor keeps the artwork alive for the editors after it.
    std::call_once (processor.drawingDataOnce, [this] { processor.sharedDrawingData = XQDrawingJSON::get(); });

    systemDarkMode = Desktop::getInstance().isDarkModeActive();

    if (! gpuAccelerationAllowed && prefs.gpuAcceleration.value == XQVUserPrefs::GPUAcceleration::Enabled)
        prefs.gpuAcceleration.setValue (XQVUserPrefs::GPUAcceleration::Reduced);
    gpuEnabled = prefs.gpuAcceleration.value == XQVUserPrefs::GPUAcceleration::Enabled ? 1 : 0;

    lookAndFeel = XQVLookAndFeelWrapper::get();
    if (&LookAndFeel::getDefaultLookAndFeel() != lookAndFeel.get())
        LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
    dspUsage = processor.dspUsage;
    frameUsage = processor.renderUsage;

    sketchHost = std::make_unique<XQVSketchPublic> (processor, gpuEnabled == 1);

    advancedPanel = std::make_shared<XQVMetaComponent>();
    content = std::make_shared<XQVMetaComponent>();
    mainPanel = std::make_shared<XQVMetaComponent>();
    sidePanel = std::make_shared<XQVMetaComponent>();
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
    desktop.removeFocusChangeListener (this);
    desktop.addFocusChangeListener (this);
    desktop.removeDarkModeSettingListener (this);
    desktop.addDarkModeSettingListener (this);

    modalViewer = std::make_shared<XQVModalViewer>();

    processor.midiMapChanged.connect (this, &XQVAudioProcessorEditor::refreshMidiMap);
    presetController = processor.presetController;

    createToolbars();

    sketchHost->setLanguage (currentLanguage());
    sketchHost->setTheme (isDark() ? darkTheme : 0);
    sketchHost->setMetersVisible (prefs.metering.value == XQVUserPrefs::Metering::Enabled);
    sketchHost->setHighlightedParameter (-1);

    setAdvancedPaneOpen (prefs.alwaysOpenAdvPane.value == XQVUserPrefs::AlwaysOpenAdvPane::Enabled
                             || processor.pluginState.isAdvancedPaneOpen(),
                         true);

    processor.undoManager.sendStateChanged();

    // Every control starts from its parameter's current value.
    const auto n = product.numParameters();
    for (const auto& definition : product.parameterDefinitions)
    {
        if (definition.index < 0 || (unsigned) definition.index >= n)
            throw std::out_of_range ("invalid array<T, N> subscript");
        if (auto* parameter = processor.getParameterPointer ((unsigned) definition.index))
            onParameterChanged ((unsigned) definition.index, parameter->getValue(), parameter->getValue());
    }

    const bool doubleClick = prefs.doubleClickKeyEntry.value == XQVUserPrefs::DoubleClickKeyEntry::DoubleClick;
    setWantsKeyboardFocus (! doubleClick);
    setMouseClickGrabsKeyboardFocus (! doubleClick);

    midiMap = processor.getMidiMap();
    setHostTempo (product.tempoBpmIndex >= 0 ? (double) product.parameterDefault ((unsigned) product.tempoBpmIndex) : 120.0);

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

    openGLContext.attachTo (*this);
    timerCallback();
    startTimer (timerPeriodMs);
}

XQVAudioProcessorEditor::~XQVAudioProcessorEditor()
{
    stopTimer();
    processor.editorJobs.setEnabled (false);
    processor.renderJobs.setEnabled (false);

    auto& desktop = Desktop::getInstance();
    desktop.removeFocusChangeListener (this);
    desktop.removeDarkModeSettingListener (this);

    // Stops the render thread, which releases every GPU object in openGLContextClosing.
    openGLContext.detach();
    openGLContext.setRenderer (nullptr);

    PopupMenu::dismissAllActiveMenus();
    removeAllChildren();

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
    modalViewer.reset();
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
    const auto place = [] (Component& c, Rectangle<float> r) { c.setBounds (r.toNearestInt()); };
    place (*mainPanel, layout.mainPanel);
    place (*advancedPanel, layout.advancedPanel);
    place (*sidePanel, layout.sidePanel);
    mainLayout->setBounds (0, 0, layout.mainArtworkSize.x, layout.mainArtworkSize.y);
    advancedLayout->setBounds (0, 0, layout.advancedArtworkSize.x, layout.advancedArtworkSize.y);
    // Not in the tree: the renderer draws them into one image, the software path paints them itself.
    mainLayout->setVisible (true);
    advancedLayout->setVisible (true);

    // The panels are the editor's: the timer updates them itself, so content does not own them.
    sketchHost->setBounds (0, 0, layout.mainArtworkSize.x, layout.mainArtworkSize.y);
    content->addAndMakeVisible (*sketchHost);
    content->addChildComponent (*advancedPanel);
    content->addAndMakeVisible (*mainPanel);
    content->addAndMakeVisible (*sidePanel);

    content->addChild (focusRingParent, true);
    content->addChildComponent (*modalViewer);
    modalViewer->setBounds (0, 0, layout.openWidth, layout.height);
    content->setVisible (true);
    addAndMakeVisible (*content);
}

//==============================================================================
XQVAudioProcessorEditor::Size XQVAudioProcessorEditor::computeSize (float hostScaleFactor, float uiScaleFactor, int baseWidth,
                                                                   int baseHeight, int minimumWidth) noexcept
{
    Size size;
    const float s = std::max (0.0f, hostScaleFactor * uiScaleFactor);
    size.width = std::max ((int) std::floor (s * (float) baseWidth), minimumWidth);
    size.height = (int) std::floor ((float) size.width / (float) baseWidth * (float) baseHeight);
    size.contentScale = ((float) size.width / (float) baseWidth) / hostScaleFactor;
    return size;
}

int XQVAudioProcessorEditor::getMinimumWidth() const noexcept
{
    return processor.wrapperType == AudioProcessor::wrapperType_AAX ? 453 : 100;
}

int XQVAudioProcessorEditor::getBaseWidth (bool open) const noexcept
{
    return open ? layout.openWidth : layout.closedWidth;
}

void XQVAudioProcessorEditor::applySize (float uiScaleFactor, bool open)
{
    const auto base = getBaseWidth (open);
    const auto size = computeSize (hostScale.load(), uiScaleFactor, base, layout.height, getMinimumWidth());
    contentScale.store (size.contentScale);
    invalidateArtwork();
    targetWidth = size.width;
    targetHeight = size.height;
    setBounds (getX(), getY(), size.width, size.height);
}

void XQVAudioProcessorEditor::setScaleFactor (float newScale)
{
    // A host scale of 0 (or none at all) would make the content scale infinite.
    if (! std::isfinite (newScale) || newScale <= 0.0f || newScale == hostScale.load())
        return;
    hostScale.store (newScale);
    applySize ((float) prefs.uiScale.value * 0.01f, advancedPaneOpen);
}

void XQVAudioProcessorEditor::setUIScale (float percent)
{
    if (! std::isfinite (percent))
        return;
    const auto p = std::clamp ((int) std::round (percent), XQVUserPrefs::minimumUIScale, XQVUserPrefs::maximumUIScale);
    prefs.uiScale.setValue (p);
    lookAndFeel->uiScalePercent = p;
    applySize ((float) p * 0.01f, advancedPaneOpen);
}

void XQVAudioProcessorEditor::resized()
{
    if (targetWidth > 0 && (getWidth() != targetWidth || getHeight() != targetHeight))
    {
        // The host cannot size the editor freely; the next call finds the sizes equal.
        setBounds (getX(), getY(), targetWidth, targetHeight);
        return;
    }
    const auto k = hostScale.load() * contentScale.load();
    content->setTransform (AffineTransform::scale (k));
}

//==============================================================================
int XQVAudioProcessorEditor::currentLanguage() const
{
    auto language = prefs.language.value;
    if (language == XQVLanguage::None)
        language = XQVLanguage::languageFromCode (processor.languageCode);
    const auto& offered = product.productLanguages;
    if (std::find (offered.begin(), offered.end(), (int32_t) language) == offered.end())
        return XQVLanguage::English;
    return language;
}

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
    const auto theme = dark ? darkTheme : 0;
    lookAndFeel->theme = theme;
    lookAndFeel->palette.setMany (themeColours (theme));
    lookAndFeel->applyPalette();
}

void XQVAudioProcessorEditor::applyColourScheme (int mode)
{
    prefs.darkMode.setValue (prefs.darkMode.fromStored (mode));
    const bool dark = isDark();
    sketchHost->setTheme (dark ? darkTheme : 0);
    mainLayout->setTheme (dark ? darkTheme : 0);
    advancedLayout->setTheme (dark ? darkTheme : 0);
    applyLookAndFeelTheme (dark);
    sendLookAndFeelChange();
    content->markAllForRedraw();
    invalidateArtwork();
    repaint();
}

void XQVAudioProcessorEditor::darkModeSettingChanged()
{
    systemDarkMode = Desktop::getInstance().isDarkModeActive();
    applyColourScheme ((int) prefs.darkMode.value);
}

void XQVAudioProcessorEditor::setAdvancedPaneOpen (bool open, bool syncButton)
{
    if (! syncButton && open == advancedPaneOpen)
        return;
    sketchHost->setAdvancedPane (open);
    const auto uiScaleFactor = (float) prefs.uiScale.value * 0.01f;
    if (open)
    {
        advancedPanel->setVisible (true);
        content->setBounds (0, 0, layout.openWidth, layout.height);
        applySize (uiScaleFactor, true);
        processor.pluginState.setAdvancedPaneIsOpen (true);
        advancedPaneOpen = true;
    }
    else
    {
        content->setBounds (0, 0, layout.closedWidth, layout.height);
        applySize (uiScaleFactor, false);
        advancedPanel->setVisible (false);
        processor.pluginState.setAdvancedPaneIsOpen (false);
        advancedPaneOpen = false;
    }
    resized();
}

void XQVAudioProcessorEditor::setHostTempo (double bpm)
{
    if (! std::isfinite (bpm))
        return;
    if (hostTempo.unset || bpm != hostTempo.current)
        hostTempo.changed = true;
    hostTempo.unset = false;
    hostTempo.current = bpm;
}

void XQVAudioProcessorEditor::refreshMidiMap()
{
    midiMap = processor.getMidiMap();
}

bool XQVAudioProcessorEditor::hitTest (int x, int y)
{
    return ! menuOpen && AudioProcessorEditor::hitTest (x, y);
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

void XQVAudioProcessorEditor::globalFocusChanged (Component* focused)
{
    int index = -1;
    if (auto* ring = dynamic_cast<XQVFocusRing*> (focused); ring != nullptr && ring->ringData != nullptr)
        index = ring->ringData->id;
    sketchHost->setHighlightedParameter (index);
    processor.midiLearnTarget.store (index);
}

//==============================================================================
// The frame timer (message thread).

void XQVAudioProcessorEditor::takeAudioParams()
{
    auto& slot = processor.uiParams[0];
    const auto& latest = slot.read();
    if (slot.getLastRead() == nullptr)
        return;
    if (haveAudioParams && sameAudioParams (latest, audioParams))
        return;
    audioParams = latest;
    haveAudioParams = true;
}

void XQVAudioProcessorEditor::onParameterChanged (unsigned index, float value, float secondValue)
{
    sketchHost->writeParameterValue (index, value, secondValue);
}

void XQVAudioProcessorEditor::pollParameterChanges()
{
    const auto n = product.numParameters();
    for (unsigned i = 0; i < n; ++i)
    {
        if ((int32_t) i == product.tempoBpmIndex)
            continue;
        auto* parameter = processor.getParameterPointer (i);
        float value = 0.0f, second = 0.0f;
        if (parameter != nullptr && parameter->takeChangedValue (value, second))
            onParameterChanged (i, value, second);
    }

    // The tempo follows the host in tempo mode 0 and the BPM parameter otherwise.
    const auto modeIndex = product.tempoModeIndex, bpmIndex = product.tempoBpmIndex;
    if (modeIndex < 0 || bpmIndex < 0 || (unsigned) std::max (modeIndex, bpmIndex) >= n)
        return;
    auto* bpmParameter = processor.getParameterPointer ((unsigned) bpmIndex);
    auto* modeParameter = processor.getParameterPointer ((unsigned) modeIndex);
    if (bpmParameter == nullptr || modeParameter == nullptr)
        return;
    const auto mode = product.fromNormalisedRounded ((unsigned) modeIndex, modeParameter->getValue());
    float value = 0.0f, second = 0.0f;
    const bool bpmChanged = bpmParameter->takeChangedValue (value, second);
    if (mode == 0.0f)
    {
        if (hostTempo.changed)
            onParameterChanged ((unsigned) bpmIndex, product.toNormalised ((unsigned) bpmIndex, (float) hostTempo.current), 0.0f);
    }
    else if (bpmChanged)
    {
        onParameterChanged ((unsigned) bpmIndex, value, 1.0f);
    }
}

void XQVAudioProcessorEditor::timerCallback()
{
    processor.editorJobs.setEnabled (true);
    processor.editorJobs.drain (this);

    takeAudioParams();
    pollParameterChanges();

    mainPanel->updateFrame (false);
    sidePanel->updateFrame (false);
    advancedPanel->updateFrame (false);

    auto* focused = Component::getCurrentlyFocusedComponent();
    focusRingParent->setFocusedComponent (focused != nullptr && isParentOf (focused) ? focused : nullptr);
    auto ring = focusRingParent->getFocusedRing();

    content->updateFrame (false);
    modalViewer->updateFrame (false);

    collected.clear();
    std::optional<Rectangle<float>> clip;
    collectRenderItems (collected, this, clip);

    auto mode = renderMode.load();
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
    const bool changed = dirty || ring != nullptr || sketchMoves || anyRedrawRequested (collected) || ! sameGeometry (collected, lastCollected);

    if (mode == renderSoftware)
    {
        if (openGLContext.isAttached())
            switchToSoftware();
        const bool sketchWantsFrame = softwareSketchWantsFrame();
        if (changed || softwareRepaintPending || sketchWantsFrame)
        {
            softwareRepaintPending = false;
            softwareItems = collected;
            repaint();
        }
    }
    else
    {
        publishDrawList (collected, std::move (ring));
        // Jobs for the renderer (a meter reset among them) run only in a frame.
        const bool jobsWaiting = processor.renderJobs.getNumWaiting() > 0;
        const bool wanted = changed || jobsWaiting || mode == renderUndecided || captureRequested.load() || frameWantedAgain.exchange (false);
        if (wanted && steadyNowNs() - lastFrameTimeNs.load() >= repaintAfterNs && openGLContext.isAttached())
            openGLContext.triggerRepaint();
        else if (wanted)
            frameWantedAgain.store (true);
    }

    std::swap (collected, lastCollected);
    hostTempo.changed = false;
    hostTempo.previous = hostTempo.current;
}

void XQVAudioProcessorEditor::publishDrawList (std::vector<XQVSkiaComponent::RenderItem>& items, std::shared_ptr<XQVFocusRing::Data> ring)
{
    // The back list's storage is reused from tick to tick.
    backList->items.assign (items.begin(), items.end());
    backList->focusRing = std::move (ring);
    backList = middleList.exchange (backList);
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
    openGLContext.detach();
    componentsDirty.store (true);
    softwareLayoutDirty = true;
    softwareRepaintPending = true;
    softwareItems.clear();
    repaint();
}

//==============================================================================
// The renderer (OpenGL thread).

void XQVAudioProcessorEditor::setSoftwareRenderingForced (bool forced) noexcept
{
    softwareRenderingForced.store (forced);
}

bool XQVAudioProcessorEditor::isSoftwareRenderingForced() noexcept
{
    return softwareRenderingForced.load();
}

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

void XQVAudioProcessorEditor::releaseGpuResources()
{
    retireGpuObject (artworkTexture);
    sketchHost->openGLContextClosing();
    if (gpuContext != nullptr)
        gpuContext->releaseQueued();
}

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
    lastFrontList = nullptr;
}

void XQVAudioProcessorEditor::drawArtwork (void* pixels, int width, int height, size_t lineStride, bool rgba, float scale, uint32_t background)
{
    const auto info = SkImageInfo::Make (width, height, rgba ? kRGBA_8888_SkColorType : kBGRA_8888_SkColorType, kPremul_SkAlphaType);
    auto surface = SkSurface::MakeRasterDirect (info, pixels, lineStride);
    if (surface == nullptr || surface->getCanvas() == nullptr)
        return;
    auto* canvas = surface->getCanvas();
    canvas->drawColor (background, SkBlendMode::kSrc);
    canvas->scale (scale, scale);
    advancedLayout->drawOnCanvas (canvas);
    mainLayout->drawOnCanvas (canvas);
}

int XQVAudioProcessorEditor::renderJuceComponents (int width, int height, float scale)
{
    if (width <= 0 || height <= 0)
        return 1;
    artworkPixels.resize ((uint32_t) width * (uint32_t) height * 4u);
    drawArtwork (artworkPixels.data(), width, height, (size_t) width * 4u, true, scale, 0);

    auto texture = artworkTexture.lock();
    if (texture == nullptr || texture->width != width || texture->height != height)
    {
        retireGpuObject (artworkTexture);
        texture = std::make_shared<XQVTexture> (width, height);
        gpuContext->track (texture);
        artworkTexture = texture;
    }
    if (texture->name == 0)
        return 1;
    texture->upload (artworkPixels.data(), 0.0f, 0.0f);
    return 2;
}

void XQVAudioProcessorEditor::updateSketchConfiguration()
{
    auto& slot = processor.uiParams[1];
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
        framesWithoutSketch = 0;
        sketchHost->updateSketch (XQSketchAudioParams::fallback(), {});
    }
}

void XQVAudioProcessorEditor::renderOpenGL()
{
    lastFrameTimeNs.store (steadyNowNs());
    frameUsage->startBlock();

    processor.renderJobs.setEnabled (true);
    processor.renderJobs.drain (this);

    updateSketchConfiguration();
    sketchHost->dispatchMeters();

    if (renderMode.load() != renderGPU)
    {
        const bool current = OpenGLContext::getCurrentContext() == &openGLContext;
        const auto* version = current ? reinterpret_cast<const char*> (glGetString (GL_VERSION)) : nullptr;
        if (! current || ! openGLContext.areShadersAvailable() || ! glVersionAllowsGpu (version) || softwareRenderingForced.load())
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

    if (newListFlag.exchange (1) == 0)
    {
        frontList = middleList.exchange (frontList);
        lastFrontList = frontList;
    }
    if (lastFrontList == nullptr)
        return;

    if (drawSketch)
    {
        // The layers render into their own targets; the frame continues on the window's.
        sketchHost->storePaneOffset (0.0f);
        sketchHost->prepareFrame (&openGLContext, renderHostScale * renderContentScale);
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        glViewport (0, 0, width, height);
    }

    // The artwork over the clear colour, premultiplied, with the widgets' quad.
    glEnable (GL_BLEND);
    glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (const auto texture = artworkTexture.lock())
        gpuContext->quadRender().draw (*texture);

    if (drawSketch)
        sketchHost->composeFrame();
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    const auto& ring = lastFrontList->focusRing;
    if (ring != nullptr && ring == focusRingParent->getFocusedRing())
        focusRingParent->updateFocusRing (*ring);
    else
        focusRingParent->updateFocusRing (XQVFocusRing::Data());

    // Premultiplied colours from here on.
    glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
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
    for (auto& item : renderItems)
        item.scaffold->compose (gpuContext.get());
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    if (captureRequested.exchange (false))
        captureGLFrame (width, height);

    renderMode.store (renderGPU);
    framesDrawn.fetch_add (1);
    lastFrameDurationNs.store (steadyNowNs() - lastFrameTimeNs.load());
    frameUsage->endBlock (1, 60.0);
}

void XQVAudioProcessorEditor::captureGLFrame (int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    std::vector<uint8_t> rows ((size_t) width * (size_t) height * 4);
    glBindFramebuffer (GL_FRAMEBUFFER, 0);
    glPixelStorei (GL_PACK_ALIGNMENT, 4);
    glReadPixels (0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());

    Image frame (Image::ARGB, width, height, false, SoftwareImageType());
    {
        Image::BitmapData bits (frame, Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
        {
            const auto* src = rows.data() + (size_t) (height - 1 - y) * (size_t) width * 4;
            auto* dst = bits.getLinePointer (y);
            for (int x = 0; x < width; ++x, src += 4, dst += 4)
            {
                // JUCE's ARGB pixels are B, G, R, A in memory.
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
                dst[3] = 255;
            }
        }
    }
    capturedFrame = frame;
    captureDone.signal();
}

void XQVAudioProcessorEditor::invalidateArtwork() noexcept
{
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

Image XQVAudioProcessorEditor::captureFrame (int timeoutMs)
{
    if (renderMode.load() == renderSoftware && openGLContext.isAttached())
        switchToSoftware();
    if (renderMode.load() == renderSoftware || ! openGLContext.isAttached())
    {
        const auto scale = (float) Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds())->scale;
        return createComponentSnapshot (getLocalBounds(), true, scale);
    }

    captureDone.reset();
    capturedFrame = {};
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

void XQVAudioProcessorEditor::paintSoftwareFrame (Graphics& g)
{
    const auto start = steadyNowNs();
    const float physical = physicalScaleOf (g);
    const int w = (int) std::ceil ((float) getWidth() * physical), h = (int) std::ceil ((float) getHeight() * physical);
    if (w <= 0 || h <= 0)
        return;
    const float scale = (float) getWidth() / (float) getBaseWidth (advancedPaneOpen) * physical;

    if (softwareLayoutDirty || ! softwareLayoutImage.isValid() || softwareLayoutImage.getWidth() != w
        || softwareLayoutImage.getHeight() != h || softwareLayoutScale != scale)
    {
        softwareLayoutDirty = false;
        softwareLayoutScale = scale;
        if (! softwareLayoutImage.isValid() || softwareLayoutImage.getWidth() != w || softwareLayoutImage.getHeight() != h)
            softwareLayoutImage = Image (Image::ARGB, w, h, false, SoftwareImageType());
        Image::BitmapData pixels (softwareLayoutImage, Image::BitmapData::writeOnly);
        drawArtwork (pixels.data, w, h, (size_t) pixels.lineStride, false, scale, 0xff000000u | (clearGrey * 0x010101u));
    }

    if (! softwareFrameImage.isValid() || softwareFrameImage.getWidth() != w || softwareFrameImage.getHeight() != h)
        softwareFrameImage = Image (Image::ARGB, w, h, false, SoftwareImageType());
    {
        Image::BitmapData frame (softwareFrameImage, Image::BitmapData::readWrite);
        const Image::BitmapData base (softwareLayoutImage, Image::BitmapData::readOnly);
        for (int y = 0; y < h; ++y)
            std::memcpy (frame.getLinePointer (y), base.getLinePointer (y), (size_t) w * 4);

        auto surface = SkSurface::MakeRasterDirect (SkImageInfo::Make (w, h, kBGRA_8888_SkColorType, kPremul_SkAlphaType),
                                                    frame.data, (size_t) frame.lineStride);
        if (surface != nullptr && surface->getCanvas() != nullptr)
        {
            const auto ring = focusRingParent->getFocusedRing();
            focusRingParent->updateFocusRing (ring != nullptr ? XQVFocusRing::Data (*ring) : XQVFocusRing::Data());
            if (softwareItems.empty())
            {
                std::optional<Rectangle<float>> clip;
                collectRenderItems (softwareItems, this, clip);
            }
            // The sketch over the artwork and under the widgets, as on the GPU path.
            if (! modalViewer->shown.load())
            {
                sketchHost->dispatchMeters();
                sketchHost->storePaneOffset (0.0f);
                sketchHost->drawFrameInSoftware (surface->getCanvas(), scale);
            }
            drawRenderListOnCanvas (surface->getCanvas(), softwareItems, scale);
            clearRedrawRequests (softwareItems);
        }
    }

    g.setImageResamplingQuality (Graphics::lowResamplingQuality);
    g.drawImageTransformed (softwareFrameImage, AffineTransform::scale (1.0f / physical));
    framesDrawn.fetch_add (1);
    lastFrameDurationNs.store (steadyNowNs() - start);
}
}
