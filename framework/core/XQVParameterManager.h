#pragma once

#include "framework/core/ChangeAction.h"
#include "framework/core/XQVSignals.h"
#include "framework/core/XQVUndoManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace juce
{
class XQVAudioParameter;

/** Listens to every parameter of the processor: turns each user gesture into one undoable
    ChangeAction, keeps range-paired and grouped parameters consistent while one of them is
    dragged, relays every change to the editor, keeps the A/B snapshots and brackets
    whole-state changes (a preset applied, settings pasted) into one undo step.

    Message thread only: notifications arriving on any other thread (a host writing from
    its audio thread) are left to the parameters' own change polling. */
class XQVParameterManager : public AudioProcessorListener,
                            public XQVSignals::Trackable
{
public:
    /** Gesture actions ending within this time of the last set's creation join that set. */
    static constexpr double groupingSeconds = 0.5;

    XQVParameterManager (AudioProcessor& processor, XQVUndoManager& undoManager);
    ~XQVParameterManager() override;

    /** Binds the preset controller (held weakly); see XQVPresetAccess::of. */
    template <typename Controller>
    void setPresetController (std::weak_ptr<Controller> controller)
    {
        presets = XQVPresetAccess::of (std::move (controller));
    }

    void setPresetAccess (std::shared_ptr<const XQVPresetAccess> access);

    // AudioProcessorListener
    // JUCE names the parameter by its place in the processor's list (the host order).
    void audioProcessorParameterChanged (AudioProcessor*, int position, float newValue) override;
    void audioProcessorChanged (AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (AudioProcessor*, int position) override;
    void audioProcessorParameterChangeGestureEnd (AudioProcessor*, int position) override;

    struct LinkedParameter
    {
        uint32_t index = 0;
        bool valid = false;
    };

    /** The parameters a gesture on index takes along: its upper-limit partner, else its
        lower-limit partner, else its group. */
    std::vector<LinkedParameter> linkedParameters (uint32_t index) const;

    /** The value that parameter a's limits allow other to keep while a is at value. */
    float limitLinkedValue (uint32_t a, float value, float other) const;

    /** Switches between the A and B states (or, with copyToBoth, stores the current state
        as both); returns whether B is now current. Not recorded in the undo history. */
    bool toggleAB (const String& selection, bool copyToBoth);

    void storeSnapshot (const std::string& name, const String& selection);

    void beginStateChange (String selection);
    void endStateChange (String selection);

    bool isBActive() const noexcept { return bActive; }
    bool hasPendingAction() const noexcept { return pending != nullptr; }
    std::shared_ptr<StateSnapshot> getSnapshot (const std::string& name) const;

    /** (index, normalised value) of every change notification. */
    XQVSignals::Signal<void (int, float)> parameterChanged;

private:
    /** FNV-1a over the four bytes of the index. */
    struct IndexHash
    {
        size_t operator() (int32_t index) const noexcept;
    };

    const StateSnapshot::Parameters& parameters() const;
    /** The index of the parameter at a place in the processor's list, -1 for none of ours. */
    int indexAtPosition (int position) const;
    XQVAudioParameter* parameter (uint32_t index) const;
    float normalisedValue (uint32_t index) const;
    std::unique_ptr<ChangeAction> makeAction() const;
    void record();

    AudioProcessor& processor;
    XQVUndoManager& undoManager;
    std::unique_ptr<ChangeAction> pending;
    std::map<std::string, std::shared_ptr<StateSnapshot>> snapshots;
    std::unordered_set<int32_t, IndexHash> linkedGestures;
    std::shared_ptr<const XQVPresetAccess> presets = std::make_shared<XQVPresetAccess>();
    bool bActive = false;
    int changeDepth = 0;
    mutable StateSnapshot::Parameters parameterCache;

    JUCE_DECLARE_NON_COPYABLE (XQVParameterManager)
};

} // namespace juce
