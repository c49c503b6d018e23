#pragma once

#include "framework/core/XQVProduct.h"

#include <map>

/** RSQA and RSQA Soft Ruve as the framework sees them until their parameter tables
    arrive: no parameters, any of the 25 layouts in to the same layout out, plus a
    sidechain input, HQ at twice the rate. */
inline juce::XQVProduct makeRSQAFamilyProduct (const char* productNumber, const char* pluginCode, const char* productName)
{
    static const std::map<int32_t, int32_t> channelLayoutSizes {
        { -1, -1 }, { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 4 }, { 4, 4 }, { 5, 5 }, { 6, 6 }, { 7, 8 },
        { 8, 10 }, { 9, 6 }, { 10, 7 }, { 11, 7 }, { 12, 7 }, { 13, 9 }, { 14, 11 }, { 15, 13 },
        { 16, 8 }, { 17, 8 }, { 18, 10 }, { 19, 12 }, { 20, 14 }, { 21, 13 }, { 22, 15 }, { 23, 14 }, { 24, 16 }
    };

    juce::XQVProduct d;
    d.toNormalisedFunction = [] (unsigned, float) { return 0.0f; };
    d.fromNormalisedFunction = [] (unsigned, float) { return 0.0f; };
    d.parameterMinimumFunction = [] (unsigned) { return 0.0f; };
    d.parameterMaximumFunction = [] (unsigned) { return 0.0f; };
    d.parameterDefaultFunction = [] (unsigned) { return 0.0f; };
    d.productNumber = productNumber;
    d.pluginCode = pluginCode;
    d.productName = productName;
    d.productVersion = "3.13.1";
    d.alternateDisplayNames = { productName };
    d.channelLayoutSizes = &channelLayoutSizes;
    for (int32_t code = 0; code <= 24; ++code)
        d.acceptedLayouts.emplace_back (code, code);
    d.hasSidechain = true;
    d.oversamplingFactor = 2;
    return d;
}
