/*
 * Assembles one record for each RSQA parameter, once at load. buildDefinitions joins row i of the
 * identity, kind and layout tables with step info i, and addRowData then writes what rows can't
 * hold: labels, scale marks, text styles, colours and the ties between controls. A row's position
 * is the parameter's index, so adding or moving a parameter means the same change in all three
 * tables and in the numeric index lists further down. After that the array is constant and is only
 * read.
 */
#include "plugins/rsqa/RSQAParameters.h"

#include "plugins/rsqa/RSQAFamilyRows.h"

#include <cstdint>
#include <vector>

namespace rsqa
{

namespace
{
    using rsqafamily::Box;
    using rsqafamily::IdentityRow;
    using rsqafamily::KindRow;
    using rsqafamily::LayoutRow;

    // The rows are written as constant tables of plain data, one per kind of field, and
    // assembled into ParameterDefinition records once at load.

    // Identifier, display name, short code, host number, minimum, maximum, default, number
    // of values, format, unit.
    constexpr IdentityRow identityRows[numParameters] = {
        { "MasterOnOff", "Master On/Off", "power", 14, 0.0f, 1.0f, 1.0f, 2.0f, "%1.0f", nullptr },
        { "Ratio", "Ratio", "rat", 1, 1.0f, 20.0f, 3.0f, 191.0f, "%0.1f:1", nullptr },
        { "GRMeterRange", "GR Meter Range", "grmr", 0, 0.0f, 2.0f, 0.0f, 3.0f, "%1.0f", nullptr },
        { "Threshold", "Threshold", "th", 3, -60.0f, 0.0f, 0.0f, 601.0f, "%0.1f", "dB" },
        { "CompListen", "Comp Listen", "cmpl", 2, 0.0f, 1.0f, 0.0f, 2.0f, "%1.0f", nullptr },
        { "MakeupGain", "Makeup Gain", "mup", 4, 0.0f, 30.0f, 0.0f, 301.0f, "%0.1f", "dB" },
        { "Apply", "Apply", "app", 5, 0.0f, 1.0f, 0.0f, 2.0f, "%1.0f", nullptr },
        { "AttackTime", "Attack Time", "cat", 6, 1.0f, 5000.0f, 50.0f, 5000.0f, "%1.0f", "ms" },
        { "ReleaseTime", "Release Time", "cre", 7, 1.0f, 5000.0f, 250.0f, 5000.0f, "%1.0f", "ms" },
        { "ReleaseStyle", "Release Style", "sre", 8, -100.0f, 100.0f, 0.0f, 201.0f, "%1.0f", "%" },
        { "MasterMix", "Master Mix", "mix", 9, 0.0f, 100.0f, 100.0f, 101.0f, "%1.0f", "%" },
        { "CompressionOnOff", "Compression On/Off", "cmpoo", 10, 0.0f, 1.0f, 1.0f, 2.0f, "%1.0f", nullptr },
        { "SoftRuveOnOff", "Soft Ruve On/Off", "scoo", 11, 0.0f, 1.0f, 1.0f, 2.0f, "%1.0f", nullptr },
        { "VUMeterMode", "VU Meter Mode", "vumm", 12, 0.0f, 3.0f, 3.0f, 4.0f, "%1.0f", nullptr },
        { "VUMeterRefLevel", "VU Meter Ref Level", "vumrl", 13, -20.0f, 0.0f, 0.0f, 201.0f, "%0.1f", "dBFS" },
        { "SoftRuveSaturationOnOff", "Soft Ruve Saturation On/Off", "scsoo", 15, 0.0f, 1.0f, 1.0f, 2.0f, "%1.0f", nullptr },
        { "SoftRuveMode", "Soft Ruve Mode", "scmo", 16, 0.0f, 3.0f, 0.0f, 4.0f, "%1.0f", nullptr },
        { "SoftRuveSatSlew", "Soft Ruve Sat Slew", "scss", 17, 0.0f, 200.0f, 100.0f, 201.0f, "%1.0f", "%" },
        { "SoftRuveReadout", "Soft Ruve Readout", "scr", 18, 0.0f, 11.0f, 0.0f, 12.0f, "%1.0f", nullptr },
        { "SoftRuveLimiterOnOff", "Soft Ruve Limiter On/Off", "scloo", 19, 0.0f, 1.0f, 1.0f, 2.0f, "%1.0f", nullptr },
        { "SoftRuveLimiterBrickwall", "Soft Ruve Limiter Brickwall", "sclbw", 20, 0.0f, 1.0f, 1.0f, 2.0f, "%1.0f", nullptr },
        { "SoftRuveLimiterSlew", "Soft Ruve Limiter Slew", "scls", 21, 0.0f, 200.0f, 100.0f, 201.0f, "%1.0f", "%" },
        { "SoftRuveInOutLink", "Soft Ruve In/Out Link", "sciol", 26, 0.0f, 1.0f, 0.0f, 2.0f, "%1.0f", nullptr },
        { "SoftRuveInput", "Soft Ruve Input", "sci", 22, -30.0f, 30.0f, 0.0f, 601.0f, "%0.1f", "dB" },
        { "SoftRuveDrive", "Soft Ruve Drive", "scd", 24, 0.0f, 200.0f, 100.0f, 201.0f, "%1.0f", "%" },
        { "SoftRuveGainComp", "Soft Ruve Gain Comp", "scgc", 23, 0.0f, 1.0f, 0.0f, 2.0f, "%1.0f", nullptr },
        { "SoftRuveMix", "Soft Ruve Mix", "scmx", 25, 0.0f, 100.0f, 100.0f, 101.0f, "%1.0f", "%" },
        { "SoftRuveOutput", "Soft Ruve Output", "sco", 27, -30.0f, 30.0f, 0.0f, 601.0f, "%0.1f", "dB" },
        { "SidechainFilterOnOff", "Sidechain Filter On/Off", "scfoo", 28, 0.0f, 1.0f, 1.0f, 2.0f, "%1.0f", nullptr },
        { "SidechainTilt", "Sidechain Tilt", "sctl", 29, -30.0f, 30.0f, 0.0f, 601.0f, "+%0.1f", "dB" },
        { "SidechainFreqLow", "Sidechain Freq Low", "scfl", 32, 20.0f, 20000.0f, 125.0f, 19981.0f, "%1.0f", "Hz" },
        { "SidechainResonanceLow", "Sidechain Resonance Low", "scrl", 33, -24.0f, 24.0f, 0.0f, 481.0f, "%0.1f", "dB" },
        { "SidechainSlopeLow", "Sidechain Slope Low", "scsl", 31, -100.0f, 100.0f, 0.0f, 201.0f, "%1.0f", "%" },
        { "SidechainFreqHigh", "Sidechain Freq High", "scfh", 34, 20.0f, 20000.0f, 4000.0f, 19981.0f, "%1.0f", "Hz" },
        { "SidechainResonanceHigh", "Sidechain Resonance High", "scrh", 35, -24.0f, 24.0f, 0.0f, 481.0f, "%0.1f", "dB" },
        { "SidechainSlopeHigh", "Sidechain Slope High", "scsh", 36, -100.0f, 100.0f, 0.0f, 201.0f, "%1.0f", "%" },
        { "SidechainScale", "Sidechain Scale", "scsc", 37, 0.0f, 2.0f, 0.0f, 3.0f, "%1.0f", nullptr },
        { "SidechainTrim", "Sidechain Trim", "sctr", 30, -96.0f, 36.0f, 0.0f, 1321.0f, "+%0.1f", "dB" },
        { "SidechainSource", "Sidechain Source", "scs", 39, 0.0f, 1.0f, 0.0f, 2.0f, "%1.0f", nullptr },
        { "SidechainListen", "Sidechain Listen", "scl", 38, 0.0f, 1.0f, 0.0f, 2.0f, "%1.0f", nullptr },
        { "SidechainBlend", "Sidechain Blend", "scb", 40, 0.0f, 100.0f, 100.0f, 101.0f, "%1.0f", "%" },
        { "CompLinkMode", "Comp Link Mode", "clm", 41, 0.0f, 1.0f, 0.0f, 2.0f, "%1.0f", nullptr },
        { "CompLinkSideGain", "Comp Link Side Gain", "clsg", 42, -96.0f, 18.0f, 0.0f, 1141.0f, "+%0.1f", "dB" },
        { "CompLinkStereo", "Comp Link Stereo", "cls", 43, 0.0f, 100.0f, 50.0f, 101.0f, "%1.0f", "%" },
        { "CompLinkLeftRight", "Comp Link Left/Right", "cllr", 44, 0.0f, 100.0f, 0.0f, 101.0f, "%1.0f", "%" },
        { "CompLinkFrontBack", "Comp Link Front/Back", "clfb", 45, 0.0f, 100.0f, 0.0f, 101.0f, "%1.0f", "%" },
        { "SoftRuveLimiterLink", "Soft Ruve Limiter Link", "scll", 46, 0.0f, 2.0f, 1.0f, 3.0f, "%1.0f", nullptr },
        { "SoftRuveLinkSideGain", "Soft Ruve Link Side Gain", "sclsg", 47, -96.0f, 18.0f, 0.0f, 1141.0f, "+%0.1f", "dB" },
        { "LFELinkAmount", "LFE Link Amount", "lfela", 48, 0.0f, 100.0f, 0.0f, 101.0f, "%1.0f", "%" },
        { "LFELinkTrim", "LFE Link Trim", "lfelt", 49, -96.0f, 18.0f, 0.0f, 1141.0f, "+%0.1f", "dB" },
        { "CenterLinkAmount", "Center Link Amount", "ctrla", 50, 0.0f, 100.0f, 0.0f, 101.0f, "%1.0f", "%" },
        { "CenterLinkTrim", "Center Link Trim", "ctrlt", 51, -96.0f, 18.0f, 0.0f, 1141.0f, "+%0.1f", "dB" },
        { "AdvPage", "Adv Page", "ap", 56, 0.0f, 2.0f, 0.0f, 3.0f, "%1.0f", nullptr },
        { "HQMode", "HQ Mode", "hq", 52, 0.0f, 1.0f, 0.0f, 2.0f, "%1.0f", nullptr },
        { "ResetMeters", "Reset Meters", "rstm", 53, 0.0f, 1.0f, 0.0f, 2.0f, "%1.0f", nullptr },
        { "PreprocessInputGain", "Preprocess Input Gain", "ppig", 54, -30.0f, 30.0f, 0.0f, 601.0f, "+%0.1f", nullptr },
        { "PostprocessOutputGain", "Postprocess Output Gain", "ppog", 55, -30.0f, 30.0f, 0.0f, 601.0f, "+%0.1f", nullptr },
    };

