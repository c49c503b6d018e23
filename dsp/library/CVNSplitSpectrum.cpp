/*
 * Hands the split arrays to the vector kernel, which adds onto acc's existing contents.
 */
#include "dsp/library/CVNSplitSpectrum.h"

#include "dsp/library/vCVN_vector.h"

void CVNSplitSpectrum::multiplyAccumulate (const CVNSplitSpectrum& b, const CVNSplitSpectrum& acc, uint32_t n) const noexcept
{
    vCVN_vComplexMacSum (re, im, b.re, b.im, acc.re, acc.im, n, false);
}
