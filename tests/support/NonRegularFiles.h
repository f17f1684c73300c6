#pragma once
// Things that are not regular files, put where a store expects its file: a FIFO (whose open
// waits for a peer), a folder and a socket; and a way to run code that must not wait on them.
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <atomic>
#include <thread>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

enum class NonRegularFile { Fifo, Folder, Socket };

inline const std::vector<NonRegularFile>& allNonRegularFiles() {
    static const std::vector<NonRegularFile> all{NonRegularFile::Fifo, NonRegularFile::Folder, NonRegularFile::Socket};
    return all;
}

inline const char* specialFileName(NonRegularFile kind) {
    switch (kind) {
    case NonRegularFile::Fifo: return "a FIFO";
    case NonRegularFile::Folder: return "a folder";
    case NonRegularFile::Socket: return "a socket";
    }
    return "";
}

// Replaces whatever is at path (its folder made when missing). The socket's file stays when
// its descriptor is closed: nobody answers on it.
inline bool makeNonRegularFile(const std::string& path, NonRegularFile kind) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::filesystem::remove_all(path, ec);
    switch (kind) {
    case NonRegularFile::Fifo: return ::mkfifo(path.c_str(), 0600) == 0;
    case NonRegularFile::Folder: return std::filesystem::create_directory(path, ec);
    case NonRegularFile::Socket: {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (path.size() >= sizeof addr.sun_path) return false;
        path.copy(addr.sun_path, path.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        return bound;
    }
    }
    return false;
}

// Runs fn on a thread of its own; true when it ended within `limit` real seconds (far beyond
// any load: what it guards against waits for ever). Otherwise the FIFOs named are opened from
// this side, which releases a thread waiting in their open or read, and the result is false.
inline bool endsWithoutWaiting(const std::function<void()>& fn, const std::vector<std::string>& fifos, double limit = 20) {
    auto done = std::async(std::launch::async, fn);
    if (done.wait_for(std::chrono::duration<double>(limit)) == std::future_status::ready) return true;
    for (int round = 0; round < 100 && done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready; ++round) {
        for (const std::string& f : fifos) {
            const int fd = ::open(f.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        }
    }
    return false;
}

// For code that has to run on this thread: while it lives, a watchdog releases the FIFOs named
// (as above) once `limit` real seconds have passed; fired() tells whether it had to.
class FifoWatchdog {
public:
    explicit FifoWatchdog(std::vector<std::string> fifos, double limit = 20) : m_fifos(std::move(fifos)) {
        m_thread = std::thread([this, limit] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
            while (!m_done) {
                if (std::chrono::steady_clock::now() >= until) {
                    m_fired = true;
                    for (const std::string& f : m_fifos) {
                        const int fd = ::open(f.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                        if (fd >= 0) ::close(fd);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;
    ~FifoWatchdog() {
        m_done = true;
        m_thread.join();
    }
    bool fired() const { return m_fired; }

private:
    std::vector<std::string> m_fifos;
    std::atomic<bool> m_done{false}, m_fired{false};
    std::thread m_thread;
};
