// qingyu-service: the local weather service for development and end-to-end runs.
#include "WeatherService.h"

#include "AppIdentity.h"
#include "NSLog.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The handler writes this flag and main's wait loop polls it; volatile sig_atomic_t is the type a
// signal handler may portably store to.
volatile std::sig_atomic_t gStop = 0;

void onSignal(int) { gStop = 1; }

// Each connection is a descriptor: the soft limit (often 1024) is raised to what the system
// allows this process.
void raiseDescriptorLimit() {
    rlimit limit{};
    // Nothing to do when the limit can't be read or already sits at the hard limit. Failing to
    // raise it is only logged, and the service runs on with the lower limit.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) NSLog("service: could not raise the descriptor limit");
}

void usage() {
    std::fprintf(stderr,
                 "usage: qingyu-service [--port N] [--data DIR] [--files DIR] [--lists DIR] [--controls] [--warning AREA]\n"
                 "  --port N     port on 127.0.0.1 (default 8099; 0 picks a free one and prints it)\n"
                 "  --data DIR   folder for the service's state (client keys)\n"
                 "  --files DIR  folder served under /files\n"
                 "  --lists DIR  folder holding provinceList.xml, cityList.xml and landscapeList.xml\n"
                 "  --controls   serve GET /control for test controls\n"
                 "  --warning AREA  a warning on that place every day (a gale warning when it has none)\n");
}

} // namespace

int main(int argc, char** argv) {
    // Log lines start "qingyu: ", as the client's do.
    AppIdentity identity;
    identity.programName = "qingyu";
    // Set before raiseDescriptorLimit, which may already write a log line.
    setAppIdentity(identity);
    WeatherServiceOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the argument after the current option and moves i onto it, so the loop doesn't
        // read it as an option: with "--port 8099" at i = 1 it returns argv[2], leaves i at 2, and
        // the loop goes on at 3. The value is taken as it stands, even if it starts with "--".
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--port") {
            const std::string v = value();
            char* end = nullptr;
            const long port = std::strtol(v.c_str(), &end, 10);
            // Refuses text without digits, trailing characters ("80x") and values outside 0 to
            // 65535. A number too large for long is clamped by strtol to LONG_MAX, so the range
            // test catches it too.
            if (end == v.c_str() || *end != '\0' || port < 0 || port > 65535) {
                std::fprintf(stderr, "qingyu-service: bad port \"%s\"\n", v.c_str());
                return 2;
            }
            options.port = static_cast<int>(port);
        } else if (arg == "--data") {
            options.dataDir = value();
        } else if (arg == "--files") {
            options.filesDir = value();
        } else if (arg == "--lists") {
            options.listsDir = value();
        } else if (arg == "--warning") {
            options.standingWarning = value();
        } else if (arg == "--controls") {
            options.controlEndpoint = true;
        } else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else {
            usage();
            return 2;
        }
    }
    // Writing to a connection the peer has closed then fails with EPIPE instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    raiseDescriptorLimit();

    WeatherService service(options);
    // Both key checks come before start(), so a refused run never begins to listen.
    if (service.keys().folderInUse()) {
        std::fprintf(stderr, "qingyu-service: the data folder %s is in use by another qingyu-service\n",
                     service.dataDir().c_str());
        return 1;
    }
    if (!service.keys().unreadable().empty()) {
        std::fprintf(stderr, "qingyu-service: %s; not started\n", service.keys().unreadable().c_str());
        return 1;
    }
    if (!service.start()) {
        std::fprintf(stderr, "qingyu-service: cannot listen on 127.0.0.1:%d\n", options.port);
        return 1;
    }
    // Until it listens a signal ends the service as it comes, wherever the start is; from now
    // on it stops in order.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("qingyu-service listening on %s\n", service.serviceUrl().c_str());
    // Stdout is fully buffered when piped; without the flush a script waiting for the address,
    // such as the port picked for 0, would not see it.
    std::fflush(stdout);
    while (!gStop) usleep(100 * 1000);
    service.stop();
    return 0;
}
