#pragma once

#include "framework/core/XQVAtomicFloatPair.h"
#include "framework/core/XQVAudioParameterUI.h"
#include "framework/core/XQVMetaParameter.h"
#include "framework/core/XQVProduct.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <span>
#include <unordered_set>
#include <vector>

namespace juce
{

/** The framework's one automatable parameter, built from a product's ParameterDefinition.

    The processor makes one per definition and registers it with JUCE, which owns it. The
    host identifier is the parameter index in decimal ("0" ... "70"), the name the
    definition's display name. The value is a (normalised, plain) pair in one atomic: the
    normalised half is what was written (clamped to 0..1), so a host reads back exactly
    what it set and a saved state holds it; the plain half is that value rounded to the
    fine step and clamped, and is what the DSP, the links and the editor use. Value texts
    follow the definition's labels, format and unit.

    Change gestures are counted per input source (0 mouse drag and wheel, 1 key steps,
    2 linked changes, MIDI and value-from-source writes), so however many inputs overlap
    the host sees one begin (the first opener) and one end (the last closer).

    Threads: getValue, setValue, convertPlain and the flags are lock- and allocation-free
    and may run on the audio thread; texts, gestures and linking run on the message thread. */
class XQVAudioParameter : public AudioProcessorParameterWithID,
                          public XQVAudioParameterUI,
                          public XQVMetaParameter
{
public:
    static constexpr int gestureMouse = 0, gestureKeys = 1, gestureLinked = 2;

    /** Conversion forms of convertPlain. */
    static constexpr int convertRound = 0, convertNone = 1, convertNormalise = 2;

    /** identifier must be a parameter index of the product in decimal, else std::out_of_range.
        factoryDefault is the definition's default, defaultValue the default reported to
        the host (the default preset's value when there is one), both plain. */
    XQVAudioParameter (const XQVProduct& product, const String& identifier, int versionHint,
                       const String& displayName, float factoryDefault, float defaultValue);

    /** The parameter for a product's row, named and versioned from its definition. */
    XQVAudioParameter (const XQVProduct& product, unsigned index, float defaultValue);
    ~XQVAudioParameter() override;

    // AudioProcessorParameter
    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const String& text) const override;
    bool isAutomatable() const override;
    bool isMetaParameter() const override;

    // XQVAudioParameterUI
    bool takeChangedValue (float& current, float& previous) override;
    float currentNormalisedValue() const override { return getRoundedValue(); }

    // XQVMetaParameter
    void setValueFromSource (float normalised, bool notify) override;
    void propagateToLinked (int32_t sourceIndex) override;

    /** Wires every link of the product's table between these parameters (one per index, in
        index order) and brings the followers in line with their masters. Call once, after
        all parameters exist. Message thread. */
    static void linkParameters (std::span<XQVAudioParameter* const> parameters);

    // Values -----------------------------------------------------------------------------
    int32_t getIndex() const noexcept { return parameterIndex; }
    const ParameterDefinition& getDefinition() const noexcept { return definition; }
    const XQVProduct& getProduct() const noexcept { return product; }

    /** The plain value: the written value rounded to the fine step and clamped. */
    float getPlainValue() const noexcept { return value.load().second; }
    /** The normalised form of the plain value, within 0..1: what the controls show. */
    float getRoundedValue() const noexcept;
    /** The plain value replaced by the latest change; the processor re-sends it for momentary parameters. */
    float getPreviousValue() const noexcept { return previousValue.load(); }
    float exchangePreviousValue (float plain) noexcept { return previousValue.exchange (plain); }

    float getFactoryDefault() const noexcept { return factoryDefault; }
    /** Plain default reported to the host. */
    float getDefaultPlainValue() const noexcept { return defaultPlain.load(); }
    void setDefaultPlainValue (float plain) noexcept { defaultPlain.store (plain); }

    /** form 0: rounded to the fine step and clamped; 1: unchanged; 2: normalised. Each form
        keeps a one-entry cache. Any thread. */
    float convertPlain (float plain, int form) const noexcept;

    /** False for a refused integer value, an excluded value or a value outside the range. */
    bool isValueAllowed (float plain) const;

    /** The value text, a blank and the unit (the blank stands also without a unit). */
    String getTextWithUnit (float plain) const;

    // Gestures (message thread) ------------------------------------------------------------
    /** Opens a gesture of the source; the host hears of it when no other gesture is open. */
    void beginGesture (int source);
    /** Closes one gesture of the source (never below 0); the host hears of it when it was the last open one. */
    void endGesture (int source);
    bool hasOpenGesture() const noexcept;
    int getGestureCount (int source) const noexcept;

    /** Closes a gesture of its source when it goes out of scope, also when an exception passes. */
    class GestureGuard
    {
    public:
        GestureGuard (XQVAudioParameter& p, int s) : parameter (p), source (s) {}
        ~GestureGuard() { parameter.endGesture (source); }

