/*
 * Filters blocks of samples through a chain of second-order sections, in float and in double. The
 * base class holds the coefficients, two state values per section and the flags that choose
 * between the sample recursion and the block recursion. Vectorized adds an IPP state whose delay
 * line is the real filter memory between calls, so its states array is only a working copy: pull
 * it before use and push it back after a change. Float blocks run inside IPP, while double blocks
 * pull the delay line, run a dispatcher kernel and push the result back. New sections enter
 * through setSections, which rebuilds the IPP state. The pair and quad functions run several
 * cascades with the same results as separate process calls.
 */
#include "dsp/library/vCVN_biquad.h"

#include "dsp/kernels/CVNSIMDDispatcher.h"
#include "platform/ipp/ippCore.h"
#include "platform/ipp/ippIIR.h"

#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

namespace vCVN_biquad
{
    namespace
    {
        // Writes only b0 and a0 of each section, so a section passes its input through as long as
        // the array's other values start at zero. A capacity of 2 gives 12 values with ones at 0,
        // 3, 6 and 9.
        template <typename T>
        CVNArray<T> unityCoefficients (uint32_t capacity)
        {
            CVNArray<T> c (6u * capacity);
            for (uint32_t i = 0; i < capacity; ++i)
            {
                c[6 * i] = T (1);
                c[6 * i + 3] = T (1);
            }
            return c;
        }

        // The two overloads let the templated process pick its kernel from the sample type.
        void runCascade (float* data, uint32_t n, const float* c, float* s, uint32_t sections) noexcept
        {
            simdDispatcher->biquadCascadeFloat (data, n, c, s, sections);
        }

        void runCascade (double* data, uint32_t n, const double* c, double* s, uint32_t sections) noexcept
        {
            simdDispatcher->biquadCascadeDouble (data, n, c, s, sections);
        }

        // Float gets a size of zero because takeBlockForm never prepares a block form for it.
        // Double gets room for the full capacity up front, so a later change of sections needs no
        // new array.
        template <typename T>
        uint32_t blockFormSize (uint32_t capacity) noexcept
        {
            return std::is_same_v<T, double> ? biquadBlockFormDoubles * capacity : 0u;
        }
    }

    //==============================================================================
    template <typename T>
    Biquad<T>::Biquad (uint32_t capacity_)
        : capacity (capacity_), coefficients (unityCoefficients<T> (capacity_)), states (2u * capacity_),
          blockForm (blockFormSize<T> (capacity_))
    {
    }

    // The block form and both flags are copied too, so the copy picks the same recursion as the
    // source at its next call.
    template <typename T>
    Biquad<T>::Biquad (const Biquad& other)
        : capacity (other.capacity), active (other.active), coefficients (other.coefficients), states (2u * other.capacity),
          blockForm (other.blockForm), blockFormReady (other.blockFormReady), sectionsChanged (other.sectionsChanged)
    {
        // Goes through the virtual getState because a Vectorized source keeps its running memory
        // in IPP, and its states array may be out of date.
        if (active > 0)
            other.getState (states.data());
    }

    template <typename T>
    Biquad<T>& Biquad<T>::operator= (const Biquad& other)
    {
        // Without this exit, self-assignment would zero the states below before reading them back.
        if (this == &other)
            return *this;

        if (capacity != other.capacity)
        {
            capacity = other.capacity;
            states = CVNArray<T> (2u * capacity);
        }
        active = other.active;
        coefficients = other.coefficients;
        blockForm = other.blockForm;
        blockFormReady = other.blockFormReady;
        sectionsChanged = other.sectionsChanged;
        // getState writes only the first 2 x active values, so the rest must be cleared here or
        // old memory would stay behind the active sections.
        states.fill (T (0));
        if (active > 0)
            other.getState (states.data());
        return *this;
    }

    // Coefficients and the number of active sections stay as they are; only the memory and the
    // choice of recursion start over.
    template <typename T>
    void Biquad<T>::reset() noexcept
    {
        states.fill (T (0));
        // From here on exactly as a fresh cascade with these sections: the same recursion
        // call by call, so output after a reset does not depend on history.
        blockFormReady = false;
        // Makes the next takeBlockForm return false once, so a double Vectorized prepares its
        // block form again only at the second call after a reset.
        sectionsChanged = true;
    }

