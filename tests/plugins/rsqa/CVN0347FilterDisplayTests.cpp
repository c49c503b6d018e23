// RSQA's sidechain-filter display on the panel, headless: the axes, the handles at the
// parameters' values, the response against a reference written out here, and when the
// response is worked out again.

#include "RSQASketchRig.h"

#include "plugins/rsqa/RSQAParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

using corvane::test::RSQASketchRig;
using namespace rsqa;

namespace
{
    /** The rig with the Sidechain page in the pane. */
    struct PageRig : RSQASketchRig
    {
        PageRig()
        {
            sketch->paneOffset = -388.0f;
            set (AdvPage, 1);
            frame();
        }
    };

    double tiltReference (double h, double a)
    {
        const double A = 2 * a, E = std::max (std::abs (A), 12.0), F = 20000, f1 = 20;
        const double P = std::log (std::pow (10.0, E / 10) - 1) / std::log (F / f1), G = std::pow (10.0, -E / 10);
        h = std::max (h, 1.0);
        const double S = G * std::sqrt (1 / (std::pow (F / h, P) + 1)) + 1 / (std::pow (h / f1, P) + 1);
        return 20 * std::log10 (std::pow (std::sqrt (S), A / -E));
    }

    /** The first-order skirt of a filter without resonance (its shift at zero resonance). */
    double skirt (double f, double fc, double slope, bool highPass)
    {
        const double l = 0.13271743 + 1.4758761, fcE = highPass ? fc / l : fc * l;
        const double c = slope > 0 ? -4 * slope : 2 * (std::pow (25.0, -slope) - 1) / 6;
        const bool inverted = slope <= 0 ? highPass : ! highPass;
        const double r = inverted ? fcE / f : f / fcE, base = 1 / std::sqrt (1 + r * r);
        const double phi = inverted ? std::atan2 (f, fcE) : std::atan2 (fcE, f);
        if (slope > 0)
            return std::pow (std::abs (std::complex<double> (1 + base * std::sin (phi), base * std::cos (phi))), -c);
        if (c < 1)
            return std::abs (std::complex<double> ((1 - c) + c * base * std::sin (phi), c * base * std::cos (phi)));
        return std::pow (base, c);
    }
}

TEST (CVN0347FilterDisplay, AxesOfTheDisplay)
{
    RSQASketchRig rig;
    auto& s = *rig.sketch;
    EXPECT_NEAR (s.displayRange.start, 20.0 * std::pow (1000.0, -0.2), 1e-3);
    EXPECT_NEAR (s.displayRange.end, 20000.0 * std::pow (1000.0, 0.2), 0.5);
    EXPECT_EQ (s.displaySampleRate, 160000.0f);

    auto& bg = *s.filterBackground;
    EXPECT_NEAR (bg.xOf (20), 39.0f, 1e-3f);
    EXPECT_NEAR (bg.xOf (20000), 234.0f, 1e-3f);
    std::vector<float> decades;
    const auto labels = bg.frequencyLabels (&decades);
    EXPECT_EQ (decades, (std::vector<float> { 84, 149, 214 })) << "84.4, 149.4 and 214.4 rounded";
    ASSERT_EQ (labels.size(), 10u);
    EXPECT_EQ (labels.front().text, "20");
    EXPECT_EQ (labels.back().text, "20K");
    EXPECT_EQ (labels[5].text, "1K");
    EXPECT_EQ (labels[5].size, 12.0f);
    EXPECT_EQ (labels[4].size, 10.0f);
    EXPECT_EQ (labels[5].area, SkRect::MakeXYWH (129, 1, 40, 13));

    // The response layer's points run over the same axis.
    auto& r = *s.freqResp;
    ASSERT_EQ (r.getNumPoints(), 274u);
    EXPECT_NEAR (r.getFrequencies()[0], s.displayRange.start, 1e-3);
    EXPECT_NEAR (r.getFrequencies()[273] / s.displayRange.end, 1.0, 1e-5);
    EXPECT_EQ (r.getXs()[273], 273.0f);
}

