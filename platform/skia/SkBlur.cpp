#include "platform/skia/SkBlur.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>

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
        // Every output is the sum, tap by tap in kernel order, of input × weight; a zero
        // input adds exactly nothing (no product or sum here is ever -0), so the spans that
        // hold only zeros are left out, which changes no bit of the result. A trace or a
        // shape rarely fills its block, so most of a blur's work is such spans.

        /** The first and one past the last non-zero value of p[0, n), or an empty span. */
        std::pair<int, int> nonZeroSpan (const float* p, int n)
        {
            // A zero here is +0, all bits clear, so eight values are tested as one word group.
            const auto zero8 = [p] (int i)
            {
                uint64_t w[4];
                std::memcpy (w, p + i, sizeof (w));
                return (w[0] | w[1] | w[2] | w[3]) == 0;
            };
            int first = 0, end = n;
            while (first + 8 <= n && zero8 (first))
                first += 8;
            while (first < n && p[first] == 0.0f)
                ++first;
            while (end - 8 >= first && zero8 (end - 8))
                end -= 8;
            while (end > first && p[end - 1] == 0.0f)
                --end;
            return { first, end };
        }

        void toFloat (const uint8_t* __restrict src, float* __restrict dst, int n)
        {
            for (int i = 0; i < n; ++i)
                dst[i] = (float) src[i];
        }

        void toBytes (const float* __restrict src, uint8_t* __restrict dst, int n)
        {
            for (int i = 0; i < n; ++i)
                dst[i] = (uint8_t) std::clamp ((int) (src[i] + 0.5f), 0, 255);
        }

        /** Source index of padded position i (−1: zero outside the content). */
        int sourceIndex (int i, int lo, int hi, bool clamp)
        {
            if (i >= lo && i < hi)
                return i;
            return clamp && hi > lo ? std::clamp (i, lo, hi - 1) : -1;
        }

        /** Along rows of `width` pixels of `channels` interleaved floats, in place. */
        void blurRows (float* data, int width, int height, int channels, const std::vector<float>& kernel, int lo, int hi, bool clamp)
        {
            const int radius = (int) kernel.size() / 2, taps = (int) kernel.size();
            const int row = width * channels, paddedRow = (width + 2 * radius) * channels;
            std::vector<float> padded ((size_t) paddedRow), acc ((size_t) row);
            for (int y = 0; y < height; ++y)
            {
                float* line = data + (size_t) y * (size_t) row;
                // The content is copied as it stands, only the pixels beyond it resolved one by one.
                if (hi > lo)
                    std::copy (line + lo * channels, line + hi * channels, padded.data() + (size_t) ((lo + radius) * channels));
                for (int i = -radius; i < width + radius; ++i)
                {
                    if (i == lo && hi > lo)
                        i = hi;
                    if (i >= width + radius)
                        break;
                    const int j = sourceIndex (i, lo, hi, clamp);
                    float* d = padded.data() + (size_t) ((i + radius) * channels);
                    for (int c = 0; c < channels; ++c)
                        d[c] = j < 0 ? 0.0f : line[j * channels + c];
                }
                // Output q reads padded[q + t × channels] for each tap t.
                const auto [first, end] = nonZeroSpan (padded.data(), paddedRow);
                const int from = std::max (0, first - (taps - 1) * channels), to = std::min (row, end);
                std::fill (acc.begin(), acc.end(), 0.0f);
                for (int t = 0; t < taps && to > from; ++t)
                    juce::FloatVectorOperations::addWithMultiply (acc.data() + from, padded.data() + from + t * channels, kernel[(size_t) t],
                                                                  to - from);
                std::copy (acc.begin(), acc.end(), line);
            }
        }

        /** Along columns: each output row is the weighted sum of whole source rows. */
        void blurColumns (std::vector<float>& data, int height, int row, const std::vector<float>& kernel, int lo, int hi, bool clamp)
        {
            const int radius = (int) kernel.size() / 2, taps = (int) kernel.size();
            std::vector<std::pair<int, int>> spans ((size_t) height);
            for (int y = 0; y < height; ++y)
                spans[(size_t) y] = nonZeroSpan (data.data() + (size_t) y * (size_t) row, row);
            std::vector<float> out (data.size(), 0.0f);
            for (int y = 0; y < height; ++y)
            {
                float* acc = out.data() + (size_t) y * (size_t) row;
                for (int t = 0; t < taps; ++t)
                {
                    const int j = sourceIndex (y + t - radius, lo, hi, clamp);
                    if (j < 0)
                        continue;
                    const auto [first, end] = spans[(size_t) j];
                    if (end > first)
                        juce::FloatVectorOperations::addWithMultiply (acc + first, data.data() + (size_t) j * (size_t) row + first,
                                                                      kernel[(size_t) t], end - first);
                }
            }
            data.swap (out);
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
                toFloat (pixels + (size_t) y * rowBytes, buffer.data() + (size_t) y * (size_t) (width * channels), width * channels);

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
            if (kx.size() > 1)
                blurRows (buffer.data(), width, height, channels, kx, std::max (0, content.fLeft), std::min (width, content.fRight),
                          tileMode != SkTileMode::kDecal && content.fRight > content.fLeft);
            // The vertical pass sees every column; rows outside the content clamp to its edge rows.
            if (ky.size() > 1)
                blurColumns (buffer, height, (int) row, ky, std::max (0, content.fTop), std::min (height, content.fBottom),
                             tileMode != SkTileMode::kDecal && content.fBottom > content.fTop);

            for (int y = 0; y < height; ++y)
                toBytes (buffer.data() + (size_t) y * row, pixels + (size_t) y * rowBytes, width * channels);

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
