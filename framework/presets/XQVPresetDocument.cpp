/*
 * Turns a parsed preset file into sections and presets, and edits such a document in memory.
 * Reading walks the product's member section by section and appends to the caller's lists; an
 * error ends it, but the sections completed before stay. Among the editing functions, those that
 * put, append or set the favourite make the structure they miss, while those that rename, remove
 * or move change nothing when it is not there. The disk is not touched here: the caller writes the
 * document back, and the bool some functions return tells whether there is a change to write.
 */
#include "framework/presets/XQVPresetDocument.h"

#include "framework/core/XQVProduct.h"
#include "framework/presets/XQVPresetFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cmath>

using nlohmann::json;

namespace
{
    using Error = XQVPresetDocument::Error;

    /** The library's iteration: null has no elements, an array its elements, an object
        its member values in name order, and any other value is its own single element. */
    template <typename Function>
    void forEachElement (const json& value, Function&& f)
    {
        if (value.is_null())
            return;
        if (value.is_array() || value.is_object())
        {
            for (const auto& element : value)
                f (element);
            return;
        }
        f (value);
    }

    // get_ref throws when the value is not a string, so the callers test is_string first and can
    // name the faulty member in their own error.
    juce::String text (const json& value)
    {
        const auto& s = value.get_ref<const std::string&>();
        return juce::String::fromUTF8 (s.data(), (int) s.size());
    }

    // Absence and a wrong type are both refused with an Error, which ends the reading of the file.
    // An empty string passes.
    juce::String requiredText (const json& object, const char* member, const char* what)
    {
        const auto found = object.find (member);
        if (found == object.end())
            throw Error (std::string (what) + " has no \"" + member + "\"");
        if (! found->is_string())
            throw Error (std::string (what) + "'s \"" + member + "\" is not text");
        return text (*found);
    }

    /** A channel count as the library converts it: a number truncated towards zero (held
        to the range of int), true and false as 1 and 0. */
    int channelCount (const json& value)
    {
        // The library does not count true and false as numbers, so they have to be handled before
        // the number test.
        if (value.is_boolean())
            return value.get<bool>() ? 1 : 0;
        if (! value.is_number())
            throw Error ("a channel count is neither a number nor true or false");
        const auto d = value.get<double>();
        // Converting a double outside the range of int is undefined, hence the two limits. The
        // negated comparison also catches NaN, which compares false with everything. So 2.9 gives
        // 2, -0.5 gives 0 and 1e12 gives INT_MAX.
        if (! (d > (double) INT_MIN))
            return INT_MIN;
        if (d >= (double) INT_MAX)
            return INT_MAX;
        return (int) d;
    }

    /** The channel filter: whether the preset's "channels" let it load with (in, out). */
    bool channelsAllow (const json& preset, int inputChannels, int outputChannels)
    {
        const auto channels = preset.find ("channels");
        if (channels == preset.end() || channels->is_null())
            return true;

        // Elements that are not pairs do not restrict anything. With [[1,1],[2,2]] a 2 in, 2 out
        // layout matches and 1 in, 2 out is refused; a bare [2,2] has two numbers as its elements,
        // no pair among them, and so allows every layout.
        bool anyPair = false, match = false;
        forEachElement (*channels, [&] (const json& element)
        {
            if (element.is_array() && element.size() == 2)
            {
                anyPair = true;
                // The second count is converted only when the first one matches. A match does not
                // end the loop, so a later malformed element still throws.
                if (channelCount (element[0]) == inputChannels && channelCount (element[1]) == outputChannels)
                    match = true;
            }
            else if (element.is_object() && element.size() == 2)
            {
                throw Error ("a channel configuration is an object, not a pair");
            }
        });
        return ! anyPair || match;
    }

