#pragma once
// What a page process gives up, in two steps, so that code which takes it over (a page that
// breaks the layout or script engine) can harm nothing outside it:
// - restrictFiles(), before its first thread: files may be read only in the folders of its
//   fonts and of fontconfig's configuration and caches, and nothing may be written, made,
//   removed or run (Landlock). Without Landlock in the kernel, every open is refused once
//   the process is locked down (it draws with the fonts it opened before).
// - lockDown(), once its fonts are open: memory and file sizes beyond a bound (setrlimit),
//   and a seccomp filter: no sockets, processes, exec, ptrace or other processes' memory;
//   signals and prlimit only on itself; no file opened for writing; memory files no larger
//   than a painting.
#include <cstddef>
#include <string>

struct WebPageSandbox {
    // Address space a page process may map (the sanitizer builds, whose shadow memory alone
    // maps terabytes, keep no such bound).
    static constexpr unsigned long long kMemoryBytes = 1ull << 30;
    // The largest file a page process may grow (its memory files): a painting at its bound
    // (8e6 pixels of 4 bytes) and the largest answer fit in it.
    static constexpr std::size_t kFileBytes = std::size_t(32) << 20;
    // Applies the path rules; what it managed, for the log ("landlock", or "" when the
    // kernel has none).
    static std::string restrictFiles();
    // Applies the bounds and the filter; what it managed ("rlimits seccomp" when both held).
    static std::string lockDown();
};
