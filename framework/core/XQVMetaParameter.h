#pragma once

#include "framework/core/XQVAtomicFloatPair.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

/** The link side of a parameter: one parameter following another while a link switch is
    on (TK27's "Pan Link A/B"), or a value the product DSP derives from a source.

    Link modes: 0 none, 1 link master, 2 link switch, 3 DSP-linked source. The processor
    wires the links once after all parameters exist (juce::XQVAudioParameter::linkParameters);
    afterwards linkListeners and linkSources never change. */
class XQVMetaParameter
{
public:
    static constexpr int32_t linkNone = 0, linkMaster = 1, linkSwitch = 2, linkDspSource = 3;

    /** Receives a DSP-linked source's change for one of its targets. The processor installs
        one at every prepare (an adapter over its DSP wrapper that forwards to the active DSP
        instance's reportOutputParameter while holding it); an answer sets the target through
        setValueFromSource (value, true). */
    class OutputParameterReporter
    {
    public:
        virtual ~OutputParameterReporter() = default;
        virtual void reportOutputParameter (XQVMetaParameter& target, XQVMetaParameter& source) = 0;
    };

    explicit XQVMetaParameter (int32_t parameterIndex, bool inverted, float normalisedDefault) noexcept
        : metaIndex (parameterIndex), invertedLink (inverted), lastChange (normalisedDefault, normalisedDefault) {}

    virtual ~XQVMetaParameter() = default;

    /** Writes the value inside a gesture of source 2 when the parameter is enabled and
        active, and tells the parameter's linkListeners when notify is true. Message thread. */
    virtual void setValueFromSource (float normalised, bool notify) = 0;

    /** Called on this parameter when the source with that index changed. */
    virtual void propagateToLinked (int32_t sourceIndex) { (void) sourceIndex; }

    int32_t getMetaIndex() const noexcept { return metaIndex; }
    bool isInvertedLink() const noexcept { return invertedLink; }
    int32_t getLinkMode() const noexcept { return linkMode; }
    bool isActive() const noexcept { return active.load(); }

    /** The normalised value of the latest change and the plain value before it. */
    std::pair<float, float> getLastChange() const noexcept { return lastChange.load(); }
    float lastNormalisedValue() const noexcept { return lastChange.load().first; }

    const std::map<int32_t, XQVMetaParameter*>& getLinkListeners() const noexcept { return linkListeners; }
    const std::map<int32_t, XQVMetaParameter*>& getLinkSources() const noexcept { return linkSources; }

    /** Installed by the processor at prepare time; read by link mode 3 on any thread. */
    void setDspReference (std::weak_ptr<OutputParameterReporter> reporter) noexcept { dspReference.store (std::move (reporter)); }

protected:
    int32_t metaIndex = 0;
    /** Follows 1 - the master's normalised value. */
    bool invertedLink = false;
    int32_t linkMode = linkNone;
    std::map<int32_t, XQVMetaParameter*> linkListeners;
    std::map<int32_t, XQVMetaParameter*> linkSources;
    /** False while a link switch holds this parameter to its master. */
    std::atomic<bool> active { true };
    /** (normalised value just set, plain value before it); kept while there are linkListeners. */
    XQVAtomicFloatPair lastChange;
    std::atomic<std::weak_ptr<OutputParameterReporter>> dspReference;
};
