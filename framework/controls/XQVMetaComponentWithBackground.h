#pragma once

#include "framework/controls/XQVMetaComponent.h"

namespace juce
{
/** A container whose painter draws a background of its own: the modal viewer,
    the preset browser and its header. */
class XQVMetaComponentWithBackground : public XQVMetaComponent
{
public:
    XQVMetaComponentWithBackground() = default;
    ~XQVMetaComponentWithBackground() override;

    JUCE_DECLARE_NON_COPYABLE (XQVMetaComponentWithBackground)
};
}
