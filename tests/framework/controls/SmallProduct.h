/*
 * Builds one fixed product in memory: a constructor fills a table of rows, turns each row into a
 * definition and a step record, then changes individual definitions by index to give each
 * parameter its special trait. The sketches, the head-up layout and the conversion functions are
 * attached to the product at the end. Everything hangs on a single instance reached through get(),
 * and the conversion functions read their ranges back from that instance. The index, the row, the
 * definition and the step record of a parameter must therefore stay at the same position.
 */
#pragma once

// A small product of our own for the control cases TK27's table does not have: note
// names on a pitched frequency, a momentary value, a step of zero, refused values, a
// bipolar range, an inverted drag, a tempo-multiplier family and snap values. Linear
// conversions, so the expected values read straight off the ranges.

#include "framework/core/XQVProduct.h"

#include <array>
#include <map>
#include <vector>

namespace corvane::test
{

struct SmallProduct
{
    // An enumerator is at once the parameter's index, its row in the table and its slot in
    // definitions and steps, so a new parameter needs its row at the same position. The count must
    // stay last, as it sizes the table and ends the loop that reads it.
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
        Switch,      // 0..1, a power switch (kind 7, style 7)
        Mode,        // 0..2, three states side by side with their own labels (kind 7)
        Stack,       // 0..2, three states one above another (kind 7)
        Quality,     // 0..1, a two-state toggle (kind 8)
        Choice,      // 0..3, arrows and a menu (kind 3); 1 is refused
        Pulse,       // 0..1, a momentary button (kind 1)
        Low,         // 0..100 with High: a range
        High,
        Handle,      // 20..20000 Hz, edited in the sketch (kind 12)
        Tap,         // 30..300 BPM, a blank control that taps (kind 11)
        count
    };

    // The instance is built on the first call and shared from then on. The product's conversion
    // functions come back through here, so none of them may run while the constructor is still
    // working: entering the initialisation again from inside itself is undefined behaviour.
    static const SmallProduct& get()
    {
        static const SmallProduct instance;
        return instance;
    }

    std::vector<ParameterDefinition> definitions;
    std::vector<ParameterStepInfo> steps;
    // The product stores the addresses of this map and of hud, not of copies made for it. Both
    // live in the same object as the product and so last as long as it does, but a copied
    // SmallProduct would still point into the one it was copied from.
    std::map<int32_t, SketchDefinition> sketches;
    HUDLayout hud;
    juce::XQVProduct product;

private:
    SmallProduct()
    {
        // The three step sizes stand here as fine, standard, coarse. The definition and the step
        // record each take them in an order of their own, so the loop assigns them by name.
        struct Row
        {
            const char* name;
            float minimum, maximum, defaultValue;
            StepFraction fine, standard, coarse;
            int displayKind;
        };
        // Rows are matched to the enum by position alone. An extra row fails to compile, but a
        // missing one would leave a zeroed row at the end and shift the rows after the gap onto
        // the wrong index.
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
            { "Switch", 0, 1, 1, { 1, 1 }, { 1, 1 }, { 1, 1 }, 2 },
            { "Mode", 0, 2, 0, { 1, 1 }, { 1, 1 }, { 1, 1 }, 0 },
            { "Stack", 0, 2, 0, { 1, 1 }, { 1, 1 }, { 1, 1 }, 0 },
            { "Quality", 0, 1, 0, { 1, 1 }, { 1, 1 }, { 1, 1 }, 2 },
            { "Choice", 0, 3, 0, { 1, 1 }, { 1, 1 }, { 1, 1 }, 0 },
            { "Pulse", 0, 1, 0, { 1, 1 }, { 1, 1 }, { 1, 1 }, 2 },
            { "Low", 0, 100, 20, { 1, 1 }, { 1, 1 }, { 10, 1 }, 1 },
            { "High", 0, 100, 80, { 1, 1 }, { 1, 1 }, { 10, 1 }, 1 },
            { "Handle", 20, 20000, 1000, { 1, 1 }, { 1, 1 }, { 10, 1 }, 5 },
            { "Tap", 30, 300, 120, { 1, 10 }, { 1, 1 }, { 10, 1 }, 6 },
        };

