#pragma once

#include "framework/editor/XQVToolbar.h"

namespace juce
{
/** The editor's bottom row: preferences, diagnostics, manual, settings URL, language,
    MIDI learn and the two zoom buttons. */
class XQVBannerToolbar : public XQVToolbar
{
public:
    explicit XQVBannerToolbar (const XQVProduct& product) : XQVToolbar (product, bannerKind) {}

    JUCE_DECLARE_NON_COPYABLE (XQVBannerToolbar)
};
}
