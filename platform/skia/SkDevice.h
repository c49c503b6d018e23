#pragma once

#include "platform/skia/SkImageInfo.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

class GrRecordingContext;

/** The pixel targets a canvas draws into. Device coordinates run from the top-left
    corner, y down, in pixels. */
namespace skdevice
{
    class Device
    {
    public:
        Device (int w, int h) : width (w), height (h) {}
        virtual ~Device() = default;

        const int width, height;

        /** The JUCE context that renders into the device (made on first use and after
            finish). Its own transform stays the identity; the canvas hands every call
            its transform followed by baseTransform. */
        virtual juce::LowLevelGraphicsContext& context() = 0;
        /** Device coordinates to the context's coordinates. */
        virtual juce::AffineTransform baseTransform() const { return {}; }
        /** Counts the contexts made so far; a new value means saved JUCE states are gone. */
        virtual int contextGeneration() const { return 0; }

        /** Completes everything drawn so far (the context is made again when next used). */
        virtual void finish() {}

        /** Brackets a draw that may touch area (device pixels), for devices that must
            prepare their memory. */
        virtual void beginDraw (const SkIRect&) {}
        virtual void endDraw (const SkIRect&) {}

        /** Premultiplied BGRA pixels of area (inside the device), after finish. */
        virtual void readArea (const SkIRect& area, uint8_t* bgra, size_t rowBytes) = 0;
        virtual void writeArea (const SkIRect& area, const uint8_t* bgra, size_t rowBytes) = 0;
        /** Sets area to one premultiplied colour; false when the device has no fast way. */
        virtual bool fillArea (const SkIRect&, juce::PixelARGB) { return false; }

        /** The device's pixels as a JUCE image that stays valid while it is drawn
            (no copy where possible). */
        virtual juce::Image imageForDrawing() = 0;
        /** An independent copy of the pixels. */
        virtual juce::Image snapshot();

        /** True when the memory is RGBA: colours then reach it with red and blue swapped,
            or through beginDraw / endDraw. */
        virtual bool swapsRedBlue() const { return false; }

        virtual GrRecordingContext* recordingContext() const { return nullptr; }
        virtual int sampleCount() const { return 1; }
        virtual SkColorType colorType() const { return kBGRA_8888_SkColorType; }
    };

    /** Pixels in memory (the caller's or owned), premultiplied RGBA or BGRA. BGRA is
        JUCE's own ARGB layout; RGBA areas are swapped to BGRA around each draw. */
    class RasterDevice final : public Device
    {
    public:
        RasterDevice (int w, int h, void* pixels, size_t rowBytes, bool rgba);
        RasterDevice (int w, int h, bool rgba);
        ~RasterDevice() override;

        juce::LowLevelGraphicsContext& context() override;
        void beginDraw (const SkIRect& area) override;
        void endDraw (const SkIRect& area) override;
        void readArea (const SkIRect& area, uint8_t* bgra, size_t rowBytes) override;
        void writeArea (const SkIRect& area, const uint8_t* bgra, size_t rowBytes) override;
        bool fillArea (const SkIRect& area, juce::PixelARGB colour) override;
        /** Tells whoever keeps a copy of the image (a GL texture of it) that its pixels changed. */
        void pixelsChanged();
        juce::Image imageForDrawing() override;
        SkColorType colorType() const override { return rgba ? kRGBA_8888_SkColorType : kBGRA_8888_SkColorType; }
        bool swapsRedBlue() const override { return rgba; }

        uint8_t* pixelData() const { return pixels; }
        size_t rowBytes() const { return stride; }

    private:
        std::vector<uint8_t> owned;
        uint8_t* pixels;
        size_t stride;
        bool rgba;
        juce::Image image;
        std::unique_ptr<juce::LowLevelGraphicsContext> ctx;
    };

    /** A JUCE image whose pixels are memory the caller owns (ARGB layout). */
    juce::Image wrapPixels (uint8_t* pixels, int width, int height, size_t rowBytes);
}
