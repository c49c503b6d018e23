/*
 * Turns gzip data into JSON, maps languages to names and codes, and adds translated artwork to a
 * drawing description. A lookup in a language other than English passes through
 * ensureTranslationTable, which runs loadTranslationTable once per holder. That reads the file
 * under a size cap, parses it and hands it to mergeTranslations, which walks the permitted groups
 * down to their language keys. The work is done on a copy of the document that is stored only when
 * something was merged, so a failure at any step leaves the holder's document as it was.
 */
#include "framework/editor/XQVLanguage.h"

#include "framework/drawing/XQDrawingGroup.h"
#include "framework/drawing/XQDrawingJSON.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cctype>
#include <fstream>
#include <iterator>

namespace juce
{
nlohmann::json parseGzipJson (const void* data, std::size_t size, std::size_t maxDecompressedBytes)
{
    // Null is the one failure value here, so callers need only test the type of the result.
    if (data == nullptr || size == 0)
        return nullptr;

    // The stream reads the caller's bytes in place; nothing else refers to them.
    MemoryInputStream compressed (data, size, false);
    GZIPDecompressorInputStream gzip (&compressed, false, GZIPDecompressorInputStream::gzipFormat);

    std::string text;
    constexpr int chunk = 32768;
    for (;;)
    {
        const auto had = text.size();
        // Tested before each growth, so the text can pass the limit by at most one chunk before
        // the data is refused, however far it would inflate.
        if (had > maxDecompressedBytes)
            return nullptr;
        text.resize (had + (size_t) chunk);
        const int got = gzip.read (text.data() + had, chunk);
        // Cuts off the part of the chunk that was not filled; a negative result counts as zero
        // bytes.
        text.resize (had + (size_t) std::max (got, 0));
        if (got <= 0)
            break;
    }
    if (text.size() > maxDecompressedBytes)
        return nullptr;

    const auto byte = [&text] (size_t i) { return (uint8_t) text[i]; };
    // Either UTF-16 byte order is converted to UTF-8 here, since the parser takes UTF-8. The
    // three-byte UTF-8 mark is just cut off.
    if (text.size() >= 2 && ((byte (0) == 0xff && byte (1) == 0xfe) || (byte (0) == 0xfe && byte (1) == 0xff)))
        text = String::createStringFromData (text.data(), (int) text.size()).toStdString();
    else if (text.size() >= 3 && byte (0) == 0xef && byte (1) == 0xbb && byte (2) == 0xbf)
        text.erase (0, 3);

    try
    {
        return nlohmann::json::parse (text, nullptr, true, false);
    }
    catch (const nlohmann::json::exception&)
    {
        return nullptr;
    }
}
}

namespace XQVLanguage
{
namespace
{
    struct Row
    {
        const char* name;
        const char* native;
        const char* code;
    };

    // Indexed by the value of Language, so the rows must stay in the order of the enum: row 8 is
    // ChineseSimplified. The French literal is split because "\xa7a" would otherwise be read as
    // one longer hex escape.
    constexpr std::array<Row, numLanguages> rows { {
        { "English", "English", "en" },
        { "Korean", "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4", "ko" },
        { "Japanese", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "ja" },
        { "Portuguese", "Portugu\xc3\xaas", "pt" },
        { "French", "Fran\xc3\xa7" "ais", "fr" },
        { "Italian", "Italiano", "it" },
        { "Spanish", "Espa\xc3\xb1ol", "es" },
        { "Arabic", "\xd8\xa7\xd9\x84\xd8\xb9\xd9\x8e\xd8\xb1\xd9\x8e\xd8\xa8\xd9\x90\xd9\x8a\xd9\x91\xd9\x8e\xd8\xa9", "ar" },
        { "ChineseSimplified", "\xe7\xae\x80\xe4\xbd\x93\xe4\xb8\xad\xe6\x96\x87", "zh-Hans" },
        { "ChineseTraditional", "\xe7\xb9\x81\xe9\xab\x94\xe4\xb8\xad\xe6\x96\x87", "zh-Hant" },
        { "Asemic", "Asemic", "zxx" },
        { "Hebrew", "\xd7\xa2\xd6\xb4\xd7\x91\xd6\xb0\xd7\xa8\xd6\xb4\xd7\x99\xd7\xaa", "he" },
        { "None", "None", "none" },
    } };

