// RSQA's sidechain-filter display on the panel, headless: the axes, the handles at the
// parameters' values, the response against a reference written out here, and when the
// response is worked out again.

#include "RSQALayerFrame.h"
#include "RSQASketchRig.h"

#include "framework/drawing/CVNSketchHelpers.h"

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

    // Gives the tilt in dB at frequency h, before the caller takes the setting off again. For a =
    // 10, A and E are both 20 and G is 0.01: at 20 Hz S is 0.01 * 0.1 + 0.5 = 0.501 and the result
    // 3.0 dB; at 20 kHz S is about 0.0171 and the result 17.7 dB. A negative setting flips the
    // sign through the exponent A / -E.
    double tiltReference (double h, double a)
    {
        // The floor of 12 on E keeps the formula defined at zero tilt: with E = 0 the logarithm
        // below would be of zero and A / -E would be 0 / 0. With E = 12 and A = 0 the exponent is
        // 0, which gives 0 dB.
        const double A = 2 * a, E = std::max (std::abs (A), 12.0), F = 20000, f1 = 20;
        const double P = std::log (std::pow (10.0, E / 10) - 1) / std::log (F / f1), G = std::pow (10.0, -E / 10);
        h = std::max (h, 1.0);
        const double S = G * std::sqrt (1 / (std::pow (F / h, P) + 1)) + 1 / (std::pow (h / f1, P) + 1);
        return 20 * std::log10 (std::pow (std::sqrt (S), A / -E));
    }

    /** The first-order skirt of a filter without resonance (its shift at zero resonance). */
    double skirt (double f, double fc, double slope, bool highPass)
    {
        // The corner moves outwards, away from the passband, by l = 1.6086: a high-pass at 125 Hz
        // is worked out at 77.7 Hz, a low-pass at 4000 Hz at 6434 Hz.
        const double l = 0.13271743 + 1.4758761, fcE = highPass ? fc / l : fc * l;
        // Turns the slope into an exponent for a first-order section. Slope -1 gives 2 * 24 / 6 =
        // 8, slope -0.4 about 0.87, and slope 0 gives 0, a gain of 1. A positive slope makes c
        // negative, -2.4 for 0.6, and takes the boost branch.
        const double c = slope > 0 ? -4 * slope : 2 * (std::pow (25.0, -slope) - 1) / 6;
        // A boost uses the opposite section to a cut: a raised high-pass slope adds a low-pass
        // response, which lifts what lies below the corner.
        const bool inverted = slope <= 0 ? highPass : ! highPass;
        const double r = inverted ? fcE / f : f / fcE, base = 1 / std::sqrt (1 + r * r);
        const double phi = inverted ? std::atan2 (f, fcE) : std::atan2 (fcE, f);
        // The sine and cosine rebuild the section's real and imaginary parts, so 1 plus the
        // section is a complex sum. Far into the lifted side the section is 1 and the gain is 2 to
        // the power of 4 * slope: for slope 0.5 a factor of 4, or 12 dB.
        if (slope > 0)
            return std::pow (std::abs (std::complex<double> (1 + base * std::sin (phi), base * std::cos (phi))), -c);
        // Under an exponent of 1 the cut is a blend of the untouched signal and the section, so it
        // grows from flat at c = 0. At c = 1 the blend equals the bare section, where the power
        // below takes over without a jump.
        if (c < 1)
            return std::abs (std::complex<double> ((1 - c) + c * base * std::sin (phi), c * base * std::cos (phi)));
        return std::pow (base, c);
    }
}

