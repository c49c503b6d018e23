/*
 * Builds preset documents from the inside out: values go into a preset, presets into a section and
 * sections into a file under the product code.
 */
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

/** Short builders of preset-file documents for the tests. */
namespace presettest::js
{
using nlohmann::json;

// Keys are list positions as text, so { 1, 3 } gives "0": 1 and "1": 3; a shorter list leaves the
// later parameters unset.
inline json values (const std::vector<float>& plain)
{
    json v = json::object();
    for (size_t i = 0; i < plain.size(); ++i)
        v[std::to_string (i)] = plain[i];
    return v;
}

inline json preset (const std::string& name, const std::string& uuid, const std::vector<float>& plain)
{
    return { { "name", name }, { "note", "" }, { "url", "" }, { "uuid", uuid }, { "values", values (plain) } };
}

inline json section (const std::string& title, json presets)
{
    return { { "section", title }, { "presets", std::move (presets) } };
}

inline json file (const std::string& code, json sections, std::optional<std::string> favourite = std::nullopt)
{
    json member = { { "sections", std::move (sections) } };
    if (favourite)
        member["favorite"] = *favourite;
    return { { code, std::move (member) } };
}
} // namespace presettest::js
