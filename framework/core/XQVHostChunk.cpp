#include "framework/core/XQVHostChunk.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace juce
{

namespace
{
    constexpr uint32 magic = 0x21324356; // "VC2!"

    /** Position just past the terminator, or length when it is missing. */
    size_t skipPast (const char* text, size_t length, size_t from, const char* terminator) noexcept
    {
        const auto n = std::strlen (terminator);
        for (size_t i = from; i + n <= length; ++i)
            if (std::memcmp (text + i, terminator, n) == 0)
                return i + n;
        return length;
    }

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

            int extra = 0;
            if (b >= 0xC2 && b <= 0xDF)
                extra = 1;
            else if (b >= 0xE0 && b <= 0xEF)
                extra = 2;
            else if (b >= 0xF0 && b <= 0xF4)
                extra = 3;
            else
                return false;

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

    /** Position of the first "<?" at or after from, or length. */
    size_t firstInstructionAfter (const char* text, size_t length, size_t from) noexcept
    {
        for (size_t i = from; i + 1 < length; ++i)
            if (text[i] == '<' && text[i + 1] == '?')
                return i;
        return length;
    }

    bool startsWith (const char* text, size_t length, size_t at, const char* prefix) noexcept
    {
        const auto n = std::strlen (prefix);
        return at + n <= length && std::memcmp (text + at, prefix, n) == 0;
    }
}

bool XQVHostChunk::isSafeToParse (const char* text, size_t length) noexcept
{
    int depth = 0;
    bool seenElement = false;
    size_t i = 0;

    while (i < length)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }

        if (startsWith (text, length, i, "<!--"))
            i = skipPast (text, length, i + 4, "-->");
        else if (startsWith (text, length, i, "<![CDATA["))
            i = skipPast (text, length, i + 9, "]]>");
        else if (startsWith (text, length, i, "<?"))
            i = skipPast (text, length, i + 2, "?>");
        else if (startsWith (text, length, i, "<!"))
            return false; // document type declarations, with their entities
        else if (startsWith (text, length, i, "</"))
        {
            --depth;
            i = skipPast (text, length, i + 2, ">");
        }
        else
        {
            // From the root on no "<?" may stand anywhere, not even where this scan sees
            // an attribute value: JUCE's parser, recovering from an error, may read it as
            // an instruction inside an element followed by text, and then loops for ever.
            if (! seenElement)
            {
                seenElement = true;
                if (firstInstructionAfter (text, length, i) < length)
                    return false;
            }

            // An opening tag: find its end outside quoted attribute values.
            char quote = 0;
            size_t j = i + 1;
            for (; j < length; ++j)
            {
                const char c = text[j];
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }

            if (j >= length)
                return true; // unterminated: the parser gives up there

            const bool selfClosing = text[j - 1] == '/';
            if (! selfClosing && ++depth > maximumNesting)
                return false;
            i = j + 1;
        }
    }

    return true;
}

void XQVHostChunk::write (const XmlElement& pluginState, ParameterList parameters, MemoryBlock& dest)
{
    XmlElement root (rootTag);
    root.addChildElement (new XmlElement (pluginState));

    for (auto* parameter : parameters)
        if (parameter != nullptr)
            root.setAttribute ("_" + parameter->getParameterID(), static_cast<double> (parameter->getValue()));

    AudioProcessor::copyXmlToBinary (root, dest);
}

std::unique_ptr<XmlElement> XQVHostChunk::decode (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (readLittleEndian32 (bytes) != magic)
        return {};

    const auto length = static_cast<int32> (readLittleEndian32 (bytes + 4));
    if (length <= 0)
        return {};

    const auto textLength = std::min (length, sizeInBytes - 8);
    if (textLength > maximumTextLength || ! isCleanUtf8 (bytes + 8, static_cast<size_t> (textLength))
        || ! isSafeToParse (bytes + 8, static_cast<size_t> (textLength)))
        return {};

    // A copy with zeros behind it, so that no decoding step can reach beyond the host's buffer.
    std::vector<char> text (static_cast<size_t> (textLength) + 4, 0);
    std::memcpy (text.data(), bytes + 8, static_cast<size_t> (textLength));

    return parseXML (String::fromUTF8 (text.data(), textLength));
}

bool XQVHostChunk::read (const void* data, int sizeInBytes, XQVPluginState& pluginState, ParameterList parameters) noexcept
{
    try
    {
        const auto xml = decode (data, sizeInBytes);
        if (xml == nullptr || xml->getTagName() != rootTag)
            return false;

        if (auto* saved = xml->getChildByName (XQVPluginState::tagName))
        {
            if (saved->getStringAttribute (XQVPluginState::instantiationVersionAttribute).isEmpty())
                saved->setAttribute (XQVPluginState::instantiationVersionAttribute, XQVPluginState::unversionedStateVersion);
            pluginState.loadFromXml (*saved);
        }

        for (auto* parameter : parameters)
        {
            if (parameter == nullptr)
                continue;

            auto value = parameter->getValue();
            const auto name = "_" + parameter->getParameterID();

            if (xml->hasAttribute (name))
            {
                const auto stored = xml->getStringAttribute (name).getDoubleValue();
                // A value that is no number would poison the parameter: it keeps its own.
                if (std::isfinite (stored))
                    value = static_cast<float> (stored);
            }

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
