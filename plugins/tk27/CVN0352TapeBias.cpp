/*
 * Multiplies the bias and fade ramps into a DC offset and derives a gain from the square of that
 * product. update has to run before apply in each block, because apply only reads the ramps that
 * update advances. With no ramp moving, only gain[0] is written, so readers of the gain must check
 * varying first.
 */
#include "plugins/tk27/CVN0352TapeBias.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double plus3dB = 1.412537544622754;
}

CVN0352TapeBias::CVN0352TapeBias (unsigned blockLength, double rate, std::shared_ptr<CVNResetter> resetter)
    : bias (blockLength, rate, resetter), fade (blockLength, rate, resetter), gain (blockLength), scratch (blockLength)
{
    for (auto* r : { &bias, &fade })
    {
        r->minimum = 0.0;
        r->maximum = 1.0;
        r->setRampTime (1.0, 250.0);
        r->jumpTo (0.0);
    }
    fade.setTarget (1.0);
    gain[0] = 1.0;
}

void CVN0352TapeBias::restartFade() noexcept
{
    fade.jumpTo (0.0);
    fade.setTarget (1.0);
}

void CVN0352TapeBias::update (const CVNEasingFloat<double>& wetGain, unsigned n) noexcept
{
    bias.advance (n);
    fade.advance (n);
    const double* b = bias.getValues();
    const double* f = fade.getValues();
    const double* w = wetGain.getValues();
    if (! bias.isRamping() && ! fade.isRamping() && ! wetGain.isRamping())
    {
        varying = false;
        const double v = b[0] * f[0];
        // At w = 1 a product of 1 gives the full 1.4125, while 0.5 gives an exponent of 0.25 and
        // about 1.09. Wet gains above 1 count as 1, which caps the boost.
        gain[0] = std::pow (plus3dB, v * v * std::min (w[0], 1.0));
        return;
    }
    varying = true;
    for (unsigned i = 0; i < n; ++i)
    {
        const double v = b[i] * f[i];
        gain[i] = std::pow (plus3dB, v * v * std::min (w[i], 1.0));
    }
}

void CVN0352TapeBias::apply (const double* src, double* dst, unsigned n) const noexcept
{
    const double* b = bias.getValues();
    const double* f = fade.getValues();
    for (unsigned i = 0; i < n; ++i)
        dst[i] = src[i] + b[i] * f[i];
}