    private:
        XQVAudioParameter& parameter;
        int source;
        JUCE_DECLARE_NON_COPYABLE (GestureGuard)
    };

    // Flags the processor and editor set ---------------------------------------------------
    bool isEnabled() const noexcept { return enabled.load(); }
    void setEnabled (bool shouldBeEnabled) noexcept { enabled.store (shouldBeEnabled); }
    /** A parameter that is not visible keeps its control hidden. */
    bool isVisible() const noexcept { return visible.load(); }
    void setVisible (bool shouldBeVisible) noexcept { visible.store (shouldBeVisible); }
    bool isLayoutLocked() const noexcept { return layoutLock.load(); }
    void setLayoutLocked (bool locked) noexcept { layoutLock.store (locked); }
    /** A parameter whose value has no effect at the prepared sample rate (HQ Mode where the
        configuration cannot run oversampled): its value text says so. */
    bool isUnavailableAtThisRate() const noexcept { return unavailableAtThisRate.load(); }
    void setUnavailableAtThisRate (bool unavailable) noexcept { unavailableAtThisRate.store (unavailable); }
    /** Audio thread, when a MIDI mapping changed the value. */
    void markMidiChanged() noexcept { midiChanged.store (true); }
    /** Message thread: true once per MIDI change. */
    bool takeMidiChanged() noexcept { return midiChanged.exchange (false); }

    // The host's view -----------------------------------------------------------------
    /** Told when the host's value of a parameter may no longer be the plug-in's. */
    class HostNotifier
    {
    public:
        virtual ~HostNotifier() = default;
        /** Any thread, the audio thread included: must not block, lock or allocate. */
        virtual void hostValuesChanged() noexcept = 0;
    };

    /** Set once by the processor, before the parameters are linked or used. */
    void setHostNotifier (HostNotifier* notifier) noexcept { hostNotifier = notifier; }

    /** A value the plug-in sets by itself (a link switched off, a layout's value, a DSP's
        answer): set, then sent to the listeners. A wrapper drops that notification inside
        a host's own write and from threads other than its message thread, so the host is
        also told from the message thread when it is not known to hold the value. */
    void writeFromPlugIn (float normalised);

    /** Message thread: when the parameter was marked since the last call and the host is
        not known to hold its value, gives that value (the host then counts as holding it)
        and returns true. The processor sends it to the listeners, the host among them. */
    bool takeValueForHost (float& value) noexcept;

    /** The host reads every value now (a state load, its first look): nothing is owed. */
    void hostReadsValue() noexcept;

    /** Plain values refused in the current bus layout; filled at prepare time (message thread). */
    std::unordered_set<float>& getExcludedValues() noexcept { return excludedValues; }
    const std::unordered_set<float>& getExcludedValues() const noexcept { return excludedValues; }

private:
    struct ValueCache
    {
        mutable XQVAtomicFloatPair entry;
    };

    /** Stores the pair for a normalised value and updates the change fields; returns the
        plain value replaced. */
    float storePlainFromNormalised (float normalised) noexcept;
    /** A follower's store: no listener is called; the host is marked to be told. */
    void followWithoutHost (float normalised) noexcept;
    float computeConversion (float plain, int form) const noexcept;
    bool isDisallowedStep (float plain) const noexcept;

    const XQVProduct& product;
    const ParameterDefinition& definition;

    std::map<int, int> gestureCounts { { gestureMouse, 0 }, { gestureKeys, 0 }, { gestureLinked, 0 } };
    std::atomic<bool> midiChanged { false };
    std::atomic<bool> hostStale { false };
    /** The value the host is taken to hold: the latest written to the parameter, whether it
        took it or not, or what it was told; NaN when that is not known. */
    std::atomic<float> hostBelief { 0.0f };
    HostNotifier* hostNotifier = nullptr;

    /** Marks the parameter when the host is not taken to hold its value. */
    void markIfTheHostDiffers() noexcept;
    void flagForHost() noexcept;
    int32_t parameterIndex = 0;
    float factoryDefault = 0.0f;
    int numSteps = 1;
    std::vector<bool> disallowedSteps;
    bool hasDisallowedSteps = false;
    std::atomic<float> defaultPlain { 0.0f };
    std::unordered_set<float> excludedValues;
    bool automatable = true;
    std::atomic<bool> enabled { true };
    std::atomic<bool> layoutLock { false };
    std::atomic<bool> unavailableAtThisRate { false };
    std::atomic<bool> visible { true };
    /** (normalised as written, plain rounded), exchanged as one. */
    XQVAtomicFloatPair value;
    std::atomic<float> previousValue { 0.0f };
    std::atomic<float> lastTakenValue { 0.0f };
    ValueCache caches[3];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XQVAudioParameter)
};

} // namespace juce
