/*
 * Builds the table of 40 parameter records that describe names, ranges, control kinds, bounds,
 * labels, colours and the dependencies between parameters. At load, buildDefinitions joins row i
 * of the three constant tables with step record i into definition i; addRowData then fills in what
 * the rows have no column for, such as labels, scale marks and links. A row's position is its
 * parameter index, so the rows must keep the order of ParameterIndex: the names after them are
 * only comments, and the compiler can't notice two rows swapped. The finished table is const.
 */
#include "plugins/rsqa-soft-ruve/RSQASoftRuveParameters.h"

#include "plugins/rsqa/RSQAFamilyRows.h"

#include <cstdint>
#include <vector>

namespace rsqasoftruve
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
        { "MasterOnOff", "Master On/Off", "power", 15, 0.0f, 1.0f, 1.0f, 2.0f, "%1.0f", nullptr },
        { "VUMeterMode", "VU Meter Mode", "vumm", 13, 0.0f, 2.0f, 0.0f, 3.0f, "%1.0f", nullptr },
        { "VUMeterRefLevel", "VU Meter Ref Level", "vumrl", 14, -20.0f, 0.0f, 0.0f, 201.0f, "%0.1f", "dBFS" },
        { "SoftRuveSaturationOnOff", "Soft Ruve Saturation On/Off", "scsoo", 0, 0.0f, 1.0f, 1.0f, 2.0f, "%1.0f", nullptr },
        { "SoftRuveMode", "Soft Ruve Mode", "scmo", 1, 0.0f, 3.0f, 0.0f, 4.0f, "%1.0f", nullptr },
        { "SoftRuveSatSlew", "Soft Ruve Sat Slew", "scss", 2, 0.0f, 200.0f, 100.0f, 201.0f, "%1.0f", "%" },
        { "SoftRuveReadout", "Soft Ruve Readout", "scr", 3, 0.0f, 11.0f, 0.0f, 12.0f, "%1.0f", nullptr },
        { "SoftRuveLimiterOnOff", "Soft Ruve Limiter On/Off", "scloo", 4, 0.0f, 1.0f, 1.0f, 2.0f, "%1.0f", nullptr },
        { "SoftRuveLimiterBrickwall", "Soft Ruve Limiter Brickwall", "sclbw", 5, 0.0f, 1.0f, 1.0f, 2.0f, "%1.0f", nullptr },
        { "SoftRuveLimiterSlew", "Soft Ruve Limiter Slew", "scls", 6, 0.0f, 200.0f, 100.0f, 201.0f, "%1.0f", "%" },
        { "SoftRuveInOutLink", "Soft Ruve In/Out Link", "sciol", 11, 0.0f, 1.0f, 0.0f, 2.0f, "%1.0f", nullptr },
        { "SoftRuveInput", "Soft Ruve Input", "sci", 7, -30.0f, 30.0f, 0.0f, 601.0f, "%0.1f", "dB" },
        { "SoftRuveDrive", "Soft Ruve Drive", "scd", 9, 0.0f, 200.0f, 100.0f, 201.0f, "%1.0f", "%" },
        { "SoftRuveGainComp", "Soft Ruve Gain Comp", "scgc", 8, 0.0f, 1.0f, 0.0f, 2.0f, "%1.0f", nullptr },
        { "SoftRuveMix", "Soft Ruve Mix", "scmx", 10, 0.0f, 100.0f, 100.0f, 101.0f, "%1.0f", "%" },
        { "SoftRuveOutput", "Soft Ruve Output", "sco", 12, -30.0f, 30.0f, 0.0f, 601.0f, "%0.1f", "dB" },
        { "EmphasisFilterOnOff", "Emphasis Filter On/Off", "emfoo", 16, 0.0f, 1.0f, 1.0f, 2.0f, "%1.0f", nullptr },
        { "EmphasisTilt", "Emphasis Tilt", "emtl", 17, -30.0f, 30.0f, 0.0f, 601.0f, "+%0.1f", "dB" },
        { "EmphasisFreqLow", "Emphasis Freq Low", "emfl", 20, 20.0f, 20000.0f, 125.0f, 19981.0f, "%1.0f", "Hz" },
        { "EmphasisResonanceLow", "Emphasis Resonance Low", "emrl", 21, -24.0f, 24.0f, 0.0f, 481.0f, "%0.1f", "dB" },
        { "EmphasisSlopeLow", "Emphasis Slope Low", "emsl", 19, -100.0f, 100.0f, 0.0f, 201.0f, "%1.0f", "%" },
        { "EmphasisFreqHigh", "Emphasis Freq High", "emfh", 22, 20.0f, 20000.0f, 4000.0f, 19981.0f, "%1.0f", "Hz" },
        { "EmphasisResonanceHigh", "Emphasis Resonance High", "emrh", 23, -24.0f, 24.0f, 0.0f, 481.0f, "%0.1f", "dB" },
        { "EmphasisSlopeHigh", "Emphasis Slope High", "emsh", 24, -100.0f, 100.0f, 0.0f, 201.0f, "%1.0f", "%" },
        { "EmphasisScale", "Emphasis Scale", "emsc", 25, 0.0f, 2.0f, 0.0f, 3.0f, "%1.0f", nullptr },
        { "EmphasisTrim", "Emphasis Trim", "emtr", 18, -96.0f, 36.0f, 0.0f, 1321.0f, "+%0.1f", "dB" },
        { "EmphasisSource", "Emphasis Source", "ems", 27, 0.0f, 1.0f, 0.0f, 2.0f, "%1.0f", nullptr },
        { "EmphasisListen", "Emphasis Listen", "eml", 26, 0.0f, 1.0f, 0.0f, 2.0f, "%1.0f", nullptr },
        { "EmphasisBlend", "Emphasis Blend", "emb", 28, 0.0f, 100.0f, 100.0f, 101.0f, "%1.0f", "%" },
        { "SoftRuveLimiterLink", "Soft Ruve Limiter Link", "scll", 29, 0.0f, 2.0f, 1.0f, 3.0f, "%1.0f", nullptr },
        { "SoftRuveLinkSideGain", "Soft Ruve Link Side Gain", "sclsg", 30, -96.0f, 18.0f, 0.0f, 1141.0f, "+%0.1f", "dB" },
        { "LFELinkAmount", "LFE Link Amount", "lfela", 31, 0.0f, 100.0f, 0.0f, 101.0f, "%1.0f", "%" },
        { "LFELinkTrim", "LFE Link Trim", "lfelt", 32, -96.0f, 18.0f, 0.0f, 1141.0f, "+%0.1f", "dB" },
        { "CenterLinkAmount", "Center Link Amount", "ctrla", 33, 0.0f, 100.0f, 0.0f, 101.0f, "%1.0f", "%" },
        { "CenterLinkTrim", "Center Link Trim", "ctrlt", 34, -96.0f, 18.0f, 0.0f, 1141.0f, "+%0.1f", "dB" },
        { "AdvPage", "Adv Page", "ap", 39, 0.0f, 1.0f, 0.0f, 2.0f, "%1.0f", nullptr },
        { "HQMode", "HQ Mode", "hq", 35, 0.0f, 1.0f, 0.0f, 2.0f, "%1.0f", nullptr },
        { "ResetMeters", "Reset Meters", "rstm", 36, 0.0f, 1.0f, 0.0f, 2.0f, "%1.0f", nullptr },
        { "PreprocessInputGain", "Preprocess Input Gain", "ppig", 37, -30.0f, 30.0f, 0.0f, 601.0f, "+%0.1f", nullptr },
        { "PostprocessOutputGain", "Postprocess Output Gain", "ppog", 38, -30.0f, 30.0f, 0.0f, 601.0f, "+%0.1f", nullptr },
    };

    // Display kind, control kind, control style, automation, horizontal, container, page,
    // momentary, format mode, text code, ring radius, extent, flag. Containers: 0 the main
    // panel, 1 the sidebar strip (x 424 to 486), 2 the advanced pane's strip, 3 its page
    // switch, 4 the advanced page given (0 "Emphasis", 1 "Linking").
    constexpr KindRow kindRows[numParameters] = {
        { 2, 1, 5, 1, true, 1, -1, false, 0, 0, 23.0f, 46, false }, // MasterOnOff
        { 0, 2, 0, 1, true, 1, -1, false, 0, 0, 1.0f, 40, false }, // VUMeterMode
        { 4, 6, 9, 0, false, 1, -1, false, 0, 0, 0.0f, 47, true }, // VUMeterRefLevel
        { 2, 1, 11, 1, true, 0, -1, false, 0, 0, 1.0f, 124, true }, // SoftRuveSaturationOnOff
        { 0, 7, 1, 1, true, 0, -1, false, 0, 0, 0.5f, 100, false }, // SoftRuveMode
        { 1, 6, 9, 0, false, 0, -1, false, 0, 2, 0.0f, 41, true }, // SoftRuveSatSlew
        { 0, 13, 0, 1, true, 0, -1, false, 0, 0, 1.0f, 82, true }, // SoftRuveReadout
        { 2, 1, 11, 1, true, 0, -1, false, 0, 0, 1.0f, 84, true }, // SoftRuveLimiterOnOff
        { 0, 13, 0, 1, true, 0, -1, false, 0, 0, 1.0f, 128, true }, // SoftRuveLimiterBrickwall
        { 1, 6, 9, 0, false, 0, -1, false, 0, 2, 0.0f, 41, true }, // SoftRuveLimiterSlew
        { 2, 1, 4, 1, true, 0, -1, false, 0, 0, 2.0f, 18, false }, // SoftRuveInOutLink
        { 4, 0, 11, 0, false, 0, -1, false, 0, 2, 0.0f, 72, false }, // SoftRuveInput
        { 1, 0, 11, 0, false, 0, -1, false, 0, 2, 0.0f, 72, false }, // SoftRuveDrive
        { 0, 2, 0, 1, true, 0, -1, false, 0, 0, 1.0f, 16, true }, // SoftRuveGainComp
        { 1, 0, 11, 0, false, 0, -1, false, 0, 2, 0.0f, 72, false }, // SoftRuveMix
        { 4, 0, 11, 0, false, 0, -1, false, 0, 2, 0.0f, 72, false }, // SoftRuveOutput
        { 2, 1, 4, 1, true, 4, 0, false, 0, 0, 2.0f, 25, false }, // EmphasisFilterOnOff
        { 4, 0, 10, 0, true, 4, 0, false, 0, 0, 7.0f, 14, false }, // EmphasisTilt
        { 5, 12, 0, 0, true, 4, 0, false, 1, 0, 6.0f, 261, false }, // EmphasisFreqLow
        { 4, 12, 0, 0, true, 4, 0, false, 0, 0, 6.0f, 261, false }, // EmphasisResonanceLow
        { 1, 12, 0, 0, true, 4, 0, false, 0, 0, 6.0f, 261, false }, // EmphasisSlopeLow
        { 5, 12, 0, 0, true, 4, 0, false, 1, 0, 6.0f, 261, false }, // EmphasisFreqHigh
        { 4, 12, 0, 0, true, 4, 0, false, 0, 0, 6.0f, 261, false }, // EmphasisResonanceHigh
        { 1, 12, 0, 0, true, 4, 0, false, 0, 0, 6.0f, 261, false }, // EmphasisSlopeHigh
        { 0, 12, 0, 2, true, 4, 0, false, 0, 0, 6.0f, 261, false }, // EmphasisScale
        { 4, 0, 10, 0, false, 4, 0, false, 5, 0, 7.0f, 14, false }, // EmphasisTrim
        { 0, 7, 1, 1, true, 4, 0, false, 0, 0, 0.5f, 96, false }, // EmphasisSource
        { 2, 1, 4, 1, true, 4, 0, false, 0, 0, 2.0f, 14, false }, // EmphasisListen
        { 1, 0, 10, 0, true, 4, 0, false, 0, 0, 7.0f, 14, false }, // EmphasisBlend
        { 0, 2, 0, 1, true, 4, 1, false, 0, 0, 0.0f, 214, true }, // SoftRuveLimiterLink
        { 4, 6, 9, 0, false, 4, 1, false, 5, 2, 0.0f, 52, true }, // SoftRuveLinkSideGain
        { 1, 6, 9, 0, false, 4, 1, false, 0, 2, 0.0f, 40, true }, // LFELinkAmount
        { 4, 6, 9, 0, false, 4, 1, false, 5, 2, 0.0f, 52, true }, // LFELinkTrim
        { 1, 6, 9, 0, false, 4, 1, false, 0, 2, 0.0f, 40, true }, // CenterLinkAmount
        { 4, 6, 9, 0, false, 4, 1, false, 5, 2, 0.0f, 52, true }, // CenterLinkTrim
        { 0, 7, 1, 2, true, 3, 0, false, 0, 0, 0.5f, 380, false }, // AdvPage
        { 0, 2, 0, 1, true, 2, -1, false, 0, 0, 1.0f, 30, true }, // HQMode
        { 2, 1, 0, 1, true, 2, -1, true, 0, 0, 1.0f, 26, true }, // ResetMeters
        { 4, 6, 9, 0, false, 2, -1, false, 0, 2, 0.0f, 39, true }, // PreprocessInputGain
        { 4, 6, 9, 0, false, 2, -1, false, 0, 2, 0.0f, 39, true }, // PostprocessOutputGain
    };

    // Bounds (editor coordinates), inner and focus-ring rectangles (relative to the bounds),
    // number of choice rectangles and the rectangle they repeat (editor coordinates).
    // The main panel: the soft-clip controls from x 80, the meter at x 246, the sidebar strip
    // from x 424; the advanced pane's pages from x 554 (emphasis) and 1031 (linking), its
    // strip below them from y 386.
    constexpr LayoutRow layoutRows[numParameters] = {
        { { 429, 251, 52, 52 }, { 3, 3, 46, 46 }, { 1.5f, 1.5f, 49, 49 }, 2, { 432, 254, 46, 46 } }, // MasterOnOff
        { { 433, 133, 44, 20 }, { 2, 2, 40, 16 }, { 1.5f, 1.5f, 41, 17 }, 3, { 435, 135, 40, 16 } }, // VUMeterMode
        { { 431, 157, 50, 20 }, { 3, 3, 44, 14 }, { 1.5f, 1.5f, 47, 17 }, 0, {} }, // VUMeterRefLevel
        { { 80, 0, 130, 24 }, { 3, 3, 124, 18 }, { 1.5f, 2, 127, 20.5f }, 2, { 83, 3, 124, 18 } }, // SoftRuveSaturationOnOff
        { { 130, 24, 100, 96 }, { 0, 0, 100, 96 }, { 1.5f, 1.5f, 97, 93 }, 0, {} }, // SoftRuveMode (choices below)
        { { 134, 144, 100, 24 }, { 3, 3, 94, 18 }, { 1.5f, 1.5f, 97, 21 }, 0, {} }, // SoftRuveSatSlew
        { { 273, 0, 88, 24 }, { 3, 2, 82, 20 }, { 1.5f, 2, 85, 20.5f }, 12, { 276, 2, 82, 20 } }, // SoftRuveReadout
        { { 80, 192, 90, 24 }, { 3, 3, 84, 18 }, { 1.5f, 1.5f, 87, 21 }, 2, { 83, 195, 84, 18 } }, // SoftRuveLimiterOnOff
        { { 177, 192, 132, 24 }, { 2, 2, 128, 20 }, { 1.5f, 1.5f, 129, 21 }, 2, { 179, 194, 128, 20 } }, // SoftRuveLimiterBrickwall
        { { 310, 192, 100, 24 }, { 3, 3, 94, 18 }, { 1.5f, 1.5f, 97, 21 }, 0, {} }, // SoftRuveLimiterSlew
        { { 318, 240.5f, 24, 24 }, { 3, 3, 18, 18 }, { 1.5f, 1.5f, 21, 21 }, 2, { 321, 243.5f, 18, 18 } }, // SoftRuveInOutLink
        { { 102, 264, 72, 120 }, { 8, 12, 58, 96 }, { 1.5f, 1.5f, 69, 116.5f }, 0, {} }, // SoftRuveInput
        { { 174, 264, 72, 120 }, { 8, 12, 58, 96 }, { 1.5f, 1.5f, 69, 116.5f }, 0, {} }, // SoftRuveDrive
        { { 174, 240.5f, 20, 24 }, { 2, 2, 16, 20 }, { 1.5f, 1.5f, 17, 21 }, 2, { 176, 242.5f, 16, 20 } }, // SoftRuveGainComp
        { { 246, 264, 72, 120 }, { 8, 12, 58, 96 }, { 1.5f, 1.5f, 69, 116.5f }, 0, {} }, // SoftRuveMix
        { { 318, 264, 72, 120 }, { 8, 12, 58, 96 }, { 1.5f, 1.5f, 69, 116.5f }, 0, {} }, // SoftRuveOutput
        { { 835, 0, 31, 24 }, { 3, 3, 25, 18 }, { 1.5f, 2, 28, 20.5f }, 2, { 838, 3, 25, 18 } }, // EmphasisFilterOnOff
        { { 582, 0, 250, 24 }, { 16, 0, 218, 24 }, { 1.5f, 2, 247, 20.5f }, 0, {} }, // EmphasisTilt
        { { 558, 24, 273, 240 }, { 6, 6, 261, 228 }, { 1.5f, 1.5f, 270, 237 }, 0, {} }, // EmphasisFreqLow
        { { 558, 24, 273, 240 }, { 6, 6, 261, 228 }, { 1.5f, 1.5f, 270, 237 }, 0, {} }, // EmphasisResonanceLow
        { { 558, 24, 273, 240 }, { 6, 6, 261, 228 }, { 1.5f, 1.5f, 270, 237 }, 0, {} }, // EmphasisSlopeLow
        { { 558, 24, 273, 240 }, { 6, 6, 261, 228 }, { 1.5f, 1.5f, 270, 237 }, 0, {} }, // EmphasisFreqHigh
        { { 558, 24, 273, 240 }, { 6, 6, 261, 228 }, { 1.5f, 1.5f, 270, 237 }, 0, {} }, // EmphasisResonanceHigh
        { { 558, 24, 273, 240 }, { 6, 6, 261, 228 }, { 1.5f, 1.5f, 270, 237 }, 0, {} }, // EmphasisSlopeHigh
        { { 558, 24, 273, 240 }, { 6, 6, 261, 228 }, { 1.5f, 1.5f, 270, 237 }, 3, { 564, 30, 261, 228 } }, // EmphasisScale
        { { 835, 24, 31, 216 }, { 0, 14, 31, 188 }, { 1.5f, 1.5f, 28, 213 }, 0, {} }, // EmphasisTrim
        { { 558, 312, 96, 48 }, { 0, 0, 96, 48 }, { 1.5f, 1.5f, 93, 45 }, 0, {} }, // EmphasisSource (choices below)
        { { 554, 288.5f, 20, 24 }, { 3, 3, 14, 18 }, { 1.5f, 1.5f, 17, 21 }, 2, { 557, 291.5f, 14, 18 } }, // EmphasisListen
        { { 654, 312, 168, 48 }, { 16, 0, 136, 48 }, { 1.5f, 1.5f, 165, 45 }, 0, {} }, // EmphasisBlend
        { { 1031, 0, 220, 29 }, { 3, 3, 214, 23 }, { 1.5f, 2, 217, 25.5f }, 3, { 1034, 3, 214, 23 } }, // SoftRuveLimiterLink
        { { 1031, 29, 220, 29 }, { 3, 3, 214, 23 }, { 1.5f, 1.5f, 217, 26 }, 0, {} }, // SoftRuveLinkSideGain
        { { 1031, 87, 220, 29 }, { 3, 3, 214, 23 }, { 1.5f, 1.5f, 217, 26 }, 0, {} }, // LFELinkAmount
        { { 1031, 116, 220, 29 }, { 3, 3, 214, 23 }, { 1.5f, 1.5f, 217, 26 }, 0, {} }, // LFELinkTrim
        { { 1031, 174, 220, 30 }, { 3, 3, 214, 24 }, { 1.5f, 1.5f, 217, 27 }, 0, {} }, // CenterLinkAmount
        { { 1031, 204, 220, 30 }, { 3, 3, 214, 24 }, { 1.5f, 1.5f, 217, 27 }, 0, {} }, // CenterLinkTrim
        { { 488, 386, 380, 27 }, { 0, 0, 380, 27 }, { 1.5f, 1.5f, 377, 24 }, 0, {} }, // AdvPage (choices below)
        { { 490, 414, 30, 22 }, { 0, 2, 30, 18 }, { 0, 4, 30, 14 }, 2, { 490, 416, 30, 18 } }, // HQMode
        { { 518, 414, 26, 22 }, { 0, 2, 26, 18 }, { 0, 4, 26, 14 }, 2, { 518, 416, 26, 18 } }, // ResetMeters
        { { 660, 414, 42, 21 }, { 3, 3, 36, 15 }, { 1.5f, 1.5f, 39, 18 }, 0, {} }, // PreprocessInputGain
        { { 702, 414, 42, 21 }, { 3, 3, 36, 15 }, { 1.5f, 1.5f, 39, 18 }, 0, {} }, // PostprocessOutputGain
    };

    // Scale marks: value and the span (start, end) along the control's main axis.
    struct MarkerRow
    {
        // The parameter that owns the marks. It is cast to size_t to index the table, so it must
        // be a valid, non-negative index.
        int32_t index;
        // Each mark reads value, start, end, in coordinates relative to the control's bounds. On
        // the vertical sliders positions grow downwards, so the largest value has the smallest
        // start: for Soft Ruve Input, 30 dB is at 4 to 20 and -30 dB at 100 to 116.
        std::vector<ValueMarker> markers;
    };

    // Both ends are included: indexRange (16, 28) gives 13 indices, 16 to 28. If first is greater
    // than last, the result is empty.
    std::vector<int32_t> indexRange (int32_t first, int32_t last)
    {
        std::vector<int32_t> result;
        for (auto i = first; i <= last; ++i)
            result.push_back (i);
        return result;
    }

    // Fills in the fields that hold lists, texts or relations and that only some parameters need.
    // Each assignment replaces the whole field of a record that must already exist. Most steps are
    // independent of each other, but the choice flags take their length from the value labels, so
    // the labels have to be set first.
    void addRowData (XQVCheckedArray<ParameterDefinition, numParameters>& table)
    {
        using rsqafamily::rgb;
        using rsqafamily::setInactiveElements;
        using rsqafamily::setInactiveParameters;
        using rsqafamily::textStyle;
        // A reference, not a copy, so that the writes below reach the caller's table.
        auto& rows = table.items;

        // Value labels, one per value, and the full labels of the tooltips and host texts.
        rows[MasterOnOff].valueLabels = { "Off", "On" };
        // The labelled parameters all start at 0 and go up in steps of 1, so entry k is the text
        // for value k: value 1 of Master On/Off reads "On".
        rows[MasterOnOff].fullValueLabels = { "Master On/Off: Off", "Master On/Off: On" };
        // The order is that of the VU feed, 0 limiter gain, 1 distortion, 2 output level, and also
        // that of the shown and hidden lists further down. Reordering the labels alone would name
        // the wrong view.
        rows[VUMeterMode].valueLabels = { "LMTR", "DRIVE", "OUT" };
        rows[VUMeterMode].fullValueLabels = { "VU Meter Mode: Limiter Gain Reduction (dB)", "VU Meter Mode: Drive / THD (%)", "VU Meter Mode: Output Level (VU)" };
        rows[SoftRuveSaturationOnOff].valueLabels = { "Off", "On" };
        rows[SoftRuveSaturationOnOff].fullValueLabels = { "Soft Ruve Saturation On/Off: Off", "Soft Ruve Saturation On/Off: On" };
        // One of the names has a letter outside ASCII, so the file must be saved in the encoding
        // the compiler is told to expect, or the label comes out garbled.
        rows[SoftRuveMode].valueLabels = { "Chino", "Rødovre", "Detroit", "Melbourn" };
        rows[SoftRuveMode].fullValueLabels = { "Soft Ruve Mode: Chino", "Soft Ruve Mode: Rødovre", "Soft Ruve Mode: Detroit", "Soft Ruve Mode: Melbourn" };
        // Twelve labels for the values 0 to 11, to match the number of values in the identity row
        // and the twelve choice rectangles in the layout row.
        rows[SoftRuveReadout].valueLabels = { "LMTR GR", "LUFS (LT)", "LRA", "Reserved 1", "Reserved 2", "Reserved 3", "Reserved 4", "Reserved 5", "Reserved 6", "Reserved 7", "Reserved 8", "Reserved 9" };
        // Shorter than the list above: the three choices on offer have a full text, and an index
        // of 3 or more has no entry here.
        rows[SoftRuveReadout].fullValueLabels = { "Soft Ruve Readout: Max Limiter Gain Reduction", "Soft Ruve Readout: Long Term LUFS", "Soft Ruve Readout: Loudness Range" };
        rows[SoftRuveLimiterOnOff].valueLabels = { "Off", "On" };
        rows[SoftRuveLimiterOnOff].fullValueLabels = { "Soft Ruve Limiter On/Off: Off", "Soft Ruve Limiter On/Off: On" };
        // Value 0 lets the limiter follow the mix and 1 is the brickwall; the identity row's
        // default is 1, so a new instance starts with the brickwall.
        rows[SoftRuveLimiterBrickwall].valueLabels = { "Follows Mix", "Brickwall" };
        rows[SoftRuveLimiterBrickwall].fullValueLabels = { "Soft Ruve Limiter Brickwall: Follows Mix", "Soft Ruve Limiter Brickwall: Brickwall" };
        rows[SoftRuveInOutLink].valueLabels = { "Off", "On" };
        rows[SoftRuveInOutLink].fullValueLabels = { "Soft Ruve In/Out Link: Off", "Soft Ruve In/Out Link: On" };
        // Here 0 does not mean off: the values are 0 for automatic and 1 for manual compensation,
        // and the default of 0 is the automatic one.
        rows[SoftRuveGainComp].valueLabels = { "Auto", "Manual" };
        rows[SoftRuveGainComp].fullValueLabels = { "Soft Ruve Gain Comp: Auto", "Soft Ruve Gain Comp: Manual" };
        rows[EmphasisFilterOnOff].valueLabels = { "Off", "On" };
        rows[EmphasisFilterOnOff].fullValueLabels = { "Emphasis Filter On/Off: Off", "Emphasis Filter On/Off: On" };
        // A higher value means a narrower display, halved at each step: 30, 15, then 7.5 dB either
        // way.
        rows[EmphasisScale].valueLabels = { "+-30 dB", "+-15 dB", "+-7.5 dB" };
        rows[EmphasisScale].fullValueLabels = { "Emphasis Scale: +-30 dB", "Emphasis Scale: +-15 dB", "Emphasis Scale: +-7.5 dB" };
        // Internal has to stay at value 0, because the rule further down that makes Emphasis Blend
        // inactive tests for 0.
        rows[EmphasisSource].valueLabels = { "internal", "external" };
        rows[EmphasisSource].fullValueLabels = { "Emphasis Source: internal", "Emphasis Source: external" };
        rows[EmphasisListen].valueLabels = { "Off", "On" };
        rows[EmphasisListen].fullValueLabels = { "Emphasis Listen: Off", "Emphasis Listen: On" };
        // The default in the identity row is 1, so a new instance starts on Hybrid, the middle
        // choice, and not on Off.
        rows[SoftRuveLimiterLink].valueLabels = { "Off", "Hybrid", "Full" };
        rows[SoftRuveLimiterLink].fullValueLabels = { "Soft Ruve Limiter Link: Off", "Soft Ruve Limiter Link: Hybrid", "Soft Ruve Limiter Link: Full" };
        // The label order matches the page column of the kind rows, where page 0 holds the
        // emphasis controls and page 1 the linking controls. Swapping the labels alone would put
        // each name on the other page.
        rows[AdvPage].valueLabels = { "Emphasis", "Linking" };
        rows[AdvPage].fullValueLabels = { "Adv Page: Emphasis", "Adv Page: Linking" };
        rows[HQMode].valueLabels = { "Off", "On" };
        rows[HQMode].fullValueLabels = { "HQ Mode: Off", "HQ Mode: On" };
        rows[ResetMeters].valueLabels = { "Off", "On" };
        // A single text where the other switches have two: this is the only parameter marked
        // momentary, so its full label names an action and not a state. Value 1 has no entry of
        // its own.
        rows[ResetMeters].fullValueLabels = { "Reset Meters" };

        // Choices the parameter refuses: Soft Ruve Readout offers only its first three.
        rows[SoftRuveReadout].choiceFlags = { false, false, false, true, true, true, true, true, true, true, true, true };
        // True marks a refused choice, so these eight parameters accept all of theirs. The length
        // comes from valueLabels, which is why the loop runs after the labels are set; run
        // earlier, it would assign empty lists.
        for (auto i : { VUMeterMode, SoftRuveMode, SoftRuveLimiterBrickwall, SoftRuveGainComp, EmphasisScale, EmphasisSource,
                        SoftRuveLimiterLink, AdvPage })
            rows[i].choiceFlags.assign (rows[i].valueLabels.size(), false);

        // The short codes are not translated: the same three strings go to each language. They
        // repeat the value labels above, so a change to one list belongs in the other too.
        rows[VUMeterMode].localizedValueLabels = rsqafamily::sameLabelsInEveryLanguage ({ "LMTR", "DRIVE", "OUT" });

        // All four ranges start at -96 dB, and the bottom of the slider reads "mute" in place of a
        // number. The entry is tied to the plain value, so if a minimum were raised to -90, for
        // example, the parameter could no longer reach its mute text.
        for (auto i : { EmphasisTrim, SoftRuveLinkSideGain, LFELinkTrim, CenterLinkTrim })
            rows[i].specialValueLabels = { { -96.0f, "mute" } };

        for (auto i : { SoftRuveInput, SoftRuveOutput })
            rows[i].finePrecisionBelowTen = true;

        // Toggles draw each choice in its own rectangle.
        rows[SoftRuveMode].valueBounds = { makeFloatRect (132, 26, 96, 18.5f), makeFloatRect (132, 50.5f, 96, 18.5f),
                                           makeFloatRect (132, 75, 96, 18.5f), makeFloatRect (132, 99.5f, 96, 18.5f) };
        // Editor coordinates, with internal above external: the second rectangle ends at 339 + 18
        // = 357, inside the control's own span of 312 to 360.
        rows[EmphasisSource].valueBounds = { makeFloatRect (561, 315, 90, 18), makeFloatRect (561, 339, 90, 18) };
        // The page names take the right-hand part of the control, 617 to 738 and 744 to 865, with
        // 6 between them and 3 left before the edge at 868. The part of the bounds left of 617
        // belongs to neither choice.
        rows[AdvPage].valueBounds = { makeFloatRect (617, 390, 121, 19), makeFloatRect (744, 390, 121, 19) };

        // The emphasis filter's sketch controls are areas of panel element 3.
        for (auto i = EmphasisFreqLow; i <= EmphasisScale; i = ParameterIndex (i + 1))
            rows[i].reservedIndex = 3;

        // Both bands take the same family list, so the low and high handles share their guide
        // frequencies.
        rows[EmphasisFreqLow].guideValues = rsqafamily::preferredFrequencies();
        rows[EmphasisFreqHigh].guideValues = rsqafamily::preferredFrequencies();

        // The sliders are RSQA's soft-clip and filter sliders, at the same sizes.
        const MarkerRow markerRows[] = {
            { SoftRuveInput, { { -30, 100, 116 }, { 30, 4, 20 }, { 0, 52, 68 } } },
            { SoftRuveOutput, { { -30, 100, 116 }, { 30, 4, 20 }, { 0, 52, 68 } } },
            { SoftRuveDrive, { { 0, 100, 116 }, { 200, 4, 20 }, { 100, 52, 68 } } },
            { SoftRuveMix, { { 0, 100, 116 }, { 100, 4, 20 }, { 50, 52, 68 }, { 25, 76, 92 }, { 75, 28, 44 } } },
            { EmphasisTilt, { { -30, 8, 24 }, { 30, 226, 242 }, { 0, 117, 133 }, { -12, 73.4f, 89.4f }, { 12, 160.6f, 176.6f } } },
            { EmphasisTrim, { { 0, 68.698f, 84.698f }, { -96, 194, 210 }, { 36, 6, 22 }, { -24, 110.496666f, 126.496666f },
                              { -12, 89.597336f, 105.597336f }, { 12, 47.798668f, 63.798668f }, { 24, 26.899334f, 42.899334f } } },
            { EmphasisBlend, { { 50, 76, 92 }, { 0, 8, 24 }, { 100, 144, 160 }, { 25, 42, 58 }, { 75, 110, 126 } } },
        };
        // Each span is 16 long and centred where its value falls in the inner rectangle. Soft Ruve
        // Mix has an inner rectangle from 12 to 108, so 25 % is centred at 12 + 0.75 * 96 = 84 and
        // spans 76 to 92. The emphasis trim's marks are about 20.9 apart for each 12 dB from 36
        // down to -24, then closer per dB down to -96, because its curve has two segments. A
        // change to a range, a curve or an inner rectangle therefore calls for new marks.
        for (const auto& row : markerRows)
            rows[(size_t) row.index].markers = row.markers;

        // Text styles: font id and size, those of the same controls in RSQA; the side gain
        // and link amounts and trims add a heavier label style.
        for (auto i : { 2, 5, 9, 11, 12, 14, 15, 20, 23, 24, 38, 39 })
            rows[(size_t) i].textStyles = { textStyle (4, 17.0f) };
        // The emphasis handles' circles are 36 wide: their figures are the narrow ones, so
        // "4.00" over "kHz" fits a circle at the same size.
        for (auto i : { 18, 19, 21, 22 })
            rows[(size_t) i].textStyles = { textStyle (5, 17.0f) };
        // The switches and most of the choice controls, one size larger than the sliders. The six
        // style loops together name each index from 0 to 39 once (12 + 4 + 13 + 3 + 3 + 5 = 40),
        // so a new parameter has to be added to one of them to get a style here.
        for (auto i : { 0, 1, 3, 6, 7, 8, 10, 13, 16, 27, 29, 36, 37 })
            rows[(size_t) i].textStyles = { textStyle (4, 18.0f) };
        // Soft Ruve Mode, Emphasis Source and Adv Page: the three parameters with a separate
        // rectangle for each choice.
        for (auto i : { 4, 26, 35 })
            rows[(size_t) i].textStyles = { textStyle (0, 15.0f) };
        // The three sliders around the emphasis filter: tilt, trim and blend.
        for (auto i : { 17, 25, 28 })
            rows[(size_t) i].textStyles = { textStyle (5, 15.0f) };
        // The order counts: the first style is the one the other sliders of this size use, the
        // label's style comes second. "wght" is the OpenType weight axis, and 640 lies between
        // semi-bold (600) and bold (700), so the second font has to be a variable one for the
        // setting to have an effect.
        for (auto i : { 30, 31, 32, 33, 34 })
            rows[(size_t) i].textStyles = { textStyle (4, 17.0f), textStyle (12, 14.25f, "wght", 640) };

        // Colours of the default and the dark scheme.
        const struct { std::vector<int32_t> indices; uint32_t colour, dark; } colourGroups[] = {
            { { 0, 1, 2, 36, 37, 38, 39 }, 0xffffff, 0xffffff },
            { { 4, 5, 12, 13, 14, 35 }, 0xd53943, 0xde636b },
            { { 3 }, 0xd53943, 0xd53943 },
            { { 10, 29, 30, 31, 32, 33, 34 }, 0x7285a1, 0xa8aabd },
            { { 6, 7, 8, 9, 11, 15 }, 0x7285a1, 0xb6b8c8 },
            { indexRange (16, 28), 0x5a6c87, 0x8b8ea7 },
        };
        // The groups also cover each index once (7 + 6 + 1 + 7 + 6 + 13 = 40), so their order
        // makes no difference. An index named in two groups would silently take the colours of the
        // later one.
        for (const auto& group : colourGroups)
            for (auto i : group.indices)
            {
                rows[(size_t) i].colour = rgb (group.colour);
                // The dark colour is listed and not computed from the default one, since the
                // groups differ in how they change: Soft Ruve Saturation On/Off keeps 0xd53943 in
                // both schemes, while the controls that share its default colour turn to 0xde636b.
                // That is why index 3 has a group of its own.
                rows[(size_t) i].darkColour = rgb (group.dark);
            }

        // The on/off buttons whose label precedes them move by the label's width per language.
        rows[SoftRuveInOutLink].languageOffsets = rsqafamily::horizontalOffsets ({ 30, 39, 39, 39, 30, 38, 39, 35, 35 });
        // The three lists have nine entries each and the position selects the language, so a
        // further language needs a new entry in all three. The offsets follow each label's own
        // width: at the fourth position this button moves by 39 and Emphasis Listen by 63.
        rows[SoftRuveGainComp].languageOffsets = rsqafamily::horizontalOffsets ({ 42, 39, 39, 39, 36, 46, 39, 36, 36 });
        rows[EmphasisListen].languageOffsets = rsqafamily::horizontalOffsets ({ 53, 48, 49, 63, 33, 26, 40, 34, 34 });

        // What each switch makes inactive: the parameters and the panel elements (sketch ids:
        // 0 the soft-clip meter, 1 its read-out, 3 the emphasis filter), each map beside the
        // flat list of every index it names.
        setInactiveParameters (rows[MasterOnOff], 0.0f, indexRange (1, 39),
                               { 35, 33, 34, 28, 16, 21, 18, 27, 22, 19, 24, 23, 20, 26, 17, 25, 36, 31, 32, 39, 38, 37, 12, 13,
                                 10, 11, 8, 29, 7, 9, 30, 14, 4, 15, 6, 5, 3, 1, 2 });
        // The number after the record is the switch value at which the lists apply, here 0 for
        // Off. The sidebar meter, id 2, is in neither list, so Master Off does not mark it
        // inactive although it does so for all the other parameters.
        setInactiveElements (rows[MasterOnOff], 0.0f, { 0, 1, 3 }, { 3, 1, 0 });
        // Mode and Sat Slew depend on the saturation, and so does index 30, Soft Ruve Link Side
        // Gain, although it sits on the Linking page. The second list must name the same indices
        // as the first; only the order differs.
        setInactiveParameters (rows[SoftRuveSaturationOnOff], 0.0f, { 4, 5, 30 }, { 30, 4, 5 });
        // Besides Brickwall and Slew this covers the readout choice, 6, and Soft Ruve Limiter
        // Link, 29, on the Linking page. The read-out element follows in the next call, because
        // panel elements have ids of their own: 1 there is a sketch, not a parameter.
        setInactiveParameters (rows[SoftRuveLimiterOnOff], 0.0f, { 6, 8, 9, 29 }, { 8, 29, 9, 6 });
        setInactiveElements (rows[SoftRuveLimiterOnOff], 0.0f, { 1 }, { 1 });
        // The test is for 1, not 0: the output goes inactive while the link is on, since its value
        // then comes from the input.
        setInactiveParameters (rows[SoftRuveInOutLink], 1.0f, { 15 }, { 15 });
        // Scale (24), Source (26), Listen (27) and Blend (28) are not listed, so switching the
        // filter off leaves them as they are.
        setInactiveParameters (rows[EmphasisFilterOnOff], 0.0f, { 17, 18, 19, 20, 21, 22, 23, 25 }, { 21, 18, 22, 19, 23, 20, 17, 25 });
        setInactiveElements (rows[EmphasisFilterOnOff], 0.0f, { 3 }, { 3 });
        // Blend matters only with an external source, so it goes inactive at 0, the internal one.
        setInactiveParameters (rows[EmphasisSource], 0.0f, { 28 }, { 28 });
        // While listening is on, the whole soft-clip section, 3 to 15, goes inactive together with
        // the limiter link and the link side gain. The filter's own parameters are not in the
        // lists, so they can still be adjusted by ear.
        setInactiveParameters (rows[EmphasisListen], 1.0f, { 3, 7, 10, 11, 13, 12, 14, 15, 4, 5, 30, 6, 8, 9, 29 },
                               { 12, 13, 10, 11, 8, 29, 7, 9, 30, 14, 4, 15, 6, 5, 3 });
        // The meter and its read-out follow the soft-clip section; element 3, the filter display,
        // stays active for the same reason as its parameters.
        setInactiveElements (rows[EmphasisListen], 1.0f, { 1, 0 }, { 1, 0 });

        // The reference level matters only for the output-level view.
        rows[VUMeterMode].shownByChoice = { {}, {}, { VUMeterRefLevel } };
        // The exact complement of the list above: in each of the three modes the reference level
        // stands in one of the two lists and not in both. Modes 0 and 1 hide it, mode 2 shows it.
        // A change to one list needs the opposite change in the other.
        rows[VUMeterMode].hiddenByChoice = { { VUMeterRefLevel }, { VUMeterRefLevel }, {} };

        // In/Out Link makes Soft Ruve Output follow Soft Ruve Input inverted (1 - normalised):
        // both span -30 to 30 dB linearly, so the output gain is the negated input gain.
        rows[SoftRuveInOutLink].linkTargetsBySource = { { SoftRuveInput, { SoftRuveOutput } } };
        // The link is recorded on all three parameters: the toggle maps source to targets, the
        // source names the toggle and its targets, and the follower names its source and the
        // toggle. Code can start from any of them, so changing the pair means changing all three
        // records.
        rows[SoftRuveInput].linkAsSource = { SoftRuveInOutLink, true, { SoftRuveOutput } };
        // An input of 6 dB is (6 + 30) / 60 = 0.6 normalised; the output gets 1 - 0.6 = 0.4, which
        // is 0.4 * 60 - 30 = -6 dB.
        rows[SoftRuveOutput].linkSource = SoftRuveInput;
        rows[SoftRuveOutput].isLinkFollower = true;
        // The follower needs the toggle as well as the source, because it follows only while
        // In/Out Link is on and is free otherwise.
        rows[SoftRuveOutput].linkToggle = SoftRuveInOutLink;
        // The mirrored value is a true negation only while both ranges are equal and centred on 0.
        // With -30 to 20 on both sides, for example, an input of 0 dB would put the output at -10
        // dB.
        rows[SoftRuveOutput].linkMode = 1;

        // The channel-link controls apply only on the layouts whose channels they link.
        rows[SoftRuveLimiterLink].forcedValuesByLayout = rsqafamily::limiterLinkLayouts();
        rows[SoftRuveLinkSideGain].forcedValuesByLayout = rsqafamily::sideGainLayouts();
        // The amount and the trim of a link take the same family table, so a layout treats the two
        // as a pair; the centre link below does likewise.
        for (auto i : { LFELinkAmount, LFELinkTrim })
            rows[i].forcedValuesByLayout = rsqafamily::lfeLinkLayouts();
        for (auto i : { CenterLinkAmount, CenterLinkTrim })
            rows[i].forcedValuesByLayout = rsqafamily::centreLinkLayouts();
    }

    // Makes the complete table in two passes and returns it by value; it is called once, for the
    // constant below.
    XQVCheckedArray<ParameterDefinition, numParameters> buildDefinitions()
    {
        // The empty braces give each field a defined start, so whatever neither pass sets is zero,
        // empty or its declared default and not an indeterminate value.
        XQVCheckedArray<ParameterDefinition, numParameters> table {};
        // The index is the only thing that ties the four sources together, and makeDefinition
        // receives it as well. A row out of place in one table would give a parameter another
        // one's bounds or range.
        for (unsigned i = 0; i < numParameters; ++i)
            table.items[i] = rsqafamily::makeDefinition ((int32_t) i, identityRows[i], kindRows[i], layoutRows[i],
                                                         parameterStepInfos.items[i]);
        // Must follow the loop: each pass of the loop assigns a whole record, which would wipe out
        // labels, colours and links set before it.
        addRowData (table);
        return table;
    }
}

// Initialised at run time when the plug-in loads, because the records hold strings and vectors.
// C++ sets no order between the globals of different source files, so a global elsewhere must not
// read this table in its own initialiser; it could find it still empty.
const XQVCheckedArray<ParameterDefinition, numParameters> parameterDefinitions = buildDefinitions();

} // namespace rsqasoftruve