    // Returns one normalised value per parameter, in index order. An entry that stays unset means
    // the preset does not set that parameter.
    std::vector<CVNChecked<float>> readValues (const json& preset, const juce::XQVProduct& product)
    {
        const auto n = product.numParameters();
        std::vector<CVNChecked<float>> values (n);

        const auto found = preset.find ("values");
        if (found != preset.end() && found->is_object())
        {
            for (unsigned i = 0; i < n; ++i)
            {
                // Values are keyed by the parameter index in decimal, as makePresetObject writes
                // them. A missing key, text, null or a boolean leaves the parameter unset instead
                // of failing the preset.
                const auto v = found->find (std::to_string (i));
                if (v == found->end() || ! v->is_number())
                    continue;
                // A number outside the range is held to it first (in double precision,
                // before it could overflow a float): the conversions are defined only
                // there. What still gives no finite normalised value sets nothing.
                const auto d = v->get<double>();
                if (! std::isfinite (d))
                    continue;
                // std::clamp needs its lower bound first, so min and max put the ends in order
                // even if a parameter declares them reversed. With a range of 0 to 10, a stored 12
                // becomes 10.
                const auto a = (double) product.parameterMinimum (i), b = (double) product.parameterMaximum (i);
                const auto plain = (float) std::clamp (d, std::min (a, b), std::max (a, b));
                const auto normalised = product.toNormalised (i, plain);
                if (std::isfinite (normalised))
                    values[i] = normalised;
            }
        }

        // While a link switch is on, its followers take their source's value (inverted
        // where the link says so), whatever the file gives for them.
        for (unsigned i = 0; i < n; ++i)
        {
            const auto& d = product.definition (i);
            // The signs are tested before the casts, because a negative index cast to unsigned
            // would become a huge one.
            if (! d.isLinkFollower || d.linkSource < 0 || d.linkToggle < 0
                || (unsigned) d.linkSource >= n || (unsigned) d.linkToggle >= n)
                continue;
            // The values are normalised by now, so a switch counts as on at exactly 1. If the
            // switch or the source is unset, the follower keeps what the file gave it. With
            // linkMode 1 a source of 0.25 gives 0.75. Followers are handled in index order, so one
            // whose source is a follower with a lower index sees the value already linked.
            const auto& linkSwitch = values[(size_t) d.linkToggle];
            const auto& source = values[(size_t) d.linkSource];
            if (linkSwitch.isValid() && *linkSwitch == 1.0f && source.isValid())
                values[i] = d.linkMode == 1 ? 1.0f - *source : *source;
        }
        return values;
    }

    // The lookup for edits that must not create anything. The pointer leads into the document
    // itself, so writing through it changes the document.
    json* findMember (json& document, const std::string& code)
    {
        if (! document.is_object())
            return nullptr;
        const auto found = document.find (code);
        return found != document.end() && found->is_object() ? &*found : nullptr;
    }

    /** The plug-in member to write into, made where missing. */
    json& memberForWriting (json& document, const std::string& code)
    {
        // A null document or member counts as not yet made and becomes an object. Anything else of
        // the wrong type throws, so that existing content is not replaced.
        if (document.is_null())
            document = json::object();
        if (! document.is_object())
            throw Error ("the file does not hold a JSON object");
        auto found = document.find (code);
        if (found == document.end())
            return document[code] = json::object();
        if (found->is_null())
            *found = json::object();
        if (! found->is_object())
            throw Error ("its \"" + code + "\" member is not an object");
        return *found;
    }

    // Malformed entries simply do not match, which lets the editing functions pass over them. A
    // preset without a uuid does not match an empty one either.
    bool hasUuid (const json& preset, const std::string& uuid)
    {
        if (! preset.is_object())
            return false;
        const auto found = preset.find ("uuid");
        return found != preset.end() && found->is_string() && found->get_ref<const std::string&>() == uuid;
    }

    /** Calls f with each section's "presets" list that is an array. */
    template <typename Function>
    void forEachPresetList (json& member, Function&& f)
    {
        // f returns true to stop the walk and false to go on to the next section. Sections or
        // lists of the wrong type are skipped, not reported.
        const auto sections = member.find ("sections");
        if (sections == member.end() || ! (sections->is_array() || sections->is_object()))
            return;
        for (auto& section : *sections)
        {
            if (! section.is_object())
                continue;
            const auto list = section.find ("presets");
            if (list != section.end() && list->is_array())
                if (f (*list))
                    return;
        }
    }

    // Gives the first match in file order. The pointer is into a list, so it must be used before
    // that list is added to or erased from.
    json* findPresetObject (json& member, const std::string& uuid)
    {
        json* result = nullptr;
        forEachPresetList (member, [&] (json& list)
        {
            for (auto& preset : list)
            {
                if (hasUuid (preset, uuid))
                {
                    result = &preset;
                    return true;
                }
            }
            return false;
        });
        return result;
    }

    json& firstSectionPresets (json& member)
    {
        // operator[] inserts a null where the member is missing, and the null test then turns it
        // into a list. The same is done for "presets" below.
        auto& sections = member["sections"];
        if (sections.is_null())
            sections = json::array();
        if (! sections.is_array())
            throw Error ("its \"sections\" are not a list");
        // The section is added before the reference to sections[0] is taken, since adding could
        // move the elements. The library reads a braced list of pairs that begin with text as one
        // object.
        if (sections.empty())
            sections.push_back ({ { "section", XQVPresetDocument::userSectionTitle },
                                  { "about", XQVPresetDocument::userSectionAbout },
                                  { "presets", json::array() } });
        auto& first = sections[0];
        if (! first.is_object())
            throw Error ("its first section is not an object");
        auto& list = first["presets"];
        if (list.is_null())
            list = json::array();
        if (! list.is_array())
            throw Error ("the presets of its first section are not a list");
        return list;
    }

