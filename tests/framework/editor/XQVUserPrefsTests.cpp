// The editor's preferences: what a fresh registry gets, how stored values are checked
// and repaired, the advanced-pane fallback to the maker's key, the names the menus show,
// stores that must not be written, and instances and processes changing preferences at once.

#include "framework/editor/XQVUserPrefs.h"
#include "platform/windows/RegistryStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace juce;
using Prefs = XQVUserPrefs::Prefs;

namespace
{
// Each code from 0 to 12 once, in an order that is not numeric; 12 is None.
const std::vector<int32_t> allLanguages { 0, 6, 3, 4, 5, 1, 2, 7, 11, 8, 9, 10, 12 };

// The product code chooses the subkey for the values kept per product, and gpu decides the default
// of GPUAcceleration.
XQVUserPrefs::Settings settings (const std::string& product = "0352", bool gpu = true)
{
    return { product, allLanguages, gpu };
}

// Asked from the store itself, so that the tests remove, damage and compare the very file the
// preferences use.
std::string registryFile() { return corvane::platform::RegistryStore::defaultFilePath(); }

// Read in binary so that comparisons are byte for byte. A file that cannot be opened gives an
// empty text, not an error.
std::string readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Addresses one value directly, past the checks and defaults of XQVUserPrefs. An empty product
// means the maker's global key, otherwise the product's subkey below it.
PrefType at (const std::string& name, const std::string& product = {})
{
    PrefType r;
    r.valueName = name;
    r.keyPath = registryKeyPath (product);
    return r;
}

// Gives 0xdead when there is no readable number. No test here stores that number, so it can be
// expected where a value must be absent.
unsigned storedNumber (const std::string& name, const std::string& product = {})
{
    auto r = at (name, product);
    const auto v = r.readDword();
    // ok tells how the read above went, so it has to be looked at after the read.
    return r.ok ? v : 0xdeadu;
}

// The marker for a failed read differs from "None", which is a real stored language.
std::string storedText (const std::string& name, const std::string& product = {})
{
    auto r = at (name, product);
    const auto v = r.readString();
    return r.ok ? v : "<none>";
}

/** Collects what the preferences log. */
struct LogCapture final : Logger
{
    // Logger is one global pointer in JUCE and does not own its target, so the destructor has to
    // clear it before this object is gone.
    LogCapture() { Logger::setCurrentLogger (this); }
    ~LogCapture() override { Logger::setCurrentLogger (nullptr); }
    void logMessage (const String& message) override { lines.add (message); }
    StringArray lines;
};

class UserPrefs : public ::testing::Test
{
protected:
    // Each test starts without a registry file; a file that is already missing makes the call
    // fail, which does no harm.
    void SetUp() override { ::unlink (registryFile().c_str()); }
    // Runs even when an ASSERT has left the test early, so a file made read-only does not spoil
    // the tests after it.
    void TearDown() override { ::chmod (registryFile().c_str(), 0644); }
};
}

