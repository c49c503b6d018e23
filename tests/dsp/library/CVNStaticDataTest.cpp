/*
 * Builds small audio clips in memory, registers them as embedded resources and checks what
 * GetPackedAudio makes of them. A clip is asked for by its base name, while the resource carries a
 * suffix, _flac or _wav_gz, that tells the encoding. Signals go through encode and, for WAV,
 * through gzip, then into the fixture, which keeps the bytes alive and unregisters the names after
 * each test. The cases cover decoded content, precedence of the two encodings, failures and a clip
 * without samples.
 */
#include "dsp/library/CVNStaticData.h"
#include "dsp/library/CVNEmbeddedResources.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#if __has_include("CVN0352SpringResponses.h")
 #include "CVN0352SpringResponses.h"
 #define CVN_HAVE_SPRING_TABLE 1
#endif

namespace
{
    // A decaying sine within 0.5 of zero, at c + 1 times the base frequency in channel c, so
    // swapped or duplicated channels show up in the comparison.
    juce::AudioBuffer<float> testSignal (int channels, int length)
    {
        juce::AudioBuffer<float> b (channels, length);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                b.setSample (c, i, 0.5f * std::sin (0.01f * float (i) * float (c + 1)) * std::exp (-0.001f * float (i)));
        return b;
    }

    // Returns the encoded file as bytes, or an empty block when the format refuses these settings.
    juce::MemoryBlock encode (juce::AudioFormat& format, const juce::AudioBuffer<float>& signal, int bits)
    {
        juce::MemoryBlock block;
        {
            // The writer takes ownership of the stream once it is created. Its destruction at the
            // end of this scope finishes the file and the block, which is why the block is
            // returned only after the brace.
            auto* stream = new juce::MemoryOutputStream (block, false);
            std::unique_ptr<juce::AudioFormatWriter> writer (
                format.createWriterFor (stream, 48000.0, unsigned (signal.getNumChannels()), bits, {}, 0));
            if (writer == nullptr)
            {
                // Without a writer the stream still belongs to the caller.
                delete stream;
                return {};
            }
            writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
        }
        return block;
    }

    juce::MemoryBlock gzip (const juce::MemoryBlock& data)
    {
        juce::MemoryOutputStream out;
        {
            // The inner scope destroys the compressor, and so flushes its last bytes, before out
            // is read.
            juce::GZIPCompressorOutputStream z (out, 9, 15 + 16);  // gzip framing
            z.write (data.getData(), data.getSize());
        }
        return out.getMemoryBlock();
    }

    struct PackedAudio : ::testing::Test
    {
        void TearDown() override
        {
            // Runs before the fixture's members are destroyed, so the names are unregistered while
            // their blocks still exist.
            for (const auto& name : names)
                CVNEmbeddedResources::remove (name.c_str());
        }

        void add (const char* name, const juce::MemoryBlock& data)
        {
            names.push_back (name);
            // Each block has its own heap object, so the pointer registered below stays valid when
            // the vector grows.
            blocks.push_back (std::make_unique<juce::MemoryBlock> (data));
            CVNEmbeddedResources::add (name, static_cast<const char*> (blocks.back()->getData()), int (blocks.back()->getSize()));
        }

        std::vector<std::string> names;
        std::vector<std::unique_ptr<juce::MemoryBlock>> blocks;
    };
}

TEST_F (PackedAudio, DecodesFlacAndGzipWav)
{
    juce::FlacAudioFormat flac;
    juce::WavAudioFormat wav;
    const auto stereo = testSignal (2, 3000);
    const auto mono = testSignal (1, 1234);

    add ("clipA_flac", encode (flac, stereo, 24));
    add ("clipB_wav_gz", gzip (encode (wav, mono, 32)));
    add ("clipC_wav_gz", gzip (encode (wav, stereo, 16)));

    // The tolerance follows the sample format: a 16-bit step is about 3.1e-5, hence 5e-5 for
    // clipC. For clipB 1e-8 is less than the spacing of floats between 0.25 and 0.5 (about 3e-8),
    // so its larger samples must return exactly.
    struct Row { const char* name; const juce::AudioBuffer<float>* expected; float tolerance; };
    const Row rows[] = {
        { "clipA", &stereo, 2e-6f },
        { "clipB", &mono, 1e-8f },
        { "clipC", &stereo, 5e-5f },
    };
    for (const auto& r : rows)
    {
        CVNAudioBuffer<float> out;
        ASSERT_EQ (CVNStaticData::GetPackedAudio (r.name, out, nullptr), CVNStaticData::loaded) << r.name;
        ASSERT_EQ (int (out.getNumChannels()), r.expected->getNumChannels()) << r.name;
        ASSERT_EQ (int (out.getNumSamples()), r.expected->getNumSamples()) << r.name;
        for (int c = 0; c < r.expected->getNumChannels(); ++c)
            for (int i = 0; i < r.expected->getNumSamples(); ++i)
                ASSERT_NEAR (out.getChannel (uint32_t (c))[i], r.expected->getSample (c, i), r.tolerance) << r.name << " " << c << " " << i;
    }
}

