#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

template <typename Signature, std::size_t Capacity = 32>
class CVNFixedFunction;

/** A callable held in place, in Capacity bytes: a job type that can never allocate.

    Like std::function, but a callable whose captures do not fit is refused when the code
    is compiled rather than moved to the heap, so building, moving and destroying one is
    safe on the audio thread. Move-only. Used for the jobs the audio thread hands to
    worker threads and to the message thread. */
template <typename R, typename... Args, std::size_t Capacity>
class CVNFixedFunction<R (Args...), Capacity>
{
public:
    CVNFixedFunction() noexcept = default;
    CVNFixedFunction (std::nullptr_t) noexcept {}

    template <typename F, typename = std::enable_if_t<! std::is_same_v<std::decay_t<F>, CVNFixedFunction>
                                                      && std::is_invocable_r_v<R, std::decay_t<F>&, Args...>>>
    CVNFixedFunction (F&& f) noexcept (std::is_nothrow_constructible_v<std::decay_t<F>, F&&>)
    {
        using Stored = std::decay_t<F>;
        static_assert (sizeof (Stored) <= Capacity, "CVNFixedFunction: the callable's captures do not fit in place");
        static_assert (alignof (Stored) <= alignof (std::max_align_t), "CVNFixedFunction: over-aligned callable");
        static_assert (std::is_nothrow_move_constructible_v<Stored>, "CVNFixedFunction: the callable must move without throwing");
        ::new (static_cast<void*> (storage)) Stored (std::forward<F> (f));
        ops = &opsFor<Stored>;
    }

    CVNFixedFunction (CVNFixedFunction&& other) noexcept { takeFrom (other); }

    CVNFixedFunction& operator= (CVNFixedFunction&& other) noexcept
    {
        if (this != &other)
        {
            clear();
            takeFrom (other);
        }
        return *this;
    }

    CVNFixedFunction& operator= (std::nullptr_t) noexcept
    {
        clear();
        return *this;
    }

    ~CVNFixedFunction() { clear(); }

    explicit operator bool() const noexcept { return ops != nullptr; }

    /** Calls the held callable; it must hold one. */
    R operator() (Args... args) const { return ops->call (storage, std::forward<Args> (args)...); }

    CVNFixedFunction (const CVNFixedFunction&) = delete;
    CVNFixedFunction& operator= (const CVNFixedFunction&) = delete;

private:
    struct Ops
    {
        R (*call) (void*, Args&&...);
        void (*moveTo) (void* from, void* to) noexcept;
        void (*destroy) (void*) noexcept;
    };

    template <typename Stored>
    static constexpr Ops opsFor {
        [] (void* p, Args&&... args) -> R { return (*static_cast<Stored*> (p)) (std::forward<Args> (args)...); },
        [] (void* from, void* to) noexcept
        {
            ::new (to) Stored (std::move (*static_cast<Stored*> (from)));
            static_cast<Stored*> (from)->~Stored();
        },
        [] (void* p) noexcept { static_cast<Stored*> (p)->~Stored(); }
    };

    void clear() noexcept
    {
        if (ops != nullptr)
            ops->destroy (storage);
        ops = nullptr;
    }

    void takeFrom (CVNFixedFunction& other) noexcept
    {
        if (other.ops != nullptr)
        {
            other.ops->moveTo (other.storage, storage);
            ops = other.ops;
            other.ops = nullptr;
        }
    }

    alignas (std::max_align_t) mutable unsigned char storage[Capacity];
    const Ops* ops = nullptr;
};
