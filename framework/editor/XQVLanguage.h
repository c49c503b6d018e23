#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace juce
{
class XQDrawingJSON;

/** Reads one gzip member holding a JSON document (the compiled-in drawing
    description, an installed translation table). A UTF-8 byte-order mark is
    skipped, a UTF-16 one decodes the text as UTF-16. Data that does not
    decompress or parse, or that inflates past maxDecompressedBytes, gives a null
    document; nothing is thrown but allocation failure. */
nlohmann::json parseGzipJson (const void* data, std::size_t size,
                              std::size_t maxDecompressedBytes = std::size_t (64) << 20);
}

/** The interface languages, their names and codes, and the installed translation
    table that brings the artwork of every language but English. */
namespace XQVLanguage
{
enum Language : int32_t
{
    English = 0,
    Korean = 1,
    Japanese = 2,
    Portuguese = 3,
    French = 4,
    Italian = 5,
    Spanish = 6,
    Arabic = 7,
    ChineseSimplified = 8,
    ChineseTraditional = 9,
    Asemic = 10,
    Hebrew = 11,
    None = 12 // automatic: follow the host's language
};

inline constexpr int numLanguages = 13;

/** "en", "ko", … "zh-Hans", "zh-Hant", "zxx", "he", "none": the key of a language in
    the drawing description; empty outside 0..12. */
std::string languageCode (Language language);
/** The English name ("ChineseSimplified"), the stored form of the preference. */
std::string languageName (Language language);
/** The name in the language itself, as the language menu shows it. */
std::string nativeLanguageName (Language language);

/** The language of a system code such as "pt-BR" or "zh-TW"; English for codes it
    does not know. Chinese codes naming the traditional script or a region that
    writes it (TW, HK, MO) give ChineseTraditional, every other "zh" code
    ChineseSimplified. */
Language languageFromCode (const std::string& code);

/** Before a lookup in language: for any language but English, merges the holder's
    installed translation table once per holder (concurrent callers wait for the
    first). Never throws; a table that cannot be used leaves the artwork as it was. */
void ensureTranslationTable (juce::XQDrawingJSON& drawing, Language language);

/** The largest installed translation table read, in bytes (the tables are a few hundred
    kilobytes); a larger file is not read at all. */
inline constexpr std::int64_t maximumTableFileSize = std::int64_t (16) << 20;

/** Reads the holder's installed translation table and merges its groups into a copy
    of the document, which then replaces the holder's document. Only the language
    groups are taken ("clump-labels", "clump-labels-adv", "param-labels",
    "param-string-translations", "hud-controls"), only at their language level,
    never "en", and only element groups that read cleanly. Returns whether anything
    was merged; a missing, unreadable, malformed or oversized file changes nothing.
    Never throws. */
bool loadTranslationTable (juce::XQDrawingJSON& drawing);

/** The merge of loadTranslationTable on a parsed table: what it would add to
    document. Exposed for the tests and the fuzzer. Never throws but allocation
    failure. */
bool mergeTranslations (nlohmann::json& document, const nlohmann::json& table);
}