    const Row* rowOf (Language language)
    {
        const auto i = (int) language;
        // A Language may be cast from any stored integer, so the range is checked before indexing;
        // the name and code functions turn null into an empty string.
        return i >= 0 && i < numLanguages ? &rows[(size_t) i] : nullptr;
    }

    std::string lower (std::string s)
    {
        // The cast matters for bytes above 0x7f: std::tolower is undefined for negative values
        // other than EOF.
        for (auto& c : s)
            c = (char) std::tolower ((unsigned char) c);
        return s;
    }

    // Expects a code that starts with "zh". "zh_TW.UTF-8" is cut to "zh_TW", its tag "tw" marks a
    // traditional region, and the result is ChineseTraditional. "zh-Hans-HK" returns
    // ChineseSimplified at "hans", before the region is looked at.
    Language chineseFromCode (std::string code)
    {
        code = code.substr (0, code.find_first_of (".@")); // POSIX "zh_TW.UTF-8"

        // Subtags after "zh", in either separator: an explicit script decides, else a
        // region that writes the traditional script, else simplified.
        bool traditionalRegion = false;
        size_t start = 2;
        while (start < code.size())
        {
            if (code[start] != '-' && code[start] != '_')
                return ChineseSimplified; // "zhx…" and the like: not a subtag list
            // Searching from start + 1 steps over the separator at start, so each round moves
            // forward; two separators in a row give an empty tag that matches nothing.
            const auto end = code.find_first_of ("-_", start + 1);
            const auto tag = lower (code.substr (start + 1, end == std::string::npos ? std::string::npos : end - start - 1));
            if (tag == "hant" || tag == "cht")
                return ChineseTraditional;
            if (tag == "hans" || tag == "chs")
                return ChineseSimplified;
            // Only remembered, not returned, because a script tag may still follow: "zh-HK-Hans"
            // is simplified.
            if (tag == "tw" || tag == "hk" || tag == "mo")
                traditionalRegion = true;
            start = end == std::string::npos ? code.size() : end;
        }
        return traditionalRegion ? ChineseTraditional : ChineseSimplified;
    }

    // The groups a translation table may add to, with the number of index levels
    // between the group and its language codes.
    struct TranslatedGroup
    {
        const char* key;
        int indexLevels;
    };

    // With one level a table reads group, index, language; with two it reads group, index, index,
    // language. Groups not listed here are ignored by the merge.
    constexpr TranslatedGroup translatedGroups[] {
        { "clump-labels", 0 },
        { "clump-labels-adv", 0 },
        { "param-labels", 1 },
        { "param-string-translations", 2 },
        { "hud-controls", 2 },
    };

    bool isIndexKey (const std::string& key)
    {
        // One to six digits without a leading zero: "0" and "120" pass, "007" does not, so an
        // index has a single spelling.
        if (key.empty() || key.size() > 6 || (key.size() > 1 && key[0] == '0'))
            return false;
        for (char c : key)
            if (c < '0' || c > '9')
                return false;
        return true;
    }

    bool isLanguageKey (const std::string& key)
    {
        // Refusing "en" keeps a table from replacing the English artwork that lookups fall back
        // on.
        if (key.empty() || key.size() > 16 || key == "en")
            return false;
        for (char c : key)
            if (! (std::isalnum ((unsigned char) c) || c == '-'))
                return false;
        return true;
    }

    /** Whether an element group reads cleanly in both themes. */
    bool readsCleanly (const nlohmann::json& group)
    {
        if (! group.is_array())
            return false;
        try
        {
            static const std::set<int> none;
            for (const auto& element : group)
                if (! element.is_object() || ! element.contains ("default") || ! element["default"].is_object())
                    return false;
            // A trial run for both themes: the results are dropped, and only whether reading
            // throws counts. An empty array passes.
            juce::readDrawingGroup (group, "default", none);
            juce::readDrawingGroup (group, "dark", none);
            return true;
        }
        catch (const std::bad_alloc&)
        {
            // bad_alloc is also a std::exception, so without this handler running out of memory
            // would pass for a malformed group.
            throw;
        }
        catch (const std::exception&)
        {
            return false;
        }
    }

