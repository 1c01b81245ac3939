// SPDX-License-Identifier: MIT
// Linked into every program of the ThreadSanitizer build only.
//
// std::timed_mutex and std::recursive_timed_mutex wait with
// pthread_mutex_clocklock, which the ThreadSanitizer of GCC 12 does not
// intercept. A lock taken that way is invisible to it: it then reports the
// matching unlock as an unlock of an unlocked mutex, and every access made
// under that lock as a data race. Here the call goes through
// pthread_mutex_timedlock, which it does intercept, with the deadline moved
// to the real-time clock.
#include <pthread.h>
#include <time.h>

#include <cstdint>

extern "C" int pthread_mutex_clocklock(pthread_mutex_t* __restrict mutex, clockid_t clock,
                                       const struct timespec* __restrict deadline) noexcept
{
    if (clock == CLOCK_REALTIME)
        return pthread_mutex_timedlock(mutex, deadline);
    timespec now{};
    timespec realNow{};
    clock_gettime(clock, &now);
    clock_gettime(CLOCK_REALTIME, &realNow);
    int64_t left = (int64_t(deadline->tv_sec) - int64_t(now.tv_sec)) * 1000000000 +
                   (int64_t(deadline->tv_nsec) - int64_t(now.tv_nsec));
    if (left < 0)
        left = 0;
    const int64_t target = int64_t(realNow.tv_sec) * 1000000000 + realNow.tv_nsec + left;
    const timespec realDeadline{time_t(target / 1000000000), long(target % 1000000000)};
    return pthread_mutex_timedlock(mutex, &realDeadline);
}