TEST_F (UserPrefs, AFreshRegistryGetsEveryDefault)
{
    // GPUAcceleration is the one default here that depends on the settings, hence a fresh registry
    // for either answer.
    for (const bool gpu : { true, false })
    {
        ::unlink (registryFile().c_str());
        // Declared before the preferences so that it outlives them and catches whatever they log.
        LogCapture log;
        XQVUserPrefs prefs (settings ("0352", gpu));

        // The numeric values of the global key. With Language, stored as text, they make the nine
        // counted further down.
        const std::map<std::string, unsigned> global { { "DarkMode", 2 }, { "Metering", 1 }, { "DoubleClickKeyEntry", 0 },
                                                       { "Scrolling", 1 }, { "Tooltips", 1 }, { "HoverMarkers", 1 },
                                                       { "Granularity", 0 }, { "GPUAcceleration", gpu ? 1u : 0u } };
        for (const auto& [name, value] : global)
            EXPECT_EQ (storedNumber (name), value) << name;
        EXPECT_EQ (storedText ("Language"), "None");
        EXPECT_EQ (storedNumber ("UIScale", "0352"), 100u);
        EXPECT_EQ (storedNumber ("AlwaysOpenAdvPane", "0352"), 0u);

        // Nothing else: the global key has no AlwaysOpenAdvPane, the product key only its two.
        const auto doc = nlohmann::json::parse (readFile (registryFile()));
        const auto& hive = doc["HKEY_CURRENT_USER"];
        EXPECT_EQ (hive.size(), 2u);
        EXPECT_EQ (hive["SOFTWARE\\Corvane"].size(), 9u);
        EXPECT_EQ (hive["SOFTWARE\\Corvane\\0352"].size(), 2u);
        EXPECT_EQ (hive["SOFTWARE\\Corvane"]["Language"]["type"], "REG_SZ");
        EXPECT_EQ (hive["SOFTWARE\\Corvane"]["DarkMode"]["type"], "REG_DWORD");

        EXPECT_EQ (prefs.darkMode.value, XQVUserPrefs::DarkMode::Auto);
        EXPECT_EQ (prefs.language.value, XQVLanguage::None);
        EXPECT_EQ (prefs.uiScale.value, 100);
        EXPECT_EQ (prefs.gpuAcceleration.value, gpu ? XQVUserPrefs::GPUAcceleration::Enabled : XQVUserPrefs::GPUAcceleration::Reduced);
        // A registry that does not exist yet is the normal first start: it is neither logged nor
        // counted as a failed store.
        EXPECT_TRUE (log.lines.isEmpty()) << log.lines.joinIntoString ("\n");
        EXPECT_FALSE (prefs.hasStoreFailed());
    }
}

TEST_F (UserPrefs, StoredValuesAreCheckedAndOnlyChangedOnesWrittenBack)
{
    // One stored value, what the preference must make of it in memory, and what must be in the
    // registry afterwards. For the window size the limits are 80 and 200, both accepted: 79 and
    // 255 become 100, while 115 stays although it is no menu step.
    struct Case
    {
        const char* name;
        // True puts the value under the product's key, false under the global one.
        bool product;
        bool text;
        std::string stored;       // a number or a text
        int expectedValue;
        std::string expectedStored;
    };
    // Numbers are read whole: 256 is not 0, 300 is not 44.
    const std::vector<Case> cases {
        { "DarkMode", false, false, "5", 2, "2" },
        { "DarkMode", false, false, "256", 2, "2" },
        { "DarkMode", false, false, "1", 1, "1" },
        { "DarkMode", false, false, "0", 0, "0" },
        { "Metering", false, false, "0", 0, "0" },
        { "Metering", false, false, "2", 1, "1" },
        { "Metering", false, false, "257", 1, "1" },
        { "Tooltips", false, false, "4294967295", 1, "1" },
        { "Granularity", false, false, "1", 1, "1" },
        { "DoubleClickKeyEntry", false, false, "3", 0, "0" },
        { "GPUAcceleration", false, false, "0", 0, "0" },
        { "UIScale", true, false, "115", 115, "115" },
        { "UIScale", true, false, "80", 80, "80" },
        { "UIScale", true, false, "200", 200, "200" },
        { "UIScale", true, false, "0", 100, "100" },
        { "UIScale", true, false, "255", 100, "100" },
        { "UIScale", true, false, "79", 100, "100" },
        { "UIScale", true, false, "300", 100, "100" },
        { "Language", false, true, "Hebrew", XQVLanguage::Hebrew, "Hebrew" },
        { "Language", false, true, "Japanese", XQVLanguage::Japanese, "Japanese" },
        { "Language", false, true, "korean", XQVLanguage::None, "None" },
        { "Language", false, true, "English ", XQVLanguage::None, "None" },
        { "Language", false, true, "", XQVLanguage::None, "None" },
    };
    for (const auto& c : cases)
    {
        ::unlink (registryFile().c_str());
        const auto product = c.product ? std::string ("0352") : std::string();
        if (c.text)
            ASSERT_TRUE (at (c.name, product).writeString (c.stored).ok);
        else
            ASSERT_TRUE (at (c.name, product).writeDword ((int) std::stoul (c.stored)).ok);

        // Built after the value is stored, because loading, checking and repairing happen in the
        // constructor.
        XQVUserPrefs prefs (settings());
        // Each preference has an enum type of its own, so the name is mapped to its member by hand
        // and brought to int. A name not listed falls through to the language, so a new numeric
        // case needs a line here.
        const int value = [&]
        {
            const std::string n = c.name;
            if (n == "DarkMode") return (int) prefs.darkMode.value;
            if (n == "Metering") return (int) prefs.metering.value;
            if (n == "Tooltips") return (int) prefs.tooltips.value;
            if (n == "Granularity") return (int) prefs.granularity.value;
            if (n == "DoubleClickKeyEntry") return (int) prefs.doubleClickKeyEntry.value;
            if (n == "GPUAcceleration") return (int) prefs.gpuAcceleration.value;
            if (n == "UIScale") return prefs.uiScale.value;
            return (int) prefs.language.value;
        }();
        // Memory and registry are checked apart: a bad 5 for DarkMode must read as 2 and also be
        // replaced by 2 in the file.
        EXPECT_EQ (value, c.expectedValue) << c.name << " " << c.stored;
        if (c.text)
            EXPECT_EQ (storedText (c.name, product), c.expectedStored) << c.name << " " << c.stored;
        else
            EXPECT_EQ (storedNumber (c.name, product), (unsigned) std::stoul (c.expectedStored)) << c.name << " " << c.stored;
    }
}

