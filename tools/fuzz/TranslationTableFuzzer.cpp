// Feeds arbitrary bytes as an installed translation table: gzip, JSON, then the merge
// into a drawing description. An input whose first byte is odd is read as the file's
// bytes (the decompressor's side); otherwise the rest is compressed first, so the
// mutations reach the JSON and the merge. Whatever it holds, the English artwork must stay as it
// was, and every group the merge took must read in both themes without an error.

#include "framework/drawing/XQDrawingGroup.h"
#include "framework/editor/XQVLanguage.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <set>
#include <string>

namespace
{
    using json = nlohmann::json;

    json baseDocument()
    {
        const json element = { { "default", { { "fill", { "f", 4278190080u } } } },
                               { "bounds", { 0, 0, 4, 4 } },
                               { "sk_pts", { { 0, 0 }, { 4, 0 }, { 4, 4 } } },
                               { "sk_verbs", { 0, 1, 1, 5 } } };
        const json group = json::array ({ element });
        return { { "bg", group },
                 { "clump-labels", { { "en", group } } },
                 { "param-labels", { { "1", { { "en", group } } } } },
                 { "param-string-translations", { { "2", { { "0", { { "en", group } } } } } } },
                 { "hud-controls", json::object() } };
    }

    void readAll (const json& node, int levels)
    {
        static const std::set<int> none;
        if (! node.is_object())
            __builtin_trap();
        for (const auto& [key, value] : node.items())
        {
            if (levels > 0)
                readAll (value, levels - 1);
            else
                for (const char* theme : { "default", "dark" })
                    juce::readDrawingGroup (value, theme, none); // throws only for a group the merge should have refused
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const json base = baseDocument();
    if (size == 0)
        return 0;
    json table;
    if ((data[0] & 1) != 0)
    {
        table = juce::parseGzipJson (data + 1, size - 1, std::size_t (1) << 20);
    }
    else
    {
        juce::MemoryOutputStream out;
        {
            juce::GZIPCompressorOutputStream z (out, 1, 31);
            z.write (data + 1, size - 1);
        }
        table = juce::parseGzipJson (out.getData(), out.getDataSize(), std::size_t (1) << 20);
    }
    if (! table.is_object())
        return 0;

    json document = base;
    XQVLanguage::mergeTranslations (document, table);

    if (document["bg"] != base["bg"] || document["clump-labels"]["en"] != base["clump-labels"]["en"]
        || document["param-labels"]["1"]["en"] != base["param-labels"]["1"]["en"])
        __builtin_trap();

    try
    {
        readAll (document["clump-labels"], 0);
        if (document.contains ("clump-labels-adv"))
            readAll (document["clump-labels-adv"], 0);
        readAll (document["param-labels"], 1);
        readAll (document["param-string-translations"], 2);
        readAll (document["hud-controls"], 2);
    }
    catch (const std::exception&)
    {
        __builtin_trap();
    }
    return 0;
}
