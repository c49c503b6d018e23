#pragma once

#include "platform/windows/WinTypes.h"

#include <cstdint>

/** The registry calls the preferences use, in the shape of the Windows API (narrow
    characters). Behind them the values of HKEY_CURRENT_USER live in one JSON file,
    $XDG_CONFIG_HOME/Corvane/registry.json (default ~/.config), each value typed as it was
    written (REG_DWORD and REG_SZ kept apart, bytes kept exactly). A write reads the file,
    changes one entry and replaces the file whole (temporary file, then rename) while it
    holds an inter-process lock, so instances in several processes may write at once and
    lose nothing; a file that cannot be parsed is never overwritten. HKEY_LOCAL_MACHINE
    exists but holds nothing and cannot be written. Key and value names compare without
    regard to ASCII case, as on Windows. Any thread. */

struct HKEY__;
using HKEY = HKEY__*;
using LONG = int32_t;
using BYTE = uint8_t;
using REGSAM = DWORD;
using LPSTR = char*;
using LPDWORD = DWORD*;
using LPBYTE = BYTE*;

#define HKEY_CURRENT_USER ((HKEY) (uintptr_t) 0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY) (uintptr_t) 0x80000002u)

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_LOCK_VIOLATION = 33;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_REGISTRY_CORRUPT = 1015;
constexpr LONG ERROR_REGISTRY_IO_FAILED = 1016;

/** Opens subKey below key, creating it (and every key above it) when missing. */
LONG RegCreateKeyExA (HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                      const void* securityAttributes, HKEY* result, LPDWORD disposition);
/** Opens an existing key; ERROR_FILE_NOT_FOUND when it is not there. */
LONG RegOpenKeyExA (HKEY key, LPCSTR subKey, DWORD options, REGSAM access, HKEY* result);
/** A value's type, size and bytes. Without data only type and size are given; data too
    small for the value gives ERROR_MORE_DATA and the size needed. */
LONG RegQueryValueExA (HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
/** Stores size bytes as a value of the type (created or replaced). */
LONG RegSetValueExA (HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValueA (HKEY key, LPCSTR valueName);
LONG RegCloseKey (HKEY key);
