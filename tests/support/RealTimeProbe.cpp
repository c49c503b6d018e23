// The counting definitions of the malloc family and of the blocking thread calls.
//
// A definition in the program itself precedes the C library's for every module of the
// process, the plug-ins it loads included (their calls bind to the first definition in
// the global scope; tests/CMakeLists.txt exports these names from every test program).
// Each forwards to the C library: the allocator through glibc's __libc_* entry points,
// the thread calls through the next definition after this program's.

#include "support/RealTimeProbe.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  #define CORVANE_PROBE_OPERATOR_NEW_ONLY 1
#else
  #define CORVANE_PROBE_OPERATOR_NEW_ONLY 0
#endif

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <new>

#if ! CORVANE_PROBE_OPERATOR_NEW_ONLY
  #include <dlfcn.h>
  #include <linux/futex.h>
  #include <pthread.h>
  #include <semaphore.h>
  #include <sys/syscall.h>
  #include <time.h>
#endif

namespace
{
enum Counter { allocation, release, lock, tryLock, wait, join, numCounters };

// Plain zero-initialised TLS: reachable from inside malloc without any set-up of its own.
thread_local int probeDepth = 0;
thread_local long counters[numCounters] = {};

inline void note (Counter c) noexcept
{
    if (probeDepth > 0)
        ++counters[c];
}
} // namespace

namespace corvane::test
{

std::ostream& operator<< (std::ostream& os, const RealTimeCounts& c)
{
    return os << "{ allocations " << c.allocations << ", frees " << c.frees << ", locks " << c.locks
              << ", try-locks " << c.tryLocks << ", waits " << c.waits << ", joins " << c.joins << " }";
}

static RealTimeCounts currentCounts() noexcept
{
    return { counters[allocation], counters[release], counters[lock], counters[tryLock], counters[wait], counters[join] };
}

RealTimeProbe::RealTimeProbe() noexcept
    : start (currentCounts())
{
    ++probeDepth;
}

RealTimeProbe::~RealTimeProbe()
{
    --probeDepth;
}

RealTimeCounts RealTimeProbe::counts() const noexcept
{
    return currentCounts() - start;
}

bool RealTimeProbe::coversMallocFamily() noexcept { return ! CORVANE_PROBE_OPERATOR_NEW_ONLY; }
bool RealTimeProbe::countsWaits() noexcept { return ! CORVANE_PROBE_OPERATOR_NEW_ONLY; }

} // namespace corvane::test

#if CORVANE_PROBE_OPERATOR_NEW_ONLY

// The sanitizers keep the allocator to themselves; operator new may still be replaced.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new (std::size_t size)
{
    note (allocation);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete (void* p) noexcept
{
    if (p != nullptr)
        note (release);
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    if (p != nullptr)
        note (release);
    std::free (p);
}
// The library's temporary buffers (stable_sort's) take the non-throwing form and give it
// back through the ones above: left to the sanitizer, it would not come from malloc.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    note (allocation);
    return std::malloc (size == 0 ? 1 : size);
}
void operator delete (void* p, const std::nothrow_t&) noexcept
{
    if (p != nullptr)
        note (release);
    std::free (p);
}

#else

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void __libc_free (void*);
void* __libc_memalign (size_t, size_t);
void* __libc_valloc (size_t);
void* __libc_pvalloc (size_t);
}

namespace
{
bool isPowerOfTwo (size_t x) noexcept { return x != 0 && (x & (x - 1)) == 0; }

/** The C library's definition of a thread call, found once (a benign race: every
    thread finds the same address). No function-local static: its guard may lock. */
template <typename F>
F next (std::atomic<void*>& cache, const char* name) noexcept
{
    auto* f = cache.load (std::memory_order_acquire);
    if (f == nullptr)
    {
        f = dlsym (RTLD_NEXT, name);
        if (f == nullptr)
            std::abort();
        cache.store (f, std::memory_order_release);
    }
    return reinterpret_cast<F> (f);
}

#define CORVANE_NEXT(name) next<decltype (&::name)> (name##Next, #name)

std::atomic<void*> pthread_mutex_lockNext, pthread_mutex_timedlockNext, pthread_mutex_clocklockNext, pthread_mutex_trylockNext,
    pthread_rwlock_rdlockNext, pthread_rwlock_wrlockNext, pthread_rwlock_timedrdlockNext, pthread_rwlock_timedwrlockNext,
    pthread_spin_lockNext, pthread_cond_waitNext, pthread_cond_timedwaitNext, pthread_cond_clockwaitNext,
    sem_waitNext, sem_timedwaitNext, sem_clockwaitNext, sem_trywaitNext,
    pthread_joinNext, pthread_timedjoin_npNext, pthread_clockjoin_npNext, syscallNext;
} // namespace

