/*
 * Counts, per thread, the heap allocations, frees and blocking lock calls made while a
 * ScopedAllocationCount is alive. Every form of operator new and delete goes through malloc,
 * posix_memalign and free. In a plain build those are replaced here by wrappers that count and
 * then forward to the C library's internal entry points; under AddressSanitizer its malloc and
 * free hooks count instead. Blocking pthread and semaphore calls are replaced by wrappers that
 * count and forward to the next definition found with dlsym. Counters only grow while the thread's
 * armedDepth is above zero, and each scope reports the growth since it was made.
 */
#include "AllocationCounter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>
#include <semaphore.h>
#include <stdlib.h>

// AddressSanitizer owns malloc and its family; it tells us of each allocation through its hooks
// instead. ThreadSanitizer owns the lock functions as well and does not tell its hooks of aligned
// allocations, so there nothing is counted.
#if defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define RAVQUIN_HEAP_BY_SANITIZER_HOOKS 1
 #endif
 #if __has_feature(thread_sanitizer)
  // Under ThreadSanitizer this leaves out both the malloc wrappers and the lock wrappers, so
  // operator new reaches the sanitizer's malloc uncounted and every count stays where it started.
  #define RAVQUIN_COUNTING_OWNED_BY_SANITIZER 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__)
 // GCC reports sanitizers with these macros rather than through __has_feature, so both compilers
 // set the same switches.
 #define RAVQUIN_HEAP_BY_SANITIZER_HOOKS 1
#endif
#if defined(__SANITIZE_THREAD__)
 #define RAVQUIN_COUNTING_OWNED_BY_SANITIZER 1
#endif

#if RAVQUIN_HEAP_BY_SANITIZER_HOOKS
// The sanitizers' runtime exports this; GCC ships no header for it.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*onAllocation) (const volatile void*, std::size_t),
                                                          void (*onFree) (const volatile void*));
#endif

namespace
{
// Plain thread-local integers: reading them needs no allocation and no lock, even inside malloc.
thread_local int armedDepth = 0;
// The counters are never reset; a scope reads them when it starts and subtracts later, so they
// only need to keep growing on their own thread.
thread_local long allocationCount = 0;
thread_local long freeCount = 0;
thread_local long lockCount = 0;

// Counting happens only inside at least one live scope. With nesting: an outer scope made at count
// 0, one malloc, an inner scope made at 1, then another malloc; the inner scope reports 1 and the
// outer reports 2.
[[maybe_unused]] void count (long& counter) noexcept
{
    if (armedDepth > 0)
        ++counter;
}

#if RAVQUIN_HEAP_BY_SANITIZER_HOOKS
void countSanitizerAllocation (const volatile void*, std::size_t) { count (allocationCount); }
void countSanitizerFree (const volatile void*) { count (freeCount); }
// A namespace-scope initialiser installs the hooks during this file's static initialisation.
const int sanitizerHooksInstalled = __sanitizer_install_malloc_and_free_hooks (countSanitizerAllocation, countSanitizerFree);
#endif

// Operator new and delete go through malloc and free, where they are counted.
void* allocate (std::size_t size)
{
    // Zero bytes become one, so operator new still returns a distinct non-null block, as the
    // language requires.
    return std::malloc (size == 0 ? 1 : size);
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    void* memory = nullptr;
    // posix_memalign accepts only powers of two that are multiples of sizeof (void*); on a 64-bit
    // target an alignment of 4 becomes max (8, 4) = 8.
    const auto align = std::max (sizeof (void*), static_cast<std::size_t> (alignment));
    // In a plain build this reaches the counting posix_memalign below, so an aligned new is
    // counted there and not here.
    if (posix_memalign (&memory, align, size == 0 ? 1 : size) != 0)
        return nullptr;
    return memory;
}

void release (void* memory) noexcept
{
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

#if ! RAVQUIN_COUNTING_OWNED_BY_SANITIZER
// The library's own function behind ours, looked up on first use. The cache is constant-initialised,
// so no initialisation guard runs: a guard would recurse if the lookup took the lock looked up.
void* nextDefinition (std::atomic<void*>& cached, const char* name) noexcept
{
    // Acquire pairs with the release store below. If two threads race on the first call, each
    // looks the symbol up and stores it, which only repeats the lookup.
    auto* function = cached.load (std::memory_order_acquire);
    if (function == nullptr)
    {
        // RTLD_NEXT skips this object and finds the definition that follows it in symbol lookup
        // order.
        function = dlsym (RTLD_NEXT, name);
        cached.store (function, std::memory_order_release);
    }
    return function;
}
#endif
} // namespace

// Start values are read before armedDepth rises. A scope must be destroyed on the thread that made
// it, since armedDepth and the counters are thread-local.
ScopedAllocationCount::ScopedAllocationCount() noexcept
    : allocationsAtStart (allocationCount), freesAtStart (freeCount), locksAtStart (lockCount)
{
    ++armedDepth;
}

ScopedAllocationCount::~ScopedAllocationCount()
{
    --armedDepth;
}

// Counts since construction: allocationCount at 10 when the scope was made and 13 now gives 3.
long ScopedAllocationCount::allocations() const noexcept { return allocationCount - allocationsAtStart; }
long ScopedAllocationCount::frees() const noexcept { return freeCount - freesAtStart; }
long ScopedAllocationCount::locks() const noexcept { return lockCount - locksAtStart; }

bool ScopedAllocationCount::seesEveryCall() noexcept
{
#if RAVQUIN_COUNTING_OWNED_BY_SANITIZER
    return false;
#else
    return true;
#endif
}

// These count nothing themselves; the malloc or posix_memalign they reach does the counting, so
// each new counts once.
void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return allocateAligned (size, alignment); }

