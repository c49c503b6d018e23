#include "platform/windows/Registry.h"

#include "platform/windows/RegistryStore.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>

/** An open key: its hive, its path below it and what it was opened for. */
struct HKEY__
{
    HKEY root;
    std::string path;
    REGSAM access;
};

namespace
{
    using corvane::platform::RegistryStore;

    std::mutex& handlesMutex()
    {
        static std::mutex m;
        return m;
    }

    std::set<HKEY>& openHandles()
    {
        static std::set<HKEY> handles;
        return handles;
    }

    struct Resolved
    {
        HKEY root = nullptr;
        std::string path;
        REGSAM access = 0;
    };

    /** The hive and path of key (a predefined root or an open handle) with subKey below it. */
    bool resolve (HKEY key, LPCSTR subKey, Resolved& out)
    {
        if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE)
        {
            out = { key, {}, KEY_READ | KEY_WRITE };
        }
        else
        {
            const std::lock_guard<std::mutex> lock (handlesMutex());
            if (openHandles().count (key) == 0)
                return false;
            out = { key->root, key->path, key->access };
        }
        if (subKey != nullptr && subKey[0] != 0)
            out.path = RegistryStore::normaliseKeyPath (out.path + "\\" + subKey);
        return true;
    }

    HKEY openHandle (const Resolved& r, REGSAM access)
    {
        auto* h = new (std::nothrow) HKEY__ { r.root, r.path, access };
        if (h == nullptr)
            return nullptr;
        const std::lock_guard<std::mutex> lock (handlesMutex());
        openHandles().insert (h);
        return h;
    }

    RegistryStore userStore() { return RegistryStore (RegistryStore::defaultFilePath()); }

    std::string nameOf (LPCSTR valueName) { return valueName != nullptr ? std::string (valueName) : std::string(); }
}

LONG RegCreateKeyExA (HKEY key, LPCSTR subKey, DWORD reserved, LPSTR, DWORD, REGSAM access, const void*, HKEY* result, LPDWORD disposition)
{
    if (result == nullptr || reserved != 0)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Resolved r;
    if (! resolve (key, subKey, r))
        return ERROR_INVALID_HANDLE;
    // Nothing of the machine's hive is ours to change.
    if (r.root == HKEY_LOCAL_MACHINE)
        return ERROR_ACCESS_DENIED;

    bool created = false;
    if (const auto s = userStore().createKey (r.path, created); s != ERROR_SUCCESS)
        return s;
    *result = openHandle (r, access);
    if (*result == nullptr)
        return ERROR_REGISTRY_IO_FAILED;
    if (disposition != nullptr)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LONG RegOpenKeyExA (HKEY key, LPCSTR subKey, DWORD, REGSAM access, HKEY* result)
{
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Resolved r;
    if (! resolve (key, subKey, r))
        return ERROR_INVALID_HANDLE;

    if (r.root == HKEY_LOCAL_MACHINE)
    {
        if (! r.path.empty())
            return ERROR_FILE_NOT_FOUND;
    }
    else if (const auto s = userStore().findKey (r.path); s != ERROR_SUCCESS)
    {
        return s;
    }
    *result = openHandle (r, access);
    return *result != nullptr ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

LONG RegQueryValueExA (HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size)
{
    if (reserved != nullptr || (data != nullptr && size == nullptr))
        return ERROR_INVALID_PARAMETER;
    Resolved r;
    if (! resolve (key, nullptr, r))
        return ERROR_INVALID_HANDLE;
    if ((r.access & KEY_QUERY_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    if (r.root == HKEY_LOCAL_MACHINE)
        return ERROR_FILE_NOT_FOUND;

    RegistryStore::Value value;
    if (const auto s = userStore().readValue (r.path, nameOf (valueName), value); s != ERROR_SUCCESS)
        return s;

    if (type != nullptr)
        *type = value.type;
    const auto needed = (DWORD) value.bytes.size();
    if (size == nullptr)
        return ERROR_SUCCESS;
    if (data != nullptr && *size < needed)
    {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data != nullptr && needed > 0)
        std::memcpy (data, value.bytes.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

LONG RegSetValueExA (HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size)
{
    if (reserved != 0 || (data == nullptr && size != 0))
        return ERROR_INVALID_PARAMETER;
    Resolved r;
    if (! resolve (key, nullptr, r))
        return ERROR_INVALID_HANDLE;
    if ((r.access & KEY_SET_VALUE) == 0 || r.root == HKEY_LOCAL_MACHINE)
        return ERROR_ACCESS_DENIED;

    RegistryStore::Value value;
    value.type = type;
    if (size > 0)
        value.bytes.assign (data, data + size);
    return userStore().writeValue (r.path, nameOf (valueName), value);
}

LONG RegDeleteValueA (HKEY key, LPCSTR valueName)
{
    Resolved r;
    if (! resolve (key, nullptr, r))
        return ERROR_INVALID_HANDLE;
    if ((r.access & KEY_SET_VALUE) == 0 || r.root == HKEY_LOCAL_MACHINE)
        return ERROR_ACCESS_DENIED;
    return userStore().deleteValue (r.path, nameOf (valueName));
}

LONG RegCloseKey (HKEY key)
{
    if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE)
        return ERROR_SUCCESS;
    {
        const std::lock_guard<std::mutex> lock (handlesMutex());
        if (openHandles().erase (key) == 0)
            return ERROR_INVALID_HANDLE;
    }
    delete key;
    return ERROR_SUCCESS;
}