extern "C"
{
void* malloc (size_t size)
{
    note (allocation);
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    note (allocation);
    return __libc_calloc (count, size);
}

void* realloc (void* p, size_t size)
{
    note (allocation);
    return __libc_realloc (p, size);
}

void* reallocarray (void* p, size_t count, size_t size)
{
    size_t total = 0;
    if (__builtin_mul_overflow (count, size, &total))
    {
        errno = ENOMEM;
        return nullptr;
    }
    note (allocation);
    return __libc_realloc (p, total);
}

void free (void* p)
{
    if (p != nullptr)
        note (release);
    __libc_free (p);
}

int posix_memalign (void** out, size_t alignment, size_t size)
{
    note (allocation);
    if (alignment % sizeof (void*) != 0 || ! isPowerOfTwo (alignment))
        return EINVAL;
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}

void* aligned_alloc (size_t alignment, size_t size)
{
    note (allocation);
    if (! isPowerOfTwo (alignment))
    {
        errno = EINVAL;
        return nullptr;
    }
    return __libc_memalign (alignment, size);
}

void* memalign (size_t alignment, size_t size)
{
    note (allocation);
    return __libc_memalign (alignment, size);
}

void* valloc (size_t size)
{
    note (allocation);
    return __libc_valloc (size);
}

void* pvalloc (size_t size)
{
    note (allocation);
    return __libc_pvalloc (size);
}

int pthread_mutex_lock (pthread_mutex_t* m)
{
    note (lock);
    return CORVANE_NEXT (pthread_mutex_lock) (m);
}

int pthread_mutex_timedlock (pthread_mutex_t* m, const struct timespec* t)
{
    note (lock);
    return CORVANE_NEXT (pthread_mutex_timedlock) (m, t);
}

int pthread_mutex_clocklock (pthread_mutex_t* m, clockid_t c, const struct timespec* t)
{
    note (lock);
    return CORVANE_NEXT (pthread_mutex_clocklock) (m, c, t);
}

int pthread_mutex_trylock (pthread_mutex_t* m)
{
    note (tryLock);
    return CORVANE_NEXT (pthread_mutex_trylock) (m);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    note (lock);
    return CORVANE_NEXT (pthread_rwlock_rdlock) (l);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    note (lock);
    return CORVANE_NEXT (pthread_rwlock_wrlock) (l);
}

int pthread_rwlock_timedrdlock (pthread_rwlock_t* l, const struct timespec* t)
{
    note (lock);
    return CORVANE_NEXT (pthread_rwlock_timedrdlock) (l, t);
}

int pthread_rwlock_timedwrlock (pthread_rwlock_t* l, const struct timespec* t)
{
    note (lock);
    return CORVANE_NEXT (pthread_rwlock_timedwrlock) (l, t);
}

int pthread_spin_lock (pthread_spinlock_t* l)
{
    note (lock);
    return CORVANE_NEXT (pthread_spin_lock) (l);
}

int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
{
    note (wait);
    return CORVANE_NEXT (pthread_cond_wait) (c, m);
}

int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
{
    note (wait);
    return CORVANE_NEXT (pthread_cond_timedwait) (c, m, t);
}

int pthread_cond_clockwait (pthread_cond_t* c, pthread_mutex_t* m, clockid_t clock, const struct timespec* t)
{
    note (wait);
    return CORVANE_NEXT (pthread_cond_clockwait) (c, m, clock, t);
}

int sem_wait (sem_t* s)
{
    note (wait);
    return CORVANE_NEXT (sem_wait) (s);
}

int sem_timedwait (sem_t* s, const struct timespec* t)
{
    note (wait);
    return CORVANE_NEXT (sem_timedwait) (s, t);
}

int sem_clockwait (sem_t* s, clockid_t c, const struct timespec* t)
{
    note (wait);
    return CORVANE_NEXT (sem_clockwait) (s, c, t);
}

int sem_trywait (sem_t* s)
{
    note (tryLock);
    return CORVANE_NEXT (sem_trywait) (s);
}

int pthread_join (pthread_t t, void** result)
{
    note (join);
    return CORVANE_NEXT (pthread_join) (t, result);
}

int pthread_timedjoin_np (pthread_t t, void** result, const struct timespec* limit)
{
    note (join);
    return CORVANE_NEXT (pthread_timedjoin_np) (t, result, limit);
}

int pthread_clockjoin_np (pthread_t t, void** result, clockid_t c, const struct timespec* limit)
{
    note (join);
    return CORVANE_NEXT (pthread_clockjoin_np) (t, result, c, limit);
}

// std::atomic::wait and the standard semaphores wait on a futex through syscall().
long syscall (long number, ...)
{
    va_list args;
    va_start (args, number);
    long a[6];
    for (auto& x : a)
        x = va_arg (args, long);
    va_end (args);

    if (number == SYS_futex)
    {
        const auto op = static_cast<int> (a[1]) & FUTEX_CMD_MASK;
        if (op == FUTEX_WAIT || op == FUTEX_WAIT_BITSET || op == FUTEX_LOCK_PI || op == FUTEX_WAIT_REQUEUE_PI)
            note (wait);
    }
    return CORVANE_NEXT (syscall) (number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
} // extern "C"

#endif
