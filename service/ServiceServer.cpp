#include "ServiceServer.h"

#include "NSString.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

Clock::duration secondsOf(double s) { return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s)); }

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

bool sameWord(const char* a, std::size_t n, const char* lower) {
    if (std::strlen(lower) != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != lower[i]) return false;
    return true;
}

std::string headerValue(const std::string& s, std::size_t from, std::size_t to) {
    while (from < to && (s[from] == ' ' || s[from] == '\t')) ++from;
    while (to > from && (s[to - 1] == ' ' || s[to - 1] == '\t')) --to;
    return s.substr(from, to - from);
}

// The body of a reply that lives in a shared buffer, while its provider writes it.
thread_local std::shared_ptr<const std::string> tl_sharedBody;

constexpr std::size_t kReadChunk = 64 * 1024;
// A body over its bound is read and dropped (so that the client, still sending, reads the
// 413) when it is no larger than this; a larger one gets the 413 at once.
constexpr unsigned long long kMaxDiscard = 64ull << 20;
// A closing connection whose client sends more than this is closed at once.
constexpr std::size_t kMaxDrain = 1u << 20;
const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";

} // namespace

// A reply being sent: pieces of bytes, the last ones possibly shared with other replies.
struct ReplyOutput {
    struct Piece {
        std::shared_ptr<const std::string> bytes;
        std::size_t at, end;
    };
    std::vector<Piece> pieces;
    std::size_t next = 0;
    std::string pending;

    void seal() {
        if (pending.empty()) return;
        auto s = std::make_shared<std::string>(std::move(pending));
        pending.clear();
        pieces.push_back(Piece{s, 0, s->size()});
    }
    bool done() const { return next >= pieces.size() && pending.empty(); }
    void clear() {
        pieces.clear();
        next = 0;
        pending.clear();
    }
    // Sends what the socket takes now; false when the connection failed.
    bool sendSome(int fd, bool* progressed) {
        seal();
        while (next < pieces.size()) {
            Piece& p = pieces[next];
            const ssize_t n = ::send(fd, p.bytes->data() + p.at, p.end - p.at, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno == EAGAIN || errno == EWOULDBLOCK;
            }
            if (progressed) *progressed = true;
            p.at += static_cast<std::size_t>(n);
            if (p.at == p.end) {
                p.bytes.reset();
                ++next;
            }
        }
        clear();
        return true;
    }
};

struct ServiceServer::Connection {
    enum class Phase { Reading, Writing, Draining };
    int fd = -1;
    std::string remoteIp, localIp;
    int remotePort = 0, localPort = 0;
    bool addressesKnown = false; // the addresses are looked up when first asked for
    bool prepared = false;       // the socket made non-blocking, by its first worker
    Phase phase = Phase::Reading;
    Clock::time_point deadline;
    Clock::time_point quietSince; // the last bytes from the client, or its last reply
    bool sawData = false;
    std::size_t served = 0;
    bool closeAfter = false;

    // The request being read: the bytes so far and what is known of its framing.
    std::string in;
    std::size_t headEnd = 0; // past the blank line, once seen
    std::size_t need = 0;    // head and body, once known
    bool chunked = false;
    std::size_t chunkAt = 0;
    bool tooLarge = false;
    unsigned long long discard = 0;
    bool expectContinue = false, continueSent = false;
    std::size_t bodyLimit = 0;

    ReplyOutput out;

    void resetRequest() {
        headEnd = need = chunkAt = 0;
        chunked = tooLarge = expectContinue = continueSent = false;
        discard = 0;
    }
};

namespace {

using Connection = ServiceServer::Connection;

// One request as httplib reads it (from memory, whole) and its reply as httplib writes it
// (into memory; a shared body is kept by reference).
class RequestStream : public httplib::Stream {
public:
    RequestStream(Connection& c, const std::string& request) : m_c(c), m_request(request) {}

