#include "plugins/tk27/CVN0352TapeCompander.h"

#include "platform/ipp/ipp.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>

namespace
{
    constexpr double ceilingDb = -12.0;
    constexpr double gainFloorDb = -15.0;
    constexpr double levelFloor = 1.0000000000000012e-6;   // -120 dB
    constexpr double ln10Over20 = 0.11512925464970228;     // 10^(x / 20) = e^(x ln 10 / 20)
    constexpr double twentyOverLn10 = 8.685889638065035;   // 20 log10 x = 20 / ln 10 x ln x

    // The transfer curve in dB and the knee position (transfer() is its public face), here
    // so that it inlines into the block loop.
    inline double curve (double l, double x, double& u) noexcept
    {
        const double e = x * x * x + 1.2;
        const double f = 15.0 * x - 40.0;
        if (l > ceilingDb)
        {
            u = 1.0;
            return ceilingDb;
        }
        if (l < f)
        {
            u = 0.0;
            return (l - f) * e + f;
        }
        // Cubic through (f, f) with slope e and (T, T) with slope 0.
        u = (l - f) / (ceilingDb - f);
        const double c = 1.0 - 2.0 * e;
        return (((-3.0 - c) * 0.5 * u + (c + 2.0)) * u + (1.0 - c) * 0.5) * u * (ceilingDb - f) + f;
    }

    // The block loop's target gains, four samples at a time: every branch of curve() is
    // computed and the result selected, the same arithmetic per sample. ln holds natural
    // logarithms of the levels; g takes the gain in dB times ln 10 / 20 (the exponent for
    // exp), u the knee position, rise and fall the smoothing coefficients' exponents for
    // it. Returns how many samples it did (a multiple of 4).
    __attribute__ ((target ("avx"))) uint32_t kneeGainsAvx (const double* ln, const double* xs, double* g, double* u,
                                                            float* rise, float* fall, float rate, uint32_t n) noexcept
    {
        const __m128 rates = _mm_set1_ps (rate), numerator = _mm_set1_ps (-3.912024f);
        const __m256d ceiling = _mm256_set1_pd (ceilingDb), one = _mm256_set1_pd (1.0), zero = _mm256_setzero_pd();
        const __m256d half = _mm256_set1_pd (0.5), two = _mm256_set1_pd (2.0), three = _mm256_set1_pd (-3.0);
        uint32_t i = 0;
        for (; i + 4 <= n; i += 4)
        {
            const __m256d l = _mm256_mul_pd (_mm256_loadu_pd (ln + i), _mm256_set1_pd (twentyOverLn10));
            const __m256d x = _mm256_loadu_pd (xs + i);
            const __m256d e = _mm256_add_pd (_mm256_mul_pd (_mm256_mul_pd (x, x), x), _mm256_set1_pd (1.2));
            const __m256d f = _mm256_sub_pd (_mm256_mul_pd (_mm256_set1_pd (15.0), x), _mm256_set1_pd (40.0));
            const __m256d span = _mm256_sub_pd (ceiling, f);
            const __m256d k = _mm256_div_pd (_mm256_sub_pd (l, f), span);
            const __m256d c = _mm256_sub_pd (one, _mm256_mul_pd (two, e));
            // (((-3 - c) 0.5 k + (c + 2)) k + (1 - c) 0.5) k span + f
            __m256d knee = _mm256_mul_pd (_mm256_mul_pd (_mm256_sub_pd (three, c), half), k);
            knee = _mm256_mul_pd (_mm256_add_pd (knee, _mm256_add_pd (c, two)), k);
            knee = _mm256_mul_pd (_mm256_add_pd (knee, _mm256_mul_pd (_mm256_sub_pd (one, c), half)), k);
            knee = _mm256_add_pd (_mm256_mul_pd (knee, span), f);
            const __m256d below = _mm256_add_pd (_mm256_mul_pd (_mm256_sub_pd (l, f), e), f);
            const __m256d over = _mm256_cmp_pd (l, ceiling, _CMP_GT_OQ);
            const __m256d under = _mm256_cmp_pd (l, f, _CMP_LT_OQ);
            const __m256d position = _mm256_blendv_pd (_mm256_blendv_pd (k, zero, under), one, over);
            const __m256d curved = _mm256_blendv_pd (_mm256_blendv_pd (knee, below, under), ceiling, over);
            // std::max (a, b) is a < b ? b : a.
            const __m256d gainDb = _mm256_sub_pd (curved, l);
            const __m256d floorDb = _mm256_set1_pd (gainFloorDb);
            const __m256d limited = _mm256_blendv_pd (gainDb, floorDb, _mm256_cmp_pd (gainDb, floorDb, _CMP_LT_OQ));
            _mm256_storeu_pd (g + i, _mm256_mul_pd (limited, _mm256_set1_pd (ln10Over20)));
            _mm256_storeu_pd (u + i, position);
            const __m128 uf = _mm256_cvtpd_ps (position);
            const __m128 riseTime = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (0.049f), uf), _mm_set1_ps (0.001f));
            const __m128 fallTime = _mm_sub_ps (_mm_set1_ps (0.015f), _mm_mul_ps (_mm_set1_ps (0.011f), uf));
            _mm_storeu_ps (rise + i, _mm_div_ps (numerator, _mm_mul_ps (riseTime, rates)));
            _mm_storeu_ps (fall + i, _mm_div_ps (numerator, _mm_mul_ps (fallTime, rates)));
        }
        return i;
    }

    const bool haveAvx = __builtin_cpu_supports ("avx");
}

