#pragma once

#include <utility>

/** The latest host timing the sketch host has seen: (play-head value, tempo in BPM).
    Written and read on the render thread only. */
struct XQVSketchHostTiming
{
    /** Keeps the pair when it is new and marks the change. */
    void update (const std::pair<double, double>& timing) noexcept
    {
        if (timing == current)
            return;
        previous = current;
        current = timing;
        changed = true;
    }

    std::pair<double, double> current { 0.0, 120.0 };
    std::pair<double, double> previous { 0.0, 120.0 };
    bool changed = true;
};