TEST_F (UserPrefs, AValidRegistryIsNotRewritten)
{
    { XQVUserPrefs first (settings()); }
    // The first set has filled in every default, so with a valid language on top nothing is
    // missing or wrong. A missing value would be written and spoil the comparison.
    ASSERT_TRUE (at ("Language").writeString ("Hebrew").ok);
    struct stat before {};
    // Taken after the test's own write, as that one replaces the file too.
    ASSERT_EQ (::stat (registryFile().c_str(), &before), 0);

    XQVUserPrefs second (settings());
    EXPECT_EQ (second.language.value, XQVLanguage::Hebrew);
    struct stat after {};
    ASSERT_EQ (::stat (registryFile().c_str(), &after), 0);
    // Every write replaces the file, so the same inode means no write happened.
    EXPECT_EQ (before.st_ino, after.st_ino);
}

// The texts would be valid as numbers, and so would the number as a language code. UIScale "120"
// ending as 100 shows that a value of the wrong type is not converted but dropped for the default.
TEST_F (UserPrefs, ATextUnderANumericKeyIsReplacedByTheDefaultAsANumber)
{
    ASSERT_TRUE (at ("Metering").writeString ("1").ok);
    ASSERT_TRUE (at ("UIScale", "0352").writeString ("120").ok);
    ASSERT_TRUE (at ("Language").writeDword (3).ok);
    XQVUserPrefs prefs (settings());
    EXPECT_EQ (prefs.metering.value, XQVUserPrefs::Metering::Enabled);
    EXPECT_EQ (prefs.uiScale.value, 100);
    EXPECT_EQ (prefs.language.value, XQVLanguage::None);
    EXPECT_EQ (storedNumber ("Metering"), 1u);
    EXPECT_EQ (storedNumber ("UIScale", "0352"), 100u);
    EXPECT_EQ (storedText ("Language"), "None");
}

TEST_F (UserPrefs, TheAdvancedPaneFallsBackToTheMakersKey)
{
    // A valid global value is taken and the product key stays without one.
    ASSERT_TRUE (at ("AlwaysOpenAdvPane").writeDword (1).ok);
    {
        XQVUserPrefs prefs (settings());
        EXPECT_EQ (prefs.alwaysOpenAdvPane.value, XQVUserPrefs::AlwaysOpenAdvPane::Enabled);
        // The global value is used without being copied, so the product keeps following the global
        // key.
        EXPECT_EQ (storedNumber ("AlwaysOpenAdvPane", "0352"), 0xdeadu);
    }
    // An invalid global value gives the default, written to the product key only.
    ASSERT_TRUE (at ("AlwaysOpenAdvPane").writeDword (7).ok);
    {
        XQVUserPrefs prefs (settings());
        EXPECT_EQ (prefs.alwaysOpenAdvPane.value, XQVUserPrefs::AlwaysOpenAdvPane::Disabled);
        EXPECT_EQ (storedNumber ("AlwaysOpenAdvPane", "0352"), 0u);
        // The bad global value stays as it is; repairing it here would change what other products
        // read.
        EXPECT_EQ (storedNumber ("AlwaysOpenAdvPane"), 7u);
    }
    // The product's own value wins over the global one.
    ASSERT_TRUE (at ("AlwaysOpenAdvPane", "0347").writeDword (0).ok);
    ASSERT_TRUE (at ("AlwaysOpenAdvPane").writeDword (1).ok);
    // Another product, because 0352 has just got a value of its own. The global 1 would give
    // Enabled, so Disabled can here come from the product's stored 0.
    XQVUserPrefs rsqa (settings ("0347"));
    EXPECT_EQ (rsqa.alwaysOpenAdvPane.value, XQVUserPrefs::AlwaysOpenAdvPane::Disabled);
}

