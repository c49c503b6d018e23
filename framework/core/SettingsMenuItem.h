#pragma once

#include <cmath>
#include <cstdint>
#include <utility>

/** One entry of the editor's settings menu that a product adds: its text and the menu
    action it runs with its argument. The menu's result id pairs the two (see
    settingsMenuResultId). */
struct SettingsMenuItem
{
    const char* text = "";
    int32_t action = 0;
    int32_t argument = 0;
};

/** The settings menu's result id of an action and its argument: the Cantor pairing
    (action + argument) × (action + argument + 1) / 2 + argument. Both non-negative. */
constexpr int32_t settingsMenuResultId (int32_t action, int32_t argument) noexcept
{
    const auto k = action + argument;
    return k * (k + 1) / 2 + argument;
}

/** The (action, argument) a result id pairs; the inverse of settingsMenuResultId for
    ids 0 and up. */
inline std::pair<int32_t, int32_t> decodeSettingsMenuResultId (int32_t id) noexcept
{
    if (id < 0)
        return { -1, -1 };
    const auto n = (int64_t) id;
    auto k = (int64_t) std::floor ((std::sqrt (8.0 * (double) n + 1.0) - 1.0) / 2.0);
    // Guards the square root's rounding.
    while (k * (k + 1) / 2 > n)
        --k;
    while ((k + 1) * (k + 2) / 2 <= n)
        ++k;
    const auto argument = n - k * (k + 1) / 2;
    return { (int32_t) (k - argument), (int32_t) argument };
}

/** The menu actions products may give; the framework's own take the other numbers. */
enum SettingsMenuAction : int32_t
{
    /** Pulses the product's meter-reset parameter to 1 and back to 0. */
    settingsMenuResetMeters = 4
};