    std::string toStd (const juce::String& s) { return s.toStdString(); }
}

XQVPresetDocument::Reading XQVPresetDocument::read (const json& document, const juce::XQVProduct& product, int kind,
                                                    int inputChannels, int outputChannels,
                                                    std::vector<Section>& sections, std::vector<Preset>& presets)
{
    Reading reading;
    if (! document.is_object())
        return reading;
    const auto member = document.find (product.pluginCode);
    if (member == document.end() || ! member->is_object())
        return reading;

    const auto& p = *member;
    // The lists may already hold another file's presets, so start marks where this reading begins.
    // Each section moves it forward, and an error cuts the presets back to it.
    size_t start = presets.size();
    try
    {
        // For the library null and an empty list or object are empty, and they count as no
        // favourite. Another value that is not text throws before any section is read.
        if (const auto favourite = p.find ("favorite"); favourite != p.end() && ! favourite->empty())
        {
            if (! favourite->is_string())
                throw Error ("the \"favorite\" is not text");
            reading.favourite = text (*favourite);
        }

        const auto list = p.find ("sections");
        if (list == p.end())
            return reading;

        forEachElement (*list, [&] (const json& section)
        {
            start = presets.size();
            if (! section.is_object())
                throw Error ("a section is not an object");
            const auto title = requiredText (section, "section", "a section");

            if (const auto entries = section.find ("presets"); entries != section.end())
            {
                forEachElement (*entries, [&] (const json& e)
                {
                    if (! e.is_object())
                        throw Error ("a preset in \"" + toStd (title) + "\" is not an object");

                    Preset preset;
                    preset.name = requiredText (e, "name", "a preset");
                    if (const auto note = e.find ("note"); note != e.end() && ! note->is_null())
                    {
                        if (! note->is_string())
                            throw Error ("the note of \"" + toStd (preset.name) + "\" is not text");
                        preset.note = text (*note);
                    }
                    if (const auto uuid = e.find ("uuid"); uuid != e.end())
                    {
                        if (! uuid->is_string())
                            throw Error ("the uuid of \"" + toStd (preset.name) + "\" is not text");
                        preset.uuid = text (*uuid);
                    }
                    // The name, note and uuid are checked before this, so a preset the channel
                    // layout excludes can still end the reading if it is malformed.
                    if (! channelsAllow (e, inputChannels, outputChannels))
                        return;

                    preset.values = readValues (e, product);
                    // The section's record is added after its presets, so the present size is the
                    // index it will get.
                    preset.section = (unsigned) sections.size();
                    preset.kind = kind;
                    presets.push_back (std::move (preset));
                });
            }

            // A section whose presets were all filtered out gets no record, which keeps the
            // indices above right. With 5 presets listed before and 3 from this section,
            // firstPreset is 5, numPresets 3 and endPreset 8, one past the last.
            if (presets.size() > start)
            {
                Section s;
                s.name = title;
                s.firstPreset = (unsigned) start;
                s.numPresets = (unsigned) (presets.size() - start);
                s.endPreset = s.firstPreset + s.numPresets;
                s.kind = kind;
                sections.push_back (s);
            }
        });
    }
    catch (const std::exception& e)
    {
        // The section being read has no record yet: its presets go with it.
        presets.resize (start);
        reading.problem = XQVPresetFile::safeText (e.what());
    }
    return reading;
}

bool XQVPresetDocument::needsMigration (const json& document, const juce::XQVProduct& product)
{
    return document.is_object() && document.contains (product.productNumber) && ! document.contains (product.pluginCode);
}

void XQVPresetDocument::migrate (json& document, const juce::XQVProduct& product)
{
    // The data is copied and the member under the product number stays. Afterwards needsMigration
    // is false, so a second call changes nothing.
    if (needsMigration (document, product))
        document[product.pluginCode] = document[product.productNumber];
}

// Stores plain values, which readValues normalises when the preset is read again. No "channels"
// member is written, so the preset loads with any channel layout.
json XQVPresetDocument::makePresetObject (const juce::String& name, const juce::String& note, const juce::String& url,
                                          const juce::String& uuid, const std::vector<float>& plainValues)
{
    auto values = json::object();
    for (size_t i = 0; i < plainValues.size(); ++i)
        values[std::to_string (i)] = (double) plainValues[i];

    return { { "name", toStd (name) }, { "note", toStd (note) }, { "url", toStd (url) },
             { "uuid", toStd (uuid) }, { "values", std::move (values) } };
}

