#pragma once

#include <cstdint>
#include <map>

namespace tk27
{

/** A note value of numerator / denominator quarter notes. */
struct QuantizeDivision
{
    int32_t numerator = 1;
    int32_t denominator = 1;

    /** Its length in milliseconds when a quarter note lasts 1000 ms. */
    float lengthMs() const noexcept { return float (numerator) * 1000.0f / float (denominator); }
};

/** The quantize toggles of each line (A 49..58, B 59..68) and the note each stands for.
    Keys ascend with note length, so iterating yields the divisions shortest first.
    Read without locks by the DSP and the sketch; immutable after load. */
inline const std::map<int32_t, QuantizeDivision> quantizeDivisionsA {
    { 49, { 1, 8 } },  // thirty-second
    { 50, { 1, 6 } },  // sixteenth triplet
    { 51, { 3, 16 } }, // dotted thirty-second
    { 52, { 1, 4 } },  // sixteenth
    { 53, { 1, 3 } },  // eighth triplet
    { 54, { 3, 8 } },  // dotted sixteenth
    { 55, { 1, 2 } },  // eighth
    { 56, { 2, 3 } },  // quarter triplet
    { 57, { 3, 4 } },  // dotted eighth
    { 58, { 1, 1 } },  // quarter
};

inline const std::map<int32_t, QuantizeDivision> quantizeDivisionsB {
    { 59, { 1, 8 } },
    { 60, { 1, 6 } },
    { 61, { 3, 16 } },
    { 62, { 1, 4 } },
    { 63, { 1, 3 } },
    { 64, { 3, 8 } },
    { 65, { 1, 2 } },
    { 66, { 2, 3 } },
    { 67, { 3, 4 } },
    { 68, { 1, 1 } },
};

inline bool isQuantizeToggleA (int32_t index) { return quantizeDivisionsA.count (index) != 0; }
inline bool isQuantizeToggleB (int32_t index) { return quantizeDivisionsB.count (index) != 0; }
inline bool isQuantizeToggle (int32_t index) { return isQuantizeToggleA (index) || isQuantizeToggleB (index); }

} // namespace tk27
