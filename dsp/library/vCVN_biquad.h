#pragma once

#include "dsp/library/CVNArray.h"

#include <cstdint>

/** The biquad cascade engines of the filter classes: up to `capacity` sections in
    transposed direct form II, coefficients b0 b1 b2 a0 a1 a2 per section (a0 = 1) and
    two state values s1 s2 per section.

    Sections handed to setSections are five doubles each, b0 b1 b2 a1 a2, already divided
    by a0; the float engines round them to float. The double engines also keep the
    cascade's block form (the kernels' biquadBlockFormDoubles per section) for the block
    recursion of Vectorized. Preparing it costs far more than a block of samples, so it is
    prepared only for sections that stayed the same through a whole call: a cascade whose
    coefficients change at every call (a swept filter) keeps the sample recursion.

    Construction, copying and assignment allocate (set-up time); everything else is
    audio-thread safe. */
namespace vCVN_biquad
{
    /** The base engine: block processing through the kernels' biquad cascade, sample
        processing in plain arithmetic. */
    template <typename T>
    class Biquad
    {
    public:
        explicit Biquad (uint32_t capacity);
        Biquad (const Biquad& other);
        Biquad& operator= (const Biquad& other);
        virtual ~Biquad() = default;

        /** Clears the state (silence). */
        virtual void reset() noexcept;

        /** Continues from other's state: this reset, then other's state values. A source
            with more active sections than this capacity leaves this cascade at rest. */
        virtual void copyStateFrom (const Biquad& other) noexcept;

        /** Writes the first 2 x active state values, or 2 x capacity zeros when no section
            is active; dst must hold 2 x capacity values. */
        virtual void getState (T* dst) const noexcept;

        /** Filters n samples in place; nothing when no section is active. */
        virtual void process (T* buffer, uint32_t n) noexcept;

        /** Uses the first count sections (count <= capacity) with the given coefficients.
            The state of the sections that stay is kept, that of dropped sections cleared. */
        virtual void setSections (uint32_t count, const double* sections) noexcept;

        /** One sample through the active sections; for coefficients that change every sample. */
        T processSample (T x) noexcept
        {
            T* c = coefficients.data();
            T* s = states.data();
            for (uint32_t i = 0; i < active; ++i, c += 6, s += 2)
            {
                const T y = c[0] * x + s[0];
                s[0] = c[1] * x + s[1] - c[4] * y;
                s[1] = c[2] * x - c[5] * y;
                x = y;
            }
            return x;
        }

        uint32_t getCapacity() const noexcept { return capacity; }
        uint32_t getActive() const noexcept { return active; }
        const T* getCoefficients() const noexcept { return coefficients.data(); }

        /** The active sections' block form (double engines; empty for float). */
        const double* getBlockForm() const noexcept { return blockForm.data(); }

    protected:
        void setSectionsBase (uint32_t count, const double* sections) noexcept;

        /** Whether this call runs the block recursion: true once the sections have stayed
            the same through one call, preparing the block form then. Call once per call. */
        bool takeBlockForm() noexcept;

        uint32_t capacity = 0;
        uint32_t active = 0;
        CVNArray<T> coefficients;
        CVNArray<T> states;
        CVNArray<double> blockForm;
        bool blockFormReady = false;
        bool sectionsChanged = true;
    };

    /** The owned state of the block IIR that Vectorized runs on. */
    template <typename T>
    struct IppIIRState;

    /** The same cascade with its block processing on the platform's biquad IIR (float), or
        on the kernels' block recursion with the delay line kept by that IIR (double). */
    template <typename T>
    class Vectorized : public Biquad<T>
    {
    public:
        explicit Vectorized (uint32_t capacity);
        Vectorized (const Vectorized& other);
        Vectorized& operator= (const Vectorized& other);
        ~Vectorized() override;

        void reset() noexcept override;
        void copyStateFrom (const Biquad<T>& other) noexcept override;
        void getState (T* dst) const noexcept override;
        void process (T* buffer, uint32_t n) noexcept override;
        void setSections (uint32_t count, const double* sections) noexcept override;

        /** Whether process would turn silence into silence and leave the cascade exactly
            as it is: a silent state and nothing left to prepare (cascades of up to eight
            sections; false for longer ones). */
        bool isAtRest() const noexcept;

    private:
        void allocateState();
        void initialiseState() noexcept;
        void pushDelayLine() noexcept;

        IppIIRState<T>* iir = nullptr;

        template <typename U>
        friend void processPair (Vectorized<U>&, U*, Vectorized<U>&, U*, uint32_t) noexcept;
    };

    /** a.process (da, n) and b.process (db, n), bit for bit, in one pass when the two run
        the same number of sections (two channels of one design): their dependency
        chains then overlap instead of running one after the other. */
    template <typename T>
    void processPair (Vectorized<T>& a, T* da, Vectorized<T>& b, T* db, uint32_t n) noexcept;

    /** filters[k]->process (data[k], n) for k = 0 .. 3, bit for bit, as two pairs. */
    template <typename T>
    void processQuad (Vectorized<T>* const* filters, T* const* data, uint32_t n) noexcept;

    /** processQuad for groups of four: filters and data hold 4 x groups entries. */
    template <typename T>
    void processQuads (Vectorized<T>* const* filters, T* const* data, unsigned groups, uint32_t n) noexcept;

    /** The base engine under its own name, for filters redesigned every sample. */
    template <typename T>
    class Scalar : public Biquad<T>
    {
    public:
        explicit Scalar (uint32_t capacity) : Biquad<T> (capacity) {}
        ~Scalar() override = default;

        /** Takes the first 2 x active state values from src: a caller that runs the sample
            recursion itself (its state in registers) hands the state back this way. */
        void setState (const T* src) noexcept
        {
            for (uint32_t i = 0; i < 2u * this->active; ++i)
                this->states[i] = src[i];
        }
    };
}
