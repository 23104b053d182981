#include "AllocationCounter.h"

#include <algorithm>
#include <cstdlib>
#include <new>

// The test binary's global operator new and delete in every form, counting while armed.
namespace
{
thread_local int armedDepth = 0;
thread_local long allocationCount = 0;
thread_local long freeCount = 0;

void* allocate (std::size_t size)
{
    if (armedDepth > 0)
        ++allocationCount;
    return std::malloc (size == 0 ? 1 : size);
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (armedDepth > 0)
        ++allocationCount;
    void* memory = nullptr;
    const auto align = std::max (sizeof (void*), static_cast<std::size_t> (alignment));
    if (posix_memalign (&memory, align, size == 0 ? 1 : size) != 0)
        return nullptr;
    return memory;
}

void release (void* memory) noexcept
{
    if (memory == nullptr)
        return;
    if (armedDepth > 0)
        ++freeCount;
    std::free (memory);
}

void* allocateOrThrow (std::size_t size)
{
    if (auto* memory = allocate (size))
        return memory;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    if (auto* memory = allocateAligned (size, alignment))
        return memory;
    throw std::bad_alloc();
}
} // namespace

ScopedAllocationCount::ScopedAllocationCount() noexcept
    : allocationsAtStart (allocationCount), freesAtStart (freeCount)
{
    ++armedDepth;
}

ScopedAllocationCount::~ScopedAllocationCount()
{
    --armedDepth;
}

long ScopedAllocationCount::allocations() const noexcept { return allocationCount - allocationsAtStart; }
long ScopedAllocationCount::frees() const noexcept { return freeCount - freesAtStart; }

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return allocateAligned (size, alignment); }

void operator delete (void* memory) noexcept { release (memory); }
void operator delete[] (void* memory) noexcept { release (memory); }
void operator delete (void* memory, std::size_t) noexcept { release (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { release (memory); }
void operator delete (void* memory, const std::nothrow_t&) noexcept { release (memory); }
void operator delete[] (void* memory, const std::nothrow_t&) noexcept { release (memory); }
void operator delete (void* memory, std::align_val_t) noexcept { release (memory); }
void operator delete[] (void* memory, std::align_val_t) noexcept { release (memory); }
void operator delete (void* memory, std::size_t, std::align_val_t) noexcept { release (memory); }
void operator delete[] (void* memory, std::size_t, std::align_val_t) noexcept { release (memory); }
void operator delete (void* memory, std::align_val_t, const std::nothrow_t&) noexcept { release (memory); }
void operator delete[] (void* memory, std::align_val_t, const std::nothrow_t&) noexcept { release (memory); }
