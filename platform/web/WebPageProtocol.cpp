/*
 * Moves one message at a time between two processes over a socket, as a JSON head plus optional
 * bulk bytes and an optional open file. The sender puts the bytes into the datagram behind the
 * head if both fit, else into a sealed memory file whose descriptor travels as ancillary data. The
 * receiver rebuilds the same message, refusing one whose descriptors or trailing bytes disagree
 * with its head. Both sides rely on the data descriptor coming before the caller's file. Mapping a
 * memory file for reading is a separate path that copies nothing.
 */
#include "WebPageProtocol.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// Heads are small (an operation and a few numbers); bulk data goes in files, or, when head
// and data together fit this bound, in the datagram after the head.
constexpr std::size_t kMaxHead = 32u << 10;
// Applies to data files on receipt, checked before room for the bytes is allocated.
constexpr std::size_t kMaxData = 256u << 20;

// Gathers head, separator and inlined bytes into one datagram without joining them in memory
// first. `count` may be at most 2, the room in `control`. MSG_NOSIGNAL makes a closed peer show up
// as a failed send instead of a SIGPIPE that could end the process.
bool sendWithFds(int socket, const std::string& text, const std::string* inlined, const int* fds, int count, bool noWait) {
    static const char separator = '\0';
    struct iovec iov[3] = {{const_cast<char*>(text.data()), text.size()}, {const_cast<char*>(&separator), 1}, {nullptr, 0}};
    std::size_t length = text.size();
    if (inlined) {
        iov[2] = {const_cast<char*>(inlined->data()), inlined->size()};
        length += 1 + inlined->size();
    }
    struct msghdr msg {};
    msg.msg_iov = iov;
    msg.msg_iovlen = inlined ? 3 : 1;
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
        if (n == ssize_t(length)) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

} // namespace

// The caller owns the descriptor. MFD_ALLOW_SEALING has to be given at creation, or the
// F_ADD_SEALS in WebPageSend would fail.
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
    // Without the shrink seal the file could be cut short while mapped, and touching the lost
    // pages would raise SIGBUS. An empty file is refused because mmap rejects a zero length.
    if (seals < 0 || !(seals & F_SEAL_SHRINK) || fstat(fd, &st) != 0 || st.st_size <= 0) return nullptr;
    auto m = std::make_shared<WebPageMapping>();
    m->bytes = std::size_t(st.st_size);
    m->map = mmap(nullptr, m->bytes, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (m->map == MAP_FAILED) {
        // MAP_FAILED is not null, so without this reset the destructor would try to unmap it.
        m->map = nullptr;
        return nullptr;
    }
    m->device = st.st_dev;
    m->inode = st.st_ino;
    return m;
}

bool WebPageSend(int socket, Json head, const std::string& data, int file, bool noWait) {
    // Small data follows the head in the datagram after a NUL (which no JSON text holds): no
    // memory file to make, write, seal and read for a small page or answer.
    head["data"] = false;
    head["file"] = file >= 0;
    const bool small = !data.empty() && data.size() < kMaxHead;
    // The count is part of the text being measured, so it must be in the head before the dump.
    // With a 60-byte text and 100 bytes of data the datagram takes 60 + 1 + 100 = 161 bytes and
    // goes inline; 2000 + 1 + 31000 = 33001 exceeds 32768, so that data goes to a file and the
    // head is written again.
    if (small) head["inline"] = data.size();
    std::string text = head.dump(-1, ' ', false, Json::error_handler_t::replace);
    const bool inlined = small && text.size() + 1 + data.size() <= kMaxHead;
    if (!data.empty() && !inlined) {
        head.erase("inline");
        head["data"] = true;
        text = head.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    if (text.size() > kMaxHead) return false;
    int fds[2];
    int count = 0;
    int dataFd = -1;
    if (!data.empty() && !inlined) {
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
    // Goes after the data file: the receiver tells the two apart by position alone.
    if (file >= 0) fds[count++] = file;
    bool ok = sendWithFds(socket, text, inlined ? &data : nullptr, fds, count, noWait);
    // The queued message holds its own reference to the file, so closing here doesn't take it from
    // the receiver.
    if (dataFd >= 0) close(dataFd);
    return ok;
}

std::optional<WebPageMessage> WebPageReceive(int socket) {
    // The receiving thread's datagram buffer, made once; a byte longer than any message, so
    // that a longer one shows as truncated.
    thread_local const std::unique_ptr<char[]> buffer(new char[kMaxHead + 1]);
    struct iovec iov {
        buffer.get(), kMaxHead + 1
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
    const std::string_view datagram(buffer.get(), std::size_t(n));
    // Only the first NUL separates, so inlined data may itself contain NULs. Without one, `nul` is
    // npos and the whole datagram is head.
    const std::size_t nul = datagram.find('\0');
    const std::string_view text = datagram.substr(0, nul);
    std::vector<int> fds;
    for (struct cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS)
            for (size_t i = 0; CMSG_LEN((i + 1) * sizeof(int)) <= c->cmsg_len; ++i) {
                int got;
                std::memcpy(&got, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
                fds.push_back(got);
            }
    // Received descriptors are already open in this process, so every refusal below must close
    // them or they leak.
    auto closeAll = [&] {
        for (int fd : fds) close(fd);
    };
    auto parsed = std::size_t(n) <= kMaxHead ? JSONParse(std::string(text)) : std::nullopt;
    if (!parsed || !parsed->is_object() || (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) {
        closeAll();
        return std::nullopt;
    }
    WebPageMessage out;
    out.head = std::move(*parsed);
    const bool hasData = out.head.value("data", false), hasFile = out.head.value("file", false);
    // After the head comes exactly the data it announces, or nothing.
    const auto announced = out.head.find("inline");
    // For a 161-byte datagram with its NUL at 60, "inline" must be 161 - 60 - 1 = 100. Inlined
    // bytes and a data file exclude each other.
    const bool inlineFits = announced == out.head.end()
                                ? nul == std::string_view::npos
                                : !hasData && nul != std::string_view::npos && announced->is_number_unsigned() &&
                                      announced->get<std::size_t>() == datagram.size() - nul - 1;
    if (fds.size() != size_t(hasData) + size_t(hasFile) || !inlineFits) {
        closeAll();
        return std::nullopt;
    }
    if (announced != out.head.end()) out.data.assign(datagram.substr(nul + 1));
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
    // The last descriptor is the file whether or not a data file preceded it. It stays open, and
    // closing it falls to the caller, as WebPageMessage has no destructor that would.
    if (hasFile) out.fd = fds.back();
    return out;
}
