/*
 * Carries state, meter data and input between the editor and the product's sketch. A setter stores
 * its value, raises a flag and counts the change; the next frame lowers the flag and passes the
 * value on. The render loop calls updateSketch first, since it makes the sketch, then
 * dispatchMeters, then prepareFrame, then composeFrame or its two halves. Mouse events run the
 * other way: the sketch fills lists of changes and gestures, and applyReported turns them into
 * parameter writes. Without a sketch, frame calls do nothing and mouse events go to the parent.
 */
#include "framework/drawing/XQVSketchPublic.h"

#include "framework/core/XQVAudioParameter.h"
#include "framework/core/XQVAudioProcessor.h"
#include "framework/drawing/MeterMessaging.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace juce
{
namespace
{
    // These numbers go unchanged to the sketch's handleMouse, so both sides have to agree on them.
    constexpr int kindEnter = 0, kindExit = 1, kindDown = 2, kindUp = 3, kindMove = 4, kindDrag = 5;

    XQVSketchPublic::SketchFactory productFactory (const XQVProduct& product)
    {
        // An empty factory is a valid result: build then skips the call and leaves no sketch,
        // without logging a failure.
        if (product.createSketch == nullptr)
            return {};
        return [create = product.createSketch] (const XQVProduct& p, const XQSketchHostParams& h, const XQSketchAudioParams& a,
                                                MeterMessaging* m) { return create (p, h, a, m); };
    }
}

//==============================================================================
void XQVSketchPublic::DimBitsBuffer::publish (const DimBits& bits)
{
    // Three slots rotate among writer, middle and reader, so neither side waits for the other. At
    // the start the writer holds 0, the middle 1 and the reader 2. The first publish fills slot 0,
    // leaves 0 | 4 = 4 in the middle and takes slot 1 for the next write.
    slots[writeSlot] = bits;
    writeSlot = middle.exchange (writeSlot | freshMark) & slotMask;
}

const XQVSketchPublic::DimBits* XQVSketchPublic::DimBitsBuffer::take()
{
    // Only this side lowers the fresh mark, so a mark seen here is still up at the exchange. A
    // publish in between just means that a newer map is taken.
    if ((middle.load() & freshMark) != 0)
    {
        // The slot handed back carries no mark, so a second take without a new publish keeps the
        // same map. After the first publish the middle holds 4: the reader gives 2 and gets 4 & 3
        // = 0.
        readSlot = middle.exchange (readSlot) & slotMask;
        taken = true;
    }
    return taken ? &slots[readSlot] : nullptr;
}

bool XQVSketchPublic::KeyForwarder::keyPressed (const KeyPress& key, Component* origin)
{
    // The lock covers both the null check and the call, since the render thread may replace the
    // sketch between them.
    const std::lock_guard<std::recursive_mutex> lock (host.mutex);
    return host.sketch != nullptr && host.sketch->keyPressed (key, origin);
}

bool XQVSketchPublic::KeyForwarder::keyStateChanged (bool isKeyDown, Component* origin)
{
    const std::lock_guard<std::recursive_mutex> lock (host.mutex);
    return host.sketch != nullptr && host.sketch->keyStateChanged (isKeyDown, origin);
}

//==============================================================================
XQVSketchPublic::XQVSketchPublic (XQVAudioProcessor& p, bool gpu) : XQVSketchPublic (p, gpu, productFactory (p.getProduct())) {}

// No sketch exists when this returns; the first updateSketch builds it. The processor and its
// product are held by reference and have to outlive this component.
XQVSketchPublic::XQVSketchPublic (XQVAudioProcessor& p, bool gpu, SketchFactory f)
    : XQVFocusRing (-1), processor (p), product (p.getProduct()), factory (std::move (f)), gpuEnabled (gpu)
{
    // Never equal to a real configuration.
    audioParams.inputLayout = std::numeric_limits<uint32_t>::max();
    audioParams.outputLayout = std::numeric_limits<uint32_t>::max();

    // By parameter index: the host's list is in the product's host order, which need not be it.
    const auto n = product.numParameters();
    parameters.assign (n, nullptr);
    for (unsigned i = 0; i < n; ++i)
        parameters[i] = processor.getParameterPointer (i);

    numValues = n;
    // At least one entry is allocated, so the array exists even for a product without parameters,
    // while numValues stays 0 and writeParameterValue refuses every index.
    parameterValues = std::make_unique<std::atomic<uint64_t>[]> (std::max<size_t> (n, 1));
    for (size_t i = 0; i < std::max<size_t> (n, 1); ++i)
        parameterValues[i].store (0);

    // Clearing a vector keeps its capacity, so later mouse events reuse this room. A gesture has a
    // beginning and an end, hence two entries per parameter.
    pendingChanges.reserve (n);
    pendingGestures.reserve (2 * n);

    ringData->outset = 2.5f;
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);
    addKeyListener (&keyForwarder);
}

