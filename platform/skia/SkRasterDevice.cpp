/*
 * Implements a drawing device over a block of 4-byte pixels, either supplied by the caller or
 * owned, and exposes that block to JUCE as an image without copying. JUCE is given the pixels blue
 * first, so an RGBA device swaps an area before JUCE draws on it and swaps it back afterwards;
 * beginDraw and endDraw must therefore be paired with the same area. Reads, writes and fills reach
 * the memory directly and convert as they go. Changes to the pixels are announced so that cached
 * copies of the image can be refreshed.
 */
#include "platform/skia/SkDevice.h"
#include "platform/skia/SkPixelConvert.h"

#include <cstring>

namespace skdevice
{
    namespace
    {
        // Presents foreign memory as JUCE pixel data. It neither copies nor frees the block, which
        // must outlive every image that refers to it.
        class ExternalPixelData final : public juce::ImagePixelData
        {
        public:
            ExternalPixelData (uint8_t* data, int w, int h, size_t rowBytes)
                : ImagePixelData (juce::Image::ARGB, w, h), pixels (data), stride (rowBytes) {}

            // Announces the change up front, since a caller asking for a context is about to draw.
            // The new Image shares ownership of this object, which must already be held by a Ptr,
            // as wrapPixels arranges.
            std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
            {
                sendDataChangeMessage();
                return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (juce::ImagePixelData::Ptr (this)));
            }

            void initialiseBitmapData (juce::Image::BitmapData& bd, int x, int y, juce::Image::BitmapData::ReadWriteMode mode) override
            {
                // With a stride of 100, x = 2 and y = 3 start at byte 308. The size runs from
                // there to the end of the last row, hence the subtraction of the x offset.
                bd.data = pixels + (size_t) y * stride + (size_t) x * 4;
                bd.size = (size_t) (height - y) * stride - (size_t) x * 4;
                bd.pixelFormat = juce::Image::ARGB;
                bd.lineStride = (int) stride;
                bd.pixelStride = 4;
                // The message goes out when write access is opened, before the caller has written
                // anything.
                if (mode != juce::Image::BitmapData::readOnly)
                    sendDataChangeMessage();
            }

            // The copy lives in JUCE's own memory, so it stays valid after the wrapped block is
            // gone. Rows are copied one at a time because the two strides may differ; the image is
            // not cleared first, as every row is overwritten.
            juce::ImagePixelData::Ptr clone() override
            {
                juce::Image copy (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
                juce::Image::BitmapData dst (copy, juce::Image::BitmapData::writeOnly);
                for (int row = 0; row < height; ++row)
                    std::memcpy (dst.getLinePointer (row), pixels + (size_t) row * stride, (size_t) width * 4);
                return copy.getPixelData();
            }

            std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

        private:
            uint8_t* pixels;
            size_t stride;
        };
    }

    juce::Image wrapPixels (uint8_t* pixels, int width, int height, size_t rowBytes)
    {
        return juce::Image (juce::ImagePixelData::Ptr (new ExternalPixelData (pixels, width, height, rowBytes)));
    }