    bool is_readable() const override { return m_at < m_request.size(); }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override {
        const std::size_t take = std::min(size, m_request.size() - m_at);
        std::memcpy(ptr, m_request.data() + m_at, take);
        m_at += take;
        return static_cast<ssize_t>(take);
    }
    ssize_t write(const char* ptr, size_t size) override {
        // The continue line was sent when the head arrived.
        if (m_c.continueSent && !m_skippedContinue && size == sizeof kContinue - 1 && std::memcmp(ptr, kContinue, size) == 0) {
            m_skippedContinue = true;
            return static_cast<ssize_t>(size);
        }
        const std::string* shared = tl_sharedBody.get();
        if (shared && ptr >= shared->data() && ptr + size <= shared->data() + shared->size()) {
            m_c.out.seal();
            const std::size_t at = static_cast<std::size_t>(ptr - shared->data());
            m_c.out.pieces.push_back(ReplyOutput::Piece{tl_sharedBody, at, at + size});
        } else {
            m_c.out.pending.append(ptr, size);
        }
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        lookUpAddresses();
        ip = m_c.remoteIp;
        port = m_c.remotePort;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        lookUpAddresses();
        ip = m_c.localIp;
        port = m_c.localPort;
    }
    socket_t socket() const override { return m_c.fd; }

private:
    // Once per connection, on its worker.
    void lookUpAddresses() const {
        if (m_c.addressesKnown) return;
        m_c.addressesKnown = true;
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (getpeername(m_c.fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) addressOf(addr, m_c.remoteIp, m_c.remotePort);
        len = sizeof addr;
        if (getsockname(m_c.fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) addressOf(addr, m_c.localIp, m_c.localPort);
    }

    Connection& m_c;
    const std::string& m_request;
    std::size_t m_at = 0;
    bool m_skippedContinue = false;
};

enum class Frame { More, Complete, Bad };

} // namespace

// Where the request in the connection's bytes ends, as far as its bytes tell.
static Frame frameRequest(Connection& c, std::size_t maxHead, const std::function<std::size_t(const std::string&)>& limitFor) {
    if (!c.headEnd) {
        const std::size_t p = c.in.find("\r\n\r\n");
        if (p == std::string::npos) return c.in.size() > maxHead ? Frame::Bad : Frame::More;
        if (p + 4 > maxHead) return Frame::Bad;
        c.headEnd = p + 4;
        const std::size_t lineEnd = c.in.find("\r\n");
        const std::size_t sp1 = c.in.find(' ');
        if (sp1 == std::string::npos || sp1 > lineEnd) return Frame::Bad;
        std::size_t sp2 = c.in.find(' ', sp1 + 1);
        if (sp2 == std::string::npos || sp2 > lineEnd) sp2 = lineEnd;
        std::string target = c.in.substr(sp1 + 1, sp2 - sp1 - 1);
        if (const std::size_t q = target.find('?'); q != std::string::npos) target.resize(q);
        c.bodyLimit = limitFor(target);
        bool haveLength = false;
        unsigned long long length = 0;
        for (std::size_t at = lineEnd + 2; at < p;) {
            std::size_t end = c.in.find("\r\n", at);
            if (end == std::string::npos || end > p) end = p;
            const std::size_t colon = c.in.find(':', at);
            if (colon != std::string::npos && colon < end) {
                const char* name = c.in.data() + at;
                const std::size_t n = colon - at;
                if (sameWord(name, n, "content-length")) {
                    const std::string v = headerValue(c.in, colon + 1, end);
                    if (v.empty() || v.size() > 18 || v.find_first_not_of("0123456789") != std::string::npos) return Frame::Bad;
                    const unsigned long long len = std::stoull(v);
                    if (haveLength && len != length) return Frame::Bad;
                    haveLength = true;
                    length = len;
                } else if (sameWord(name, n, "transfer-encoding")) {
                    if (lowercaseString(headerValue(c.in, colon + 1, end)).find("chunked") != std::string::npos) c.chunked = true;
                } else if (sameWord(name, n, "expect")) {
                    c.expectContinue = lowercaseString(headerValue(c.in, colon + 1, end)) == "100-continue";
                }
            }
            at = end + 2;
        }
        if (c.chunked) {
            c.chunkAt = c.headEnd;
        } else if (length > c.bodyLimit) {
            c.tooLarge = true;
            c.need = c.headEnd;
            // Asked to wait for a go-ahead, or too large to drop: answered at once.
            c.discard = c.expectContinue || length > kMaxDiscard ? 0 : length;
        } else {
            // Nothing is reserved for the body: a slow client announcing a large upload holds
            // only what it has sent.
            c.need = c.headEnd + static_cast<std::size_t>(length);
        }
    }
    if (c.tooLarge) {
        const std::size_t have = c.in.size() - c.headEnd;
        const std::size_t drop = static_cast<std::size_t>(std::min<unsigned long long>(have, c.discard));
        c.in.erase(c.headEnd, drop);
        c.discard -= drop;
        if (c.in.size() > c.headEnd) return Frame::Bad; // more than it said
        return c.discard ? Frame::More : Frame::Complete;
    }
    if (c.chunked) {
        for (;;) {
            const std::size_t lineEnd = c.in.find("\r\n", c.chunkAt);
            if (lineEnd == std::string::npos) return c.in.size() - c.chunkAt > 1024 ? Frame::Bad : Frame::More;
            std::size_t size = 0, i = c.chunkAt, digits = 0;
            for (; i < lineEnd && std::isxdigit(static_cast<unsigned char>(c.in[i])); ++i, ++digits) {
                if (digits >= 15) return Frame::Bad;
                const char h = static_cast<char>(std::tolower(static_cast<unsigned char>(c.in[i])));
                size = size * 16 + static_cast<std::size_t>(h <= '9' ? h - '0' : h - 'a' + 10);
            }
            if (!digits) return Frame::Bad;
            if (size == 0) {
                // The last chunk, then trailer lines up to a blank one.
                if (c.in.compare(lineEnd + 2, 2, "\r\n") == 0) {
                    c.need = lineEnd + 4;
                    return Frame::Complete;
                }
                const std::size_t blank = c.in.find("\r\n\r\n", lineEnd);
                if (blank == std::string::npos) return c.in.size() - lineEnd > 8192 ? Frame::Bad : Frame::More;
                c.need = blank + 4;
                return Frame::Complete;
            }
            if (c.chunkAt - c.headEnd + size > c.bodyLimit) {
                c.tooLarge = true;
                c.in.resize(c.headEnd);
                c.need = c.headEnd;
                return Frame::Complete;
            }
            const std::size_t next = lineEnd + 2 + size + 2;
            if (c.in.size() < next) return Frame::More;
            c.chunkAt = next;
        }
    }
    return c.in.size() >= c.need ? Frame::Complete : Frame::More;
}

ServiceServer::ServiceServer(ServiceServerLimits limits) : m_limits(limits) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    m_workerCount = m_limits.workers ? m_limits.workers : std::max<std::size_t>(8, 2 * cores);
    // Each accepted socket goes straight to the event loop, on the accepting thread.
    struct Inline : httplib::TaskQueue {
        void enqueue(std::function<void()> fn) override { fn(); }
        void shutdown() override {}
    };
    new_task_queue = [] { return new Inline; };
    set_payload_max_length(m_limits.bodyBytes);
    set_tcp_nodelay(true);
}

ServiceServer::~ServiceServer() { stopAll(); }

void ServiceServer::setBodyLimit(const std::string& path, std::size_t bytes) {
    m_bodyLimits[path] = bytes;
    // The library's own bound is the largest; the per-path bounds are kept before it reads.
    set_payload_max_length(std::max(payload_max_length_, bytes));
}

std::size_t ServiceServer::bodyLimitFor(const std::string& target) const {
    const auto it = m_bodyLimits.find(target);
    return it == m_bodyLimits.end() ? m_limits.bodyBytes : it->second;
}

void ServiceServer::setSharedContent(httplib::Response& res, std::shared_ptr<const std::string> bytes, const std::string& type) {
    const std::size_t size = bytes->size();
    res.set_content_provider(size, type, [bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        tl_sharedBody = bytes;
        const bool ok = sink.write(bytes->data() + offset, length);
        tl_sharedBody.reset();
        return ok;
    });
}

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
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_epoll < 0 || m_wakeFd < 0) return false;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = m_wakeFd;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wakeFd, &ev);
    // New clients wake the event loop (once each), which then checks that descriptors are left
    // for them. A duplicate: the library closes its own when it stops.
    m_listenWatch = ::fcntl(svr_sock_, F_DUPFD_CLOEXEC, 0);
    if (m_listenWatch >= 0) {
        ev.events = EPOLLIN | EPOLLET;
        ev.data.fd = m_listenWatch;
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_listenWatch, &ev);
    }
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_stopping = false;
    }
    m_loopThread = std::thread([this] { loop(); });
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
    if (m_loopThread.joinable()) m_loopThread.join();
    for (auto& w : m_workers)
        if (w.joinable()) w.join();
    m_workers.clear();
    for (auto& c : m_queue) close(std::move(c));
    m_queue.clear();
    for (auto& c : m_inbox) close(std::move(c));
    m_inbox.clear();
    for (auto& [fd, c] : m_open) close(std::move(c));
    m_open.clear();
    if (m_epoll >= 0) ::close(m_epoll);
    if (m_wakeFd >= 0) ::close(m_wakeFd);
    if (m_listenWatch >= 0) ::close(m_listenWatch);
    m_epoll = m_wakeFd = m_listenWatch = -1;
}

