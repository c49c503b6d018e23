#pragma once

// What the editor benchmarks share: a display made ready once, a message loop run as a
// host runs it, pink noise, and an audio thread that plays a processor in real time while
// the message thread draws its editor.

#include "bench/support/BenchHost.h"
#include "bench/support/BenchPacing.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <thread>
#include <vector>

namespace corvane::bench
{
    /** Once: JUCE, X errors ignored (Xvfb lacks window-manager atoms), the preferences the
        editors read and write in a temporary folder, never the user's. False without a
        display. */
    inline bool prepareEditorDisplay()
    {
        static const bool ready = []
        {
            if (std::getenv ("DISPLAY") == nullptr)
                return false;
            Host::get();
            using Handler = int (*) (void*, void*);
            using SetHandler = Handler (*) (Handler);
            if (auto* lib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
                if (auto set = reinterpret_cast<SetHandler> (dlsym (lib, "XSetErrorHandler")))
                    set ([] (void*, void*) { return 0; });
            const auto folder = juce::File::createTempFile ("corvane-editor-bench");
            folder.createDirectory();
            setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
            return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
        }();
        return ready;
    }

    /** Runs the message loop until done() or the time is up; false on the time-out. */
    template <typename Done>
    bool pumpUntil (Done done, int timeoutMs = 5000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (! done())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                std::this_thread::yield();
        }
        return true;
    }

    /** Times one frame of the open editor per iteration (manual time): painted whole into an
        image on the software path, requested and awaited on the GPU path; draw_ms is what the
        renderer itself reports. beforeEach runs untimed before each frame. */
    template <typename Editor, typename BeforeEach>
    void timeEditorFrames (benchmark::State& state, Editor& editor, bool software, BeforeEach beforeEach)
    {
        juce::Image target (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        double rendererSeconds = 0;
        for (auto _ : state)
        {
            beforeEach();
            const auto start = std::chrono::steady_clock::now();
            if (software)
            {
                juce::Graphics g (target);
                editor.paintEntireComponent (g, true);
            }
            else
            {
                const auto before = editor.getFramesDrawn();
                editor.requestFrame();
                if (! pumpUntil ([&] { return editor.getFramesDrawn() > before; }))
                {
                    state.SkipWithError ("the renderer stopped");
                    break;
                }
            }
            state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
            rendererSeconds += (double) editor.getLastFrameDurationNs() * 1e-9;
        }
        state.counters["draw_ms"] = benchmark::Counter (rendererSeconds * 1000.0, benchmark::Counter::kAvgIterations);
        state.SetLabel (std::to_string (editor.getWidth()) + "x" + std::to_string (editor.getHeight()));
    }

    /** Dispatches messages as a host's message loop does, blocking between them; a timer
        that does nothing wakes the loop every wakeMs. */
    inline void runMessageLoop (int ms, int wakeMs = 50)
    {
        struct Waker final : juce::Timer
        {
            void timerCallback() override {}
        } waker;
        waker.startTimer (wakeMs);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
        while (std::chrono::steady_clock::now() < end)
            juce::dispatchNextMessageOnSystemQueue (false);
    }

    /** The share of one core (percent) the whole process takes while the message loop runs
        for ms: every thread, the audio thread's and the GL driver's included. */
    inline double processCpuPercentOver (int ms)
    {
        const auto cpu = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        runMessageLoop (ms);
        const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        return (processCpuSeconds() - cpu) / wall * 100.0;
    }

    /** Pink noise (-3 dB per octave) from white noise through the economy filter of Paul
        Kellett's "Filter to make pink noise from white" (musicdsp.org), scaled to about
        -21 dBFS RMS (peaks below 0.4). */
    class PinkNoise
    {
    public:
        float next() noexcept
        {
            seed = seed * 1664525u + 1013904223u;
            const float white = (float) (int32_t) seed * (1.0f / 2147483648.0f);
            b0 = 0.99765f * b0 + white * 0.0990460f;
            b1 = 0.96300f * b1 + white * 0.2965164f;
            b2 = 0.57000f * b2 + white * 1.0526913f;
            return (b0 + b1 + b2 + white * 0.1848f) * 0.05f;
        }

    private:
        uint32_t seed = 22222u;
        float b0 = 0, b1 = 0, b2 = 0;
    };

    /** A host's transport for the played processor: playing (or stopped) at 120 BPM in 4/4. */
    class BenchPlayHead final : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (120.0);
            info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
            const bool isPlaying = playing.load();
            info.setIsPlaying (isPlaying);
            const auto samples = position.load();
            info.setTimeInSamples (samples);
            info.setTimeInSeconds ((double) samples / 48000.0);
            info.setPpqPosition ((double) samples / 48000.0 * 2.0);
            return info;
        }

        std::atomic<bool> playing { true };
        std::atomic<int64_t> position { 0 };
    };

    /** An audio thread that plays pink noise through a prepared processor in real time
        (48 kHz, blocks of 512), as a host's audio callback does, until stopped; while
        the transport is stopped it calls nothing (a host that suspends a stopped track). */
    class PinkNoisePlayer
    {
    public:
        static constexpr double rate = 48000.0;
        static constexpr int block = 512;

        explicit PinkNoisePlayer (juce::AudioProcessor& p) : processor (p)
        {
            processor.setPlayHead (&playHead);
            const int channels = std::max ({ 2, processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels() });
            buffer.setSize (channels, block);
            thread = std::thread ([this] { run(); });
        }

        ~PinkNoisePlayer()
        {
            quit.store (true);
            thread.join();
            processor.setPlayHead (nullptr);
        }

        /** Starts or stops the transport; stopped, no block is processed. */
        void setPlaying (bool shouldPlay) noexcept { playHead.playing.store (shouldPlay); }

    private:
        void run()
        {
            const AudioThreadPriority priority;
            const auto step = std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (block / rate));
            auto deadline = std::chrono::steady_clock::now() + step;
            while (! quit.load())
            {
                if (playHead.playing.load())
                {
                    for (int i = 0; i < block; ++i)
                    {
                        const float v = noise.next();
                        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                            buffer.setSample (ch, i, v);
                    }
                    processor.processBlock (buffer, midi);
                    midi.clear();
                    playHead.position.fetch_add (block);
                }
                else
                {
                    // Stopped, a host's audio thread sleeps: a long nap, the pace picked up after.
                    std::this_thread::sleep_for (std::chrono::milliseconds (20));
                }
                const auto now = std::chrono::steady_clock::now();
                if (now > deadline)
                    deadline = now;
                std::this_thread::sleep_until (deadline);
                deadline += step;
            }
        }

        juce::AudioProcessor& processor;
        BenchPlayHead playHead;
        PinkNoise noise;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
        std::atomic<bool> quit { false };
        std::thread thread;
    };
} // namespace corvane::bench