    // Only the memory is taken over, not the coefficients or the section count of the source.
    template <typename T>
    void Biquad<T>::copyStateFrom (const Biquad& other) noexcept
    {
        // The qualified name keeps an override from running here; Vectorized pushes its delay line
        // once, after the new values are in place.
        Biquad<T>::reset();
        // The limit is the capacity because getState writes 2 x other.active values: three source
        // sections write six values, which fit a capacity of 4 but not of 2.
        if (other.active > 0 && other.active <= capacity)
            other.getState (states.data());
    }

    template <typename T>
    void Biquad<T>::getState (T* dst) const noexcept
    {
        if (active == 0)
            std::memset (dst, 0, sizeof (T) * 2u * capacity);
        else
            std::memcpy (dst, states.data(), sizeof (T) * 2u * active);
    }

    // The base uses the sample recursion for both types, and the block form plays no part here.
    template <typename T>
    void Biquad<T>::process (T* buffer, uint32_t n) noexcept
    {
        if (active > 0 && n > 0)
            runCascade (buffer, n, coefficients.data(), states.data(), active);
    }

    // Counts above the capacity are cut to it, and the surplus sections are ignored. The flags are
    // touched only if the count or a stored coefficient really changes, so handing over the same
    // design before every block does not hold back the block form.
    template <typename T>
    void Biquad<T>::setSectionsBase (uint32_t count, const double* sections) noexcept
    {
        if (count > capacity)
            count = capacity;

        bool changed = count != active;
        if (count != active)
        {
            active = count;
            // Clears everything behind the new count: going from 4 sections to 2 with a capacity
            // of 4 zeroes values 4 to 7, and the first two sections keep theirs.
            if (count < capacity)
                std::memset (states.data() + 2u * count, 0, sizeof (T) * 2u * (capacity - count));
        }

        for (uint32_t i = 0; i < active; ++i)
        {
            T* c = coefficients.data() + 6u * i;
            const double* s = sections + 5u * i;
            // Turns five input values into the stored six by inserting a0 = 1, so a1 and a2 move
            // from places 3 and 4 to 4 and 5.
            const T next[6] = { T (s[0]), T (s[1]), T (s[2]), T (1), T (s[3]), T (s[4]) };
            // Compares bits after rounding to T. Two doubles that round to the same float count as
            // unchanged, while 0.0 and -0.0 count as a change.
            changed = changed || std::memcmp (c, next, sizeof next) != 0;
            std::memcpy (c, next, sizeof next);
        }
        if (changed)
        {
            // The stored block form belongs to the old coefficients, so it must not be used again
            // until takeBlockForm has rebuilt it.
            blockFormReady = false;
            sectionsChanged = true;
        }
    }

    // Works as a small state machine. After a change, the first call clears sectionsChanged and
    // returns false, the second prepares the form and returns true, and later calls return true at
    // once. Asking twice within one block would count as two calls and switch too early.
    template <typename T>
    bool Biquad<T>::takeBlockForm() noexcept
    {
        if constexpr (std::is_same_v<T, double>)
        {
            if (blockFormReady)
                return true;
            if (sectionsChanged)
            {
                sectionsChanged = false;
                return false;
            }
            prepareBiquadBlockForm (coefficients.data(), active, blockForm.data());
            blockFormReady = true;
            return true;
        }
        else
            return false;
    }

    // The base has no second copy of its memory to keep in step, so the shared part is enough.
    template <typename T>
    void Biquad<T>::setSections (uint32_t count, const double* sections) noexcept
    {
        setSectionsBase (count, sections);
    }

