#pragma once
// The processor time the calling thread has used, in seconds. Work a test bounds in time is
// measured with it: other processes on a busy machine do not add to it, as they add to the
// wall clock.
#include <ctime>

inline double threadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
