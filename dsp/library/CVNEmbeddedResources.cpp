/*
 * Keeps one list of hash, pointer and size entries behind a mutex, which every change and lookup
 * locks. Names are hashed before locking and never stored, so a name string need not outlive the
 * call. The data bytes are not copied: a lookup returns the registered pointer, and removing an
 * entry frees nothing.
 */
#include "dsp/library/CVNEmbeddedResources.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace
{
    struct Entry
    {
        int32_t hash;
        const char* data;
        int size;
    };

    struct Registry
    {
        std::mutex lock;
        std::vector<Entry> entries;
    };

    // Built on first use, so products may register from their own static initialisers.
    Registry& registry()
    {
        static Registry r;
        return r;
    }
}

int32_t CVNEmbeddedResources::hashName (const char* name) noexcept
{
    uint32_t hash = 0;
    if (name != nullptr)
        for (const char* c = name; *c != 0; ++c)
            hash = 31u * hash + static_cast<uint32_t> (static_cast<int32_t> (static_cast<signed char> (*c)));
    return static_cast<int32_t> (hash);
}

void CVNEmbeddedResources::add (const char* name, const char* data, int size)
{
    if (name == nullptr || *name == 0 || data == nullptr || size < 0)
        return;

    const int32_t hash = hashName (name);
    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.lock);
    // The test and the insertion share one lock, so two threads adding the same hash cannot both
    // insert.
    if (std::none_of (r.entries.begin(), r.entries.end(), [hash] (const Entry& e) { return e.hash == hash; }))
        r.entries.push_back ({ hash, data, size });
}

void CVNEmbeddedResources::addTable (const char* const* names, int count, NamedResourceGetter getter)
{
    if (names == nullptr || getter == nullptr)
        return;

    for (int i = 0; i < count; ++i)
    {
        int size = 0;
        // The getter runs unlocked and add locks per entry, so another thread can see a partly
        // registered table. A null result skips that name.
        if (const char* data = getter (names[i], size))
            add (names[i], data, size);
    }
}

void CVNEmbeddedResources::remove (const char* name)
{
    if (name == nullptr || *name == 0)
        return;
    const int32_t hash = hashName (name);
    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.lock);
    r.entries.erase (std::remove_if (r.entries.begin(), r.entries.end(), [hash] (const Entry& e) { return e.hash == hash; }),
                     r.entries.end());
}

void CVNEmbeddedResources::clear()
{
    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.lock);
    r.entries.clear();
}

const char* findEmbeddedResource (const char* name, int& size)
{
    size = 0;
    if (name == nullptr || *name == 0)
        return nullptr;

    const int32_t hash = CVNEmbeddedResources::hashName (name);
    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.lock);
    // add keeps hashes unique, so the first match is the only one.
    for (const auto& e : r.entries)
        if (e.hash == hash)
        {
            size = e.size;
            return e.data;
        }
    return nullptr;
}
