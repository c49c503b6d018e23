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

    The freshness mark travels in the same atomic as the middle slot, so a reader that
    swaps between a publish's exchange and its mark can never swap back to an older
    record. Publishing copies a shared pointer (an atomic count increment), so it does not
    allocate; the record a publish replaces is released by the writer. */
class XQVAudioParamsTripleBuffer
{
public:
    XQVAudioParamsTripleBuffer() = default;

    /** Writer thread only. */
    void publish (const XQVAudioParamsForUI& record) noexcept
    {
        records[writeSlot] = record;
        writeSlot = middle.exchange (writeSlot | freshMark) & slotMask;
    }

    /** Reader thread only. Takes the freshest record when one was published since the
        last read and returns the current one. */
    const XQVAudioParamsForUI& read() noexcept
    {
        if ((middle.load() & freshMark) != 0)
        {
            readSlot = middle.exchange (readSlot) & slotMask;
            lastRead = &records[readSlot];
        }
        return records[readSlot];
    }

    /** Reader thread only: the record the last fresh read returned, null before one. */
    const XQVAudioParamsForUI* getLastRead() const noexcept { return lastRead; }

private:
    static constexpr uint32_t slotMask = 3, freshMark = 4;

    XQVAudioParamsForUI records[3];
    uint32_t readSlot = 2;
    uint32_t writeSlot = 0;
    std::atomic<uint32_t> middle { 1 };
    const XQVAudioParamsForUI* lastRead = nullptr;

    XQVAudioParamsTripleBuffer (const XQVAudioParamsTripleBuffer&) = delete;
    XQVAudioParamsTripleBuffer& operator= (const XQVAudioParamsTripleBuffer&) = delete;
};

} // namespace juce
