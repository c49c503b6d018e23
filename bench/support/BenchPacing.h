#pragma once

// Running blocks as a host's audio callback does, for the worst-block figures of the
// benchmarks, and the CPU time that their real-time factors divide by.

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

namespace corvane::bench
{
    /** Seconds of audio run back to back for a real-time factor: 2, or CORVANE_BENCH_SECONDS
        (longer runs for profiling). */
    inline double measuredSeconds() noexcept
    {
        const char* s = std::getenv ("CORVANE_BENCH_SECONDS");
        const double v = s != nullptr ? std::atof (s) : 0.0;
        return v > 0.0 ? v : 2.0;
    }

    /** Seconds of audio paced at real time for the worst-block figures: fallback, or
        CORVANE_BENCH_PACED_SECONDS (longer runs for profiling the paced blocks). */
    inline double pacedSeconds (double fallback) noexcept
    {
        const char* s = std::getenv ("CORVANE_BENCH_PACED_SECONDS");
        const double v = s != nullptr ? std::atof (s) : 0.0;
        return v > 0.0 ? v : fallback;
    }

    /** CPU time of the whole process (every thread) in seconds. */
    inline double processCpuSeconds() noexcept
    {
        timespec t {};
        clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
        return double (t.tv_sec) + 1e-9 * double (t.tv_nsec);
    }

    /** CPU time of the calling thread in seconds. */
    inline double threadCpuSeconds() noexcept
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return double (t.tv_sec) + 1e-9 * double (t.tv_nsec);
    }

    /** The median of a list of figures (0 for none). */
    inline double median (std::vector<double> v)
    {
        std::sort (v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    }

    /** Real-time priority and fine timer slack for the calling thread, as a host's audio
        thread has them, where the system allows it; the previous policy comes back on
        destruction. */
    class AudioThreadPriority
    {
    public:
        AudioThreadPriority() noexcept
        {
            pthread_getschedparam (pthread_self(), &oldPolicy, &oldParam);
            sched_param p {};
            p.sched_priority = std::max (1, sched_get_priority_max (SCHED_FIFO) / 2);
            granted = pthread_setschedparam (pthread_self(), SCHED_FIFO, &p) == 0;
            prctl (PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
        }

        ~AudioThreadPriority()
        {
            if (granted)
                pthread_setschedparam (pthread_self(), oldPolicy, &oldParam);
        }

        AudioThreadPriority (const AudioThreadPriority&) = delete;
        AudioThreadPriority& operator= (const AudioThreadPriority&) = delete;

        bool isGranted() const noexcept { return granted; }

    private:
        bool granted = false;
        int oldPolicy = SCHED_OTHER;
        sched_param oldParam {};
    };

    /** How long each paced block took, in seconds, and whether they ran at real-time
        priority. */
    struct PacedRun
    {
        std::vector<double> times;
        bool realTime = false;
    };

    /** Runs count blocks (block (index)), one per period seconds, at real-time priority
        where allowed. A block that ends past its successor's start moves the next start
        to its end: a host picks up at the present, not in a burst. */
    template <typename Block>
    PacedRun runPaced (double period, long count, Block&& block)
    {
        PacedRun run;
        auto& times = run.times;
        times.assign (size_t (std::max (0L, count)), 0.0);
        const AudioThreadPriority priority;
        run.realTime = priority.isGranted();
        const auto step = std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (period));
        auto deadline = std::chrono::steady_clock::now() + step;
        for (size_t b = 0; b < times.size(); ++b)
        {
            const auto t0 = std::chrono::steady_clock::now();
            block (b);
            const auto t1 = std::chrono::steady_clock::now();
            times[b] = std::chrono::duration<double> (t1 - t0).count();
            if (t1 > deadline)
                deadline = t1;
            std::this_thread::sleep_until (deadline);
            deadline += step;
        }
        return run;
    }

    /** With CORVANE_BENCH_TRACE set, lists the slowest blocks by index on stderr: a
        period in the indices points at work that recurs. */
    inline void traceSlowest (const std::vector<double>& times, size_t count = 12)
    {
        // CORVANE_BENCH_TIMES=<file>: every block's time in microseconds, one per line.
        if (const char* path = std::getenv ("CORVANE_BENCH_TIMES"))
            if (std::FILE* f = std::fopen (path, "w"))
            {
                for (double t : times)
                    std::fprintf (f, "%.2f\n", t * 1e6);
                std::fclose (f);
            }
        if (std::getenv ("CORVANE_BENCH_TRACE") == nullptr)
            return;
        std::vector<size_t> order (times.size());
        for (size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        count = std::min (count, order.size());
        std::partial_sort (order.begin(), order.begin() + long (count), order.end(), [&] (size_t a, size_t b) { return times[a] > times[b]; });
        for (size_t k = 0; k < count; ++k)
            std::fprintf (stderr, "slow block %zu: %.1f us\n", order[k], times[order[k]] * 1e6);
    }

    /** The worst, the 99.9th percentile and the mean of block times, as shares of the period.
        Unlike the worst, the percentile does not follow a single preemption of a busy machine. */
    struct PacedShares
    {
        double worst = 0.0, perMille = 0.0, mean = 0.0;
    };

    inline PacedShares sharesOf (std::vector<double> times, double period)
    {
        PacedShares s;
        if (times.empty() || period <= 0.0)
            return s;
        double total = 0.0;
        for (double t : times)
        {
            s.worst = std::max (s.worst, t);
            total += t;
        }
        const size_t at = std::min (times.size() - 1, times.size() * 999 / 1000);
        std::nth_element (times.begin(), times.begin() + long (at), times.end());
        s.perMille = times[at] / period;
        s.worst /= period;
        s.mean = total / double (times.size()) / period;
        return s;
    }
}
