/*
 * Between a start and a stop on one thread, that thread's allocation calls add to a tally the stop
 * returns, failed calls included; frees are not counted.
 */
#include "MallocCounter.h"

#include <cerrno>
#include <cstddef>

// The program's own allocator functions stand before the C library's for every library loaded, the plug-in's
// too; each counts, then hands on to the C library's own.
extern "C" {
// These glibc entry points bypass the replacements below; calling malloc by name there would
// recurse without end.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace
{
// Per thread, so other threads' allocations never reach this tally and no lock is needed.
thread_local bool counting = false;
thread_local long mallocs = 0;

void count()
{
    if (counting)
        ++mallocs;
}
} // namespace

void startCountingMallocs()
{
    mallocs = 0;
    counting = true;
}

long stopCountingMallocs()
{
    counting = false;
    return mallocs;
}

extern "C" {
void* malloc(std::size_t size)
{
    count();
    return __libc_malloc(size);
}

void* calloc(std::size_t count_, std::size_t size)
{
    count();
    return __libc_calloc(count_, size);
}

void* realloc(void* pointer, std::size_t size)
{
    count();
    return __libc_realloc(pointer, size);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    count();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    count();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size)
{
    count();
    // Zero falls to the size test; 24 fails the other, as 24 & 23 is 16, while 16 & 15 is 0.
    // Errors are returned, with *result untouched.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* const pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr)
        return ENOMEM;
    *result = pointer;
    return 0;
}
}
