#include "platform/windows/RegistryStore.h"

#include "platform/windows/FileLock.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::platform
{
namespace
{
    struct TypeName
    {
        DWORD type;
        const char* name;
    };

    constexpr std::array<TypeName, 7> typeNames { { { REG_NONE, "REG_NONE" },
                                                    { REG_SZ, "REG_SZ" },
                                                    { REG_EXPAND_SZ, "REG_EXPAND_SZ" },
                                                    { REG_BINARY, "REG_BINARY" },
                                                    { REG_DWORD, "REG_DWORD" },
                                                    { REG_MULTI_SZ, "REG_MULTI_SZ" },
                                                    { REG_QWORD, "REG_QWORD" } } };

    char lowerAscii (char c) noexcept { return c >= 'A' && c <= 'Z' ? char (c - 'A' + 'a') : c; }

    bool equalsIgnoringCase (const std::string& a, const std::string& b) noexcept
    {
        return a.size() == b.size() && std::equal (a.begin(), a.end(), b.begin(), [] (char x, char y) { return lowerAscii (x) == lowerAscii (y); });
    }

    bool isTextType (DWORD type) noexcept { return type == REG_SZ || type == REG_EXPAND_SZ; }

    /** Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF. */
    bool isValidUtf8 (const uint8_t* p, std::size_t n) noexcept
    {
        std::size_t i = 0;
        while (i < n)
        {
            const uint8_t c = p[i];
            if (c < 0x80)
            {
                ++i;
                continue;
            }
            std::size_t extra;
            uint32_t cp, minimum;
            if ((c & 0xe0) == 0xc0) { extra = 1; cp = c & 0x1fu; minimum = 0x80; }
            else if ((c & 0xf0) == 0xe0) { extra = 2; cp = c & 0x0fu; minimum = 0x800; }
            else if ((c & 0xf8) == 0xf0) { extra = 3; cp = c & 0x07u; minimum = 0x10000; }
            else return false;
            if (n - i <= extra)
                return false;
            for (std::size_t k = 1; k <= extra; ++k)
            {
                if ((p[i + k] & 0xc0) != 0x80)
                    return false;
                cp = (cp << 6) | (p[i + k] & 0x3fu);
            }
            if (cp < minimum || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
                return false;
            i += extra + 1;
        }
        return true;
    }

    bool isValidUtf8 (const std::string& s) noexcept { return isValidUtf8 (reinterpret_cast<const uint8_t*> (s.data()), s.size()); }

    /** Whether arrays and objects nest deeper than depth (strings skipped): the JSON
        library's printer and destructor recurse once per level. */
    bool nestsDeeperThan (const std::string& text, int depth) noexcept
    {
        int level = 0;
        bool inString = false, escaped = false;
        for (const char c : text)
        {
            if (inString)
            {
                if (escaped) escaped = false;
                else if (c == '\\') escaped = true;
                else if (c == '"') inString = false;
                continue;
            }
            if (c == '"') inString = true;
            else if (c == '[' || c == '{')
            {
                if (++level > depth)
                    return true;
            }
            else if (c == ']' || c == '}') --level;
        }
        return false;
    }

    LONG errorForErrno (int e) noexcept
    {
        return e == EACCES || e == EPERM || e == EROFS ? ERROR_ACCESS_DENIED : ERROR_REGISTRY_IO_FAILED;
    }

    std::string parentFolder (const std::string& file)
    {
        const auto slash = file.find_last_of ('/');
        return slash == std::string::npos ? std::string (".") : (slash == 0 ? std::string ("/") : file.substr (0, slash));
    }

    /** mkdir -p; true when the folder is there afterwards. */
    bool makeFolders (const std::string& folder, int& error)
    {
        struct stat st {};
        if (::stat (folder.c_str(), &st) == 0)
        {
            error = S_ISDIR (st.st_mode) ? 0 : ENOTDIR;
            return error == 0;
        }
        const auto parent = parentFolder (folder);
        if (parent != folder && ! makeFolders (parent, error))
            return false;
        if (::mkdir (folder.c_str(), 0755) != 0 && errno != EEXIST)
        {
            error = errno;
            return false;
        }
        error = 0;
        return true;
    }

    bool writeAll (int fd, const std::string& bytes) noexcept
    {
        std::size_t done = 0;
        while (done < bytes.size())
        {
            const auto n = ::write (fd, bytes.data() + done, bytes.size() - done);
            if (n < 0)
            {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += (std::size_t) n;
        }
        return true;
    }

    /** The hive's key whose name equals keyPath but for case; end() when none. */
    nlohmann::json::iterator findKeyEntry (nlohmann::json& hive, const std::string& keyPath)
    {
        for (auto it = hive.begin(); it != hive.end(); ++it)
            if (equalsIgnoringCase (it.key(), keyPath))
                return it;
        return hive.end();
    }

    nlohmann::json::const_iterator findKeyEntry (const nlohmann::json& hive, const std::string& keyPath)
    {
        for (auto it = hive.begin(); it != hive.end(); ++it)
            if (equalsIgnoringCase (it.key(), keyPath))
                return it;
        return hive.end();
    }

    bool validNames (const std::string& keyPath, const std::string& valueName)
    {
        if (! isValidUtf8 (keyPath) || ! isValidUtf8 (valueName) || valueName.size() > RegistryStore::maximumValueName)
            return false;
        std::size_t start = 0;
        while (start <= keyPath.size())
        {
            const auto end = std::min (keyPath.find ('\\', start), keyPath.size());
            if (end - start > RegistryStore::maximumKeyComponent)
                return false;
            start = end + 1;
        }
        return true;
    }

    /** Whether the hive stores the key or a key below it (a key's parents exist with it). */
    bool holdsKey (const nlohmann::json& hive, const std::string& key)
    {
        const auto prefix = key + '\\';
        for (auto it = hive.begin(); it != hive.end(); ++it)
        {
            const auto& name = it.key();
            if (equalsIgnoringCase (name, key) || (name.size() > prefix.size() && equalsIgnoringCase (name.substr (0, prefix.size()), prefix)))
                return true;
        }
        return false;
    }

    /** The hive of a parsed document, or why there is none usable. */
    LONG hiveOf (const nlohmann::json& document, const nlohmann::json*& hive)
    {
        static const nlohmann::json emptyHive = nlohmann::json::object();
        hive = &emptyHive;
        if (! document.is_object())
            return ERROR_REGISTRY_CORRUPT;
        const auto found = document.find (RegistryStore::hiveName);
        if (found == document.end())
            return ERROR_SUCCESS;
        if (! found->is_object())
            return ERROR_REGISTRY_CORRUPT;
        hive = &*found;
        return ERROR_SUCCESS;
    }
}

//==============================================================================
std::string RegistryStore::defaultFilePath()
{
    std::string config;
    if (const char* xdg = std::getenv ("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
    {
        config = xdg;
    }
    else
    {
        std::string home;
        if (const char* h = std::getenv ("HOME"); h != nullptr && h[0] != 0)
        {
            home = h;
        }
        else
        {
            struct passwd entry {};
            struct passwd* found = nullptr;
            std::array<char, 4096> buffer {};
            if (::getpwuid_r (::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr && found->pw_dir != nullptr)
                home = found->pw_dir;
        }
        if (home.empty())
            return {};
        config = home + "/.config";
    }
    return config + "/Corvane/registry.json";
}

RegistryStore::RegistryStore (std::string filePath) : path (std::move (filePath))
{
}

std::string RegistryStore::normaliseKeyPath (const std::string& keyPath)
{
    std::string out;
    std::size_t start = 0;
    while (start <= keyPath.size())
    {
        const auto end = std::min (keyPath.find ('\\', start), keyPath.size());
        if (end > start)
        {
            if (! out.empty())
                out += '\\';
            out.append (keyPath, start, end - start);
        }
        start = end + 1;
    }
    return out;
}

nlohmann::json RegistryStore::encode (const Value& value)
{
    nlohmann::json entry = nlohmann::json::object();
    const auto named = std::find_if (typeNames.begin(), typeNames.end(), [&] (const TypeName& t) { return t.type == value.type; });
    if (named != typeNames.end())
        entry["type"] = named->name;
    else
        entry["type"] = value.type;

    const auto& b = value.bytes;
    if (value.type == REG_DWORD && b.size() == 4)
    {
        entry["data"] = uint32_t (b[0]) | (uint32_t (b[1]) << 8) | (uint32_t (b[2]) << 16) | (uint32_t (b[3]) << 24);
        return entry;
    }
    if (isTextType (value.type) && ! b.empty() && b.back() == 0 && isValidUtf8 (b.data(), b.size() - 1))
    {
        entry["data"] = std::string (reinterpret_cast<const char*> (b.data()), b.size() - 1);
        return entry;
    }

    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve (b.size() * 2);
    for (const auto byte : b)
    {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    entry["hex"] = hex;
    return entry;
}

std::optional<RegistryStore::Value> RegistryStore::decode (const nlohmann::json& entry)
{
    if (! entry.is_object())
        return std::nullopt;
    const auto type = entry.find ("type");
    if (type == entry.end())
        return std::nullopt;

    Value v;
    if (type->is_string())
    {
        const auto& name = type->get_ref<const std::string&>();
        const auto named = std::find_if (typeNames.begin(), typeNames.end(), [&] (const TypeName& t) { return name == t.name; });
        if (named == typeNames.end())
            return std::nullopt;
        v.type = named->type;
    }
    else if (type->is_number_unsigned() && type->get<uint64_t>() <= 0xffffffffu)
    {
        v.type = (DWORD) type->get<uint64_t>();
    }
    else
    {
        return std::nullopt;
    }

    const auto data = entry.find ("data");
    const auto hex = entry.find ("hex");
    if ((data == entry.end()) == (hex == entry.end()))
        return std::nullopt;

    if (data != entry.end())
    {
        if (v.type == REG_DWORD && data->is_number_unsigned() && data->get<uint64_t>() <= 0xffffffffu)
        {
            const auto d = (uint32_t) data->get<uint64_t>();
            v.bytes = { uint8_t (d), uint8_t (d >> 8), uint8_t (d >> 16), uint8_t (d >> 24) };
            return v;
        }
        if (isTextType (v.type) && data->is_string())
        {
            const auto& s = data->get_ref<const std::string&>();
            if (s.size() + 1 > maximumValueSize)
                return std::nullopt;
            v.bytes.assign (s.begin(), s.end());
            v.bytes.push_back (0);
            return v;
        }
        return std::nullopt;
    }

    if (! hex->is_string())
        return std::nullopt;
    const auto& h = hex->get_ref<const std::string&>();
    if (h.size() % 2 != 0 || h.size() / 2 > maximumValueSize)
        return std::nullopt;
    const auto nibble = [] (char c) -> int
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    v.bytes.reserve (h.size() / 2);
    for (std::size_t i = 0; i < h.size(); i += 2)
    {
        const int hi = nibble (h[i]), lo = nibble (h[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        v.bytes.push_back (uint8_t ((hi << 4) | lo));
    }
    return v;
}

//==============================================================================
RegistryStore::Loaded RegistryStore::load() const
{
    Loaded result;
    static const auto emptyDocument = std::make_shared<const nlohmann::json> (nlohmann::json::object());
    result.document = emptyDocument;
    if (path.empty())
    {
        result.status = ERROR_REGISTRY_IO_FAILED;
        return result;
    }

    const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        if (errno != ENOENT && errno != ENOTDIR)
            result.status = errorForErrno (errno);
        return result;
    }
    struct Closer
    {
        int fd;
        ~Closer() { ::close (fd); }
    } closer { fd };

    result.exists = true;
    struct stat st {};
    if (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode))
    {
        result.status = ERROR_REGISTRY_IO_FAILED;
        return result;
    }
    if ((std::size_t) st.st_size > maximumFileSize)
    {
        result.status = ERROR_REGISTRY_CORRUPT;
        return result;
    }

    std::string bytes;
    bytes.resize ((std::size_t) st.st_size);
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const auto n = ::read (fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            result.status = errorForErrno (errno);
            return result;
        }
        if (n == 0)
            break;
        done += (std::size_t) n;
    }
    bytes.resize (done);

    if (bytes.find_first_not_of (" \t\r\n") == std::string::npos)
        return result;
    if (nestsDeeperThan (bytes, maximumDepth))
    {
        result.status = ERROR_REGISTRY_CORRUPT;
        return result;
    }
    auto parsed = nlohmann::json::parse (bytes, nullptr, false);
    if (parsed.is_discarded() || ! parsed.is_object())
    {
        result.status = ERROR_REGISTRY_CORRUPT;
        return result;
    }
    result.document = std::make_shared<const nlohmann::json> (std::move (parsed));
    return result;
}

LONG RegistryStore::loadHive (Loaded& loaded, const nlohmann::json*& hive) const
{
    loaded = load();
    if (loaded.status != ERROR_SUCCESS)
        return loaded.status;
    return hiveOf (*loaded.document, hive);
}

LONG RegistryStore::findKey (const std::string& keyPath) const
{
    const auto key = normaliseKeyPath (keyPath);
    if (key.empty())
        return ERROR_SUCCESS;
    Loaded loaded;
    const nlohmann::json* hive = nullptr;
    if (const auto s = loadHive (loaded, hive); s != ERROR_SUCCESS)
        return s;
    return holdsKey (*hive, key) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LONG RegistryStore::readValue (const std::string& keyPath, const std::string& valueName, Value& out) const
{
    Loaded loaded;
    const nlohmann::json* hive = nullptr;
    if (const auto s = loadHive (loaded, hive); s != ERROR_SUCCESS)
        return s;

    const auto key = findKeyEntry (*hive, normaliseKeyPath (keyPath));
    if (key == hive->end())
        return ERROR_FILE_NOT_FOUND;
    if (! key->is_object())
        return ERROR_REGISTRY_CORRUPT;
    for (auto it = key->begin(); it != key->end(); ++it)
    {
        if (! equalsIgnoringCase (it.key(), valueName))
            continue;
        auto value = decode (*it);
        if (! value.has_value())
            return ERROR_REGISTRY_CORRUPT;
        out = std::move (*value);
        return ERROR_SUCCESS;
    }
    return ERROR_FILE_NOT_FOUND;
}

LONG RegistryStore::edit (const std::function<LONG (nlohmann::json& hive, bool& changed)>& change)
{
    if (path.empty())
        return ERROR_REGISTRY_IO_FAILED;

    const auto folder = parentFolder (path);
    int error = 0;
    if (! makeFolders (folder, error))
        return errorForErrno (error);

    // Held from reading the file to replacing it, so that no other writer's change is lost
    // between; a lock that cannot be had writes nothing.
    const FileLock lock (path + ".lock", std::chrono::milliseconds (lockTimeoutMs));
    if (lock.outcome() == FileLock::Outcome::timedOut)
        return ERROR_LOCK_VIOLATION;
    if (! lock.isHeld())
        return errorForErrno (lock.error());

    const auto loaded = load();
    if (loaded.status != ERROR_SUCCESS)
        return loaded.status;
    // Replacing by rename would go through even where the user made the file read-only.
    if (loaded.exists && ::access (path.c_str(), W_OK) != 0)
        return ERROR_ACCESS_DENIED;

    nlohmann::json document = *loaded.document;
    const nlohmann::json* current = nullptr;
    if (const auto s = hiveOf (document, current); s != ERROR_SUCCESS)
        return s;
    auto& hive = document[hiveName];
    if (! hive.is_object())
        hive = nlohmann::json::object();

    bool changed = false;
    if (const auto s = change (hive, changed); s != ERROR_SUCCESS || ! changed)
        return s;

    std::string text;
    try
    {
        text = document.dump (2) + "\n";
    }
    catch (const nlohmann::json::exception&)
    {
        return ERROR_REGISTRY_CORRUPT;
    }

    std::string temporary = folder + "/.registry.json.XXXXXX";
    const int fd = ::mkostemp (temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return errorForErrno (errno);

    int failure = 0;
    const auto step = [&failure] (bool done) { if (! done && failure == 0) failure = errno != 0 ? errno : EIO; };
    errno = 0;
    step (writeAll (fd, text));
    if (failure == 0)
        step (::fsync (fd) == 0);
    if (failure == 0 && loaded.exists)
    {
        struct stat old {};
        if (::stat (path.c_str(), &old) == 0)
            step (::fchmod (fd, old.st_mode & 07777) == 0);
    }
    step (::close (fd) == 0);
    if (failure == 0)
        step (::rename (temporary.c_str(), path.c_str()) == 0);
    if (failure != 0)
    {
        ::unlink (temporary.c_str());
        return errorForErrno (failure);
    }
    return ERROR_SUCCESS;
}

LONG RegistryStore::createKey (const std::string& keyPath, bool& created)
{
    created = false;
    const auto key = normaliseKeyPath (keyPath);
    if (! validNames (key, {}))
        return ERROR_INVALID_PARAMETER;
    if (key.empty())
        return ERROR_SUCCESS;
    if (const auto s = findKey (key); s != ERROR_FILE_NOT_FOUND)
        return s;

    return edit ([&] (nlohmann::json& hive, bool& changed)
    {
        // Another process may have made it meanwhile.
        if (holdsKey (hive, key))
            return ERROR_SUCCESS;
        hive[key] = nlohmann::json::object();
        changed = created = true;
        return ERROR_SUCCESS;
    });
}

LONG RegistryStore::writeValue (const std::string& keyPath, const std::string& valueName, const Value& value)
{
    const auto key = normaliseKeyPath (keyPath);
    if (! validNames (key, valueName) || value.bytes.size() > maximumValueSize)
        return ERROR_INVALID_PARAMETER;

    return edit ([&] (nlohmann::json& hive, bool& changed)
    {
        auto entry = findKeyEntry (hive, key);
        if (entry == hive.end())
        {
            hive[key] = nlohmann::json::object();
            entry = findKeyEntry (hive, key);
        }
        if (! entry->is_object())
            return ERROR_REGISTRY_CORRUPT;

        auto encoded = encode (value);
        for (auto it = entry->begin(); it != entry->end(); ++it)
        {
            if (equalsIgnoringCase (it.key(), valueName))
            {
                changed = *it != encoded;
                *it = std::move (encoded);
                return ERROR_SUCCESS;
            }
        }
        (*entry)[valueName] = std::move (encoded);
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegistryStore::deleteValue (const std::string& keyPath, const std::string& valueName)
{
    const auto key = normaliseKeyPath (keyPath);
    return edit ([&] (nlohmann::json& hive, bool& changed)
    {
        const auto entry = findKeyEntry (hive, key);
        if (entry == hive.end())
            return ERROR_FILE_NOT_FOUND;
        if (! entry->is_object())
            return ERROR_REGISTRY_CORRUPT;
        for (auto it = entry->begin(); it != entry->end(); ++it)
        {
            if (equalsIgnoringCase (it.key(), valueName))
            {
                entry->erase (it);
                changed = true;
                return ERROR_SUCCESS;
            }
        }
        return ERROR_FILE_NOT_FOUND;
    });
}
}
