#pragma once

// Two-state buttons whose on state fills their box with the control's colour: what the
// face shows on that fill (a text, a lamp, a glyph) must stand out from it. Measured on
// the control's own painting, against the fill colour the picture shows.

#include "framework/controls/XQVControl.h"
#include "framework/core/ParameterDefinition.h"
#include "framework/core/XQVAudioProcessor.h"
#include "framework/drawing/XQDrawingData.h"
#include "framework/drawing/XQVCanvasImage.h"
#include "framework/editor/XQVAudioProcessorEditor.h"
#include "support/PanelPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace corvane::test
{
inline double relativeLuminance (juce::Colour c)
{
    const auto channel = [] (uint8_t v)
    {
        const double x = v / 255.0;
        return x <= 0.04045 ? x / 12.92 : std::pow ((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
}

inline double contrastRatio (juce::Colour a, juce::Colour b)
{
    const auto la = relativeLuminance (a), lb = relativeLuminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

/** The control painted alone, at its size, as its painter draws its newest record. */
inline juce::Image paintedControl (juce::XQVControl& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    for (int twice = 0; twice < 2; ++twice) // the newest record, whatever was published last
        juce::makeCanvasImage (g, c.getLocalBounds().toFloat(), [&] (SkCanvas* canvas) { c.getPainter()->paint (canvas); });
    return image;
}

/** For every two-state button of styles 1, 2 and 4 (their box filled with the control's
    colour when on) that draws a face of its own when on (a text, a lamp, a glyph), switched
    on: the fill is the colour most of the box's opaque pixels have, and at least
    `minimumPixels` of the face's pixels reach a contrast of 3 with it. Returns how many
    buttons were checked. */
inline int expectLitFacesStandOut (juce::XQVAudioProcessorEditor& e, juce::XQVAudioProcessor& processor, const char* theme,
                                   int minimumPixels = 6)
{
    int checked = 0;
    for (const auto& c : e.getControls())
    {
        const auto& d = c->getDefinition();
        if (d.controlKind != ParameterDefinition::controlTwoState || (d.controlStyle != 1 && d.controlStyle != 2 && d.controlStyle != 4))
            continue;
        const auto drawing = juce::XQDrawingData::get();
        if (drawing == nullptr || drawing->paramStringTranslations (d.index, 1, 0, 0).empty())
            continue;
        auto* parameter = processor.getParameterPointer ((unsigned) d.index);
        const auto before = parameter->getValue();
        parameter->setValueNotifyingHost (1.0f);
        e.timerCallback();
        c->updateFrame (true);
        const auto image = paintedControl (*c);
        parameter->setValueNotifyingHost (before);
        e.timerCallback();
        writeScreenshot (image.rescaled (image.getWidth() * 4, image.getHeight() * 4, juce::Graphics::lowResamplingQuality), "lit-faces",
                         juce::String (d.identifier) + "-" + theme);

        const auto box = d.contentBounds.toNearestInt().getIntersection (image.getBounds()).reduced (2);
        std::map<uint32_t, int> counts;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                if (const auto p = image.getPixelAt (x, y); p.getAlpha() == 255)
                    ++counts[p.getARGB() & 0xfcfcfcfc];
        if (counts.empty())
        {
            ADD_FAILURE() << d.identifier << " (" << theme << "): nothing fills the box when on";
            continue;
        }
        const auto fill = juce::Colour (std::max_element (counts.begin(), counts.end(), [] (auto& a, auto& b) { return a.second < b.second; })->first);
        int standing = 0;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                if (contrastRatio (image.getPixelAt (x, y).withAlpha ((uint8_t) 255), fill) >= 3.0)
                    ++standing;
        EXPECT_GE (standing, minimumPixels) << d.identifier << " (" << theme << "): its face does not stand out from the fill "
                                            << fill.toDisplayString (false);
        ++checked;
    }
    return checked;
}
}
