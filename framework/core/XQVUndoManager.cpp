/*
 * Keeps the applied changes as a list of sets plus a position that counts how many of them are
 * currently done. sets[position - 1] is what undo takes back next, sets[position] what redo
 * applies next. A call that gets past its early return ends by emitting the availability, once
 * list and position agree again.
 */
#include "framework/core/XQVUndoManager.h"

#include <chrono>

XQVUndoManager::XQVUndoManager (size_t setsToReserve)
{
    sets.reserve (setsToReserve);
}

XQVUndoManager::~XQVUndoManager()
{
    sets.clear();
    position = 0;
    newSet = true;
    availabilityChanged (false, false);
}

int64_t XQVUndoManager::systemMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (system_clock::now().time_since_epoch()).count();
}

void XQVUndoManager::addAction (std::shared_ptr<XQVUndoableAction> action)
{
    if (action == nullptr)
        return;

    // With 5 sets and position 3, sets 3 and 4 go: they could only be redone on top of the state
    // this action replaces.
    sets.erase (sets.begin() + static_cast<std::ptrdiff_t> (position), sets.end());

    if (sets.empty() || newSet)
    {
        auto set = std::make_shared<XQVActionSet>();
        set->creationTime = clock();
        sets.push_back (std::move (set));
    }

    newSet = false;
    sets.back()->actions.push_back (std::move (action));
    position = static_cast<uint32_t> (sets.size());
    sendStateChanged();
}

void XQVUndoManager::undo()
{
    if (sets.empty() || position == 0)
        return;

    // Held: an action may record or clear history while it runs.
    auto set = sets[position - 1];
    bool allDone = true;

    for (auto it = set->actions.rbegin(); it != set->actions.rend(); ++it)
    {
        if (! (*it)->undo())
        {
            allDone = false;
            break;
        }
    }

    // Tested again because an action may have changed the history while it ran; a failed action
    // leaves the position alone.
    if (allDone && position > 0)
        --position;

    // Without this the next recorded action would join the set that is now last in the list.
    newSet = true;
    sendStateChanged();
}

void XQVUndoManager::redo()
{
    if (position >= sets.size())
        return;

    auto set = sets[position];
    bool allDone = true;

    for (auto& action : set->actions)
    {
        if (! action->perform())
        {
            allDone = false;
            break;
        }
    }

    if (allDone && position < sets.size())
        ++position;

    newSet = true;
    sendStateChanged();
}

void XQVUndoManager::sendStateChanged()
{
    availabilityChanged (canUndo(), canRedo());
}

int64_t XQVUndoManager::lastDoneSetTime() const noexcept
{
    return position > 0 && position <= sets.size() ? sets[position - 1]->creationTime : 0;
}
