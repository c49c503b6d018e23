/*
 * Wraps std::string so that a null C string can be given to constructors, set(), append() and
 * equals().
 */
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/** A UTF-8 string of the 2D library's API (family names, ellipsis texts). */
class SkString
{
public:
    SkString() = default;
    explicit SkString (const char* text) : str (text != nullptr ? text : "") {}
    /* Copies exactly length bytes, embedded zeros included; size() counts them, while reading
       c_str() as a C string stops at the first. */
    SkString (const char* text, size_t length) : str (text != nullptr ? std::string (text, length) : std::string()) {}
    explicit SkString (std::string text) : str (std::move (text)) {}
    explicit SkString (std::string_view text) : str (text) {}

    const char* c_str() const noexcept { return str.c_str(); }
    const char* data() const noexcept { return str.data(); }
    size_t size() const noexcept { return str.size(); }
    bool isEmpty() const noexcept { return str.empty(); }
    bool equals (const SkString& other) const noexcept { return str == other.str; }
    /* Null equals nothing, not even an empty string, although constructing from null gives an
       empty one. */
    bool equals (const char* text) const noexcept { return text != nullptr && str == text; }

    void set (const char* text) { str = text != nullptr ? text : ""; }
    void append (const char* text) { if (text != nullptr) str += text; }
    void reset() { str.clear(); }

    const std::string& toStdString() const noexcept { return str; }

    friend bool operator== (const SkString& a, const SkString& b) noexcept { return a.str == b.str; }
    /* Compares bytes, which for UTF-8 is code point order, not a language's alphabetical order. */
    friend bool operator< (const SkString& a, const SkString& b) noexcept { return a.str < b.str; }

private:
    std::string str;
};
