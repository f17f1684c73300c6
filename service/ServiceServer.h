#pragma once
// The HTTP server of the local service: cpp-httplib's routing and request handling, with the
// connections managed here so that slow or idle clients cannot hold the workers.
//
// Accepted sockets wait in a lobby (one epoll thread) until a whole request head has arrived;
// only then does a worker read the body and answer. A request must arrive whole, head and
// body, within the request deadline; a keep-alive socket goes back to the lobby between
// requests and is closed when idle for longer than the idle limit. The workers are sized to
// the machine and their queue is bounded (beyond it a connection is refused with 503).
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

struct ServiceServerLimits {
    double requestDeadline = 5.0; // seconds for the head and body of one request
    double idleLimit = 2.0;       // seconds a kept-alive socket may wait for its next request
    std::size_t workers = 0;      // 0: sized to the machine
    std::size_t maxQueued = 1024; // connections ready for a worker, waiting
    std::size_t maxRequestsPerConnection = 100;
    int listenBacklog = 512;
};

class ServiceServer : public httplib::Server {
public:
    explicit ServiceServer(ServiceServerLimits limits = {});
    ~ServiceServer() override;

    // Binds like bind_to_port / bind_to_any_port, then widens the listen backlog.
    bool bindTo(const std::string& host, int port);
    int bindToAnyPort(const std::string& host);
    // Serves until stopAll (call from another thread); the lobby and workers start here.
    bool serve();
    // Stops accepting, closes every waiting connection and joins the workers.
    void stopAll();

    std::size_t workerCount() const { return m_workerCount; }

private:
    using Clock = std::chrono::steady_clock;
    struct Waiting {
        Clock::time_point deadline;
        bool sawData = false;
        std::size_t served = 0; // requests answered on this connection so far
    };
    struct Ready {
        int fd;
        std::size_t served;
    };

    // Called by httplib for each accepted socket (on the accepting thread): into the lobby.
    bool process_and_close_socket(socket_t sock) override;

    void admit(int fd, std::size_t served, bool keptAlive);
    void lobbyLoop();
    void workerLoop();
    void serveConnection(int fd, std::size_t served);
    void closeSocket(int fd);
    void refuse(int fd);

    ServiceServerLimits m_limits;
    std::size_t m_workerCount = 0;
    int m_epoll = -1;
    int m_wakeFd = -1;

    std::mutex m_lobbyMutex;
    std::map<int, Waiting> m_lobby;

    std::mutex m_queueMutex;
    std::condition_variable m_queueReady;
    std::deque<Ready> m_queue;
    bool m_stopping = false;

    std::thread m_lobbyThread;
    std::vector<std::thread> m_workers;
};
