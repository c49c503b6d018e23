#pragma once

#include "framework/core/XQVPluginState.h"
#include "framework/core/XQVProduct.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace juce
{

/** The host chunk: JUCE's binary XML framing (magic "VC2!", the text length, the UTF-8
    text, a zero byte) around a "MYPLUGINSETTINGS" element holding every parameter's
    normalised value as attribute "_" + identifier and a copy of the plug-in state.

    The processor's getStateInformation and setStateInformation call write and read.
    A chunk is outside input: read never throws and never crashes; a chunk it cannot use
    changes nothing. Message thread. */
struct XQVHostChunk
{
    static constexpr const char* rootTag = "MYPLUGINSETTINGS";

    /** Texts longer than this are no chunk of ours (a real one is a few kilobytes). */
    static constexpr int maximumTextLength = 16 * 1024 * 1024;

    /** Deeper documents are refused before parsing, whose recursion they would exhaust. */
    static constexpr int maximumNesting = 32;

    /** The root attribute naming the product that wrote the chunk. */
    static constexpr const char* pluginCodeAttribute = "PluginCode";

    using ParameterList = std::span<AudioProcessorParameterWithID* const>;

    /** What tells this product's chunks from another product's: the plug-in code every
        chunk carries, and for chunks of earlier versions, which carry none, the parameter
        table, as the version that introduced each parameter. */
    struct Identity
    {
        std::string pluginCode;
        /** Per parameter index: (major << 16) | (minor << 8) | patch. */
        std::vector<int32_t> introducedIn;

        static Identity of (const XQVProduct& product);

        /** True for a chunk without a code whose parameter attributes are exactly the
            parameters some version of this product had: those introduced up to that
            version. Any other attribute named "_" and something is another table. */
        bool isOwnTable (const XmlElement& root) const;
    };

    /** Replaces dest with the chunk of the product's code, the state and the parameters,
        in index order. */
    static void write (const XmlElement& pluginState, ParameterList parameters, const Identity& identity, MemoryBlock& dest);

    /** Applies a chunk: the plug-in state when the chunk holds one, then every parameter
        (set and announced to its listeners; a parameter without a usable value keeps its
        own). Returns false, changing nothing, for data that are no chunk of ours: not
        framed or well formed, or written by another product (another code, or no code and
        another parameter table). */
    static bool read (const void* data, int sizeInBytes, XQVPluginState& pluginState, ParameterList parameters,
                      const Identity& identity) noexcept;

    /** Whether read would take the data as a chunk of this product. Never throws. */
    static bool isOwn (const void* data, int sizeInBytes, const Identity& identity) noexcept;

    /** The framed XML, or null: size above 8, the magic, a positive length; the text is
        the first min (length, size - 8) bytes. Refuses texts that are too long, are not
        clean UTF-8 (no NUL) or not strictly well formed (isSafeToParse). */
    static std::unique_ptr<XmlElement> decode (const void* data, int sizeInBytes);

    /** True when the text is one well-formed element (optional declaration, comments,
        quoted attributes, character data, CDATA, predefined and numeric references),
        nesting at most maximumNesting deep: no document type declaration, whose entities
        could expand without bound, and nothing on which JUCE's parser, trusting its
        input, reads past its buffer or loops for ever. */
    static bool isSafeToParse (const char* text, size_t length) noexcept;
};

} // namespace juce
