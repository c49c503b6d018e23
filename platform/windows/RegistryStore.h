#pragma once

#include "platform/windows/Registry.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::platform
{
/** The file behind HKEY_CURRENT_USER: one JSON document holding every key by its path
    below the hive and every value with its type,

        { "HKEY_CURRENT_USER": { "SOFTWARE\\Corvane": { "DarkMode": { "type": "REG_DWORD", "data": 2 },
                                                         "Language": { "type": "REG_SZ", "data": "None" } } } }

    (texts without their terminating zero; bytes that are not such a number or text as
    "hex"). Anything else in the document is kept as it is.

    Reads take no lock: the file is only ever replaced whole. A write holds "<file>.lock"
    (a FileLock: against this process's other writers and other processes'; given up when
    no writer had it for lockTimeoutMs, ERROR_LOCK_VIOLATION, and refused when the lock
    file cannot be used), reads the current file, changes the one entry and replaces the
    file. A file that is unreadable,
    read-only, not JSON or not shaped as above is left exactly as it is: reads of what it
    would hold fail with ERROR_REGISTRY_CORRUPT or ERROR_ACCESS_DENIED and writes are
    refused with the same code. An empty file counts as an empty registry. Any thread. */
class RegistryStore
{
public:
    struct Value
    {
        DWORD type = REG_NONE;
        std::vector<uint8_t> bytes;

        bool operator== (const Value&) const = default;
    };

    /** $XDG_CONFIG_HOME/Corvane/registry.json; ~/.config when the variable is unset, empty
        or relative. Read afresh at every call. */
    static std::string defaultFilePath();

    explicit RegistryStore (std::string filePath);

    /** ERROR_SUCCESS when the key, or a key below it, is stored; "" is the hive itself. */
    LONG findKey (const std::string& keyPath) const;
    LONG readValue (const std::string& keyPath, const std::string& valueName, Value& out) const;

    /** Stores an empty key unless it (or a key below it) is there; created tells which. */
    LONG createKey (const std::string& keyPath, bool& created);
    LONG writeValue (const std::string& keyPath, const std::string& valueName, const Value& value);
    LONG deleteValue (const std::string& keyPath, const std::string& valueName);

    const std::string& getFilePath() const noexcept { return path; }

    // The pieces of the file form, for the tests ----------------------------------------
    static nlohmann::json encode (const Value& value);
    /** None for an entry that is not shaped as encode makes them. */
    static std::optional<Value> decode (const nlohmann::json& entry);
    /** Backslash-separated components with the empty ones dropped ("A\\\\B\\" -> "A\\B"). */
    static std::string normaliseKeyPath (const std::string& keyPath);

    static constexpr const char* hiveName = "HKEY_CURRENT_USER";
    static constexpr std::size_t maximumFileSize = std::size_t (16) << 20;
    static constexpr std::size_t maximumValueSize = std::size_t (1) << 20;
    static constexpr std::size_t maximumKeyComponent = 255;
    static constexpr std::size_t maximumValueName = 16383;
    static constexpr int maximumDepth = 32;
    static constexpr int lockTimeoutMs = 2000;

private:
    struct Loaded
    {
        LONG status = ERROR_SUCCESS;
        std::shared_ptr<const nlohmann::json> document;
        bool exists = false;
    };

    Loaded load() const;
    /** load() and the hive in it; loaded keeps the document the hive points into. */
    LONG loadHive (Loaded& loaded, const nlohmann::json*& hive) const;
    /** change (hive, changed) -> status; the file is written when it set changed. */
    LONG edit (const std::function<LONG (nlohmann::json& hive, bool& changed)>& change);

    std::string path;
};
}
