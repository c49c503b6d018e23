#pragma once

/** Marks a hot processing function to be compiled once per instruction set, picked at
    load time: the plug-ins' own code is built for baseline x86-64, so without this its
    element loops run two doubles wide. Only AVX2 is cloned: it has no fused multiply-add,
    so the compiler cannot contract a * b + c and every clone gives the same result bit
    for bit (an AVX-512 clone would contract: its vector FMAs come with the base set).
    Under LTO the functions inlined into a clone are compiled for its instruction set too.
    Put it on the declaration in the header, and only on functions called from their own
    source file: outside LTO, calls from another file do not link to the clones.
    Not under ThreadSanitizer: the clones' resolver runs during relocation, before the
    sanitizer's runtime is up, and its instrumented entry crashes the program. */
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__) && ! defined(__SANITIZE_THREAD__)
  #define CVN_TARGET_CLONES __attribute__ ((target_clones ("avx2", "default")))
  /** With an AVX-512 clone too, for loops whose every operation rounds the same in any set. */
  #define CVN_TARGET_CLONES_WITH_AVX512 __attribute__ ((target_clones ("avx512f", "avx2", "default")))
#else
  #define CVN_TARGET_CLONES
  #define CVN_TARGET_CLONES_WITH_AVX512
#endif
