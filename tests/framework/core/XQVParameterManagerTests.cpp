/*
 * Drives the parameter manager through a real JUCE processor with five parameters and checks what
 * reaches the undo history. Parameters report gestures and value changes to the manager, which
 * collects them in a pending action, and passes it to the undo manager when the last open gesture
 * closes. Undo and redo write values back through the same parameters, and snapshots do so for
 * A/B. The fixture owns the clock, so grouping by time depends on the tests and not on how fast
 * they run. The product's tables and conversion functions are shared by all processors here.
 */
#include "framework/core/XQVParameterManager.h"

#include "framework/core/XQVAudioParameter.h"
#include "support/NullProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using juce::XQVAudioParameter;
using juce::XQVParameterManager;

// Five parameters on 0..100 in steps of 1 (3 and 4 are on/off):
// 0 "Low" and 1 "High" form a range (High is held at or above Low, Low at or below High),
// 2 stands alone, 3 and 4 switch each other off.
constexpr int numParams = 5;

// Builds one row per parameter, with each row's index equal to its place, because the rest of the
// code looks rows up by index.
std::vector<ParameterDefinition> makeDefinitions()
{
    std::vector<ParameterDefinition> rows (numParams);
    const char* names[] = { "Low", "High", "Free", "GroupA", "GroupB" };
    for (int i = 0; i < numParams; ++i)
    {
        auto& d = rows[(size_t) i];
        d.index = i;
        d.focusPosition = i;
        d.displayName = names[i];
        d.identifier = names[i];
        d.minimum = 0.0f;
        d.maximum = i >= 3 ? 1.0f : 100.0f;
        // The defaults start Low at 20 and High at 80, so the range is valid before a test moves
        // either of them.
        d.defaultValue = i == 1 ? 80.0f : (i >= 3 ? 0.0f : 20.0f);
        // Both ends count: 0 to 100 in whole units is 101 steps, and off/on is 2.
        d.numSteps = i >= 3 ? 2.0f : 101.0f;
    }
    // The two rows name each other as partner with a factor of 1, so a push makes both plain
    // values equal.
    rows[0].lowerLimitSource = 1;
    rows[0].limitFactor = 1.0f;
    rows[1].upperLimitSource = 0;
    rows[1].limitFactor = 1.0f;
    // Each group member lists the other, so the exclusion works from both sides.
    rows[3].exclusiveWith = { 4 };
    rows[4].exclusiveWith = { 3 };
    return rows;
}

std::vector<ParameterStepInfo> makeSteps()
{
    std::vector<ParameterStepInfo> rows (numParams);
    for (int i = 0; i < numParams; ++i)
    {
        auto& s = rows[(size_t) i];
        s.index = i;
        s.maximum = i >= 3 ? 1.0f : 100.0f;
        s.stepMode0 = s.stepMode1 = s.stepMode2 = StepFraction { 1, 1 };
    }
    return rows;
}

// The product's functions read these rows when they are called, so the rows have to outlive it.
// They are set up before the tests run, while the product is first built inside testProduct.
const std::vector<ParameterDefinition> definitions = makeDefinitions();
const std::vector<ParameterStepInfo> steps = makeSteps();

// An unknown index gives 0, so callers that divide by the result have to check the index first.
float maxOf (unsigned i) { return i < numParams ? definitions[i].maximum : 0.0f; }

const juce::XQVProduct& testProduct()
{
    // Built on the first call and then shared; parameters can keep a reference to it for the whole
    // run.
    static const juce::XQVProduct product = [] {
        juce::XQVProduct p;
        p.parameterDefinitions = definitions;
        p.parameterStepInfos = steps;
        // All ranges start at 0, so dividing by the maximum is the whole conversion: 55 on 0..100
        // gives 0.55. The index is tested before the division, which keeps an unknown index from
        // dividing by 0.
        p.toNormalisedFunction = [] (unsigned i, float x) { return i < numParams ? x / maxOf (i) : 0.0f; };
        p.fromNormalisedFunction = [] (unsigned i, float v) { return i < numParams ? v * maxOf (i) : 0.0f; };
        p.parameterMinimumFunction = [] (unsigned) { return 0.0f; };
        p.parameterMaximumFunction = [] (unsigned i) { return maxOf (i); };
        p.parameterDefaultFunction = [] (unsigned i) { return i < numParams ? definitions[i].defaultValue : 0.0f; };
        return p;
    }();
    return product;
}

