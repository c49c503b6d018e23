#pragma once

#include "framework/controls/XQVControl.h"

namespace juce
{
/** A parameter control with no behaviour of its own (control kind 11): the base's
    press (double-click reset, focus, gesture), wheel, keys, typed entry and tap tempo,
    and the base painter's artwork, corners and marks. Message thread. */
class XQVBlankControl : public XQVControl
{
public:
    XQVBlankControl (XQVAudioParameter* parameter, unsigned index);
    ~XQVBlankControl() override;

private:
    static ControlOptions optionsFor (XQVAudioParameter* parameter, unsigned index);

    JUCE_DECLARE_NON_COPYABLE (XQVBlankControl)
};
}