TEST_F (UserPrefs, ChangesAreWrittenToTheirOwnKeyAndReadByTheNextSet)
{
    {
        // The block ends this set before anything is checked, so what is read below comes from the
        // registry.
        XQVUserPrefs prefs (settings());
        prefs.darkMode.setValue (XQVUserPrefs::DarkMode::On);
        prefs.uiScale.setValue (140);
        prefs.language.setValue (XQVLanguage::ChineseTraditional);
        prefs.alwaysOpenAdvPane.setValue (XQVUserPrefs::AlwaysOpenAdvPane::Enabled);
        prefs.granularity.setValue (XQVUserPrefs::Granularity::Coarse);
    }
    EXPECT_EQ (storedNumber ("DarkMode"), 1u);
    EXPECT_EQ (storedNumber ("UIScale", "0352"), 140u);
    // The window size must not leak into the global key, where it would have no product.
    EXPECT_EQ (storedNumber ("UIScale"), 0xdeadu);
    EXPECT_EQ (storedText ("Language"), "ChineseTraditional");
    EXPECT_EQ (storedNumber ("AlwaysOpenAdvPane", "0352"), 1u);

    XQVUserPrefs again (settings());
    EXPECT_EQ (again.darkMode.value, XQVUserPrefs::DarkMode::On);
    EXPECT_EQ (again.uiScale.value, 140);
    EXPECT_EQ (again.language.value, XQVLanguage::ChineseTraditional);
    EXPECT_EQ (again.granularity.value, XQVUserPrefs::Granularity::Coarse);
    // Another product keeps its own size.
    XQVUserPrefs other (settings ("0348"));
    // 0348 has nothing stored and gets the default, while the dark mode comes from the key the
    // products share.
    EXPECT_EQ (other.uiScale.value, 100);
    EXPECT_EQ (other.darkMode.value, XQVUserPrefs::DarkMode::On);
}

