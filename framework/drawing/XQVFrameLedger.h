#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

/** What one frame composes, element by element in drawing order (the artwork, each sketch
    layer, each widget), so that two frames can be compared: the pixels of a frame differ
    from those of the frame before only where an element came, went, moved, or changed
    its content, its opacity or its clip. Both drawing paths keep the ledger of the frame
    they drew last and compose only those rectangles of the next, over the composed frame
    they keep. One thread (the one that draws). */
class XQVFrameLedger
{
public:
    /** One element: its identity, the device pixels it may touch, and what decides them. */
    struct Element
    {
        const void* key = nullptr;
        /** Device pixels (top-left origin) the element's pixels lie in, clip applied. */
        juce::Rectangle<int> area;
        /** Where its content sits (device pixels): an element shifted under a fixed clip
            keeps its area but not its pixels. */
        juce::Point<float> origin;
        /** Changes whenever the element's own pixels do. */
        uint64_t version = 0;
        float opacity = 1.0f;
        /** When hasDamage: the device pixels whose content changed since the element was at
            version damageBase (an element that knows what it redrew). A frame that drew
            that version recomposes only these when nothing else about the element moved. */
        juce::Rectangle<int> damage;
        uint64_t damageBase = 0;
        bool hasDamage = false;
    };

    void clear() noexcept { elements.clear(); }
    void add (const Element& element) { elements.push_back (element); }
    const std::vector<Element>& getElements() const noexcept { return elements; }
    bool isEmpty() const noexcept { return elements.empty(); }

    /** The device rectangles in which frame after differs from frame before, within
        bounds: the areas of the elements that differ, both where they were and where they
        are; everything when the elements changed their order. */
    static juce::RectangleList<int> changedAreas (const XQVFrameLedger& before, const XQVFrameLedger& after,
                                                  juce::Rectangle<int> bounds);

    /** Merges rectangles until at most maxCount remain, each time the pair whose joint
        bounding box adds the fewest pixels, so the list stays tight but short. */
    static juce::RectangleList<int> simplified (const juce::RectangleList<int>& areas, int maxCount);

private:
    std::vector<Element> elements;
};