    // Display kind, control kind, control style, automation, horizontal, container, page,
    // momentary, format mode, text code, ring radius, extent, flag.
    constexpr KindRow kindRows[numParameters] = {
        { 2, 1, 5, 1, true, 1, -1, false, 0, 0, 23.0f, 46, false }, // MasterOnOff
        { 9, 6, 11, 0, true, 0, -1, false, 6, 2, 1.0f, 46, true }, // Ratio
        { 0, 12, 0, 2, true, 0, -1, false, 0, 0, 6.0f, 241, false }, // GRMeterRange
        { 4, 0, 11, 0, false, 0, -1, false, 0, 2, 0.0f, 76, false }, // Threshold
        { 2, 1, 4, 1, true, 0, -1, false, 0, 0, 2.0f, 12, false }, // CompListen
        { 4, 0, 11, 0, false, 0, -1, false, 6, 2, 0.0f, 76, false }, // MakeupGain
        { 2, 1, 11, 2, true, 0, -1, true, 0, 0, 1.0f, 24, true }, // Apply
        { 8, 0, 11, 0, false, 0, -1, false, 4, 2, 0.0f, 77, false }, // AttackTime
        { 8, 0, 11, 0, false, 0, -1, false, 4, 2, 0.0f, 77, false }, // ReleaseTime
        { 1, 0, 11, 0, false, 0, -1, false, 0, 2, 0.0f, 85, false }, // ReleaseStyle
        { 1, 0, 0, 0, true, 0, -1, false, 0, 0, 1.0f, 40, false }, // MasterMix
        { 2, 1, 1, 1, true, 0, -1, false, 0, 0, 1.0f, 75, true }, // CompressionOnOff
        { 2, 1, 1, 1, true, 0, -1, false, 0, 0, 1.0f, 75, true }, // SoftRuveOnOff
        { 0, 2, 0, 1, true, 1, -1, false, 0, 0, 1.0f, 40, false }, // VUMeterMode
        { 4, 6, 9, 0, false, 1, -1, false, 0, 0, 0.0f, 47, true }, // VUMeterRefLevel
        { 2, 1, 11, 1, true, 4, 0, false, 0, 0, 1.0f, 124, true }, // SoftRuveSaturationOnOff
        { 0, 7, 1, 1, true, 4, 0, false, 0, 0, 0.5f, 100, false }, // SoftRuveMode
        { 1, 6, 9, 0, false, 4, 0, false, 0, 2, 0.0f, 41, true }, // SoftRuveSatSlew
        { 0, 13, 0, 1, true, 4, 0, false, 0, 0, 1.0f, 82, true }, // SoftRuveReadout
        { 2, 1, 11, 1, true, 4, 0, false, 0, 0, 1.0f, 84, true }, // SoftRuveLimiterOnOff
        { 0, 13, 0, 1, true, 4, 0, false, 0, 0, 1.0f, 128, true }, // SoftRuveLimiterBrickwall
        { 1, 6, 9, 0, false, 4, 0, false, 0, 2, 0.0f, 41, true }, // SoftRuveLimiterSlew
        { 2, 1, 4, 1, true, 4, 0, false, 0, 0, 2.0f, 18, false }, // SoftRuveInOutLink
        { 4, 0, 11, 0, false, 4, 0, false, 0, 2, 0.0f, 72, false }, // SoftRuveInput
        { 1, 0, 11, 0, false, 4, 0, false, 0, 2, 0.0f, 72, false }, // SoftRuveDrive
        { 0, 2, 0, 1, true, 4, 0, false, 0, 0, 1.0f, 16, true }, // SoftRuveGainComp
        { 1, 0, 11, 0, false, 4, 0, false, 0, 2, 0.0f, 72, false }, // SoftRuveMix
        { 4, 0, 11, 0, false, 4, 0, false, 0, 2, 0.0f, 72, false }, // SoftRuveOutput
        { 2, 1, 4, 1, true, 4, 1, false, 0, 0, 2.0f, 25, false }, // SidechainFilterOnOff
        { 4, 0, 10, 0, true, 4, 1, false, 0, 0, 7.0f, 14, false }, // SidechainTilt
        { 5, 12, 0, 0, true, 4, 1, false, 1, 0, 6.0f, 261, false }, // SidechainFreqLow
        { 4, 12, 0, 0, true, 4, 1, false, 0, 0, 6.0f, 261, false }, // SidechainResonanceLow
        { 1, 12, 0, 0, true, 4, 1, false, 0, 0, 6.0f, 261, false }, // SidechainSlopeLow
        { 5, 12, 0, 0, true, 4, 1, false, 1, 0, 6.0f, 261, false }, // SidechainFreqHigh
        { 4, 12, 0, 0, true, 4, 1, false, 0, 0, 6.0f, 261, false }, // SidechainResonanceHigh
        { 1, 12, 0, 0, true, 4, 1, false, 0, 0, 6.0f, 261, false }, // SidechainSlopeHigh
        { 0, 12, 0, 2, true, 4, 1, false, 0, 0, 6.0f, 261, false }, // SidechainScale
        { 4, 0, 10, 0, false, 4, 1, false, 5, 0, 7.0f, 14, false }, // SidechainTrim
        { 0, 7, 1, 1, true, 4, 1, false, 0, 0, 0.5f, 96, false }, // SidechainSource
        { 2, 1, 4, 1, true, 4, 1, false, 0, 0, 2.0f, 14, false }, // SidechainListen
        { 1, 0, 10, 0, true, 4, 1, false, 0, 0, 7.0f, 14, false }, // SidechainBlend
        { 0, 2, 0, 1, true, 4, 2, false, 0, 0, 0.0f, 214, true }, // CompLinkMode
        { 4, 6, 9, 0, false, 4, 2, false, 5, 2, 0.0f, 52, true }, // CompLinkSideGain
        { 1, 6, 9, 0, false, 4, 2, false, 0, 2, 0.0f, 40, true }, // CompLinkStereo
        { 1, 6, 9, 0, false, 4, 2, false, 0, 2, 0.0f, 40, true }, // CompLinkLeftRight
        { 1, 6, 9, 0, false, 4, 2, false, 0, 2, 0.0f, 40, true }, // CompLinkFrontBack
        { 0, 2, 0, 1, true, 4, 2, false, 0, 0, 0.0f, 214, true }, // SoftRuveLimiterLink
        { 4, 6, 9, 0, false, 4, 2, false, 5, 2, 0.0f, 52, true }, // SoftRuveLinkSideGain
        { 1, 6, 9, 0, false, 4, 2, false, 0, 2, 0.0f, 40, true }, // LFELinkAmount
        { 4, 6, 9, 0, false, 4, 2, false, 5, 2, 0.0f, 52, true }, // LFELinkTrim
        { 1, 6, 9, 0, false, 4, 2, false, 0, 2, 0.0f, 40, true }, // CenterLinkAmount
        { 4, 6, 9, 0, false, 4, 2, false, 5, 2, 0.0f, 52, true }, // CenterLinkTrim
        { 0, 7, 1, 2, true, 3, 0, false, 0, 0, 0.5f, 380, false }, // AdvPage
        { 0, 2, 0, 1, true, 2, -1, false, 0, 0, 1.0f, 30, true }, // HQMode
        { 2, 1, 0, 1, true, 2, -1, true, 0, 0, 1.0f, 26, true }, // ResetMeters
        { 4, 6, 9, 0, false, 2, -1, false, 0, 2, 0.0f, 39, true }, // PreprocessInputGain
        { 4, 6, 9, 0, false, 2, -1, false, 0, 2, 0.0f, 39, true }, // PostprocessOutputGain
    };

