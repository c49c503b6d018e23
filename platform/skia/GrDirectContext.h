#pragma once

#include "platform/skia/GrTypes.h"
#include "platform/skia/SkRefCnt.h"

#include <cstddef>
#include <vector>

namespace juce { class OpenGLContext; }
namespace skdevice { class Device; }

/** A GPU context that surfaces can be made on. */
class GrRecordingContext : public SkRefCnt
{
public:
    /** The JUCE GL context the surfaces draw through; it must be current on the
        thread that draws. */
    juce::OpenGLContext* glContext() const { return context; }

protected:
    explicit GrRecordingContext (juce::OpenGLContext* c) : context (c) {}

private:
    juce::OpenGLContext* context;
};

/** The GL "direct context": made on the thread where a JUCE OpenGL context is current,
    used only there. The resource-cache limit is a budget figure that callers set and
    read; this layer keeps no cache beyond JUCE's own. */
class GrDirectContext final : public GrRecordingContext
{
public:
    /** Null when no JUCE OpenGL context is current on the calling thread. */
    static sk_sp<GrDirectContext> MakeGL();

    size_t getResourceCacheLimit() const { return cacheLimit; }
    void setResourceCacheLimit (size_t maxResourceBytes) { cacheLimit = maxResourceBytes; }

    /** Tells the context that GL state was changed behind its back; surfaces rebind
        what they need on their next draw. */
    void resetContext (uint32_t state = kAll_GrBackendState);
    void flush() {}
    bool submit (bool syncCpu = false);
    void flushAndSubmit (bool syncCpu = false) { flush(); submit (syncCpu); }
    bool abandoned() const { return false; }

    /** For the layer's own use: GPU devices made on this context, finished by
        resetContext and submit. */
    void attachDevice (skdevice::Device* device);
    void detachDevice (skdevice::Device* device);

private:
    explicit GrDirectContext (juce::OpenGLContext* c) : GrRecordingContext (c) {}

    size_t cacheLimit = 256 * 1024 * 1024;
    std::vector<skdevice::Device*> devices;
};
