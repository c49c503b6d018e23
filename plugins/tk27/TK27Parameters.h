/*
 * Fixes the numbering that the rest of the plugin relies on: a parameter is known by an integer
 * from 0 to 70, and that integer is also its row in two tables of the same length.
 * parameterStepInfos is filled in here at compile time, and parameterDefinitions is only declared
 * here and defined elsewhere. The product description hands both tables to the framework and picks
 * out a few indices by name. The quantize maps and the mono input rule depend on the same numbers,
 * so a changed index has to be carried through all of them.
 */
#pragma once

#include "framework/core/ParameterDefinition.h"
#include "framework/core/ParameterStepInfo.h"
#include "framework/core/XQVCheckedArray.h"

#include <cstdint>

namespace tk27
{

// One more than the last index, PostprocessOutputGain = 70. It sizes both tables, so a new
// parameter needs a new enumerator, a row in each table and a higher count here.
inline constexpr unsigned numParameters = 71;

/** TK27's parameter indices, named by their identifiers. */
enum ParameterIndex : int32_t
{
    // Each value is written out because it must equal the first field of the parameter's row and
    // that row's position in parameterStepInfos. Inserting an entry in the middle would mean
    // renumbering everything after it.
    MasterOnOff = 0,
    AOnOff = 1,
    // Runs from 125 to 1000, which are the lengths of the shortest and longest quantize divisions
    // when a quarter note lasts 1000 ms: 1/8 gives 125 and 1/1 gives 1000. The default of 900 lies
    // between the dotted eighth (750) and the quarter.
    ATime = 2,
    // An amount from 0 to 100 that starts at 100. The note values themselves are chosen by
    // separate toggles, 49 to 58 for A and 59 to 68 for B.
    AQuantization = 3,
    // Takes three values, 0 to 2, although it sits among on/off parameters, so it can't be read as
    // a plain bool.
    PingPong = 4,
    ABTimeSync = 5,
    BOnOff = 6,
    // Same range and steps as ATime but a default of 500, so the two lines start with different
    // times.
    BTime = 7,
    BQuantization = 8,
    // Three modes, 0 to 2, starting at 0. The product description names this index and TempoBPM to
    // the framework, so moving either affects more than the tables.
    TempoMode = 9,
    // The default of 120 agrees with TempoMS at its default of 500, since 60000 / 120 = 500.
    TempoBPM = 10,
    // The range of 100 to 2000 ms equals 600 down to 30 BPM. The slow end matches the lowest
    // TempoBPM, but the fast end goes past its maximum of 300, which is 200 ms.
    TempoMS = 11,
    // A position from 0 to 4 with the middle one, 2, as default. It is not itself a factor, since
    // 0 is a legal value.
    TempoMultiplierDiscrete = 12,
    // Holds values from 0.25 to 4 with a default of 1, the middle by ratio: four times the minimum
    // and a quarter of the maximum.
    TempoMultiplierContinuous = 13,
    TempoMultiplierMode = 14,
    SpringAmount = 15,
    // Goes up to 200, not 100, so code that scales it must not assume that 100 is the top. The
    // default is 50.
    Feedback = 16,
    // The gains don't share one range: this one spans -36 to 24, the A and B gains -96 to 12, and
    // the two trims at the end -30 to 30. All of them start at 0 and use the same three steps.
    OutputGain = 17,
    Mix = 18,
    KillAll = 19,
    KillFeedback = 20,
    InfiniteHold = 21,
    SpringHold = 22,
    // On by default with TapeAmount at 100, the middle of its 0 to 200 range, while TapeLofi and
    // TapeWobble start at 0.
    TapeOnOff = 23,
    TapeAmount = 24,
    TapeLofi = 25,
    TapeWobble = 26,
    TapeWobbleStereo = 27,
    FilterOnOff = 28,
    FilterAmount = 29,
    // Spans 20 to 20000, three decades. Its row is the only one that sets the first flag after the
    // steps and the first flag after the identifier.
    FilterFreq = 30,
    DryPan = 31,
    PanLinkAB = 32,
    // Three values, 0 to 2. With a mono input and a stereo output, linkParameterValueForLayout
    // makes this and BInputMode read as 0 whatever is stored.
    AInputMode = 33,
    BInputMode = 34,
    // Starts at -100 while BPanner starts at 100, so the two lines begin at opposite ends of the
    // range.
    APanner = 35,
    BPanner = 36,
    AOutputGain = 37,
    BOutputGain = 38,
    PanBinauralAmount = 39,
    PanSpread = 40,
    GlideOnOff = 41,
    GlideTime = 42,
    GlideMode = 43,
    SpringOnOff = 44,
    SpringAddDry = 45,
    SpringDecay = 46,
    SpringDecayMode = 47,
    HQMode = 48,
    // Start of ten on/off toggles, all 0 by default. quantizeDivisionsA is keyed by the literal
    // numbers 49 to 58, not by these names, so renumbering here would silently pair toggles with
    // the wrong notes.
    AQuantize32nd = 49,
    // The order follows note length, not note family: a sixteenth triplet is 1/6 of a quarter
    // (about 167 ms at 1000 ms per quarter) and so comes before the dotted thirty-second at 3/16
    // (187.5 ms).
    AQuantizeTrip16th = 50,
    AQuantizeDot32nd = 51,
    AQuantize16th = 52,
    AQuantizeTrip8th = 53,
    AQuantizeDot16th = 54,
    AQuantize8th = 55,
    // Two thirds of a quarter, about 667 ms on the same scale, so it sits between the eighth at
    // 500 and the dotted eighth at 750.
    AQuantizeTripQuarter = 56,
    AQuantizeDot8th = 57,
    AQuantizeQuarter = 58,
    // The B toggles repeat the A block ten places higher: 49 + 10 = 59 is again the thirty-second.
    // quantizeDivisionsB holds these keys as literals too.
    BQuantize32nd = 59,
    BQuantizeTrip16th = 60,
    BQuantizeDot32nd = 61,
    BQuantize16th = 62,
    BQuantizeTrip8th = 63,
    BQuantizeDot16th = 64,
    BQuantize8th = 65,
    BQuantizeTripQuarter = 66,
    BQuantizeDot8th = 67,
    BQuantizeQuarter = 68,
    // Given to the framework as the input trim, with PostprocessOutputGain as the output trim.
    PreprocessInputGain = 69,
    PostprocessOutputGain = 70,
};

/** Range, default and steps of every parameter, in index order (fine, coarse, standard
    steps; flags; no limit divisor). Constant data, readable from any thread. */
inline constexpr XQVCheckedArray<ParameterStepInfo, numParameters> parameterStepInfos { {
    ParameterStepInfo { 0, 0.0f, 1.0f, 1.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "power", false, false, false }, // MasterOnOff
    ParameterStepInfo { 1, 0.0f, 1.0f, 1.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "aoo", false, false, false }, // AOnOff
    ParameterStepInfo { 2, 125.0f, 1000.0f, 900.0f, { 1, 10 }, { 1, 1 }, { 1, 10 }, false, false, false, -1.0f, "at", false, false, true }, // ATime
    ParameterStepInfo { 3, 0.0f, 100.0f, 100.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false, -1.0f, "aq", false, false, false }, // AQuantization
    ParameterStepInfo { 4, 0.0f, 2.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "pong", false, false, false }, // PingPong
    ParameterStepInfo { 5, 0.0f, 100.0f, 0.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false, -1.0f, "abts", false, false, false }, // ABTimeSync
    ParameterStepInfo { 6, 0.0f, 1.0f, 1.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "boo", false, false, false }, // BOnOff
    ParameterStepInfo { 7, 125.0f, 1000.0f, 500.0f, { 1, 10 }, { 1, 1 }, { 1, 10 }, false, false, false, -1.0f, "bt", false, false, true }, // BTime
    ParameterStepInfo { 8, 0.0f, 100.0f, 100.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false, -1.0f, "bq", false, false, false }, // BQuantization
    ParameterStepInfo { 9, 0.0f, 2.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "t-mo", false, false, false }, // TempoMode
    ParameterStepInfo { 10, 30.0f, 300.0f, 120.0f, { 1, 10 }, { 10, 1 }, { 1, 1 }, false, false, false, -1.0f, "t-bpm", false, false, false }, // TempoBPM
    ParameterStepInfo { 11, 100.0f, 2000.0f, 500.0f, { 1, 1 }, { 50, 1 }, { 10, 1 }, false, true, false, -1.0f, "t-ms", false, false, false }, // TempoMS
    ParameterStepInfo { 12, 0.0f, 4.0f, 2.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "t-mul-d", false, false, false }, // TempoMultiplierDiscrete
    ParameterStepInfo { 13, 0.25f, 4.0f, 1.0f, { 1, 100 }, { 1, 1 }, { 1, 100 }, false, false, false, -1.0f, "t-mul-c", false, true, false }, // TempoMultiplierContinuous
    ParameterStepInfo { 14, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "t-mul-m", false, false, false }, // TempoMultiplierMode
    ParameterStepInfo { 15, 0.0f, 100.0f, 0.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, true, -1.0f, "sa", false, false, false }, // SpringAmount
    ParameterStepInfo { 16, 0.0f, 200.0f, 50.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, true, -1.0f, "fb", false, false, false }, // Feedback
    ParameterStepInfo { 17, -36.0f, 24.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, false, -1.0f, "og", false, false, false }, // OutputGain
    ParameterStepInfo { 18, 0.0f, 100.0f, 50.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, true, -1.0f, "mix", false, false, false }, // Mix
    ParameterStepInfo { 19, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "x-all", false, false, false }, // KillAll
    ParameterStepInfo { 20, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "x-fb", false, false, false }, // KillFeedback
    ParameterStepInfo { 21, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "ihold", false, false, false }, // InfiniteHold
    ParameterStepInfo { 22, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "shold", false, false, false }, // SpringHold
    ParameterStepInfo { 23, 0.0f, 1.0f, 1.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "too", false, false, false }, // TapeOnOff
    ParameterStepInfo { 24, 0.0f, 200.0f, 100.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false, -1.0f, "tape", false, false, false }, // TapeAmount
    ParameterStepInfo { 25, 0.0f, 200.0f, 0.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false, -1.0f, "tapelf", false, false, false }, // TapeLofi
    ParameterStepInfo { 26, 0.0f, 200.0f, 0.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false, -1.0f, "tapew", false, false, false }, // TapeWobble
    ParameterStepInfo { 27, 0.0f, 1.0f, 1.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "tapews", false, false, false }, // TapeWobbleStereo
    ParameterStepInfo { 28, 0.0f, 1.0f, 1.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "foo", false, false, false }, // FilterOnOff
    ParameterStepInfo { 29, 0.0f, 100.0f, 25.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false, -1.0f, "fa", false, false, false }, // FilterAmount
    ParameterStepInfo { 30, 20.0f, 20000.0f, 500.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, true, false, false, -1.0f, "ff", true, false, false }, // FilterFreq
    ParameterStepInfo { 31, -100.0f, 100.0f, 0.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false, -1.0f, "dryp", false, false, false }, // DryPan
    ParameterStepInfo { 32, 0.0f, 1.0f, 1.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "panl", false, false, false }, // PanLinkAB
    ParameterStepInfo { 33, 0.0f, 2.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "aim", false, false, false }, // AInputMode
    ParameterStepInfo { 34, 0.0f, 2.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "bim", false, false, false }, // BInputMode
    ParameterStepInfo { 35, -100.0f, 100.0f, -100.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false, -1.0f, "apan", false, false, false }, // APanner
    ParameterStepInfo { 36, -100.0f, 100.0f, 100.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false, -1.0f, "bpan", false, false, false }, // BPanner
    ParameterStepInfo { 37, -96.0f, 12.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, false, -1.0f, "aog", false, false, false }, // AOutputGain
    ParameterStepInfo { 38, -96.0f, 12.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, false, -1.0f, "bog", false, false, false }, // BOutputGain
    ParameterStepInfo { 39, 0.0f, 100.0f, 0.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false, -1.0f, "panbi", false, false, false }, // PanBinauralAmount
    ParameterStepInfo { 40, 0.0f, 100.0f, 0.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false, -1.0f, "pansp", false, false, false }, // PanSpread
    ParameterStepInfo { 41, 0.0f, 1.0f, 1.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "g-oo", false, false, false }, // GlideOnOff
    ParameterStepInfo { 42, 10.0f, 10000.0f, 1000.0f, { 5, 1 }, { 50, 1 }, { 25, 1 }, false, true, false, -1.0f, "g-t", false, false, false }, // GlideTime
    ParameterStepInfo { 43, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "g-mo", false, false, false }, // GlideMode
    ParameterStepInfo { 44, 0.0f, 1.0f, 1.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "sp-oo", false, false, false }, // SpringOnOff
    ParameterStepInfo { 45, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "sp-ad", false, false, false }, // SpringAddDry
    ParameterStepInfo { 46, 0.0f, 100.0f, 50.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false, -1.0f, "sp-d", false, false, false }, // SpringDecay
    ParameterStepInfo { 47, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "sp-dm", false, false, false }, // SpringDecayMode
    ParameterStepInfo { 48, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "hq", false, false, false }, // HQMode
    ParameterStepInfo { 49, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "aq32", false, false, false }, // AQuantize32nd
    ParameterStepInfo { 50, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "aqt16", false, false, false }, // AQuantizeTrip16th
    ParameterStepInfo { 51, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "aqd32", false, false, false }, // AQuantizeDot32nd
    ParameterStepInfo { 52, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "aq16", false, false, false }, // AQuantize16th
    ParameterStepInfo { 53, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "aqt8", false, false, false }, // AQuantizeTrip8th
    ParameterStepInfo { 54, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "aqd16", false, false, false }, // AQuantizeDot16th
    ParameterStepInfo { 55, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "aq8", false, false, false }, // AQuantize8th
    ParameterStepInfo { 56, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "aqtq", false, false, false }, // AQuantizeTripQuarter
    ParameterStepInfo { 57, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "aqd8", false, false, false }, // AQuantizeDot8th
    ParameterStepInfo { 58, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "aqq", false, false, false }, // AQuantizeQuarter
    ParameterStepInfo { 59, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "bq32", false, false, false }, // BQuantize32nd
    ParameterStepInfo { 60, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "bqt16", false, false, false }, // BQuantizeTrip16th
    ParameterStepInfo { 61, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "bqd32", false, false, false }, // BQuantizeDot32nd
    ParameterStepInfo { 62, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "bq16", false, false, false }, // BQuantize16th
    ParameterStepInfo { 63, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "bqt8", false, false, false }, // BQuantizeTrip8th
    ParameterStepInfo { 64, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "bqd16", false, false, false }, // BQuantizeDot16th
    ParameterStepInfo { 65, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "bq8", false, false, false }, // BQuantize8th
    ParameterStepInfo { 66, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "bqtq", false, false, false }, // BQuantizeTripQuarter
    ParameterStepInfo { 67, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "bqd8", false, false, false }, // BQuantizeDot8th
    ParameterStepInfo { 68, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "bqq", false, false, false }, // BQuantizeQuarter
    ParameterStepInfo { 69, -30.0f, 30.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, false, -1.0f, "ppig", false, false, false }, // PreprocessInputGain
    ParameterStepInfo { 70, -30.0f, 30.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, false, -1.0f, "ppog", false, false, false }, // PostprocessOutputGain
} };

/** The full description of every parameter, in index order; built at load, never changed. */
extern const XQVCheckedArray<ParameterDefinition, numParameters> parameterDefinitions;

} // namespace tk27
