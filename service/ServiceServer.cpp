#include "ServiceServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

int millisUntil(Clock::time_point when) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

void addressOf(const sockaddr_storage& addr, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = "";
    if (addr.ss_family == AF_INET) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
        inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
        inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
        port = ntohs(a->sin6_port);
    }
    ip = text;
}

// One connection as httplib reads and writes it: reads are buffered and must all be done
// before the request's deadline; writes wait at most the write limit for room.
class DeadlineStream : public httplib::Stream {
public:
    DeadlineStream(int fd, Clock::time_point deadline, int writeMillis)
        : m_fd(fd), m_deadline(deadline), m_writeMillis(writeMillis) {}

    void setDeadline(Clock::time_point deadline) { m_deadline = deadline; }
    bool hasBuffered() const { return m_at < m_end; }

    bool is_readable() const override { return hasBuffered() || waitFor(POLLIN, millisUntil(m_deadline)); }
    bool is_writable() const override { return waitFor(POLLOUT, m_writeMillis); }

    ssize_t read(char* ptr, size_t size) override {
        if (!hasBuffered()) {
            if (!waitFor(POLLIN, millisUntil(m_deadline))) return -1;
            ssize_t n;
            do n = ::recv(m_fd, m_buffer, sizeof m_buffer, 0);
            while (n < 0 && errno == EINTR);
            if (n <= 0) return n;
            m_at = 0;
            m_end = static_cast<std::size_t>(n);
        }
        const std::size_t take = std::min(size, m_end - m_at);
        std::memcpy(ptr, m_buffer + m_at, take);
        m_at += take;
        return static_cast<ssize_t>(take);
    }

    ssize_t write(const char* ptr, size_t size) override {
        std::size_t done = 0;
        while (done < size) {
            if (!is_writable()) return -1;
            const ssize_t n = ::send(m_fd, ptr + done, size - done, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                return -1;
            }
            done += static_cast<std::size_t>(n);
        }
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (getpeername(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) addressOf(addr, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) addressOf(addr, ip, port);
    }
    socket_t socket() const override { return m_fd; }

private:
    bool waitFor(short events, int millis) const {
        pollfd p{m_fd, events, 0};
        int r;
        do r = ::poll(&p, 1, millis);
        while (r < 0 && errno == EINTR);
        return r > 0 && (p.revents & (events | POLLHUP | POLLERR));
    }

    int m_fd;
    Clock::time_point m_deadline;
    int m_writeMillis;
    char m_buffer[4096];
    std::size_t m_at = 0, m_end = 0;
};

// Runs each accepted socket's task at once on the accepting thread: the task only hands the
// socket to the lobby.
class InlineQueue : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

// Whether the bytes waiting on the socket hold a whole request head (or as much as a head
// may be); false with `closed` set when the peer has gone.
bool headArrived(int fd, bool* closed) {
    static constexpr std::size_t kPeek = 16384;
    char buf[kPeek];
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        *closed = true;
        return false;
    }
    if (n <= 0) return false;
    if (static_cast<std::size_t>(n) == kPeek) return true; // httplib refuses a head this long
    for (ssize_t i = 0; i + 3 < n; ++i)
        if (buf[i] == '\r' && buf[i + 1] == '\n' && buf[i + 2] == '\r' && buf[i + 3] == '\n') return true;
    return false;
}

} // namespace

ServiceServer::ServiceServer(ServiceServerLimits limits) : m_limits(limits) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    m_workerCount = m_limits.workers ? m_limits.workers : std::max<std::size_t>(8, 2 * cores);
    new_task_queue = [] { return new InlineQueue; };
    set_tcp_nodelay(true);
}

ServiceServer::~ServiceServer() { stopAll(); }

bool ServiceServer::bindTo(const std::string& host, int port) {
    if (!bind_to_port(host, port)) return false;
    ::listen(svr_sock_, m_limits.listenBacklog);
    return true;
}

int ServiceServer::bindToAnyPort(const std::string& host) {
    const int port = bind_to_any_port(host);
    if (port > 0) ::listen(svr_sock_, m_limits.listenBacklog);
    return port;
}

bool ServiceServer::serve() {
    {
        std::lock_guard<std::mutex> lock(m_lobbyMutex);
        m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
        m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_epoll < 0 || m_wakeFd < 0) return false;
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = m_wakeFd;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wakeFd, &ev);
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_stopping = false;
    }
    m_lobbyThread = std::thread([this] { lobbyLoop(); });
    for (std::size_t i = 0; i < m_workerCount; ++i) m_workers.emplace_back([this] { workerLoop(); });
    return listen_after_bind();
}

