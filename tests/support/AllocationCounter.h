#pragma once

// Counts the calls a real-time thread must not make, made by the calling thread while a
// ScopedAllocationCount is alive on it: heap allocations and frees (every form of operator new
// and delete, malloc, calloc, realloc, posix_memalign, aligned_alloc, free) and waits on a lock
// (pthread mutex, rwlock, condition variable, semaphore). Other threads are not counted, so a
// background thread of the test run cannot make a test fail.
class ScopedAllocationCount
{
public:
    ScopedAllocationCount() noexcept;
    ~ScopedAllocationCount();

    long allocations() const noexcept;
    long frees() const noexcept;
    long locks() const noexcept;

    // False under ThreadSanitizer, which replaces the functions counted here; nothing is counted then.
    static bool seesEveryCall() noexcept;

    ScopedAllocationCount (const ScopedAllocationCount&) = delete;
    ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;

private:
    long allocationsAtStart, freesAtStart, locksAtStart;
};