TEST (CVN0347FilterDisplay, AxesOfTheDisplay)
{
    RSQASketchRig rig;
    auto& s = *rig.sketch;
    // The axis runs a fifth of the three decades past 20 Hz and past 20 kHz, from about 5.02 Hz to
    // 79.6 kHz. Half of the 160 kHz sample rate is 80 kHz, just above that top.
    EXPECT_NEAR (s.displayRange.start, 20.0 * std::pow (1000.0, -0.2), 1e-3);
    EXPECT_NEAR (s.displayRange.end, 20000.0 * std::pow (1000.0, 0.2), 0.5);
    EXPECT_EQ (s.displaySampleRate, 160000.0f);

    auto& bg = *s.filterBackground;
    // The 273 units cover 4.2 decades, 65 units a decade. 20 Hz is 0.6 decades in, at 39, and 20
    // kHz 3.6 decades in, at 234; 1 kHz falls at 39 + 65 * 1.699 = 149.4.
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

namespace
{
    /** The ink of one text: its first and last columns and rows with coverage of at least
        an eighth, in pixels of a picture at the scale. */
    struct Ink
    {
        int left = -1, right = -1, top = -1, bottom = -1;
    };

    Ink inkOf (const CVN0347FilterBackground::Label& l, int width, int height, float scale)
    {
        const auto p = corvane::test::renderRaster ((int) std::ceil ((float) width * scale), (int) std::ceil ((float) height * scale), [&] (SkCanvas& c)
        {
            c.scale (scale, scale);
            drawSketchLabel (&c, l.area, l.text.c_str(), l.size, 0xff000000u, l.justification, l.widthScale);
        });
        Ink ink;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                if (p.alpha (x, y) >= 32)
                {
                    // -1 marks an edge not yet found, and a plain minimum would keep it for good.
                    // The right and bottom edges need no such test, since a maximum replaces -1 at
                    // the first hit.
                    ink.left = ink.left < 0 ? x : std::min (ink.left, x);
                    ink.right = std::max (ink.right, x);
                    ink.top = ink.top < 0 ? y : std::min (ink.top, y);
                    ink.bottom = std::max (ink.bottom, y);
                }
        return ink;
    }
}

// The axis puts some labels 19 or 20 units apart, closer than their figures are wide: drawn,
// every label stays clear of its neighbours, inside the display and below its top edge, at
// the sizes of the axis (capitals of 0.727 em: 8.7 px at 12, 7.3 px at 10), at 1x and 2x.
TEST (CVN0347FilterDisplay, TheAxisLabelsStandApartInsideTheDisplay)
{
    RSQASketchRig rig;
    auto& bg = *rig.sketch->filterBackground;
    const auto w = (int) bg.getDefinition().bounds.getWidth(), h = (int) bg.getDefinition().bounds.getHeight();
    const auto labels = bg.frequencyLabels();
    ASSERT_EQ (labels.size(), 10u);
    for (const float scale : { 1.0f, 2.0f })
    {
        std::vector<Ink> inks;
        for (const auto& l : labels)
        {
            const auto ink = inkOf (l, w, h, scale);
            ASSERT_GE (ink.left, 0) << l.text << " draws";
            const auto capitals = (float) (ink.bottom - ink.top + 1) / scale;
            EXPECT_NEAR (capitals, l.size * 2048.0f / 2816.0f, 1.0f) << l.text << " at " << scale << "x: the size is the em";
            EXPECT_GE ((float) ink.top / scale, 2.0f) << l.text << ": a clear row below the display's top edge";
            EXPECT_LE ((float) ink.bottom / scale, 13.0f) << l.text << ": above the decade lines";
            inks.push_back (ink);
        }
        // Both edges are inked columns, so the clear gap is their difference less 1: ink ending at
        // 50 and starting again at 53 leaves columns 51 and 52.
        for (size_t i = 1; i < inks.size(); ++i)
            EXPECT_GE ((float) (inks[i].left - inks[i - 1].right - 1) / scale, 2.0f)
                << labels[i - 1].text << " and " << labels[i].text << " at " << scale << "x";
        EXPECT_GE (inks.front().left, 0);
        EXPECT_LT ((float) inks.back().right / scale, (float) w - 2.0f);
    }

    // The layer draws these labels and nothing else in their band.
    corvane::test::LayerCanvas canvas (bg, 1.0f);
    canvas.frame (bg, true);
    const auto drawn = corvane::test::renderRaster (w, h, [&] (SkCanvas& c)
    {
        for (const auto& l : labels)
            drawSketchLabel (&c, l.area, l.text.c_str(), l.size, 0xff000000u, l.justification, l.widthScale);
    });
    int differing = 0;
    // Compares alpha, the fourth byte of a pixel, over the top 14 rows. Differences of up to 8 of
    // 255 are let through.
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < w; ++x)
            differing += std::abs ((int) canvas.pixels[((size_t) y * (size_t) w + (size_t) x) * 4 + 3] - (int) drawn.alpha (x, y)) > 8 ? 1 : 0;
    EXPECT_EQ (differing, 0);

    // The dB scale's labels end inside the display, clear of its right edge, at every span.
    for (const float span : { 30.0f, 15.0f, 7.5f })
    {
        bg.setSpan (span);
        const auto scaleLabels = bg.scaleLabels();
        ASSERT_FALSE (scaleLabels.empty());
        for (const auto& l : scaleLabels)
            for (const float scale : { 1.0f, 2.0f })
            {
                const auto ink = inkOf (l, w, h, scale);
                EXPECT_LE ((float) (ink.right + 1) / scale, (float) w - 2.0f) << l.text << " at span " << span << ", " << scale << "x";
                EXPECT_GE ((float) ink.left / scale, (float) w - CVN0347FilterControls::stripWidth - 8.0f) << l.text << ": by the strip";
                EXPECT_NEAR ((float) (ink.bottom - ink.top + 1) / scale, l.size * 2048.0f / 2816.0f, 1.0f) << l.text;
            }
    }
}

