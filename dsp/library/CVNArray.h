#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <utility>

/** Storage aligned to the kernel set's alignment (simdDispatcher->getAlignment() at the
    moment of allocation, 16, 32 or 64 bytes). Throws std::bad_alloc when it cannot be had. */
void* cvnAlignedAllocate (std::size_t bytes);
void cvnAlignedFree (void* p) noexcept;

/** Fills count elements with v through the kernels (float, double) or memset (bytes). */
void cvnArrayFill (float* p, uint32_t count, float v) noexcept;
void cvnArrayFill (double* p, uint32_t count, double v) noexcept;
void cvnArrayFill (uint8_t* p, uint32_t count, uint8_t v) noexcept;

/** A sample array of the DSP library: owns aligned storage of `size` elements, so the
    kernels take their aligned paths. Instantiated for float, double and uint8_t.

    Sized at set-up (constructor, resize, assignment may allocate); element access,
    fill and the kernels are audio-thread safe. Copying copies the elements. */
template <typename T>
class CVNArray
{
    static_assert (std::is_same_v<T, float> || std::is_same_v<T, double> || std::is_same_v<T, uint8_t>,
                   "CVNArray holds float, double or byte elements");

public:
    CVNArray() noexcept = default;

    /** n elements, all zero; n = 0 holds no storage. */
    explicit CVNArray (uint32_t n)
    {
        allocate (n);
        if (elements != nullptr)
            std::memset (elements, 0, bytesFor (n));
    }

    CVNArray (const CVNArray& other)
    {
        allocate (other.count);
        copyFrom (other);
    }

    CVNArray (CVNArray&& other) noexcept
        : count (std::exchange (other.count, 0u)), elements (std::exchange (other.elements, nullptr)) {}

    ~CVNArray() { free(); }

    /** Copies the elements; reallocates only when the sizes differ. */
    CVNArray& operator= (const CVNArray& other)
    {
        if (this == &other)
            return *this;

        if (count != other.count)
        {
            count = 0;
            if (resize (other.count) != 0)
                return *this;
        }
        copyFrom (other);
        return *this;
    }

    CVNArray& operator= (CVNArray&& other) noexcept
    {
        if (this != &other)
        {
            free();
            count = std::exchange (other.count, 0u);
            elements = std::exchange (other.elements, nullptr);
        }
        return *this;
    }

    /** Replaces the storage with n elements whose previous contents are gone (they
        start at zero). Returns 1 when n is 0 (the array is left empty), else 0. */
    int resize (uint32_t n)
    {
        free();
        count = 0;
        if (n == 0)
            return 1;

        allocate (n);
        std::memset (elements, 0, bytesFor (n));
        return 0;
    }

    /** Every element becomes v. */
    void fill (T v) noexcept
    {
        if (elements != nullptr)
            cvnArrayFill (elements, count, v);
    }

    /** Releases the storage; data() becomes null, size() is kept (destructors only). */
    void free() noexcept
    {
        cvnAlignedFree (elements);
        elements = nullptr;
    }

    /** Checked access: throws std::out_of_range for i >= size(). */
    T& at (uint32_t i)
    {
        if (i >= count || elements == nullptr)
            throw std::out_of_range ("CVNArray::at() : index is out of range");
        return elements[i];
    }

    const T& at (uint32_t i) const { return const_cast<CVNArray&> (*this).at (i); }

    T& operator[] (uint32_t i) noexcept { return elements[i]; }
    const T& operator[] (uint32_t i) const noexcept { return elements[i]; }

    T* data() noexcept { return elements; }
    const T* data() const noexcept { return elements; }
    uint32_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }

    T* begin() noexcept { return elements; }
    T* end() noexcept { return elements + (elements != nullptr ? count : 0u); }
    const T* begin() const noexcept { return elements; }
    const T* end() const noexcept { return elements + (elements != nullptr ? count : 0u); }

private:
    static std::size_t bytesFor (uint32_t n) noexcept { return std::size_t (n) * sizeof (T); }

    void allocate (uint32_t n)
    {
        if (n == 0)
            return;
        elements = static_cast<T*> (cvnAlignedAllocate (bytesFor (n)));
        count = n;
    }

    void copyFrom (const CVNArray& other) noexcept
    {
        if (elements != nullptr && other.elements != nullptr)
            std::memcpy (elements, other.elements, bytesFor (count));
    }

    uint32_t count = 0;
    T* elements = nullptr;
};
