// The embedded spring responses decode through JUCE's FLAC reader with the
// names, rates, lengths and format TK27's loader expects.

#include "CVN0352SpringResponses.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
// A table lists each response's resource name, sample rate and length, and the test looks each one
// up, checks the FLAC marker, opens a reader on the bytes in memory and decodes the whole response
// to check its format and peak level.
struct ResponseRow
{
    const char* name;
    double rate;
    juce::int64 frames;
};

// Both rates of a response last equally long: 288000 / 48000 and 264600 / 44100 are each 6 s, and
// 39450 frames at 48 kHz become 36245 at 44.1 kHz.
const ResponseRow rows[] = {
    { "s06_short_48_flac", 48000.0, 39450 },
    { "s06_short_441_flac", 44100.0, 36245 },
    { "s06_long_48_flac", 48000.0, 288000 },
    { "s06_long_441_flac", 44100.0, 264600 },
};

TEST (SpringResponses, DecodeWithTheExpectedFormat)
{
    juce::FlacAudioFormat flac;

    for (const auto& row : rows)
    {
        int size = 0;
        const auto* data = CVN0352SpringResponses::getNamedResource (row.name, size);
        ASSERT_NE (data, nullptr) << row.name;
        ASSERT_GT (size, 4);
        EXPECT_EQ (juce::String (data, 4), "fLaC");

        // The stream refers to the embedded bytes without copying them; the reader takes the
        // stream over, and the final true deletes it if no reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader (
            flac.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));
        ASSERT_NE (reader, nullptr) << row.name;
        EXPECT_EQ (reader->sampleRate, row.rate) << row.name;
        EXPECT_EQ (reader->lengthInSamples, row.frames) << row.name;
        EXPECT_EQ (reader->numChannels, 2u) << row.name;
        EXPECT_EQ (reader->bitsPerSample, 32u) << row.name;

        juce::AudioBuffer<float> audio (2, (int) row.frames);
        ASSERT_TRUE (reader->read (&audio, 0, (int) row.frames, 0, true, true));
        const auto peak = audio.getMagnitude (0, (int) row.frames);
        // A response that decodes to silence would pass the format checks but fails here.
        EXPECT_GT (peak, 0.1f) << row.name;
        EXPECT_LE (peak, 1.0f) << row.name;
    }
}
} // namespace