XQVSketchPublic::~XQVSketchPublic()
{
    // The forwarder is a member and is destroyed before the Component base, so it has to leave the
    // listener list first.
    removeKeyListener (&keyForwarder);
    endOpenGestures();
    pendingChanges.clear();
    pendingGestures.clear();
    sketchControls.clear();
    // The sketch's layers are subscribed to the channel, so they are taken off it before the
    // sketch is destroyed below.
    if (meterHub != nullptr)
        meterHub->unsubscribeAll();
    meterHub.reset();
    const std::lock_guard<std::recursive_mutex> lock (mutex);
    sketch.reset();
}

void XQVSketchPublic::logFailure (const char* where, const char* what)
{
    // One flag serves every kind of failure: after a failed build has been logged, a later dropped
    // frame or mouse event is not. This keeps a sketch that throws on each frame from flooding the
    // log.
    if (failureLogged)
        return;
    failureLogged = true;
    Logger::writeToLog (String ("XQVSketchPublic: ") + where + ": " + (what != nullptr ? what : "unknown error"));
}

//==============================================================================
void XQVSketchPublic::updateSketch (const XQSketchAudioParams& params, std::weak_ptr<MeterMessaging> weakHub)
{
    // An expired or empty channel locks to null and counts as a channel of its own: the sketch is
    // then built without meters. On the usual frame both comparisons hold and nothing happens.
    auto hub = weakHub.lock();
    if (hub == meterHub && params == audioParams)
        return;

    // The old channel lets go of the old sketch's layers before that sketch is replaced. The new
    // channel is emptied too, so that only the layers built below are subscribed to it.
    if (meterHub != nullptr)
        meterHub->unsubscribeAll();
    if (hub != nullptr)
        hub->unsubscribeAll();
    meterHub = std::move (hub);
    watchHub();

    const std::lock_guard<std::recursive_mutex> lock (mutex);
    // The build below also answers a rebuild asked for by a closing context, so dispatchMeters
    // must not build a second time.
    rebuildPending.store (false);
    if (params.isValid())
        build (params);
    else
        removeSketch();
}

void XQVSketchPublic::watchHub()
{
    // This second reference has its own short lock, so wantsFrame can query the channel without
    // waiting for a frame that holds the main mutex.
    const std::lock_guard<std::mutex> lock (watchedHubMutex);
    watchedHub = meterHub;
}

bool XQVSketchPublic::wantsFrame() const
{
    // The counters start at 0 and the largest 64-bit value, so they differ until a first frame has
    // run. The atomics are tested first, and the lock is taken only when none of them asks for a
    // frame.
    if (! hasSketch.load() || ! settled.load() || rebuildPending.load() || changeCount.load() != changesSeen.load())
        return true;
    const std::lock_guard<std::mutex> lock (watchedHubMutex);
    return watchedHub != nullptr && watchedHub->hasPendingData();
}

