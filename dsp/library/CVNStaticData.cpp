#include "dsp/library/CVNStaticData.h"

#include "dsp/library/CVNEmbeddedResources.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace
{
    using ReaderFactory = std::function<juce::AudioFormatReader* (juce::InputStream*)>;

    // Both factories own the stream they are given: the reader keeps it, or it is deleted.
    juce::AudioFormatReader* makeFlacReader (juce::InputStream* stream)
    {
        juce::FlacAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream, true));
        if (reader == nullptr || reader->sampleRate <= 0.0)
            return nullptr;
        return reader.release();
    }

    juce::AudioFormatReader* makeGzipWavReader (juce::InputStream* stream)
    {
        auto gzip = std::make_unique<juce::GZIPDecompressorInputStream> (stream, true, juce::GZIPDecompressorInputStream::gzipFormat);
        if (gzip->isExhausted())
            return nullptr;

        juce::WavAudioFormat format;
        auto* reader = format.createReaderFor (gzip.get(), false);
        if (reader != nullptr)
            gzip.release();
        return reader;
    }

    std::unique_ptr<juce::AudioFormatReader> openPacked (const char* name)
    {
        const std::pair<const char*, ReaderFactory> candidates[] = {
            { "_flac", makeFlacReader },
            { "_wav_gz", makeGzipWavReader },
        };

        for (const auto& [suffix, factory] : candidates)
        {
            int size = 0;
            const std::string resourceName = std::string (name) + suffix;
            const char* data = findEmbeddedResource (resourceName.c_str(), size);
            if (data != nullptr && size > 0)
                return std::unique_ptr<juce::AudioFormatReader> (
                    factory (new juce::MemoryInputStream (data, static_cast<size_t> (size), false)));
        }
        return nullptr;
    }
}

CVNStaticData::LoadResult CVNStaticData::GetPackedAudio (const char* name, CVNAudioBuffer<float>& out, const char*)
{
    if (name == nullptr)
        return notFound;

    const auto reader = openPacked (name);
    // A clip whose length does not fit the buffer's counts is as unreadable as a broken one.
    if (reader == nullptr || reader->lengthInSamples < 0 || reader->lengthInSamples > std::numeric_limits<int>::max()
        || reader->numChannels > 1024)
        return notFound;

    const int length = static_cast<int> (reader->lengthInSamples);
    const int channels = static_cast<int> (reader->numChannels);

    // A buffer cannot have channels without samples: an empty clip leaves out empty.
    if (length == 0 || channels == 0)
    {
        out = CVNAudioBuffer<float>();
        return empty;
    }

    // Decoded into a buffer of its own, so that a clip that fails to read leaves out alone.
    CVNAudioBuffer<float> clip (static_cast<uint32_t> (channels), static_cast<uint32_t> (length));

    // The reader writes integer samples (or float bits for floating-point data) straight
    // into the channels; integer data are then scaled in place.
    std::vector<int*> destinations (static_cast<size_t> (channels));
    for (int c = 0; c < channels; ++c)
        destinations[static_cast<size_t> (c)] = reinterpret_cast<int*> (clip.getChannel (static_cast<uint32_t> (c)));

    if (! reader->readSamples (destinations.data(), channels, 0, 0, length))
        return notFound;

    if (! reader->usesFloatingPointData)
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::convertFixedToFloat (clip.getChannel (static_cast<uint32_t> (c)),
                                                              destinations[static_cast<size_t> (c)],
                                                              1.0f / 2147483648.0f, length);
    out = std::move (clip);
    return loaded;
}
