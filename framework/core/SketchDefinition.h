#pragma once

#include "framework/core/ParameterDefinitionTypes.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

/** One layer of a product's visualisation: where it sits, its colours, when it is shown
    and the parameters tied to it. A product keeps them in `sketchDefinitions`, keyed by
    id; the sketch layers hold a reference to their entry for their whole life. */
struct SketchDefinition
{
    /** Layer id, equal to the table key; a metered layer receives the meter of this index. */
    int32_t id = 0;
    int32_t parameterIndex = 0;
    /** The layer belongs to parameterIndex: it takes that range and leaves the mouse to its control. */
    bool hasParameter = false;
    const char* displayName = "";
    const char* identifier = "";
    const char* manualAnchor = "";
    /** Editor base units. */
    juce::Rectangle<float> bounds;
    /** Shows meter data: hidden while meters are hidden. */
    bool meterLayer = false;
    ColourTriple colour {};
    ColourTriple darkColour {};
    /** Inactive while the advanced pane is closed. */
    bool inAdvancedPane = false;
    /** 4: on an advanced page that slides with the pane offset; other values change nothing. */
    int32_t placement = 0;
    /** Parameters edited through the layer's sketch control. */
    std::vector<int32_t> controlParameters;
    int32_t advancedPage = -1;
    /** Element name -> two RGB triples (default and dark scheme). */
    std::map<std::string, std::vector<float>> namedColours;
};
