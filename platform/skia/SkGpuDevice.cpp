// GPU surfaces: JUCE's OpenGL renderer drawing into framebuffers of our own.

#include "platform/skia/GrBackendSurface.h"
#include "platform/skia/GrDirectContext.h"
#include "platform/skia/SkDevice.h"
#include "platform/skia/SkSurface.h"

#include <juce_opengl/juce_opengl.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <cstring>

using namespace juce::gl;

namespace
{
    /** Puts back the framebuffer and texture bindings of the enclosing code. */
    struct BindingGuard
    {
        BindingGuard()
        {
            glGetIntegerv (GL_DRAW_FRAMEBUFFER_BINDING, &draw);
            glGetIntegerv (GL_READ_FRAMEBUFFER_BINDING, &read);
            glGetIntegerv (GL_TEXTURE_BINDING_2D, &texture);
            scissor = glIsEnabled (GL_SCISSOR_TEST);
        }
        ~BindingGuard()
        {
            // What a JUCE renderer deleted meanwhile (its own textures and buffers, when it
            // ends) is bound as nothing: binding a deleted name is an error.
            const auto live = [] (GLint name, auto isName) { return name > 0 && isName ((GLuint) name) ? (GLuint) name : 0u; };
            glBindFramebuffer (GL_DRAW_FRAMEBUFFER, live (draw, [] (GLuint n) { return glIsFramebuffer (n) == GL_TRUE; }));
            glBindFramebuffer (GL_READ_FRAMEBUFFER, live (read, [] (GLuint n) { return glIsFramebuffer (n) == GL_TRUE; }));
            glBindTexture (GL_TEXTURE_2D, live (texture, [] (GLuint n) { return glIsTexture (n) == GL_TRUE; }));
            if (scissor)
                glEnable (GL_SCISSOR_TEST);
            else
                glDisable (GL_SCISSOR_TEST);
        }
        GLint draw = 0, read = 0, texture = 0;
        GLboolean scissor = GL_FALSE;
    };

    class GpuDevice final : public skdevice::Device
    {
    public:
        GpuDevice (GrDirectContext& context, int w, int h, GLuint textureName, bool ownsTextureName, bool topLeft, SkColorType ct)
            : Device (w, h), grContext (sk_ref_sp (&context)), gl (*context.glContext()), texture (textureName),
              ownsTexture (ownsTextureName), flipped (topLeft), colourType (ct)
        {
        }

        ~GpuDevice() override
        {
            grContext->detachDevice (this);
            if (juce::OpenGLContext::getCurrentContext() != &gl)
            {
                // Off the GL thread nothing may call GL: the names are left to the context's end.
                releaseOwnership();
                (void) ctx.release();
                if (glImage.isValid())
                    (void) new juce::Image (std::move (glImage));
                return;
            }
            finish();
            if (msaaFramebuffer != 0) glDeleteFramebuffers (1, &msaaFramebuffer);
            if (msaaRenderbuffer != 0) glDeleteRenderbuffers (1, &msaaRenderbuffer);
            if (framebuffer != 0) glDeleteFramebuffers (1, &framebuffer);
            if (ownsTexture && texture != 0) glDeleteTextures (1, &texture);
        }