    //==============================================================================
    template <typename T>
    struct IppIIRState
    {
        using State = std::conditional_t<std::is_same_v<T, float>, IppsIIRState_32f, IppsIIRState_64f>;
        // Stays null until sections have been set; the users of the delay line test it first. It
        // is set up inside buffer and is not freed on its own.
        State* state = nullptr;
        // Owned memory from ippsMalloc_8u, which must go back through ippsFree.
        Ipp8u* buffer = nullptr;
        // The section count the buffer was sized for; assignment compares it to decide whether the
        // buffer can be reused.
        uint32_t capacity = 0;
    };

    namespace
    {
        // The pointer argument is never read and only selects the overload for the sample type. A
        // failed query returns 0, which allocateState treats as a failed allocation.
        int iirStateSize (float*, int sections) noexcept
        {
            int size = 0;
            return ippsIIRGetStateSize_BiQuad_32f (sections, &size) == ippStsNoErr ? size : 0;
        }

        int iirStateSize (double*, int sections) noexcept
        {
            int size = 0;
            return ippsIIRGetStateSize_BiQuad_64f (sections, &size) == ippStsNoErr ? size : 0;
        }

        // The taps are six per section in the order b0 b1 b2 a0 a1 a2, which is how the base
        // stores them, so they go in without rearranging.
        void iirInit (IppsIIRState_32f** s, const float* taps, int n, const float* delay, Ipp8u* buffer) noexcept
        {
            ippsIIRInit_BiQuad_32f (s, taps, n, delay, buffer);
        }

        void iirInit (IppsIIRState_64f** s, const double* taps, int n, const double* delay, Ipp8u* buffer) noexcept
        {
            ippsIIRInit_BiQuad_64f (s, taps, n, delay, buffer);
        }

        // There is no double counterpart because double blocks run on the dispatcher's kernels.
        void iirRun (IppsIIRState_32f* s, float* data, int n) noexcept { ippsIIR_32f_I (data, n, s); }
        void iirGet (const IppsIIRState_32f* s, float* d) noexcept { ippsIIRGetDlyLine_32f (s, d); }
        void iirGet (const IppsIIRState_64f* s, double* d) noexcept { ippsIIRGetDlyLine_64f (s, d); }
        void iirSet (IppsIIRState_32f* s, const float* d) noexcept { ippsIIRSetDlyLine_32f (s, d); }
        void iirSet (IppsIIRState_64f* s, const double* d) noexcept { ippsIIRSetDlyLine_64f (s, d); }
    }

    template <typename T>
    Vectorized<T>::Vectorized (uint32_t capacity_) : Biquad<T> (capacity_)
    {
        // Only memory is reserved here. No section is active yet, so the IPP state stays null
        // until setSections.
        allocateState();
    }

    // The IPP holder is never shared. The base copy has already brought the source's delay line
    // into states, and the new IPP state is seeded from there.
    template <typename T>
    Vectorized<T>::Vectorized (const Vectorized& other) : Biquad<T> (other)
    {
        allocateState();
        initialiseState();
    }

    template <typename T>
    Vectorized<T>& Vectorized<T>::operator= (const Vectorized& other)
    {
        if (this == &other)
            return *this;

        // Must come first, since it sets the capacity compared below and fills the states that
        // initialiseState reads.
        Biquad<T>::operator= (other);
        if (iir == nullptr || iir->capacity != this->capacity)
        {
            if (iir != nullptr)
            {
                ippsFree (iir->buffer);
                delete iir;
                // allocateState can throw, and the destructor must then find null instead of a
                // pointer that was already freed.
                iir = nullptr;
            }
            allocateState();
        }
        // If the source has no active section, initialiseState does nothing, and the state of the
        // old sections must not remain in use.
        iir->state = nullptr;
        initialiseState();
        return *this;
    }

    template <typename T>
    Vectorized<T>::~Vectorized()
    {
        if (iir != nullptr)
            ippsFree (iir->buffer);
        delete iir;
    }

    // The member is set only after everything has succeeded, so a throw leaves no half-built
    // holder behind. A capacity of zero gets a holder without a buffer, which initialiseState then
    // skips.
    template <typename T>
    void Vectorized<T>::allocateState()
    {
        auto holder = new IppIIRState<T>;
        holder->capacity = this->capacity;
        if (this->capacity > 0)
        {
            const int size = iirStateSize (static_cast<T*> (nullptr), int (this->capacity));
            holder->buffer = size > 0 ? ippsMalloc_8u (size) : nullptr;
            if (holder->buffer == nullptr)
            {
                delete holder;
                throw std::bad_alloc();
            }
        }
        iir = holder;
    }

