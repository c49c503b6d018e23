/*
 * Exercises the queues that carry meter data from a pushing thread to listeners on the drawing
 * side. A subscription makes a queue for one meter and position, push() copies a payload into it,
 * and dispatch() hands the waiting payloads to that key's listeners. Pushes get through only once
 * there is a subscription and setDisabled (false) has been called, so the tests do both before
 * they expect data. The cases cover pending-data detection, overflow, bad keys and payload types,
 * listener lifetime, and finally a producer racing with dispatch and new subscriptions.
 */
#include "framework/drawing/MeterMessaging.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
    using Array = SharedMeterTypes::DataArray<float>;
    using Point = SharedMeterTypes::DataPoint<float>;

    // Collects array payloads for comparison. The listener it hands out captures this object, so
    // it has to outlive every dispatch that may still call that listener.
    struct Received
    {
        std::vector<std::vector<float>> arrays;

        MeterMessaging::Listener listener()
        {
            return [this] (const MeterData& d)
            {
                // The cast is unchecked and holds only for subscriptions made with the Array type.
                // The values are copied out, so the test can look at them after the dispatch is
                // over.
                const auto& a = static_cast<const Array&> (d);
                arrays.emplace_back (a.values.get(), a.values.get() + a.count);
            };
        }
    };

    void pushValue (MeterMessaging& m, unsigned meter, int pos, float v) { m.push (meter, pos, &v, 1); }
} // namespace

// Of the pushed values only 4.0 arrives: 1.0 comes before any subscription, 2.0 while still
// disabled, and 3.0 goes to a position nobody listens to.
TEST (MeterMessaging, PushesBeforeSubscriptionOrWhileDisabledAreIgnored)
{
    MeterMessaging m (8, 46);
    EXPECT_FALSE (m.isActive());
    pushValue (m, 0, 0, 1.0f);

    Received r;
    m.subscribe<Array> (0, 0, r.listener(), 4u);
    EXPECT_TRUE (m.isActive());
    pushValue (m, 0, 0, 2.0f); // still disabled
    m.dispatch();
    EXPECT_TRUE (r.arrays.empty());

    m.setDisabled (false);
    pushValue (m, 0, 1, 3.0f); // position 1 not subscribed
    pushValue (m, 0, 0, 4.0f);
    m.dispatch();
    ASSERT_EQ (r.arrays.size(), 1u);
    EXPECT_EQ (r.arrays[0], std::vector<float> { 4.0f });
    EXPECT_FALSE (m.hasOverflowed());

    m.unsubscribeAll();
    EXPECT_FALSE (m.isActive());
    EXPECT_TRUE (m.isDisabled());
    // Unsubscribing also disabled the messaging, so it is enabled again here. The next push can
    // then be refused only for want of a subscription.
    m.setDisabled (false);
    pushValue (m, 0, 0, 5.0f);
    EXPECT_EQ (m.storeFor ({ 0, 0 }, std::nothrow)->size(), 0u);
}

// Pending means that a new frame would look different, not that the queue holds something.
// Delivery and pending state are therefore checked apart.
TEST (MeterMessaging, PendingDataMeansSomethingNewSinceTheLastDispatch)
{
    MeterMessaging m (8, 46);
    EXPECT_FALSE (m.hasPendingData());
    Received r;
    m.subscribe<Array> (6, 0, r.listener(), 512u);
    EXPECT_TRUE (m.hasPendingData()) << "a new subscription wants a frame";
    m.setDisabled (false);
    m.dispatch();
    EXPECT_FALSE (m.hasPendingData());

    std::vector<float> silence (512, 0.0f), tone (512);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = std::sin (0.1f * (float) i);

    m.push (6, 0, silence.data(), 512);
    EXPECT_TRUE (m.hasPendingData());
    m.dispatch();
    // Ten more blocks equal to the one already dispatched: they set nothing pending, yet all are
    // queued, which gives 1 + 10 = 11 deliveries.
    for (int block = 0; block < 10; ++block)
        m.push (6, 0, silence.data(), 512);
    EXPECT_FALSE (m.hasPendingData()) << "the same silence again and again is nothing new";
    m.dispatch();
    EXPECT_EQ (r.arrays.size(), 11u) << "every payload is still delivered";

    m.push (6, 0, tone.data(), 512);
    EXPECT_TRUE (m.hasPendingData());
    m.dispatch();
    // Only the sign changes, so a comparison by peak or energy would miss it.
    tone[300] = -tone[300];
    m.push (6, 0, tone.data(), 512);
    EXPECT_TRUE (m.hasPendingData()) << "one sample of another sign";
    m.dispatch();
    // Swapping keeps the sum and the set of values the same, so only a comparison that minds the
    // order of the samples can notice it.
    std::swap (tone[10], tone[11]);
    m.push (6, 0, tone.data(), 512);
    EXPECT_TRUE (m.hasPendingData()) << "two samples swapped";
}

