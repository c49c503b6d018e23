#pragma once

#include "framework/core/XQVPluginState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <span>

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

    using ParameterList = std::span<AudioProcessorParameterWithID* const>;

    /** Replaces dest with the chunk of the state and the parameters, in index order. */
    static void write (const XmlElement& pluginState, ParameterList parameters, MemoryBlock& dest);

    /** Applies a chunk: the plug-in state when the chunk holds one, then every parameter
        (set and announced to its listeners; a parameter without a usable value keeps its
        own). Returns false, changing nothing, for data that are no chunk of ours. */
    static bool read (const void* data, int sizeInBytes, XQVPluginState& pluginState, ParameterList parameters) noexcept;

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