void XQVSketchPublic::build (const XQSketchAudioParams& params)
{
    // Called with the mutex held. The old sketch gives up its GPU objects here but stays in place
    // until the factory has returned.
    if (sketch != nullptr)
        sketch->releaseGpuResources();

    std::unique_ptr<XQVSketchAbstract> made;
    if (factory)
    {
        try
        {
            const auto area = product.editorLayout != nullptr ? product.editorLayout->sketchArea() : juce::Point<int>();
            const XQSketchHostParams host { area.x, area.y, gpuEnabled };
            made = factory (product, host, params, meterHub.get());
        }
        catch (const std::exception& e)
        {
            logFailure ("the sketch could not be built", e.what());
        }
        catch (...)
        {
            logFailure ("the sketch could not be built", nullptr);
        }
    }

    // A factory that threw or returned null leaves made empty, so the old sketch goes in that case
    // as well.
    sketch = std::move (made);
    hasSketch.store (sketch != nullptr);
    // The new sketch has not drawn yet; wantsFrame keeps asking for frames until finishFrame finds
    // it at rest.
    settled.store (false);
    // The configuration is kept even when no sketch came of it, so a failing build is not
    // tried again every frame.
    audioParams = params;
    if (sketch == nullptr)
    {
        // A factory that threw may already have subscribed some layers; they must not stay on the
        // channel.
        if (meterHub != nullptr)
            meterHub->unsubscribeAll();
        return;
    }

    // Pushing starts now that the layers have subscribed.
    if (meterHub != nullptr)
        meterHub->setDisabled (false);
    sketch->addSketchComponents (sketchControls);
    fullRedrawPending = true;
    pushState();
}

void XQVSketchPublic::removeSketch()
{
    if (sketch == nullptr)
        return;
    sketch->releaseGpuResources();
    sketch.reset();
    hasSketch.store (false);
}

void XQVSketchPublic::openGLContextClosing()
{
    // The sketch object itself stays until the rebuild replaces it. Without a meter channel no
    // rebuild is asked for, and the same sketch carries on.
    if (sketch != nullptr)
        sketch->releaseGpuResources();
    if (meterHub != nullptr)
    {
        meterHub->unsubscribeAll();
        rebuildPending.store (true);
    }
}

void XQVSketchPublic::dispatchMeters()
{
    // The listeners write into the sketch's layers.
    const std::lock_guard<std::recursive_mutex> lock (mutex);
    // This comes before the dispatch so that the queued data reaches the layers of the new sketch.
    // It relies on audioParams still holding the configuration of the last build.
    if (rebuildPending.load())
    {
        rebuildPending.store (false);
        if (audioParams.isValid())
            build (audioParams);
    }

    if (meterHub == nullptr)
        return;
    try
    {
        meterHub->dispatch();
    }
    catch (...)
    {
    }
}

void XQVSketchPublic::resetMeters()
{
    const std::lock_guard<std::recursive_mutex> lock (mutex);
    if (sketch == nullptr)
        return;
    // What was queued before the reset goes in first, so it cannot bring a meter back.
    dispatchMeters();
    // A rebuild waiting in the dispatch may have failed and left no sketch.
    if (sketch == nullptr)
        return;
    sketch->resetMeters();
    pushState();
}

void XQVSketchPublic::transportStarted()
{
    const std::lock_guard<std::recursive_mutex> lock (mutex);
    if (sketch == nullptr)
        return;
    // The flag stays up until finishFrame lowers it, so it lasts for one drawn frame.
    sketch->redrawAll = true;
    sketch->statsTime = std::chrono::steady_clock::now();
}

//==============================================================================
void XQVSketchPublic::pushState()
{
    if (sketch == nullptr)
        return;
    // Takes no lock itself, so the caller holds the mutex. The dirty flags are left alone: one
    // that is still up sends the same value again with the next frame.
    sketch->advancedPaneOpen.exchange (advancedPane.load());
    sketch->advancedPaneChanged();
    sketch->setHighlightedParameter (highlightedParameter.load());
    sketch->setMetersVisible (metersVisible.load());
    sketch->setHostTiming (hostTiming.current);
    sketch->setDarkMode (theme.load());
    const auto lang = language.load();
    for (auto& layer : sketch->getLayers())
        layer->setLanguage (lang);
}

