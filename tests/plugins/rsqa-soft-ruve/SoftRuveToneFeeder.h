#pragma once

// A host's audio thread in real time for RSQA Soft Ruve's panel tests and benchmarks: a
// 1 kHz tone stepping between -30 and -3 dBFS every 250 ms on both channels of a
// prepared processor, block after block at the pace of the block's duration, until
// stopped or paused. Stop it before the processor is prepared again.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace corvane::test
{
    class SoftRuveToneFeeder
    {
    public:
        SoftRuveToneFeeder (juce::AudioProcessor& p, double rateIn, int blockIn) : processor (p), rate (rateIn), block (blockIn)
        {
            thread = std::thread ([this] { run(); });
        }

        ~SoftRuveToneFeeder() { stop(); }

        void stop()
        {
            running.store (false);
            if (thread.joinable())
                thread.join();
        }

        /** The steps' amplitude at the time (seconds): -30 dBFS, then -3 dBFS, 250 ms each. */
        static float stepAmplitude (double t) noexcept
        {
            return std::fmod (t, 0.5) < 0.25 ? 0.031622777f : 0.70794578f;
        }

        /** False: silence (the host plays an empty stretch). */
        std::atomic<bool> playing { true };
        /** False: no blocks at all (a stopped transport). */
        std::atomic<bool> calling { true };
        std::atomic<int> blocks { 0 };

    private:
        void run()
        {
            const int channels = std::max ({ 2, processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels() });
            juce::AudioBuffer<float> buffer (channels, block);
            juce::MidiBuffer midi;
            double phase = 0.0, seconds = 0.0;
            const double step = 2.0 * 3.14159265358979 * 1000.0 / rate;
            auto next = std::chrono::steady_clock::now();
            const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (block / rate));
            while (running.load())
            {
                if (calling.load())
                {
                    const auto a = playing.load() ? stepAmplitude (seconds) : 0.0f;
                    buffer.clear();
                    for (int i = 0; i < block; ++i)
                    {
                        const auto v = (float) (a * std::sin (phase));
                        phase += step;
                        buffer.setSample (0, i, v);
                        buffer.setSample (1, i, v);
                    }
                    phase = std::fmod (phase, 2.0 * 3.14159265358979);
                    processor.processBlock (buffer, midi);
                    seconds += block / rate;
                    blocks.fetch_add (1);
                }
                next += period;
                std::this_thread::sleep_until (next);
            }
        }

        juce::AudioProcessor& processor;
        const double rate;
        const int block;
        std::atomic<bool> running { true };
        std::thread thread;
    };
}