TEST (CVN0347FilterDisplay, HandlesSitAtTheirValuesAndScalesSetTheLabels)
{
    PageRig rig;
    auto& c = *rig.sketch->filterControls;
    const auto low = c.handleFor (0, 0).getBounds(), high = c.handleFor (1, 0).getBounds();
    EXPECT_NEAR (low.getCentreX(), 90.73f, 0.01f);
    EXPECT_NEAR (high.getCentreX(), 188.57f, 0.01f);
    EXPECT_EQ (low.getCentreY(), 120.0f);
    EXPECT_EQ (low.getWidth(), 36.0f);
    EXPECT_NEAR (c.handleFor (0, 2).getBounds().getCentreX(), 61.73f, 0.01f);
    EXPECT_NEAR (c.handleFor (1, 2).getBounds().getCentreX(), 217.57f, 0.01f);
    EXPECT_EQ (c.handleFor (0, 2).getBounds().getWidth(), 13.0f);
    EXPECT_TRUE (c.handleFor (2, 0).isEmpty()) << "the tilt has no circle";
    EXPECT_TRUE (c.handleFor (7, 0).isEmpty()) << "an unknown handle is nothing, not a throw";

    // A slope moves its square up by 0.29 a percent; a resonance moves the circle by the span.
    rig.set (SidechainSlopeLow, 50);
    rig.set (SidechainResonanceHigh, 15);
    rig.frame();
    EXPECT_NEAR (c.handleFor (0, 2).getBounds().getCentreY(), 120.0f - 50 * 0.29f, 1e-3f);
    EXPECT_NEAR (c.handleFor (1, 0).getBounds().getCentreY(), 120.0f - 15.0f / 30.0f * 120.0f, 1e-3f);

    struct Span
    {
        float scale, span;
        std::vector<std::string> labels;
    };
    for (const auto& sp : { Span { 0, 30, { "+12", "-12", "+24", "-24" } }, Span { 1, 15, { "+6", "-6", "+12", "-12" } },
                            Span { 2, 7.5f, { "+3", "-3", "+6", "-6" } } })
    {
        rig.set (SidechainScale, sp.scale);
        rig.frame();
        EXPECT_EQ (rig.sketch->filterBackground->getSpan(), sp.span);
        EXPECT_EQ (c.getSpan(), sp.span);
        EXPECT_EQ (rig.sketch->freqResp->getRange(), (CVNRange<float> { -sp.span, sp.span }));
        std::vector<std::string> texts;
        for (const auto& l : rig.sketch->filterBackground->scaleLabels())
        {
            texts.push_back (l.text);
            // Each label centred on its level's line.
            const auto v = std::stof (l.text);
            EXPECT_NEAR (l.area.centerY(), std::round (rig.sketch->filterBackground->yOf (v)) - 0.5f, 1e-4f) << l.text;
        }
        EXPECT_EQ (texts, sp.labels) << sp.scale;
    }
}

TEST (CVN0347FilterDisplay, TheResponseIsBothFiltersAndTheTilt)
{
    struct Case
    {
        float lowFreq, lowSlope, highFreq, highSlope, tilt;
    };
    for (const auto& k : { Case { 125, 0, 4000, 0, 0 }, Case { 125, 0, 4000, 0, 10 }, Case { 125, 0, 4000, 0, -10 },
                           Case { 300, -100, 2000, -100, 0 }, Case { 60, -40, 9000, 60, 6 }, Case { 1000, 80, 1000, -20, -24 } })
    {
        PageRig rig;
        rig.set (SidechainFreqLow, k.lowFreq);
        rig.set (SidechainSlopeLow, k.lowSlope);
        rig.set (SidechainFreqHigh, k.highFreq);
        rig.set (SidechainSlopeHigh, k.highSlope);
        rig.set (SidechainTilt, k.tilt);
        rig.frame();

        auto& r = *rig.sketch->freqResp;
        std::vector<float> response (r.getNumPoints());
        rig.sketch->updateFilterDisplay (r.getFrequencies(), response.data());
        for (unsigned i = 0; i < r.getNumPoints(); ++i)
        {
            const double f = r.getFrequencies()[i];
            const double filters = std::max (skirt (f, k.lowFreq, k.lowSlope * 0.01, true) * skirt (f, k.highFreq, k.highSlope * 0.01, false),
                                             1.5848942e-05);
            const double want = 20 * std::log10 (filters) + tiltReference (f, k.tilt) - k.tilt;
            ASSERT_NEAR (response[i], want, 0.01) << k.lowFreq << " " << k.highFreq << " " << k.tilt << " at " << f;
        }
    }
}

