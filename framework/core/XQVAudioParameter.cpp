/*
 * Holds a parameter's value as written and as rounded, turns it into text, and carries changes to
 * the host and to linked parameters. A write enters through setValue, is stored by
 * storePlainFromNormalised, and is then offered to each linked parameter through
 * propagateToLinked. Alongside, hostBelief records what the host is taken to hold; where it
 * differs from the stored value the parameter is marked, and takeValueForHost later collects the
 * value to send. Links work only after linkParameters has filled the maps on both sides.
 */
#include "framework/core/XQVAudioParameter.h"

#include "framework/core/XQVParameterText.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace juce
{

namespace
{
    // Nine digits at most keep the number within an int, so getIntValue cannot overflow. Leading
    // zeros pass: "007" gives 7.
    unsigned parseIndex (const XQVProduct& product, const String& identifier)
    {
        if (identifier.isEmpty() || identifier.length() > 9 || ! identifier.containsOnly ("0123456789"))
            throw std::out_of_range ("XQVAudioParameter: identifier is not a parameter index");

        const auto index = (unsigned) identifier.getIntValue();
        if (index >= product.numParameters())
            throw std::out_of_range ("XQVAudioParameter: identifier is not a parameter index");
        return index;
    }

    // Negative zero compares equal to 0, so it comes back as plain 0 and no text shows "-0".
    float withoutNegativeZero (float v) noexcept { return v == 0.0f ? 0.0f : v; }

    float clampNormalised (float v) noexcept
    {
        // Written as a negation so that NaN also ends up as 0.
        if (! (v >= 0.0f))
            return 0.0f;
        return v > 1.0f ? 1.0f : v;
    }

    // Host texts are always English.
    constexpr std::string_view hostLanguage = "en";
}

// The base initialisers parse the identifier, so a bad one throws before any member is built.
// definition takes its index from the base because parameterIndex is declared after it and is not
// set yet.
XQVAudioParameter::XQVAudioParameter (const XQVProduct& p, const String& identifier, int versionHint,
                                      const String& displayName, float factoryDefaultValue, float defaultValue)
    : AudioProcessorParameterWithID (ParameterID { identifier, versionHint }, displayName),
      XQVMetaParameter ((int32_t) parseIndex (p, identifier),
                        p.definition (parseIndex (p, identifier)).followsInverted(),
                        p.toNormalised (parseIndex (p, identifier), defaultValue)),
      product (p),
      definition (p.definition ((unsigned) XQVMetaParameter::metaIndex)),
      parameterIndex (XQVMetaParameter::metaIndex),
      factoryDefault (factoryDefaultValue),
      numSteps (std::max (1, (int) definition.numSteps)),
      disallowedSteps (definition.choiceFlags),
      hasDisallowedSteps (! definition.choiceFlags.empty()),
      defaultPlain (defaultValue),
      excludedValues (8),
      automatable (definition.isAutomatable()),
      value (clampNormalised (p.toNormalised ((unsigned) XQVMetaParameter::metaIndex, defaultValue)), defaultValue),
      previousValue (defaultValue),
      // Starts at the default so the first poll reports a value of the parameter's own range.
      lastTakenValue (defaultValue)
{
    excludedValues.max_load_factor (1.0f);
    // The host starts out as holding the initial value, so nothing is owed to it.
    hostBelief.store (getValue());

    // An untouched cache pair reads as input 0, output 0 and would be a false hit for a plain 0 in
    // a range where that is not the answer. Seeding each form with the default prevents this.
    for (int form = 0; form < 3; ++form)
        caches[form].entry.store (defaultValue, computeConversion (defaultValue, form));
}

XQVAudioParameter::XQVAudioParameter (const XQVProduct& p, unsigned index, float defaultValue)
    : XQVAudioParameter (p, String (index), p.definition (index).introducedIn,
                         String::fromUTF8 (p.definition (index).displayName),
                         p.definition (index).defaultValue, defaultValue)
{
}

XQVAudioParameter::~XQVAudioParameter() = default;

//==============================================================================
float XQVAudioParameter::computeConversion (float plain, int form) const noexcept
{
    switch (form)
    {
        case convertRound:     return product.roundToStep ((unsigned) parameterIndex, plain, 0);
        case convertNormalise: return product.toNormalised ((unsigned) parameterIndex, plain);
        default:               return plain;
    }
}

float XQVAudioParameter::convertPlain (float plain, int form) const noexcept
{
    // Also keeps the index within the three caches.
    if (form < 0 || form > 2)
        return plain;

    // Input and output are loaded as one pair, so a thread storing another conversion at the same
    // time can cost a recalculation but never yields an output that belongs to a different input.
    // A NaN input never matches and is computed afresh.
    auto& cache = caches[form].entry;
    const auto [input, output] = cache.load();
    if (input == plain)
        return output;

    const auto result = computeConversion (plain, form);
    cache.store (plain, result);
    return result;
}

float XQVAudioParameter::getValue() const
{
    return value.load().first;
}

float XQVAudioParameter::getRoundedValue() const noexcept
{
    // On a linear range of 0 to 10 with whole steps, a written 0.34 is plain 3 and gives 0.3 here,
    // while getValue still returns 0.34.
    return clampNormalised (convertPlain (getPlainValue(), convertNormalise));
}

float XQVAudioParameter::storePlainFromNormalised (float normalised) noexcept
{
    const auto index = (unsigned) parameterIndex;
    const auto n = clampNormalised (normalised);
    const auto plain = product.roundToStep (index, product.fromNormalised (index, n), 0);
    // The exchange hands back the exact pair this write replaced, so two threads writing at once
    // each learn their own predecessor.
    const auto replaced = value.exchange (n, plain).second;

    // Release stores (plain moves on x86, where a sequentially consistent store is a locked
    // exchange): whoever takes the changed flag sees the values written before it.
    if (replaced != plain)
    {
        previousValue.store (replaced, std::memory_order_release);
        lastTakenValue.store (replaced, std::memory_order_release);
    }

    // Set even when the plain value stayed the same, so a write within the same step is still
    // reported by takeChangedValue. The previous values above move only on a real plain change.
    changed.store (true, std::memory_order_release);
    return replaced;
}

void XQVAudioParameter::flagForHost() noexcept
{
    // The mark is set before the call, so a notifier that leads to takeValueForHost finds it.
    hostStale.store (true);
    if (hostNotifier != nullptr)
        hostNotifier->hostValuesChanged();
}

void XQVAudioParameter::markIfTheHostDiffers() noexcept
{
    // The negated equality makes an unknown belief, stored as NaN, count as different.
    if (! (getValue() == hostBelief.load()))
        flagForHost();
}

bool XQVAudioParameter::takeValueForHost (float& value) noexcept
{
    // The mark is taken before the value is read, so a write landing in between marks the
    // parameter again and is not lost.
    if (! hostStale.exchange (false))
        return false;
    value = getValue();
    // Told only when it differs: a value sent twice could reach a host after a newer one
    // of its own.
    return ! (hostBelief.exchange (value) == value);
}

void XQVAudioParameter::writeFromPlugIn (float normalised)
{
    // The host holds what it held: this write is not one of its own.
    const auto believed = hostBelief.load();
    // setValue records its argument as the host's, so the earlier belief is put back before the
    // listeners run. With a belief of 0.2 and a write of 0.7, the parameter ends up marked unless
    // a listener's own setValue call has meanwhile recorded 0.7.
    setValue (normalised);
    hostBelief.store (believed);
    sendValueChangedMessageToListeners (getValue());
    markIfTheHostDiffers();
}

void XQVAudioParameter::hostReadsValue() noexcept
{
    hostStale.store (false);
    hostBelief.store (getValue());
}

// Records the belief first, even for a write that is then refused. If a disabled parameter holds
// 0.5 and 0.8 is written, the belief becomes 0.8, the value stays 0.5, and the difference marks
// the parameter so that the host is corrected later.
void XQVAudioParameter::setValue (float normalised)
{
    // Whoever writes (a host, or the plug-in telling it) now holds this value.
    hostBelief.store (clampNormalised (normalised));

    if (! enabled.load() || ! active.load())
    {
        // A refused write: the writer is told back what the parameter holds.
        markIfTheHostDiffers();
        return;
    }

    const auto replaced = storePlainFromNormalised (normalised);

    if (! linkListeners.empty())
    {
        // Followers and link switches act on the value as rounded: a switch written 0.3
        // by a host is off.
        lastChange.store (getRoundedValue(), replaced);
        // The value and lastChange are both stored by now, because the linked parameters read
        // their source during this call.
        for (auto& [listenerIndex, listener] : linkListeners)
            listener->propagateToLinked (parameterIndex);
    }
}

// Skips the enabled and active checks of setValue, since a follower is inactive while its link is
// on and would refuse its master's value. hostBelief is left alone, so a changed follower shows up
// as different.
void XQVAudioParameter::followWithoutHost (float normalised) noexcept
{
    // Stored as a link's follower, inside the writer's call: the host hears of it later,
    // from the message thread, as the plug-in's own change.
    storePlainFromNormalised (normalised);
    markIfTheHostDiffers();
}

float XQVAudioParameter::getDefaultValue() const
{
    return clampNormalised (product.toNormalised ((unsigned) parameterIndex, defaultPlain.load()));
}

int XQVAudioParameter::getNumSteps() const { return numSteps; }
bool XQVAudioParameter::isDiscrete() const { return definition.isDiscrete(); }
bool XQVAudioParameter::isAutomatable() const { return automatable; }
// Turns true only once linkParameters has given this parameter something to drive.
bool XQVAudioParameter::isMetaParameter() const { return ! linkListeners.empty(); }

//==============================================================================
bool XQVAudioParameter::isDisallowedStep (float plain) const noexcept
{
    // Negative values and NaN have no flag and count as not disallowed.
    if (! hasDisallowedSteps || ! (plain >= 0.0f))
        return false;

    // The flags are indexed by whole plain value: 2.4 rounds to 2 and reads flag 2. A value past
    // the end of the list is not disallowed.
    const auto rounded = std::round (plain);
    return rounded < float (disallowedSteps.size()) && disallowedSteps[(size_t) rounded];
}

String XQVAudioParameter::getText (float normalised, int) const
{
    const auto index = (unsigned) parameterIndex;
    // Rounded the same way as a stored value, so the text shows what the parameter would really
    // take for this position.
    const auto plain = withoutNegativeZero (product.roundToStep (index, product.fromNormalised (index, normalised), 0));

    try
    {
        auto text = formatParameterValue (product, index, plain, false, hostLanguage, 1).first;
        const auto unitText = parameterUnitText (product, index, plain, true);
        if (unitText.isNotEmpty())
            text << " " << unitText;

        // The brackets enclose the value and unit together, and the rate note follows outside
        // them: "(5 ms) (not at this rate)".
        if (isDisallowedStep (plain))
            text = "(" + text + ")";
        // Short enough for the 24 characters a VST2 host shows.
        if (isUnavailableAtThisRate())
            text << " (not at this rate)";

        return text;
    }
    catch (const std::exception&)
    {
        // A label table shorter than the range must not take the host down: show the number.
        return String (plain);
    }
}

float XQVAudioParameter::getValueForText (const String& text) const
{
    // Typed text may lie outside the range ("0" for a delay time); the curves are only
    // defined inside it, so the value is clamped before it is normalised.
    const auto index = (unsigned) parameterIndex;
    // Text that does not start with a number reads as 0 and then becomes the nearest value in the
    // range.
    const auto plain = product.clampToRange (index, text.getFloatValue());
    return clampNormalised (product.toNormalised (index, plain));
}

String XQVAudioParameter::getTextWithUnit (float plain) const
{
    const auto index = (unsigned) parameterIndex;
    // Unlike getText, the value is shown as passed in, without rounding to a step, and an
    // exception from the formatting reaches the caller.
    plain = withoutNegativeZero (plain);
    return formatParameterValue (product, index, plain, false, hostLanguage, 1).first
         + " " + parameterUnitText (product, index, plain, true);
}

bool XQVAudioParameter::isValueAllowed (float plain) const
{
    if (isDisallowedStep (plain))
        return false;

    // An exact float match, so an excluded value must be stored just as the rounded plain value
    // comes out: 2.0001 does not match 2.
    if (excludedValues.find (plain) != excludedValues.end())
        return false;

    // A range may run downwards, with its minimum above its maximum, so the two ends are sorted
    // before the comparison.
    const auto a = product.parameterMinimum ((unsigned) parameterIndex);
    const auto b = product.parameterMaximum ((unsigned) parameterIndex);
    return plain >= std::min (a, b) && plain <= std::max (a, b);
}

bool XQVAudioParameter::takeChangedValue (float& current, float& previous)
{
    // Cleared before the values are read, so a write that arrives during the call raises it again
    // for the next poll.
    if (! changed.exchange (false))
        return false;

    // Each plain change overwrites lastTakenValue with the value it replaced. If the value goes 1,
    // 2, 3 between two polls, previous is therefore the normalised form of 2, not of 1.
    previous = clampNormalised (convertPlain (lastTakenValue.load(), convertNormalise));
    // Makes previous equal current at the next poll if only writes within the same step follow.
    lastTakenValue.store (getPlainValue());
    current = getRoundedValue();
    return true;
}

//==============================================================================
bool XQVAudioParameter::hasOpenGesture() const noexcept
{
    int open = 0;
    for (const auto& [source, count] : gestureCounts)
        open += count;
    return open > 0;
}

int XQVAudioParameter::getGestureCount (int source) const noexcept
{
    const auto found = gestureCounts.find (source);
    return found != gestureCounts.end() ? found->second : 0;
}

void XQVAudioParameter::beginGesture (int source)
{
    // Read before the count goes up, since afterwards a gesture is open in any case. If a mouse
    // gesture opens, a key gesture joins and the mouse one closes first, the host hears the mouse
    // begin and the key end.
    const auto wasOpen = hasOpenGesture();
    ++gestureCounts[source];

    if (! wasOpen && automatable)
        beginChangeGesture();
}

void XQVAudioParameter::endGesture (int source)
{
    // An end without any open gesture stops here, so the host gets no unmatched end.
    if (! hasOpenGesture())
        return;

    // Closing a source that has none open leaves it at 0 and does not touch the gestures of the
    // others.
    const auto found = gestureCounts.find (source);
    if (found != gestureCounts.end())
        found->second = found->second >= 2 ? found->second - 1 : 0;

    if (hasOpenGesture())
        return;

    if (automatable)
        endChangeGesture();
}

//==============================================================================
void XQVAudioParameter::setValueFromSource (float normalised, bool notify)
{
    // An accepted write is wrapped in a gesture of its own, which the guard closes on leaving the
    // block. If another gesture is open already, the host sees no extra begin or end.
    if (enabled.load() && active.load())
    {
        beginGesture (gestureLinked);
        GestureGuard guard (*this, gestureLinked);
        if (notify)
            writeFromPlugIn (normalised);
        else
            setValue (normalised);
        return;
    }

    // The parameter refuses the value here, but the call still records it as the host's belief, so
    // a difference is marked for telling back.
    setValue (normalised);
    if (notify)
        sendValueChangedMessageToListeners (normalised);
}

// Called on the driven parameter with the index of the one that changed; that source's mode
// decides what happens. A source that linkParameters did not register is ignored.
void XQVAudioParameter::propagateToLinked (int32_t sourceIndex)
{
    const auto found = linkSources.find (sourceIndex);
    if (found == linkSources.end())
        return;

    auto& source = *found->second;
    const auto firstSourceOfMode = [this] (int32_t mode) -> XQVMetaParameter*
    {
        for (auto& [i, s] : linkSources)
            if (s->getLinkMode() == mode)
                return s;
        return nullptr;
    };
    // For an inverted follower a master at 0.25 gives 0.75.
    const auto followed = [this] (float v) { return invertedLink ? 1.0f - v : v; };

    switch (source.getLinkMode())
    {
        case linkMaster:
        {
            // The master is followed only while a switch is present and not 0; with the link off
            // the follower keeps its own value.
            const auto* switchParameter = firstSourceOfMode (linkSwitch);
            if (switchParameter != nullptr && switchParameter->lastNormalisedValue() != 0.0f)
                followWithoutHost (followed (source.lastNormalisedValue()));
            break;
        }

        case linkSwitch:
        {
            const auto* master = firstSourceOfMode (linkMaster);
            // The first number is the new normalised value and the second the old plain one, which
            // are on the same scale for a switch from 0 to 1. Turning it on gives (1, 0); writing
            // 1 again gives (1, 1) and changes nothing.
            const auto [switchValue, switchBefore] = source.getLastChange();
            if (master == nullptr || switchValue == switchBefore)
                break;

            const auto v = followed (master->lastNormalisedValue());
            if (switchValue != 0.0f)
            {
                // The follower takes its master's value at once and then goes inactive, so
                // setValue refuses direct writes for as long as the link is on.
                followWithoutHost (v);
                active.store (false);
            }
            else
            {
                // Still inactive here, so the value it tracked stays.
                writeFromPlugIn (v);
                // Must follow the write: an active follower would accept the value and lose the
                // one it tracked.
                active.store (true);
            }
            break;
        }

        case linkDspSource:
        {
            // The reference is held weakly, so nothing is reported once its object is gone.
            if (auto reporter = dspReference.load().lock())
                reporter->reportOutputParameter (*this, source);
            break;
        }

        default:
            break;
    }
}

void XQVAudioParameter::linkParameters (std::span<XQVAudioParameter* const> parameters)
{
    const auto at = [&parameters] (int32_t i) -> XQVAudioParameter&
    {
        // An index from the product's table that has no parameter throws here instead of leaving a
        // link half made.
        if (i < 0 || (size_t) i >= parameters.size() || parameters[(size_t) i] == nullptr)
            throw std::out_of_range ("XQVAudioParameter: link to a parameter that does not exist");
        return *parameters[(size_t) i];
    };

    // A link needs wiring from two definitions. The switch's table connects each master to its
    // targets, and the master's own entry connects the switch to those targets, so that a move of
    // either one reaches the follower.
    for (auto* j : parameters)
    {
        const auto& def = j->definition;
        if (! def.linkTargetsBySource.empty())
        {
            j->linkMode = linkSwitch;
            const auto linkOn = j->getRoundedValue() != 0.0f;
            for (const auto& [master, targets] : def.linkTargetsBySource)
            {
                for (auto t : targets)
                {
                    at (master).linkListeners[t] = &at (t);
                    // Targets start inactive when the switch is already on, matching what
                    // propagateToLinked does when it is turned on later.
                    at (t).active.store (! linkOn);
                }
            }
        }
        else if (def.linkAsSource.enabled)
        {
            j->linkMode = linkMaster;
            for (auto t : def.linkAsSource.targets)
                at (def.linkAsSource.linkToggle).linkListeners[t] = &at (t);
        }
    }

    for (auto* k : parameters)
    {
        if (k->definition.metaTargets.empty())
            continue;

        // Set after the first pass, so a parameter with meta targets has this mode even if it was
        // given another one there.
        k->linkMode = linkDspSource;
        for (auto t : k->definition.metaTargets)
            k->linkListeners[t] = &at (t);
    }

    // Builds the reverse direction once all listeners are known, so that a follower can find its
    // switch and its master from its own map.
    for (auto* l : parameters)
        for (auto& [t, listener] : l->linkListeners)
            at (t).linkSources[l->parameterIndex] = l;

    // Needs the finished reverse maps: handling a master looks up the switch of the same follower,
    // and handling a switch looks up the master.
    for (auto* l : parameters)
        for (auto& [t, listener] : l->linkListeners)
            listener->propagateToLinked (l->parameterIndex);
}

} // namespace juce