        // Every parameter starts as the same horizontal slider, and the code after the loop
        // overrides what differs. Pushing in index order is what lets that code write
        // definitions[Pitch] and the like.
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
            // The order here is standard, fine, coarse, unlike the row's. For Pitch that gives
            // 1/1, 1/100, 10/1.
            d.stepSizes = { r.standard, r.fine, r.coarse };
            d.bounds = { 0.0f, 0.0f, 120.0f, 30.0f };
            // The content is 100 wide with 10 spare at either end of the 120 wide bounds, so its
            // width in pixels equals the span of the 0..100 rows.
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
            // Here mode 0 is the fine step and mode 1 the standard one, the reverse of the first
            // two entries of stepSizes. Both must describe the same steps.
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
        // One flag for each of the values 0 to 4, all set, so no value is left to choose. Choice
        // further down sets only the flag of value 1.
        definitions[Refused].choiceFlags = { true, true, true, true, true };
        definitions[Depth].horizontal = false;
        definitions[Depth].invertDrag = true;
        // The common slider geometry turned upright: 100 of content height with 10 spare above and
        // below.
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
        // Master lists Depth as well, so Depth appears under two controllers, one of them at index
        // 0.
        definitions[Master].dependants = { Depth };
        definitions[Pan].dependants = { Depth };
        definitions[Pan].languageOffsets = { { "ja", { 2.0f, 5.0f } } };
        // The first rectangle cuts a corner out of the 120 by 30 control. The second has no width,
        // the degenerate case that covers no area.
        definitions[Pan].hitExclusions = { { 0.0f, 0.0f, 20.0f, 10.0f }, { 50.0f, 0.0f, 0.0f, 30.0f } };

        // The controls of issue kinds, each with its own geometry (control-local but for
        // the state rectangles, which are in editor coordinates like the bounds).
        const auto place = [this] (Index i, juce::Rectangle<float> bounds, juce::Rectangle<float> content)
        {
            // The focus rectangle is derived from the content, grown by 1.5 on every side:
            // Choice's content of 22, 2, 106, 24 gives 20.5, 0.5, 109, 27.
            auto& d = definitions[i];
            d.bounds = bounds;
            d.contentBounds = content;
            d.focusBounds = content.expanded (1.5f);
        };
        const auto states = [this] (Index i, std::vector<juce::Rectangle<float>> rects, std::vector<const char*> labels)
        {
            auto& d = definitions[i];
            d.valueBounds = std::move (rects);
            d.valueLabels = labels;
            // The number of steps follows the number of rectangles, not of labels. Callers that
            // pass no rectangles get 0 here and must set numSteps themselves afterwards, as Choice
            // and Pulse do.
            d.numSteps = (float) d.valueBounds.size();
            d.discrete = ParameterDefinition::automationDiscrete;
        };

        definitions[Switch].controlKind = 7;
        definitions[Switch].controlStyle = 7;
        place (Switch, { 10, 10, 80, 40 }, { 0, 0, 80, 40 });
        states (Switch, { { 12, 12, 36, 36 }, { 52, 12, 36, 36 } }, { "Off", "On" });
        definitions[Switch].cornerRadius = 18.0f;

        definitions[Mode].controlKind = 7;
        definitions[Mode].controlStyle = 0;
        place (Mode, { 10, 60, 150, 28 }, { 0, 0, 150, 28 });
        // In editor coordinates the first state starts 2 inside the bounds, and the rest follow 46
        // wide with gaps of 4: 12..58, 62..108, 112..158, which ends 2 short of the right edge at
        // 160. Moving the bounds means moving these too.
        states (Mode, { { 12, 62, 46, 24 }, { 62, 62, 46, 24 }, { 112, 62, 46, 24 } }, { "Slow", "Mid", "Fast" });
        definitions[Mode].fullValueLabels = { "Mode: Slow", "Mode: Mid", "Mode: Fast" };
        definitions[Mode].cornerRadius = 3.0f;

        definitions[Stack].controlKind = 7;
        definitions[Stack].controlStyle = 0;
        place (Stack, { 170, 10, 60, 84 }, { 0, 0, 60, 84 });
        states (Stack, { { 172, 12, 56, 24 }, { 172, 40, 56, 24 }, { 172, 68, 56, 24 } }, { "Top", "Middle", "Bottom" });
        definitions[Stack].cornerRadius = 3.0f;

        definitions[Quality].controlKind = ParameterDefinition::controlToggle;
        place (Quality, { 10, 100, 100, 24 }, { 0, 0, 100, 24 });
        states (Quality, { { 12, 102, 46, 20 }, { 62, 102, 46, 20 } }, { "Eco", "Best" });
        definitions[Quality].cornerRadius = 3.0f;

        definitions[Choice].controlKind = ParameterDefinition::controlIndexedAlt;
        definitions[Choice].controlStyle = 1;
        place (Choice, { 10, 130, 150, 28 }, { 22, 2, 106, 24 });
        states (Choice, {}, { "Alpha", "Beta", "Gamma", "Delta" });
        // Must come after states(), which has just set the count to 0 for the empty rectangle
        // list.
        definitions[Choice].numSteps = 4.0f;
        definitions[Choice].choiceFlags = { false, true, false, false };
        definitions[Choice].valueRestriction = 1;
        definitions[Choice].fullValueLabels = { "Choice: Alpha", "Choice: Beta", "Choice: Gamma", "Choice: Delta" };
        definitions[Choice].cornerRadius = 3.0f;

