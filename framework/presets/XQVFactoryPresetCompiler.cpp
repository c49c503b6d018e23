#include "framework/presets/XQVFactoryPresetCompiler.h"

#include "framework/core/XQVProduct.h"
#include "framework/presets/XQVPresetDocument.h"
#include "framework/presets/XQVPresetFile.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

using nlohmann::json;

namespace
{
    [[noreturn]] void fail (const std::string& message)
    {
        throw std::runtime_error ("XQVFactoryPresetCompiler: " + message);
    }

    /** Dashed lower-case hexadecimal in groups of 8, 4, 4, 4 and 12, as the writers make them. */
    bool isUuid (const std::string& s)
    {
        if (s.size() != 36)
            return false;
        for (size_t i = 0; i < s.size(); ++i)
        {
            const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            const char c = s[i];
            if (dash ? c != '-' : ! ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
                return false;
        }
        return true;
    }

    void allowOnly (const json& object, std::initializer_list<const char*> members, const std::string& where)
    {
        if (! object.is_object())
            fail (where + " is not an object");
        for (const auto& [key, value] : object.items())
        {
            bool known = false;
            for (const char* m : members)
                known = known || key == m;
            if (! known)
                fail (where + " has an unknown member \"" + key + "\"");
        }
    }

    std::string textOr (const json& object, const char* member, const std::string& fallback, const std::string& where)
    {
        const auto found = object.find (member);
        if (found == object.end())
            return fallback;
        if (! found->is_string())
            fail (where + ": \"" + member + "\" is not text");
        return found->get<std::string>();
    }

    /** The shortest text that reads back as the value. */
    std::string format (float value)
    {
        char buffer[32];
        const auto end = std::to_chars (buffer, buffer + sizeof (buffer), value).ptr;
        return std::string (buffer, end);
    }

    class Compiler
    {
    public:
        explicit Compiler (const juce::XQVProduct& p) : product (p), n (p.numParameters())
        {
            for (unsigned i = 0; i < n; ++i)
                byIdentifier[product.definition (i).identifier] = i;
        }

        json compile (std::string_view source)
        {
            if (! isUuid (product.productGuid))
                fail ("the product's uuid (productGuid) \"" + product.productGuid + "\" is not a dashed lower-case uuid");

            json parsed = json::object();
            if (! source.empty())
            {
                try
                {
                    parsed = json::parse (source.begin(), source.end(), nullptr, true, true);
                }
                catch (const json::exception& e)
                {
                    fail (std::string ("the source is not JSON: ") + e.what());
                }
            }
            allowOnly (parsed, { "defaultNote", "sections" }, "the source");

            auto defaults = defaultValues();
            claim (XQVFactoryPresetCompiler::defaultPresetName, product.productGuid);
            const auto defaultPreset = XQVPresetDocument::makePresetObject (
                XQVFactoryPresetCompiler::defaultPresetName, textOr (parsed, "defaultNote", "", "the source"), "",
                product.productGuid, defaults);

            auto sections = json::array();
            const auto list = parsed.find ("sections");
            if (list != parsed.end() && ! list->is_array())
                fail ("\"sections\" is not a list");

            std::set<std::string> titles;
            if (list != parsed.end())
            {
                for (const auto& s : *list)
                {
                    allowOnly (s, { "section", "about", "presets" }, "a section");
                    const auto title = textOr (s, "section", "", "a section");
                    if (title.empty())
                        fail ("a section has no title");
                    if (! titles.insert (title).second)
                        fail ("two sections are titled \"" + title + "\"");

                    auto presets = json::array();
                    if (sections.empty())
                        presets.push_back (defaultPreset);
                    if (const auto p = s.find ("presets"); p != s.end())
                    {
                        if (! p->is_array())
                            fail ("the presets of \"" + title + "\" are not a list");
                        for (const auto& preset : *p)
                            presets.push_back (compilePreset (preset));
                    }
                    if (presets.empty())
                        fail ("section \"" + title + "\" has no presets");
                    sections.push_back ({ { "section", title }, { "about", textOr (s, "about", "", title) }, { "presets", presets } });
                }
            }
            if (sections.empty())
                sections.push_back ({ { "section", XQVFactoryPresetCompiler::defaultSectionTitle }, { "about", "" },
                                      { "presets", json::array ({ defaultPreset }) } });

            json document = json::object();
            document[product.pluginCode] = { { "favorite", product.productGuid }, { "sections", sections } };
            return document;
        }

    private:
        std::vector<float> defaultValues() const
        {
            std::vector<float> values (n);
            for (unsigned i = 0; i < n; ++i)
                values[i] = product.parameterDefault (i);

            // The reader makes linked parameters follow their source: defaults that did
            // not would not read back as the table.
            auto linked = values;
            applyLinks (linked, {}, "Default");
            for (unsigned i = 0; i < n; ++i)
                if (linked[i] != values[i])
                    fail (std::string ("the table default of ") + product.definition (i).identifier
                          + " disagrees with its link; the product's table needs mending");
            return values;
        }

        json compilePreset (const json& preset)
        {
            allowOnly (preset, { "name", "uuid", "note", "values" }, "a preset");
            const auto name = textOr (preset, "name", "", "a preset");
            if (name.empty())
                fail ("a preset has no name");
            const auto where = "preset \"" + name + "\"";
            const auto uuid = textOr (preset, "uuid", "", where);
            if (! isUuid (uuid))
                fail (where + ": \"" + uuid + "\" is not a dashed lower-case uuid");
            claim (name, uuid);

            auto values = defaultValues();
            std::vector<bool> given (n, false);
            const auto found = preset.find ("values");
            if (found != preset.end())
            {
                if (! found->is_object())
                    fail (where + ": \"values\" is not an object");
                for (const auto& [identifier, value] : found->items())
                {
                    const auto index = byIdentifier.find (identifier);
                    if (index == byIdentifier.end())
                        fail (where + ": there is no parameter \"" + identifier + "\"");
                    const auto i = index->second;
                    values[i] = plainValue (i, value, where);
                    given[i] = true;
                }
            }
            applyLinks (values, given, where);

            return XQVPresetDocument::makePresetObject (name, textOr (preset, "note", "", where), "", uuid, values);
        }

        float plainValue (unsigned i, const json& value, const std::string& where) const
        {
            const auto& d = product.definition (i);
            const auto what = where + ": " + d.identifier;
            float plain = 0.0f;
            if (value.is_number())
            {
                const auto v = value.get<double>();
                if (! std::isfinite (v) || std::abs (v) > 1.0e30)
                    fail (what + " is not a usable number");
                plain = (float) v;
            }
            else if (value.is_string())
            {
                const auto label = value.get<std::string>();
                std::string known;
                bool matched = false;
                for (size_t k = 0; k < d.valueLabels.size(); ++k)
                {
                    known += (k > 0 ? ", " : "") + std::string (d.valueLabels[k]);
                    if (! matched && label == d.valueLabels[k])
                    {
                        plain = (float) k;
                        matched = true;
                    }
                }
                if (! matched)
                    fail (what + ": \"" + label + "\" is none of its labels (" + (known.empty() ? "it has none" : known) + ")");
            }
            else
            {
                fail (what + " must be a number or one of its labels");
            }

            const auto lo = std::min (product.parameterMinimum (i), product.parameterMaximum (i));
            const auto hi = std::max (product.parameterMinimum (i), product.parameterMaximum (i));
            if (! (plain >= lo && plain <= hi))
                fail (what + " = " + format (plain) + " is outside " + format (lo) + " to " + format (hi));
            const auto onGrid = product.roundToStep (i, plain, 0);
            if (onGrid != plain)
                fail (what + " = " + format (plain) + " is not on its step grid (the nearest value is " + format (onGrid) + ")");
            return plain;
        }

        void applyLinks (std::vector<float>& values, const std::vector<bool>& given, const std::string& where) const
        {
            for (unsigned i = 0; i < n; ++i)
            {
                const auto& d = product.definition (i);
                if (! d.isLinkFollower || d.linkSource < 0 || d.linkToggle < 0 || (unsigned) d.linkSource >= n
                    || (unsigned) d.linkToggle >= n)
                    continue;
                const auto s = (unsigned) d.linkSource, t = (unsigned) d.linkToggle;
                if (product.toNormalised (t, values[t]) != 1.0f)
                    continue;

                const auto source = product.toNormalised (s, values[s]);
                const auto plain = product.roundToStep (i, product.fromNormalised (i, d.linkMode == 1 ? 1.0f - source : source), 0);
                if (i < given.size() && given[i] && plain != values[i])
                    fail (where + ": " + d.identifier + " follows " + product.definition (s).identifier + " while "
                          + product.definition (t).identifier + " is on (it would read as " + format (plain)
                          + "): leave it out or switch the link off");
                values[i] = plain;
            }
        }

        void claim (const std::string& name, const std::string& uuid)
        {
            if (! names.insert (name).second)
                fail ("two presets are named \"" + name + "\"");
            if (! uuids.insert (uuid).second)
                fail ("preset \"" + name + "\" has the uuid of another preset");
        }

        const juce::XQVProduct& product;
        const unsigned n;
        std::map<std::string, unsigned> byIdentifier;
        std::set<std::string> names, uuids;
    };
}

json XQVFactoryPresetCompiler::compile (const juce::XQVProduct& product, std::string_view source)
{
    return Compiler (product).compile (source);
}

std::string XQVFactoryPresetCompiler::compileToText (const juce::XQVProduct& product, std::string_view source)
{
    return XQVPresetFile::toWritingForm (compile (product, source));
}
