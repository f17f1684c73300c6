#pragma once
// Bytes the program holds on the heap now: the blocks in glibc's arenas and the big ones it maps
// apart; under the address sanitizer its own count (freed blocks waiting in its quarantine are
// not the program's memory).
#include <cstddef>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

inline std::size_t heapInUseBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}