struct TestProcessor : corvane::test::NullProcessor
{
    /** The host lists the parameters in index order, or reversed. */
    explicit TestProcessor (bool reversed = false)
    {
        for (unsigned i = 0; i < numParams; ++i)
            params.push_back (new XQVAudioParameter (testProduct(), i, definitions[i].defaultValue));
        // addParameter hands ownership to the JUCE processor, so params holds plain pointers that
        // stay valid as long as the processor. It keeps index order even when the host's list is
        // reversed, where k = 0 adds index 4 first.
        for (unsigned k = 0; k < numParams; ++k)
            addParameter (params[reversed ? numParams - 1 - k : k]);
    }

    std::vector<XQVAudioParameter*> params;
};

// Stands in for the preset controller with the members the manager uses, and records the last
// selection it was asked to restore.
struct FakeController
{
    bool presetModified = false;
    XQVSignals::Signal<void (bool)> presetModifiedChanged;
    juce::String restored;
    bool restoredModified = false;
    void restoreSelection (const juce::String& s, bool m)
    {
        restored = s;
        restoredModified = m;
    }
};

struct XQVParameterManagerTest : ::testing::Test
{
    XQVParameterManagerTest()
    {
        // The clock reads now at each call, so time stands still until a test moves it. Two drags
        // without such a move fall into the same undo set.
        undo.setClock ([this] { return now; });
        // The fixture holds the owning pointer, so resetting it makes the manager's weak pointer
        // expire.
        manager.setPresetController (std::weak_ptr<FakeController> (controller));
    }

    float plain (int i) const { return processor.params[(size_t) i]->getPlainValue(); }

    /** One user gesture: open, move through the plain values, close. */
    void drag (int i, std::initializer_list<float> plains)
    {
        auto* p = processor.params[(size_t) i];
        p->beginChangeGesture();
        // The host interface takes normalised values, so the plain value is divided by the
        // maximum: 90 on Low becomes 0.9.
        for (auto v : plains)
            p->setValueNotifyingHost (v / maxOf ((unsigned) i));
        p->endChangeGesture();
    }

    int64_t now = 1'000'000;
    // The order of declaration matters: the manager is built from the processor and the undo
    // manager, so they come first and are destroyed after it.
    TestProcessor processor;
    XQVUndoManager undo;
    XQVParameterManager manager { processor, undo };
    std::shared_ptr<FakeController> controller = std::make_shared<FakeController>();
};

TEST_F (XQVParameterManagerTest, GestureBecomesOneUndoableAction)
{
    // The three moves leave one step whose old value is the one from before the gesture, so a
    // single undo goes to 20 and not to 40.
    drag (2, { 30.0f, 40.0f, 55.0f });
    EXPECT_EQ (plain (2), 55.0f);
    ASSERT_EQ (undo.getNumSets(), 1u);
    EXPECT_FALSE (manager.hasPendingAction());

    undo.undo();
    EXPECT_EQ (plain (2), 20.0f);
    undo.redo();
    EXPECT_EQ (plain (2), 55.0f);
}

TEST_F (XQVParameterManagerTest, GestureThatReturnsToItsStartRecordsNothing)
{
    // What counts is the value at the end against the value at the start, 20 in both cases; the
    // moves between them do not make a step.
    drag (2, { 10.0f, 20.0f, 10.0f, 20.0f });
    EXPECT_EQ (undo.getNumSets(), 0u);
    EXPECT_FALSE (manager.hasPendingAction());
}

TEST_F (XQVParameterManagerTest, OverlappingGesturesBecomeOneAction)
{
    auto* a = processor.params[2];
    auto* b = processor.params[3];
    a->beginChangeGesture();
    b->beginChangeGesture();
    a->setValueNotifyingHost (0.9f);
    b->setValueNotifyingHost (1.0f);
    a->endChangeGesture();
    // Closing the first gesture must not record yet, because the second is still open and belongs
    // to the same action.
    EXPECT_TRUE (manager.hasPendingAction());
    b->endChangeGesture();

    ASSERT_EQ (undo.getNumSets(), 1u);
    EXPECT_EQ (undo.getSets()[0]->actions.size(), 1u);
    undo.undo();
    EXPECT_EQ (plain (2), 20.0f);
    EXPECT_EQ (plain (3), 0.0f);
}

