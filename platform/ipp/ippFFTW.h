#pragma once

#include <mutex>

namespace corvane::ipp
{
    /** The one process-wide lock around FFTW plan creation (FFTW's planner is not
        thread-safe). Anything in the process that creates or destroys FFTW plans
        directly must hold it. */
    std::mutex& fftwPlannerMutex() noexcept;
}