CVN0352TapeCompander::CVN0352TapeCompander (unsigned blockLength, double rate, unsigned channels, std::shared_ptr<CVNResetter> resetter)
    : sampleRate (rate),
      walkStep (100.0 / rate),
      gain (channels, blockLength),
      knee (channels, blockLength),
      smoothing (channels, 0.0),
      level (channels, blockLength),
      levelFilter (static_cast<int> (channels), 1u, blockLength, rate, false, resetter),
      gainFilter (static_cast<int> (channels), 1u, blockLength, rate, false, resetter),
      amount (blockLength, rate, resetter),
      randomValues (blockLength),
      risingCoefficients (channels * blockLength),
      fallingCoefficients (channels * blockLength),
      numChannels (channels)
{
    levelFilter.setFilter (160.0, 0.0, 0.0, 1.0, CVNBiquadButterworthHighPass);
    gainFilter.setFilter (1000.0, 0.0, 0.0, 2.0, CVNBiquadLinkwitzRileyLowPass);
    amount.minimum = 0.0;
    amount.maximum = 1.0;
    amount.setRampTime (1.0, 75.0);
    amount.jumpTo (0.0);
    amount.snapNext = true;
}

void CVN0352TapeCompander::reset() noexcept
{
    levelFilter.reset();
    gainFilter.reset();
    // The gain smoothing restarts too, so output after a reset does not depend on history.
    std::fill (smoothing.begin(), smoothing.end(), 0.0);
    active = false;
}

double CVN0352TapeCompander::transfer (double l, double x, double& u) noexcept
{
    return curve (l, x, u);
}

