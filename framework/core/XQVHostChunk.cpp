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

    bool startsWith (const char* text, size_t length, size_t at, const char* prefix) noexcept
    {
        const auto n = std::strlen (prefix);
        return at + n <= length && std::memcmp (text + at, prefix, n) == 0;
    }
}

bool XQVHostChunk::isSafeToParse (const char* text, size_t length) noexcept
{
    int depth = 0;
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
    if (ByteOrder::littleEndianInt (bytes) != magic)
        return {};

    const auto length = static_cast<int32> (ByteOrder::littleEndianInt (bytes + 4));
    if (length <= 0)
        return {};

    const auto textLength = std::min (length, sizeInBytes - 8);
    if (textLength > maximumTextLength || ! isSafeToParse (bytes + 8, static_cast<size_t> (textLength)))
        return {};

    // A copy with zeros behind it: UTF-8 decoding of a sequence cut off at the end of the
    // text reads its continuation bytes, which must not lie beyond the host's buffer.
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
