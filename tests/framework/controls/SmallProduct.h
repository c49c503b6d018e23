#pragma once

// A small product of our own for the control cases TK27's table does not have: note
// names on a pitched frequency, a momentary value, a step of zero, refused values, a
// bipolar range, an inverted drag, a tempo-multiplier family and snap values. Linear
// conversions, so the expected values read straight off the ranges.

#include "framework/core/XQVProduct.h"

#include <array>
#include <vector>

namespace corvane::test
{

struct SmallProduct
{
    enum Index : unsigned
    {
        Master = 0,  // 0..100, the on/off every product has at 0
        Pitch,       // 20..20000 Hz, note names
        Gate,        // 0..100, momentary
        Stuck,       // 0..10 with steps of 0
        Refused,     // 0..4, every value refused
        Pan,         // -100..100
        Depth,       // 0..100, vertical, inverted drag
        Multiplier,  // 0..8, a tempo-multiplier toggle in families of three
        Frequency,   // 20..1000 Hz, rate-like, snap values
        count
    };

    static const SmallProduct& get()
    {
        static const SmallProduct instance;
        return instance;
    }

    std::vector<ParameterDefinition> definitions;
    std::vector<ParameterStepInfo> steps;
    juce::XQVProduct product;

private:
    SmallProduct()
    {
        struct Row
        {
            const char* name;
            float minimum, maximum, defaultValue;
            StepFraction fine, standard, coarse;
            int displayKind;
        };
        const Row rows[count] = {
            { "Master", 0, 100, 50, { 1, 1 }, { 1, 1 }, { 10, 1 }, 1 },
            { "Pitch", 20, 20000, 440, { 1, 100 }, { 1, 1 }, { 10, 1 }, 5 },
            { "Gate", 0, 100, 0, { 1, 1 }, { 1, 1 }, { 10, 1 }, 1 },
            { "Stuck", 0, 10, 5, { 0, 1 }, { 0, 1 }, { 0, 1 }, 1 },
            { "Refused", 0, 4, 0, { 1, 1 }, { 1, 1 }, { 1, 1 }, 0 },
            { "Pan", -100, 100, 0, { 1, 1 }, { 1, 1 }, { 10, 1 }, 7 },
            { "Depth", 0, 100, 50, { 1, 1 }, { 1, 1 }, { 10, 1 }, 1 },
            { "Multiplier", 0, 8, 0, { 1, 1 }, { 1, 1 }, { 1, 1 }, 10 },
            { "Frequency", 20, 1000, 100, { 1, 1 }, { 1, 1 }, { 10, 1 }, 5 },
        };

        for (unsigned i = 0; i < count; ++i)
        {
            const auto& r = rows[i];
            ParameterDefinition d;
            d.index = (int32_t) i;
            d.focusPosition = (int32_t) i;
            d.minimum = r.minimum;
            d.maximum = r.maximum;
            d.defaultValue = r.defaultValue;
            d.displayName = r.name;
            d.identifier = r.name;
            d.shortCodes = { r.name };
            d.displayKind = r.displayKind;
            d.controlKind = ParameterDefinition::controlSlider;
            d.controlStyle = 10;
            d.horizontal = true;
            d.stepSizes = { r.standard, r.fine, r.coarse };
            d.bounds = { 0.0f, 0.0f, 120.0f, 30.0f };
            d.contentBounds = { 10.0f, 0.0f, 100.0f, 30.0f };
            d.focusBounds = { 2.0f, 2.0f, 116.0f, 26.0f };
            d.cornerRadius = 7.0f;
            d.contentSize = 14;
            d.colour = colourFromHex (0xff784785);
            d.darkColour = colourFromHex (0xff9659a6);
            d.textStyles = { ControlTextStyle { 5, 15.0f, {} } };
            d.format = "%1.0f";
            d.numSteps = 101.0f;
            definitions.push_back (d);

            ParameterStepInfo s {};
            s.index = (int32_t) i;
            s.minimum = r.minimum;
            s.maximum = r.maximum;
            s.defaultValue = r.defaultValue;
            s.stepMode0 = r.fine;
            s.stepMode1 = r.standard;
            s.stepMode2 = r.coarse;
            steps.push_back (s);
        }

        definitions[Pitch].pitchedFrequency = true;
        definitions[Pitch].unit = "Hz";
        definitions[Pitch].format = "%0.2f";
        definitions[Gate].momentary = 1;
        definitions[Refused].valueRestriction = 1;
        definitions[Refused].choiceFlags = { true, true, true, true, true };
        definitions[Depth].horizontal = false;
        definitions[Depth].invertDrag = true;
        definitions[Depth].bounds = { 0.0f, 0.0f, 40.0f, 120.0f };
        definitions[Depth].contentBounds = { 0.0f, 10.0f, 40.0f, 100.0f };
        definitions[Depth].focusBounds = { 2.0f, 2.0f, 36.0f, 116.0f };
        definitions[Multiplier].controlKind = ParameterDefinition::controlToggle;
        definitions[Multiplier].valueRestriction = 1;
        definitions[Frequency].guideValues = { 20, 50, 100, 200, 500, 1000 };
        definitions[Frequency].unit = "Hz";
        definitions[Frequency].tapTempoScale = 1.0f;
        // Depth is active while Pan (its one controller past index 0) enables it.
        definitions[Depth].dependencyOption = 1;
        definitions[Master].dependants = { Depth };
        definitions[Pan].dependants = { Depth };
        definitions[Pan].languageOffsets = { { "ja", { 2.0f, 5.0f } } };
        definitions[Pan].hitExclusions = { { 0.0f, 0.0f, 20.0f, 10.0f }, { 50.0f, 0.0f, 0.0f, 30.0f } };

        product.parameterDefinitions = definitions;
        product.parameterStepInfos = steps;
        product.toNormalisedFunction = [] (unsigned i, float x)
        {
            const auto& s = get().steps;
            return i < s.size() ? (x - s[i].minimum) / (s[i].maximum - s[i].minimum) : 0.0f;
        };
        product.fromNormalisedFunction = [] (unsigned i, float v)
        {
            const auto& s = get().steps;
            return i < s.size() ? s[i].minimum + v * (s[i].maximum - s[i].minimum) : 0.0f;
        };
        product.parameterMinimumFunction = [] (unsigned i) { return i < count ? get().steps[i].minimum : 0.0f; };
        product.parameterMaximumFunction = [] (unsigned i) { return i < count ? get().steps[i].maximum : 0.0f; };
        product.parameterDefaultFunction = [] (unsigned i) { return i < count ? get().steps[i].defaultValue : 0.0f; };
        // Straight, triplet and dotted values alternate; 8 stands for no multiplier.
        product.discreteMultiplierFunction = [] (unsigned i, int choice)
        {
            constexpr float multipliers[] = { 1.0f, 2.0f / 3.0f, 1.5f, 2.0f, 4.0f / 3.0f, 3.0f, 4.0f, 8.0f / 3.0f };
            return i == Multiplier && choice >= 0 && choice < 8 ? multipliers[choice] : 0.0f;
        };
    }
};

} // namespace corvane::test