void XQVSketchPublic::applyPendingState (XQVSketchAbstract& s)
{
    // The flag is lowered before the value is read. A write that lands in between raises it again
    // and is handed over next frame; in the opposite order that write could be lost.
    if (advancedPaneDirty.exchange (false))
    {
        s.advancedPaneOpen.exchange (advancedPane.load());
        s.advancedPaneChanged();
    }
    if (languageDirty.exchange (false))
    {
        const auto lang = language.load();
        for (auto& layer : s.getLayers())
            layer->setLanguage (lang);
    }
    if (themeDirty.exchange (false))
        s.setDarkMode (theme.load());
    if (highlightDirty.exchange (false))
        s.setHighlightedParameter (highlightedParameter.load());
    if (metersVisibleDirty.exchange (false))
        s.setMetersVisible (metersVisible.load());
    // A plain bool is enough, because the timing is touched on the render thread only. It starts
    // raised, so the default timing is handed over even if the host reports none.
    if (hostTiming.changed)
    {
        hostTiming.changed = false;
        s.setHostTiming (hostTiming.current);
    }
    // The map taken may be newer than the flag just lowered. The flag raised for it then makes the
    // next frame apply the same map again.
    if (dimBitsDirty.exchange (false))
        if (const auto* bits = dimBits.take())
            s.updateDimBits (*bits);
    // Called on every frame, changed or not. The sketch gets the live atomic array rather than a
    // copy.
    s.setParameterValues (parameterValuesChanged.exchange (false), parameterValues.get(), numValues);
}

void XQVSketchPublic::prepareFrame (OpenGLContext* context, float displayScale)
{
    // The frame holds the sketch as the message thread's events do, so neither sees the
    // other half way.
    const std::lock_guard<std::recursive_mutex> lock (mutex);
    if (sketch == nullptr)
        return;
    // Changes written from here on wake the next frame.
    changesSeen.store (changeCount.load());

    try
    {
        auto& s = *sketch;
        applyPendingState (s);
        s.prepareFrame (context, displayScale, fullRedrawPending);
    }
    catch (const std::exception& e)
    {
        logFailure ("a frame was dropped", e.what());
    }
    catch (...)
    {
        logFailure ("a frame was dropped", nullptr);
    }
    // Lowered before finishFrame runs, which does not report the sketch as settled while a full
    // redraw is pending.
    fullRedrawPending = false;
}