TEST (CVN0347FilterDisplay, HandlesSitAtTheirValuesAndScalesSetTheLabels)
{
    PageRig rig;
    auto& c = *rig.sketch->filterControls;
    const auto low = c.handleFor (0, 0).getBounds(), high = c.handleFor (1, 0).getBounds();
    // At 65 units a decade these are 125 Hz, 39 + 65 * log10 (6.25) = 90.73, and 4 kHz, 39 + 65 *
    // log10 (200) = 188.57. The height of 120 is the middle of the 240-unit display, at 0 dB.
    EXPECT_NEAR (low.getCentreX(), 90.73f, 0.01f);
    EXPECT_NEAR (high.getCentreX(), 188.57f, 0.01f);
    EXPECT_EQ (low.getCentreY(), 120.0f);
    EXPECT_EQ (low.getWidth(), 36.0f);
    // The slope squares stand 29 units outside their circles: 90.73 - 29 = 61.73 and 188.57 + 29 =
    // 217.57.
    EXPECT_NEAR (c.handleFor (0, 2).getBounds().getCentreX(), 61.73f, 0.01f);
    EXPECT_NEAR (c.handleFor (1, 2).getBounds().getCentreX(), 217.57f, 0.01f);
    EXPECT_EQ (c.handleFor (0, 2).getBounds().getWidth(), 13.0f);
    EXPECT_TRUE (c.handleFor (2, 0).isEmpty()) << "the tilt has no circle";
    EXPECT_TRUE (c.handleFor (7, 0).isEmpty()) << "an unknown handle is nothing, not a throw";

    // A slope moves its square up by 0.29 a percent; a resonance moves the circle by the span.
    rig.set (SidechainSlopeLow, 50);
    rig.set (SidechainResonanceHigh, 15);
    rig.frame();
    // 50 percent lifts the square by 14.5 units to 105.5. The resonance of 15 is half the span of
    // 30, so its circle rises by half of the 120 units above the middle, to 60.
    EXPECT_NEAR (c.handleFor (0, 2).getBounds().getCentreY(), 120.0f - 50 * 0.29f, 1e-3f);
    EXPECT_NEAR (c.handleFor (1, 0).getBounds().getCentreY(), 120.0f - 15.0f / 30.0f * 120.0f, 1e-3f);

    struct Span
    {
        float scale, span;
        std::vector<std::string> labels;
    };
    // The labelled levels are 0.4 and 0.8 of the span in the three rows (12 / 30, 6 / 15, 3 /
    // 7.5), so a change of scale alters the figures but not their share of the span.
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
    // The slopes are spread over the branches of skirt: 0 gives a flat gain, -100 the eighth
    // power, -40 and -20 the blend, 60 and 80 the boost. The tilts have both signs; 6 leaves E at
    // its floor of 12 and -24 raises it to 48.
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
            // The floor of about -96 dB applies to the product of the two skirts, before the tilt
            // is added, so a deep cut can't run towards minus infinity and the tilt still shows on
            // it.
            const double filters = std::max (skirt (f, k.lowFreq, k.lowSlope * 0.01, true) * skirt (f, k.highFreq, k.highSlope * 0.01, false),
                                             1.5848942e-05);
            // Taking the setting off again centres the curve: a tilt of 10 runs from 3.0 - 10 =
            // -7.0 dB at 20 Hz to 17.7 - 10 = 7.7 dB at 20 kHz.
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

    // Ten frames follow a single change, so a response worked out per frame would show as more
    // than one update.
    rig.set (SidechainResonanceLow, 6);
    rig.frames (10);
    EXPECT_EQ (s.filter.responseUpdates, first + 1);

    // Showing the Sidechain page: once when the page changes to it, once when the pane opens on it.
    rig.set (AdvPage, 1);
    rig.frames (10);
    EXPECT_EQ (s.filter.responseUpdates, first + 2);
    // Called by hand with the page unchanged, so the extra update comes from the pane alone. Page
    // 2 below gets the same two events and must add none.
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
    // The clip path closes the curve down to the bottom edge over the full width: its top is the
    // curve's highest point, its bottom the display's 240.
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
    // 260 lies within the right 20 units of the 273-unit display, which begin at 253; the later
    // 200 lies outside them.
    move (260.0f);
    rig.frame();
    EXPECT_TRUE (bg.isHovered());
    // Drawn only when it asks to be, as the host draws it.
    std::vector<float> levels;
    for (int i = 0; i < 40; ++i)
    {
        // The level is recorded whether or not a draw happened, so it repeats once the layer stops
        // asking. That is why the run below has to be non-decreasing rather than strictly rising,
        // and why its end must be exactly 1.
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
    // One draw after leaving has taken the fade down from 1, but not far, so the way back is
    // gradual too.
    EXPECT_LT (bg.fade, 1.0f);
    EXPECT_GT (bg.fade, 0.7f);
}
