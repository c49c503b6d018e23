#pragma once

// A small plug-in host for the hosted benchmarks: our VST3 bundles and the other makers'
// LV2 plug-ins they are compared with, loaded in the same process on the main thread.

#include "bench/support/BenchPacing.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <memory>
#include <thread>

namespace juce
{
// JUCE's own dispatch step (its message loop calls it); modal loops are off in this build.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace corvane::bench
{
    /** Dispatches the message thread's queue for ms milliseconds. */
    inline void pumpMessages (int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
        while (std::chrono::steady_clock::now() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    /** Waits (up to 10 s) until the process is idle while nothing is played: a plug-in may
        build instances or convert data in the background after loading. That is load time,
        not processing: it must not count in a real-time factor. */
    inline void waitForBackgroundWork()
    {
        for (int i = 0; i < 100; ++i)
        {
            const double before = processCpuSeconds();
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            if (processCpuSeconds() - before < 0.005)
                return;
        }
    }

    /** The host's formats (VST3 and LV2), made once on the message (main) thread. */
    struct Host
    {
        static Host& get()
        {
            // Never destroyed: shutting JUCE down at exit would run after the loaded
            // plug-ins' own statics are gone.
            static Host* host = new Host();
            return *host;
        }

        /** A bundle path or an LV2 URI; null with the reason in error when it fails. */
        std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& fileOrIdentifier, double rate, int block,
                                                         juce::String& error)
        {
            for (auto* format : formats.getFormats())
            {
                if (! format->fileMightContainThisPluginType (fileOrIdentifier))
                    continue;
                juce::OwnedArray<juce::PluginDescription> types;
                format->findAllTypesForFile (types, fileOrIdentifier);
                if (types.size() == 1)
                    return formats.createPluginInstance (*types[0], rate, block, error);
            }
            error = "not found: " + fileOrIdentifier;
            return nullptr;
        }

        bool has (const juce::String& fileOrIdentifier)
        {
            for (auto* format : formats.getFormats())
            {
                juce::OwnedArray<juce::PluginDescription> types;
                if (format->fileMightContainThisPluginType (fileOrIdentifier))
                    format->findAllTypesForFile (types, fileOrIdentifier);
                if (! types.isEmpty())
                    return true;
            }
            return false;
        }

        juce::ScopedJuceInitialiser_GUI juce;
        juce::AudioPluginFormatManager formats;

    private:
        Host()
        {
            formats.addFormat (new juce::VST3PluginFormat());
            formats.addFormat (new juce::LV2PluginFormat());
        }
    };

    /** The hosted parameter whose host id is id (with legacy ids, its place in the list). */
    inline juce::AudioProcessorParameter* parameterWithId (juce::AudioPluginInstance& instance, int id)
    {
        for (auto* p : instance.getParameters())
            if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                if (withId->getParameterID() == juce::String (id))
                    return p;
        return nullptr;
    }
} // namespace corvane::bench