    // Calls itself once per index level and copies at level 0. For "hud-controls" the levels go 2,
    // 1, 0, and the keys met at 0 are languages. Bad entries are skipped one by one, so their
    // neighbours still merge. A null target becomes an object on its first insertion.
    bool mergeLevel (nlohmann::json& target, const nlohmann::json& source, int indexLevels)
    {
        if (! source.is_object() || ! (target.is_object() || target.is_null()))
            return false;
        bool merged = false;
        for (auto it = source.begin(); it != source.end(); ++it)
        {
            const auto& key = it.key();
            if (indexLevels > 0)
            {
                if (! isIndexKey (key) || ! it->is_object())
                    continue;
                auto& slot = target[key];
                // operator[] has just inserted a null if the key was absent. If nothing merges
                // below it, the slot is erased again so that no empty entry is left in the
                // document.
                const bool made = slot.is_null();
                if (mergeLevel (slot, *it, indexLevels - 1))
                    merged = true;
                else if (made)
                    target.erase (key);
            }
            else if (isLanguageKey (key) && readsCleanly (*it))
            {
                // Replaces the language's whole element group; elements are not combined with
                // those already there.
                target[key] = *it;
                merged = true;
            }
        }
        return merged;
    }
}

std::string languageCode (Language language)
{
    const auto* row = rowOf (language);
    return row != nullptr ? row->code : "";
}

std::string languageName (Language language)
{
    const auto* row = rowOf (language);
    return row != nullptr ? row->name : "";
}

std::string nativeLanguageName (Language language)
{
    const auto* row = rowOf (language);
    return row != nullptr ? row->native : "";
}

// Only the first two characters count outside Chinese, and they must be lower case: "pt-BR" gives
// Portuguese, "PT" falls through to English. Asemic and None are never returned.
Language languageFromCode (const std::string& code)
{
    if (code.size() < 2)
        return English;
    const auto prefix = code.substr (0, 2);
    static constexpr std::pair<const char*, Language> simple[] {
        { "en", English }, { "ko", Korean }, { "ja", Japanese }, { "pt", Portuguese }, { "fr", French },
        { "it", Italian }, { "es", Spanish }, { "ar", Arabic }, { "he", Hebrew },
    };
    for (const auto& [p, language] : simple)
        if (prefix == p)
            return language;
    if (prefix == "zh")
        return chineseFromCode (code);
    return English;
}

bool mergeTranslations (nlohmann::json& document, const nlohmann::json& table)
{
    if (! document.is_object() || ! table.is_object())
        return false;
    bool merged = false;
    for (const auto& group : translatedGroups)
    {
        const auto source = table.find (group.key);
        if (source == table.end())
            continue;
        // Must be noted before operator[] below, which creates the group when it is missing; a
        // group created for nothing is then removed.
        const bool had = document.contains (group.key);
        auto& target = document[group.key];
        if (mergeLevel (target, *source, group.indexLevels))
            merged = true;
        else if (! had)
            document.erase (group.key);
    }
    return merged;
}

bool loadTranslationTable (juce::XQDrawingJSON& drawing)
{
    try
    {
        const auto& path = drawing.translationFile();
        if (path.empty())
            return false;
        const juce::File file (path);
        if (! file.existsAsFile())
            return false;

        // Its size is capped before anything is read, as every file a user can replace.
        juce::FileInputStream in (file);
        if (! in.openedOk())
            return false;
        // The cap also keeps the size within an int for the read below, and a short read is
        // treated as failure.
        const auto size = in.getTotalLength();
        if (size <= 0 || size > maximumTableFileSize)
            return false;
        juce::MemoryBlock bytes ((size_t) size);
        if (in.read (bytes.getData(), (int) size) != (int) size)
            return false;
        const auto table = juce::parseGzipJson (bytes.getData(), bytes.getSize());
        if (! table.is_object())
            return false;

        const auto current = drawing.load();
        // The shared document is const, so the merge goes into a copy. A holder without a document
        // starts from an empty object.
        auto merged = current != nullptr ? nlohmann::json (*current) : nlohmann::json::object();
        if (! mergeTranslations (merged, table))
            return false;
        drawing.store (std::make_shared<const nlohmann::json> (std::move (merged)));
        return true;
    }
    catch (...)
    {
        // Painting and the once-only merge must go on: the artwork stays as it was.
        return false;
    }
}

void ensureTranslationTable (juce::XQDrawingJSON& drawing, Language language)
{
    if (language == English)
        return;
    try
    {
        // The loader swallows its exceptions and returns normally, so a failed attempt also uses
        // up the once flag and is not retried. The first lookup merges the table's languages
        // together, whichever one was asked for.
        std::call_once (drawing.translationsMerged, [&drawing] { loadTranslationTable (drawing); });
    }
    catch (...)
    {
        // call_once itself can fail only on a system error; the lookup goes on in English.
    }
}
}
