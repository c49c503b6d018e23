/*
 * Fixes the parameter set of a compressor-style plugin as compile-time data: a list of indices, a
 * table of numeric limits and a declared table of full descriptions. An enumerator is the key to
 * both tables, because each row's position, the index stored in it and the enumerator's value are
 * the same number. The step table is constexpr and complete in the header, so it can be used in
 * constant expressions and during static initialisation. The definitions are only declared here
 * and filled at load, so static initialisers in other translation units can't count on them being
 * ready.
 */
#pragma once

#include "framework/core/ParameterDefinition.h"
#include "framework/core/ParameterStepInfo.h"
#include "framework/core/XQVCheckedArray.h"

#include <cstdint>

namespace rsqa
{

// Sizes both tables, so it has to stay one above the highest index, now 56. A new parameter needs
// an enumerator, a step row, a definition and a higher count together. The constant is unsigned
// while the indices are signed: in a direct comparison with it, an index of -1 converts to a huge
// value and so fails an "index < numParameters" test.
inline constexpr unsigned numParameters = 57;

/** RSQA's parameter indices, named by their identifiers. */
enum ParameterIndex : int32_t
{
    // The table rows are placed by position, not by enumerator, so changing a value here means
    // moving its row and updating the index stored in that row. The switch runs 0 to 1 and starts
    // at 1, as do the other six on/off style entries at 11, 12, 15, 19, 20 and 28.
    MasterOnOff = 0,
    // Runs from 1 to 20 with a default of 3, so an in-range value is never zero and can be divided
    // by. Its standard step pair equals its fine pair, { 1, 10 }, unlike the gain-like rows, which
    // use { 1, 2 }.
    Ratio = 1,
    // A selector rather than a continuous amount: the range 0 to 2 with unit steps gives three
    // positions, 0, 1 and 2.
    GRMeterRange = 2,
    // The default 0 is the top of the range -60 to 0, so from the default it can only be lowered.
    Threshold = 3,
    CompListen = 4,
    // The lower limit is 0, so this gain can only raise the level; 30 is the most it can add.
    MakeupGain = 5,
    Apply = 6,
    // This row and ReleaseTime are the only ones with the second of the three flags after the step
    // pairs set; the third is set too. Both run from 1 to 5000, so a time used as a divisor is
    // never zero while in range.
    AttackTime = 7,
    ReleaseTime = 8,
    // Signed and centred on 0, with limits of -100 and 100, so code that reads it has to handle
    // both signs. The coarse and standard pairs are wider than in other -100 to 100 rows: { 25, 1
    // } and { 5, 1 } instead of { 10, 1 } and { 1, 1 }.
    ReleaseStyle = 9,
    // Starts at its maximum of 100, as do SoftRuveMix and SidechainBlend, but of these three only
    // this row has the third flag set.
    MasterMix = 10,
    CompressionOnOff = 11,
    SoftRuveOnOff = 12,
    // Four positions, 0 to 3, and the default is the last one, so zero-filled storage does not
    // match the default state.
    VUMeterMode = 13,
    VUMeterRefLevel = 14,
    SoftRuveSaturationOnOff = 15,
    SoftRuveMode = 16,
    // The default 100 is the midpoint of 0 to 200, not the maximum. SoftRuveLimiterSlew and
    // SoftRuveDrive use the same range and default, so code that scales these as percentages has
    // to accept results up to twice the default.
    SoftRuveSatSlew = 17,
    // Twelve positions, 0 to 11, the most of any row that moves in unit steps from 0; a lookup
    // indexed by this value needs twelve entries.
    SoftRuveReadout = 18,
    SoftRuveLimiterOnOff = 19,
    SoftRuveLimiterBrickwall = 20,
    SoftRuveLimiterSlew = 21,
    SoftRuveInOutLink = 22,
    // Shares its range of -30 to 30, default and step pairs with SoftRuveOutput, and both have the
    // third flag set. PreprocessInputGain and PostprocessOutputGain match them in numbers but
    // leave that flag clear, so the rows are not interchangeable.
    SoftRuveInput = 23,
    SoftRuveDrive = 24,
    SoftRuveGainComp = 25,
    SoftRuveMix = 26,
    SoftRuveOutput = 27,
    SidechainFilterOnOff = 28,
    // The only row whose coarse pair is { 3, 2 }; the others with a fine pair of { 1, 10 } use {
    // 3, 1 } or, for Ratio, { 1, 1 }.
    SidechainTilt = 29,
    // This row and SidechainFreqHigh are the only ones with the first flag set, and also the only
    // ones with the flag right after the identifier string set. The lower limit of 20 keeps a
    // logarithm of the value defined.
    SidechainFreqLow = 30,
    SidechainResonanceLow = 31,
    SidechainSlopeLow = 32,
    // Has the same limits as SidechainFreqLow, 20 to 20000, so the table does not keep the two in
    // order. The defaults are 125 and 4000, a factor of 32 or five octaves apart, but 5000 for low
    // and 4000 for high also fit both ranges.
    SidechainFreqHigh = 33,
    SidechainResonanceHigh = 34,
    SidechainSlopeHigh = 35,
    SidechainScale = 36,
    // The range -96 to 36 is not symmetric, so the default 0 is not at its centre. Mapped linearly
    // to 0..1 it lies at 96 / 132, about 0.73.
    SidechainTrim = 37,
    SidechainSource = 38,
    // Its string is "scl", which is also the start of "scll", "scls", "scloo", "sclbw" and "sclsg"
    // in SoftRuve rows. Strings must therefore be compared whole, and the "sc" prefix does not
    // tell the two groups apart.
    SidechainListen = 39,
    SidechainBlend = 40,
    CompLinkMode = 41,
    // Runs from -96 to 18, as do SoftRuveLinkSideGain, LFELinkTrim and CenterLinkTrim. Zero lies
    // at 96 / 114 of the range, about 0.84, so a control resting at its middle would give -39 on a
    // linear scale, not 0.
    CompLinkSideGain = 42,
    // Starts halfway, at 50 of 100, while the other link amounts on a 0 to 100 scale,
    // CompLinkLeftRight, CompLinkFrontBack, LFELinkAmount and CenterLinkAmount, start at 0.
    CompLinkStereo = 43,
    CompLinkLeftRight = 44,
    CompLinkFrontBack = 45,
    // Three positions with the middle one, 1, as the default, so 0 is a choice in its own right
    // and not the starting state.
    SoftRuveLimiterLink = 46,
    SoftRuveLinkSideGain = 47,
    LFELinkAmount = 48,
    LFELinkTrim = 49,
    CenterLinkAmount = 50,
    CenterLinkTrim = 51,
    // Three positions, 0 to 2, starting at 0. It sits in the same tables as the audio parameters,
    // so a loop over all indices visits it too.
    AdvPage = 52,
    HQMode = 53,
    ResetMeters = 54,
    PreprocessInputGain = 55,
    // The last valid index; numParameters is this value plus one. An enumerator added after it has
    // to come with a larger count, or it would index past the end of both tables.
    PostprocessOutputGain = 56,
};

/** Range, default and steps of every parameter, in index order (fine, coarse, standard
    steps; flags; no limit divisor). Constant data, readable from any thread. */
inline constexpr XQVCheckedArray<ParameterStepInfo, numParameters> parameterStepInfos { {
    ParameterStepInfo { 0, 0.0f, 1.0f, 1.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "power", false, false, false }, // MasterOnOff
    ParameterStepInfo { 1, 1.0f, 20.0f, 3.0f, { 1, 10 }, { 1, 1 }, { 1, 10 }, false, false, false, -1.0f, "rat", false, false, false }, // Ratio
    ParameterStepInfo { 2, 0.0f, 2.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "grmr", false, false, false }, // GRMeterRange
    ParameterStepInfo { 3, -60.0f, 0.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, false, -1.0f, "th", false, false, false }, // Threshold
    ParameterStepInfo { 4, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "cmpl", false, false, false }, // CompListen
    ParameterStepInfo { 5, 0.0f, 30.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, false, -1.0f, "mup", false, false, false }, // MakeupGain
    ParameterStepInfo { 6, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "app", false, false, false }, // Apply
    ParameterStepInfo { 7, 1.0f, 5000.0f, 50.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, true, true, -1.0f, "cat", false, false, false }, // AttackTime
    ParameterStepInfo { 8, 1.0f, 5000.0f, 250.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, true, true, -1.0f, "cre", false, false, false }, // ReleaseTime
    ParameterStepInfo { 9, -100.0f, 100.0f, 0.0f, { 1, 1 }, { 25, 1 }, { 5, 1 }, false, false, false, -1.0f, "sre", false, false, false }, // ReleaseStyle
    ParameterStepInfo { 10, 0.0f, 100.0f, 100.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, true, -1.0f, "mix", false, false, false }, // MasterMix
    ParameterStepInfo { 11, 0.0f, 1.0f, 1.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "cmpoo", false, false, false }, // CompressionOnOff
    ParameterStepInfo { 12, 0.0f, 1.0f, 1.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "scoo", false, false, false }, // SoftRuveOnOff
    ParameterStepInfo { 13, 0.0f, 3.0f, 3.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "vumm", false, false, false }, // VUMeterMode
    ParameterStepInfo { 14, -20.0f, 0.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, false, -1.0f, "vumrl", false, false, false }, // VUMeterRefLevel
    ParameterStepInfo { 15, 0.0f, 1.0f, 1.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "scsoo", false, false, false }, // SoftRuveSaturationOnOff
    ParameterStepInfo { 16, 0.0f, 3.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "scmo", false, false, false }, // SoftRuveMode
    ParameterStepInfo { 17, 0.0f, 200.0f, 100.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false, -1.0f, "scss", false, false, false }, // SoftRuveSatSlew
    ParameterStepInfo { 18, 0.0f, 11.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "scr", false, false, false }, // SoftRuveReadout
    ParameterStepInfo { 19, 0.0f, 1.0f, 1.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "scloo", false, false, false }, // SoftRuveLimiterOnOff
    ParameterStepInfo { 20, 0.0f, 1.0f, 1.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "sclbw", false, false, false }, // SoftRuveLimiterBrickwall
    ParameterStepInfo { 21, 0.0f, 200.0f, 100.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false, -1.0f, "scls", false, false, false }, // SoftRuveLimiterSlew
    ParameterStepInfo { 22, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "sciol", false, false, false }, // SoftRuveInOutLink
    ParameterStepInfo { 23, -30.0f, 30.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, true, -1.0f, "sci", false, false, false }, // SoftRuveInput
    ParameterStepInfo { 24, 0.0f, 200.0f, 100.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false, -1.0f, "scd", false, false, false }, // SoftRuveDrive
    ParameterStepInfo { 25, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "scgc", false, false, false }, // SoftRuveGainComp
    ParameterStepInfo { 26, 0.0f, 100.0f, 100.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false, -1.0f, "scmx", false, false, false }, // SoftRuveMix
    ParameterStepInfo { 27, -30.0f, 30.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, true, -1.0f, "sco", false, false, false }, // SoftRuveOutput
    ParameterStepInfo { 28, 0.0f, 1.0f, 1.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "scfoo", false, false, false }, // SidechainFilterOnOff
    ParameterStepInfo { 29, -30.0f, 30.0f, 0.0f, { 1, 10 }, { 3, 2 }, { 1, 2 }, false, false, false, -1.0f, "sctl", false, false, false }, // SidechainTilt
    ParameterStepInfo { 30, 20.0f, 20000.0f, 125.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, true, false, false, -1.0f, "scfl", true, false, false }, // SidechainFreqLow
    ParameterStepInfo { 31, -24.0f, 24.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, false, -1.0f, "scrl", false, false, false }, // SidechainResonanceLow
    ParameterStepInfo { 32, -100.0f, 100.0f, 0.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false, -1.0f, "scsl", false, false, false }, // SidechainSlopeLow
    ParameterStepInfo { 33, 20.0f, 20000.0f, 4000.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, true, false, false, -1.0f, "scfh", true, false, false }, // SidechainFreqHigh
    ParameterStepInfo { 34, -24.0f, 24.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, false, -1.0f, "scrh", false, false, false }, // SidechainResonanceHigh
    ParameterStepInfo { 35, -100.0f, 100.0f, 0.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false, -1.0f, "scsh", false, false, false }, // SidechainSlopeHigh
    ParameterStepInfo { 36, 0.0f, 2.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "scsc", false, false, false }, // SidechainScale
    ParameterStepInfo { 37, -96.0f, 36.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, false, -1.0f, "sctr", false, false, false }, // SidechainTrim
    ParameterStepInfo { 38, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "scs", false, false, false }, // SidechainSource
    ParameterStepInfo { 39, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "scl", false, false, false }, // SidechainListen
    ParameterStepInfo { 40, 0.0f, 100.0f, 100.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false, -1.0f, "scb", false, false, false }, // SidechainBlend
    ParameterStepInfo { 41, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "clm", false, false, false }, // CompLinkMode
    ParameterStepInfo { 42, -96.0f, 18.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, false, -1.0f, "clsg", false, false, false }, // CompLinkSideGain
    ParameterStepInfo { 43, 0.0f, 100.0f, 50.0f, { 1, 1 }, { 25, 1 }, { 5, 1 }, false, false, false, -1.0f, "cls", false, false, false }, // CompLinkStereo
    ParameterStepInfo { 44, 0.0f, 100.0f, 0.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false, -1.0f, "cllr", false, false, false }, // CompLinkLeftRight
    ParameterStepInfo { 45, 0.0f, 100.0f, 0.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false, -1.0f, "clfb", false, false, false }, // CompLinkFrontBack
    ParameterStepInfo { 46, 0.0f, 2.0f, 1.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "scll", false, false, false }, // SoftRuveLimiterLink
    ParameterStepInfo { 47, -96.0f, 18.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, false, -1.0f, "sclsg", false, false, false }, // SoftRuveLinkSideGain
    ParameterStepInfo { 48, 0.0f, 100.0f, 0.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false, -1.0f, "lfela", false, false, false }, // LFELinkAmount
    ParameterStepInfo { 49, -96.0f, 18.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, false, -1.0f, "lfelt", false, false, false }, // LFELinkTrim
    ParameterStepInfo { 50, 0.0f, 100.0f, 0.0f, { 1, 1 }, { 10, 1 }, { 1, 1 }, false, false, false, -1.0f, "ctrla", false, false, false }, // CenterLinkAmount
    ParameterStepInfo { 51, -96.0f, 18.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, false, -1.0f, "ctrlt", false, false, false }, // CenterLinkTrim
    ParameterStepInfo { 52, 0.0f, 2.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "ap", false, false, false }, // AdvPage
    ParameterStepInfo { 53, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "hq", false, false, false }, // HQMode
    ParameterStepInfo { 54, 0.0f, 1.0f, 0.0f, { 1, 1 }, { 1, 1 }, { 1, 1 }, false, false, false, -1.0f, "rstm", false, false, false }, // ResetMeters
    ParameterStepInfo { 55, -30.0f, 30.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, false, -1.0f, "ppig", false, false, false }, // PreprocessInputGain
    ParameterStepInfo { 56, -30.0f, 30.0f, 0.0f, { 1, 10 }, { 3, 1 }, { 1, 2 }, false, false, false, -1.0f, "ppog", false, false, false }, // PostprocessOutputGain
} };

/** The full description of every parameter, in index order; built at load, never changed. */
extern const XQVCheckedArray<ParameterDefinition, numParameters> parameterDefinitions;

} // namespace rsqa
