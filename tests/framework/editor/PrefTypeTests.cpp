// The preferences' value record over the registry: key paths, whole numbers, texts up
// to their first zero, and what reads as missing.

#include "framework/editor/PrefType.h"
#include "platform/windows/RegistryStore.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Writes raw bytes under any type, past PrefType, so that tests can plant values PrefType itself
// would not write. A failed ASSERT leaves this helper only, and the calling test goes on.
void store (const std::string& key, const std::string& name, DWORD type, const std::vector<uint8_t>& bytes)
{
    HKEY k = nullptr;
    ASSERT_EQ (RegCreateKeyExA (HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr), ERROR_SUCCESS);
    ASSERT_EQ (RegSetValueExA (k, name.c_str(), 0, type, bytes.data(), (DWORD) bytes.size()), ERROR_SUCCESS);
    RegCloseKey (k);
}

// Builds a fresh record that holds only the name and key, so a later read gets its value from the
// store and not from the record that wrote it.
PrefType record (const std::string& name, const std::string& key = registryKeyPath ({}))
{
    PrefType r;
    r.valueName = name;
    r.keyPath = key;
    return r;
}

class PrefTypeTest : public ::testing::Test
{
protected:
    // Deletes the file behind the registry, so that each test starts with an empty store. A file
    // that is not there is no problem, as the result is ignored.
    void SetUp() override { ::unlink (corvane::platform::RegistryStore::defaultFilePath().c_str()); }
};
}

// An empty product code gives the global key, and any other code becomes one more level below it.
TEST (RegistryKeyPath, GlobalAndProductKeys)
{
    EXPECT_EQ (registryKeyPath (""), "SOFTWARE\\Corvane");
    EXPECT_EQ (registryKeyPath ("0352"), "SOFTWARE\\Corvane\\0352");
    EXPECT_EQ (registryKeyPath ("0348"), "SOFTWARE\\Corvane\\0348");
}

TEST_F (PrefTypeTest, NumbersReadWhole)
{
    // The values above 255 show that all four bytes are read: by the low byte alone, 300 would
    // come back as 44 and 256 as 0. -1 comes back as 0xFFFFFFFF.
    for (const int v : { 0, 1, 44, 255, 256, 300, 65537, -1 })
    {
        auto w = record ("UIScale", registryKeyPath ("0352")).writeDword (v);
        EXPECT_TRUE (w.ok);
        auto r = record ("UIScale", registryKeyPath ("0352"));
        EXPECT_EQ (r.readDword(), (unsigned) v) << v;
        EXPECT_TRUE (r.ok);
        EXPECT_EQ (r.error, ERROR_SUCCESS);
    }
}

TEST_F (PrefTypeTest, WhatReadsAsMissing)
{
    const auto global = registryKeyPath ({});
    // A number read does not parse text, so "1" stored as a string counts as missing.
    store (global, "TextForNumber", REG_SZ, { '1', 0 });
    store (global, "NumberForText", REG_DWORD, { 1, 0, 0, 0 });
    // Two bytes where a DWORD has four.
    store (global, "ShortNumber", REG_DWORD, { 1, 0 });
    store (global, "EmptyNumber", REG_DWORD, {});
    store (global, "EmptyString", REG_SZ, {});

    struct Case
    {
        const char* name;
        bool number;
    };
    // Absent is tried both as a number and as a text, since the two go through different read
    // methods.
    for (const auto& c : { Case { "TextForNumber", true }, Case { "NumberForText", false }, Case { "ShortNumber", true },
                           Case { "EmptyNumber", true }, Case { "EmptyString", false }, Case { "Absent", true }, Case { "Absent", false } })
    {
        auto r = record (c.name);
        if (c.number)
            EXPECT_EQ (r.readDword(), 0u) << c.name;
        else
            EXPECT_EQ (r.readString(), "") << c.name;
        EXPECT_FALSE (r.ok) << c.name;
        // A value of the wrong type or length reports the same error as one that does not exist,
        // so callers have a single missing case to handle.
        EXPECT_EQ (r.error, ERROR_FILE_NOT_FOUND) << c.name;
        EXPECT_FALSE (r.storeFailed()) << c.name;
    }

    // No key at all.
    auto r = record ("DarkMode", registryKeyPath ("9999"));
    EXPECT_EQ (r.readDword(), 0u);
    EXPECT_FALSE (r.ok);
}

