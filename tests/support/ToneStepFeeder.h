#pragma once

// The test signal of the RSQA products' panel tests and benchmarks: a 1 kHz tone on both
// channels stepping between -30 dBFS (the first 250 ms of every 500) and -3 dBFS (the
// second), played block by block, offline or by a host's audio thread in real time.

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <thread>

namespace corvane::test
{
    /** The steps' amplitude at the time (seconds). */
    inline float toneStepAmplitude (double t) noexcept { return std::fmod (t, 0.5) < 0.25 ? 0.031622777f : 0.70794578f; }

    /** One block of a 1 kHz sine on the first channels (two, or all of the buffer's), at
        the amplitude that amplitude(t) gives for each sample's time; phase and samples carry
        on between blocks. */
    inline void fillToneBlock (juce::AudioBuffer<float>& buffer, int block, double rate, double& phase, int64_t& samples,
                               const std::function<float (double)>& amplitude, int channels = 2)
    {
        channels = std::min (channels, buffer.getNumChannels());
        for (int i = 0; i < block; ++i)
        {
            const auto v = (float) (amplitude ((double) (samples + i) / rate) * std::sin (phase));
            phase += 2.0 * 3.14159265358979 * 1000.0 / rate;
            for (int c = 0; c < channels; ++c)
                buffer.setSample (c, i, v);
        }
        phase = std::fmod (phase, 2.0 * 3.14159265358979);
        samples += block;
    }

    /** A host's audio thread in real time: the tone steps through a prepared processor,
        block after block at the pace of a block's duration, on the main input's two
        channels or (sidechainToo) on every input channel. Stop it before the processor is
        prepared again. */
    class ToneStepFeeder
    {
    public:
        ToneStepFeeder (juce::AudioProcessor& p, double rateIn, int blockIn, bool sidechainToo = false)
            : processor (p), rate (rateIn), block (blockIn), everyChannel (sidechainToo)
        {
            thread = std::thread ([this] { run(); });
        }

        ~ToneStepFeeder() { stop(); }

        void stop()
        {
            running.store (false);
            if (thread.joinable())
                thread.join();
        }

        /** Silence while set (the host plays an empty stretch). */
        std::atomic<bool> muted { false };
        /** No blocks at all while set (a stopped transport). */
        std::atomic<bool> paused { false };
        std::atomic<int> blocks { 0 };
        /** CPU time the feeding thread has used (the processing, as a host's audio thread). */
        std::atomic<double> cpuSeconds { 0.0 };

    private:
        void run()
        {
            const int channels = std::max ({ 2, processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels() });
            juce::AudioBuffer<float> buffer (channels, block);
            buffer.clear();
            juce::MidiBuffer midi;
            double phase = 0.0;
            int64_t samples = 0;
            auto next = std::chrono::steady_clock::now();
            const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (block / rate));
            while (running.load())
            {
                if (! paused.load())
                {
                    fillToneBlock (buffer, block, rate, phase, samples, [this] (double t) { return muted.load() ? 0.0f : toneStepAmplitude (t); },
                                   everyChannel ? buffer.getNumChannels() : 2);
                    processor.processBlock (buffer, midi);
                    blocks.fetch_add (1);
                    timespec cpu {};
                    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &cpu);
                    cpuSeconds.store ((double) cpu.tv_sec + (double) cpu.tv_nsec * 1e-9);
                }
                next += period;
                std::this_thread::sleep_until (next);
            }
        }

        juce::AudioProcessor& processor;
        const double rate;
        const int block;
        const bool everyChannel;
        std::atomic<bool> running { true };
        std::thread thread;
    };
}
