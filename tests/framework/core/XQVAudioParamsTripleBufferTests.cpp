/*
 * Checks how parameter records pass from a publishing thread to a reading one. The first test
 * fixes what a single thread sees from read() and getLastRead() around each publish; the second
 * lets a writer race a spinning reader and counts records that arrive out of order or half
 * written.
 */
#include "framework/core/XQVAudioParamsTripleBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace
{
using juce::XQVAudioParamsForUI;
using juce::XQVAudioParamsTripleBuffer;

XQVAudioParamsForUI record (int blockSize)
{
    XQVAudioParamsForUI r;
    r.hostBlockSize = blockSize;
    return r;
}

TEST (XQVAudioParamsTripleBuffer, ReaderSeesTheLatestPublishedRecord)
{
    XQVAudioParamsTripleBuffer buffer;
    EXPECT_EQ (buffer.read().hostBlockSize, 0);   // a default record before any publish
    EXPECT_EQ (buffer.read().inputLayoutCode, -1);
    EXPECT_EQ (buffer.getLastRead(), nullptr);

    buffer.publish (record (64));
    EXPECT_EQ (buffer.read().hostBlockSize, 64);
    const auto* first = buffer.getLastRead();
    ASSERT_NE (first, nullptr);

    // Nothing new: the same record, no swap.
    EXPECT_EQ (buffer.read().hostBlockSize, 64);
    EXPECT_EQ (buffer.getLastRead(), first);

    buffer.publish (record (128));
    buffer.publish (record (256));
    EXPECT_EQ (buffer.read().hostBlockSize, 256);
}

TEST (XQVAudioParamsTripleBuffer, ConcurrentReaderNeverSeesAnOlderRecordOrATornOne)
{
    XQVAudioParamsTripleBuffer buffer;
    constexpr int count = 20000;

    std::thread writer ([&]
    {
        for (int i = 1; i <= count; ++i)
        {
            auto r = record (i);
            // Both fields carry i, so a record mixed from two publishes shows as a mismatch.
            r.hostSampleRate = (double) i;
            buffer.publish (r);
        }
    });

    int last = 0, wentBack = 0, torn = 0;
    // Records may be skipped on the way; the loop ends once the last one, 20000, has been read.
    while (last < count)
    {
        const auto& r = buffer.read();
        wentBack += r.hostBlockSize < last ? 1 : 0;
        torn += (double) r.hostBlockSize != r.hostSampleRate ? 1 : 0;
        last = std::max (last, r.hostBlockSize);
    }
    writer.join();
    EXPECT_EQ (wentBack, 0);
    EXPECT_EQ (torn, 0);
}
} // namespace