TEST_F (XQVParameterManagerTest, GroupingByTimeSinceLastSet)
{
    struct Case
    {
        int64_t laterMs;
        // The limit is exclusive: 499 ms after the last set the new action still joins it, and at
        // 500 ms it opens another.
        size_t sets;
    } cases[] = { { 300, 1 }, { 499, 1 }, { 500, 2 }, { 600, 2 } };

    for (const auto& c : cases)
    {
        // Each case gets its own processor, history and manager, as sets from an earlier case
        // would spoil the count.
        TestProcessor p;
        XQVUndoManager u;
        int64_t t = 10'000;
        u.setClock ([&t] { return t; });
        XQVParameterManager m (p, u);

        p.params[2]->beginChangeGesture();
        p.params[2]->setValueNotifyingHost (0.5f);
        p.params[2]->endChangeGesture();
        t += c.laterMs;
        p.params[2]->beginChangeGesture();
        p.params[2]->setValueNotifyingHost (0.7f);
        p.params[2]->endChangeGesture();

        EXPECT_EQ (u.getNumSets(), c.sets) << c.laterMs << " ms later";
    }
}

TEST_F (XQVParameterManagerTest, RangePartnersAreHeldWhileDragging)
{
    // Low dragged above High pushes High along.
    drag (0, { 50.0f, 90.0f });
    // The first move to 50 leaves High at its 80; the move to 90 passes it and takes it along.
    // High had no gesture of its own, yet it belongs to the same undo step.
    EXPECT_EQ (plain (0), 90.0f);
    EXPECT_EQ (plain (1), 90.0f);
    ASSERT_EQ (undo.getNumSets(), 1u);

    // High dragged below Low pushes Low down.
    now += 1000;
    // A second has passed, more than the grouping limit, so this drag gets its own set and the two
    // undos below can be told apart.
    drag (1, { 40.0f });
    EXPECT_EQ (plain (1), 40.0f);
    EXPECT_EQ (plain (0), 40.0f);

    undo.undo();
    EXPECT_EQ (plain (0), 90.0f);
    EXPECT_EQ (plain (1), 90.0f);
    undo.undo();
    EXPECT_EQ (plain (0), 20.0f);
    EXPECT_EQ (plain (1), 80.0f);
}

TEST_F (XQVParameterManagerTest, GroupMemberSwitchesTheOthersOff)
{
    // This change comes without a gesture, so it is not recorded itself, but it gives GroupB the 1
    // that the undo below has to bring back.
    processor.params[4]->setValueNotifyingHost (1.0f);
    drag (3, { 1.0f });
    EXPECT_EQ (plain (3), 1.0f);
    EXPECT_EQ (plain (4), 0.0f);
    undo.undo();
    EXPECT_EQ (plain (3), 0.0f);
    EXPECT_EQ (plain (4), 1.0f);
}

TEST_F (XQVParameterManagerTest, LinkedParameterGesturedTooIsRecordedOnce)
{
    // A gesture on Low takes High along; a gesture on High itself overlaps it. One entry
    // per index keeps the action complete instead of pending for ever.
    auto* low = processor.params[0];
    auto* high = processor.params[1];
    low->beginChangeGesture();
    high->beginChangeGesture();
    // High goes from 80 to 90 inside Low's gesture. Low then moves to 30, which is below 90, so
    // the range rule has nothing to push. The undo must still return High to 80, its value before
    // either gesture.
    high->setValueNotifyingHost (0.9f);
    high->endChangeGesture();
    low->setValueNotifyingHost (0.3f);
    low->endChangeGesture();

    EXPECT_FALSE (manager.hasPendingAction());
    ASSERT_EQ (undo.getNumSets(), 1u);
    undo.undo();
    EXPECT_EQ (plain (0), 20.0f);
    EXPECT_EQ (plain (1), 80.0f);
}

TEST_F (XQVParameterManagerTest, StateChangeIsOneStepEvenRightAfterGesture)
{
    drag (2, { 60.0f });
    // The clock has not moved since the drag, so time alone would group the two. A state change
    // must open its own set all the same, or undoing a preset load would also undo the last drag.
    manager.beginStateChange ("preset-old");
    for (int i = 0; i < numParams; ++i)
        processor.params[(size_t) i]->setValueNotifyingHost (i >= 3 ? 1.0f : 0.05f);
    manager.endStateChange ("preset-new");

    ASSERT_EQ (undo.getNumSets(), 2u);
    undo.undo();
    // The first undo returns to 60, the dragged value, and not to the default of 20.
    EXPECT_EQ (plain (2), 60.0f);
    EXPECT_EQ (plain (0), 20.0f);
    EXPECT_EQ (controller->restored, "preset-old");
    undo.redo();
    EXPECT_EQ (plain (2), 5.0f);
    EXPECT_EQ (controller->restored, "preset-new");
}

