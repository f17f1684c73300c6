// The reference of the service load benchmark: a bare cpp-httplib server with the service's
// settings (as many worker threads, the same body bound, keep-alive limits and TCP_NODELAY) that
// answers every POST to the service path with the same bytes, read once from a file.
//   qingyu-bare-service --port N --reply FILE
#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    int port = 0;
    std::string replyPath;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--port")) port = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--reply")) replyPath = argv[i + 1];
    }
    std::ifstream in(replyPath, std::ios::binary);
    if (!port || !in) {
        std::fprintf(stderr, "usage: qingyu-bare-service --port N --reply FILE\n");
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    const std::string reply = text.str();

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t workers = std::max<std::size_t>(8, 2 * cores);
    httplib::Server server;
    server.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(100);
    server.set_keep_alive_timeout(2);
    server.set_read_timeout(5, 0);
    server.set_write_timeout(5, 0);
    server.set_payload_max_length(64 * 1024);
    server.Post("/fuv_dz_client/service", [&reply](const httplib::Request&, httplib::Response& res) {
        res.set_content(reply, "application/json; charset=utf-8");
    });
    server.Get("/ready", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    std::printf("bare service on 127.0.0.1:%d, %zu workers, %zu-byte reply\n", port, workers, reply.size());
    std::fflush(stdout);
    return server.listen("127.0.0.1", port) ? 0 : 1;
}
