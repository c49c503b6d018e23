/*
 * Exercises signals and slots, above all when connections or receivers go away at awkward moments.
 * A Signal calls its slots in the order they were connected, and each slot belongs to a Trackable
 * whose end cuts the connection. Either side may be destroyed first. Slots write to a log or a
 * local vector, so the tests can compare the exact sequence of calls, including those made while
 * slots add or remove connections.
 */
#include "framework/core/XQVSignals.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using XQVSignals::Signal;
using XQVSignals::Trackable;

struct Log
{
    std::vector<std::string> calls;
};

struct Receiver : Trackable
{
    Receiver (Log& l, std::string n) : log (l), name (std::move (n)) {}
    void onInt (int v) { log.calls.push_back (name + ":" + std::to_string (v)); }
    void onVoid() { log.calls.push_back (name); }
    // Held by reference, so the log has to outlive the receiver; the tests declare it first.
    Log& log;
    std::string name;
};

TEST (XQVSignals, EmittingWithoutConnectionsDoesNothing)
{
    Signal<void (int)> s;
    s (1);
    EXPECT_EQ (s.getNumConnected(), 0u);
}

TEST (XQVSignals, SlotsAreCalledInConnectionOrderAfterConstructorCallback)
{
    Log log;
    Signal<void (int)> s ([&log] (int v) { log.calls.push_back ("cb:" + std::to_string (v)); });
    Receiver a (log, "A"), b (log, "B"), c (log, "C");
    s.connect (&a, &Receiver::onInt);
    s.connect (&b, &Receiver::onInt);
    s.connect (&c, &Receiver::onInt);
    // Connecting the same slot again is not merged with the first connection, so A is called
    // twice, each time at its own place.
    s.connect (&a, &Receiver::onInt);
    s (7);
    EXPECT_EQ (log.calls, (std::vector<std::string> { "cb:7", "A:7", "B:7", "C:7", "A:7" }));
}

TEST (XQVSignals, ReceiverDestroyedFirstIsNotCalledAgain)
{
    Log log;
    Signal<void()> s;
    auto a = std::make_unique<Receiver> (log, "A");
    Receiver b (log, "B");
    s.connect (a.get(), &Receiver::onVoid);
    s.connect (&b, &Receiver::onVoid);
    // Destroying the receiver must also remove its link from the signal, which the count of 1
    // below confirms.
    a.reset();
    s();
    EXPECT_EQ (log.calls, (std::vector<std::string> { "B" }));
    EXPECT_EQ (s.getNumConnected(), 1u);
}

TEST (XQVSignals, SignalDestroyedFirstLeavesReceiverAlone)
{
    Log log;
    Receiver a (log, "A");
    {
        // The inner block ends the signal's life while the receiver lives on.
        Signal<void()> s;
        s.connect (&a, &Receiver::onVoid);
        s();
    }
    // a's destructor finds its connection expired; nothing to assert beyond no crash
    // under the sanitizers.
    EXPECT_EQ (log.calls.size(), 1u);
}

TEST (XQVSignals, ArgumentsByValueAreCopiedForEachSlot)
{
    Signal<void (std::string)> s;
    std::vector<std::string> got;
    Trackable owner;
    // The slot changes its own copy after logging it. If the slots shared one argument, the second
    // would log "changed".
    s.connect (&owner, [&] (std::string v) { got.push_back (v); v = "changed"; });
    s.connect (&owner, [&] (std::string v) { got.push_back (v); });
    s (std::string ("x"));
    EXPECT_EQ (got, (std::vector<std::string> { "x", "x" }));
}

TEST (XQVSignals, SlotConnectedDuringEmissionRunsInSameEmission)
{
    Signal<void()> s;
    Trackable owner;
    int late = 0;
    bool connected = false;
    s.connect (&owner, [&] {
        // Without this check each emission would add another slot. The new one goes to the end of
        // the ring, so the running emission still reaches it.
        if (! connected)
        {
            connected = true;
            s.connect (&owner, [&] { ++late; });
        }
    });
    s();
    EXPECT_EQ (late, 1);
    s();
    EXPECT_EQ (late, 2);
}

// Slots that cut connections while the signal walks its ring: the walk must never touch
// a freed link (checked by AddressSanitizer) and must still reach every live slot.
TEST (XQVSignals, SlotDisconnectingDuringEmissionIsSafe)
{
    Signal<void()> s;
    Trackable owner;
    std::vector<std::string> calls;

    // Both are declared ahead of the slot, which captures them by reference; nextOne gets its
    // value only after that slot is connected, but before the signal is emitted.
    std::weak_ptr<XQVSignals::Lib::Connection<void()>> self, nextOne;
    self = s.connect (&owner, [&] {
        calls.push_back ("self");
        if (auto c = self.lock())
            c->disconnect();
        // The slot removes itself and then its direct successor, so a walk that had remembered
        // either link as its next stop would be lost. "last" must still be called.
        if (auto c = nextOne.lock())
            c->disconnect();
    });
    nextOne = s.connect (&owner, [&] { calls.push_back ("next"); });
    s.connect (&owner, [&] { calls.push_back ("last"); });

    s();
    EXPECT_EQ (calls, (std::vector<std::string> { "self", "last" }));
    calls.clear();
    s();
    EXPECT_EQ (calls, (std::vector<std::string> { "last" }));
}

TEST (XQVSignals, ReceiverDestroyingItselfDuringEmissionIsSafe)
{
    Log log;
    Signal<void()> s;

    struct SelfDestroying : Trackable
    {
        std::unique_ptr<SelfDestroying>* holder = nullptr;
        // This destroys the object whose member function is running, so nothing here may touch a
        // member after the reset.
        void first() { holder->reset(); }
        void second() {}
    };

    auto victim = std::make_unique<SelfDestroying>();
    victim->holder = &victim;
    s.connect (victim.get(), &SelfDestroying::first);
    // By its turn the receiver is gone, so this slot must be skipped and the walk must go on to
    // the one after it.
    s.connect (victim.get(), &SelfDestroying::second);
    Receiver after (log, "after");
    s.connect (&after, &Receiver::onVoid);

    s();
    EXPECT_EQ (victim, nullptr);
    EXPECT_EQ (log.calls, (std::vector<std::string> { "after" }));
    EXPECT_EQ (s.getNumConnected(), 1u);
}

TEST (XQVSignals, DisconnectTwiceAndCopiesStartEmpty)
{
    Log log;
    Signal<void (int)> s;
    Receiver a (log, "A");
    auto c = s.connect (&a, &Receiver::onInt);
    c.lock()->disconnect();
    // The second call must do nothing, as the link has already been taken out.
    c.lock()->disconnect();
    s (1);
    EXPECT_TRUE (log.calls.empty());

    s.connect (&a, &Receiver::onInt);
    // A copied signal takes no connections along: emitting the copy reaches nobody, while the
    // source still calls A.
    Signal<void (int)> copy (s);
    copy (2);
    EXPECT_TRUE (log.calls.empty());
    s (3);
    EXPECT_EQ (log.calls, (std::vector<std::string> { "A:3" }));
}

} // namespace