void ServiceServer::stopAll() {
    stop();
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_stopping) return;
        m_stopping = true;
    }
    m_queueReady.notify_all();
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(m_wakeFd, &one, sizeof one);
    }
    if (m_lobbyThread.joinable()) m_lobbyThread.join();
    for (auto& w : m_workers)
        if (w.joinable()) w.join();
    m_workers.clear();
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        for (const Ready& r : m_queue) closeSocket(r.fd);
        m_queue.clear();
    }
    std::lock_guard<std::mutex> lock(m_lobbyMutex);
    for (const auto& [fd, w] : m_lobby) closeSocket(fd);
    m_lobby.clear();
    if (m_epoll >= 0) ::close(m_epoll);
    if (m_wakeFd >= 0) ::close(m_wakeFd);
    m_epoll = m_wakeFd = -1;
}

bool ServiceServer::process_and_close_socket(socket_t sock) {
    int yes = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    admit(sock, 0, false);
    return true;
}

void ServiceServer::admit(int fd, std::size_t served, bool keptAlive) {
    Waiting w;
    w.served = served;
    w.deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(keptAlive ? m_limits.idleLimit : m_limits.requestDeadline));
    std::lock_guard<std::mutex> lock(m_lobbyMutex);
    if (m_epoll < 0) {
        closeSocket(fd);
        return;
    }
    m_lobby[fd] = w;
    // Edge-triggered: every arrival of bytes is one event, and a socket that already holds
    // bytes reports at once.
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
    ev.data.fd = fd;
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev) != 0) {
        m_lobby.erase(fd);
        closeSocket(fd);
    }
}

void ServiceServer::lobbyLoop() {
    std::vector<epoll_event> events(256);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            if (m_stopping) return;
        }
        int timeout = 100;
        {
            std::lock_guard<std::mutex> lock(m_lobbyMutex);
            for (const auto& [fd, w] : m_lobby) timeout = std::min(timeout, millisUntil(w.deadline));
        }
        const int n = ::epoll_wait(m_epoll, events.data(), static_cast<int>(events.size()), std::max(timeout, 1));
        std::vector<Ready> ready;
        {
            std::lock_guard<std::mutex> lock(m_lobbyMutex);
            for (int i = 0; i < n; ++i) {
                const int fd = events[i].data.fd;
                if (fd == m_wakeFd) continue;
                auto it = m_lobby.find(fd);
                if (it == m_lobby.end()) continue;
                bool closed = false;
                const bool head = headArrived(fd, &closed);
                if (!head && !closed) {
                    // The first bytes of a request start its deadline.
                    if (!it->second.sawData) {
                        it->second.sawData = true;
                        it->second.deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                                 std::chrono::duration<double>(m_limits.requestDeadline));
                    }
                    continue;
                }
                ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
                if (closed) closeSocket(fd);
                else ready.push_back(Ready{fd, it->second.served});
                m_lobby.erase(it);
            }
            const auto now = Clock::now();
            for (auto it = m_lobby.begin(); it != m_lobby.end();) {
                if (it->second.deadline > now) {
                    ++it;
                    continue;
                }
                ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, it->first, nullptr);
                closeSocket(it->first);
                it = m_lobby.erase(it);
            }
        }
        for (const Ready& r : ready) {
            std::unique_lock<std::mutex> lock(m_queueMutex);
            if (m_queue.size() >= m_limits.maxQueued) {
                lock.unlock();
                refuse(r.fd);
                continue;
            }
            m_queue.push_back(r);
            lock.unlock();
            m_queueReady.notify_one();
        }
    }
}

void ServiceServer::workerLoop() {
    for (;;) {
        Ready job{};
        {
            std::unique_lock<std::mutex> lock(m_queueMutex);
            m_queueReady.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping) return;
            job = m_queue.front();
            m_queue.pop_front();
        }
        serveConnection(job.fd, job.served);
    }
}

void ServiceServer::serveConnection(int fd, std::size_t served) {
    const auto deadlineFromNow = [this] {
        return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_limits.requestDeadline));
    };
    DeadlineStream stream(fd, deadlineFromNow(), static_cast<int>(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000));
    for (;;) {
        const bool last = served + 1 >= m_limits.maxRequestsPerConnection;
        bool closed = false;
        const bool ok = process_request(stream, last, closed, nullptr);
        ++served;
        if (!ok || closed || last || !is_running()) break;
        if (stream.hasBuffered()) {
            // The next request was sent along with this one.
            stream.setDeadline(deadlineFromNow());
            continue;
        }
        admit(fd, served, true);
        return;
    }
    closeSocket(fd);
}

void ServiceServer::closeSocket(int fd) {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

void ServiceServer::refuse(int fd) {
    static const char reply[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    [[maybe_unused]] const auto n = ::send(fd, reply, sizeof reply - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    closeSocket(fd);
}
