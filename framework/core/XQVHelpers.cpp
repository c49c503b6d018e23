/*
 * Gathers small helpers for the editor and the audio code: an exponential, symbol glyphs,
 * questions about screen and focus, the system version and the load reading. They hardly depend on
 * each other. The exception to their statelessness is the visibility test, which keeps a static
 * table of windows between calls without a lock and so must stay on one thread.
 */
#include "framework/core/XQVHelpers.h"

#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <limits>

namespace juce
{

float fastExp (float x) noexcept
{
    // Each comparison below is false for NaN, so without this test it would skip the series and
    // come back as 1.
    if (std::isnan (x))
        return x;

    // Beyond these the float result is 0 or infinite; they also bound the loops below.
    if (x < -104.0f)
        return 0.0f;
    if (x > 88.73f)
        return std::numeric_limits<float>::infinity();

    constexpr float e = 2.7182817f;
    constexpr float tolerance = 1.0f / 8388608.0f; // 2^-23

    // e^x = e^(x + 1) / e, applied until the argument is no longer negative.
    int divisions = 0;
    // Summing only non-negative terms avoids cancellation. For -1.5, two steps leave 0.5 and the
    // series gives 1.6487; dividing twice by e yields 0.2231.
    while (x < 0.0f)
    {
        x += 1.0f;
        ++divisions;
    }

    float result = 1.0f;
    if (std::abs (1.0f - (x + 1.0f)) > tolerance)
    {
        float sum = 1.0f;
        float term = 1.0f;
        for (int k = 1; k < 1000; ++k)
        {
            term *= x / static_cast<float> (k);
            const float next = sum + term;
            // For x above 1 the terms first grow, until k passes x, then shrink; the sum stops at
            // the first one that no longer changes it by more than the tolerance.
            if (std::abs (next - sum) <= tolerance)
                break;
            sum = next;
        }
        result = sum;
    }

    for (int i = 0; i < divisions; ++i)
        result /= e;

    return result;
}

String iconGlyphText (const String& unit, int glyphSet)
{
    struct Row
    {
        const char* unit;
        juce_wchar set1, set2, standard;
    };

    // 0 in a set column: that set has no glyph of its own and uses the default one.
    static constexpr Row rows[] = {
        { "dB/Oct", 0xEB00, 0xEC00, 0xE800 },
        { "kHz", 0xEB01, 0xEC01, 0xE801 },
        { "Hz", 0xEB02, 0xEC02, 0xE802 },
        { "dB", 0xEB03, 0xEC03, 0xE803 },
        { "%", 0xEB04, 0xEC04, 0xE804 },
        { "s", 0xEB05, 0xEC05, 0xE805 },
        { "ms", 0xEB06, 0xEC06, 0xE806 },
        { "BPM", 0, 0, 0xE808 },
        { "x", 0, 0, 0xE809 },
        { "#", 0, 0, 0x266F },
        { "b", 0, 0, 0x266D },
    };

    for (const auto& row : rows)
    {
        if (unit == row.unit)
        {
            auto glyph = row.standard;
            // A zero entry leaves the default in place: BPM gives 0xE808 in each set, while kHz in
            // set 2 gives 0xEC01.
            if (glyphSet == 1 && row.set1 != 0)
                glyph = row.set1;
            else if (glyphSet == 2 && row.set2 != 0)
                glyph = row.set2;
            return String::charToString (glyph);
        }
    }

    return unit;
}

bool isShowingOnScreen (const Component& component)
{
    const Component* top = &component;
    for (const auto* c = &component; c != nullptr; c = c->getParentComponent())
    {
        if (! c->isVisible())
            return false;
        top = c;
    }
    auto* peer = top->getPeer();
    if (peer == nullptr)
        return false;

    // Windows seen lately; an entry of a window that went away only goes stale.
    struct Seen
    {
        const ComponentPeer* peer;
        uint32_t checkedAt;
        bool minimised;
    };
    static std::vector<Seen> seen;
    const auto now = Time::getMillisecondCounter();
    for (auto& entry : seen)
        if (entry.peer == peer)
        {
            // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFFF0
            // to 0x54 is 100.
            if (now - entry.checkedAt >= 100)
            {
                entry.minimised = peer->isMinimised();
                entry.checkedAt = now;
            }
            return ! entry.minimised;
        }
    // Dropping the oldest entry keeps the table at 16 at most. Stored pointers are only compared,
    // so one of a closed window is not followed.
    if (seen.size() >= 16)
        seen.erase (seen.begin());
    seen.push_back ({ peer, now, peer->isMinimised() });
    return ! seen.back().minimised;
}

float displayScaleFor (const Component* component)
{
    if (component == nullptr || component->getWidth() <= 0)
        return 0.0f;

    auto* top = component->getTopLevelComponent();
    // Parent transforms enter through this conversion. A width of 100 under a 1.5 transform is 150
    // here, 300 pixels on a display of scale 2, and the result is 3.
    const auto areaInTop = top->getLocalArea (component, component->getLocalBounds().toFloat());
    const auto onScreen = top->localAreaToGlobal (areaInTop);

    const auto* display = Desktop::getInstance().getDisplays().getDisplayForRect (onScreen.getSmallestIntegerContainer());
    if (display == nullptr)
        return 0.0f;

    const auto scale = static_cast<float> (display->scale);
    const auto pixels = (areaInTop * scale).getSmallestIntegerContainer();
    return static_cast<float> (pixels.getWidth()) / static_cast<float> (component->getWidth());
}

void releaseEditorFocus (Component* component)
{
    if (component == nullptr)
        return;

    auto* editor = component->findParentComponentOfClass<AudioProcessorEditor>();
    if (editor == nullptr)
        return;

    if (editor->getWantsKeyboardFocus() && editor->isEnabled())
        editor->grabKeyboardFocus();
    else if (auto* focused = Component::getCurrentlyFocusedComponent())
        focused->giveAwayKeyboardFocus();
}

// 0x10C splits into family 0x100 and version 12, giving 0x0000000C00000100.
uint64_t packVersionCode (int operatingSystemType) noexcept
{
    const auto family = static_cast<uint32_t> (operatingSystemType) & 0xFF00u;
    const auto version = static_cast<uint32_t> (operatingSystemType) & 0xFFu;
    return static_cast<uint64_t> (family) | (static_cast<uint64_t> (version) << 32);
}

uint64_t osVersionCode()
{
    const auto type = static_cast<int> (SystemStats::getOperatingSystemType());
    auto family = static_cast<uint32_t> (type) & 0xFF00u;
    // Replacing the version by 255 below, the largest its byte holds, keeps such a system from
    // comparing as older than a known version.
    auto version = static_cast<uint32_t> (type) & 0xFFu;

    // Families whose plain code carries no usable version number.
    if ((family == 0x100 && version < 7) || (family == 0x200 && version == 0))
        version = 255;

    return static_cast<uint64_t> (family) | (static_cast<uint64_t> (version) << 32);
}

std::optional<float> optionalIfNonNegative (float stored) noexcept
{
    // NaN fails this comparison too and gives nothing; zero counts as a reading.
    if (stored >= 0.0f)
        return stored;
    return std::nullopt;
}

std::optional<float> optionalIfNonNegative (const XQVCPUUsage& usage) noexcept
{
    return optionalIfNonNegative (usage.published.load());
}

bool isMessageThreadNoLock() noexcept
{
    // JUCE 7's isThisTheMessageThread locks a mutex around the same comparison; the id it
    // guards changes only when a host hands the message loop to another thread.
    auto* manager = MessageManager::getInstanceWithoutCreating();
    // Without a manager there is no message thread to match, so the answer is false.
    return manager != nullptr && manager->getCurrentMessageThread() == Thread::getCurrentThreadId();
}

} // namespace juce