TEST_F (UserPrefs, KeysLabelsAndValueNames)
{
    XQVUserPrefs prefs (settings());
    struct Row
    {
        Prefs id;
        const char* key;
        const char* label;
        std::vector<std::pair<int, const char*>> names;
    };
    // A window size that is no menu step is named by its factor rounded to one decimal: 115 is
    // 1.15 and shows as 1.2x, 255 shows as 2.6x. Naming does not check the range, so 0 and 255 get
    // a name although loading would turn them into 100.
    const std::vector<Row> rows {
        { Prefs::AlwaysOpenAdvPane, "AlwaysOpenAdvPane", "Always Open Advanced Pane", { { 1, "Enabled" }, { 0, "Disabled" } } },
        { Prefs::DarkMode, "DarkMode", "Dark Mode", { { 0, "Off" }, { 1, "On" }, { 2, "Auto" } } },
        { Prefs::Metering, "Metering", "Enable Metering", { { 1, "Enabled" }, { 0, "Disabled" } } },
        { Prefs::DoubleClickKeyEntry, "DoubleClickKeyEntry", "Keyboard Focus", { { 0, "Single-Click" }, { 1, "Double-Click" } } },
        { Prefs::Scrolling, "Scrolling", "Enable Scroll Input", { { 1, "Enabled" }, { 0, "Disabled" } } },
        { Prefs::Tooltips, "Tooltips", "Enable Tooltips", { { 1, "Enabled" }, { 0, "Disabled" } } },
        { Prefs::UIScale, "UIScale", "Window Size",
          { { 80, "Small (0.8x)" }, { 100, "Standard (1.0x)" }, { 120, "Large (1.2x)" }, { 140, "Extra Large (1.4x)" },
            { 200, "XXL (2.0x)" }, { 90, "Custom (0.9x)" }, { 115, "Custom (1.2x)" }, { 0, "Custom (0.0x)" }, { 255, "Custom (2.6x)" } } },
        { Prefs::Language, "Language", "Language", { { 0, "English" }, { 9, "ChineseTraditional" }, { 12, "None" } } },
        { Prefs::HoverMarkers, "HoverMarkers", "Enable Hover Markers", { { 1, "Enabled" }, { 0, "Disabled" } } },
        { Prefs::Granularity, "Granularity", "Control Granularity", { { 0, "Standard" }, { 1, "Coarse" } } },
        { Prefs::GPUAcceleration, "GPUAcceleration", "GPU Acceleration", { { 1, "Enabled" }, { 0, "Reduced" } } },
    };
    // Makes the table complete: a preference added without a row here fails the test.
    EXPECT_EQ (prefs.byId.size(), rows.size());
    for (const auto& row : rows)
    {
        auto& p = prefs.get (row.id);
        EXPECT_EQ (p.getKey(), row.key);
        EXPECT_EQ (p.getLabel(), row.label);
        for (const auto& [value, name] : row.names)
            EXPECT_EQ (p.getValueNameFor (value), name) << row.key << " " << value;
    }
    EXPECT_EQ (prefs.get (Prefs::UIScale).getValueName(), "Standard (1.0x)");
    EXPECT_EQ (prefs.get (Prefs::DarkMode).getValueName(), "Auto");
    // Compares addresses: the lookup must lead to the member itself, or a change made through it
    // would miss the member.
    EXPECT_EQ (&prefs.get (Prefs::Language), &prefs.language);
    // The table has eleven preferences, and 11 is not the id of one; the lookup throws rather than
    // inventing an entry.
    EXPECT_THROW (prefs.get ((Prefs) 11), std::out_of_range);
}

TEST_F (UserPrefs, AStoreThatCannotBeUsedGivesDefaultsLosesNothingAndLogsOnce)
{
    // The folder is made by hand because the test writes the file itself, perhaps before the store
    // has ever created it. If it exists, mkdir just fails.
    const std::string folder = registryFile().substr (0, registryFile().find_last_of ('/'));
    ::mkdir (folder.c_str(), 0755);
    // Proper JSON up to its last brace, then stray text, so the whole does not parse. It holds
    // another program's key, which a rewrite with defaults would wipe out.
    const std::string corrupt = "{\"HKEY_CURRENT_USER\": {\"SOFTWARE\\\\Other\": {\"X\": 1}}, trailing";
    {
        // The block closes the stream, so the bytes are on disk before the preferences read them.
        std::ofstream out (registryFile(), std::ios::binary);
        out << corrupt;
    }
    // Kept outside the block because the second set further down adds its line to the same
    // capture.
    LogCapture log;
    {
        XQVUserPrefs prefs (settings());
        EXPECT_EQ (prefs.darkMode.value, XQVUserPrefs::DarkMode::Auto);
        EXPECT_EQ (prefs.uiScale.value, 100);
        EXPECT_EQ (prefs.language.value, XQVLanguage::None);
        EXPECT_TRUE (prefs.hasStoreFailed());
        // A change holds in memory although it cannot be stored.
        prefs.uiScale.setValue (120);
        EXPECT_EQ (prefs.uiScale.value, 120);
    }
    // Neither the defaults nor the changed window size may replace a file that could not be
    // understood.
    EXPECT_EQ (readFile (registryFile()), corrupt);
    // Many reads and a later write fail in one set, yet it logs just the first failure.
    ASSERT_EQ (log.lines.size(), 1) << log.lines.joinIntoString ("\n");
    EXPECT_TRUE (log.lines[0].startsWith ("XQVUserPrefs: ")) << log.lines[0];
    EXPECT_TRUE (log.lines[0].contains ("corrupt")) << log.lines[0];

    // Every new set logs its own first failure.
    { XQVUserPrefs again (settings()); }
    // The capture still holds the first set's line, so two in total means one more.
    EXPECT_EQ (log.lines.size(), 2);
}

