#pragma once

#include <atomic>

/** The meter channel of one DSP instance towards the user interface.

    This is the part the DSP base needs: the channel's size and the subscriber flag
    that the drawing layer sets while a sketch layer listens, read once per block on
    the audio thread. The queues themselves belong to the drawing layer. */
class MeterMessaging
{
public:
    MeterMessaging (unsigned meterCountIn, unsigned fifoSlotsIn) noexcept
        : meterCount (meterCountIn), fifoSlots (fifoSlotsIn) {}

    unsigned getMeterCount() const noexcept { return meterCount; }
    unsigned getFifoSlots() const noexcept { return fifoSlots; }

    /** Any thread. */
    bool hasSubscribers() const noexcept { return subscribed.load (std::memory_order_acquire); }

    /** Drawing layer: true while at least one layer is subscribed. */
    void setHasSubscribers (bool on) noexcept { subscribed.store (on, std::memory_order_release); }

    MeterMessaging (const MeterMessaging&) = delete;
    MeterMessaging& operator= (const MeterMessaging&) = delete;

private:
    unsigned meterCount;
    unsigned fifoSlots;
    std::atomic<bool> subscribed { false };
};