TEST (CVN0347FilterDisplay, TheResponseIsWorkedOutOnlyWhenItCanChange)
{
    RSQASketchRig rig;
    auto& s = *rig.sketch;
    rig.frame();
    const auto first = s.filter.responseUpdates;
    EXPECT_EQ (first, 1u) << "the first values are all new";

    rig.frames (30);
    rig.set (Ratio, 8);
    rig.set (SoftRuveDrive, 150);
    rig.frames (30);
    EXPECT_EQ (s.filter.responseUpdates, first) << "nothing of the filter moved";

    rig.set (SidechainResonanceLow, 6);
    rig.frames (10);
    EXPECT_EQ (s.filter.responseUpdates, first + 1);

    // Showing the Sidechain page: once when the page changes to it, once when the pane opens on it.
    rig.set (AdvPage, 1);
    rig.frames (10);
    EXPECT_EQ (s.filter.responseUpdates, first + 2);
    s.advancedPaneChanged();
    rig.frames (10);
    EXPECT_EQ (s.filter.responseUpdates, first + 3);
    rig.set (AdvPage, 2);
    rig.frames (3);
    s.advancedPaneChanged();
    rig.frames (3);
    EXPECT_EQ (s.filter.responseUpdates, first + 3) << "another page shown";

    // The spectrum fills the area under the curve.
    ASSERT_TRUE (s.freqResp->hasPath());
    const auto& clip = s.colorBars->getClipPath();
    const auto bounds = clip.getBounds();
    EXPECT_EQ (bounds.bottom(), 240.0f);
    EXPECT_EQ (bounds.left(), 0.0f);
    EXPECT_EQ (bounds.right(), 273.0f);
    EXPECT_NEAR (bounds.top(), s.freqResp->getPath().getBounds().top(), 1e-4f);
}

TEST (CVN0347FilterDisplay, TheStripsHoverFadesTheScale)
{
    PageRig rig;
    auto& bg = *rig.sketch->filterBackground;
    rig.frames (2);
    RSQASketchRig::draw (bg);
    EXPECT_FALSE (bg.isHovered());

    // A move over the right 20 units: the scale fades towards the highlight over 500 ms.
    auto& c = *rig.sketch->filterControls;
    const auto move = [&] (float x)
    {
        std::vector<SketchParameterChange> changes;
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { x, 100.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  nullptr, nullptr, juce::Time(), { x, 100.0f }, juce::Time(), 1, false);
        c.mouseEvent (4, e, changes);
        EXPECT_TRUE (changes.empty());
    };
    move (260.0f);
    rig.frame();
    EXPECT_TRUE (bg.isHovered());
    // Drawn only when it asks to be, as the host draws it.
    std::vector<float> levels;
    for (int i = 0; i < 40; ++i)
    {
        if (bg.drawLayers[0].redrawState != 0)
        {
            RSQASketchRig::draw (bg);
            bg.drawLayers[0].redrawState = 0;
        }
        levels.push_back (bg.fade);
        rig.frame();
    }
    EXPECT_GT (levels[0], 0.0f);
    EXPECT_LT (levels[0], 0.3f) << "a fade, not a jump";
    EXPECT_TRUE (std::is_sorted (levels.begin(), levels.end()));
    EXPECT_EQ (levels.back(), 1.0f);

    move (200.0f);
    rig.frame();
    EXPECT_FALSE (bg.isHovered());
    RSQASketchRig::draw (bg);
    EXPECT_LT (bg.fade, 1.0f);
    EXPECT_GT (bg.fade, 0.7f);
}
