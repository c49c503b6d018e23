#pragma once

#include "platform/skia/SkRect.h"

#include <cstddef>
#include <cstdint>

namespace skia::textlayout
{
enum class TextAlign
{
    kLeft,
    kRight,
    kCenter,
    kJustify,
    kStart,
    kEnd
};

enum class TextDirection
{
    kRtl,
    kLtr
};

enum class RectHeightStyle
{
    kTight,
    kMax,
    kIncludeLineSpacingMiddle,
    kIncludeLineSpacingTop,
    kIncludeLineSpacingBottom,
    kStrut
};

enum class RectWidthStyle
{
    kTight,
    kMax
};

enum Affinity
{
    kUpstream,
    kDownstream
};

struct TextBox
{
    SkRect rect;
    TextDirection direction;
};

/** A caret position: an index into the paragraph's text (in code points) and
    whether it belongs to the character before (upstream) or after it. */
struct PositionWithAffinity
{
    int32_t position = 0;
    Affinity affinity = kDownstream;
};

template <typename T>
struct SkRange
{
    T start {};
    T end {};

    T width() const { return end - start; }
    bool empty() const { return start == end; }
    friend bool operator== (const SkRange&, const SkRange&) = default;
};
}
