#pragma once

#include "framework/core/XQVProduct.h"

#include "plugins/tk27/TK27Constants.h"
#include "plugins/tk27/TK27Conversions.h"
#include "plugins/tk27/TK27Layout.h"
#include "plugins/tk27/TK27Parameters.h"
#include "plugins/tk27/TK27QuantizeMaps.h"

namespace tk27
{

/** TK27 as the framework sees it: its tables, conversions and constants. Built on first
    use and kept for the life of the loaded file; hand it to the processor. */
const juce::XQVProduct& product();

/** TK27's channel rule for the DSP wrapper: with a mono input into a stereo output both
    input modes read 0 (there is one input to take); every other value passes. */
float linkParameterValueForLayout (unsigned index, float value, int numInputChannels, int numOutputChannels) noexcept;

} // namespace tk27
