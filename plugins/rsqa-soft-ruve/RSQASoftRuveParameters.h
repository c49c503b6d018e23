/*
 * Fixes the index numbers of the 40 parameters and, in one constexpr table, gives each number its
 * range, default and step sizes. An enumerator's value, the row's position in parameterStepInfos
 * and the first field of that row are the same number, so an enumerator can subscript the table
 * directly and all three have to change together. The table is usable in constant expressions,
 * while parameterDefinitions is only declared here and holds an object built at load. Both arrays
 * take their length from numParameters.
 */
#pragma once

#include "framework/core/ParameterDefinition.h"
#include "framework/core/ParameterStepInfo.h"
#include "framework/core/XQVCheckedArray.h"

#include <cstdint>

namespace rsqasoftruve
{

// One more than the highest index (PostprocessOutputGain is 39) and the length of both arrays
// below. Adding a parameter means raising this number together with a new enumerator, a new table
// row and a new definition.
inline constexpr unsigned numParameters = 40;

/** RSQA Soft Ruve's parameter indices, named by their identifiers. */
enum ParameterIndex : int32_t
{
    // The values are written out because the numbers themselves are used: as positions in the
    // tables and as bounds and offsets for runs of neighbouring parameters. The enum is unscoped,
    // so an enumerator converts to an integer index without a cast.
    MasterOnOff = 0,
    VUMeterMode = 1,
    VUMeterRefLevel = 2,
    // Starts at 1, as do MasterOnOff, SoftRuveLimiterOnOff, SoftRuveLimiterBrickwall and
    // EmphasisFilterOnOff. The other parameters with a range of 0 to 1 start at 0.
    SoftRuveSaturationOnOff = 3,
    SoftRuveMode = 4,
    SoftRuveSatSlew = 5,
    SoftRuveReadout = 6,
    SoftRuveLimiterOnOff = 7,
    SoftRuveLimiterBrickwall = 8,
    SoftRuveLimiterSlew = 9,
    SoftRuveInOutLink = 10,
    // This row and the one of SoftRuveOutput are alike apart from index and text identifier: -30
    // to 30, default 0, and the only two rows with the third flag set. Keep them in step when
    // changing either.
    SoftRuveInput = 11,
    SoftRuveDrive = 12,
    SoftRuveGainComp = 13,
    SoftRuveMix = 14,
    SoftRuveOutput = 15,
    EmphasisFilterOnOff = 16,
    // Shares the range -30 to 30 with the input and output gains, but its coarse step is { 3, 2 }
    // where theirs is { 3, 1 }.
    EmphasisTilt = 17,
    // Runs from 20 to 20000 with a default of 125. Only this row and the one of EmphasisFreqHigh
    // (default 4000) set the first flag and the flag right after the text identifier.
    EmphasisFreqLow = 18,
    EmphasisResonanceLow = 19,
    EmphasisSlopeLow = 20,
    EmphasisFreqHigh = 21,
    EmphasisResonanceHigh = 22,
    EmphasisSlopeHigh = 23,
    EmphasisScale = 24,
    // Reaches from -96 up to 36, while SoftRuveLinkSideGain, LFELinkTrim and CenterLinkTrim stop
    // at 18. The ranges are not interchangeable.
    EmphasisTrim = 25,
    EmphasisSource = 26,
    EmphasisListen = 27,
    EmphasisBlend = 28,
    // First of the six link parameters, 29 to 34, which linkParameterValueForLayout handles as one
    // block: it uses the distance from this index to pick a gate, so they must stay adjacent and
    // in this order. Its default is 1, so gating it to 0 changes even an untouched setting; the
    // other five already default to 0.
    SoftRuveLimiterLink = 29,
    SoftRuveLinkSideGain = 30,
    LFELinkAmount = 31,
    LFELinkTrim = 32,
    CenterLinkAmount = 33,
    // Last of the link block. The gate array is sized CenterLinkTrim - SoftRuveLimiterLink + 1,
    // which is 34 - 29 + 1 = 6, so a parameter inserted into the block needs a gate of its own at
    // the matching place.
    CenterLinkTrim = 34,
    AdvPage = 35,
    HQMode = 36,
    ResetMeters = 37,
    // Handed to the product as its input trim, with PostprocessOutputGain as the output trim. Both
    // have the range, default and steps of SoftRuveInput, but leave the third flag clear.
    PreprocessInputGain = 38,
    PostprocessOutputGain = 39,
};

/** Range, default and steps of every parameter, in index order (fine, coarse, standard
    steps; flags; no limit divisor). Constant data, readable from any thread. */
inline constexpr XQVCheckedArray<ParameterStepInfo, numParameters> parameterStepInfos { {
    ParameterStepInfo { 0, 0.0f, 1.0f, 1.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "power", false, false, false }, // MasterOnOff
    ParameterStepInfo { 1, 0.0f, 2.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "vumm", false, false, false }, // VUMeterMode
    ParameterStepInfo { 2, -20.0f, 0.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, false, -1.0f, "vumrl", false, false, false }, // VUMeterRefLevel
    ParameterStepInfo { 3, 0.0f, 1.0f, 1.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "scsoo", false, false, false }, // SoftRuveSaturationOnOff
    ParameterStepInfo { 4, 0.0f, 3.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "scmo", false, false, false }, // SoftRuveMode
    ParameterStepInfo { 5, 0.0f, 200.0f, 100.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false, -1.0f, "scss", false, false, false }, // SoftRuveSatSlew
    ParameterStepInfo { 6, 0.0f, 11.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "scr", false, false, false }, // SoftRuveReadout
    ParameterStepInfo { 7, 0.0f, 1.0f, 1.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "scloo", false, false, false }, // SoftRuveLimiterOnOff
    ParameterStepInfo { 8, 0.0f, 1.0f, 1.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "sclbw", false, false, false }, // SoftRuveLimiterBrickwall
    ParameterStepInfo { 9, 0.0f, 200.0f, 100.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false, -1.0f, "scls", false, false, false }, // SoftRuveLimiterSlew
    ParameterStepInfo { 10, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "sciol", false, false, false }, // SoftRuveInOutLink
    ParameterStepInfo { 11, -30.0f, 30.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, true, -1.0f, "sci", false, false, false }, // SoftRuveInput
    ParameterStepInfo { 12, 0.0f, 200.0f, 100.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false, -1.0f, "scd", false, false, false }, // SoftRuveDrive
    ParameterStepInfo { 13, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "scgc", false, false, false }, // SoftRuveGainComp
    ParameterStepInfo { 14, 0.0f, 100.0f, 100.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false, -1.0f, "scmx", false, false, false }, // SoftRuveMix
    ParameterStepInfo { 15, -30.0f, 30.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, true, -1.0f, "sco", false, false, false }, // SoftRuveOutput
    ParameterStepInfo { 16, 0.0f, 1.0f, 1.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "emfoo", false, false, false }, // EmphasisFilterOnOff
    ParameterStepInfo { 17, -30.0f, 30.0f, 0.0f, { 1, 10 }, { 3, 2 }, { 1, 2 }, false, false, false, -1.0f, "emtl", false, false, false }, // EmphasisTilt
    ParameterStepInfo { 18, 20.0f, 20000.0f, 125.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, true, false, false, -1.0f, "emfl", true, false, false }, // EmphasisFreqLow
    ParameterStepInfo { 19, -24.0f, 24.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, false, -1.0f, "emrl", false, false, false }, // EmphasisResonanceLow
    ParameterStepInfo { 20, -100.0f, 100.0f, 0.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false, -1.0f, "emsl", false, false, false }, // EmphasisSlopeLow
    ParameterStepInfo { 21, 20.0f, 20000.0f, 4000.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, true, false, false, -1.0f, "emfh", true, false, false }, // EmphasisFreqHigh
    ParameterStepInfo { 22, -24.0f, 24.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, false, -1.0f, "emrh", false, false, false }, // EmphasisResonanceHigh
    ParameterStepInfo { 23, -100.0f, 100.0f, 0.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false, -1.0f, "emsh", false, false, false }, // EmphasisSlopeHigh
    ParameterStepInfo { 24, 0.0f, 2.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "emsc", false, false, false }, // EmphasisScale
    ParameterStepInfo { 25, -96.0f, 36.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, false, -1.0f, "emtr", false, false, false }, // EmphasisTrim
    ParameterStepInfo { 26, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "ems", false, false, false }, // EmphasisSource
    ParameterStepInfo { 27, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "eml", false, false, false }, // EmphasisListen
    ParameterStepInfo { 28, 0.0f, 100.0f, 100.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false, -1.0f, "emb", false, false, false }, // EmphasisBlend
    ParameterStepInfo { 29, 0.0f, 2.0f, 1.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "scll", false, false, false }, // SoftRuveLimiterLink
    ParameterStepInfo { 30, -96.0f, 18.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, false, -1.0f, "sclsg", false, false, false }, // SoftRuveLinkSideGain
    ParameterStepInfo { 31, 0.0f, 100.0f, 0.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false, -1.0f, "lfela", false, false, false }, // LFELinkAmount
    ParameterStepInfo { 32, -96.0f, 18.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, false, -1.0f, "lfelt", false, false, false }, // LFELinkTrim
    ParameterStepInfo { 33, 0.0f, 100.0f, 0.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false, -1.0f, "ctrla", false, false, false }, // CenterLinkAmount
    ParameterStepInfo { 34, -96.0f, 18.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, false, -1.0f, "ctrlt", false, false, false }, // CenterLinkTrim
    ParameterStepInfo { 35, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "ap", false, false, false }, // AdvPage
    ParameterStepInfo { 36, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "hq", false, false, false }, // HQMode
    ParameterStepInfo { 37, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "rstm", false, false, false }, // ResetMeters
    ParameterStepInfo { 38, -30.0f, 30.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, false, -1.0f, "ppig", false, false, false }, // PreprocessInputGain
    ParameterStepInfo { 39, -30.0f, 30.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, false, -1.0f, "ppog", false, false, false }, // PostprocessOutputGain
} };

/** The full description of every parameter, in index order; built at load, never changed. */
extern const XQVCheckedArray<ParameterDefinition, numParameters> parameterDefinitions;

} // namespace rsqasoftruve
