#pragma once

#include "dsp/library/CVNBiquadSection.h"

#include <cstdint>

/** One row of a static filter description: a designBiquadSections design. A list of rows
    loaded with CVNBiquadM::setSections becomes one cascade, the rows' sections in row
    order; a row of type CVNBiquadNone (13) adds nothing. */
struct CVNBiquadSpec
{
    double frequency = 1000.0; ///< Hz
    double gain = 0.0;         ///< dB
    double q = 0.7071067811865476; ///< Q, or the slope of a shelf
    double order = 2.0;
    int32_t type = CVNBiquadNone;
    bool invert = false;       ///< negates the numerator
};