    // Rebuilds the IPP state in the existing buffer from the current coefficients and states. The
    // buffer was sized for the capacity and active never exceeds it, so no allocation is needed.
    template <typename T>
    void Vectorized<T>::initialiseState() noexcept
    {
        if (this->active > 0 && iir != nullptr && iir->buffer != nullptr)
            iirInit (&iir->state, this->coefficients.data(), int (this->active), this->states.data(), iir->buffer);
    }

    template <typename T>
    void Vectorized<T>::pushDelayLine() noexcept
    {
        if (iir != nullptr && iir->state != nullptr)
            iirSet (iir->state, this->states.data());
    }

    template <typename T>
    void Vectorized<T>::reset() noexcept
    {
        Biquad<T>::reset();
        pushDelayLine();
    }

    template <typename T>
    void Vectorized<T>::copyStateFrom (const Biquad<T>& other) noexcept
    {
        Biquad<T>::copyStateFrom (other);
        pushDelayLine();
    }

    // The test for no active section comes first because an IPP state from earlier sections may
    // still be present.
    template <typename T>
    void Vectorized<T>::getState (T* dst) const noexcept
    {
        if (this->active == 0)
            std::memset (dst, 0, sizeof (T) * 2u * this->capacity);
        else if (iir != nullptr && iir->state != nullptr)
            iirGet (iir->state, dst);
        else
            Biquad<T>::getState (dst);
    }

    template <typename T>
    void Vectorized<T>::process (T* buffer, uint32_t n) noexcept
    {
        if (this->active > 0 && n > 0 && iir != nullptr && iir->state != nullptr)
        {
            if constexpr (std::is_same_v<T, double>)
            {
                // The recursion on the delay line brought through the states.
                iirGet (iir->state, this->states.data());
                // Both kernels work on the same states array, so the change of recursion between
                // two calls needs no conversion of the memory.
                if (this->takeBlockForm())
                    simdDispatcher->biquadCascadeBlockDouble (buffer, n, this->blockForm.data(), this->states.data(), this->active);
                else
                    simdDispatcher->biquadCascadeDouble (buffer, n, this->coefficients.data(), this->states.data(), this->active);
                // Without this, the next call, getState and copies would still see the memory from
                // before the block.
                iirSet (iir->state, this->states.data());
            }
            else
                iirRun (iir->state, buffer, int (n));
        }
    }

    template <typename T>
    bool Vectorized<T>::isAtRest() const noexcept
    {
        if (this->active == 0)
            return true;
        // The double recursion still switches to its block form within its next calls.
        if (std::is_same_v<T, double> && ! this->blockFormReady)
            return false;
        // Sixteen values cover eight sections; nine would need 18, so longer cascades report false
        // without being looked at.
        T line[16];
        if (2u * this->active > std::size (line))
            return false;
        getState (line);
        // A negative zero counts as silent, while a NaN compares unequal to zero and gives false.
        for (uint32_t i = 0; i < 2u * this->active; ++i)
            if (line[i] != T (0))
                return false;
        return true;
    }

    // With no section active the delay line is not pulled, since a leftover IPP state could bring
    // back the memory of sections dropped earlier.
    template <typename T>
    void Vectorized<T>::setSections (uint32_t count, const double* sections) noexcept
    {
        // Bring the running delay line into the states first, so the sections that stay
        // keep their memory and the base clears only those that are dropped.
        if (this->active > 0 && iir != nullptr && iir->state != nullptr)
            iirGet (iir->state, this->states.data());

        this->setSectionsBase (count, sections);
        // IPP has to be set up again for the new coefficients and count, seeded with the memory
        // that was kept.
        initialiseState();
    }