bool ServiceServer::process_and_close_socket(socket_t sock) {
    // The accepting thread only hands the socket on: its set-up is the worker's (TCP_NODELAY
    // comes from the listening socket, on which httplib sets it).
    auto c = std::make_unique<Connection>();
    c->fd = sock;
    c->quietSince = Clock::now();
    c->deadline = c->quietSince + secondsOf(m_limits.requestDeadline);
    // A new client sends its request at once: a worker waits a moment for it, as for a
    // kept-alive one, before the socket joins the event loop.
    dispatch(c);
    return true;
}

void ServiceServer::giveBack(std::unique_ptr<Connection> c) {
    bool wake;
    {
        std::lock_guard<std::mutex> lock(m_inboxMutex);
        wake = m_inbox.empty();
        m_inbox.push_back(std::move(c));
    }
    if (wake && m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(m_wakeFd, &one, sizeof one);
    }
}

void ServiceServer::close(std::unique_ptr<Connection> c) {
    if (!c || c->fd < 0) return;
    ::shutdown(c->fd, SHUT_RDWR);
    ::close(c->fd);
    c->fd = -1;
}

void ServiceServer::closeGracefully(std::unique_ptr<Connection> c) {
    if (!c || c->fd < 0) return;
    ::shutdown(c->fd, SHUT_WR);
    c->phase = Connection::Phase::Draining;
    c->in.clear();
    c->in.shrink_to_fit();
    c->out.clear();
    c->deadline = Clock::now() + secondsOf(m_limits.lingerLimit);
    giveBack(std::move(c));
}