// Size and alignment are ignored because every block here comes from malloc or posix_memalign, and
// free releases both.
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

// The C library's allocator under the test binary's own entry points, which every library in
// the process calls (JUCE's buffers, the C++ library, the C library itself).
#if ! RAVQUIN_HEAP_BY_SANITIZER_HOOKS && ! RAVQUIN_COUNTING_OWNED_BY_SANITIZER
extern "C"
{
// Forwarding to glibc's internal names rather than to malloc itself keeps the wrappers from
// calling back into themselves.
void* __libc_malloc (std::size_t size) noexcept;
void* __libc_calloc (std::size_t count, std::size_t size) noexcept;
void* __libc_realloc (void* memory, std::size_t size) noexcept;
void* __libc_memalign (std::size_t alignment, std::size_t size) noexcept;
void __libc_free (void* memory) noexcept;

void* malloc (std::size_t size) noexcept
{
    count (allocationCount);
    return __libc_malloc (size);
}

void* calloc (std::size_t numElements, std::size_t size) noexcept
{
    count (allocationCount);
    return __libc_calloc (numElements, size);
}

// Every realloc counts as one allocation, whether it grows, shrinks or moves the block.
void* realloc (void* memory, std::size_t size) noexcept
{
    count (allocationCount);
    return __libc_realloc (memory, size);
}

int posix_memalign (void** memory, std::size_t alignment, std::size_t size) noexcept
{
    count (allocationCount);
    // Mirrors posix_memalign's checks. With 8-byte pointers, 24 passes the multiple test, but 24 &
    // 23 = 16 fails the power-of-two test and gives EINVAL; the call is still counted.
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    auto* block = __libc_memalign (alignment, size);
    if (block == nullptr)
        return ENOMEM;
    *memory = block;
    return 0;
}

void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    count (allocationCount);
    return __libc_memalign (alignment, size);
}

void free (void* memory) noexcept
{
    // A null free is not counted, so deleting a null pointer leaves frees unchanged.
    if (memory != nullptr)
        count (freeCount);
    __libc_free (memory);
}
} // extern "C"
#endif

// Every call that can make the thread wait for another: locking a mutex or rwlock, waiting on a
// condition variable or a semaphore. Try-locks and posts never wait, so they are not counted.
#if ! RAVQUIN_COUNTING_OWNED_BY_SANITIZER
 #define RAVQUIN_COUNTED_LOCK_CALL(returnType, name, parameters, arguments, noexceptOrNot)       \
     extern "C" returnType name parameters noexceptOrNot                                         \
     {                                                                                           \
         static std::atomic<void*> next { nullptr };                                             \
         count (lockCount);                                                                      \
         return reinterpret_cast<decltype (&name)> (nextDefinition (next, #name)) arguments;     \
     }

// Each expansion defines the C function with its own static pointer cache. It counts the call,
// then calls the looked-up definition with the same arguments, cast to the type the included
// headers declare.
RAVQUIN_COUNTED_LOCK_CALL (int, pthread_mutex_lock, (pthread_mutex_t* m), (m), noexcept)
RAVQUIN_COUNTED_LOCK_CALL (int, pthread_mutex_timedlock, (pthread_mutex_t* m, const struct timespec* t), (m, t), noexcept)
RAVQUIN_COUNTED_LOCK_CALL (int, pthread_mutex_clocklock, (pthread_mutex_t* m, clockid_t c, const struct timespec* t), (m, c, t), noexcept)
RAVQUIN_COUNTED_LOCK_CALL (int, pthread_rwlock_rdlock, (pthread_rwlock_t* l), (l), noexcept)
RAVQUIN_COUNTED_LOCK_CALL (int, pthread_rwlock_wrlock, (pthread_rwlock_t* l), (l), noexcept)
RAVQUIN_COUNTED_LOCK_CALL (int, pthread_rwlock_timedrdlock, (pthread_rwlock_t* l, const struct timespec* t), (l, t), noexcept)
RAVQUIN_COUNTED_LOCK_CALL (int, pthread_rwlock_timedwrlock, (pthread_rwlock_t* l, const struct timespec* t), (l, t), noexcept)
RAVQUIN_COUNTED_LOCK_CALL (int, pthread_rwlock_clockrdlock, (pthread_rwlock_t* l, clockid_t c, const struct timespec* t), (l, c, t), noexcept)
RAVQUIN_COUNTED_LOCK_CALL (int, pthread_rwlock_clockwrlock, (pthread_rwlock_t* l, clockid_t c, const struct timespec* t), (l, c, t), noexcept)
RAVQUIN_COUNTED_LOCK_CALL (int, pthread_cond_wait, (pthread_cond_t* v, pthread_mutex_t* m), (v, m), )
RAVQUIN_COUNTED_LOCK_CALL (int, pthread_cond_timedwait, (pthread_cond_t* v, pthread_mutex_t* m, const struct timespec* t), (v, m, t), )
RAVQUIN_COUNTED_LOCK_CALL (int, pthread_cond_clockwait, (pthread_cond_t* v, pthread_mutex_t* m, clockid_t c, const struct timespec* t), (v, m, c, t), )
RAVQUIN_COUNTED_LOCK_CALL (int, sem_wait, (sem_t* s), (s), )
RAVQUIN_COUNTED_LOCK_CALL (int, sem_timedwait, (sem_t* s, const struct timespec* t), (s, t), )
RAVQUIN_COUNTED_LOCK_CALL (int, sem_clockwait, (sem_t* s, clockid_t c, const struct timespec* t), (s, c, t), )

 #undef RAVQUIN_COUNTED_LOCK_CALL
#endif
