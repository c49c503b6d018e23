/*
 * Loads the user's preferences from a persistent store when the object is built and writes each
 * change back at once. The constructor runs init on each preference, which works out its key path,
 * loads the value and registers it in byId for get. Loading passes a stored value through
 * fromStored, which replaces what the preference does not accept. A value missing from a working
 * store is replaced by a default, while a failing store gives the default without a write.
 * Failures go to the owning set, which logs only the first.
 */
#include "framework/editor/XQVUserPrefs.h"

#include "framework/core/XQVProduct.h"
#include "framework/drawing/GraphicsAdapter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <type_traits>

namespace juce
{
namespace
{
    template <typename E>
    using Choices = std::vector<typename XQVUserPrefs::NamedPref<E>::Choice>;

    // E has to have both an Enabled and a Disabled value.
    template <typename E>
    Choices<E> enabledDisabled()
    {
        return { { E::Enabled, "Enabled" }, { E::Disabled, "Disabled" } };
    }

    struct ScaleName
    {
        int percent;
        const char* name;
    };

    // These are the percentages zoomSteps chooses from; a step added there without a name here is
    // shown as "Custom".
    constexpr ScaleName scaleNames[] { { 80, "Small" }, { 100, "Standard" }, { 120, "Large" }, { 140, "Extra Large" }, { 200, "XXL" } };
}

//==============================================================================
template <typename E, typename T>
void XQVUserPrefs::Pref<E, T>::init (PrefScope s, Prefs prefId, std::map<Prefs, PrefBase*>& byId, XQVUserPrefs& owner)
{
    // The fields are set before load runs, because load and write use id, productScope, ownKeyPath
    // and set. A global preference gets a path made without the product number, so the path does
    // not depend on the product.
    scope = s;
    set = &owner;
    id = prefId;
    productScope = s == PrefScope::product;
    ownKeyPath = registryKeyPath (productScope ? owner.settings.productNumber : std::string());

    PrefType record;
    record.valueName = getKey();
    record.keyPath = ownKeyPath;
    load (record, true);
    // The map keeps a plain pointer to this preference, and the preference one to its owner, so
    // both hold only while the owner stays where it was built.
    byId[prefId] = this;
}

// The record carries the outcome as well as the address: a failed read still returns a T, so the
// caller has to look at record.ok before using it.
template <typename E, typename T>
T XQVUserPrefs::Pref<E, T>::read (PrefType& record)
{
    if constexpr (std::is_same_v<T, std::string>)
        return record.readString();
    else
        return static_cast<T> (record.readDword());
}

// The target is ownKeyPath even when load has just read the global key. A failed write is reported
// and leaves value as it is, so the setting still holds for the life of this object.
template <typename E, typename T>
void XQVUserPrefs::Pref<E, T>::write (const T& stored)
{
    PrefType record;
    record.valueName = getKey();
    record.keyPath = ownKeyPath;
    if constexpr (std::is_same_v<T, std::string>)
        record = record.writeString (stored);
    else
        record = record.writeDword (stored);
    if (! record.ok)
        set->reportStoreFailure (record, true);
}

template <typename E, typename T>
void XQVUserPrefs::Pref<E, T>::load (PrefType record, bool tryGlobal)
{
    const T stored = read (record);
    if (record.ok)
    {
        // A UI scale stored as 0 comes out of fromStored as defaultUIScale, which differs from 0
        // when converted back and is therefore written. An accepted value causes no write.
        value = fromStored (stored);
        // Only a value that the checks changed is written back.
        if (const T checked = toStored (value); checked != stored)
            write (checked);
        return;
    }
    if (record.storeFailed())
    {
        // The store cannot be used: the default holds and nothing is written over it.
        set->reportStoreFailure (record, false);
        value = getDefault();
        return;
    }

    // A product that never stored the advanced-pane preference takes the maker's global one.
    if (tryGlobal && id == Prefs::AlwaysOpenAdvPane && productScope)
    {
        PrefType global;
        global.valueName = getKey();
        global.keyPath = registryKeyPath ({});
        // Passing false keeps this from going round again. A global value that passes the checks
        // is not copied to the product's key, so the product reads the global one at each start
        // until setValue stores its own. If the global one is missing too, the default is written
        // under the product's key.
        load (global, false);
        return;
    }

    // The store works but gave no value. Because the default is stored at once, a later start
    // reads it back, and a default changed in the code does not reach users who already have an
    // entry.
    value = getDefault();
    write (toStored (value));
}

template <typename E, typename T>
void XQVUserPrefs::Pref<E, T>::setValue (E v)
{
    // v is not checked against the choices here; that happens in load, the next time the value is
    // read.
    value = v;
    write (toStored (v));
}

//==============================================================================
template <typename E>
std::string XQVUserPrefs::NamedPref<E>::getValueNameFor (int v) const
{
    for (const auto& c : choices)
        if (static_cast<int> (c.value) == v)
            return c.name;
    // A number that is not among the choices has an empty name.
    return {};
}

// Only listed choices come out of this: any other stored number becomes the fallback given to the
// constructor, so callers never see an enum value that has no name.
template <typename E>
E XQVUserPrefs::NamedPref<E>::fromStored (const int& stored) const
{
    for (const auto& c : choices)
        if (static_cast<int> (c.value) == stored)
            return c.value;
    return fallback;
}

XQVUserPrefs::AlwaysOpenAdvPanePref::AlwaysOpenAdvPanePref()
    : NamedPref ("AlwaysOpenAdvPane", "Always Open Advanced Pane", enabledDisabled<AlwaysOpenAdvPane>(), AlwaysOpenAdvPane::Disabled) {}

XQVUserPrefs::DarkModePref::DarkModePref()
    : NamedPref ("DarkMode", "Dark Mode", { { DarkMode::Off, "Off" }, { DarkMode::On, "On" }, { DarkMode::Auto, "Auto" } }, DarkMode::Auto) {}

XQVUserPrefs::MeteringPref::MeteringPref()
    : NamedPref ("Metering", "Enable Metering", enabledDisabled<Metering>(), Metering::Enabled) {}

XQVUserPrefs::DoubleClickKeyEntryPref::DoubleClickKeyEntryPref()
    : NamedPref ("DoubleClickKeyEntry", "Keyboard Focus",
                 { { DoubleClickKeyEntry::SingleClick, "Single-Click" }, { DoubleClickKeyEntry::DoubleClick, "Double-Click" } },
                 DoubleClickKeyEntry::SingleClick) {}

XQVUserPrefs::ScrollingPref::ScrollingPref()
    : NamedPref ("Scrolling", "Enable Scroll Input", enabledDisabled<Scrolling>(), Scrolling::Enabled) {}

XQVUserPrefs::TooltipsPref::TooltipsPref()
    : NamedPref ("Tooltips", "Enable Tooltips", enabledDisabled<Tooltips>(), Tooltips::Enabled) {}

XQVUserPrefs::HoverMarkersPref::HoverMarkersPref()
    : NamedPref ("HoverMarkers", "Enable Hover Markers", enabledDisabled<HoverMarkers>(), HoverMarkers::Enabled) {}

XQVUserPrefs::GranularityPref::GranularityPref()
    : NamedPref ("Granularity", "Control Granularity", { { Granularity::Standard, "Standard" }, { Granularity::Coarse, "Coarse" } },
                 Granularity::Standard) {}

XQVUserPrefs::GPUAccelerationPref::GPUAccelerationPref()
    : NamedPref ("GPUAcceleration", "GPU Acceleration", { { GPUAcceleration::Enabled, "Enabled" }, { GPUAcceleration::Reduced, "Reduced" } },
                 GPUAcceleration::Enabled) {}

// Takes the place of the fixed default, since this one depends on the machine: with nothing stored
// and no GPU support, load settles on Reduced and writes that.
XQVUserPrefs::GPUAcceleration XQVUserPrefs::GPUAccelerationPref::getDefault() const
{
    return settings().gpuSupported ? GPUAcceleration::Enabled : GPUAcceleration::Reduced;
}

//==============================================================================
std::string XQVUserPrefs::UIScalePref::getValueNameFor (int percent) const
{
    // Stays for a percentage without a name: 120 gives "Large (1.2x)", 130 gives "Custom (1.3x)".
    const char* name = "Custom";
    for (const auto& s : scaleNames)
        if (s.percent == percent)
            name = s.name;

    // The factor to one decimal, formed in single precision as the menus show it.
    const float tenths = std::round ((float) percent / 100.0f / 0.1f);
    const float factor = tenths * 0.1f;
    char text[64];
    std::snprintf (text, sizeof (text), "%s (%.1fx)", name, (double) factor);
    return text;
}

// Both limits are themselves accepted. A size between the named steps is kept as it is, not moved
// to the nearest one.
int XQVUserPrefs::UIScalePref::fromStored (const int& stored) const
{
    // A size the menus cannot make (0 would open a 100-pixel window) is not taken.
    return stored >= minimumUIScale && stored <= maximumUIScale ? stored : defaultUIScale;
}

//==============================================================================
std::string XQVUserPrefs::LanguagePref::getValueNameFor (int language) const
{
    return XQVLanguage::languageName (static_cast<XQVLanguage::Language> (language));
}

XQVLanguage::Language XQVUserPrefs::LanguagePref::fromStored (const std::string& stored) const
{
    // The language is stored by name, and only the languages this product lists are compared, by
    // exact match. One without a name is passed over, so an empty stored text cannot select it.
    for (const auto l : settings().languageDisplayOrder)
    {
        const auto language = static_cast<XQVLanguage::Language> (l);
        if (const auto name = XQVLanguage::languageName (language); ! name.empty() && name == stored)
            return language;
    }
    return getDefault();
}

//==============================================================================
XQVUserPrefs::Settings XQVUserPrefs::settingsFor (const XQVProduct& product)
{
    return { product.productNumber, product.languageDisplayOrder, isGpuAccelerationSupported() };
}

XQVUserPrefs::XQVUserPrefs (const XQVProduct& product) : XQVUserPrefs (settingsFor (product))
{
}

// settings is filled before the body runs, because init reads the product number from it. The
// advanced pane and the UI scale are kept per product, the other nine globally. A new preference
// needs its own init line here; without one it is neither loaded nor found by get.
XQVUserPrefs::XQVUserPrefs (Settings s) : settings (std::move (s))
{
    alwaysOpenAdvPane.init (PrefScope::product, Prefs::AlwaysOpenAdvPane, byId, *this);
    darkMode.init (PrefScope::global, Prefs::DarkMode, byId, *this);
    doubleClickKeyEntry.init (PrefScope::global, Prefs::DoubleClickKeyEntry, byId, *this);
    gpuAcceleration.init (PrefScope::global, Prefs::GPUAcceleration, byId, *this);
    language.init (PrefScope::global, Prefs::Language, byId, *this);
    metering.init (PrefScope::global, Prefs::Metering, byId, *this);
    scrolling.init (PrefScope::global, Prefs::Scrolling, byId, *this);
    tooltips.init (PrefScope::global, Prefs::Tooltips, byId, *this);
    uiScale.init (PrefScope::product, Prefs::UIScale, byId, *this);
    hoverMarkers.init (PrefScope::global, Prefs::HoverMarkers, byId, *this);
    granularity.init (PrefScope::global, Prefs::Granularity, byId, *this);
}

XQVUserPrefs::~XQVUserPrefs() = default;

// Returns the preference itself, not a copy, and throws for an id that no init call has
// registered.
XQVUserPrefs::PrefBase& XQVUserPrefs::get (Prefs prefId) const
{
    const auto found = byId.find (prefId);
    if (found == byId.end())
        throw std::out_of_range ("invalid map<K, T> key");
    return *found->second;
}

void XQVUserPrefs::reportStoreFailure (const PrefType& record, bool writing)
{
    // One flag serves reads and writes of the whole set, so a store that cannot be used gives one
    // log line instead of one for each of the eleven preferences. After a failed read, later write
    // failures are not logged.
    if (failureLogged)
        return;
    failureLogged = true;
    Logger::writeToLog (String ("XQVUserPrefs: the preferences could not be ") + (writing ? "written" : "read") + " ("
                        + String (PrefType::describeError (record.error)) + ", at " + String (record.keyPath) + "\\"
                        + String (record.valueName) + "); the defaults are used and nothing stored is changed");
}

// The template members are defined in this .cpp, so other translation units link against the
// instantiations listed here. A preference with a new enum needs a Pref line and, if it has named
// choices, a NamedPref line.
template struct XQVUserPrefs::Pref<XQVUserPrefs::AlwaysOpenAdvPane, int>;
template struct XQVUserPrefs::Pref<XQVUserPrefs::DarkMode, int>;
template struct XQVUserPrefs::Pref<XQVUserPrefs::Metering, int>;
template struct XQVUserPrefs::Pref<XQVUserPrefs::DoubleClickKeyEntry, int>;
template struct XQVUserPrefs::Pref<XQVUserPrefs::Scrolling, int>;
template struct XQVUserPrefs::Pref<XQVUserPrefs::Tooltips, int>;
template struct XQVUserPrefs::Pref<XQVUserPrefs::HoverMarkers, int>;
template struct XQVUserPrefs::Pref<XQVUserPrefs::Granularity, int>;
template struct XQVUserPrefs::Pref<XQVUserPrefs::GPUAcceleration, int>;
template struct XQVUserPrefs::NamedPref<XQVUserPrefs::AlwaysOpenAdvPane>;
template struct XQVUserPrefs::NamedPref<XQVUserPrefs::DarkMode>;
template struct XQVUserPrefs::NamedPref<XQVUserPrefs::Metering>;
template struct XQVUserPrefs::NamedPref<XQVUserPrefs::DoubleClickKeyEntry>;
template struct XQVUserPrefs::NamedPref<XQVUserPrefs::Scrolling>;
template struct XQVUserPrefs::NamedPref<XQVUserPrefs::Tooltips>;
template struct XQVUserPrefs::NamedPref<XQVUserPrefs::HoverMarkers>;
template struct XQVUserPrefs::NamedPref<XQVUserPrefs::Granularity>;
template struct XQVUserPrefs::NamedPref<XQVUserPrefs::GPUAcceleration>;
template struct XQVUserPrefs::Pref<int, int>;
template struct XQVUserPrefs::Pref<XQVLanguage::Language, std::string>;
}