bool ServiceServer::drain(Connection& c) {
    char buf[kReadChunk];
    for (std::size_t drained = 0; drained <= kMaxDrain;) {
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            drained += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return false;
}

bool ServiceServer::makeRoom() {
    if (m_listenWatch < 0) return false;
    pollfd p{m_listenWatch, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false; // nobody waits to be accepted
    const int probe = ::fcntl(m_wakeFd, F_DUPFD_CLOEXEC, 0);
    if (probe >= 0) {
        ::close(probe); // a descriptor is free: the accepting thread takes the client
        return false;
    }
    if (errno != EMFILE && errno != ENFILE) return false;
    std::vector<std::pair<Clock::time_point, int>> silent;
    for (const auto& [fd, c] : m_open)
        if (c->phase == Connection::Phase::Draining || (c->phase == Connection::Phase::Reading && c->in.empty() && !c->headEnd))
            silent.emplace_back(c->phase == Connection::Phase::Draining ? Clock::time_point::min() : c->quietSince, fd);
    if (silent.empty()) return false;
    // A quarter at a time, the longest silent first (closing sockets before them): room for a
    // burst of clients without closing every idle one for a single newcomer.
    const std::size_t n = std::max<std::size_t>(1, silent.size() / 4);
    std::partial_sort(silent.begin(), silent.begin() + static_cast<std::ptrdiff_t>(n), silent.end());
    for (std::size_t i = 0; i < n; ++i) {
        const int fd = silent[i].second;
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
        auto it = m_open.find(fd);
        close(std::move(it->second));
        m_open.erase(it);
    }
    return true;
}

void ServiceServer::watch(Connection& c) {
    epoll_event ev{};
    ev.events = c.phase == Connection::Phase::Writing ? EPOLLOUT : (EPOLLIN | EPOLLRDHUP);
    ev.data.fd = c.fd;
    if (::epoll_ctl(m_epoll, EPOLL_CTL_MOD, c.fd, &ev) != 0) ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, c.fd, &ev);
}

bool ServiceServer::dispatch(std::unique_ptr<Connection>& c) {
    std::unique_lock<std::mutex> lock(m_queueMutex);
    if (m_queue.size() >= m_limits.maxQueued || m_stopping) {
        static const char reply[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        if (m_stopping) {
            lock.unlock();
            [[maybe_unused]] const auto n = ::send(c->fd, reply, sizeof reply - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            close(std::move(c));
            return false;
        }
        // The rest of the request, or of a pipeline, is still unread: closed at once, the
        // connection would be reset, destroying the refusal and the replies sent before it. It
        // is closed as after a last reply instead, the refusal written first. Handed to the event
        // loop under the queue's lock, so that a stop, which sets m_stopping under it, finds the
        // connection there and closes it.
        c->out.clear();
        c->out.pending.assign(reply, sizeof reply - 1);
        c->closeAfter = true;
        if (!c->out.sendSome(c->fd, nullptr)) {
            close(std::move(c));
        } else if (!c->out.done()) {
            c->phase = Connection::Phase::Writing;
            c->deadline = Clock::now() + secondsOf(m_limits.writeStall);
            giveBack(std::move(c));
        } else {
            closeGracefully(std::move(c));
        }
        return false;
    }
    m_queue.push_back(std::move(c));
    m_queued.store(m_queue.size(), std::memory_order_relaxed);
    lock.unlock();
    m_queueReady.notify_one();
    return true;
}

void ServiceServer::readFrom(Connection& c) {
    // Into a buffer of the reading thread, then only what came is appended: growing the
    // request's string by a whole chunk for every few bytes of a slow sender (zero-filled, and
    // reallocated once past what was reserved) cost the event loop most of a millisecond a read,
    // which 128 dripping clients turned into a tenth of a second for everyone else.
    char buf[kReadChunk];
    ssize_t n;
    do n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n > 0) {
        c.in.append(buf, static_cast<std::size_t>(n));
        c.quietSince = Clock::now();
    }
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
        c.closeAfter = true; // the peer has gone
        return;
    }
    if (n > 0 && !c.sawData) {
        // The first bytes of a request start its deadline.
        c.sawData = true;
        c.deadline = Clock::now() + secondsOf(m_limits.requestDeadline);
    }
}

void ServiceServer::writeTo(Connection& c) {
    bool progressed = false;
    if (!c.out.sendSome(c.fd, &progressed)) {
        c.closeAfter = true;
        c.out.clear();
        return;
    }
    if (progressed) c.deadline = Clock::now() + secondsOf(m_limits.writeStall);
}

void ServiceServer::loop() {
    std::vector<epoll_event> events(256);
    const auto limitFor = [this](const std::string& target) { return bodyLimitFor(target); };
    auto lastSweep = Clock::now();
    const auto finish = [&](int fd) {
        // Done with in the loop: the connection leaves it (to a worker, or closed).
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
        auto it = m_open.find(fd);
        std::unique_ptr<Connection> c = std::move(it->second);
        m_open.erase(it);
        return c;
    };
    // After bytes arrived or a reply went out: on to a worker, closed, or left waiting.
    const auto advance = [&](Connection& c) {
        if (c.phase == Connection::Phase::Writing) {
            if (!c.out.done()) return;
            if (c.closeAfter) {
                closeGracefully(finish(c.fd));
                return;
            }
            c.phase = Connection::Phase::Reading;
            c.quietSince = Clock::now();
            c.sawData = !c.in.empty();
            c.deadline = Clock::now() + secondsOf(c.sawData ? m_limits.requestDeadline : m_limits.idleLimit);
            watch(c);
        }
        const Frame f = c.in.empty() && !c.headEnd ? Frame::More : frameRequest(c, m_limits.maxHeadBytes, limitFor);
        if (f == Frame::Bad) {
            closeGracefully(finish(c.fd));
            return;
        }
        if (f == Frame::Complete) {
            auto owned = finish(c.fd);
            dispatch(owned);
            return;
        }
        if (c.closeAfter) {
            close(finish(c.fd));
            return;
        }
        if (c.expectContinue && !c.continueSent && !c.tooLarge) {
            c.continueSent = true;
            [[maybe_unused]] const auto n = ::send(c.fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
    };

    // While descriptors are short, whether room was made is checked again soon.
    bool roomShort = false;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            if (m_stopping) return;
        }
        const int n = ::epoll_wait(m_epoll, events.data(), static_cast<int>(events.size()), roomShort ? 2 : 50);
        bool arrivals = roomShort;
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == m_wakeFd) {
                std::uint64_t count;
                [[maybe_unused]] const auto r = ::read(m_wakeFd, &count, sizeof count);
                continue;
            }
            if (fd == m_listenWatch) {
                arrivals = true;
                continue;
            }
            auto it = m_open.find(fd);
            if (it == m_open.end()) continue;
            Connection& c = *it->second;
            if (c.phase == Connection::Phase::Draining) {
                if (!drain(c)) close(finish(fd));
                continue;
            }
            if (c.phase == Connection::Phase::Writing) {
                if (events[i].events & (EPOLLERR | EPOLLHUP)) {
                    c.closeAfter = true;
                    c.out.clear();
                } else {
                    writeTo(c);
                }
            } else {
                readFrom(c);
            }
            advance(c);
        }
        std::vector<std::unique_ptr<Connection>> arrived;
        {
            std::lock_guard<std::mutex> lock(m_inboxMutex);
            arrived.swap(m_inbox);
        }
        for (auto& c : arrived) {
            Connection& ref = *c;
            const int fd = c->fd;
            m_open[fd] = std::move(c);
            watch(ref);
            if (ref.phase == Connection::Phase::Reading && !ref.in.empty()) advance(ref);
        }
        const auto now = Clock::now();
        if (now - lastSweep >= std::chrono::milliseconds(50)) arrivals = true;
        if (arrivals) roomShort = makeRoom();
        if (now - lastSweep >= std::chrono::milliseconds(50)) {
            lastSweep = now;
            std::vector<int> late;
            for (const auto& [fd, c] : m_open)
                if (c->deadline <= now) late.push_back(fd);
            for (int fd : late) close(finish(fd));
        }
    }
}

