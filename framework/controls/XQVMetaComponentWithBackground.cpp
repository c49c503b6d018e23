/*
 * Defines the destructor, which adds nothing to the base class's cleanup.
 */
#include "framework/controls/XQVMetaComponentWithBackground.h"

namespace juce
{
XQVMetaComponentWithBackground::~XQVMetaComponentWithBackground() = default;
}
