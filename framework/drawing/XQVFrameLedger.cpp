/*
 * Works out which device rectangles must be composed again between two frames, and shortens such a
 * list. changedAreas matches the elements of two ledgers by key and collects the places where they
 * differ; simplified accepts some extra pixels in return for fewer rectangles. Neither alters its
 * input.
 */
#include "framework/drawing/XQVFrameLedger.h"

#include <limits>
#include <unordered_map>

namespace
{
    bool sameElement (const XQVFrameLedger::Element& a, const XQVFrameLedger::Element& b) noexcept
    {
        return a.area == b.area && a.origin == b.origin && a.version == b.version && a.opacity == b.opacity;
    }

    int64_t areaOf (juce::Rectangle<int> r) noexcept { return (int64_t) r.getWidth() * (int64_t) r.getHeight(); }
}

juce::RectangleList<int> XQVFrameLedger::changedAreas (const XQVFrameLedger& before, const XQVFrameLedger& after,
                                                       juce::Rectangle<int> bounds)
{
    juce::RectangleList<int> changed;
    std::unordered_map<const void*, size_t> earlier;
    earlier.reserve (before.elements.size());
    // emplace keeps the first index for a repeated key, so a later element with the same key is
    // never matched and its old area counts as changed.
    for (size_t i = 0; i < before.elements.size(); ++i)
        earlier.emplace (before.elements[i].key, i);

    std::vector<bool> kept (before.elements.size(), false);
    // Holds the old position of the last matched element. Old order A, B, C drawn as A, C, B gives
    // 0, 2, 1, and the step down from 2 to 1 reveals the change. New elements have no old position
    // and are left out of this test.
    size_t lastIndex = 0;
    bool ordered = true;
    for (const auto& element : after.elements)
    {
        const auto found = earlier.find (element.key);
        if (found == earlier.end())
        {
            changed.addWithoutMerging (element.area);
            continue;
        }
        const auto& old = before.elements[found->second];
        kept[found->second] = true;
        // An element drawn over one it was under before changes their overlap.
        if (found->second < lastIndex)
            ordered = false;
        lastIndex = found->second;
        if (sameElement (old, element))
            continue;
        // Damage describes the change since one version only. If damageBase is 7 but the frame
        // before drew version 6, the changes between 6 and 7 would be missed, so the whole area is
        // taken instead.
        const bool onlyContent = old.area == element.area && old.origin == element.origin && old.opacity == element.opacity;
        if (onlyContent && element.hasDamage && element.damageBase == old.version)
        {
            changed.addWithoutMerging (element.damage.getIntersection (element.area));
            continue;
        }
        changed.addWithoutMerging (old.area);
        changed.addWithoutMerging (element.area);
    }
    for (size_t i = 0; i < kept.size(); ++i)
        if (! kept[i])
            changed.addWithoutMerging (before.elements[i].area);

    if (! ordered)
        return juce::RectangleList<int> (bounds);
    changed.clipTo (bounds);
    changed.consolidate();
    return changed;
}

juce::RectangleList<int> XQVFrameLedger::simplified (const juce::RectangleList<int>& areas, int maxCount)
{
    std::vector<juce::Rectangle<int>> rects;
    for (const auto& r : areas)
        if (! r.isEmpty())
            rects.push_back (r);
    // With a limit of at least 1, the joining loop below runs only while two or more rectangles
    // exist, which its starting pair 0 and 1 relies on.
    maxCount = std::max (1, maxCount);
    // Past a few dozen the pairwise search costs more than the pixels it saves.
    if (rects.size() > 48)
        return juce::RectangleList<int> (areas.getBounds());

    // Overlapping rectangles are merged first: composing a pixel twice is never needed.
    for (bool merged = true; merged;)
    {
        // Each merge starts the search afresh, since the grown rectangle may reach one it was
        // already compared with.
        merged = false;
        for (size_t i = 0; i < rects.size() && ! merged; ++i)
            for (size_t j = i + 1; j < rects.size() && ! merged; ++j)
                if (rects[i].intersects (rects[j]))
                {
                    rects[i] = rects[i].getUnion (rects[j]);
                    rects.erase (rects.begin() + (long) j);
                    merged = true;
                }
    }

    while ((int) rects.size() > maxCount)
    {
        size_t bestI = 0, bestJ = 1;
        int64_t bestCost = std::numeric_limits<int64_t>::max();
        for (size_t i = 0; i < rects.size(); ++i)
            for (size_t j = i + 1; j < rects.size(); ++j)
            {
                // The pixels the joint box adds: 10 × 10 boxes at x 0 and x 20 have a 30 × 10
                // union, so the cost is 300 - 100 - 100 = 100.
                const auto cost = areaOf (rects[i].getUnion (rects[j])) - areaOf (rects[i]) - areaOf (rects[j]);
                if (cost < bestCost)
                {
                    bestCost = cost;
                    bestI = i;
                    bestJ = j;
                }
            }
        rects[bestI] = rects[bestI].getUnion (rects[bestJ]);
        rects.erase (rects.begin() + (long) bestJ);
        // A union may now overlap a third rectangle.
        for (size_t k = 0; k < rects.size(); ++k)
            if (k != bestI && rects[k].intersects (rects[bestI]))
            {
                rects[bestI] = rects[bestI].getUnion (rects[k]);
                rects.erase (rects.begin() + (long) k);
                // Erasing an entry ahead of bestI moves the joined rectangle down one place.
                if (k < bestI)
                    --bestI;
                // The loop's ++k wraps this to 0, so the larger rectangle is tested against all
                // the others again.
                k = (size_t) -1;
            }
    }

    juce::RectangleList<int> out;
    for (const auto& r : rects)
        out.addWithoutMerging (r);
    return out;
}