TEST_F (PackedAudio, FlacIsTriedBeforeGzipWav)
{
    juce::FlacAudioFormat flac;
    juce::WavAudioFormat wav;
    // The two clips differ in shape, 1 x 100 against 2 x 50, so the size of the result tells which
    // one was decoded.
    add ("both_flac", encode (flac, testSignal (1, 100), 16));
    add ("both_wav_gz", gzip (encode (wav, testSignal (2, 50), 16)));

    CVNAudioBuffer<float> out;
    ASSERT_EQ (CVNStaticData::GetPackedAudio ("both", out), CVNStaticData::loaded);
    EXPECT_EQ (out.getNumChannels(), 1u);
    EXPECT_EQ (out.getNumSamples(), 100u);
}

TEST_F (PackedAudio, MissingOrUndecodableLeavesTheBufferAlone)
{
    const char junk[] = "this is not audio at all, neither flac nor gzip";
    juce::MemoryBlock junkBlock (junk, sizeof (junk));
    // Three ways to fail: a bad FLAC stream, bytes that aren't gzip, and valid gzip whose content
    // isn't a WAV file.
    add ("junk_flac", junkBlock);
    add ("junk2_wav_gz", junkBlock);
    add ("notwav_wav_gz", gzip (junkBlock));

    for (const char* name : { "missing", "junk", "junk2", "notwav", "" })
    {
        // An unusual shape and a marked sample reveal both a resize and an overwrite.
        CVNAudioBuffer<float> out (3, 7);
        out.getChannel (0)[0] = 42.0f;
        EXPECT_EQ (CVNStaticData::GetPackedAudio (name, out), CVNStaticData::notFound) << name;
        EXPECT_EQ (out.getNumChannels(), 3u);
        EXPECT_EQ (out.getNumSamples(), 7u);
        EXPECT_EQ (out.getChannel (0)[0], 42.0f);
    }
    CVNAudioBuffer<float> out;
    EXPECT_EQ (CVNStaticData::GetPackedAudio (nullptr, out), CVNStaticData::notFound);
}

TEST_F (PackedAudio, AnEmptyClipIsFoundButEmpty)
{
    juce::WavAudioFormat wav;
    add ("silence_wav_gz", gzip (encode (wav, juce::AudioBuffer<float> (2, 0), 16)));
    // Starts with 16 samples to show that an empty clip does resize the buffer, unlike one that
    // isn't found.
    CVNAudioBuffer<float> out (1, 16);
    EXPECT_EQ (CVNStaticData::GetPackedAudio ("silence", out), CVNStaticData::empty);
    EXPECT_EQ (out.getNumSamples(), 0u);
}

#if CVN_HAVE_SPRING_TABLE
TEST_F (PackedAudio, SpringImpulseResponsesDecode)
{
    CVNEmbeddedResources::addTable (CVN0352SpringResponses::namedResourceList,
                                    CVN0352SpringResponses::namedResourceListSize,
                                    &CVN0352SpringResponses::getNamedResource);
    CVNAudioBuffer<float> out;
    ASSERT_EQ (CVNStaticData::GetPackedAudio ("s06_short_441", out), CVNStaticData::loaded);
    EXPECT_GE (out.getNumChannels(), 1u);
    EXPECT_GT (out.getNumSamples(), 1000u);
    // A peak above 0 rules out a silent decode, and one of at most 1 rules out samples left at
    // integer scale.
    float peak = 0.0f;
    for (uint32_t i = 0; i < out.getNumSamples(); ++i)
        peak = std::max (peak, std::abs (out.getChannel (0)[i]));
    EXPECT_GT (peak, 0.0f);
    EXPECT_LE (peak, 1.0f);
}
#endif