TEST_F (UserPrefs, AReadOnlyStoreIsReadButNotWritten)
{
    // Root may write a file of mode 0444, so nothing would fail and the checks below would mean
    // nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not hold for root";
    {
        XQVUserPrefs prefs (settings());
        prefs.darkMode.setValue (XQVUserPrefs::DarkMode::On);
    }
    // Remove one value, so that the next set wants to write its default.
    HKEY k = nullptr;
    ASSERT_EQ (RegCreateKeyExA (HKEY_CURRENT_USER, "SOFTWARE\\Corvane", 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr), ERROR_SUCCESS);
    // Deleted through the registry calls, so the file stays well formed and lacks just this value.
    ASSERT_EQ (RegDeleteValueA (k, "Tooltips"), ERROR_SUCCESS);
    RegCloseKey (k);
    // Taken after the deletion and before the file is locked down: these are the bytes that must
    // survive to the end.
    const auto bytes = readFile (registryFile());
    ::chmod (registryFile().c_str(), 0444);

    LogCapture log;
    XQVUserPrefs prefs (settings());
    EXPECT_EQ (prefs.darkMode.value, XQVUserPrefs::DarkMode::On);
    // The missing value gets its default in memory although writing it back fails.
    EXPECT_EQ (prefs.tooltips.value, XQVUserPrefs::Tooltips::Enabled);
    prefs.metering.setValue (XQVUserPrefs::Metering::Disabled);
    EXPECT_EQ (readFile (registryFile()), bytes);
    // Writing the Tooltips default and the Metering change both fail; the second failure stays
    // silent.
    ASSERT_EQ (log.lines.size(), 1);
    EXPECT_TRUE (log.lines[0].contains ("written")) << log.lines[0];

    ::chmod (registryFile().c_str(), 0000);
    // With no read permission either, the stored On cannot be seen and the default is taken. The
    // test could not read the file in this state itself, so the mode is restored before the last
    // comparison.
    XQVUserPrefs unreadable (settings());
    EXPECT_EQ (unreadable.darkMode.value, XQVUserPrefs::DarkMode::Auto);
    ::chmod (registryFile().c_str(), 0644);
    EXPECT_EQ (readFile (registryFile()), bytes);
}

