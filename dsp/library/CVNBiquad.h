#pragma once

#include "dsp/library/CVNArray.h"
#include "dsp/library/CVNAudioBase.h"
#include "dsp/library/CVNBiquadDesign.h"
#include "dsp/library/CVNEasingFloat.h"
#include "dsp/library/vCVN_biquad.h"

#include <memory>
#include <vector>

/** One channel of a designed biquad cascade (float or double samples; coefficients are
    always designed in double).

    A coefficient change either restarts the filter from silence with the new
    coefficients or, when built with crossfading, runs the old and the new filter side by
    side and crossfades over 150 ms (a change arriving during a fade waits for the next
    one). After reset the next change is heard at once.

    Construction allocates; setFilter, setSections, process and reset run on the audio
    thread. */
template <typename T>
class CVNBiquad : public CVNAudioBase
{
public:
    /** maxSections sections at most; the float filters use 1 section without crossfading. */
    explicit CVNBiquad (const CVNAudioBase::Config& config, unsigned maxSections = 1, bool crossfading = false);
    ~CVNBiquad() override = default;

    /** Every section becomes unity; nothing designed. */
    void clearCoefficients() noexcept;

    /** Appends count sections (divided by their a0) after those already held; sections
        beyond the capacity are dropped. */
    void setSections (const CVNBiquadSection* sections, unsigned count) noexcept;

    /** clearCoefficients, then one design (designBiquadSections at this sample rate). A design that
        needs more sections than the capacity leaves the filter passing audio. */
    void setFilter (double frequency, double gainDb, double q, double order, int type) noexcept;

    /** Appends one design's sections after those already held. A design that does not fit
        in the capacity left adds nothing and returns false. */
    bool appendDesign (double frequency, double gainDb, double q, double order, int type, bool invert) noexcept;

    /** Section index = (b0, b1, b2, a1, a2) / a0 from b = {b0, b1, b2}, a = {a0, a1, a2};
        every section of the capacity becomes active. An index beyond the capacity changes
        nothing and returns false. */
    bool setSection (unsigned index, const double* b, const double* a) noexcept;

    /** Filters n <= maxBlockSize samples in place. */
    void process (T* buffer, unsigned n) noexcept;

    /** a.process (da, n) and b.process (db, n), in one pass while neither is changing
        over to a new design. */
    static void processPair (CVNBiquad& a, T* da, CVNBiquad& b, T* db, unsigned n) noexcept;

    /** filters[k]->process (data[k], n) for k = 0 .. 3, as two pairs. */
    static void processQuad (CVNBiquad* const* filters, T* const* data, unsigned n) noexcept;

    /** processQuad for groups of four filters: filters and data hold 4 x groups entries. */
    static void processQuads (CVNBiquad* const* filters, T* const* data, unsigned groups, unsigned n) noexcept;

    void reset() noexcept override;

    /** Only for filters built with crossfading: a full fade takes ms (0: changes switch at once). */
    void setRampTime (double ms) noexcept;

    unsigned getCapacity() const noexcept { return capacity; }
    unsigned getDesignedCount() const noexcept { return designedCount; }
    const double* getCoefficients() const noexcept { return coefficients.data(); }
    bool isCrossfading() const noexcept { return crossfading; }
    bool isFading() const noexcept { return crossfadeRamp != nullptr && crossfadeRamp->isRamping(); }
    /** Whether process over n samples of silence would write silence and change nothing
        (no design to load, no fade, a silent state): an owner may skip it then. */
    bool isIdle (unsigned n) const noexcept
    {
        return isSteady() && (! crossfading || crossfadeRamp->isIdleFor (n)) && currentCascade.isAtRest();
    }
    CVNEasingFloat<T>* getCrossfadeRamp() noexcept { return crossfadeRamp.get(); }

    /** Takes over another filter's designed coefficients (same capacity or less). */
    void copyCoefficientsFrom (const CVNBiquad& other) noexcept;

private:
    bool isSteady() const noexcept;

    unsigned capacity;
    bool crossfading;
    unsigned designedCount = 0;
    CVNArray<double> coefficients;
    CVNArray<T> scratch;
    std::vector<CVNBiquadSection> sections;
    vCVN_biquad::Vectorized<T> currentCascade;
    vCVN_biquad::Vectorized<T> nextCascade;
    std::unique_ptr<CVNEasingFloat<T>> crossfadeRamp;
    bool dirty = true;
};
