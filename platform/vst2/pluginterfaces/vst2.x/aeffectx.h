#pragma once
#include "vst2_fixed.h"
