/*
 * Formats a diagnostic line and hands it to the installed sink, or to stderr when there is none,
 * with one mutex covering both the sink and the writing.
 */
#include "NSLog.h"
#include "AppIdentity.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {
std::mutex& logMutex() {
    static std::mutex m;
    return m;
}
std::function<void(const std::string&)>& logSink() {
    static std::function<void(const std::string&)> s;
    return s;
}
} // namespace

void NSLogText(const std::string& line) {
    std::lock_guard<std::mutex> lock(logMutex());
    if (logSink()) {
        // Runs with the mutex held, so a sink must not log or replace the sink: the mutex is not
        // recursive.
        logSink()(line);
    } else {
        std::fprintf(stderr, "%s: %s\n", appIdentity().programName.c_str(), line.c_str());
    }
}

void NSLog(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    va_list copy;
    va_copy(copy, ap);
    // Only measures the length; it uses up the copy and leaves ap for the real pass.
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line;
    if (n > 0) {
        std::vector<char> buf(static_cast<size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), format, ap);
        line.assign(buf.data(), static_cast<size_t>(n));
    }
    va_end(ap);
    NSLogText(line);
}

void NSLogSetSink(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> lock(logMutex());
    logSink() = std::move(sink);
}