    // Bounds (editor coordinates), inner and focus-ring rectangles (relative to the bounds),
    // number of choice rectangles and the rectangle they repeat (editor coordinates).
    // The main panel: compressor controls in the left column (x 0 to 247), the gain-reduction
    // history beside it, the sidebar strip from x 500; the advanced pane's pages from x 612
    // (soft clip), 1018 (sidechain) and 1495 (linking), its strip below them from y 386.
    constexpr LayoutRow layoutRows[numParameters] = {
        { { 505, 251, 52, 52 }, { 3, 3, 46, 46 }, { 1.5f, 1.5f, 49, 49 }, 2, { 508, 254, 46, 46 } }, // MasterOnOff
        { { 86, 96, 136, 48 }, { 12, 6, 112, 36 }, { 1.5f, 1.5f, 133, 45 }, 0, {} }, // Ratio
        { { 247, 0, 253, 384 }, { 6, 6, 241, 372 }, { 1.5f, 2, 250, 116 }, 3, { 253, 6, 241, 372 } }, // GRMeterRange
        { { 10, 192, 76, 120 }, { 8, 17, 52, 94 }, { 1.5f, 1.5f, 73, 117 }, 0, {} }, // Threshold
        { { 172, 66, 18, 24 }, { 3, 3, 12, 18 }, { 1.5f, 1.5f, 15, 21 }, 2, { 175, 69, 12, 18 } }, // CompListen
        { { 86, 192, 76, 120 }, { 8, 17, 52, 94 }, { 1.5f, 1.5f, 73, 117 }, 0, {} }, // MakeupGain
        { { 221, 276, 26, 24 }, { 1, 2, 24, 20 }, { 1.5f, 1.5f, 23, 21 }, 2, { 222, 278, 24, 20 } }, // Apply
        { { 8, 24, 77, 120 }, { 8, 17, 53, 94 }, { 1.5f, 1.5f, 74, 117 }, 0, {} }, // AttackTime
        { { 162, 144, 77, 120 }, { 8, 17, 53, 94 }, { 1.5f, 1.5f, 74, 117 }, 0, {} }, // ReleaseTime
        { { 86, 0, 82, 120 }, { 8, 17, 56, 74 }, { 1.5f, 1.5f, 79, 117 }, 0, {} }, // ReleaseStyle
        { { 0, 322, 247, 62 }, { 40, 3, 186, 38 }, { 1.5f, 1.5f, 244, 59 }, 0, {} }, // MasterMix
        { { 4, 0, 81, 24 }, { 3, 3, 75, 18 }, { 1.5f, 1.5f, 78, 21 }, 2, { 7, 3, 75, 18 } }, // CompressionOnOff
        { { 168, 0, 79, 24 }, { 2, 3, 75, 18 }, { 1.5f, 1.5f, 76, 21 }, 2, { 170, 3, 75, 18 } }, // SoftRuveOnOff
        { { 509, 133, 44, 20 }, { 2, 2, 40, 16 }, { 1.5f, 1.5f, 41, 17 }, 4, { 511, 135, 40, 16 } }, // VUMeterMode
        { { 506, 157, 50, 20 }, { 1.5f, 3, 47, 14 }, { 1.5f, 1.5f, 47, 17 }, 0, {} }, // VUMeterRefLevel
        { { 612, 0, 130, 24 }, { 3, 3, 124, 18 }, { 1.5f, 2, 127, 20.5f }, 2, { 615, 3, 124, 18 } }, // SoftRuveSaturationOnOff
        { { 662, 24, 100, 96 }, { 0, 0, 100, 96 }, { 1.5f, 1.5f, 97, 93 }, 0, {} }, // SoftRuveMode (choices below)
        { { 666, 144, 100, 24 }, { 3, 3, 94, 18 }, { 1.5f, 1.5f, 97, 21 }, 0, {} }, // SoftRuveSatSlew
        { { 805, 0, 88, 24 }, { 3, 2, 82, 20 }, { 1.5f, 2, 85, 20.5f }, 12, { 808, 2, 82, 20 } }, // SoftRuveReadout
        { { 612, 192, 90, 24 }, { 3, 3, 84, 18 }, { 1.5f, 1.5f, 87, 21 }, 2, { 615, 195, 84, 18 } }, // SoftRuveLimiterOnOff
        { { 709, 192, 132, 24 }, { 2, 2, 128, 20 }, { 1.5f, 1.5f, 129, 21 }, 2, { 711, 194, 128, 20 } }, // SoftRuveLimiterBrickwall
        { { 842, 192, 100, 24 }, { 3, 3, 94, 18 }, { 1.5f, 1.5f, 97, 21 }, 0, {} }, // SoftRuveLimiterSlew
        { { 850, 240, 24, 24 }, { 3, 3, 18, 18 }, { 1.5f, 1.5f, 21, 21 }, 2, { 853, 243, 18, 18 } }, // SoftRuveInOutLink
        { { 634, 264, 72, 120 }, { 4, 17, 52, 94 }, { 1.5f, 1.5f, 69, 116.5f }, 0, {} }, // SoftRuveInput
        { { 706, 264, 72, 120 }, { 4, 17, 52, 94 }, { 1.5f, 1.5f, 69, 116.5f }, 0, {} }, // SoftRuveDrive
        { { 706, 240, 20, 24 }, { 2, 2, 16, 20 }, { 1.5f, 1.5f, 17, 21 }, 2, { 708, 242, 16, 20 } }, // SoftRuveGainComp
        { { 778, 264, 72, 120 }, { 4, 17, 52, 94 }, { 1.5f, 1.5f, 69, 116.5f }, 0, {} }, // SoftRuveMix
        { { 850, 264, 72, 120 }, { 4, 17, 52, 94 }, { 1.5f, 1.5f, 69, 116.5f }, 0, {} }, // SoftRuveOutput
        { { 1299, 0, 31, 24 }, { 3, 3, 25, 18 }, { 1.5f, 2, 28, 20.5f }, 2, { 1302, 3, 25, 18 } }, // SidechainFilterOnOff
        { { 1046, 0, 250, 24 }, { 16, 0, 218, 24 }, { 1.5f, 2, 247, 20.5f }, 0, {} }, // SidechainTilt
        { { 1022, 24, 273, 240 }, { 6, 6, 261, 228 }, { 1.5f, 1.5f, 270, 237 }, 0, {} }, // SidechainFreqLow
        { { 1022, 24, 273, 240 }, { 6, 6, 261, 228 }, { 1.5f, 1.5f, 270, 237 }, 0, {} }, // SidechainResonanceLow
        { { 1022, 24, 273, 240 }, { 6, 6, 261, 228 }, { 1.5f, 1.5f, 270, 237 }, 0, {} }, // SidechainSlopeLow
        { { 1022, 24, 273, 240 }, { 6, 6, 261, 228 }, { 1.5f, 1.5f, 270, 237 }, 0, {} }, // SidechainFreqHigh
        { { 1022, 24, 273, 240 }, { 6, 6, 261, 228 }, { 1.5f, 1.5f, 270, 237 }, 0, {} }, // SidechainResonanceHigh
        { { 1022, 24, 273, 240 }, { 6, 6, 261, 228 }, { 1.5f, 1.5f, 270, 237 }, 0, {} }, // SidechainSlopeHigh
        { { 1022, 24, 273, 240 }, { 6, 6, 261, 228 }, { 1.5f, 1.5f, 270, 237 }, 3, { 1028, 30, 261, 228 } }, // SidechainScale
        { { 1299, 24, 31, 216 }, { 0, 14, 31, 188 }, { 1.5f, 1.5f, 28, 213 }, 0, {} }, // SidechainTrim
        { { 1022, 312, 96, 48 }, { 0, 0, 96, 48 }, { 1.5f, 1.5f, 93, 45 }, 0, {} }, // SidechainSource (choices below)
        { { 1018, 288, 20, 24 }, { 3, 3, 14, 18 }, { 1.5f, 1.5f, 17, 21 }, 2, { 1021, 291, 14, 18 } }, // SidechainListen
        { { 1118, 312, 168, 48 }, { 16, 0, 136, 48 }, { 1.5f, 1.5f, 165, 45 }, 0, {} }, // SidechainBlend
        { { 1495, 0, 220, 29 }, { 3, 3, 214, 23 }, { 1.5f, 2, 217, 25.5f }, 2, { 1498, 3, 214, 23 } }, // CompLinkMode
        { { 1495, 29, 220, 29 }, { 165, 3, 52, 23 }, { 1.5f, 1.5f, 217, 26 }, 0, {} }, // CompLinkSideGain
        { { 1495, 58, 220, 29 }, { 177, 3, 40, 23 }, { 1.5f, 1.5f, 217, 26 }, 0, {} }, // CompLinkStereo
        { { 1495, 87, 220, 29 }, { 177, 3, 40, 23 }, { 1.5f, 1.5f, 217, 26 }, 0, {} }, // CompLinkLeftRight
        { { 1495, 116, 220, 29 }, { 177, 3, 40, 23 }, { 1.5f, 1.5f, 217, 26 }, 0, {} }, // CompLinkFrontBack
        { { 1495, 174, 220, 29 }, { 3, 3, 214, 23 }, { 1.5f, 2, 217, 25.5f }, 3, { 1498, 177, 214, 23 } }, // SoftRuveLimiterLink
        { { 1495, 203, 220, 29 }, { 165, 3, 52, 23 }, { 1.5f, 1.5f, 217, 26 }, 0, {} }, // SoftRuveLinkSideGain
        { { 1495, 232, 220, 29 }, { 177, 3, 40, 23 }, { 1.5f, 1.5f, 217, 26 }, 0, {} }, // LFELinkAmount
        { { 1495, 261, 220, 29 }, { 165, 3, 52, 23 }, { 1.5f, 1.5f, 217, 26 }, 0, {} }, // LFELinkTrim
        { { 1495, 290, 220, 29 }, { 177, 3, 40, 23 }, { 1.5f, 1.5f, 217, 26 }, 0, {} }, // CenterLinkAmount
        { { 1495, 319, 220, 29 }, { 165, 3, 52, 23 }, { 1.5f, 1.5f, 217, 26 }, 0, {} }, // CenterLinkTrim
        { { 564, 386, 380, 27 }, { 0, 0, 380, 27 }, { 1.5f, 1.5f, 377, 24 }, 0, {} }, // AdvPage (choices below)
        { { 566, 414, 30, 22 }, { 0, 2, 30, 18 }, { 0, 4, 30, 14 }, 2, { 566, 416, 30, 18 } }, // HQMode
        { { 598, 414, 26, 22 }, { 0, 2, 26, 18 }, { 0, 4, 26, 14 }, 2, { 598, 416, 26, 18 } }, // ResetMeters
        { { 718, 414, 60, 21 }, { 17, 3, 41.5f, 15 }, { 1.5f, 1.5f, 57, 18 }, 0, {} }, // PreprocessInputGain
        { { 780, 414, 60, 21 }, { 17, 3, 41.5f, 15 }, { 1.5f, 1.5f, 57, 18 }, 0, {} }, // PostprocessOutputGain
    };