TEST_F (PrefTypeTest, TextsReadUpToTheirFirstZero)
{
    const auto global = registryKeyPath ({});
    // The text ends at the zero after "Ko", and the two bytes behind it are ignored.
    store (global, "Embedded", REG_SZ, { 'K', 'o', 0, 'x', 0 });
    // One zero byte is a valid empty text and reads with ok set, unlike the value of no bytes at
    // all in the test above, which reads as missing.
    store (global, "Empty", REG_SZ, { 0 });
    store (global, "Unterminated", REG_SZ, { 'a', 'b' });

    auto w = record ("Language").writeString ("ChineseSimplified");
    EXPECT_TRUE (w.ok);
    struct Case
    {
        const char* name;
        const char* text;
    };
    for (const auto& c : { Case { "Language", "ChineseSimplified" }, Case { "Embedded", "Ko" }, Case { "Empty", "" }, Case { "Unterminated", "ab" } })
    {
        auto r = record (c.name);
        EXPECT_EQ (r.readString(), c.text) << c.name;
        EXPECT_TRUE (r.ok) << c.name;
    }

    // Filled beforehand to show that a failed read leaves the caller's string as it was.
    std::string out = "kept";
    EXPECT_FALSE (readRegistryString (global, "Absent", out, HKEY_CURRENT_USER));
    EXPECT_EQ (out, "kept");
    EXPECT_FALSE (readRegistryString ("System\\CurrentControlSet", "DriverVersion", out, HKEY_LOCAL_MACHINE));
    EXPECT_EQ (out, "kept");
}

TEST_F (PrefTypeTest, WritingMakesTheKeyAndEveryKeyAboveIt)
{
    auto w = record ("AlwaysOpenAdvPane", registryKeyPath ("0347")).writeDword (1);
    EXPECT_TRUE (w.ok);
    // One write must have made the whole path, so each level is opened on its own.
    for (const char* key : { "SOFTWARE", "SOFTWARE\\Corvane", "SOFTWARE\\Corvane\\0347" })
    {
        HKEY k = nullptr;
        EXPECT_EQ (RegOpenKeyExA (HKEY_CURRENT_USER, key, 0, KEY_READ, &k), ERROR_SUCCESS) << key;
        RegCloseKey (k);
    }
}

TEST_F (PrefTypeTest, AStoreFaultIsToldApartFromAMissingValue)
{
    const auto path = corvane::platform::RegistryStore::defaultFilePath();
    auto w = record ("DarkMode").writeDword (1);
    ASSERT_TRUE (w.ok);
    // Opening with "wb" empties the file, so the store holds nothing but text that cannot be
    // parsed.
    FILE* f = std::fopen (path.c_str(), "wb");
    ASSERT_NE (f, nullptr);
    std::fputs ("{ broken", f);
    std::fclose (f);

    auto r = record ("DarkMode");
    EXPECT_EQ (r.readDword(), 0u);
    EXPECT_FALSE (r.ok);
    // The value still reads as 0, as a missing one does, so the error code and storeFailed() are
    // what tell the two cases apart.
    EXPECT_EQ (r.error, ERROR_REGISTRY_CORRUPT);
    EXPECT_TRUE (r.storeFailed());
    // Writing must fail as well, rather than replace the damaged store with a new one.
    auto again = record ("DarkMode").writeDword (2);
    EXPECT_FALSE (again.ok);
    EXPECT_TRUE (again.storeFailed());
}
