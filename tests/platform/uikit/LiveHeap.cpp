// The live heap, counted as blocks are handed out and given back. Under the address sanitizer
// its allocator keeps that count itself (its quarantine is not the program's memory). Otherwise
// this program's malloc family counts each block's usable size and hands it to glibc's:
// mallinfo2 counts the blocks glibc keeps in its per-thread caches as in use, and a thread that
// frees blocks of sizes it seldom allocates fills its cache over thousands of rounds, which reads
// as a slow leak of a few bytes a round.
#include "LiveHeap.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)

extern "C" std::size_t __sanitizer_get_current_allocated_bytes();

std::size_t liveHeapBytes() { return __sanitizer_get_current_allocated_bytes(); }

#else

extern "C" {
void* __libc_malloc(std::size_t) noexcept;
void __libc_free(void*) noexcept;
void* __libc_calloc(std::size_t, std::size_t) noexcept;
void* __libc_realloc(void*, std::size_t) noexcept;
void* __libc_memalign(std::size_t, std::size_t) noexcept;
void* __libc_valloc(std::size_t) noexcept;
void* __libc_pvalloc(std::size_t) noexcept;
}

namespace {

// Constant-initialised: counts from the first block the process asks for.
std::atomic<long long> gLive{0};

void* counted(void* p) {
    if (p) gLive.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}

void uncount(void* p) {
    if (p) gLive.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
}

} // namespace

std::size_t liveHeapBytes() {
    const long long n = gLive.load(std::memory_order_relaxed);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

extern "C" {

void* malloc(std::size_t n) noexcept { return counted(__libc_malloc(n)); }

void free(void* p) noexcept {
    uncount(p);
    __libc_free(p);
}

void* calloc(std::size_t n, std::size_t size) noexcept { return counted(__libc_calloc(n, size)); }

void* realloc(void* p, std::size_t n) noexcept {
    const long long old = p ? static_cast<long long>(malloc_usable_size(p)) : 0;
    void* q = __libc_realloc(p, n);
    // A failed realloc keeps the block; realloc(p, 0) frees it and returns null.
    if (q || n == 0) gLive.fetch_sub(old, std::memory_order_relaxed);
    return counted(q);
}

void* reallocarray(void* p, std::size_t n, std::size_t size) noexcept {
    if (size && n > SIZE_MAX / size) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(p, n * size);
}

void* memalign(std::size_t alignment, std::size_t n) noexcept { return counted(__libc_memalign(alignment, n)); }

void* aligned_alloc(std::size_t alignment, std::size_t n) noexcept { return counted(__libc_memalign(alignment, n)); }

int posix_memalign(void** out, std::size_t alignment, std::size_t n) noexcept {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0) return EINVAL;
    void* p = counted(__libc_memalign(alignment, n));
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}

void* valloc(std::size_t n) noexcept { return counted(__libc_valloc(n)); }

void* pvalloc(std::size_t n) noexcept { return counted(__libc_pvalloc(n)); }
}

#endif
