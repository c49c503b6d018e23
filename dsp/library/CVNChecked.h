#pragma once

#include <stdexcept>
#include <utility>

/** A value with a valid flag. Reading one that holds no value throws
    std::runtime_error "CVNChecked: value not valid"; test isValid() first where
    that must not happen (the audio thread). */
template <typename T>
class CVNChecked
{
public:
    CVNChecked() = default;
    CVNChecked (T v) : stored (std::move (v)), valid (true) {}

    CVNChecked& operator= (T v)
    {
        stored = std::move (v);
        valid = true;
        return *this;
    }

    bool isValid() const noexcept { return valid; }
    explicit operator bool() const noexcept { return valid; }

    const T& get() const
    {
        if (! valid)
            throw std::runtime_error ("CVNChecked: value not valid");
        return stored;
    }

    const T& operator*() const { return get(); }
    const T* operator->() const { return &get(); }

    /** The value, or fallback when none is held. */
    T getOr (T fallback) const { return valid ? stored : fallback; }

    void clear() noexcept { valid = false; }

private:
    T stored {};
    bool valid = false;
};
