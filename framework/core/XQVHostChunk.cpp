/*
 * Packs the plug-in state and parameter values into the block a host stores, and unpacks one again
 * after checking that it is well formed and belongs to this product. Incoming bytes pass through
 * one chain: decode tests the header, the UTF-8 and the XML grammar before JUCE parses a copy,
 * then ownChunk compares the root tag and the product. Both isOwn and read go through it, but only
 * read goes on to load the state and set the parameters. A chunk that the chain refuses therefore
 * changes nothing.
 */
#include "framework/core/XQVHostChunk.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace juce
{

namespace
{
    constexpr uint32 magic = 0x21324356; // "VC2!"

    /** Hosts hand chunks at any alignment. */
    uint32 readLittleEndian32 (const char* bytes) noexcept
    {
        uint32 v = 0;
        std::memcpy (&v, bytes, sizeof (v));
        return ByteOrder::swapIfBigEndian (v);
    }

    /** Strict UTF-8 without NUL: JUCE's string walking trusts the lead bytes of what it
        holds and would step past the end of a malformed sequence. */
    bool isCleanUtf8 (const char* text, size_t length) noexcept
    {
        const auto* p = reinterpret_cast<const uint8*> (text);
        size_t i = 0;
        while (i < length)
        {
            const auto b = p[i++];
            if (b == 0)
                return false;
            if (b < 0x80)
                continue;

            // The lead byte fixes how many continuation bytes follow: 0xC3 0xA9 takes one. Values
            // 0x80 to 0xC1 cannot start a sequence, and those above 0xF4 would lie beyond Unicode.
            int extra = 0;
            if (b >= 0xC2 && b <= 0xDF)
                extra = 1;
            else if (b >= 0xE0 && b <= 0xEF)
                extra = 2;
            else if (b >= 0xF0 && b <= 0xF4)
                extra = 3;
            else
                return false;

            // Must come first: the next test and the loop read the continuation bytes without
            // looking at length again.
            if (length - i < static_cast<size_t> (extra))
                return false;
            if (b == 0xF4 && p[i] > 0x8F)
                return false; // beyond U+10FFFF
            for (int k = 0; k < extra; ++k)
                if ((p[i++] & 0xC0) != 0x80)
                    return false;
        }
        return true;
    }

    /** A strict reader of the XML this chunk holds: optional declaration, comments and
        whitespace around one root, elements with quoted attributes, character data,
        CDATA and the predefined and numeric references. It builds nothing: JUCE's parser
        is handed only text this accepts, because on malformed text JUCE's parser can read
        past its buffer or loop for ever. */
    class StrictXmlCheck
    {
    public:
        StrictXmlCheck (const char* t, size_t n, int maxDepth) : text (t), length (n), maximumDepth (maxDepth) {}

        // A parsing method that returns false ends the whole check, so none of them restores pos
        // on failure.
        bool run()
        {
            skipSpace();
            if (startsWith ("<?xml"))
            {
                const auto end = find ("?>", pos + 5);
                // A '<' before the end mark means the declaration was never closed and the mark
                // belongs to something later, perhaps an attribute of the root.
                if (end == npos || find ("<", pos + 1, end) != npos)
                    return false;
                pos = end + 2;
            }

            // A document type or a further processing instruction fails in element, because
            // neither '!' nor '?' can start a name.
            if (! skipMisc() || ! element (1))
                return false;

            // Requiring the exact end refuses a second root or loose text behind the first.
            return skipMisc() && pos == length;
        }

    private:
        static constexpr size_t npos = static_cast<size_t> (-1);

        static bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
        static bool isNameStart (char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'; }
        static bool isNameChar (char c) noexcept { return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
        static bool isHex (char c) noexcept { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

        bool startsWith (const char* prefix) const noexcept
        {
            const auto n = std::strlen (prefix);
            return pos + n <= length && std::memcmp (text + pos, prefix, n) == 0;
        }

        size_t find (const char* what, size_t from, size_t until = npos) const noexcept
        {
            const auto n = std::strlen (what);
            const auto last = std::min (until, length);
            for (size_t i = from; i + n <= last; ++i)
                if (std::memcmp (text + i, what, n) == 0)
                    return i;
            return npos;
        }

        void skipSpace() noexcept
        {
            while (pos < length && isSpace (text[pos]))
                ++pos;
        }

        bool comment() noexcept
        {
            // Searching starts behind the four opening characters, so their dashes cannot double
            // as part of the closing mark.
            const auto end = find ("-->", pos + 4);
            if (end == npos)
                return false;
            pos = end + 3;
            return true;
        }

        /** Whitespace and comments outside the root. */
        bool skipMisc() noexcept
        {
            for (;;)
            {
                skipSpace();
                if (! startsWith ("<!--"))
                    return true;
                if (! comment())
                    return false;
            }
        }

        // Reports the name as offset and size in text rather than a copy, which lets element
        // compare the end tag without allocating.
        bool name (size_t& start, size_t& size) noexcept
        {
            if (pos >= length || ! isNameStart (text[pos]))
                return false;
            start = pos;
            while (pos < length && isNameChar (text[pos]))
                ++pos;
            size = pos - start;
            return true;
        }

        /** A reference after its '&'. */
        bool reference() noexcept
        {
            for (const char* named : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            {
                if (startsWith (named))
                {
                    pos += std::strlen (named);
                    return true;
                }
            }

            if (! startsWith ("#"))
                return false;
            ++pos;

            const bool hex = pos < length && text[pos] == 'x';
            if (hex)
                ++pos;

            uint32 code = 0;
            int digits = 0;
            while (pos < length && text[pos] != ';')
            {
                const char c = text[pos++];
                if (hex ? ! isHex (c) : ! (c >= '0' && c <= '9'))
                    return false;
                // Seven hex digits reach at most 0xFFFFFFF, so code cannot overflow 32 bits.
                if (++digits > 7)
                    return false;
                // For "x41" this gives 4, then 4 * 16 + 1 = 65.
                code = code * (hex ? 16u : 10u) + static_cast<uint32> (hex ? CharacterFunctions::getHexDigitValue ((juce_wchar) c) : c - '0');
            }

            // Refused are a missing ';', no digits, zero, which would end a string early, values
            // past U+10FFFF and the surrogate halves.
            if (pos >= length || digits == 0 || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return false;
            ++pos; // ';'
            return true;
        }

        bool attributeValue() noexcept
        {
            if (pos >= length || (text[pos] != '"' && text[pos] != '\''))
                return false;
            // Only the same quote closes the value, so the other kind may stand inside it.
            const char quote = text[pos++];

            while (pos < length && text[pos] != quote)
            {
                const char c = text[pos++];
                if (c == '<')
                    return false;
                if (c == '&' && ! reference())
                    return false;
            }

            if (pos >= length)
                return false;
            ++pos;
            return true;
        }

        bool element (int depth) noexcept
        {
            // The root has depth 1, so exactly maximumDepth levels pass, which also bounds the
            // recursion and its use of the stack.
            if (depth > maximumDepth || ! startsWith ("<"))
                return false;
            ++pos;

            size_t tagStart = 0, tagSize = 0;
            if (! name (tagStart, tagSize))
                return false;

            for (;;)
            {
                // Compared with pos after skipSpace to demand whitespace before each attribute: a
                // name directly behind a closing quote is refused, while the two tag endings need
                // none.
                const auto before = pos;
                skipSpace();
                if (startsWith ("/>"))
                {
                    pos += 2;
                    return true;
                }
                if (startsWith (">"))
                {
                    ++pos;
                    break;
                }

                size_t attrStart = 0, attrSize = 0;
                if (pos == before || ! name (attrStart, attrSize))
                    return false;
                skipSpace();
                if (! startsWith ("="))
                    return false;
                ++pos;
                skipSpace();
                if (! attributeValue())
                    return false;
            }

            // Content up to the matching end tag.
            for (;;)
            {
                if (pos >= length)
                    return false;

                // Order matters: end tag, comment and CDATA also begin with '<', so the test for a
                // child element must come after them.
                if (startsWith ("</"))
                {
                    pos += 2;
                    size_t endStart = 0, endSize = 0;
                    if (! name (endStart, endSize) || endSize != tagSize || std::memcmp (text + endStart, text + tagStart, tagSize) != 0)
                        return false;
                    skipSpace();
                    if (! startsWith (">"))
                        return false;
                    ++pos;
                    return true;
                }

                if (startsWith ("<!--"))
                {
                    if (! comment())
                        return false;
                }
                else if (startsWith ("<![CDATA["))
                {
                    // Nothing up to the end mark is examined: '<' and '&' are plain characters
                    // here.
                    const auto end = find ("]]>", pos + 9);
                    if (end == npos)
                        return false;
                    pos = end + 3;
                }
                else if (startsWith ("<"))
                {
                    if (! element (depth + 1))
                        return false;
                }
                else
                {
                    const char c = text[pos++];
                    if (c == '&' && ! reference())
                        return false;
                }
            }
        }

        const char* text;
        const size_t length;
        const int maximumDepth;
        // Next unread byte; it only moves forward and stays at or below length.
        size_t pos = 0;
    };
}

bool XQVHostChunk::isSafeToParse (const char* text, size_t length) noexcept
{
    return StrictXmlCheck (text, length, maximumNesting).run();
}

XQVHostChunk::Identity XQVHostChunk::Identity::of (const XQVProduct& product)
{
    Identity identity;
    identity.pluginCode = product.pluginCode;
    // Entry i stands for the attribute "_i" in isOwnTable, so the order of the definitions is part
    // of the stored format.
    for (const auto& definition : product.parameterDefinitions)
        identity.introducedIn.push_back (definition.introducedIn);
    return identity;
}

// Decides by the parameter numbers alone, for a chunk without a product code. With introducedIn 1,
// 1, 2, 3, the entries _0, _1, _2 pass, since 2 is below 3; _0, _1, _3 fail, since 3 is not below
// 2.
bool XQVHostChunk::Identity::isOwnTable (const XmlElement& root) const
{
    const auto count = introducedIn.size();
    std::vector<bool> present (count, false);
    size_t found = 0;
    for (int a = 0; a < root.getNumAttributes(); ++a)
    {
        const auto name = root.getAttributeName (a);
        if (! name.startsWith ("_"))
            continue;
        const auto digits = name.substring (1);
        // Nine digits fit the conversion, and refusing leading zeros leaves each index one
        // spelling.
        if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 9
            || (digits.length() > 1 && digits.startsWithChar ('0')))
            return false;
        const auto index = static_cast<size_t> (digits.getLargeIntValue());
        if (index >= count)
            return false;
        if (! present[index])
            ++found;
        present[index] = true;
    }

    // A product with parameters always writes some; an empty table is another product's.
    if (found == 0)
        return count == 0;

    // Every parameter the chunk has came before every parameter it lacks.
    int32_t newestPresent = INT32_MIN, oldestAbsent = INT32_MAX;
    // With nothing absent, oldestAbsent keeps INT32_MAX, so a full table passes for versions below
    // that.
    for (size_t i = 0; i < count; ++i)
    {
        if (present[i])
            newestPresent = std::max (newestPresent, introducedIn[i]);
        else
            oldestAbsent = std::min (oldestAbsent, introducedIn[i]);
    }
    // Strictly less: parameters introduced together must be all present or all absent.
    return newestPresent < oldestAbsent;
}

void XQVHostChunk::write (const XmlElement& pluginState, ParameterList parameters, const Identity& identity, MemoryBlock& dest)
{
    XmlElement root (rootTag);
    root.setAttribute (pluginCodeAttribute, String (identity.pluginCode));
    root.addChildElement (new XmlElement (pluginState));

    for (auto* parameter : parameters)
        if (parameter != nullptr)
            root.setAttribute ("_" + parameter->getParameterID(), static_cast<double> (parameter->getValue()));

    // Puts the magic number and the text length in front, the eight bytes that decode reads back.
    AudioProcessor::copyXmlToBinary (root, dest);
}

std::unique_ptr<XmlElement> XQVHostChunk::decode (const void* data, int sizeInBytes)
{
    // Eight bytes are the header alone; at least one byte of text must follow.
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (readLittleEndian32 (bytes) != magic)
        return {};

    // Read as signed, a length of 2^31 or more turns negative and is refused along with zero.
    const auto length = static_cast<int32> (readLittleEndian32 (bytes + 4));
    if (length <= 0)
        return {};

    // The header may claim more than arrived: with 500 claimed and 108 bytes given, 100 are used.
    const auto textLength = std::min (length, sizeInBytes - 8);
    // The size limit is tested first and so bounds the work of the two scans, which each walk the
    // text.
    if (textLength > maximumTextLength || ! isCleanUtf8 (bytes + 8, static_cast<size_t> (textLength))
        || ! isSafeToParse (bytes + 8, static_cast<size_t> (textLength)))
        return {};

    // A copy with zeros behind it, so that no decoding step can reach beyond the host's buffer.
    std::vector<char> text (static_cast<size_t> (textLength) + 4, 0);
    std::memcpy (text.data(), bytes + 8, static_cast<size_t> (textLength));

    return parseXML (String::fromUTF8 (text.data(), textLength));
}

namespace
{
    /** The chunk's XML when it is one of this product, else null. */
    std::unique_ptr<XmlElement> ownChunk (const void* data, int sizeInBytes, const XQVHostChunk::Identity& identity)
    {
        auto xml = XQVHostChunk::decode (data, sizeInBytes);
        if (xml == nullptr || xml->getTagName() != XQVHostChunk::rootTag)
            return {};

        // Another product's state would land its values on parameters that mean something
        // else and replace this product's locks and MIDI map.
        const auto* code = XQVHostChunk::pluginCodeAttribute;
        // A stored code settles the matter alone; the table is consulted only for chunks without
        // one.
        if (xml->hasAttribute (code) ? xml->getStringAttribute (code) != String (identity.pluginCode) : ! identity.isOwnTable (*xml))
            return {};
        return xml;
    }
}

bool XQVHostChunk::isOwn (const void* data, int sizeInBytes, const Identity& identity) noexcept
{
    // Decoding allocates and may throw; an exception leaving a noexcept function would end the
    // process.
    try
    {
        return ownChunk (data, sizeInBytes, identity) != nullptr;
    }
    catch (...)
    {
        return false;
    }
}

bool XQVHostChunk::read (const void* data, int sizeInBytes, XQVPluginState& pluginState, ParameterList parameters,
                         const Identity& identity) noexcept
{
    try
    {
        const auto xml = ownChunk (data, sizeInBytes, identity);
        if (xml == nullptr)
            return false;

        // A chunk without this child leaves pluginState as it is, yet its parameters are still
        // applied.
        if (auto* saved = xml->getChildByName (XQVPluginState::tagName))
        {
            // Filled in before loading, so that loadFromXml finds a version even in a chunk saved
            // without one.
            if (saved->getStringAttribute (XQVPluginState::instantiationVersionAttribute).isEmpty())
                saved->setAttribute (XQVPluginState::instantiationVersionAttribute, XQVPluginState::unversionedStateVersion);
            pluginState.loadFromXml (*saved);
        }

        for (auto* parameter : parameters)
        {
            if (parameter == nullptr)
                continue;

            // Starts from the current value, so a parameter the chunk lacks keeps it and is still
            // announced to listeners.
            auto value = parameter->getValue();
            const auto name = "_" + parameter->getParameterID();

            if (xml->hasAttribute (name))
            {
                const auto stored = xml->getStringAttribute (name).getDoubleValue();
                // A value that is no number would poison the parameter: it keeps its own.
                if (std::isfinite (stored))
                    value = static_cast<float> (stored);
            }

            // Set first, so a listener that reads the parameter back gets the new value.
            parameter->setValue (value);
            parameter->sendValueChangedMessageToListeners (value);
        }

        return true;
    }
    catch (...)
    {
        return false;
    }
}

} // namespace juce
