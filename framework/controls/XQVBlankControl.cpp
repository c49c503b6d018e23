#include "framework/controls/XQVBlankControl.h"

#include <stdexcept>

namespace juce
{
ControlOptions XQVBlankControl::optionsFor (XQVAudioParameter* parameter, unsigned index)
{
    if (parameter == nullptr)
        throw std::invalid_argument ("XQVControl: no parameter to bind");
    const auto& d = parameter->getProduct().definition (index);
    ControlOptions o;
    o.entryKind = 0;
    o.gestureOnPress = true;
    o.ignoreKeyRepeat = o.tapTempo = d.tapTempoScale != 0.0f;
    o.tapOnClick = d.tapTempoScale != 0.0f && d.controlKind != ParameterDefinition::controlSlider;
    return o;
}

XQVBlankControl::XQVBlankControl (XQVAudioParameter* p, unsigned i) : XQVControl (p, i, optionsFor (p, i))
{
    finishConstruction();
}

XQVBlankControl::~XQVBlankControl() = default;
}
