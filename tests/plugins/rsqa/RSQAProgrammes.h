#pragma once

// Programmes both RSQA products' DSP tests run: what a mix bus sees, from silence to bursts
// far above full scale; and how the tests hand a block of one to the wrapper.

#include "dsp/library/CVNPublicDSP.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace rsqatest
{
    /** The test programmes at a rate, 0.6 s each: a tone stepping between -30 and 0 dBFS,
        pink noise, drum hits, +40 dB bursts over quiet noise, silence and a steady level. */
    inline std::vector<std::pair<const char*, std::vector<float>>> programmes (double rate)
    {
        const auto length = size_t (0.6 * rate);
        std::mt19937 rng (21);
        std::normal_distribution<double> g (0.0, 1.0);
        std::vector<std::pair<const char*, std::vector<float>>> p;
        std::vector<float> x (length);
        for (size_t i = 0; i < length; ++i)
            x[i] = float ((size_t (double (i) / (0.1 * rate)) % 2 == 0 ? 1.0 : 0.0316) * std::sin (2.0 * M_PI * 440.0 * double (i) / rate));
        p.emplace_back ("tone stepped by 30 dB", x);
        // Pink by Kellet's filter of white noise.
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
        for (size_t i = 0; i < length; ++i)
        {
            const double w = g (rng);
            b0 = 0.99886 * b0 + w * 0.0555179; b1 = 0.99332 * b1 + w * 0.0750759; b2 = 0.96900 * b2 + w * 0.1538520;
            b3 = 0.86650 * b3 + w * 0.3104856; b4 = 0.55000 * b4 + w * 0.5329522; b5 = -0.7616 * b5 - w * 0.0168980;
            x[i] = float (0.05 * (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362));
            b6 = w * 0.115926;
        }
        p.emplace_back ("pink noise", x);
        for (size_t i = 0; i < length; ++i)
        {
            const double since = std::fmod (double (i) / rate, 0.15);
            x[i] = float (0.9 * std::exp (-since / 0.03) * std::clamp (g (rng) * 0.5, -1.0, 1.0));
        }
        p.emplace_back ("drum hits", x);
        for (size_t i = 0; i < length; ++i)
            x[i] = float ((std::fmod (double (i) / rate, 0.2) < 0.02 ? 1.0 : 0.01) * g (rng));
        p.emplace_back ("+40 dB bursts", x);
        p.emplace_back ("silence", std::vector<float> (length, 0.0f));
        p.emplace_back ("steady level", std::vector<float> (length, 0.3f));
        return p;
    }

    /** Block [pos, pos + n) of x into the wrapper's input as a stereo pair (the right channel
        at 0.7, the sidechain silent), its output pointed at out. */
    inline void loadStereoBlock (CVNPublicDSP& wrapper, const std::vector<float>& x, size_t pos, unsigned n, CVNAudioBuffer<float>& out)
    {
        auto& in = wrapper.getInputBuffer();
        for (uint32_t c = 0; c < in.numChannels; ++c)
            for (unsigned i = 0; i < n; ++i)
                in.channels[c][i] = c < 2 ? x[pos + i] * (c == 0 ? 1.0f : 0.7f) : 0.0f;
        auto& o = wrapper.getOutputBuffer();
        for (uint32_t c = 0; c < 2; ++c)
            o.channels[c] = out.channels[c];
        o.numSamples = n;
    }
} // namespace rsqatest
