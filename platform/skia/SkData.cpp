/*
 * Wraps a block of bytes together with the callback that releases it. The factories share one
 * private constructor and differ in ownership: copied and file bytes come from malloc and go back
 * through freeCopy, borrowed bytes go to the caller's callback, and empty data has none. An
 * unreadable file gives nullptr, whereas a failed allocation throws.
 */
#include "platform/skia/SkData.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

SkData::SkData (const void* p, size_t n, ReleaseProc proc, void* context) noexcept
    : ptr (p), length (n), releaseProc (proc), releaseContext (context)
{
}

SkData::~SkData()
{
    if (releaseProc != nullptr)
        releaseProc (ptr, releaseContext);
}

static void freeCopy (const void* p, void*)
{
    std::free (const_cast<void*> (p));
}

sk_sp<SkData> SkData::MakeWithCopy (const void* data, size_t length)
{
    // Leaves before malloc and memcpy, so data may be null when length is 0.
    if (length == 0)
        return MakeEmpty();
    void* copy = std::malloc (length);
    if (copy == nullptr)
        throw std::bad_alloc();
    std::memcpy (copy, data, length);
    return sk_sp<SkData> (new SkData (copy, length, freeCopy, nullptr));
}

sk_sp<SkData> SkData::MakeWithProc (const void* ptr, size_t length, ReleaseProc proc, void* context)
{
    return sk_sp<SkData> (new SkData (ptr, length, proc, context));
}

sk_sp<SkData> SkData::MakeEmpty()
{
    return sk_sp<SkData> (new SkData (nullptr, 0, nullptr, nullptr));
}

sk_sp<SkData> SkData::MakeFromFileName (const char* path)
{
    if (path == nullptr || *path == 0)
        return nullptr;
    std::error_code error;
    if (! std::filesystem::is_regular_file (path, error))
        return nullptr; // a folder or device under a font's name is no file to read
    // Closes the file on every return below; unique_ptr skips its deleter for a null pointer.
    std::unique_ptr<FILE, int (*) (FILE*)> file (std::fopen (path, "rb"), std::fclose);
    if (file == nullptr)
        return nullptr;
    if (std::fseek (file.get(), 0, SEEK_END) != 0)
        return nullptr;
    const long size = std::ftell (file.get());
    // ftell reports failure as -1. The position must return to the start before fread.
    if (size < 0 || std::fseek (file.get(), 0, SEEK_SET) != 0)
        return nullptr;
    if (size == 0)
        return MakeEmpty();
    void* bytes = std::malloc ((size_t) size);
    if (bytes == nullptr)
        throw std::bad_alloc();
    // A short read counts as failure; no SkData owns the buffer yet, so it is freed by hand.
    if (std::fread (bytes, 1, (size_t) size, file.get()) != (size_t) size)
    {
        std::free (bytes);
        return nullptr;
    }
    return sk_sp<SkData> (new SkData (bytes, (size_t) size, freeCopy, nullptr));
}
