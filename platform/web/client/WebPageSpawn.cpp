#include "WebPageSpawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

extern char** environ;

namespace {

// A copy of `fd` above the descriptors the program gets, so that placing one never
// overwrites the other (-1 stays -1).
struct Above {
    int fd = -1;
    explicit Above(int from) : fd(from >= 0 ? fcntl(from, F_DUPFD_CLOEXEC, 5) : -1) {}
    ~Above() {
        if (fd >= 0) close(fd);
    }
};

} // namespace

pid_t WebPageSpawn(const std::string& program, int socketFd, int memoryFd, const std::vector<std::string>& args) {
    Above socket(socketFd), memory(memoryFd);
    if (socket.fd < 0 || (memoryFd >= 0 && memory.fd < 0)) return -1;
    posix_spawn_file_actions_t actions;
    if (int err = posix_spawn_file_actions_init(&actions); err != 0) {
        errno = err;
        return -1;
    }
    // (dup2 clears close-on-exec.)
    int err = posix_spawn_file_actions_adddup2(&actions, socket.fd, 3);
    if (!err && memory.fd >= 0) err = posix_spawn_file_actions_adddup2(&actions, memory.fd, 4);
    if (!err) err = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!err) err = posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!err) err = posix_spawn_file_actions_addclosefrom_np(&actions, memory.fd >= 0 ? 5 : 4);
    // Its parent's id (it ends at once if it finds another parent), then the caller's arguments.
    std::string parent = std::to_string(getpid());
    std::vector<char*> argv = {const_cast<char*>("web-page"), parent.data()};
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (!err) err = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        errno = err;
        return -1;
    }
    return pid;
}
