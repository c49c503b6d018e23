#pragma once

/** Marks a hot processing function to be compiled once per instruction set, picked at
    load time: the plug-ins' own code is built for baseline x86-64, so without this its
    element loops run two doubles wide. The clones use neither FMA nor any other
    contraction, so every clone gives the same result bit for bit; put it on the
    definition's declaration in the header. Under LTO the functions inlined into a clone
    are compiled for its instruction set too. */
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__)
  #define CVN_TARGET_CLONES __attribute__ ((target_clones ("avx512f", "avx2", "default")))
#else
  #define CVN_TARGET_CLONES
#endif
