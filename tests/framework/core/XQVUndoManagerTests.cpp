/*
 * Tests the undo history with actions that only log their calls. Added actions collect in sets,
 * and undo and redo move a position across whole sets, running a set backwards for undo and
 * forwards for redo. The availability signal reports after each move whether undo and redo are
 * possible. A new set begins when the flag asks for it or after an undo.
 */
#include "framework/core/XQVUndoManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct History
{
    std::vector<std::string> events;
};

struct NamedAction : XQVUndoableAction
{
    // With okUndo false the action still logs its undo but reports failure, so the log shows how
    // far the manager went.
    NamedAction (History& h, std::string n, bool okUndo = true) : history (h), name (std::move (n)), undoSucceeds (okUndo) {}
    bool perform() override { history.events.push_back ("do " + name); return true; }
    bool undo() override { history.events.push_back ("undo " + name); return undoSucceeds; }
    History& history;
    std::string name;
    bool undoSucceeds;
};

// Stores each emitted pair, can undo first and can redo second, so missing and surplus signals
// both show.
struct AvailabilityLog : XQVSignals::Trackable
{
    void onChange (bool u, bool r) { states.emplace_back (u, r); }
    std::vector<std::pair<bool, bool>> states;
};

TEST (XQVUndoManager, NothingToUndoOrRedoEmitsNothing)
{
    XQVUndoManager undo;
    AvailabilityLog log;
    undo.availabilityChanged.connect (&log, &AvailabilityLog::onChange);
    undo.undo();
    undo.redo();
    EXPECT_TRUE (log.states.empty());
}

TEST (XQVUndoManager, AvailabilityAfterRecordAndUndo)
{
    History h;
    XQVUndoManager undo;
    AvailabilityLog log;
    undo.availabilityChanged.connect (&log, &AvailabilityLog::onChange);

    // Adding records an action that has already been carried out; it is not performed, which is
    // why the events below start with "undo A".
    undo.addAction (std::make_unique<NamedAction> (h, "A"));
    undo.undo();
    undo.redo();
    EXPECT_EQ (log.states, (std::vector<std::pair<bool, bool>> { { true, false }, { false, true }, { true, false } }));
    EXPECT_EQ (h.events, (std::vector<std::string> { "undo A", "do A" }));
}

TEST (XQVUndoManager, RecordingAfterUndoDropsRedoTail)
{
    History h;
    XQVUndoManager undo;
    undo.addAction (std::make_unique<NamedAction> (h, "A"));
    // Without the flag, B would join A's set and one undo would take back both.
    undo.setNewSetFlag (true);
    undo.addAction (std::make_unique<NamedAction> (h, "B"));
    undo.undo();
    // C replaces the undone B. No flag is set this time, yet C must not join A's set, so two sets
    // remain.
    undo.addAction (std::make_unique<NamedAction> (h, "C"));

    EXPECT_FALSE (undo.canRedo());
    EXPECT_EQ (undo.getNumSets(), 2u) << "after an undo the next action opens its own set";
    undo.undo();
    undo.undo();
    EXPECT_EQ (h.events, (std::vector<std::string> { "undo B", "undo C", "undo A" }));
    EXPECT_FALSE (undo.canUndo());
}

TEST (XQVUndoManager, ActionsOfOneSetUndoTogetherLatestFirst)
{
    History h;
    XQVUndoManager undo;
    // No flag is set between the two, so both land in one set. Undo runs B before A, because a
    // later action may build on an earlier one.
    undo.addAction (std::make_unique<NamedAction> (h, "A"));
    undo.addAction (std::make_unique<NamedAction> (h, "B"));
    EXPECT_EQ (undo.getNumSets(), 1u);
    undo.undo();
    undo.redo();
    EXPECT_EQ (h.events, (std::vector<std::string> { "undo B", "undo A", "do A", "do B" }));
}

TEST (XQVUndoManager, FailedUndoKeepsPosition)
{
    History h;
    XQVUndoManager undo;
    undo.addAction (std::make_unique<NamedAction> (h, "A"));
    undo.addAction (std::make_unique<NamedAction> (h, "B", false));
    // B comes first in the undo and fails, so A is not tried and the position stays at 1, leaving
    // the set counted as done.
    undo.undo();
    EXPECT_EQ (undo.getPosition(), 1u);
    EXPECT_EQ (h.events, (std::vector<std::string> { "undo B" }));
}

TEST (XQVUndoManager, SetsAreStampedWithTheClock)
{
    History h;
    XQVUndoManager undo;
    int64_t now = 5000;
    undo.setClock ([&] { return now; });
    // With nothing done yet the time is 0, not the clock's 5000.
    EXPECT_EQ (undo.lastDoneSetTime(), 0);
    undo.addAction (std::make_unique<NamedAction> (h, "A"));
    EXPECT_EQ (undo.lastDoneSetTime(), 5000);
    now = 9000;
    undo.setNewSetFlag (true);
    undo.addAction (std::make_unique<NamedAction> (h, "B"));
    EXPECT_EQ (undo.lastDoneSetTime(), 9000);
    undo.undo();
    // After B is undone the last set still done is A's, so its own stamp is returned and not the
    // time of the undo.
    EXPECT_EQ (undo.lastDoneSetTime(), 5000);
}

} // namespace
