#pragma once

// What changes between an editor's frames while its processor plays: frames taken until
// each rectangle shows movement.

#include "framework/core/MessagePump.h"
#include "framework/editor/XQVAudioProcessorEditor.h"
#include "support/PanelPictures.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace corvane::test
{
    /** A loaded machine may take seconds for a frame; a capture ends with the frame. */
    constexpr int frameCaptureLimitMs = 20000;

    /** Pumps until the editor has drawn no frame for `quiet` (false after `bound`): what was
        set moving has come to rest, and a capture shows the latest state. */
    inline bool waitForNoFrameFor (juce::XQVAudioProcessorEditor& editor, std::chrono::milliseconds quiet, std::chrono::milliseconds bound)
    {
        auto last = editor.getFramesDrawn();
        auto since = std::chrono::steady_clock::now();
        return pumpMessagesUntil ([&]
        {
            const auto now = std::chrono::steady_clock::now();
            if (const auto frames = editor.getFramesDrawn(); frames != last)
            {
                last = frames;
                since = now;
            }
            return now - since >= quiet;
        }, bound);
    }

    /** Frames 100 ms apart, from earlier on, until two in a row differ in each rect (1x
        frames) by more than the least, or 30 s are up: a loaded machine may hand a pair the
        same audio blocks or draw late. The largest differences seen, per rect. */
    inline std::vector<int> frameMovement (juce::XQVAudioProcessorEditor& editor, juce::Image earlier,
                                           const std::vector<juce::Rectangle<float>>& rects, int least)
    {
        using namespace std::chrono_literals;
        std::vector<int> most (rects.size(), 0);
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::any_of (most.begin(), most.end(), [least] (int n) { return n <= least; }) && std::chrono::steady_clock::now() < deadline)
        {
            pumpMessagesFor (100ms);
            const auto later = editor.captureFrame (frameCaptureLimitMs);
            if (later.isValid() && earlier.isValid() && later.getBounds() == earlier.getBounds())
                for (size_t r = 0; r < rects.size(); ++r)
                    most[r] = std::max (most[r], differingPixels (earlier, later, rects[r], 1.0f));
            earlier = later;
        }
        return most;
    }
}