void XQVSketchPublic::composeFrame()
{
    const std::lock_guard<std::recursive_mutex> lock (mutex);
    if (sketch == nullptr)
        return;

    auto& s = *sketch;
    try
    {
        s.composeFrame (std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    }
    catch (const std::exception& e)
    {
        logFailure ("a frame was dropped", e.what());
    }
    catch (...)
    {
        logFailure ("a frame was dropped", nullptr);
    }
    // Runs after a failed draw too, so the glide moves on and the settled state is refreshed.
    finishFrame (s);
}

// The caller holds the mutex around this call, so the work and the logging of its failure are
// under the same lock.
template <typename Work>
void XQVSketchPublic::guarded (Work&& work)
{
    try
    {
        work();
    }
    catch (const std::exception& e)
    {
        logFailure ("a frame was dropped", e.what());
    }
    catch (...)
    {
        logFailure ("a frame was dropped", nullptr);
    }
}

void XQVSketchPublic::renderFrame()
{
    const std::lock_guard<std::recursive_mutex> lock (mutex);
    if (sketch == nullptr)
        return;
    auto& s = *sketch;
    guarded ([&] { s.renderLayers (std::numeric_limits<int>::min(), std::numeric_limits<int>::max()); });
    finishFrame (s);
}

void XQVSketchPublic::drawLayers()
{
    const std::lock_guard<std::recursive_mutex> lock (mutex);
    if (sketch == nullptr)
        return;
    auto& s = *sketch;
    // finishFrame is left out here: with three regions in a frame, the glide would step three
    // times.
    guarded ([&] { s.drawLayers (std::numeric_limits<int>::min(), std::numeric_limits<int>::max()); });
}

void XQVSketchPublic::prepareFrameInSoftware (float scale)
{
    const std::lock_guard<std::recursive_mutex> lock (mutex);
    if (sketch == nullptr)
        return;
    changesSeen.store (changeCount.load());
    auto& s = *sketch;
    guarded ([&]
    {
        applyPendingState (s);
        s.prepareFrameInSoftware (scale, fullRedrawPending);
    });
    fullRedrawPending = false;
    finishFrame (s);
}

void XQVSketchPublic::composeInSoftware (SkCanvas* target)
{
    const std::lock_guard<std::recursive_mutex> lock (mutex);
    if (sketch == nullptr)
        return;
    auto& s = *sketch;
    guarded ([&] { s.composeInSoftware (target); });
}

void XQVSketchPublic::describeFrame (XQVFrameLedger& ledger)
{
    const std::lock_guard<std::recursive_mutex> lock (mutex);
    if (sketch != nullptr)
        sketch->describeFrame (ledger);
}

void XQVSketchPublic::drawFrameInSoftware (SkCanvas* target, float scale)
{
    const std::lock_guard<std::recursive_mutex> lock (mutex);
    // Without a target the pending state is not applied either; its flags stay up for the next
    // frame. The lock spans both halves, so they work on the same sketch.
    if (target == nullptr)
        return;
    prepareFrameInSoftware (scale);
    composeInSoftware (target);
}

void XQVSketchPublic::finishFrame (XQVSketchAbstract& s)
{
    s.valueGlide.advance();
    s.redrawAll = false;
    settled.store (s.isSettled() && ! fullRedrawPending);

    // Without the focus the ring is left as focusLost set it.
    if (! hasFocus.load())
        return;
    // The ring record is shared with the message thread, which clears it on focus loss.
    const std::lock_guard<std::recursive_mutex> lock (mutex);
    const auto index = s.focusedLayer.load();
    const auto& layers = s.getLayers();
    if (index < 0 || (size_t) index >= layers.size())
    {
        // No layer has the focus, as after focusLost sets the index to -1, or the index is beyond
        // this sketch's layers. The ring becomes empty rather than keeping its old place.
        setFocusRing ({}, 0.0f, 0);
        return;
    }
    auto& layer = *layers[(size_t) index];
    const auto ring = layer.getFocusRing();
    const auto& d = layer.getDefinition();
    const auto offset = s.paneOffset.load();
    // Moves the ring from the layer's coordinates to the component's. Only a layer with placement
    // 4 follows the pane: with bounds at x 600, an offset of -40 and a ring at x 12, the ring
    // lands at 572; any other placement gives 612.
    const auto x = d.bounds.getX() + (offset != 0.0f && d.placement == 4 ? offset : 0.0f);
    setFocusRing ({ ring.x + x, ring.y + d.bounds.getY(), ring.width, ring.height }, ring.cornerRadius, ring.colour);
}

//==============================================================================
void XQVSketchPublic::setAdvancedPane (bool open)
{
    // The order matters in all these setters. A frame that sees the flag finds the new value, and
    // one that sees the new count finds the flag, so a counted change is not left waiting.
    advancedPane.store (open);
    advancedPaneDirty.exchange (true);
    noteChange();
}

void XQVSketchPublic::setLanguage (int value)
{
    language.store (value);
    languageDirty.exchange (true);
    noteChange();
}

void XQVSketchPublic::setTheme (int value)
{
    theme.store (value);
    themeDirty.exchange (true);
    noteChange();
}

void XQVSketchPublic::setMetersVisible (bool visible)
{
    metersVisible.store (visible);
    metersVisibleDirty.exchange (true);
    noteChange();
}

void XQVSketchPublic::setHighlightedParameter (int index)
{
    highlightedParameter.store (index);
    highlightDirty.exchange (true);
    noteChange();
}

void XQVSketchPublic::writeParameterValue (unsigned index, float latest, float earlier)
{
    if (index >= numValues)
        return;
    const auto entry = XQVSketchAbstract::packValues (latest, earlier);
    // Both floats share one 64-bit atomic, so a reader cannot pair a new latest with an old
    // earlier. Going from (0.5, 0.4) to (0.5, 0.5) still raises the flag, because the earlier
    // value differs.
    const auto replaced = parameterValues[index].exchange (entry);
    const auto [oldLatest, oldEarlier] = XQVSketchAbstract::unpackValues (replaced);
    if (oldLatest != latest || oldEarlier != earlier)
    {
        parameterValuesChanged.exchange (true);
        noteChange();
    }
}

void XQVSketchPublic::setDimContribution (unsigned sketchId, int parameter, bool dimmed)
{
    auto& entries = stagingDimBits[sketchId];
    // A parameter not yet in the map is stored and published even when dimmed is false; only a
    // repeated value is skipped.
    if (const auto found = entries.find (parameter); found != entries.end() && found->second == dimmed)
        return;
    entries[parameter] = dimmed;
    // The whole map is published, because the slot being written may hold a version several edits
    // old.
    dimBits.publish (stagingDimBits);
    dimBitsDirty.exchange (true);
    noteChange();
}

bool XQVSketchPublic::isInterestedInFileDrag (const StringArray& files)
{
    if (files.size() != 1)
        return false;
    const std::lock_guard<std::recursive_mutex> lock (mutex);
    return sketch != nullptr && sketch->isInterestedInFileDrag (files);
}

void XQVSketchPublic::filesDropped (const StringArray& files, int x, int y)
{
    if (files.isEmpty())
        return;
    const std::lock_guard<std::recursive_mutex> lock (mutex);
    if (sketch != nullptr)
        sketch->filesDropped (processor, files, x, y);
}

void XQVSketchPublic::storePaneOffset (float offset)
{
    const std::lock_guard<std::recursive_mutex> lock (mutex);
    // Only a real move counts as a change. The offset is stored every frame, so counting each call
    // would keep wantsFrame true for good.
    if (sketch != nullptr && sketch->paneOffset.exchange (offset) != offset)
        noteChange();
}

//==============================================================================
bool XQVSketchPublic::mouseToSketch (int kind, const MouseEvent& e)
{
    const std::lock_guard<std::recursive_mutex> lock (mutex);
    if (sketch == nullptr)
    {
        // The sketch may have gone (a configuration without a rate) between press and release.
        if (kind == kindUp)
            endOpenGestures();
        return false;
    }

    // Nothing a layer throws may reach the host's message loop: the event's reports are
    // dropped and the lock is released on the way out.
    bool taken = false;
    try
    {
        taken = sketch->handleMouse (kind, e, pendingChanges, pendingGestures);
    }
    catch (const std::exception& ex)
    {
        // The lists may be half filled, so they are dropped whole. Gestures already begun stay in
        // openGestures until the button is released.
        logFailure ("a mouse event was dropped", ex.what());
        pendingChanges.clear();
        pendingGestures.clear();
    }
    catch (...)
    {
        logFailure ("a mouse event was dropped", nullptr);
        pendingChanges.clear();
        pendingGestures.clear();
    }

    // Applied after every event, taken or not: a change reported on the way out of a
    // layer must not wait for the next event the sketch takes.
    try
    {
        applyReported();
    }
    catch (const std::exception& ex)
    {
        logFailure ("a parameter change was dropped", ex.what());
        pendingChanges.clear();
        pendingGestures.clear();
    }
    // A drag ends with the button, whatever the sketch remembers: one replaced during the
    // drag, or MIDI learn switched on meanwhile, must not leave the host in a gesture.
    if (kind == kindUp)
        endOpenGestures();
    // Counted even when the event was not taken, since the sketch may have changed its look on the
    // way.
    noteChange();
    return taken;
}

void XQVSketchPublic::applyReported()
{
    if (midiLearnActive.load())
    {
        pendingChanges.clear();
        pendingGestures.clear();
        return;
    }

    const auto parameterAt = [this] (int index) -> XQVAudioParameter*
    { return index >= 0 && (size_t) index < parameters.size() ? parameters[(size_t) index] : nullptr; };

    // Beginnings go first, then values, then ends, so a click that reports all three in one event
    // still reaches the host as a write inside a gesture. A second beginning for an open parameter
    // is ignored.
    for (const auto& [index, begin] : pendingGestures)
        if (begin && std::find (openGestures.begin(), openGestures.end(), index) == openGestures.end())
            if (auto* p = parameterAt (index))
            {
                p->beginGesture (XQVAudioParameter::gestureMouse);
                openGestures.push_back (index);
            }

    for (const auto& [index, value] : pendingChanges)
    {
        // A change for an index past the product's parameters is dropped, the others land.
        auto* p = parameterAt (index);
        if (p == nullptr)
            logFailure ("a parameter change was dropped", "invalid array<T, N> subscript");
        if (p == nullptr || ! std::isfinite (value))
            continue;
        const auto i = (unsigned) index;
        // The value is rounded in plain units and then normalised again. For a linear range of 0
        // to 10 in steps of 0.5, an incoming 0.33 becomes 3.3, then 3.5, and 0.35 is written.
        auto plainValue = product.roundToStep (i, product.fromNormalisedRounded (i, value), 0);
        // Negative zero compares equal to zero, so this turns -0.0 into +0.0 before it is
        // normalised.
        if (plainValue == 0.0f)
            plainValue = 0.0f;
        const auto n = product.toNormalised (i, plainValue);
        p->setValue (n);
        p->sendValueChangedMessageToListeners (n);
    }
    pendingChanges.clear();

    for (const auto& [index, begin] : pendingGestures)
        if (! begin)
            if (const auto open = std::find (openGestures.begin(), openGestures.end(), index); open != openGestures.end())
            {
                // Taken off the list before endGesture, so endOpenGestures on the button's release
                // cannot end it again.
                openGestures.erase (open);
                if (auto* p = parameterAt (index))
                    p->endGesture (XQVAudioParameter::gestureMouse);
            }
    pendingGestures.clear();
}

void XQVSketchPublic::endOpenGestures()
{
    // After a drag whose end was reported the list is already empty and the host is told nothing
    // more.
    for (const auto index : openGestures)
        if (index >= 0 && (size_t) index < parameters.size() && parameters[(size_t) index] != nullptr)
            parameters[(size_t) index]->endGesture (XQVAudioParameter::gestureMouse);
    openGestures.clear();
}

void XQVSketchPublic::mouseEnter (const MouseEvent& e)
{
    if (! mouseToSketch (kindEnter, e))
        if (auto* parent = getParentComponent())
            parent->mouseEnter (e);
}

void XQVSketchPublic::mouseExit (const MouseEvent& e)
{
    // A change reported on leaving a layer has been applied by now, even when the event also goes
    // to the parent.
    if (! mouseToSketch (kindExit, e))
        if (auto* parent = getParentComponent())
            parent->mouseExit (e);
}

void XQVSketchPublic::mouseDown (const MouseEvent& e)
{
    if (! mouseToSketch (kindDown, e))
        if (auto* parent = getParentComponent())
            parent->mouseDown (e);
}

void XQVSketchPublic::mouseUp (const MouseEvent& e)
{
    // The open gestures are ended inside mouseToSketch, so they are closed before the parent sees
    // the release.
    if (! mouseToSketch (kindUp, e))
        if (auto* parent = getParentComponent())
            parent->mouseUp (e);
}

void XQVSketchPublic::mouseMove (const MouseEvent& e)
{
    if (! mouseToSketch (kindMove, e))
        if (auto* parent = getParentComponent())
            parent->mouseMove (e);
}

void XQVSketchPublic::mouseDrag (const MouseEvent& e)
{
    if (! mouseToSketch (kindDrag, e))
        if (auto* parent = getParentComponent())
            parent->mouseDrag (e);
}

void XQVSketchPublic::focusGained (FocusChangeType)
{
    // The counted change brings a frame, and its finishFrame places the ring.
    hasFocus.store (true);
    noteChange();
}

void XQVSketchPublic::focusLost (FocusChangeType)
{
    // Lowered before waiting for the lock: a frame under way may still place the ring, but it
    // finishes before the ring is hidden below, and later frames see no focus and leave it hidden.
    hasFocus.store (false);
    const std::lock_guard<std::recursive_mutex> lock (mutex);
    ringData->visible = false;
    if (sketch != nullptr)
        sketch->focusedLayer.exchange (-1);
    noteChange();
}
}