void ServiceServer::workerLoop() {
    for (;;) {
        std::unique_ptr<Connection> c;
        {
            std::unique_lock<std::mutex> lock(m_queueMutex);
            m_queueReady.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping) return;
            c = std::move(m_queue.front());
            m_queue.pop_front();
            m_queued.store(m_queue.size(), std::memory_order_relaxed);
        }
        work(std::move(c));
    }
}

void ServiceServer::work(std::unique_ptr<Connection> c) {
    const auto limitFor = [this](const std::string& target) { return bodyLimitFor(target); };
    const auto stayUntil = Clock::now() + secondsOf(m_limits.workerStay);
    if (!c->prepared) {
        // A new socket: non-blocking (for the event loop), and its request, which has
        // usually arrived by now, read at once.
        c->prepared = true;
        ::fcntl(c->fd, F_SETFL, ::fcntl(c->fd, F_GETFL) | O_NONBLOCK);
        readFrom(*c);
        if (c->closeAfter && c->in.empty()) {
            close(std::move(c));
            return;
        }
    }
    Frame f = c->in.empty() && !c->headEnd ? Frame::More : frameRequest(*c, m_limits.maxHeadBytes, limitFor);
    for (;;) {
        if (f == Frame::More && !c->headEnd && Clock::now() < stayUntil) {
            // The next request often follows at once: wait a moment for it here rather than
            // pass the socket through the event loop. While other connections wait for a
            // worker, only what has already come is taken: a burst of sockets that send nothing
            // would otherwise hold every worker for a moment each, and a fresh request behind
            // them for all those moments.
            pollfd p{c->fd, POLLIN, 0};
            const int millis = m_queued.load(std::memory_order_relaxed) ? 0 : std::max(1, static_cast<int>(m_limits.keepInWorker * 1000));
            if (::poll(&p, 1, millis) > 0) {
                readFrom(*c);
                if (c->closeAfter && c->in.empty()) {
                    close(std::move(c));
                    return;
                }
                f = frameRequest(*c, m_limits.maxHeadBytes, limitFor);
            }
        }
        if (f == Frame::Bad) {
            closeGracefully(std::move(c));
            return;
        }
        if (f == Frame::More) {
            if (c->closeAfter) {
                close(std::move(c));
                return;
            }
            c->phase = Connection::Phase::Reading;
            if (!c->sawData) c->deadline = Clock::now() + secondsOf(c->served ? m_limits.idleLimit : m_limits.requestDeadline);
            giveBack(std::move(c));
            return;
        }

        // The request whole, as the client sent it; one refused for its size reaches the
        // library with a length over the library's bound and no body, so that it answers 413.
        std::string request;
        if (c->tooLarge) {
            std::string head = c->in.substr(0, c->headEnd - 2);
            std::string kept;
            for (std::size_t at = 0; at < head.size();) {
                std::size_t end = head.find("\r\n", at);
                if (end == std::string::npos) end = head.size();
                const std::size_t colon = head.find(':', at);
                const bool drop = at > 0 && colon != std::string::npos && colon < end &&
                                  (sameWord(head.data() + at, colon - at, "content-length") ||
                                   sameWord(head.data() + at, colon - at, "transfer-encoding") ||
                                   sameWord(head.data() + at, colon - at, "expect"));
                if (!drop) kept.append(head, at, end - at).append("\r\n");
                at = end + 2;
            }
            request = kept + "Content-Length: " + std::to_string(payload_max_length_ + 1) + "\r\n\r\n";
            c->closeAfter = true;
        } else {
            request = c->in.substr(0, c->need);
        }
        const bool last = c->closeAfter || c->served + 1 >= m_limits.maxRequestsPerConnection;
        bool closed = false;
        bool ok;
        {
            RequestStream stream(*c, request);
            ok = process_request(stream, last, closed, nullptr);
        }
        c->in.erase(0, c->tooLarge ? c->headEnd : c->need);
        c->resetRequest();
        ++c->served;
        c->closeAfter = !ok || closed || last || !is_running();

        if (!c->out.sendSome(c->fd, nullptr)) {
            close(std::move(c));
            return;
        }
        if (!c->out.done()) {
            // The client reads slowly: the event loop writes the rest as it does.
            c->phase = Connection::Phase::Writing;
            c->deadline = Clock::now() + secondsOf(m_limits.writeStall);
            giveBack(std::move(c));
            return;
        }
        if (c->closeAfter) {
            closeGracefully(std::move(c));
            return;
        }
        c->quietSince = Clock::now();
        c->sawData = !c->in.empty();
        if (c->sawData) c->deadline = Clock::now() + secondsOf(m_limits.requestDeadline);
        f = c->in.empty() ? Frame::More : frameRequest(*c, m_limits.maxHeadBytes, limitFor);
    }
}