TEST_F (UserPrefs, TwoInstancesAndTwoProcessesChangingPreferencesAtOnceLoseNothing)
{
    // Four writers at once: two processes and, in this one, two instances on threads of
    // their own. Each stores a run of values of its own and now and then its product's
    // window size and advanced pane; the two processes also a global preference each.
    constexpr int rounds = 200;
    // What one writer does. The products differ, so each has a key of its own, yet they all share
    // one registry file, and a writer saving an old copy of it would drop the others' values.
    struct Writer
    {
        std::string product;
        int globalPreference; // 0 none, 1 granularity, 2 tooltips
        // Set after the loop, so it is the size that must be left at the end.
        int finalScale;
    };
    const Writer writers[] = { { "0352", 1, 120 }, { "0347", 2, 140 }, { "0348", 0, 160 }, { "0353", 0, 180 } };
    // Reports by its return value and not by an expectation, since a failure noted in a forked
    // process would not reach the parent's test result.
    const auto work = [] (const Writer& w)
    {
        XQVUserPrefs prefs (settings (w.product));
        for (int i = 0; i < rounds; ++i)
        {
            if (i % 20 == 0)
            {
                // i / 20 runs from 0 to 9 and the remainder by 7 keeps the size in range: 80, 100
                // and so on up to 200, then 80, 100, 120.
                prefs.uiScale.setValue (80 + (i / 20 % 7) * 20);
                // Even turns enable, odd ones disable. The last turn is i = 180, which is 9 and
                // odd, so 0 must remain; in the same way Granularity ends as 0 and Tooltips as 1.
                prefs.alwaysOpenAdvPane.setValue ((i / 20) % 2 == 0 ? XQVUserPrefs::AlwaysOpenAdvPane::Enabled : XQVUserPrefs::AlwaysOpenAdvPane::Disabled);
                if (w.globalPreference == 1)
                    prefs.granularity.setValue ((i / 20) % 2 == 0 ? XQVUserPrefs::Granularity::Coarse : XQVUserPrefs::Granularity::Standard);
                if (w.globalPreference == 2)
                    prefs.tooltips.setValue ((i / 20) % 2 == 0 ? XQVUserPrefs::Tooltips::Disabled : XQVUserPrefs::Tooltips::Enabled);
            }
            // A new value name each round, so one lost write leaves a hole that the checks at the
            // end find.
            if (! at ("Run" + std::to_string (i), w.product).writeDword ((uint32_t) i).ok)
                return false;
        }
        prefs.uiScale.setValue (w.finalScale);
        return ! prefs.hasStoreFailed();
    };

    std::vector<pid_t> children;
    for (int k = 0; k < 2; ++k)
    {
        // Forked before the threads start: a child gets just the calling thread, and a lock held
        // by another one would stay locked in it for good.
        const pid_t pid = ::fork();
        ASSERT_GE (pid, 0);
        // _exit ends the child at once, without running the remaining tests or the parent's exit
        // handlers; its code carries the result.
        if (pid == 0)
            ::_exit (work (writers[k]) ? 0 : 1);
        children.push_back (pid);
    }
    // Each thread writes its own element and the array is read after both joins, so it needs no
    // lock.
    bool threadOk[2] = { false, false };
    std::thread third ([&] { threadOk[0] = work (writers[2]); });
    std::thread fourth ([&] { threadOk[1] = work (writers[3]); });
    // Joined before the asserts below, because leaving the test with a thread still joinable would
    // end the whole program.
    third.join();
    fourth.join();
    for (const auto pid : children)
    {
        int status = 0;
        ASSERT_EQ (::waitpid (pid, &status, 0), pid);
        // A child killed by a signal has no exit code, so a normal exit is asked for first.
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    }
    EXPECT_TRUE (threadOk[0]);
    EXPECT_TRUE (threadOk[1]);

    // Reads back all 800 numbered values, 200 for each writer, besides the sizes and panes.
    for (const auto& w : writers)
    {
        SCOPED_TRACE (w.product);
        EXPECT_EQ (storedNumber ("UIScale", w.product), (unsigned) w.finalScale);
        EXPECT_EQ (storedNumber ("AlwaysOpenAdvPane", w.product), 0u);
        for (int i = 0; i < rounds; ++i)
            EXPECT_EQ (storedNumber ("Run" + std::to_string (i), w.product), (unsigned) i);
    }
    EXPECT_EQ (storedNumber ("Granularity"), 0u);
    EXPECT_EQ (storedNumber ("Tooltips"), 1u);
    XQVUserPrefs after (settings());
    EXPECT_FALSE (after.hasStoreFailed());
    EXPECT_EQ (after.uiScale.value, 120);
}

TEST_F (UserPrefs, AStoreWhoseLockCannotBeHadKeepsItsFileAndSaysSo)
{
    {
        XQVUserPrefs prefs (settings());
        prefs.uiScale.setValue (120);
    }
    // Holds the size 120, so the set below can show whether it was really read.
    const auto bytes = readFile (registryFile());
    ::unlink ((registryFile() + ".lock").c_str());
    // A folder under the lock file's name keeps the lock from being opened for writing. The file
    // left by earlier writes has to go first, or mkdir would fail.
    ASSERT_EQ (::mkdir ((registryFile() + ".lock").c_str(), 0755), 0);

    LogCapture log;
    {
        XQVUserPrefs prefs (settings());
        // Reading works without the lock: this is the stored 120, not the default 100.
        EXPECT_EQ (prefs.uiScale.value, 120);
        prefs.uiScale.setValue (140);
        // The change holds in memory although it cannot be stored.
        EXPECT_EQ (prefs.uiScale.value, 140);
        EXPECT_TRUE (prefs.hasStoreFailed());
    }
    ::rmdir ((registryFile() + ".lock").c_str());
    // The folder was removed before these checks, since an assert may leave the test here and the
    // next tests need the lock again.
    EXPECT_EQ (readFile (registryFile()), bytes);
    ASSERT_EQ (log.lines.size(), 1) << log.lines.joinIntoString ("\n");
    EXPECT_TRUE (log.lines[0].contains ("could not be written")) << log.lines[0];
}
