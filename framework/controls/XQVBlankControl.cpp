/*
 * Supplies the base control with fixed options; optionsFor is static because it runs while the
 * base's constructor arguments are evaluated, before any object exists.
 */
#include "framework/controls/XQVBlankControl.h"

#include <stdexcept>

namespace juce
{
ControlOptions XQVBlankControl::optionsFor (XQVAudioParameter* parameter, unsigned index)
{
    ControlOptions o;
    o.entryKind = 0;
    o.gestureOnPress = true;
    addTapTempo (o, definitionFor (parameter, index), true);
    return o;
}

XQVBlankControl::XQVBlankControl (XQVAudioParameter* p, unsigned i) : XQVControl (p, i, optionsFor (p, i))
{
    finishConstruction();
}

XQVBlankControl::~XQVBlankControl() = default;
}
