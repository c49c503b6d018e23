#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

/** The editor's fixed geometry in editor base units (UI scale 100 %, host scale 1): its
    size with the advanced pane closed and open, where the three control containers and
    the two toolbars sit, the size of the two artwork layers and the sketch host (origin
    0, 0), and the pages of the advanced pane in the pane's coordinates (none: the pane
    holds its controls itself). A product without an editor of its own has none. */
struct EditorLayout
{
    int32_t closedWidth = 0;
    int32_t openWidth = 0;
    int32_t height = 0;
    juce::Rectangle<float> mainPanel;
    juce::Rectangle<float> sidePanel;
    juce::Rectangle<float> advancedPanel;
    juce::Point<int> mainArtworkSize;
    juce::Point<int> advancedArtworkSize;
    juce::Rectangle<float> mainToolbar;
    juce::Rectangle<float> bannerToolbar;

    /** The pages of the advanced pane in the pane's coordinates, side by side at one pitch
        (none: the pane holds its controls itself). The pane shows one at a time, the one
        the product's page parameter names, and slides between them; its artwork
        (advancedArtworkSize) is then the wide page layer, whose part at x is shown at x +
        the page offset. */
    std::vector<juce::Rectangle<float>> advancedPages;

    /** Where the pane shows the sliding page layer and the page sketches, editor units;
        empty: the whole pane. A product whose strip below the pages is artwork of the main
        layer (fixed, with labels beside its controls) shows the pages only above it. */
    juce::Rectangle<float> pageLayerArea;

    juce::Rectangle<float> pageLayerClip() const noexcept { return pageLayerArea.isEmpty() ? advancedPanel : pageLayerArea; }

    /** The area every sketch is made for: the widest layout, from the origin. */
    juce::Point<int> sketchArea() const noexcept { return { openWidth, height }; }

    /** The distance between neighbouring pages' left edges; 0 with fewer than two. */
    float advancedPagePitch() const noexcept { return advancedPages.size() > 1 ? advancedPages[1].getX() - advancedPages[0].getX() : 0.0f; }
};