TEST (MeterMessaging, SilentAudioBlocksOfAnyLengthAreNothingNew)
{
    // A decimated stream's blocks alternate in length; silence stays silence.
    MeterMessaging m (8, 8);
    int delivered = 0;
    m.subscribe<SharedMeterTypes::CVNAudioBufferMeter<float>> (7, 0, [&delivered] (const MeterData&) { ++delivered; }, 2u, 128u);
    m.setDisabled (false);
    CVNAudioBuffer<float> block (2, 128);
    // All 128 samples are cleared although the pushes use 106 or 107, so the longer blocks are
    // silent to their end as well.
    block.clear (128);
    m.push (7, 0, block, 106);
    m.dispatch();
    for (const unsigned n : { 107u, 106u, 107u, 106u })
        m.push (7, 0, block, n);
    EXPECT_FALSE (m.hasPendingData());
    m.dispatch();
    EXPECT_EQ (delivered, 5) << "every block is still delivered";

    // A filter's silence may come out as -0 as well as 0.
    block.getChannel (0)[3] = -0.0f;
    m.push (7, 0, block, 107);
    EXPECT_FALSE (m.hasPendingData());

    block.getChannel (1)[50] = 0.25f;
    m.push (7, 0, block, 107);
    EXPECT_TRUE (m.hasPendingData()) << "a sound is new";
}

// A queue made with 46 slots holds 45 payloads. The 46th push is dropped and overwrites nothing,
// so the newest value kept is 45.0. After an overflow the dispatch delivers that one alone, then
// empties the queue and clears the overflow mark.
TEST (MeterMessaging, FullQueueDropsAndNextDispatchDeliversOnlyTheNewest)
{
    MeterMessaging m (8, 46);
    Received r;
    m.subscribe<Array> (2, 0, r.listener(), 3u);
    m.setDisabled (false);

    for (int i = 1; i <= 45; ++i)
        pushValue (m, 2, 0, float (i));
    EXPECT_FALSE (m.hasOverflowed());
    EXPECT_EQ (m.storeFor ({ 2, 0 }, std::nothrow)->size(), 45u);

    pushValue (m, 2, 0, 46.0f);
    EXPECT_TRUE (m.hasOverflowed());

    m.dispatch();
    ASSERT_EQ (r.arrays.size(), 1u);
    EXPECT_EQ (r.arrays[0], std::vector<float> { 45.0f });
    EXPECT_FALSE (m.hasOverflowed());
    EXPECT_TRUE (m.storeFor ({ 2, 0 }, std::nothrow)->isEmpty());
}

TEST (MeterMessaging, TinySlotCountsStillHoldOnePayload)
{
    // Slot counts of 0 and 1 are too small to hold a payload as given, yet one must still fit. The
    // second push is the one dropped, so the value delivered is 1.0.
    for (unsigned slots : { 0u, 1u })
    {
        MeterMessaging m (1, slots);
        Received r;
        m.subscribe<Array> (0, 0, r.listener(), 1u);
        m.setDisabled (false);
        pushValue (m, 0, 0, 1.0f);
        EXPECT_FALSE (m.hasOverflowed());
        pushValue (m, 0, 0, 2.0f);
        EXPECT_TRUE (m.hasOverflowed());
        m.dispatch();
        ASSERT_EQ (r.arrays.size(), 1u);
        EXPECT_EQ (r.arrays[0][0], 1.0f);
    }
}

TEST (MeterMessaging, ListenersOfOneKeyRunInSubscriptionOrder)
{
    MeterMessaging m (8, 46);
    std::vector<int> order;
    m.subscribe<Point> (7, 3, [&] (const MeterData&) { order.push_back (1); });
    // Records -2 instead of 2 if the payload's value is wrong, so the one comparison at the end
    // checks both order and content.
    m.subscribe<Point> (7, 3, [&] (const MeterData& d) { order.push_back (static_cast<const Point&> (d).value == 0.5f ? 2 : -2); });
    m.setDisabled (false);
    m.push (7, 3, 0.5f);
    m.push (7, 3, 0.5f);
    m.dispatch();
    // Each payload goes to both listeners before the next payload is taken; otherwise the order
    // would read 1, 1, 2, 2.
    EXPECT_EQ (order, (std::vector<int> { 1, 2, 1, 2 }));
}