        definitions[Pulse].controlKind = ParameterDefinition::controlTwoState;
        definitions[Pulse].controlStyle = 11;
        definitions[Pulse].momentary = 1;
        place (Pulse, { 170, 130, 80, 24 }, { 2, 2, 76, 20 });
        states (Pulse, {}, { "Hold" });
        definitions[Pulse].numSteps = 2.0f;
        definitions[Pulse].cornerRadius = 2.0f;

        // Both ends of the range occupy the same bounds, and each names the other as its limit
        // source, so the two definitions have to be changed together. Their defaults of 20 and 80
        // start them apart and in order.
        for (auto i : { Low, High })
        {
            place (i, { 10, 170, 240, 50 }, { 20, 0, 200, 50 });
            definitions[i].lowerLimitSource = i == Low ? (int32_t) High : (int32_t) Low;
            definitions[i].limitFactor = 1.0f;
            definitions[i].contentSize = 12;
        }
        definitions[High].colour = colourFromHex (0xff4d75b2);

        definitions[Handle].controlKind = ParameterDefinition::controlSketch;
        definitions[Handle].reservedIndex = 0;
        place (Handle, { 10, 230, 240, 60 }, { 0, 0, 240, 60 });
        definitions[Handle].unit = "Hz";
        definitions[Handle].formatVariant = ParameterDefinition::formatKilohertz;
        // The definition's reservedIndex, the map key and the id are all 0, and parameterIndex
        // leads back to Handle. The sketch also repeats the bounds given to the definition, so the
        // two must be kept equal.
        sketches[0].id = 0;
        sketches[0].parameterIndex = Handle;
        sketches[0].hasParameter = true;
        sketches[0].displayName = "Filter";
        sketches[0].bounds = { 10, 230, 240, 60 };

        definitions[Tap].controlKind = ParameterDefinition::controlBlank;
        definitions[Tap].tapTempoScale = 60.0f;
        definitions[Tap].format = "%0.1f";
        place (Tap, { 170, 100, 80, 24 }, { 0, 0, 80, 24 });

        // Choice 3 (Delta) is left out of the layout this processor runs in: the tests
        // mark it excluded on the parameter itself.
        product.sketchDefinitions = &sketches;
        hud.rectangle = { 260, 10, 60, 70 };
        hud.buttons = { HUDButtonSpec { true, (int32_t) Master, { 265, 15, 50, 24 }, { { 50.0f, "" }, { 0.0f, "Muted" } } },
                        HUDButtonSpec { false, (int32_t) Choice, { 265, 45, 50, 24 }, { { 0.0f, "Alpha" }, { 1.0f, "" }, { 2.0f, "Gamma" } } } };
        product.hudLayout = &hud;

        // Handed over after all the edits above, so that the product receives finished definitions
        // however it holds them.
        product.parameterDefinitions = definitions;
        product.parameterStepInfos = steps;
        // Captures nothing and looks the range up through get(). For Pan, 50 becomes (50 + 100) /
        // 200 = 0.75. Nothing is clamped, so 150 gives 1.25, and an index past the end gives 0.
        product.toNormalisedFunction = [] (unsigned i, float x)
        {
            const auto& s = get().steps;
            return i < s.size() ? (x - s[i].minimum) / (s[i].maximum - s[i].minimum) : 0.0f;
        };
        // The exact inverse on the same range: 0.75 on Pan is -100 + 0.75 * 200 = 50.
        product.fromNormalisedFunction = [] (unsigned i, float v)
        {
            const auto& s = get().steps;
            return i < s.size() ? s[i].minimum + v * (s[i].maximum - s[i].minimum) : 0.0f;
        };
        // These three return plain values in the parameter's own unit, not normalised ones, and 0
        // for an index past the table.
        product.parameterMinimumFunction = [] (unsigned i) { return i < count ? get().steps[i].minimum : 0.0f; };
        product.parameterMaximumFunction = [] (unsigned i) { return i < count ? get().steps[i].maximum : 0.0f; };
        product.parameterDefaultFunction = [] (unsigned i) { return i < count ? get().steps[i].defaultValue : 0.0f; };
        // Straight, triplet and dotted values alternate; 8 stands for no multiplier.
        product.discreteMultiplierFunction = [] (unsigned i, int choice)
        {
            // Each group of three is the one before it doubled: 1, 2/3, 1.5, then 2, 4/3, 3, then
            // 4 and 8/3. Choice 8 falls outside the array and returns 0, as does any other
            // parameter.
            constexpr float multipliers[] = { 1.0f, 2.0f / 3.0f, 1.5f, 2.0f, 4.0f / 3.0f, 3.0f, 4.0f, 8.0f / 3.0f };
            return i == Multiplier && choice >= 0 && choice < 8 ? multipliers[choice] : 0.0f;
        };
    }
};

} // namespace corvane::test
