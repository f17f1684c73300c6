#include "WebPageProtocol.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Heads are small (an operation and a few numbers); bulk data goes in files.
constexpr std::size_t kMaxHead = 32u << 10;
constexpr std::size_t kMaxData = 256u << 20;

bool sendWithFds(int socket, const std::string& text, const int* fds, int count, bool noWait) {
    struct iovec iov {
        const_cast<char*>(text.data()), text.size()
    };
    struct msghdr msg {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(struct cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    if (count > 0) {
        msg.msg_control = control;
        msg.msg_controllen = CMSG_SPACE(size_t(count) * sizeof(int));
        struct cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(size_t(count) * sizeof(int));
        std::memcpy(CMSG_DATA(c), fds, size_t(count) * sizeof(int));
    }
    for (;;) {
        ssize_t n = sendmsg(socket, &msg, MSG_NOSIGNAL | (noWait ? MSG_DONTWAIT : 0));
        if (n == ssize_t(text.size())) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

} // namespace

int WebPageMemoryFile(std::size_t size) {
    int fd = memfd_create("web-page", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return -1;
    if (ftruncate(fd, off_t(size)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

WebPageMapping::~WebPageMapping() {
    if (map) munmap(map, bytes);
}

std::shared_ptr<WebPageMapping> WebPageMapForReading(int fd) {
    struct stat st {};
    const int seals = fcntl(fd, F_GET_SEALS);
    if (seals < 0 || !(seals & F_SEAL_SHRINK) || fstat(fd, &st) != 0 || st.st_size <= 0) return nullptr;
    auto m = std::make_shared<WebPageMapping>();
    m->bytes = std::size_t(st.st_size);
    m->map = mmap(nullptr, m->bytes, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (m->map == MAP_FAILED) {
        m->map = nullptr;
        return nullptr;
    }
    m->device = st.st_dev;
    m->inode = st.st_ino;
    return m;
}

bool WebPageSend(int socket, Json head, const std::string& data, int file, bool noWait) {
    head["data"] = !data.empty();
    head["file"] = file >= 0;
    const std::string text = head.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (text.size() > kMaxHead) return false;
    int fds[2];
    int count = 0;
    int dataFd = -1;
    if (!data.empty()) {
        dataFd = WebPageMemoryFile(data.size());
        if (dataFd < 0) return false;
        // The receiver reads what was written, never a file that changes under it.
        if (pwrite(dataFd, data.data(), data.size(), 0) != ssize_t(data.size()) ||
            fcntl(dataFd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
            close(dataFd);
            return false;
        }
        fds[count++] = dataFd;
    }
    if (file >= 0) fds[count++] = file;
    bool ok = sendWithFds(socket, text, fds, count, noWait);
    if (dataFd >= 0) close(dataFd);
    return ok;
}

std::optional<WebPageMessage> WebPageReceive(int socket) {
    std::string text(kMaxHead, '\0');
    struct iovec iov {
        text.data(), text.size()
    };
    struct msghdr msg {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(struct cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    msg.msg_control = control;
    msg.msg_controllen = sizeof(control);
    ssize_t n;
    do n = recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return std::nullopt;
    text.resize(std::size_t(n));
    std::vector<int> fds;
    for (struct cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS)
            for (size_t i = 0; CMSG_LEN((i + 1) * sizeof(int)) <= c->cmsg_len; ++i) {
                int got;
                std::memcpy(&got, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
                fds.push_back(got);
            }
    auto closeAll = [&] {
        for (int fd : fds) close(fd);
    };
    auto parsed = JSONParse(text);
    if (!parsed || !parsed->is_object() || (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) {
        closeAll();
        return std::nullopt;
    }
    WebPageMessage out;
    out.head = std::move(*parsed);
    const bool hasData = out.head.value("data", false), hasFile = out.head.value("file", false);
    if (fds.size() != size_t(hasData) + size_t(hasFile)) {
        closeAll();
        return std::nullopt;
    }
    if (hasData) {
        struct stat st {};
        bool ok = fstat(fds[0], &st) == 0 && st.st_size >= 0 && std::size_t(st.st_size) <= kMaxData;
        if (ok) {
            out.data.resize(std::size_t(st.st_size));
            ok = pread(fds[0], out.data.data(), out.data.size(), 0) == ssize_t(out.data.size());
        }
        if (!ok) {
            closeAll();
            return std::nullopt;
        }
        close(fds[0]);
    }
    if (hasFile) out.fd = fds.back();
    return out;
}
