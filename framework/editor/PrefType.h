#pragma once

#include "platform/windows/Registry.h"

#include <string>

/** One registry value of the preferences: its name, the key path below
    HKEY_CURRENT_USER (as registryKeyPath makes it) and whether the last operation
    through the record succeeded. Every operation opens the key, does its one read or
    write and closes the key again. Built with ok false, used for one operation and
    thrown away; passed by value. Message thread. */
struct PrefType
{
    std::string valueName;
    std::string keyPath;
    bool ok = false;
    /** The registry's code of the last operation: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND for a
        missing key or value or one of another type, else a fault of the store itself. */
    LONG error = ERROR_SUCCESS;

    /** Creates the key (and every key above it) when missing and writes value as REG_DWORD. */
    PrefType writeDword (int value);
    /** As writeDword, writing the text and its terminating zero as REG_SZ. */
    PrefType writeString (std::string value);

    /** The whole stored number (not only its low byte): only a REG_DWORD of four bytes is
        taken; anything else reads 0 with ok false. */
    unsigned readDword();
    /** The stored REG_SZ up to its first zero byte; empty with ok false when it cannot be read. */
    std::string readString();

    /** Whether the last operation failed for a reason other than a missing or mistyped
        value: the store is corrupt, unreadable, read-only or locked. */
    bool storeFailed() const noexcept;
    /** What error means, for a log line. */
    static std::string describeError (LONG error);
};

/** "SOFTWARE\Corvane" for an empty name, else that path, a backslash and name (the
    product number for a product's own key). */
std::string registryKeyPath (std::string name);

/** A REG_SZ value of keyPath below root, up to its first zero byte; false (out unchanged)
    when there is none of that type or it cannot be read. error, when given, receives the
    registry's code. */
bool readRegistryString (std::string keyPath, std::string valueName, std::string& out, HKEY root, LONG* error = nullptr);
