#include "WebPageSpawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>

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

pid_t WebPageSpawn(const std::string& program, int socketFd, int memoryFd, std::string warmUpText) {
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
    // Its parent's id (it ends at once if it finds another parent), then the text the app's
    // pages show most, which it lays out once ahead of its first page.
    std::string parent = std::to_string(getpid());
    char* argv[] = {const_cast<char*>("web-page"), parent.data(), warmUpText.data(), nullptr};
    pid_t pid = -1;
    if (!err) err = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        errno = err;
        return -1;
    }
    return pid;
}
