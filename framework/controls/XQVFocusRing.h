#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace juce
{
/** The focus-ring mix-in of every focusable widget (controls, range controls,
    the sketch host). The widget writes its ring geometry into the shared record
    in place on the message thread; the editor's XQVFocusRingParent copies it
    whole on the render thread every frame it is focused. */
class XQVFocusRing
{
public:
    /** A field the widget writes while the render thread may copy it. Relaxed
        atomics: a copy torn across fields is only ever one frame old, because
        any difference makes the next frame copy again. */
    template <typename T>
    class Field
    {
        static_assert (std::is_trivially_copyable_v<T> && sizeof (T) <= 8);

    public:
        Field (T v = {}) noexcept : value (v) {}
        Field (const Field& other) noexcept : value (other.get()) {}
        Field& operator= (const Field& other) noexcept { set (other.get()); return *this; }
        Field& operator= (T v) noexcept { set (v); return *this; }

        operator T() const noexcept { return get(); }
        T get() const noexcept { return value.load (std::memory_order_relaxed); }
        void set (T v) noexcept { value.store (v, std::memory_order_relaxed); }

    private:
        std::atomic<T> value;
    };

    /** The six matrix entries, field by field. */
    class TransformField
    {
    public:
        TransformField (const AffineTransform& t = {}) noexcept { *this = t; }
        TransformField (const TransformField& other) noexcept { *this = other.get(); }
        TransformField& operator= (const TransformField& other) noexcept { return *this = other.get(); }
        TransformField& operator= (const AffineTransform& t) noexcept;

        operator AffineTransform() const noexcept { return get(); }
        AffineTransform get() const noexcept;

    private:
        Field<float> m[6];
    };

    /** The ring of one widget. x, y, width and height are in the widget's own
        coordinates; the ring lies outset pixels outside that rectangle. */
    struct Data
    {
        Data() = default;
        explicit Data (int ownerId) : id (ownerId) {}

        /** Every field exactly, the transform as JUCE compares transforms. */
        bool operator== (const Data& other) const noexcept;
        bool operator!= (const Data& other) const noexcept { return ! (*this == other); }

        Field<int32_t> id { -1 };
        /** Red, green, blue, alpha in 0..1. */
        Field<float> colour[4] {};
        Field<float> dashLength { 4.0f };
        Field<float> gapLength { 3.0f };
        Field<float> outset { 3.0f };
        Field<bool> visible { false };
        Field<float> x {}, y {};
        Field<float> cornerRadius {};
        Field<float> width {}, height {};
        Field<float> strokeWidth { 2.0f };
        /** 0 rounded rectangle, 2 bracket around the right side, 3 lines above and
            below, anything else one line from (x, y) to (x + width, y + height). */
        Field<int32_t> style { 0 };
        TransformField transform;
    };

    /** Controls pass their parameter index, the sketch host -1. */
    explicit XQVFocusRing (int id);

    /** Message thread: the ring around the rectangle, with the ARGB colour; a ring
        of a line style sits one pixel higher so it clears the text it underlines. */
    void setFocusRing (Rectangle<float> area, float cornerRadius, uint32_t argb) noexcept;

    std::shared_ptr<Data> ringData;
};
}
