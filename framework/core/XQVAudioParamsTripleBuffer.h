#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

class MeterMessaging;

namespace juce
{

/** What the editor learns about the running DSP: its sizes, rates, channels, latency and
    meter channel. The processor nests this as XQVAudioProcessor::AudioParamsForUI. A
    default record (no wrapper) has every number 0, both layout codes -1 and no meters. */
struct XQVAudioParamsForUI
{
    int32_t dspBlockSize = 0;
    int32_t hostBlockSize = 0;
    double dspSampleRate = 0.0;
    double hostSampleRate = 0.0;
    int32_t numInputChannels = 0;
    int32_t numOutputChannels = 0;
    int32_t latencySamples = 0;
    int32_t inputLayoutCode = -1;
    int32_t outputLayoutCode = -1;
    std::shared_ptr<MeterMessaging> meters;
};

/** Hands the latest XQVAudioParamsForUI from one writer thread to one reader thread
    without a lock: the writer fills its own slot and swaps it with the middle one, the
    reader swaps the middle one in when it is fresh. The processor nests this as
    XQVAudioProcessor::AudioParamsTripleBuffer.

    Publishing copies a shared pointer (an atomic count increment), so it does not
    allocate; the record a publish replaces is released by the writer. */
class XQVAudioParamsTripleBuffer
{
public:
    XQVAudioParamsTripleBuffer() = default;

    /** Writer thread only. */
    void publish (const XQVAudioParamsForUI& record) noexcept
    {
        *writeSlot = record;
        writeSlot = middleSlot.exchange (writeSlot);
        stale.exchange (0);
    }

    /** Reader thread only. Takes the freshest record when one was published since the
        last read and returns the current one. */
    const XQVAudioParamsForUI& read() noexcept
    {
        if (stale.exchange (1) == 0)
        {
            readSlot = middleSlot.exchange (readSlot);
            lastRead = readSlot;
        }
        return *readSlot;
    }

    /** Reader thread only: the record the last fresh read returned, null before one. */
    const XQVAudioParamsForUI* getLastRead() const noexcept { return lastRead; }

private:
    XQVAudioParamsForUI records[3];
    XQVAudioParamsForUI* readSlot = &records[2];
    XQVAudioParamsForUI* writeSlot = &records[0];
    std::atomic<XQVAudioParamsForUI*> middleSlot { &records[1] };
    XQVAudioParamsForUI* lastRead = nullptr;
    std::atomic<int32_t> stale { 1 };

    XQVAudioParamsTripleBuffer (const XQVAudioParamsTripleBuffer&) = delete;
    XQVAudioParamsTripleBuffer& operator= (const XQVAudioParamsTripleBuffer&) = delete;
};

} // namespace juce
