#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

/** One state of a head-up button: the plain value it stands for and its tooltip text
    (UTF-8, may be empty). */
struct HUDState
{
    float value = 0.0f;
    const char* label = "";
};

/** One head-up button: its parameter, its bounds in editor coordinates and its states in
    order. A remembering button restores the previous value when it leaves state 1. */
struct HUDButtonSpec
{
    bool remembers = false;
    int32_t parameterIndex = 0;
    juce::Rectangle<float> rect;
    std::vector<HUDState> states;
};

/** The head-up panel a product lays over its editor: the panel's bounds in editor
    coordinates and one button per spec. A product without head-up buttons keeps an empty
    rectangle and no buttons. */
struct HUDLayout
{
    juce::Rectangle<float> rectangle;
    std::vector<HUDButtonSpec> buttons;
};
