#include "platform/skia/SkBlur.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace skblur
{
    std::vector<float> gaussianKernel (float sigma)
    {
        if (! (sigma >= 0.05f) || ! std::isfinite (sigma))
            return { 1.0f };
        const int radius = (int) std::ceil (3.0f * sigma);
        std::vector<float> kernel ((size_t) (2 * radius + 1));
        double sum = 0;
        for (int i = -radius; i <= radius; ++i)
        {
            const double w = std::exp (-(double) i * i / (2.0 * sigma * sigma));
            kernel[(size_t) (i + radius)] = (float) w;
            sum += w;
        }
        for (auto& w : kernel)
            w = (float) (w / sum);
        return kernel;
    }

    namespace
    {
        // One pass over `count` lines of `length` samples, `channels` interleaved,
        // with sample i of line l at base + l * lineStep + i * sampleStep.
        void convolve (float* data, int length, int count, int channels, size_t sampleStep, size_t lineStep,
                       const std::vector<float>& kernel, int contentStart, int contentEnd, SkTileMode tileMode)
        {
            if (kernel.size() <= 1 || length <= 0)
                return;
            const int radius = (int) kernel.size() / 2;
            const int taps = (int) kernel.size();
            // Each line is copied per channel into a padded buffer, so the inner loop is a plain
            // dot product: outside the content it holds 0 (decal) or the edge sample (clamp).
            std::vector<float> padded ((size_t) (length + 2 * radius));
            std::vector<float> acc ((size_t) length);
            const bool clamp = tileMode != SkTileMode::kDecal && contentEnd > contentStart;
            const int lo = std::max (0, contentStart), hi = std::min (length, contentEnd);
            for (int l = 0; l < count; ++l)
            {
                float* base = data + (size_t) l * lineStep;
                for (int c = 0; c < channels; ++c)
                {
                    float* p = padded.data() + radius;
                    for (int i = -radius; i < length + radius; ++i)
                    {
                        int j = i;
                        if (j < lo || j >= hi)
                        {
                            if (! clamp || hi <= lo)
                            {
                                p[i] = 0;
                                continue;
                            }
                            j = std::clamp (j, lo, hi - 1);
                        }
                        p[i] = base[(size_t) j * sampleStep + (size_t) c];
                    }
                    // Tap by tap over the whole line, so the multiply-adds run as vectors.
                    std::fill (acc.begin(), acc.end(), 0.0f);
                    for (int t = 0; t < taps; ++t)
                        juce::FloatVectorOperations::addWithMultiply (acc.data(), padded.data() + t, kernel[(size_t) t], length);
                    for (int i = 0; i < length; ++i)
                        base[(size_t) i * sampleStep + (size_t) c] = acc[(size_t) i];
                }
            }
        }

        void blurGeneric (uint8_t* pixels, int width, int height, size_t rowBytes, int channels,
                          float sigmaX, float sigmaY, const SkIRect& content, SkTileMode tileMode)
        {
            if (width <= 0 || height <= 0)
                return;
            const auto kx = gaussianKernel (sigmaX);
            const auto ky = gaussianKernel (sigmaY);
            if (kx.size() <= 1 && ky.size() <= 1)
                return;

            std::vector<float> buffer ((size_t) width * (size_t) height * (size_t) channels);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width * channels; ++x)
                    buffer[(size_t) y * (size_t) (width * channels) + (size_t) x] = pixels[(size_t) y * rowBytes + (size_t) x];

            // Clamped edges extend the content only; outside it, decal blocks start at 0.
            if (tileMode == SkTileMode::kDecal)
            {
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        if (! content.contains (x, y))
                            for (int c = 0; c < channels; ++c)
                                buffer[((size_t) y * (size_t) width + (size_t) x) * (size_t) channels + (size_t) c] = 0;
            }

            const size_t row = (size_t) width * (size_t) channels;
            convolve (buffer.data(), width, height, channels, (size_t) channels, row, kx, content.fLeft, content.fRight, tileMode);
            // The vertical pass sees every column; rows outside the content clamp to its edge rows.
            convolve (buffer.data(), height, width, channels, row, (size_t) channels, ky, content.fTop, content.fBottom, tileMode);

            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width * channels; ++x)
                {
                    const float v = buffer[(size_t) y * row + (size_t) x];
                    pixels[(size_t) y * rowBytes + (size_t) x] = (uint8_t) std::clamp ((int) (v + 0.5f), 0, 255);
                }

            // Premultiplied colour must not exceed alpha after rounding.
            if (channels == 4)
                for (int y = 0; y < height; ++y)
                {
                    uint8_t* p = pixels + (size_t) y * rowBytes;
                    for (int x = 0; x < width; ++x, p += 4)
                        for (int c = 0; c < 3; ++c)
                            p[c] = std::min (p[c], p[3]);
                }
        }
    }

    void blurAlpha (uint8_t* pixels, int width, int height, size_t rowBytes, float sigmaX, float sigmaY)
    {
        blurGeneric (pixels, width, height, rowBytes, 1, sigmaX, sigmaY, SkIRect::MakeWH (width, height), SkTileMode::kDecal);
    }

    void blurPixels (uint8_t* pixels, int width, int height, size_t rowBytes, float sigmaX, float sigmaY,
                     const SkIRect& content, SkTileMode tileMode)
    {
        blurGeneric (pixels, width, height, rowBytes, 4, sigmaX, sigmaY, content, tileMode);
    }
}