TEST (MeterMessaging, InactiveChannelAndKeysWithoutListenersKeepTheirPayloads)
{
    MeterMessaging m (8, 46);
    Received r;
    m.subscribe<Array> (4, 1, r.listener(), 2u);
    m.setDisabled (false);
    pushValue (m, 4, 1, 1.0f);

    // Removes the listeners but not the queue. With nothing active, the dispatch leaves the
    // payload where it is, so its size is still 1.
    m.unsubscribeAll();
    m.dispatch();
    EXPECT_EQ (m.storeFor ({ 4, 1 }, std::nothrow)->size(), 1u);

    // A fresh subscription replaces the queue with whatever it held.
    Received r2;
    // Subscribing again starts with an empty queue, so data pushed for the earlier listener never
    // reaches the new one.
    m.subscribe<Array> (4, 1, r2.listener(), 2u);
    EXPECT_EQ (m.storeFor ({ 4, 1 }, std::nothrow)->size(), 0u);
    m.dispatch();
    EXPECT_TRUE (r.arrays.empty());
    EXPECT_TRUE (r2.arrays.empty());
}

TEST (MeterMessaging, OversizedPushIsTruncatedToTheSlot)
{
    MeterMessaging m (8, 46);
    Received r;
    m.subscribe<Array> (0, 0, r.listener(), 4u);
    m.setDisabled (false);
    // The queue was made for 4 values, so the first 4 of these 1000 are kept and the rest are cut
    // off, without an error.
    const std::vector<float> many (1000, 0.25f);
    m.push (0, 0, many.data(), 1000u);
    m.dispatch();
    ASSERT_EQ (r.arrays.size(), 1u);
    EXPECT_EQ (r.arrays[0].size(), 4u);
}

TEST (MeterMessaging, ThrowingListenerDoesNotStopTheOthers)
{
    MeterMessaging m (8, 46);
    int calls = 0;
    // Meter 0 has a listener that throws and meter 1 an empty one, each placed ahead of a counting
    // listener. Three calls in all show that neither holds up its own key or the keys after it.
    m.subscribe<Point> (0, 0, [] (const MeterData&) { throw std::runtime_error ("layer: broken"); });
    m.subscribe<Point> (0, 0, [&] (const MeterData&) { ++calls; });
    m.subscribe<Point> (1, 0, MeterMessaging::Listener {});
    m.subscribe<Point> (1, 0, [&] (const MeterData&) { ++calls; });
    m.subscribe<Point> (6, 0, [&] (const MeterData&) { ++calls; });
    m.setDisabled (false);
    for (unsigned meter : { 0u, 1u, 6u })
        m.push (meter, 0, 1.0f);

    EXPECT_NO_THROW (m.dispatch());
    EXPECT_EQ (calls, 3);
    // The payload counts as used even where a listener threw, so it is not delivered again by the
    // next dispatch.
    for (unsigned meter : { 0u, 1u, 6u })
        EXPECT_TRUE (m.storeFor ({ meter, 0 }, std::nothrow)->isEmpty());
}

TEST (MeterMessaging, WrongPayloadTypeAndKeysOutsideTheChannelAreSafe)
{
    MeterMessaging m (2, 46);
    // With two meters the valid numbers are 0 and 1, so 2 is the first one outside. A bad key
    // makes subscribe() throw, while push() ignores it quietly, as the calls further down show.
    EXPECT_THROW (m.subscribe<Point> (2, 0, [] (const MeterData&) {}), std::out_of_range);
    EXPECT_THROW (m.subscribe<Point> (0, 20, [] (const MeterData&) {}), std::out_of_range);

    m.subscribe<Point> (0, 0, [] (const MeterData&) {});
    m.setDisabled (false);
    pushValue (m, 0, 0, 1.0f); // an array into a point queue: ignored
    m.push (5, 0, 1.0f);
    m.push (0, -1, 1.0f);
    EXPECT_EQ (m.storeFor ({ 0, 0 }, std::nothrow)->size(), 0u);
}

