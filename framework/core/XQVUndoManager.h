#pragma once

#include "framework/core/XQVActionSet.h"
#include "framework/core/XQVSignals.h"

#include <functional>

/** The processor's history of parameter changes, undone and redone set by set.

    The parameter manager records one action per gesture or whole-state change and decides
    when a new set starts (the new-set flag); the editor's Undo and Redo buttons call undo
    and redo and follow the availability signal. Message thread only. */
class XQVUndoManager
{
public:
    /** Milliseconds since the epoch. */
    using Clock = std::function<int64_t()>;

    static constexpr size_t reservedSets = 1000;

    explicit XQVUndoManager (size_t setsToReserve = reservedSets);
    ~XQVUndoManager();

    /** Records an action that has already been applied; drops everything redoable. */
    void addAction (std::shared_ptr<XQVUndoableAction> action);

    void undo();
    void redo();

    bool canUndo() const noexcept { return ! sets.empty() && position != 0; }
    bool canRedo() const noexcept { return ! sets.empty() && position < sets.size(); }

    /** Emits the availability signal with the current state. */
    void sendStateChanged();

    /** The next recorded action opens a new set. */
    void setNewSetFlag (bool shouldStartNewSet) noexcept { newSet = shouldStartNewSet; }
    bool getNewSetFlag() const noexcept { return newSet; }

    /** Creation time of the last done set, 0 when nothing is done. */
    int64_t lastDoneSetTime() const noexcept;

    /** The clock that stamps new sets; tests replace it. */
    void setClock (Clock newClock) { clock = std::move (newClock); }
    int64_t now() const { return clock(); }

    static int64_t systemMilliseconds();

    size_t getNumSets() const noexcept { return sets.size(); }
    uint32_t getPosition() const noexcept { return position; }
    const std::vector<std::shared_ptr<XQVActionSet>>& getSets() const noexcept { return sets; }

    /** (canUndo, canRedo) */
    XQVSignals::Signal<void (bool, bool)> availabilityChanged;

private:
    std::vector<std::shared_ptr<XQVActionSet>> sets;
    uint32_t position = 0;
    bool newSet = true;
    Clock clock = systemMilliseconds;

    XQVUndoManager (const XQVUndoManager&) = delete;
    XQVUndoManager& operator= (const XQVUndoManager&) = delete;
};