    // Float, an empty block, an idle cascade or unequal section counts all end in the two plain
    // process calls at the bottom.
    template <typename T>
    void processPair (Vectorized<T>& a, T* da, Vectorized<T>& b, T* db, uint32_t n) noexcept
    {
        const auto running = [] (const Vectorized<T>& f) { return f.active > 0 && f.iir != nullptr && f.iir->state != nullptr; };
        if constexpr (std::is_same_v<T, double>)
        {
            // The empty block is ruled out before takeBlockForm, as in process, so it does not
            // count as a call with unchanged sections.
            if (n > 0 && running (a) && running (b) && a.active == b.active)
            {
                // Each channel exactly as its process runs it, the two chains in one pass
                // when both take the same recursion.
                const bool blockA = a.takeBlockForm(), blockB = b.takeBlockForm();
                iirGet (a.iir->state, a.states.data());
                iirGet (b.iir->state, b.states.data());
                if (blockA && blockB)
                    simdDispatcher->biquadCascadePairBlockDouble (da, db, n, a.blockForm.data(), b.blockForm.data(), a.states.data(),
                                                                  b.states.data(), a.active);
                else if (! blockA && ! blockB)
                    simdDispatcher->biquadCascadePairDouble (da, db, n, a.coefficients.data(), b.coefficients.data(), a.states.data(),
                                                             b.states.data(), a.active);
                else
                {
                    // Reached when only one cascade has a usable block form, for instance just
                    // after a has new sections and b has not. Each then runs its own recursion,
                    // and with no further change both share a pass at the next call.
                    const auto run = [n] (Vectorized<T>& f, T* d, bool block)
                    {
                        if (block)
                            simdDispatcher->biquadCascadeBlockDouble (d, n, f.blockForm.data(), f.states.data(), f.active);
                        else
                            simdDispatcher->biquadCascadeDouble (d, n, f.coefficients.data(), f.states.data(), f.active);
                    };
                    run (a, da, blockA);
                    run (b, db, blockB);
                }
                iirSet (a.iir->state, a.states.data());
                iirSet (b.iir->state, b.states.data());
                return;
            }
        }
        a.process (da, n);
        b.process (db, n);
    }

    // Neighbouring entries form the pairs, so two groups run (0,1), (2,3), (4,5) and (6,7).
    // Cascades with equal section counts should sit next to each other to gain from the shared
    // pass.
    template <typename T>
    void processQuads (Vectorized<T>* const* f, T* const* data, unsigned groups, uint32_t n) noexcept
    {
        // Each cascade computes exactly what its own process computes (the block recursion
        // for double), so every grouping gives the same samples; a pair's two chains
        // already keep the recursion at the arithmetic's throughput.
        for (unsigned g = 0; g < groups; ++g)
        {
            processPair (*f[4 * g], data[4 * g], *f[4 * g + 1], data[4 * g + 1], n);
            processPair (*f[4 * g + 2], data[4 * g + 2], *f[4 * g + 3], data[4 * g + 3], n);
        }
    }

    template <typename T>
    void processQuad (Vectorized<T>* const* f, T* const* data, uint32_t n) noexcept
    {
        processQuads (f, data, 1, n);
    }

    // The template bodies live in this source file, so a sample type used elsewhere needs its
    // instantiation here or it will not link.
    template void processQuads<float> (Vectorized<float>* const*, float* const*, unsigned, uint32_t) noexcept;
    template void processQuads<double> (Vectorized<double>* const*, double* const*, unsigned, uint32_t) noexcept;
    template void processQuad<float> (Vectorized<float>* const*, float* const*, uint32_t) noexcept;
    template void processQuad<double> (Vectorized<double>* const*, double* const*, uint32_t) noexcept;

    template void processPair<float> (Vectorized<float>&, float*, Vectorized<float>&, float*, uint32_t) noexcept;
    template void processPair<double> (Vectorized<double>&, double*, Vectorized<double>&, double*, uint32_t) noexcept;

    template class Biquad<float>;
    template class Biquad<double>;
    template class Vectorized<float>;
    template class Vectorized<double>;
    template class Scalar<double>;
}
