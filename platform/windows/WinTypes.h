#pragma once

#include <cstdint>

// The Windows scalar types the design's calls use.
using DWORD = uint32_t;
using BOOL = int;
using LPCSTR = const char*;

#ifndef TRUE
 #define TRUE 1
#endif
#ifndef FALSE
 #define FALSE 0
#endif
