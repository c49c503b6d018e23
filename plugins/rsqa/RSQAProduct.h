#pragma once

#include "framework/core/XQVProduct.h"

#include "plugins/rsqa/RSQAConstants.h"
#include "plugins/rsqa/RSQAConversions.h"
#include "plugins/rsqa/RSQAFamilyProduct.h"
#include "plugins/rsqa/RSQALayout.h"
#include "plugins/rsqa/RSQAParameters.h"

namespace rsqa
{

/** RSQA as the framework sees it: its tables, conversions and constants. Built on first
    use and kept for the life of the loaded file; hand it to the processor. The host lists
    the parameters by host number (parameterFocusOrder). */
const juce::XQVProduct& product();

/** RSQA's channel rule for the DSP wrapper: the channel-link parameters (41 to 51) reach
    the DSP as 0 where the channel counts make them meaningless; every other value passes. */
float linkParameterValueForLayout (unsigned index, float value, int numInputChannels, int numOutputChannels) noexcept;

} // namespace rsqa