    // Scale marks: value and the span (start, end) along the control's main axis.
    struct MarkerRow
    {
        // Filled from a ParameterIndex enumerator, which converts to int32_t by itself. The loop
        // that copies the marks casts it to size_t to index the records.
        int32_t index;
        // Sorted neither by value nor by position: MakeupGain lists 0, 30, 6, and SidechainTrim
        // starts with 0 before its ends -96 and 36. Code that needs neighbouring marks has to sort
        // them first.
        std::vector<ValueMarker> markers;
    };

    // Both ends are included: indexRange (28, 40) gives the 13 indices from SidechainFilterOnOff
    // to SidechainBlend. When first is greater than last the result is empty.
    std::vector<int32_t> indexRange (int32_t first, int32_t last)
    {
        std::vector<int32_t> result;
        for (auto i = first; i <= last; ++i)
            result.push_back (i);
        return result;
    }

    // Completes records that already hold their row data, so it must run after every
    // makeDefinition call. Order matters inside too: the choice flags take their length from the
    // value labels, which therefore have to be set first. Parameters are addressed by enumerator
    // in some places and by plain number in others, and the plain numbers don't follow when the
    // enumeration is reordered.
    void addRowData (XQVCheckedArray<ParameterDefinition, numParameters>& table)
    {
        using rsqafamily::rgb;
        using rsqafamily::setInactiveElements;
        using rsqafamily::setInactiveParameters;
        using rsqafamily::textStyle;
        // A reference, so each assignment below changes the caller's table directly.
        auto& rows = table.items;

        // Value labels, one per value, and the full labels of the tooltips and host texts.
        rows[MasterOnOff].valueLabels = { "Off", "On" };
        // Full labels repeat the parameter's name because a tooltip or a host shows them away from
        // the control, where a bare "On" would say nothing.
        rows[MasterOnOff].fullValueLabels = { "Master On/Off: Off", "Master On/Off: On" };
        // Label k belongs to value k, which works because each labelled parameter starts at 0 and
        // counts in whole steps. Here the range 0 to 2 with 3 values needs three labels, and the
        // default 0 reads "10 dB".
        rows[GRMeterRange].valueLabels = { "10 dB", "15 dB", "25 dB" };
        rows[GRMeterRange].fullValueLabels = { "GR Meter Range: 10 dB", "GR Meter Range: 15 dB", "GR Meter Range: 25 dB" };
        rows[CompListen].valueLabels = { "Off", "On" };
        rows[CompListen].fullValueLabels = { "Comp Listen: Off", "Comp Listen: On" };
        rows[Apply].valueLabels = { "Off", "On" };
        // One full label for two values: Apply is momentary, so its off state has no text of its
        // own. Readers must check the length before they index this list with the value, since
        // value 1 is past its end.
        rows[Apply].fullValueLabels = { "Apply" };
        rows[CompressionOnOff].valueLabels = { "Off", "On" };
        rows[CompressionOnOff].fullValueLabels = { "Compression On/Off: Off", "Compression On/Off: On" };
        rows[SoftRuveOnOff].valueLabels = { "Off", "On" };
        rows[SoftRuveOnOff].fullValueLabels = { "Soft Ruve On/Off: Off", "Soft Ruve On/Off: On" };
        // The order must match VUMeterModeValue, which gives 0 to the limiter, 1 to distortion, 2
        // to the output level and 3 to the compressor. The default 3 therefore starts on "COMP".
        rows[VUMeterMode].valueLabels = { "LMTR", "DRIVE", "OUT", "COMP" };
        // These name the quantity and its unit, which the short labels on the 40-wide button have
        // no room for.
        rows[VUMeterMode].fullValueLabels = { "VU Meter Mode: Limiter Gain Reduction (dB)", "VU Meter Mode: Drive / THD (%)", "VU Meter Mode: Output Level (VU)", "VU Meter Mode: Compressor Gain Reduction (dB)" };
        rows[SoftRuveSaturationOnOff].valueLabels = { "Off", "On" };
        rows[SoftRuveSaturationOnOff].fullValueLabels = { "Soft Ruve Saturation On/Off: Off", "Soft Ruve Saturation On/Off: On" };
        // "Rødovre" holds a character outside ASCII, so the file's encoding and the one the
        // compiler assumes have to agree, and its length in bytes may differ from its length in
        // characters.
        rows[SoftRuveMode].valueLabels = { "Chino", "Rødovre", "Detroit", "Melbourn" };
        rows[SoftRuveMode].fullValueLabels = { "Soft Ruve Mode: Chino", "Soft Ruve Mode: Rødovre", "Soft Ruve Mode: Detroit", "Soft Ruve Mode: Melbourn" };
        // All twelve values need a label because the parameter's range is 0 to 11, even though
        // nine of them are reserved. Shortening this list would leave values without text.
        rows[SoftRuveReadout].valueLabels = { "LMTR GR", "LUFS (LT)", "LRA", "Reserved 1", "Reserved 2", "Reserved 3", "Reserved 4", "Reserved 5", "Reserved 6", "Reserved 7", "Reserved 8", "Reserved 9" };
        // Three entries for twelve values, matching the three choices that can be selected. An
        // index of 3 or more is past the end here, though it is valid in the short labels.
        rows[SoftRuveReadout].fullValueLabels = { "Soft Ruve Readout: Max Limiter Gain Reduction", "Soft Ruve Readout: Long Term LUFS", "Soft Ruve Readout: Loudness Range" };
        rows[SoftRuveLimiterOnOff].valueLabels = { "Off", "On" };
        rows[SoftRuveLimiterOnOff].fullValueLabels = { "Soft Ruve Limiter On/Off: Off", "Soft Ruve Limiter On/Off: On" };
        rows[SoftRuveLimiterBrickwall].valueLabels = { "Follows Mix", "Brickwall" };
        rows[SoftRuveLimiterBrickwall].fullValueLabels = { "Soft Ruve Limiter Brickwall: Follows Mix", "Soft Ruve Limiter Brickwall: Brickwall" };
        rows[SoftRuveInOutLink].valueLabels = { "Off", "On" };
        rows[SoftRuveInOutLink].fullValueLabels = { "Soft Ruve In/Out Link: Off", "Soft Ruve In/Out Link: On" };
        // Value 0 is "Auto", the default, so zero selects a working mode here and doesn't mean off
        // as it does for the On/Off switches.
        rows[SoftRuveGainComp].valueLabels = { "Auto", "Manual" };
        rows[SoftRuveGainComp].fullValueLabels = { "Soft Ruve Gain Comp: Auto", "Soft Ruve Gain Comp: Manual" };
        rows[SidechainFilterOnOff].valueLabels = { "Off", "On" };
        rows[SidechainFilterOnOff].fullValueLabels = { "Sidechain Filter On/Off: Off", "Sidechain Filter On/Off: On" };
        // Each step halves the span: 30, 15, then 7.5 dB either side of zero. The default 0 is the
        // widest.
        rows[SidechainScale].valueLabels = { "+-30 dB", "+-15 dB", "+-7.5 dB" };
        rows[SidechainScale].fullValueLabels = { "Sidechain Scale: +-30 dB", "Sidechain Scale: +-15 dB", "Sidechain Scale: +-7.5 dB" };
        rows[SidechainSource].valueLabels = { "internal", "external" };
        rows[SidechainSource].fullValueLabels = { "Sidechain Source: internal", "Sidechain Source: external" };
        rows[SidechainListen].valueLabels = { "Off", "On" };
        rows[SidechainListen].fullValueLabels = { "Sidechain Listen: Off", "Sidechain Listen: On" };
        rows[CompLinkMode].valueLabels = { "Left/Right", "Mid/Side" };
        rows[CompLinkMode].fullValueLabels = { "Comp Link Mode: Left/Right", "Comp Link Mode: Mid/Side" };
        rows[SoftRuveLimiterLink].valueLabels = { "Off", "Hybrid", "Full" };
        rows[SoftRuveLimiterLink].fullValueLabels = { "Soft Ruve Limiter Link: Off", "Soft Ruve Limiter Link: Hybrid", "Soft Ruve Limiter Link: Full" };
        // The order is that of the advanced pages in the editor layout and of the page column in
        // the kind rows: 0, 1 and 2. Swapping two labels alone would put the wrong name on a page.
        rows[AdvPage].valueLabels = { "Soft Ruve", "Sidechain", "Linking" };
        rows[AdvPage].fullValueLabels = { "Adv Page: Soft Ruve", "Adv Page: Sidechain", "Adv Page: Linking" };
        rows[HQMode].valueLabels = { "Off", "On" };
        rows[HQMode].fullValueLabels = { "HQ Mode: Off", "HQ Mode: On" };
        rows[ResetMeters].valueLabels = { "Off", "On" };
        // Momentary like Apply, with the same single full label for two values.
        rows[ResetMeters].fullValueLabels = { "Reset Meters" };

        // Choices the parameter refuses: Soft Ruve Readout offers only its first three.
        rows[SoftRuveReadout].choiceFlags = { false, false, false, true, true, true, true, true, true, true, true, true };
        // Gives these ten parameters one false flag for each label, so VUMeterMode gets four and
        // SidechainSource two. SoftRuveReadout has to stay out of this list, because the loop runs
        // after its flags were written and would open the nine reserved choices. A loop placed
        // before the labels would produce empty lists.
        for (auto i : { GRMeterRange, SidechainScale, SoftRuveLimiterLink, AdvPage, SoftRuveLimiterBrickwall,
                        SoftRuveGainComp, SidechainSource, CompLinkMode, VUMeterMode, SoftRuveMode })
            rows[i].choiceFlags.assign (rows[i].valueLabels.size(), false);

        // The same four texts as the value labels above, repeated for each language so that these
        // abbreviations stay untranslated. A change to one list must be made in the other.
        rows[VUMeterMode].localizedValueLabels = rsqafamily::sameLabelsInEveryLanguage ({ "LMTR", "DRIVE", "OUT", "COMP" });

        // The top of the range 1 to 20 reads "Max", where the parameter's format would print
        // "20.0:1".
        rows[Ratio].specialValueLabels = { { 20.0f, "Max" } };
        // Both ends of the range -100 to 100 have a name in place of a percentage, and values
        // between them keep the number. The keys must equal the minimum and maximum in the
        // identity row, so a new range needs new keys.
        rows[ReleaseStyle].specialValueLabels = { { 100.0f, "fet" }, { -100.0f, "opto" } };
        // In all five, -96 is the minimum, so the lowest position reads "mute" and not a level in
        // dB. Changing one of these minimums without this key would leave the label on a value in
        // mid-range or on none.
        for (auto i : { SidechainTrim, CompLinkSideGain, SoftRuveLinkSideGain, LFELinkTrim, CenterLinkTrim })
            rows[i].specialValueLabels = { { -96.0f, "mute" } };

        // The integer formats of the two times and the mix would otherwise drop the fraction of
        // small values, where it matters most: 1.4 and 0.6 would both print as 1.
        for (auto i : { AttackTime, ReleaseTime, MasterMix, SoftRuveInput, SoftRuveOutput })
            rows[i].finePrecisionBelowTen = true;
        // Tapped intervals are milliseconds.
        rows[AttackTime].tapTempoScale = 1000.0f;
        // The same factor as for the attack, since both times are in milliseconds and span 1 to
        // 5000.
        rows[ReleaseTime].tapTempoScale = 1000.0f;

        // Toggles draw each choice in its own rectangle.
        rows[SoftRuveMode].valueBounds = { makeFloatRect (664, 26, 96, 18.5f), makeFloatRect (664, 50.5f, 96, 18.5f),
                                           makeFloatRect (664, 75, 96, 18.5f), makeFloatRect (664, 99.5f, 96, 18.5f) };
        // One rectangle for each value in value order, "internal" above "external", 24 units
        // apart. They are in editor coordinates, unlike the inner and focus rectangles of the
        // layout rows, and have to stay inside the control's bounds, x 1022 to 1118 and y 312 to
        // 360. The layout row gives a count of 0, so the rectangles come from here.
        rows[SidechainSource].valueBounds = { makeFloatRect (1025, 315, 90, 18), makeFloatRect (1025, 339, 90, 18) };
        // Three tabs with gaps of 6 between them and margins of 3 at either end: 567 to 687, 693
        // to 814 and 820 to 941, inside the bounds 564 to 944. The last two are 121 wide and the
        // first 120, which uses up the width exactly.
        rows[AdvPage].valueBounds = { makeFloatRect (567, 390, 120, 19), makeFloatRect (693, 390, 121, 19), makeFloatRect (820, 390, 121, 19) };

        // The gain-reduction history takes the mouse only in its top strip, where its controls are.
        rows[GRMeterRange].extraBounds = makeFloatRect (0, 0, 253, 120);

        // Sketch controls name the panel element whose area they are.
        rows[GRMeterRange].reservedIndex = 0;
        // Covers indices 30 to 36 by counting through the enumeration, so the two filters'
        // cutoffs, resonances and slopes and the scale must stay next to each other there. The
        // cast is needed because adding 1 to an enumerator gives an int. Tilt and trim lie just
        // outside the range, at 29 and 37, and have controls of their own beside the display.
        for (auto i = SidechainFreqLow; i <= SidechainScale; i = ParameterIndex (i + 1))
            rows[i].reservedIndex = 9;

        // Apply hands the makeup gain the DSP suggests to Makeup Gain.
        rows[Apply].metaTargets = { MakeupGain };

        // The two cutoffs share one set of guide frequencies, as both run from 20 to 20000 Hz.
        // Resonance and slope have none, although the same display edits them.
        rows[SidechainFreqLow].guideValues = rsqafamily::preferredFrequencies();
        rows[SidechainFreqHigh].guideValues = rsqafamily::preferredFrequencies();

        // Each span is 16 units long and centred on the value's position in the inner rectangle,
        // measured from the edge of the bounds. Threshold's inner rectangle runs from y 17 to 111,
        // so 0 dB gets 9 to 25 and -60 gets 103 to 119; on vertical sliders larger values have
        // smaller coordinates. Positions follow the control's curve and not plain proportion:
        // MakeupGain puts 6 of its 30 dB at the middle, 64. SidechainTrim spaces its marks evenly
        // from 36 down to -24, then packs the rest closer.
        const MarkerRow markerRows[] = {
            { Threshold, { { -60, 103, 119 }, { 0, 9, 25 } } },
            { MakeupGain, { { 0, 103, 119 }, { 30, 9, 25 }, { 6, 56, 72 } } },
            { AttackTime, { { 1, 103, 119 }, { 5000, 9, 25 }, { 50, 56, 72 } } },
            { ReleaseTime, { { 1, 103, 119 }, { 5000, 9, 25 }, { 250, 56, 72 } } },
            { ReleaseStyle, { { -100, 83, 99 }, { 100, 9, 25 }, { 0, 46, 62 } } },
            { MasterMix, { { 0, 32, 48 }, { 100, 218, 234 }, { 50, 125, 141 }, { 25, 78.5f, 94.5f }, { 75, 171.5f, 187.5f } } },
            { SoftRuveInput, { { -30, 103, 119 }, { 30, 9, 25 }, { 0, 56, 72 } } },
            { SoftRuveOutput, { { -30, 103, 119 }, { 30, 9, 25 }, { 0, 56, 72 } } },
            { SoftRuveDrive, { { 0, 103, 119 }, { 200, 9, 25 }, { 100, 56, 72 } } },
            { SoftRuveMix, { { 0, 103, 119 }, { 100, 9, 25 }, { 50, 56, 72 }, { 25, 79.5f, 95.5f }, { 75, 32.5f, 48.5f } } },
            { SidechainTilt, { { -30, 8, 24 }, { 30, 226, 242 }, { 0, 117, 133 }, { -12, 73.4f, 89.4f }, { 12, 160.6f, 176.6f } } },
            { SidechainTrim, { { 0, 68.698f, 84.698f }, { -96, 194, 210 }, { 36, 6, 22 }, { -24, 110.496666f, 126.496666f },
                               { -12, 89.597336f, 105.597336f }, { 12, 47.798668f, 63.798668f }, { 24, 26.899334f, 42.899334f } } },
            { SidechainBlend, { { 50, 76, 92 }, { 0, 8, 24 }, { 100, 144, 160 }, { 25, 42, 58 }, { 75, 110, 126 } } },
        };
        // Replaces the whole list of marks, so a second row for the same parameter would win over
        // the first. Parameters without a row are not touched.
        for (const auto& row : markerRows)
            rows[(size_t) row.index].markers = row.markers;

        // Text styles: font id and size; the side gains and link trims add a heavier label style.
        for (auto i : { 2, 10, 14, 17, 21, 32, 35, 36, 55, 56 })
            rows[(size_t) i].textStyles = { textStyle (4, 17.0f) };
        // The filter handles' circles are 36 wide: their figures are the narrow ones, so
        // "4.00" over "kHz" fits a circle at the same size.
        for (auto i : { 30, 31, 33, 34 })
            rows[(size_t) i].textStyles = { textStyle (5, 17.0f) };
        // The vertical sliders print their value beside the thumb, right-aligned in the lane:
        // at this size the widest ("-60.0 dB") fits the lane, clear of the figures beyond it.
        for (auto i : { 3, 5, 7, 8, 9, 23, 24, 26, 27 })
            rows[(size_t) i].textStyles = { textStyle (4, 14.0f) };
        // The on/off switches, the cycling buttons and the ratio, drawn larger than the slider
        // values. The seven groups of this section together name each of the 57 indices once; a
        // new parameter has to join one of them or it gets no text style here.
        for (auto i : { 0, 1, 4, 6, 11, 12, 13, 15, 18, 19, 20, 22, 25, 28, 39, 41, 46, 53, 54 })
            rows[(size_t) i].textStyles = { textStyle (4, 18.0f) };
        // The three controls that draw each choice in its own rectangle, SoftRuveMode,
        // SidechainSource and AdvPage. Their texts must fit the widths set in valueBounds, 90
        // units for the source.
        for (auto i : { 16, 38, 52 })
            rows[(size_t) i].textStyles = { textStyle (0, 15.0f) };
        // Tilt, trim and blend print their value in a small thumb, so they use the same narrow
        // font as the filter handles, at a smaller size.
        for (auto i : { 29, 37, 40 })
            rows[(size_t) i].textStyles = { textStyle (5, 15.0f) };
        // Two styles in a fixed order: the first is for the value, as in the other groups, and the
        // second for the label to its left. These rows are 220 wide, and the value box takes the
        // right-hand 40 or 52 units. "wght" is the weight axis of a variable font, here set to
        // 640.
        for (auto i : { 42, 43, 44, 45, 47, 48, 49, 50, 51 })
            rows[(size_t) i].textStyles = { textStyle (4, 17.0f), textStyle (12, 14.25f, "wght", 640) };

        // Colours of the default and the dark scheme.
        const struct { std::vector<int32_t> indices; uint32_t colour, dark; } colourGroups[] = {
            { { 0, 13, 14, 53, 54, 55, 56 }, 0xffffff, 0xffffff },
            { { 1, 2, 7, 8, 9, 16, 17, 24, 25, 26, 52 }, 0xd53943, 0xde636b },
            { { 10, 11, 12, 15 }, 0xd53943, 0xd53943 },
            { { 3, 4, 5, 6, 22, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51 }, 0x7285a1, 0xa8aabd },
            { { 18, 19, 20, 21, 23, 27 }, 0x7285a1, 0xb6b8c8 },
            { indexRange (28, 40), 0x5a6c87, 0x8b8ea7 },
        };
        // Each index stands in exactly one group, so the order of the groups has no effect. An
        // index listed twice would take the colours of the later group, and one left out would get
        // neither colour from this loop.
        for (const auto& group : colourGroups)
            for (auto i : group.indices)
            {
                // Both schemes are stored in the record together, so a change of scheme needs no
                // rebuilding of the table.
                rows[(size_t) i].colour = rgb (group.colour);
                rows[(size_t) i].darkColour = rgb (group.dark);
            }

        // The on/off buttons whose label precedes them move by the label's width per language.
        rows[CompListen].languageOffsets = rsqafamily::horizontalOffsets ({ 49, 47, 35, 43, 51, 47, 41, 17, 17 });
        // Nine offsets, as in the other three lists, all in the same order of languages. A further
        // language needs a value in each list, and a longer or shorter translation needs a new
        // number here, or the button overlaps its label or drifts from it.
        rows[SoftRuveInOutLink].languageOffsets = rsqafamily::horizontalOffsets ({ 30, 39, 39, 39, 30, 38, 39, 35, 35 });
        rows[SoftRuveGainComp].languageOffsets = rsqafamily::horizontalOffsets ({ 42, 39, 39, 39, 36, 46, 39, 36, 36 });
        rows[SidechainListen].languageOffsets = rsqafamily::horizontalOffsets ({ 53, 48, 49, 63, 33, 26, 40, 34, 34 });

        // What each switch makes inactive: the parameters and the panel elements (sketch ids),
        // each map beside the flat list of every index it names.
        const std::vector<int32_t> softClipControls { 15, 19, 22, 23, 25, 24, 26, 27, 16, 17, 47, 18, 20, 21, 46 };
        // The same 15 indices as softClipControls in a different order. The two lists must hold
        // the same set, so an index added to one has to be added to the other.
        const std::vector<int32_t> softClipFlat { 24, 25, 22, 23, 20, 46, 19, 21, 47, 26, 16, 27, 18, 17, 15 };

        // The float is the switch's own value at which the list applies, here 0 for off. The list
        // covers indices 1 to 56 and leaves out 0, the switch itself, which has to stay usable to
        // turn the plug-in on again.
        setInactiveParameters (rows[MasterOnOff], 0.0f, indexRange (1, 56),
                               { 52, 6, 7, 50, 51, 45, 44, 41, 42, 43, 4, 11, 2, 53, 48, 49, 5, 10, 56, 55, 1, 9, 8, 54, 40, 28,
                                 33, 30, 39, 34, 31, 36, 35, 32, 38, 29, 37, 24, 25, 22, 23, 20, 46, 19, 21, 47, 26, 16, 12, 27,
                                 18, 17, 15, 3, 13, 14 });
        // Elements 1, 3, 4 and 6 are not named, so the history's control strip, the sidechain and
        // makeup meters and the sidebar meter are not made inactive by this switch.
        setInactiveElements (rows[MasterOnOff], 0.0f, { 0, 2, 5, 7, 8, 9 }, { 5, 2, 0, 9, 8, 7 });
        // Three switches silence the same soft-clip controls, but at opposite values: the two
        // listen buttons when they are on, SoftRuveOnOff when it is off. The first pair is spelled
        // out to fix the element type, because the braces after it could not be deduced alone.
        for (auto [i, value] : { std::pair { CompListen, 1.0f }, { SoftRuveOnOff, 0.0f }, { SidechainListen, 1.0f } })
        {
            // SoftRuveOnOff, index 12, is not in the shared list, so no switch in this loop makes
            // itself inactive.
            setInactiveParameters (rows[i], value, softClipControls, softClipFlat);
            // The soft-clip meter and its read-out go with their controls. The ids count panel
            // elements, not parameters, so 7 and 8 don't mean AttackTime and ReleaseTime here.
            setInactiveElements (rows[i], value, { 8, 7 }, { 8, 7 });
        }
        // Names the compressor's own controls and its link settings, 41 to 45. MasterMix and
        // GRMeterRange are left out and stay active. Lists of different switches overlap, since
        // MasterOnOff names these as well, so the value of one switch doesn't settle whether a
        // parameter is inactive.
        setInactiveParameters (rows[CompressionOnOff], 0.0f, { 1, 4, 3, 5, 6, 7, 8, 9, 43, 42, 41, 44, 45 },
                               { 6, 7, 45, 44, 41, 42, 43, 4, 5, 1, 9, 8, 3 });
        // The gain delta, the gain-reduction read-out and the history, all of which show what the
        // compressor does.
        setInactiveElements (rows[CompressionOnOff], 0.0f, { 5, 2, 0 }, { 5, 2, 0 });
        // Mode, saturation slew and the soft-clip side gain, 47. Input, drive, mix and output stay
        // active because the limiter still works on the signal they set.
        setInactiveParameters (rows[SoftRuveSaturationOnOff], 0.0f, { 16, 17, 47 }, { 47, 16, 17 });
        // The read-out choice goes with the limiter, along with the brickwall setting, the
        // limiter's slew and its link.
        setInactiveParameters (rows[SoftRuveLimiterOnOff], 0.0f, { 18, 20, 21, 46 }, { 20, 46, 21, 18 });
        // Takes out the read-out element that SoftRuveReadout, index 18, chooses the content of.
        // Element 7, the meter, stays.
        setInactiveElements (rows[SoftRuveLimiterOnOff], 0.0f, { 8 }, { 8 });
        // The one entry in this section that applies when a soft-clip switch is on: while linked,
        // the output follows the input, so it is not set by hand.
        setInactiveParameters (rows[SoftRuveInOutLink], 1.0f, { 27 }, { 27 });
        // Index 36, the display's scale, is missing on purpose from both lists: it changes only
        // the view, so it can be used with the filter off. The tilt and trim are included, as they
        // belong to the filter.
        setInactiveParameters (rows[SidechainFilterOnOff], 0.0f, { 29, 30, 31, 32, 33, 34, 35, 37 }, { 33, 30, 34, 31, 35, 32, 29, 37 });
        setInactiveElements (rows[SidechainFilterOnOff], 0.0f, { 9 }, { 9 });
        // At 0, the internal source, the blend has no external signal to mix in. This is also the
        // default, so the blend starts out inactive.
        setInactiveParameters (rows[SidechainSource], 0.0f, { 40 }, { 40 });

        // The reference level matters only for the output-level view.
        rows[VUMeterMode].shownByChoice = { {}, {}, { VUMeterRefLevel }, {} };
        // The exact complement of the list above, one entry for each of the four modes. Both must
        // change together: a mode that neither shows nor hides the level would leave it as the
        // previous mode had it. With the default mode 3 the level starts hidden.
        rows[VUMeterMode].hiddenByChoice = { { VUMeterRefLevel }, { VUMeterRefLevel }, {}, { VUMeterRefLevel } };

        // In/Out Link makes Soft Ruve Output follow Soft Ruve Input inverted (1 - normalised):
        // both span -30 to 30 dB linearly, so the output gain is the negated input gain.
        rows[SoftRuveInOutLink].linkTargetsBySource = { { SoftRuveInput, { SoftRuveOutput } } };
        // The tie is recorded at all three controls, the toggle, the source and the follower, and
        // the entries have to name each other consistently. For example, an input of 6 dB
        // normalises to (6 + 30) / 60 = 0.6, the follower takes 1 - 0.6 = 0.4, and 0.4 x 60 - 30
        // gives -6 dB. The result holds only while both ranges are equal and symmetric about zero.
        rows[SoftRuveInput].linkAsSource = { SoftRuveInOutLink, true, { SoftRuveOutput } };
        // Points back to the input, so that the link can be found from either end.
        rows[SoftRuveOutput].linkSource = SoftRuveInput;
        rows[SoftRuveOutput].isLinkFollower = true;
        // The same toggle that makes this parameter inactive at value 1, so a follower under link
        // is also shown as one.
        rows[SoftRuveOutput].linkToggle = SoftRuveInOutLink;
        rows[SoftRuveOutput].linkMode = 1;

        // The channel-link controls apply only on the layouts whose channels they link.
        for (auto i : { CompLinkMode, CompLinkSideGain, CompLinkStereo, SoftRuveLinkSideGain })
            rows[i].forcedValuesByLayout = rsqafamily::sideGainLayouts();
        // Left/right and front/back differ only in the first argument, since they depend on
        // different channel pairs being present.
        rows[CompLinkLeftRight].forcedValuesByLayout = rsqafamily::appliesOnlyOn (2, 24);
        rows[CompLinkFrontBack].forcedValuesByLayout = rsqafamily::appliesOnlyOn (3, 24);
        // Amount and trim take the same rule so that the pair applies or drops out together; the
        // centre pair below does the same.
        for (auto i : { LFELinkAmount, LFELinkTrim })
            rows[i].forcedValuesByLayout = rsqafamily::lfeLinkLayouts();
        for (auto i : { CenterLinkAmount, CenterLinkTrim })
            rows[i].forcedValuesByLayout = rsqafamily::centreLinkLayouts();
        rows[SoftRuveLimiterLink].forcedValuesByLayout = rsqafamily::limiterLinkLayouts();
    }

