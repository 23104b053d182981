#pragma once

// Counts the heap allocations and frees that the calling thread makes through any form of
// operator new and delete while a ScopedAllocationCount is alive on it. Other threads are not
// counted, so a background thread of the test run cannot make a test fail.
class ScopedAllocationCount
{
public:
    ScopedAllocationCount() noexcept;
    ~ScopedAllocationCount();

    long allocations() const noexcept;
    long frees() const noexcept;

    ScopedAllocationCount (const ScopedAllocationCount&) = delete;
    ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;

private:
    long allocationsAtStart, freesAtStart;
};