TEST_F (XQVParameterManagerTest, ToggleAndCopyAB)
{
    EXPECT_TRUE (manager.toggleAB ("", false)) << "first toggle: B current, nothing to apply";
    EXPECT_EQ (plain (2), 20.0f);
    // This edit belongs to B. The next toggle has to store it before A's values are applied, or
    // the 70 expected further down would be lost.
    processor.params[2]->setValueNotifyingHost (0.7f);

    EXPECT_FALSE (manager.toggleAB ("", false));
    EXPECT_EQ (plain (2), 20.0f) << "A applied";
    EXPECT_TRUE (manager.toggleAB ("", false));
    EXPECT_EQ (plain (2), 70.0f) << "B applied";

    // Up to here A held 20 and B held 70 for the third parameter, so the equality below shows that
    // passing true brings both snapshots to the same values.
    EXPECT_FALSE (manager.toggleAB ("sel", true));
    const auto a = manager.getSnapshot ("A");
    const auto b = manager.getSnapshot ("B");
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_TRUE (a->holdsSameAs (*b));
    EXPECT_EQ (undo.getNumSets(), 0u) << "A/B is not undoable";
}

TEST_F (XQVParameterManagerTest, SnapshotWithoutSelectionRestoresModifiedFlag)
{
    bool announced = false;
    XQVSignals::Trackable owner;
    controller->presetModifiedChanged.connect (&owner, [&] (bool) { announced = true; });

    controller->presetModified = true;
    manager.storeSnapshot ("A", "");
    // The flag is cleared after the snapshot was taken, so only apply can set it again, and it
    // must also emit the signal.
    controller->presetModified = false;
    manager.getSnapshot ("A")->apply();
    EXPECT_TRUE (controller->presetModified);
    EXPECT_TRUE (announced);

    // This releases the last owning pointer. The snapshot has to notice that at apply, not when it
    // was stored.
    controller.reset();
    manager.getSnapshot ("A")->apply(); // the controller is gone: values only
}

TEST_F (XQVParameterManagerTest, ChangesAreRelayedAndUnknownIndicesIgnored)
{
    std::vector<std::pair<int, float>> seen;
    XQVSignals::Trackable owner;
    manager.parameterChanged.connect (&owner, [&] (int i, float v) { seen.emplace_back (i, v); });
    processor.params[2]->setValueNotifyingHost (0.25f);
    ASSERT_EQ (seen.size(), 1u);
    EXPECT_EQ (seen[0].first, 2);

    // Indices run from 0 to 4, so 99 and -1 name no parameter. The begin must not leave an action
    // open, as no matching end would close it.
    manager.audioProcessorParameterChangeGestureBegin (&processor, 99);
    manager.audioProcessorParameterChanged (&processor, 99, 0.5f);
    manager.audioProcessorParameterChangeGestureEnd (&processor, -1);
    EXPECT_FALSE (manager.hasPendingAction());
    EXPECT_EQ (seen.size(), 1u);
}

// JUCE's listeners name a parameter by its place in the host's list; the manager records
// and relays it by its index, whatever order the host lists the parameters in.
TEST (XQVParameterManagerHostOrder, GesturesAndChangesAreKeptByIndex)
{
    TestProcessor processor (true);
    XQVUndoManager undo;
    XQVParameterManager manager { processor, undo };
    // Confirms that the list really is reversed: the host's first entry is the parameter with
    // index 4.
    ASSERT_EQ (processor.getParameters()[0], processor.params.back());

    std::vector<std::pair<int, float>> seen;
    XQVSignals::Trackable owner;
    manager.parameterChanged.connect (&owner, [&] (int i, float v) { seen.emplace_back (i, v); });

    auto* p = processor.params[2];
    const auto before = p->getPlainValue();
    p->beginChangeGesture();
    p->setValueNotifyingHost (0.25f);
    p->endChangeGesture();
    ASSERT_EQ (seen.size(), 1u);
    EXPECT_EQ (seen[0].first, 2);
    ASSERT_EQ (undo.getNumSets(), 1u);

    const auto after = p->getPlainValue();
    undo.undo();
    EXPECT_EQ (p->getPlainValue(), before);
    // The other four are checked too, since an index mixed up with a host position would write the
    // old value to the wrong parameter.
    for (size_t i = 0; i < processor.params.size(); ++i)
        EXPECT_EQ (processor.params[i]->getPlainValue(), i == 2 ? before : definitions[i].defaultValue) << i;
    undo.redo();
    EXPECT_EQ (p->getPlainValue(), after);
}

} // namespace