void CVN0352TapeCompander::process (CVNAudioBuffer<double>& work, uint32_t n) noexcept
{
    n = std::min (n, randomValues.size() > 0 ? static_cast<uint32_t> (randomValues.size()) : 0u);
    amount.advance (n);
    if (amount.getCurrent() == 0.0 && ! amount.isRamping())
    {
        if (active)
            reset();
        return;
    }
    active = true;

    const unsigned channels = std::min (numChannels, work.getNumChannels());
    const int count = static_cast<int> (n);
    level.copyFrom (work, n);
    levelFilter.process (level, n);
    for (unsigned c = 0; c < channels; ++c)
    {
        double* l = level.getChannel (c);
        for (uint32_t i = 0; i < n; ++i)
            l[i] = std::max (std::abs (l[i]), levelFloor);
        ippsLn_64f_A53 (l, l, count);
    }

    // The knee parameter: one bounded random walk shared by every channel.
    double* x = randomValues.data();
    random.fill (x, n, -walkStep, walkStep);
    // Locals, so the walk's chain does not go through memory the arrays might share.
    double walk = walkState;
    const double lower = walkLower, upper = walkUpper, scale = mapScale, offset = mapOffset, base = parameterOffset;
    for (uint32_t i = 0; i < n; ++i)
    {
        walk = std::clamp (walk + x[i], lower, upper);
        x[i] = std::clamp (walk * scale + offset, 0.0, 1.0) + base;
    }
    walkState = walk;

    // Everything but the smoothing recursion runs over the block first: the target gains
    // and, per sample, both smoothing coefficients (98 % of a step in the given time;
    // rising gain is slower deeper in the knee). The recursion then only picks one.
    const float rate = static_cast<float> (sampleRate);
    // Each channel's coefficients at their own stride of the block length.
    const auto stride = static_cast<uint32_t> (randomValues.size());
    for (unsigned c = 0; c < channels; ++c)
    {
        const double* l = level.getChannel (c);
        double* g = gain.getChannel (c);
        double* u = knee.getChannel (c);
        float* rise = risingCoefficients.data() + c * stride;
        float* fall = fallingCoefficients.data() + c * stride;
        uint32_t i = haveAvx ? kneeGainsAvx (l, x, g, u, rise, fall, rate, n) : 0;
        for (; i < n; ++i)
        {
            const double levelDb = l[i] * twentyOverLn10;
            g[i] = std::max (curve (levelDb, x[i], u[i]) - levelDb, gainFloorDb) * ln10Over20;
            const float uf = static_cast<float> (u[i]);
            rise[i] = -3.912024f / ((0.049f * uf + 0.001f) * rate);
            fall[i] = -3.912024f / ((0.015f - 0.011f * uf) * rate);
        }
        ippsExp_64f_A53 (g, g, count);
        ippsExp_32f_A24 (rise, rise, count);
        ippsExp_32f_A24 (fall, fall, count);
    }

    // The smoothing recursions, two channels in the lanes of one vector so their chains
    // overlap; the coefficient is selected rather than branched on, since the gain's
    // direction changes from sample to sample with the signal and defeats prediction.
    unsigned c = 0;
    for (; c + 2 <= channels; c += 2)
    {
        double* g0 = gain.getChannel (c);
        double* g1 = gain.getChannel (c + 1);
        const float* rise0 = risingCoefficients.data() + c * stride;
        const float* fall0 = fallingCoefficients.data() + c * stride;
        const float* rise1 = rise0 + stride;
        const float* fall1 = fall0 + stride;
        __m128 s = _mm_setr_ps (static_cast<float> (smoothing[c]), static_cast<float> (smoothing[c + 1]), 0.0f, 0.0f);
        const __m128d one = _mm_set1_pd (1.0);
        for (uint32_t i = 0; i < n; ++i)
        {
            const __m128 v = _mm_cvtpd_ps (_mm_setr_pd (g0[i], g1[i]));
            const __m128 up = _mm_cmpgt_ps (v, s);
            const __m128 k = _mm_or_ps (_mm_and_ps (up, _mm_setr_ps (rise0[i], rise1[i], 0.0f, 0.0f)),
                                        _mm_andnot_ps (up, _mm_setr_ps (fall0[i], fall1[i], 0.0f, 0.0f)));
            s = _mm_add_ps (_mm_mul_ps (k, _mm_sub_ps (s, v)), v);
            const __m128d out = _mm_sub_pd (_mm_cvtps_pd (s), one);
            _mm_storel_pd (g0 + i, out);
            _mm_storeh_pd (g1 + i, out);
        }
        smoothing[c] = static_cast<double> (_mm_cvtss_f32 (s));
        smoothing[c + 1] = static_cast<double> (_mm_cvtss_f32 (_mm_shuffle_ps (s, s, 1)));
    }
    for (; c < channels; ++c)
    {
        double* g = gain.getChannel (c);
        const float* rise = risingCoefficients.data() + c * stride;
        const float* fall = fallingCoefficients.data() + c * stride;
        float s = static_cast<float> (smoothing[c]);
        for (uint32_t i = 0; i < n; ++i)
        {
            const float v = static_cast<float> (g[i]);
            s = (v > s ? rise[i] : fall[i]) * (s - v) + v;
            g[i] = static_cast<double> (s) - 1.0;
        }
        smoothing[c] = static_cast<double> (s);
    }

    gainFilter.process (gain, n);
    const double* a = amount.getValues();
    for (unsigned c = 0; c < channels; ++c)
    {
        const double* g = gain.getChannel (c);
        double* w = work.getChannel (c);
        for (uint32_t i = 0; i < n; ++i)
            w[i] *= g[i] * a[i] + 1.0;
    }
}
