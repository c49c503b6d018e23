/*
 * Implements shared ownership with a count stored inside the object. A new object starts at one,
 * and sk_sp takes over that reference instead of adding its own; copies add one, moves transfer
 * it, and destruction gives it back. The unref that drops the last reference deletes the object,
 * so counted objects must be created with new. The free functions cover null pointers and the two
 * ways of wrapping a raw pointer.
 */
#pragma once

#include <atomic>
#include <cstddef>
#include <utility>

/** Base of every shared object of the canvas layer (shaders, filters, images,
    surfaces, text blobs, typefaces). Starts with one reference, owned by the
    sk_sp that receives it. */
class SkRefCnt
{
public:
    SkRefCnt() noexcept = default;
    /* Virtual because unref deletes through the base class. */
    virtual ~SkRefCnt() = default;

    SkRefCnt (const SkRefCnt&) = delete;
    SkRefCnt& operator= (const SkRefCnt&) = delete;

    /* The acquire load pairs with the release in unref, so a caller that sees 1 also sees what
       former holders wrote before letting go. */
    bool unique() const noexcept { return refCount.load (std::memory_order_acquire) == 1; }
    /* Relaxed is enough, since the caller must already hold a reference and nothing is read on the
       strength of the new count. */
    void ref() const noexcept { refCount.fetch_add (1, std::memory_order_relaxed); }
    void unref() const noexcept
    {
        /* fetch_sub returns the old value, so 1 means this was the last reference. Release
           publishes this thread's writes and acquire gathers those of the others before the
           destructor runs. */
        if (refCount.fetch_sub (1, std::memory_order_acq_rel) == 1)
            delete this;
    }

private:
    /* Mutable so that pointers to const objects can share ownership as well. */
    mutable std::atomic<int> refCount { 1 };
};

template <typename T>
class SkNVRefCnt : public SkRefCnt
{
};

/* Returns its argument so that it can be used inside an initialiser or call. */
template <typename T>
T* SkSafeRef (T* obj) noexcept
{
    if (obj != nullptr)
        obj->ref();
    return obj;
}

template <typename T>
void SkSafeUnref (T* obj) noexcept
{
    if (obj != nullptr)
        obj->unref();
}

/** Shared pointer to an SkRefCnt: adopts the reference it is constructed with. */
template <typename T>
class sk_sp
{
public:
    using element_type = T;

    constexpr sk_sp() noexcept = default;
    constexpr sk_sp (std::nullptr_t) noexcept {}
    /* Does not raise the count. Wrapping the same raw pointer twice this way would release one
       reference twice; use sk_ref_sp for a pointer that is owned elsewhere. */
    explicit sk_sp (T* obj) noexcept : ptr (obj) {}

    /* Needed beside the template below, because a template never serves as the copy constructor. */
    sk_sp (const sk_sp& other) noexcept : ptr (SkSafeRef (other.ptr)) {}
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    sk_sp (const sk_sp<U>& other) noexcept : ptr (SkSafeRef (other.get())) {}

    /* Takes the pointer and leaves other null, so the count does not change. */
    sk_sp (sk_sp&& other) noexcept : ptr (other.release()) {}
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    sk_sp (sk_sp<U>&& other) noexcept : ptr (other.release()) {}

    ~sk_sp() { SkSafeUnref (ptr); }

    sk_sp& operator= (std::nullptr_t) noexcept { reset(); return *this; }
    /* The new reference is taken before the old one is dropped, so the object survives even when
       both pointers hold the same one. */
    sk_sp& operator= (const sk_sp& other) noexcept
    {
        if (this != &other)
            reset (SkSafeRef (other.ptr));
        return *this;
    }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    sk_sp& operator= (const sk_sp<U>& other) noexcept { reset (SkSafeRef (other.get())); return *this; }
    /* Moving onto itself keeps the object: release empties the pointer and reset puts it back. */
    sk_sp& operator= (sk_sp&& other) noexcept { reset (other.release()); return *this; }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    sk_sp& operator= (sk_sp<U>&& other) noexcept { reset (other.release()); return *this; }

    T& operator*() const noexcept { return *ptr; }
    T* operator->() const noexcept { return ptr; }
    T* get() const noexcept { return ptr; }
    explicit operator bool() const noexcept { return ptr != nullptr; }

    /* Adopts obj without adding a reference. The pointer is replaced before the old object is
       released, so a destructor that reaches this sk_sp again finds the new value. */
    void reset (T* obj = nullptr) noexcept
    {
        T* old = std::exchange (ptr, obj);
        SkSafeUnref (old);
    }

    /* Hands the reference to the caller, who must unref it or give it to another sk_sp. */
    [[nodiscard]] T* release() noexcept { return std::exchange (ptr, nullptr); }
    void swap (sk_sp& other) noexcept { std::swap (ptr, other.ptr); }

private:
    T* ptr = nullptr;
};

template <typename T, typename U>
bool operator== (const sk_sp<T>& a, const sk_sp<U>& b) noexcept { return a.get() == b.get(); }
template <typename T>
bool operator== (const sk_sp<T>& a, std::nullptr_t) noexcept { return ! a; }

/* The new object's initial reference goes straight to the result, leaving the count at one. */
template <typename T, typename... Args>
sk_sp<T> sk_make_sp (Args&&... args)
{
    return sk_sp<T> (new T (std::forward<Args> (args)...));
}

/* Adds a reference of its own, so the caller's stays valid; null gives an empty pointer. */
template <typename T>
sk_sp<T> sk_ref_sp (T* obj) noexcept
{
    return sk_sp<T> (SkSafeRef (obj));
}