void XQVPresetDocument::putPreset (json& document, const std::string& code, const json& preset)
{
    auto& member = memberForWriting (document, code);
    const auto uuid = preset.value ("uuid", std::string());
    // The found object is replaced whole and keeps its place in its section. Members the new one
    // lacks, such as "channels", are lost.
    if (auto* existing = findPresetObject (member, uuid))
    {
        *existing = preset;
        return;
    }
    firstSectionPresets (member).push_back (preset);
}

// Does not look for the uuid in the document, so the caller must pass a fresh one; later lookups
// would find the earlier preset first.
void XQVPresetDocument::appendPreset (json& document, const std::string& code, const json& preset)
{
    firstSectionPresets (memberForWriting (document, code)).push_back (preset);
}

// Changes two members and leaves the values, url and uuid as they were. False means there was no
// such preset and the document is unchanged.
bool XQVPresetDocument::renamePreset (json& document, const std::string& code, const std::string& uuid,
                                      const std::string& name, const std::string& note)
{
    auto* member = findMember (document, code);
    auto* preset = member != nullptr ? findPresetObject (*member, uuid) : nullptr;
    if (preset == nullptr)
        return false;
    (*preset)["name"] = name;
    (*preset)["note"] = note;
    return true;
}

bool XQVPresetDocument::removePreset (json& document, const std::string& code, const std::string& uuid)
{
    auto* member = findMember (document, code);
    if (member == nullptr)
        return false;

    bool removed = false;
    forEachPresetList (*member, [&] (json& list)
    {
        // Runs backwards, because erasing an element shifts those after it and a forward loop
        // would skip the next one.
        for (size_t i = list.size(); i-- > 0;)
        {
            if (hasUuid (list[i], uuid))
            {
                list.erase (i);
                removed = true;
            }
        }
        // Going on through the remaining sections removes duplicates of the uuid there too.
        return false;
    });
    return removed;
}

bool XQVPresetDocument::movePreset (json& document, const std::string& code, const std::string& uuid, size_t position)
{
    auto* member = findMember (document, code);
    if (member == nullptr)
        return false;

    bool moved = false;
    forEachPresetList (*member, [&] (json& list)
    {
        for (size_t i = 0; i < list.size(); ++i)
        {
            if (hasUuid (list[i], uuid))
            {
                auto copy = list[i];
                list.erase (i);
                // The position counts in the list without the preset. Moving A in [A,B,C] to 1
                // leaves [B,C] and gives [B,A,C]; position 9 is held to 2, the end.
                const auto at = std::min (position, list.size());
                list.insert (list.begin() + (std::ptrdiff_t) at, std::move (copy));
                // Landing on the old index restores the same order, which is not a move to write
                // back.
                moved = moved || at != i;
                break;
            }
        }
        return false;
    });
    return moved;
}

bool XQVPresetDocument::movePresetBefore (json& document, const std::string& code, const std::string& uuid,
                                          const std::string& beforeUuid)
{
    auto* member = findMember (document, code);
    // Once taken out, the preset could not be found as its own target and would go to the end, so
    // this case is left alone.
    if (member == nullptr || uuid == beforeUuid)
        return false;

    bool moved = false;
    forEachPresetList (*member, [&] (json& list)
    {
        for (size_t i = 0; i < list.size(); ++i)
        {
            if (! hasUuid (list[i], uuid))
                continue;

            auto copy = list[i];
            list.erase (i);
            // The target is looked for after the erase, so its index is where to insert. Moving A
            // before C in [A,B,C,D] leaves [B,C,D], finds C at 1 and gives [B,A,C,D]. Without a
            // target in this list the preset goes to the end.
            size_t at = list.size();
            if (! beforeUuid.empty())
                for (size_t k = 0; k < list.size(); ++k)
                    if (hasUuid (list[k], beforeUuid))
                    {
                        at = k;
                        break;
                    }
            list.insert (list.begin() + (std::ptrdiff_t) at, std::move (copy));
            moved = at != i;
            // Stops at the first section that has the preset, unlike movePreset, which goes on
            // through the others.
            return true;
        }
        return false;
    });
    return moved;
}

void XQVPresetDocument::setFavourite (json& document, const std::string& code, const std::string& uuid)
{
    // Replaces any earlier favourite. Whether a preset has this uuid is not checked.
    memberForWriting (document, code)["favorite"] = uuid;
}
