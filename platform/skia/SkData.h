#pragma once

#include "platform/skia/SkRefCnt.h"

#include <cstddef>
#include <cstdint>

/** An immutable, shared block of bytes: font files read whole, or memory that
    is borrowed (compiled-in data) with a release callback of the caller's. */
class SkData final : public SkRefCnt
{
public:
    using ReleaseProc = void (*) (const void* ptr, void* context);

    /** Copies the bytes. */
    static sk_sp<SkData> MakeWithCopy (const void* data, size_t length);
    /** Borrows the bytes; proc (if any) runs with ptr and context when the last reference goes. */
    static sk_sp<SkData> MakeWithProc (const void* ptr, size_t length, ReleaseProc proc, void* context);
    /** Reads a whole file; nullptr when it cannot be read. */
    static sk_sp<SkData> MakeFromFileName (const char* path);
    static sk_sp<SkData> MakeEmpty();

    const void* data() const noexcept { return ptr; }
    const uint8_t* bytes() const noexcept { return static_cast<const uint8_t*> (ptr); }
    size_t size() const noexcept { return length; }
    bool isEmpty() const noexcept { return length == 0; }

    ~SkData() override;

private:
    SkData (const void* p, size_t n, ReleaseProc proc, void* context) noexcept;

    const void* ptr;
    size_t length;
    ReleaseProc releaseProc;
    void* releaseContext;
};
