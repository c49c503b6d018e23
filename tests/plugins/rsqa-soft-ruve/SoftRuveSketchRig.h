#pragma once

// RSQA Soft Ruve's panel driven as the sketch host drives it, without an editor or a GL
// context: parameter values into the value tables, the per-frame update, the layers'
// animation.

#include "framework/drawing/MeterMessaging.h"
#include "plugins/rsqa-soft-ruve/CVN0348XQVSketch.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveProduct.h"
#include "support/PanelSketchRig.h"

#include <atomic>
#include <memory>

namespace corvane::test
{
    inline XQSketchAudioParams softRuveAudio (double rate = 48000.0, uint32_t block = 512, uint32_t channels = 2)
    {
        return { block, block, rate, rate, channels, channels, 0, 1, 1 };
    }

    /** The sketch area the host gives every sketch of the product: its open editor. */
    inline XQSketchHostParams softRuveHost()
    {
        return { 870, 436, false };
    }

    /** The panel over a product's tables (RSQA Soft Ruve's unless given) with the
        parameters at their defaults, the advanced pane open. */
    struct SoftRuveSketchRig : PanelSketchRig<CVN0348XQVSketch>
    {
        explicit SoftRuveSketchRig (MeterMessaging* meters = nullptr, XQSketchAudioParams audio = softRuveAudio(),
                                    const juce::XQVProduct& p = rsqasoftruve::product())
            : PanelSketchRig (p, std::make_unique<CVN0348XQVSketch> (p, softRuveHost(), audio, meters))
        {
        }
    };
}