    // Copies the whole device, so later drawing does not show in the result. It needs no clearing
    // because readArea covers the full size.
    juce::Image Device::snapshot()
    {
        juce::Image copy (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
        juce::Image::BitmapData dst (copy, juce::Image::BitmapData::writeOnly);
        readArea (SkIRect::MakeWH (width, height), dst.data, (size_t) dst.lineStride);
        return copy;
    }

    // Draws straight into the caller's memory, which the device does not free and which must stay
    // valid as long as the device or its image is used.
    RasterDevice::RasterDevice (int w, int h, void* px, size_t rowBytes, bool isRGBA)
        : Device (w, h), pixels (static_cast<uint8_t*> (px)), stride (rowBytes), rgba (isRGBA)
    {
        image = wrapPixels (pixels, w, h, stride);
    }

    // Owned pixels start as transparent black with no row padding. Widening to size_t before
    // multiplying matters: 30000 x 30000 x 4 does not fit a 32-bit int. The pixel pointer is taken
    // from owned, so owned has to be initialised before it.
    RasterDevice::RasterDevice (int w, int h, bool isRGBA)
        : Device (w, h), owned ((size_t) w * (size_t) h * 4, 0), pixels (owned.data()), stride ((size_t) w * 4), rgba (isRGBA)
    {
        image = wrapPixels (pixels, w, h, stride);
    }

    // The renderer draws into the image and its pixels, so it goes first, while both still exist.
    RasterDevice::~RasterDevice()
    {
        ctx.reset();
    }

    // Created on first use and then kept, so clip, transform and other renderer state carry over
    // between calls.
    juce::LowLevelGraphicsContext& RasterDevice::context()
    {
        if (ctx == nullptr)
            ctx = std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (image);
        return *ctx;
    }

    // Does nothing on a BGRA device. The area is clipped so that the swap stays inside the block;
    // a second call on the same area would undo the first.
    void RasterDevice::beginDraw (const SkIRect& area)
    {
        SkIRect r = area;
        if (rgba && r.intersect (SkIRect::MakeWH (width, height)))
            skpixels::swapRedBlue (pixels + (size_t) r.fTop * stride + (size_t) r.fLeft * 4, r.width(), r.height(), stride);
    }

    // Swapping is its own inverse, so running beginDraw again restores RGBA order.
    void RasterDevice::endDraw (const SkIRect& area)
    {
        beginDraw (area);
        pixelsChanged();
    }

    void RasterDevice::pixelsChanged()
    {
        // The toolkit's GL renderer keeps a texture per image it drew, until told its pixels changed.
        if (auto* data = image.getPixelData())
            data->sendDataChangeMessage();
    }

    // Does not clip: the area must lie inside the device, and the buffer needs area.height() rows
    // of rowBytes. The swap is done on the copy, leaving the device's pixels alone.
    void RasterDevice::readArea (const SkIRect& area, uint8_t* bgra, size_t rowBytes)
    {
        for (int y = 0; y < area.height(); ++y)
            std::memcpy (bgra + (size_t) y * rowBytes, pixels + (size_t) (area.fTop + y) * stride + (size_t) area.fLeft * 4, (size_t) area.width() * 4);
        if (rgba)
            skpixels::swapRedBlue (bgra, area.width(), area.height(), rowBytes);
    }

    // The area must lie inside the device here too. The swap happens after the copy, in the
    // device's memory, because the source is const.
    void RasterDevice::writeArea (const SkIRect& area, const uint8_t* bgra, size_t rowBytes)
    {
        for (int y = 0; y < area.height(); ++y)
            std::memcpy (pixels + (size_t) (area.fTop + y) * stride + (size_t) area.fLeft * 4, bgra + (size_t) y * rowBytes, (size_t) area.width() * 4);
        if (rgba)
            skpixels::swapRedBlue (pixels + (size_t) area.fTop * stride + (size_t) area.fLeft * 4, area.width(), area.height(), stride);
        pixelsChanged();
    }

    // Replaces the pixels rather than blending. The colour is stored as given, so it has to be
    // premultiplied already. An area outside the device is a success with nothing drawn.
    bool RasterDevice::fillArea (const SkIRect& area, juce::PixelARGB colour)
    {
        SkIRect r = area;
        if (! r.intersect (SkIRect::MakeWH (width, height)))
            return true;
        // Opaque red is 0, 0, 255, 255 in blue-first order, and 255, 0, 0, 255 once swapped for an
        // RGBA device.
        uint8_t bytes[4] { colour.getBlue(), colour.getGreen(), colour.getRed(), colour.getAlpha() };
        if (rgba)
            std::swap (bytes[0], bytes[2]);
        if (r.isEmpty())
            return true;
        // One row written pixel by pixel, the others copied from it (a clear is one memset a row).
        const auto rowBytes = (size_t) r.width() * 4;
        uint8_t* first = pixels + (size_t) r.fTop * stride + (size_t) r.fLeft * 4;
        // True for transparent black and opaque white, for example, where all four bytes are equal
        // and memset can do the whole row.
        const bool uniform = bytes[0] == bytes[1] && bytes[1] == bytes[2] && bytes[2] == bytes[3];
        if (uniform)
            std::memset (first, bytes[0], rowBytes);
        else
            for (uint8_t* p = first; p < first + rowBytes; p += 4)
                std::memcpy (p, bytes, 4);
        for (int y = r.fTop + 1; y < r.fBottom; ++y)
        {
            uint8_t* row = pixels + (size_t) y * stride + (size_t) r.fLeft * 4;
            if (uniform)
                std::memset (row, bytes[0], rowBytes);
            else
                std::memcpy (row, first, rowBytes);
        }
        pixelsChanged();
        return true;
    }

    // A BGRA device returns the live image, which shares its pixels and shows later drawing. An
    // RGBA device returns a converted copy, since its raw bytes would appear with red and blue
    // exchanged.
    juce::Image RasterDevice::imageForDrawing()
    {
        if (! rgba)
            return image;
        return snapshot();
    }
}