    // Makes the table in two passes: first the fields that each parameter has, taken from the
    // rows, then the fields that only some have. makeDefinition assigns a whole record, so
    // swapping the passes would erase what addRowData wrote. The row tables are sized by
    // numParameters, so a surplus row fails to compile, but a missing one is filled with zeros and
    // goes unnoticed here.
    XQVCheckedArray<ParameterDefinition, numParameters> buildDefinitions()
    {
        // The braces give each record a defined starting state before the loop replaces it.
        XQVCheckedArray<ParameterDefinition, numParameters> table {};
        for (unsigned i = 0; i < numParameters; ++i)
            table.items[i] = rsqafamily::makeDefinition ((int32_t) i, identityRows[i], kindRows[i], layoutRows[i],
                                                         parameterStepInfos.items[i]);
        // Runs once, after the loop, because it addresses records all over the table and ties some
        // of them to each other.
        addRowData (table);
        return table;
    }
}

// Built during static initialisation, with parameterStepInfos read along the way, so those values
// must exist by then. The order between translation units isn't fixed, so initialisers elsewhere
// can't rely on this table. Once built it doesn't change, and threads can read it without a lock.
const XQVCheckedArray<ParameterDefinition, numParameters> parameterDefinitions = buildDefinitions();

} // namespace rsqa
