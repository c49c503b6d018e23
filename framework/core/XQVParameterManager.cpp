/*
 * Turns parameter gestures on the message thread into undoable before-and-after actions, and holds
 * linked parameters to their limits during a drag. A gesture's begin stores starting values in the
 * pending action, its changes adjust the partners, and its end stores final values; once both
 * sides have equally many entries, the action goes to the undo manager. Whole-state changes use
 * the same pending slot between beginStateChange and endStateChange. Named snapshots, A and B
 * among them, are kept apart from the undo history.
 */
#include "framework/core/XQVParameterManager.h"

#include "framework/core/XQVAudioParameter.h"
#include "framework/core/XQVHelpers.h"

namespace juce
{

namespace
{
    bool onMessageThread()
    {
        // Changes from the host's audio thread arrive here too: they leave before any lock.
        return isMessageThreadNoLock();
    }
}

size_t XQVParameterManager::IndexHash::operator() (int32_t index) const noexcept
{
    // 32-bit FNV-1a over the four bytes of the index, lowest first. Shifting an unsigned copy
    // makes the result independent of the machine's byte order and well defined for negative
    // indices.
    uint32_t hash = 2166136261u;
    const auto bits = static_cast<uint32_t> (index);
    for (int i = 0; i < 4; ++i)
    {
        hash ^= (bits >> (8 * i)) & 0xFFu;
        hash *= 16777619u;
    }
    return hash;
}

XQVParameterManager::XQVParameterManager (AudioProcessor& p, XQVUndoManager& undo)
    : processor (p), undoManager (undo), linkedGestures (8)
{
    linkedGestures.max_load_factor (1.0f);
    processor.addListener (this);
}

XQVParameterManager::~XQVParameterManager()
{
    // Pairs with the registration in the constructor, so the processor must outlive this object.
    processor.removeListener (this);
}

void XQVParameterManager::setPresetAccess (std::shared_ptr<const XQVPresetAccess> access)
{
    // A null access is replaced by a default one, so presets is never null after this call.
    presets = access != nullptr ? std::move (access) : std::make_shared<XQVPresetAccess>();
}

// Builds the list at first use and again for as long as it is empty, so a call made before the
// parameters exist does not fix an empty list.
const StateSnapshot::Parameters& XQVParameterManager::parameters() const
{
    // The processor creates its parameters after the manager; they never change after that.
    if (parameterCache == nullptr || parameterCache->empty())
    {
        // By index: the host's order may differ; host meters are no product parameters.
        auto list = std::make_shared<std::vector<XQVAudioParameter*>>();
        for (auto* p : processor.getParameters())
        {
            auto* parameter = dynamic_cast<XQVAudioParameter*> (p);
            if (parameter == nullptr || parameter->getIndex() < 0)
                continue;
            const auto index = static_cast<size_t> (parameter->getIndex());
            // Gaps stay null: with indices 0 and 3 the list has four slots, and parameter (1)
            // returns null. Callers must therefore test the pointer even for an index within the
            // size.
            if (index >= list->size())
                list->resize (index + 1, nullptr);
            (*list)[index] = parameter;
        }
        parameterCache = std::move (list);
    }
    return parameterCache;
}

int XQVParameterManager::indexAtPosition (int position) const
{
    // JUCE's listeners name a parameter by its place in the host's list, which need not be
    // its index; host meters and other parameters that are none of ours give -1.
    const auto& all = processor.getParameters();
    if (position < 0 || position >= all.size())
        return -1;
    const auto* p = dynamic_cast<const XQVAudioParameter*> (all.getUnchecked (position));
    return p != nullptr ? p->getIndex() : -1;
}

XQVAudioParameter* XQVParameterManager::parameter (uint32_t index) const
{
    const auto& list = *parameters();
    return index < list.size() ? list[index] : nullptr;
}

float XQVParameterManager::normalisedValue (uint32_t index) const
{
    auto* p = parameter (index);
    return p != nullptr ? p->convertPlain (p->getPlainValue(), XQVAudioParameter::convertNormalise) : 0.0f;
}

std::unique_ptr<ChangeAction> XQVParameterManager::makeAction() const
{
    return std::make_unique<ChangeAction> (parameters(), presets);
}

std::vector<XQVParameterManager::LinkedParameter> XQVParameterManager::linkedParameters (uint32_t index) const
{
    std::vector<LinkedParameter> linked;
    auto* p = parameter (index);
    if (p == nullptr)
        return linked;

    const auto& definition = p->getDefinition();
    // One kind of link is followed per parameter: an upper limit first, then a lower limit, then
    // the exclusive group. -1 means no source.
    if (definition.upperLimitSource != -1)
        linked.push_back ({ static_cast<uint32_t> (definition.upperLimitSource), true });
    else if (definition.lowerLimitSource != -1)
        linked.push_back ({ static_cast<uint32_t> (definition.lowerLimitSource), true });
    else
        for (auto i : definition.exclusiveWith)
            linked.push_back ({ static_cast<uint32_t> (i), true });

    return linked;
}

// Takes the plain value of parameter a and the plain value of its partner, and returns what the
// partner should hold. With limitFactor 1, value 2 and other 3, an upperLimitSource gives the
// smaller, 2, and a lowerLimitSource the larger, 3.
float XQVParameterManager::limitLinkedValue (uint32_t a, float value, float other) const
{
    auto* p = parameter (a);
    if (p == nullptr)
        return 0.0f;

    const auto& definition = p->getDefinition();
    const auto limit = definition.limitFactor * value;

    if (definition.exclusiveWith.empty())
    {
        if (definition.upperLimitSource != -1)
            return limit > other ? other : limit;
        if (definition.lowerLimitSource != -1)
            return limit > other ? limit : other;
        return 0.0f;
    }

    // A group member at full value switches the others off.
    return value == 1.0f ? 0.0f : other;
}

void XQVParameterManager::audioProcessorParameterChangeGestureBegin (AudioProcessor*, int position)
{
    if (! onMessageThread())
        return;
    const auto parameterIndex = indexAtPosition (position);
    if (parameterIndex < 0 || parameter ((uint32_t) parameterIndex) == nullptr)
        return;

    const auto index = static_cast<uint32_t> (parameterIndex);

    // The first gesture opens the action and gestures begun while it is open join it, so controls
    // moved together form one action.
    if (pending == nullptr)
    {
        pending = makeAction();
        pending->before.recordModified();
    }

    // One entry per index: a parameter already taken along by a linked gesture keeps the
    // value it had when the action began, so the two sides stay comparable.
    pending->before.addIfAbsent (index, normalisedValue (index));

    // The drag may move the partners as well, so their starting values are needed for an undo to
    // bring them back.
    const auto linked = linkedParameters (index);
    for (const auto& l : linked)
        pending->before.addIfAbsent (l.index, normalisedValue (l.index));

    // Partners are adjusted only for an index in this set, so a change outside a gesture, or one
    // passed on to a partner that is not itself dragged, goes no further than parameterChanged.
    if (! linked.empty())
        linkedGestures.insert (parameterIndex);
}

void XQVParameterManager::audioProcessorParameterChanged (AudioProcessor*, int position, float newValue)
{
    if (! onMessageThread())
        return;
    const auto parameterIndex = indexAtPosition (position);
    if (parameterIndex < 0)
        return;

    const auto index = static_cast<uint32_t> (parameterIndex);
    auto* dragged = parameter (index);
    if (dragged == nullptr)
        return;

    parameterChanged (parameterIndex, newValue);

    // Holding a partner or the dragged parameter back notifies again; the limits settle
    // at once, the depth bound only guards against values that would not.
    if (linkedGestures.count (parameterIndex) == 0 || changeDepth > 4)
        return;

    // Restored on leaving the scope, by exception too. Depths 0 to 4 do the work; a call nested
    // deeper returns above.
    const ScopedValueSetter<int> depth (changeDepth, changeDepth + 1);
    const auto& product = dragged->getProduct();
    // Limits are compared as plain values, since two parameters may map the same normalised value
    // differently.
    const auto s = product.fromNormalised (index, newValue);

    for (const auto& l : linkedParameters (index))
    {
        if (! l.valid)
            throw std::runtime_error ("CVNChecked: value not valid");

        auto* partner = parameter (l.index);
        if (partner == nullptr)
            continue;

        // Both c and t are rounded, so a tiny float residue does not pass for a change in the
        // exact comparison below.
        const auto c = partner->convertPlain (partner->getPlainValue(), XQVAudioParameter::convertRound);
        const auto t = product.roundToStep (l.index, limitLinkedValue (index, s, c), 0);

        // The partner gives way first. With an upperLimitSource and limitFactor 1, s = 2 and c = 3
        // give t = 2 and the partner moves to 2; s = 5 gives t = 3, equal to c, and it stays.
        if (t != c)
        {
            const auto v = product.toNormalised (l.index, t);
            partner->setValue (v);
            partner->sendValueChangedMessageToListeners (v);
        }
        else
        {
            // The partner can stay, so the rule is applied in reverse, from the partner's own
            // definition, to see whether the dragged parameter must give way. In an exclusive
            // group, a partner at 1 sends a dragged 0.5 back to 0.
            const auto u = product.roundToStep (index, limitLinkedValue (l.index, c, s), 0);
            if (u != s)
            {
                const auto v = product.toNormalised (index, u);
                dragged->setValue (v);
                dragged->sendValueChangedMessageToListeners (v);
            }
        }
    }
}

void XQVParameterManager::audioProcessorParameterChangeGestureEnd (AudioProcessor*, int position)
{
    if (! onMessageThread())
        return;
    const auto parameterIndex = indexAtPosition (position);
    if (parameterIndex < 0 || parameter ((uint32_t) parameterIndex) == nullptr)
        return;

    const auto index = static_cast<uint32_t> (parameterIndex);
    // An end whose begin never entered this action has no starting value to pair with.
    if (pending == nullptr || ! pending->before.contains (index))
        return;

    // Final values are stored only here, so positions passed during the drag never reach the undo
    // history.
    pending->after.put (index, normalisedValue (index));

    // One dragged parameter with one partner has two entries in before; storing both here brings
    // after to two and closes the action. Of two unlinked gestures, the first to end leaves one
    // against two, and the action stays open.
    if (linkedGestures.count (parameterIndex) != 0)
    {
        for (const auto& l : linkedParameters (index))
        {
            if (! l.valid)
                throw std::runtime_error ("CVNChecked: value not valid");
            pending->after.put (l.index, normalisedValue (l.index));
        }
        linkedGestures.erase (parameterIndex);
    }

    // Other gestures of this action are still open.
    if (pending->after.values.size() != pending->before.values.size())
        return;

    // A control dragged away and back to its starting value leaves no undo step.
    if (pending->after.holdsSameAs (pending->before))
    {
        pending.reset();
        return;
    }

    pending->after.recordModified();

    // The new-set flag is raised only after a pause of at least groupingSeconds since the last
    // done set, so quicker edits leave it alone. The times are in milliseconds: 1500 becomes 1.5.
    if (pending->before.selection.isEmpty())
    {
        const auto elapsedMs = undoManager.now() - undoManager.lastDoneSetTime();
        if (static_cast<double> (elapsedMs) * 0.001 >= groupingSeconds)
            undoManager.setNewSetFlag (true);
    }

    record();
}

void XQVParameterManager::record()
{
    // Ownership moves out before addAction runs, so pending is already null during the call and
    // nothing triggered by it can alter the recorded action.
    undoManager.addAction (std::shared_ptr<XQVUndoableAction> (std::move (pending)));
    pending.reset();
}

// Call before the state changes, since the present state becomes the before side. A gesture's
// action still open is replaced without being recorded.
void XQVParameterManager::beginStateChange (String selection)
{
    undoManager.setNewSetFlag (true);
    pending = makeAction();
    pending->before.capture (selection);
}

void XQVParameterManager::endStateChange (String selection)
{
    if (pending == nullptr)
        return;

    // The two sides are not compared here, so a state change is recorded even if it altered
    // nothing.
    pending->after.capture (selection);
    record();
}

void XQVParameterManager::storeSnapshot (const std::string& name, const String& selection)
{
    auto snapshot = std::make_shared<StateSnapshot> (parameters(), presets);
    snapshot->capture (selection);
    // The slot gets a new object, so a snapshot handed out earlier by getSnapshot keeps its
    // content.
    snapshots[name] = std::move (snapshot);
}

std::shared_ptr<StateSnapshot> XQVParameterManager::getSnapshot (const std::string& name) const
{
    const auto found = snapshots.find (name);
    return found != snapshots.end() ? found->second : nullptr;
}

// With A active and nothing stored, the first call saves A, finds no B and leaves the state as it
// is; the second saves B and applies A.
bool XQVParameterManager::toggleAB (const String& selection, bool copyToBoth)
{
    const auto wasB = bActive;
    bActive = ! wasB;

    if (copyToBoth)
    {
        // Both sides now equal the current state, so nothing needs applying, though the active
        // side still flips.
        storeSnapshot ("A", selection);
        storeSnapshot ("B", selection);
    }
    else
    {
        // The side being left is saved first, because applying the other overwrites the current
        // state.
        storeSnapshot (wasB ? "B" : "A", selection);
        if (auto other = getSnapshot (wasB ? "A" : "B"))
            other->apply();
    }

    return bActive;
}

} // namespace juce