        /** Makes the framebuffers; false when GL refuses them. */
        bool create (int samples)
        {
            const BindingGuard guard;
            glGenFramebuffers (1, &framebuffer);
            glBindFramebuffer (GL_FRAMEBUFFER, framebuffer);
            glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
            if (glCheckFramebufferStatus (GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
                return false;
            if (samples > 1)
            {
                GLint maxSamples = 0;
                glGetIntegerv (GL_MAX_SAMPLES, &maxSamples);
                if (samples > maxSamples)
                    return false;
                glGenRenderbuffers (1, &msaaRenderbuffer);
                glBindRenderbuffer (GL_RENDERBUFFER, msaaRenderbuffer);
                glRenderbufferStorageMultisample (GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
                glBindRenderbuffer (GL_RENDERBUFFER, 0);
                glGenFramebuffers (1, &msaaFramebuffer);
                glBindFramebuffer (GL_FRAMEBUFFER, msaaFramebuffer);
                glFramebufferRenderbuffer (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaRenderbuffer);
                if (glCheckFramebufferStatus (GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE || glGetError() != GL_NO_ERROR)
                    return false;
                sampleCountValue = samples;
            }
            // Buffers of our own start transparent; a wrapped texture keeps its pixels.
            if (ownsTexture || msaaFramebuffer != 0)
            {
                glBindFramebuffer (GL_FRAMEBUFFER, drawFramebuffer());
                glDisable (GL_SCISSOR_TEST);
                glClearColor (0, 0, 0, 0);
                glClear (GL_COLOR_BUFFER_BIT);
            }
            grContext->attachDevice (this);
            return glGetError() == GL_NO_ERROR;
        }

        juce::LowLevelGraphicsContext& context() override
        {
            // Off the GL thread nothing may touch GL: such drawing goes nowhere.
            if (juce::OpenGLContext::getCurrentContext() != &gl)
            {
                if (sink == nullptr)
                    sink = std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (juce::Image::ARGB, 1, 1, true));
                return *sink;
            }
            // JUCE's GL renderer binds its framebuffer, viewport and buffers once, when it
            // is made, and draws into whatever is bound later; two of them alive at once
            // draw into each other's targets. So one device's renderer lives at a time on
            // this thread: taking ours finishes the one before.
            if (ownerOf (gl) != this)
            {
                finishOwner();
                finish();
            }
            if (ctx == nullptr)
            {
                ctx = juce::createOpenGLGraphicsContext (gl, drawFramebuffer(), width, height);
                setOwner();
                ++generation;
            }
            else
            {
                // Reading a JUCE OpenGL image's pixels (a surface drawn into a raster layer)
                // binds the context's own framebuffer: ours again before the next draw.
                glBindFramebuffer (GL_FRAMEBUFFER, drawFramebuffer());
                glViewport (0, 0, width, height);
            }
            return *ctx;
        }

        juce::AffineTransform baseTransform() const override
        {
            // JUCE draws y-down into a y-up framebuffer: rows land bottom-up unless flipped.
            return flipped ? juce::AffineTransform (1, 0, 0, 0, -1, (float) height) : juce::AffineTransform();
        }

        int contextGeneration() const override { return generation; }

        void finish() override
        {
            if (ctx == nullptr || juce::OpenGLContext::getCurrentContext() != &gl)
                return;
            {
                // What the renderer still holds goes into our buffer, whatever was bound since.
                const BindingGuard guard;
                GLint viewport[4] {};
                glGetIntegerv (GL_VIEWPORT, viewport);
                glBindFramebuffer (GL_FRAMEBUFFER, drawFramebuffer());
                glViewport (0, 0, width, height);
                ctx.reset();
                glViewport (viewport[0], viewport[1], viewport[2], viewport[3]);
            }
            releaseOwnership();
            resolve();
        }

        void readArea (const SkIRect& area, uint8_t* bgra, size_t rowBytes) override
        {
            if (juce::OpenGLContext::getCurrentContext() != &gl)
            {
                for (int y = 0; y < area.height(); ++y)
                    std::memset (bgra + (size_t) y * rowBytes, 0, (size_t) area.width() * 4);
                return;
            }
            finish();
            const BindingGuard guard;
            glBindFramebuffer (GL_READ_FRAMEBUFFER, framebuffer);
            glPixelStorei (GL_PACK_ALIGNMENT, 4);
            glPixelStorei (GL_PACK_ROW_LENGTH, (GLint) (rowBytes / 4));
            glReadPixels (area.fLeft, glRow (area), area.width(), area.height(), GL_BGRA, GL_UNSIGNED_BYTE, bgra);
            glPixelStorei (GL_PACK_ROW_LENGTH, 0);
            if (! flipped)
                flipRows (bgra, area.width(), area.height(), rowBytes);
        }

        void writeArea (const SkIRect& area, const uint8_t* bgra, size_t rowBytes) override
        {
            if (juce::OpenGLContext::getCurrentContext() != &gl)
                return;
            // Replace the area: clear it, then draw the pixels over it without any clip.
            fillArea (area, juce::PixelARGB (0, 0, 0, 0));
            juce::Image pixels (juce::Image::ARGB, area.width(), area.height(), false, juce::SoftwareImageType());
            {
                juce::Image::BitmapData bd (pixels, juce::Image::BitmapData::writeOnly);
                for (int y = 0; y < area.height(); ++y)
                    std::memcpy (bd.getLinePointer (y), bgra + (size_t) y * rowBytes, (size_t) area.width() * 4);
            }
            {
                finishOwner();
                auto writer = juce::createOpenGLGraphicsContext (gl, drawFramebuffer(), width, height);
                writer->setInterpolationQuality (juce::Graphics::lowResamplingQuality);
                writer->setFill (juce::Colours::black);
                writer->drawImage (pixels, juce::AffineTransform::translation ((float) area.fLeft, (float) area.fTop).followedBy (baseTransform()));
            }
            resolve();
        }

        bool fillArea (const SkIRect& areaIn, juce::PixelARGB colour) override
        {
            SkIRect area = areaIn;
            if (! area.intersect (SkIRect::MakeWH (width, height)) || juce::OpenGLContext::getCurrentContext() != &gl)
                return true;
            finish();
            {
                const BindingGuard guard;
                glBindFramebuffer (GL_FRAMEBUFFER, drawFramebuffer());
                glEnable (GL_SCISSOR_TEST);
                glScissor (area.fLeft, glRow (area), area.width(), area.height());
                glClearColor (colour.getRed() / 255.0f, colour.getGreen() / 255.0f, colour.getBlue() / 255.0f, colour.getAlpha() / 255.0f);
                glClear (GL_COLOR_BUFFER_BIT);
            }
            resolve();
            return true;
        }

        /** For a bottom-left target over a JUCE OpenGL image: that image, drawn by JUCE
            straight from its texture. Otherwise a copy. */
        juce::Image imageForDrawing() override
        {
            if (glImage.isValid() && ! flipped && juce::OpenGLContext::getCurrentContext() == &gl)
            {
                finish();
                return glImage;
            }
            return snapshot();
        }

        /** Keeps the JUCE OpenGL image whose texture this device draws into. */
        void adoptImage (juce::Image image) { glImage = std::move (image); }
        GrRecordingContext* recordingContext() const override { return grContext.get(); }
        int sampleCount() const override { return sampleCountValue; }
        SkColorType colorType() const override { return colourType; }

    private:
        GLuint drawFramebuffer() const { return msaaFramebuffer != 0 ? msaaFramebuffer : framebuffer; }

        // First GL row of a device area (GL rows count from the bottom).
        int glRow (const SkIRect& area) const { return flipped ? area.fTop : height - area.fBottom; }

        void resolve()
        {
            if (msaaFramebuffer == 0)
                return;
            const BindingGuard guard;
            glBindFramebuffer (GL_READ_FRAMEBUFFER, msaaFramebuffer);
            glBindFramebuffer (GL_DRAW_FRAMEBUFFER, framebuffer);
            glDisable (GL_SCISSOR_TEST);
            glBlitFramebuffer (0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }

        static void flipRows (uint8_t* data, int w, int h, size_t rowBytes)
        {
            std::vector<uint8_t> tmp ((size_t) w * 4);
            for (int y = 0; y < h / 2; ++y)
            {
                uint8_t* a = data + (size_t) y * rowBytes;
                uint8_t* b = data + (size_t) (h - 1 - y) * rowBytes;
                std::memcpy (tmp.data(), a, tmp.size());
                std::memcpy (a, b, tmp.size());
                std::memcpy (b, tmp.data(), tmp.size());
            }
        }

        sk_sp<GrDirectContext> grContext;
        juce::OpenGLContext& gl;
        GLuint texture = 0, framebuffer = 0, msaaFramebuffer = 0, msaaRenderbuffer = 0;
        bool ownsTexture, flipped;
        SkColorType colourType;
        // The device whose JUCE renderer is alive, per GL context (a device may be destroyed
        // off the GL thread, so the record is shared and locked, not thread-local).
        static std::mutex& ownersMutex()
        {
            static std::mutex m;
            return m;
        }

        static std::map<const juce::OpenGLContext*, GpuDevice*>& owners()
        {
            static std::map<const juce::OpenGLContext*, GpuDevice*> m;
            return m;
        }

        static GpuDevice* ownerOf (const juce::OpenGLContext& context)
        {
            const std::lock_guard<std::mutex> lock (ownersMutex());
            const auto found = owners().find (&context);
            return found != owners().end() ? found->second : nullptr;
        }

        void setOwner()
        {
            const std::lock_guard<std::mutex> lock (ownersMutex());
            owners()[&gl] = this;
        }

        void releaseOwnership()
        {
            const std::lock_guard<std::mutex> lock (ownersMutex());
            const auto found = owners().find (&gl);
            if (found != owners().end() && found->second == this)
                owners().erase (found);
        }

        /** Finishes the renderer of whichever device holds one on our GL context. */
        void finishOwner()
        {
            if (auto* previous = ownerOf (gl); previous != nullptr && previous != this)
                previous->finish();
        }

        int sampleCountValue = 1;
        int generation = 0;
        std::unique_ptr<juce::LowLevelGraphicsContext> ctx, sink;
        juce::Image glImage;
    };

    GrDirectContext* usableContext (GrRecordingContext* context)
    {
        auto* direct = dynamic_cast<GrDirectContext*> (context);
        if (direct == nullptr || direct->glContext() == nullptr || juce::OpenGLContext::getCurrentContext() != direct->glContext())
            return nullptr;
        return direct;
    }

    bool isGpuLayout (SkColorType ct) { return ct == kRGBA_8888_SkColorType || ct == kBGRA_8888_SkColorType; }
}

sk_sp<GrDirectContext> GrDirectContext::MakeGL()
{
    auto* current = juce::OpenGLContext::getCurrentContext();
    if (current == nullptr)
        return nullptr;
    return sk_sp<GrDirectContext> (new GrDirectContext (current));
}

void GrDirectContext::attachDevice (skdevice::Device* device) { devices.push_back (device); }

void GrDirectContext::detachDevice (skdevice::Device* device)
{
    devices.erase (std::remove (devices.begin(), devices.end(), device), devices.end());
}

void GrDirectContext::resetContext (uint32_t)
{
    // Pending JUCE drawing assumes the GL state it set; finish it before others change it.
    for (auto* d : devices)
        d->finish();
}

bool GrDirectContext::submit (bool)
{
    for (auto* d : devices)
        d->finish();
    return true;
}

sk_sp<SkSurface> SkSurface::MakeRenderTarget (GrRecordingContext* context, SkBudgeted, const SkImageInfo& info, int sampleCount,
                                              GrSurfaceOrigin origin, const SkSurfaceProps*, bool)
{
    auto* direct = usableContext (context);
    if (direct == nullptr || info.isEmpty() || ! isGpuLayout (info.colorType()) || info.alphaType() != kPremul_SkAlphaType)
        return nullptr;

    // The texture belongs to a JUCE OpenGL image, so other GPU canvases draw it without a copy.
    juce::Image image (juce::Image::ARGB, info.width(), info.height(), true, juce::OpenGLImageType());
    auto* frameBuffer = juce::OpenGLImageType::getFrameBufferFrom (image);
    if (frameBuffer == nullptr || frameBuffer->getTextureID() == 0)
        return nullptr;
    const GLuint texture = frameBuffer->getTextureID();
    auto device = std::make_unique<GpuDevice> (*direct, info.width(), info.height(), texture, false,
                                               origin == kTopLeft_GrSurfaceOrigin, info.colorType());
    device->adoptImage (image);
    if (! device->create (sampleCount))
        return nullptr;
    return SkSurfaceFactory::make (std::move (device));
}

sk_sp<SkSurface> SkSurface::MakeFromBackendTexture (GrRecordingContext* context, const GrBackendTexture& texture, GrSurfaceOrigin origin,
                                                    int sampleCount, SkColorType colorType, sk_sp<SkColorSpace>, const SkSurfaceProps*)
{
    auto* direct = usableContext (context);
    GrGLTextureInfo info;
    if (direct == nullptr || ! texture.getGLTextureInfo (&info) || info.fTarget != GL_TEXTURE_2D || ! isGpuLayout (colorType))
        return nullptr;
    auto device = std::make_unique<GpuDevice> (*direct, texture.width(), texture.height(), info.fID, false,
                                               origin == kTopLeft_GrSurfaceOrigin, colorType);
    if (! device->create (sampleCount))
        return nullptr;
    return SkSurfaceFactory::make (std::move (device));
}
