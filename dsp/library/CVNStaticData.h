#pragma once

#include "dsp/library/CVNAudioBuffer.h"

/** Audio clips compiled into the plug-in file (see CVNEmbeddedResources), stored as FLAC
    ("<name>_flac") or as gzip-compressed WAV ("<name>_wav_gz"). */
class CVNStaticData
{
public:
    enum LoadResult : int
    {
        loaded = 0,
        empty = 1,    ///< found, but the clip holds no samples
        notFound = 2  ///< no such resource, no reader accepts it, or it failed to decode
    };

    /** Decodes the clip called name into out (channels x length, floats in [-1, 1) for
        integer data). On notFound out is left as it was; on empty it holds no samples.
        Allocates and decodes: call it off the audio thread (a loader thread). The third
        argument is not used. Throws std::bad_alloc when memory runs out. */
    static LoadResult GetPackedAudio (const char* name, CVNAudioBuffer<float>& out, const char* unused = nullptr);
};
