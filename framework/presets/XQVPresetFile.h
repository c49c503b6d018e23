#pragma once

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

/** The bytes of a preset file. Reads a file whole as raw bytes (never through a text
    conversion, so another product's bytes come back exactly as they were), parses them as
    strict JSON within a size and a nesting cap, and prints a document in the one writing
    form every product and build shares, so that a file written by one is read, and
    rewritten byte for byte, by every other.

    Stateless; the controller calls it on the message thread, the factory-preset compiler
    at build time. Nothing here throws except where said. */
class XQVPresetFile
{
public:
    /** Larger files are left alone: a preset file is a few hundred kilobytes. */
    static constexpr int64_t maximumSize = 64 * 1024 * 1024;
    /** Deeper nesting is refused: the library's printer recurses once per level. */
    static constexpr int maximumDepth = 256;

    enum class Status
    {
        parsed,     // a JSON document
        missing,    // no such file
        empty,      // zero bytes
        unreadable, // the file exists but could not be read
        tooLarge,   // over maximumSize
        tooDeep,    // nested deeper than maximumDepth
        invalid     // not JSON
    };

    struct Contents
    {
        Status status = Status::missing;
        nlohmann::json document;
        /** Why the file could not be used; empty for parsed, missing and empty. */
        juce::String problem;

        bool isParsed() const noexcept { return status == Status::parsed; }
        /** Nothing there to lose: writing may start from a null document. */
        bool isAbsentOrEmpty() const noexcept { return status == Status::missing || status == Status::empty; }
    };

    /** Reads and parses a file. A leading UTF-8 byte-order mark is skipped. */
    static Contents read (const juce::File& file);

    /** Parses bytes as strict JSON (no comments) within the caps; empty bytes give empty. */
    static Contents parse (std::string_view bytes);

    /** The writing form: the library's printer at an indentation of four spaces (members
        sorted by name, no line end after the last brace), every line feed as a carriage
        return and line feed (one already so paired is kept), no byte-order mark. */
    static std::string toWritingForm (const nlohmann::json& document);

    /** Writes bytes whole: into a hidden temporary file in the target's folder (made when
        missing), which then replaces the target. Fails, leaving the target as it was, when
        the target is read-only or a step fails; the message says which and why. */
    static juce::Result writeWhole (const juce::File& target, const std::string& bytes);

    /** The lock file of a file's writers: hidden, beside it (".CvnUserPresets.json.lock"). */
    static juce::File lockFileFor (const juce::File& file);

    /** Bytes as text where they are well-formed UTF-8, every other byte as '?': for
        messages that quote a file (the library's parse errors do). */
    static juce::String safeText (std::string_view bytes);

    /** Whether the text nests arrays and objects deeper than depth (strings skipped). */
    static bool nestsDeeperThan (std::string_view text, int depth) noexcept;
};
