/*
 * Reads and writes single preference values in the current user's registry. Each operation opens
 * its key, does its work and closes the key again, so no handle outlives a call. The methods of
 * PrefType leave the outcome in error and ok, which describe the latest operation only. A missing
 * value, one of another type and an empty one are all reported as not found.
 */
#include "framework/editor/PrefType.h"

#include <array>
#include <cstdint>
#include <vector>

namespace
{
    /** Closes a held key when it goes. */
    struct closeRegistryKey
    {
        HKEY key = nullptr;

        ~closeRegistryKey()
        {
            if (key != nullptr)
                RegCloseKey (key);
        }
    };

    // Creates the key if it doesn't exist yet, so a first write needs no preparation. The handle
    // closes on every return path.
    LONG writeValue (const std::string& keyPath, const std::string& valueName, DWORD type, const BYTE* data, DWORD size)
    {
        closeRegistryKey held;
        if (const auto s = RegCreateKeyExA (HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                            nullptr, &held.key, nullptr);
            s != ERROR_SUCCESS)
            return s;
        return RegSetValueExA (held.key, valueName.c_str(), 0, type, data, size);
    }

    /** The bytes of a value of the wanted type; ERROR_FILE_NOT_FOUND when it is of another
        type or empty, as for a missing one. */
    LONG readValue (HKEY root, const std::string& keyPath, const std::string& valueName, DWORD wanted, std::vector<BYTE>& out)
    {
        closeRegistryKey held;
        if (const auto s = RegOpenKeyExA (root, keyPath.c_str(), 0, KEY_READ, &held.key); s != ERROR_SUCCESS)
            return s;
        // The first query fetches only type and size, the second the bytes. Another process may
        // change the value in between: if it grew, the second query fails and its error is
        // returned.
        DWORD type = REG_NONE, size = 0;
        if (const auto s = RegQueryValueExA (held.key, valueName.c_str(), nullptr, &type, nullptr, &size); s != ERROR_SUCCESS)
            return s;
        if (type != wanted || size == 0)
            return ERROR_FILE_NOT_FOUND;
        out.assign (size, 0);
        if (const auto s = RegQueryValueExA (held.key, valueName.c_str(), nullptr, &type, out.data(), &size); s != ERROR_SUCCESS)
            return s;
        // Checked again because the value may have been replaced since the first query; the resize
        // below handles one that shrank.
        if (type != wanted || size == 0)
            return ERROR_FILE_NOT_FOUND;
        out.resize (size);
        return ERROR_SUCCESS;
    }
}

PrefType PrefType::writeDword (int value)
{
    const auto v = (uint32_t) value;
    // Lowest byte first, as REG_DWORD is stored: 258 becomes 2, 1, 0, 0. A negative value is
    // stored as its two's complement, so -1 reads back as 4294967295.
    const std::array<BYTE, 4> bytes { BYTE (v), BYTE (v >> 8), BYTE (v >> 16), BYTE (v >> 24) };
    error = writeValue (keyPath, valueName, REG_DWORD, bytes.data(), (DWORD) bytes.size());
    ok = error == ERROR_SUCCESS;
    return *this;
}

PrefType PrefType::writeString (std::string value)
{
    // The size includes the terminating null, so "abc" takes 4 bytes. An empty string takes 1 and
    // so isn't mistaken for a missing value when read.
    error = writeValue (keyPath, valueName, REG_SZ, reinterpret_cast<const BYTE*> (value.c_str()), (DWORD) value.size() + 1);
    ok = error == ERROR_SUCCESS;
    return *this;
}

// Returns 0 on failure, so only ok tells a stored 0 from a missing value.
unsigned PrefType::readDword()
{
    std::vector<BYTE> bytes;
    error = readValue (HKEY_CURRENT_USER, keyPath, valueName, REG_DWORD, bytes);
    // The registry doesn't enforce the length of a REG_DWORD, and the assembly below needs exactly
    // 4 bytes.
    if (error == ERROR_SUCCESS && bytes.size() != 4)
        error = ERROR_FILE_NOT_FOUND;
    ok = error == ERROR_SUCCESS;
    if (! ok)
        return 0;
    return unsigned (bytes[0]) | (unsigned (bytes[1]) << 8) | (unsigned (bytes[2]) << 16) | (unsigned (bytes[3]) << 24);
}

std::string PrefType::readString()
{
    std::string result;
    ok = readRegistryString (keyPath, valueName, result, HKEY_CURRENT_USER, &error);
    return result;
}

// Not found doesn't count as a failure: a preference never saved is a normal state, while denied
// access or a corrupt store is not.
bool PrefType::storeFailed() const noexcept
{
    return error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND;
}

std::string PrefType::describeError (LONG error)
{
    switch (error)
    {
        case ERROR_SUCCESS:            return "no error";
        case ERROR_FILE_NOT_FOUND:     return "not found";
        case ERROR_ACCESS_DENIED:      return "access denied (unreadable or read-only)";
        case ERROR_LOCK_VIOLATION:     return "held locked by another process";
        case ERROR_REGISTRY_CORRUPT:   return "the stored preferences are corrupt";
        case ERROR_REGISTRY_IO_FAILED: return "the stored preferences could not be read or written";
        default:                       return "registry error " + std::to_string (error);
    }
}

// An empty name gives the base path itself, without a trailing backslash. The path is relative to
// a root key, which is passed separately.
std::string registryKeyPath (std::string name)
{
    std::string path = "SOFTWARE\\Corvane";
    if (! name.empty())
        path += "\\" + name;
    return path;
}

// On failure out keeps its previous content. The error pointer may be null; otherwise it is set on
// success too.
bool readRegistryString (std::string keyPath, std::string valueName, std::string& out, HKEY root, LONG* error)
{
    std::vector<BYTE> bytes;
    const auto s = readValue (root, keyPath, valueName, REG_SZ, bytes);
    if (error != nullptr)
        *error = s;
    if (s != ERROR_SUCCESS)
        return false;
    // Stored strings may lack a terminator, so the scan is bounded by the data's size; text after
    // a first null is dropped.
    size_t length = 0;
    while (length < bytes.size() && bytes[length] != 0)
        ++length;
    out.assign (reinterpret_cast<const char*> (bytes.data()), length);
    return true;
}
