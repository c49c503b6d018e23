// RSQA's sidechain-filter display through the editor's own mouse and key dispatch, on the
// Sidechain page.

#include "FilterDisplayInput.h"

#include "plugins/rsqa/CVN0347DSP.h"
#include "plugins/rsqa/CVN0347XQVSketch.h"
#include "plugins/rsqa/RSQAProduct.h"

namespace
{
    using namespace rsqa;

    const corvane::test::FilterDisplayProduct sidechainDisplay {
        "RSQA",
        &rsqa::product,
        [] (const CVNAbstractDSP::HostConfig& c, unsigned os) -> std::shared_ptr<CVNAbstractDSP> { return std::make_shared<CVN0347DSP> (c, os); },
        1,
        AdvPage,
        // Its place in the pages' artwork less the page's offset.
        { 1022.0f - 388.0f, 24.0f },
        SidechainFreqLow,
        SidechainFreqHigh,
        SidechainResonanceLow,
        SidechainResonanceHigh,
        SidechainSlopeLow,
        SidechainSlopeHigh,
        SidechainScale,
        [] (XQVSketchAbstract* s) -> CVN0347FilterControls*
        {
            auto* panel = dynamic_cast<CVN0347XQVSketch*> (s);
            return panel != nullptr ? panel->filterControls.get() : nullptr;
        },
    };
}

INSTANTIATE_TEST_SUITE_P (Products, FilterDisplayInput, ::testing::Values (sidechainDisplay), [] (const auto& info) { return std::string (info.param.name); });