TEST (MeterMessaging, AudioBufferPayloadCopiesEveryChannel)
{
    MeterMessaging m (8, 46);
    std::vector<float> got;
    m.subscribe<SharedMeterTypes::CVNAudioBufferMeter<float>> (6, 0, [&] (const MeterData& d)
    {
        const auto& b = static_cast<const SharedMeterTypes::CVNAudioBufferMeter<float>&> (d);
        // Reads one channel after the other, so the expected list holds the four samples of
        // channel 0 followed by the four of channel 1.
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < b.numSamples; ++i)
                got.push_back (b.buffer.channels[c][i]);
    }, 2u, 4u);
    m.setDisabled (false);

    CVNAudioBuffer<float> src (2, 8);
    for (unsigned i = 0; i < 8; ++i)
    {
        src.channels[0][i] = float (i);
        src.channels[1][i] = -float (i);
    }
    m.push (6, 0, src, 8u); // more than the capacity: 4 kept
    m.dispatch();
    EXPECT_EQ (got, (std::vector<float> { 0, 1, 2, 3, 0, -1, -2, -3 }));
}

// The subscription owns a share of the layer. After the test gives up its own pointer the layer
// still receives data, and it is destroyed once unsubscribeAll() drops the listener.
TEST (MeterMessaging, MemberListenerKeepsItsLayerAlive)
{
    struct Layer
    {
        int seen = 0;
        bool take (const MeterData&) { ++seen; return true; }
    };
    MeterMessaging m (8, 46);
    auto layer = std::make_shared<Layer>();
    std::weak_ptr<Layer> weak = layer;
    m.subscribeMember<Point> (3, &Layer::take, layer);
    layer.reset();
    m.setDisabled (false);
    // No position was given when subscribing, and the listener is reached by a push to position 0.
    m.push (3, 0, 1.0f);
    m.dispatch();
    ASSERT_FALSE (weak.expired());
    EXPECT_EQ (weak.lock()->seen, 1);
    m.unsubscribeAll();
    EXPECT_TRUE (weak.expired());
}

// A producer pushing while the render thread dispatches and re-subscribes the same keys:
// run under ThreadSanitizer and AddressSanitizer to catch races and use-after-free.
TEST (MeterMessaging, ConcurrentPushDispatchAndResubscribe)
{
    auto m = std::make_shared<MeterMessaging> (8, 46);
    std::atomic<bool> stop { false };
    std::atomic<long> received { 0 };
    std::atomic<long> torn { 0 };
    auto listener = [&received, &torn] (const MeterData& d)
    {
        const auto& a = static_cast<const Array&> (d);
        // Every payload is filled with its own length, so three values must all read 3.0. Any
        // other value means that a payload was read while being written, or with the wrong count.
        for (unsigned i = 0; i < a.count; ++i)
            if (a.values[i] != float (a.count))
                torn.fetch_add (1);
        received.fetch_add (1, std::memory_order_relaxed);
    };
    m->subscribe<Array> (0, 0, listener, 64u);
    m->subscribe<Array> (2, 1, listener, 64u);
    m->setDisabled (false);

    std::thread producer ([&]
    {
        std::array<float, 64> values {};
        unsigned k = 0;
        while (! stop.load())
        {
            // Lengths run from 1 to 64 and start over, so a slot is reused with differing lengths
            // and leftovers of an earlier payload would show.
            const unsigned count = 1 + (k++ % 64);
            values.fill (float (count));
            m->push (0, 0, values.data(), count);
            m->push (2, 1, values.data(), count);
        }
    });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (3);
    // Runs at least 2000 frames, then goes on until 5000 payloads have arrived or three seconds
    // have passed, so a slow machine cannot keep the test running for ever.
    for (int frame = 0; frame < 2000 || (received.load() < 5000 && std::chrono::steady_clock::now() < deadline); ++frame)
    {
        m->dispatch();
        // Subscribes to the first key again on every 50th frame while the producer is pushing to
        // it. The second key is left alone and keeps its queue throughout.
        if (frame % 50 == 0)
            m->subscribe<Array> (0, 0, [&torn] (const MeterData& d)
            {
                const auto& a = static_cast<const Array&> (d);
                for (unsigned i = 0; i < a.count; ++i)
                    if (a.values[i] != float (a.count))
                        torn.fetch_add (1);
            }, 64u);
    }
    stop = true;
    // The producer has to be finished before the last dispatch, which then delivers what is left
    // with nobody pushing, and before the locals it captured go away.
    producer.join();
    m->dispatch();
    // Without at least one delivery the zero count of torn values would prove nothing.
    EXPECT_GT (received.load(), 0);
    EXPECT_EQ (torn.load(), 0);
}
