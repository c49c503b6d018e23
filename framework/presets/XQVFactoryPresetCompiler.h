#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

namespace juce
{
struct XQVProduct;
}

/** Makes a product's factory preset file from a readable source, over the product's own
    tables: the build runs it (tools/presets) for every product, so the installed file
    always matches the parameters the plug-in has.

    The source is JSON, comments allowed:

        { "defaultNote": "…",                        // optional
          "sections": [ { "section": "Title", "about": "…",
                          "presets": [ { "name": "…", "uuid": "…", "note": "…",
                                         "values": { "ATime": 750, "PingPong": "A+B" } } ] } ] }

    Values are plain, by parameter identifier: a number on the parameter's fine grid within
    its range, or one of its value labels. A parameter left out takes its table default;
    while a link switch is on, its followers are filled from their source, and giving
    them a different value is an error. The file starts with "Default" (every table
    default, the product's uuid, the member's "favorite") as the first preset of the first
    section; without a source it holds that alone, in a section "Factory".

    Build time only; throws std::runtime_error "XQVFactoryPresetCompiler: …" naming the
    preset and parameter at fault. */
class XQVFactoryPresetCompiler
{
public:
    static nlohmann::json compile (const juce::XQVProduct& product, std::string_view source);

    /** compile, printed in the preset files' writing form. */
    static std::string compileToText (const juce::XQVProduct& product, std::string_view source);

    static constexpr const char* defaultPresetName = "Default";
    static constexpr const char* defaultSectionTitle = "Factory";
};
