#pragma once
// The HTTP server of the local service: cpp-httplib's routing and request handling, with the
// connections managed here so that slow or idle clients cannot hold the workers.
//
// One event-loop thread owns the sockets. It reads each request whole, head and body, within
// one deadline per request, and only then hands it to a worker, which answers it from memory.
// The worker sends what the socket takes at once; the rest of a large reply is written by the
// event loop as the client reads it. A kept-alive socket stays in its worker for a moment, in
// case the next request follows at once, and then goes back to the event loop, where it is
// closed when idle for longer than the idle limit. Bodies are bounded per path; a body over
// its bound is refused with 413 without being kept. The workers are sized to the machine and
// their queue is bounded (beyond it a connection is refused with 503).
//
// A connection closed by the service (after its last request, on a request it cannot frame,
// or after its refusal) is shut down for writing and what the client still sends is read and dropped until the
// client closes too, for at most the linger limit: closing with unread bytes would make the
// kernel reset the connection and destroy replies the client has not read yet. When the
// process runs out of descriptors while clients wait to be accepted, the connections that have
// been silent the longest with no request begun are closed to make room.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

struct ServiceServerLimits {
    double requestDeadline = 5.0; // seconds for the head and body of one request
    double idleLimit = 2.0;       // seconds a kept-alive socket may wait for its next request
    double writeStall = 5.0;      // seconds a reply may wait for its client to read more
    double lingerLimit = 2.0;     // seconds a closing socket reads what its client still sends
    std::size_t workers = 0;      // 0: sized to the machine
    std::size_t maxQueued = 1024; // requests ready for a worker, waiting
    std::size_t maxRequestsPerConnection = 100;
    std::size_t maxHeadBytes = 16384;
    std::size_t bodyBytes = 64 * 1024; // the bound of paths without one of their own
    double keepInWorker = 0.002;       // seconds a worker waits for a kept-alive socket's next request
    double workerStay = 0.005;         // seconds a kept-alive socket may stay in one worker
    int listenBacklog = 512;
};

class ServiceServer : public httplib::Server {
public:
    explicit ServiceServer(ServiceServerLimits limits = {});
    ~ServiceServer() override;

    // The body bound of requests to this exact path (before any "?"); set before serving.
    void setBodyLimit(const std::string& path, std::size_t bytes);
    // Binds like bind_to_port / bind_to_any_port, then widens the listen backlog.
    bool bindTo(const std::string& host, int port);
    int bindToAnyPort(const std::string& host);
    // Serves until stopAll (call from another thread); the event loop and workers start here.
    bool serve();
    // Stops accepting, closes every connection and joins the workers.
    void stopAll();

    std::size_t workerCount() const { return m_workerCount; }
    // Requests ready and waiting for a worker (tests and diagnostics).
    std::size_t queuedCount() const { return m_queued.load(std::memory_order_relaxed); }

    // A reply body that lives in a shared buffer (a file many clients read at once): sent from
    // the buffer itself, never copied per request.
    static void setSharedContent(httplib::Response& res, std::shared_ptr<const std::string> bytes, const std::string& type);

    struct Connection;

private:
    using Clock = std::chrono::steady_clock;

    // Called by httplib for each accepted socket (on the accepting thread).
    bool process_and_close_socket(socket_t sock) override;

    void loop();
    void workerLoop();
    // Answers the connection's complete request, and the next ones while they follow at once.
    void work(std::unique_ptr<Connection> c);
    // Back to the event loop (reading or writing), or closed.
    void giveBack(std::unique_ptr<Connection> c);
    bool dispatch(std::unique_ptr<Connection>& c); // false: refused
    void readFrom(Connection& c);
    void writeTo(Connection& c);
    void watch(Connection& c);
    void close(std::unique_ptr<Connection> c);
    // Closed once the client has read the replies (any thread): see above.
    void closeGracefully(std::unique_ptr<Connection> c);
    // Reads and drops what a closing connection's client sends; false when it is done.
    bool drain(Connection& c);
    // Closes silent connections when descriptors have run out and clients wait; true when
    // some were closed. The event loop's.
    bool makeRoom();
    std::size_t bodyLimitFor(const std::string& target) const;

    ServiceServerLimits m_limits;
    std::size_t m_workerCount = 0;
    std::map<std::string, std::size_t> m_bodyLimits;
    int m_epoll = -1;
    int m_wakeFd = -1;
    int m_listenWatch = -1; // the listening socket as the event loop watches it (a duplicate)

    // Owned by the event loop.
    std::unordered_map<int, std::unique_ptr<Connection>> m_open;

    // Handed to the event loop by the accepting thread and the workers.
    std::mutex m_inboxMutex;
    std::vector<std::unique_ptr<Connection>> m_inbox;

    std::mutex m_queueMutex;
    std::condition_variable m_queueReady;
    std::deque<std::unique_ptr<Connection>> m_queue;
    std::atomic<std::size_t> m_queued{0}; // m_queue's length, read without the lock
    bool m_stopping = false;

    std::thread m_loopThread;
    std::vector<std::thread> m_workers;
};
