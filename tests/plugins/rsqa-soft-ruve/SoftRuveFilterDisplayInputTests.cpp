// RSQA Soft Ruve's emphasis-filter display through the editor's own mouse and key dispatch,
// on the pane's first page.

#include "plugins/rsqa/FilterDisplayInput.h"

#include "plugins/rsqa-soft-ruve/CVN0348DSP.h"
#include "plugins/rsqa-soft-ruve/CVN0348XQVSketch.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveProduct.h"

namespace
{
    using namespace rsqasoftruve;

    // Describes this product to the shared display tests: how to make its DSP, where the display
    // sits in the editor, and which parameters its controls move.
    const corvane::test::FilterDisplayProduct emphasisDisplay {
        "SoftRuve",
        &rsqasoftruve::product,
        [] (const CVNAbstractDSP::HostConfig& c, unsigned os) -> std::shared_ptr<CVNAbstractDSP> { return std::make_shared<CVN0348DSP> (c, os); },
        0,
        AdvPage,
        { 558.0f, 24.0f },
        EmphasisFreqLow,
        EmphasisFreqHigh,
        EmphasisResonanceLow,
        EmphasisResonanceHigh,
        EmphasisSlopeLow,
        EmphasisSlopeHigh,
        EmphasisScale,
        [] (XQVSketchAbstract* s) -> CVN0347FilterControls*
        {
            // Null when the sketch is missing or is another product's panel; otherwise the pointer
            // is borrowed and lives only as long as the panel.
            auto* panel = dynamic_cast<CVN0348XQVSketch*> (s);
            return panel != nullptr ? panel->emphasis.filterControls.get() : nullptr;
        },
    };
}

// Runs the shared suite with this one product; its name ends each test's name, so it must stay
// alphanumeric.
INSTANTIATE_TEST_SUITE_P (Products, FilterDisplayInput, ::testing::Values (emphasisDisplay), [] (const auto& info) { return std::string (info.param.name); });
