#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNBiquadSection.h"

#include <cstdint>

/** Evaluates the response of designed biquad cascades on a fixed frequency grid at one
    sample rate: the compensation filters compare the same design at the processing rate
    and at twice that rate on one grid. The grid's cos w, cos 2w, sin w and sin 2w
    (w = 2 pi f / sampleRate) are worked out once.

    Construction allocates; the evaluations allocate nothing (audio thread). */
class CVNMagnitudeResponse
{
public:
    /** count grid frequencies in Hz at sampleRate. */
    CVNMagnitudeResponse (double sampleRate, const double* frequencies, uint32_t count);

    /** out = product over the sections of |B(e^jw)| / |A(e^jw)|. */
    void magnitude (const CVNBiquadSection* sections, uint32_t sectionCount, double* out) const noexcept;

    /** The complex response of one section: re + j im. */
    void response (const CVNBiquadSection& section, double* re, double* im) const noexcept;

    /** The magnitude of designBiquadSections (this rate, ..., not inverted); a design of
        no sections gives 1. */
    void setFilter (double* out, double frequency, double gainDb, double q, double order, int type) const noexcept;

    /** setFilter for an order with a fractional part: frac x the magnitude of the order
        above + (1 - frac) x that of the order below (work holds count values). A whole
        order is setFilter alone. */
    void setFilterFractional (double* out, double* work, double frequency, double gainDb, double q, double order, int type) const noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    uint32_t getSize() const noexcept { return count; }

private:
    double sampleRate;
    uint32_t count;
    CVNArray<double> cos1, cos2, sin1, sin2;
};
