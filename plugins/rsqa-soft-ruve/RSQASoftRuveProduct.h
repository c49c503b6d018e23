#pragma once

#include "framework/core/XQVProduct.h"

#include "plugins/rsqa-soft-ruve/RSQASoftRuveConstants.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveConversions.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveLayout.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveParameters.h"
#include "plugins/rsqa/RSQAFamilyProduct.h"

namespace rsqasoftruve
{

/** RSQA Soft Ruve as the framework sees it: its tables, conversions and constants. Built
    on first use and kept for the life of the loaded file; hand it to the processor. The
    host lists the parameters by host number (parameterFocusOrder). */
const juce::XQVProduct& product();

/** RSQA Soft Ruve's channel rule for the DSP wrapper: the link parameters (29 to 34) reach
    the DSP as 0 where the channel counts make them meaningless; every other value passes. */
float linkParameterValueForLayout (unsigned index, float value, int numInputChannels, int numOutputChannels) noexcept;

} // namespace rsqasoftruve
