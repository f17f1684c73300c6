#pragma once
// What a page process gives up once its fonts are open: memory and files beyond a bound
// (setrlimit), and, where the kernel allows, every system call it does not need (a seccomp
// filter: no sockets, no processes, no files opened for writing, no exec).
#include <string>

struct WebPageSandbox {
    // Address space a page process may map (the sanitizer builds, whose shadow memory alone
    // maps terabytes, keep no such bound).
    static constexpr unsigned long long kMemoryBytes = 1ull << 30;
    // Applies the bounds; what it managed, for the log ("rlimits seccomp" when both held).
    static std::string lockDown();
};
