// SPDX-License-Identifier: MIT
// Locks that Clang's thread-safety analysis can follow (-Wthread-safety):
// the standard library's mutexes carry no annotations, so the registries of
// the layer lock these instead, and mark what each lock guards. GCC ignores
// the attributes.
#pragma once

#include <mutex>

#if defined(__clang__)
#define NIBBLET_TSA(x) __attribute__((x))
#else
#define NIBBLET_TSA(x)
#endif

#define CAPABILITY(name) NIBBLET_TSA(capability(name))
#define SCOPED_CAPABILITY NIBBLET_TSA(scoped_lockable)
#define GUARDED_BY(lock) NIBBLET_TSA(guarded_by(lock))
#define PT_GUARDED_BY(lock) NIBBLET_TSA(pt_guarded_by(lock))
#define REQUIRES(...) NIBBLET_TSA(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) NIBBLET_TSA(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) NIBBLET_TSA(acquire_capability(__VA_ARGS__))
#define RELEASE(...) NIBBLET_TSA(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) NIBBLET_TSA(try_acquire_capability(__VA_ARGS__))
#define RETURN_CAPABILITY(lock) NIBBLET_TSA(lock_returned(lock))
#define NO_THREAD_SAFETY_ANALYSIS NIBBLET_TSA(no_thread_safety_analysis)

namespace platform {

// std::mutex with annotations. Lockable, so std::condition_variable_any
// waits on it.
template <typename Native>
class CAPABILITY("mutex") BasicGuardedMutex {
public:
    void lock() ACQUIRE() { fNative.lock(); }
    void unlock() RELEASE() { fNative.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return fNative.try_lock(); }

private:
    Native fNative;
};

using GuardedMutex = BasicGuardedMutex<std::mutex>;
// For a registry whose calls may come back into it on the same thread.
using GuardedRecursiveMutex = BasicGuardedMutex<std::recursive_mutex>;

// Holds the lock for its scope, as std::lock_guard does.
template <typename Mutex>
class SCOPED_CAPABILITY GuardedLock {
public:
    explicit GuardedLock(Mutex& mutex) ACQUIRE(mutex) : fMutex(mutex) { fMutex.lock(); }
    ~GuardedLock() RELEASE() { fMutex.unlock(); }
    GuardedLock(const GuardedLock&) = delete;
    GuardedLock& operator=(const GuardedLock&) = delete;

private:
    Mutex& fMutex;
};

template <typename Mutex>
GuardedLock(Mutex&) -> GuardedLock<Mutex>;

}  // namespace platform
