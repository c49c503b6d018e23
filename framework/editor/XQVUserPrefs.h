#pragma once

#include "framework/editor/PrefType.h"
#include "framework/editor/XQVLanguage.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace juce
{
struct XQVProduct;

/** The user's eleven editor preferences, kept in the registry: the maker's global key
    for most, the product's own key for the window size and the advanced pane.

    Each editor builds one set at construction: every preference reads its stored value,
    repairs a missing or invalid one by writing the checked value back, and afterwards
    writes every change through setValue at once. Nothing is notified: whoever changes a
    preference applies it; other open editors see it when they are opened again. When
    the store itself fails (a corrupt, unreadable or read-only preferences file) the
    defaults hold, nothing is overwritten and the set logs the failure once.

    Message thread only. Not copyable: byId points into the set. */
class XQVUserPrefs
{
public:
    enum class Prefs : int32_t
    {
        AlwaysOpenAdvPane = 0,
        DarkMode = 1,
        Metering = 2,
        DoubleClickKeyEntry = 3,
        Scrolling = 4,
        Tooltips = 5,
        UIScale = 6,
        Language = 7,
        HoverMarkers = 8,
        Granularity = 9,
        GPUAcceleration = 10
    };

    enum class PrefScope : int32_t { global = 0, product = 1 };

    enum class AlwaysOpenAdvPane : uint8_t { Disabled = 0, Enabled = 1 };
    enum class Metering : uint8_t { Disabled = 0, Enabled = 1 };
    enum class Scrolling : uint8_t { Disabled = 0, Enabled = 1 };
    enum class Tooltips : uint8_t { Disabled = 0, Enabled = 1 };
    enum class HoverMarkers : uint8_t { Disabled = 0, Enabled = 1 };
    enum class DarkMode : int32_t { Off = 0, On = 1, Auto = 2 };
    enum class DoubleClickKeyEntry : int32_t { SingleClick = 0, DoubleClick = 1 };
    enum class Granularity : int32_t { Standard = 0, Coarse = 1 };
    enum class GPUAcceleration : int32_t { Reduced = 0, Enabled = 1 };

    /** The window sizes the "Window Size" menu and the zoom buttons offer, in percent;
        a stored size outside the smallest..largest of them is replaced by the default. */
    static constexpr int minimumUIScale = 80, maximumUIScale = 200, defaultUIScale = 100;

    /** What the preferences read beyond the registry. */
    struct Settings
    {
        /** Names the product's key ("0352"). */
        std::string productNumber;
        /** The languages a stored language name may name (all thirteen). */
        std::vector<int32_t> languageDisplayOrder;
        /** The GPUAcceleration default: whether the display adapter allows GPU drawing. */
        bool gpuSupported = true;
    };

    struct PrefBase
    {
        virtual ~PrefBase() = default;
        /** The registry value name. */
        virtual std::string getKey() const = 0;
        /** The menu label. */
        virtual std::string getLabel() const = 0;
        virtual std::string getValueName() const = 0;
        virtual std::string getValueNameFor (int value) const = 0;
    };

    /** A preference whose value is E, stored as T (int for REG_DWORD, std::string for REG_SZ). */
    template <typename E, typename T>
    struct Pref : PrefBase
    {
        PrefScope scope = PrefScope::global;
        E value {};

        virtual E getDefault() const = 0;
        /** The value a stored one stands for: the default when it is not a valid value. */
        virtual E fromStored (const T& stored) const = 0;
        virtual T toStored (E v) const = 0;

        std::string getValueName() const override { return getValueNameFor (static_cast<int> (value)); }

        /** Reads the stored value (see load) and enters the preference in byId. */
        void init (PrefScope s, Prefs prefId, std::map<Prefs, PrefBase*>& byId, XQVUserPrefs& owner);
        /** Stores v and writes it into the preference's own key at once; a failing write
            keeps v (and is logged once by the set). */
        void setValue (E v);

    protected:
        const Settings& settings() const { return set->settings; }

    private:
        void load (PrefType record, bool tryGlobal);
        T read (PrefType& record);
        void write (const T& stored);

        XQVUserPrefs* set = nullptr;
        Prefs id = Prefs::AlwaysOpenAdvPane;
        std::string ownKeyPath;
        bool productScope = false;
    };

    /** A preference of a few named numbers. */
    template <typename E>
    struct NamedPref : Pref<E, int>
    {
        struct Choice
        {
            E value;
            const char* name;
        };

        NamedPref (const char* k, const char* l, std::vector<Choice> c, E d)
            : key (k), label (l), choices (std::move (c)), fallback (d) {}

        std::string getKey() const override { return key; }
        std::string getLabel() const override { return label; }
        std::string getValueNameFor (int v) const override;
        E getDefault() const override { return fallback; }
        E fromStored (const int& stored) const override;
        int toStored (E v) const override { return static_cast<int> (v); }

    private:
        const char* key;
        const char* label;
        std::vector<Choice> choices;
        E fallback;
    };

    struct AlwaysOpenAdvPanePref final : NamedPref<AlwaysOpenAdvPane> { AlwaysOpenAdvPanePref(); };
    struct DarkModePref final : NamedPref<DarkMode> { DarkModePref(); };
    struct MeteringPref final : NamedPref<Metering> { MeteringPref(); };
    struct DoubleClickKeyEntryPref final : NamedPref<DoubleClickKeyEntry> { DoubleClickKeyEntryPref(); };
    struct ScrollingPref final : NamedPref<Scrolling> { ScrollingPref(); };
    struct TooltipsPref final : NamedPref<Tooltips> { TooltipsPref(); };
    struct HoverMarkersPref final : NamedPref<HoverMarkers> { HoverMarkersPref(); };
    struct GranularityPref final : NamedPref<Granularity> { GranularityPref(); };

    struct GPUAccelerationPref final : NamedPref<GPUAcceleration>
    {
        GPUAccelerationPref();
        GPUAcceleration getDefault() const override;
    };

    /** The window size in percent. */
    struct UIScalePref final : Pref<int, int>
    {
        std::string getKey() const override { return "UIScale"; }
        std::string getLabel() const override { return "Window Size"; }
        /** "Small (0.8x)", "Standard (1.0x)", … "Custom (1.2x)" for 115. */
        std::string getValueNameFor (int percent) const override;
        int getDefault() const override { return defaultUIScale; }
        int fromStored (const int& stored) const override;
        int toStored (int v) const override { return v; }
    };

    struct LanguagePref final : Pref<XQVLanguage::Language, std::string>
    {
        std::string getKey() const override { return "Language"; }
        std::string getLabel() const override { return "Language"; }
        std::string getValueNameFor (int language) const override;
        XQVLanguage::Language getDefault() const override { return XQVLanguage::None; }
        /** The language whose English name the text is exactly (any of the thirteen). */
        XQVLanguage::Language fromStored (const std::string& stored) const override;
        std::string toStored (XQVLanguage::Language v) const override { return XQVLanguage::languageName (v); }
    };

    /** Reads every preference (writing back what is missing or invalid). */
    explicit XQVUserPrefs (Settings settings);
    /** The settings of a product: its number, its languages and the adapter's verdict. */
    explicit XQVUserPrefs (const XQVProduct& product);
    ~XQVUserPrefs();

    static Settings settingsFor (const XQVProduct& product);

    /** The preference of an id; throws std::out_of_range "invalid map<K, T> key" for none. */
    PrefBase& get (Prefs prefId) const;

    /** Whether the store failed since the set was built (reads or writes). */
    bool hasStoreFailed() const noexcept { return failureLogged; }

    const Settings settings;

    AlwaysOpenAdvPanePref alwaysOpenAdvPane;
    DarkModePref darkMode;
    LanguagePref language;
    MeteringPref metering;
    DoubleClickKeyEntryPref doubleClickKeyEntry;
    GPUAccelerationPref gpuAcceleration;
    ScrollingPref scrolling;
    TooltipsPref tooltips;
    GranularityPref granularity;
    UIScalePref uiScale;
    HoverMarkersPref hoverMarkers;

    std::map<Prefs, PrefBase*> byId;

private:
    /** The first failure of the store while this set lives goes to the log. */
    void reportStoreFailure (const PrefType& record, bool writing);

    bool failureLogged = false;

    JUCE_DECLARE_NON_COPYABLE (XQVUserPrefs)
};
}
