#pragma once

// The meter channel lives beside the DSP base, which owns one per instance.
#include "dsp/library/AtomicFIFODataStore.h"
