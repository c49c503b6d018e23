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

} // namespace tk27
