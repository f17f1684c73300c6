/*
 * Carries requests and answers between two processes as single datagrams: a JSON head, then bulk
 * data either inline after a NUL or in a memory file passed as a descriptor. The typed senders
 * turn a struct into head and data and give them to WebPageSend; the other side calls
 * WebPageReceive, then the matching decoder on the message it got. Senders cut most lists and
 * addresses to the bounds in WebPageBounds, while decoders refuse a whole message for one field
 * over them. A decoder reports the first problem in one shared error text and takes over the
 * message's descriptor, so a message is decoded once.
 */
#include "WebPageProtocol.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// Heads are small (an operation and a few numbers); bulk data goes in files, or, when head
// and data together fit this bound, in the datagram after the head.
constexpr std::size_t kMaxHead = 32u << 10;
// WebPageReceive compares a data file's size with this before it allocates memory for the copy.
constexpr std::size_t kMaxData = 256u << 20;

// Sends text, and optionally a NUL with inlined data, as one message with up to two descriptors
// attached. A refused or short send is false, and so is a full socket when noWait is set; only an
// interrupted call is tried again. The descriptors stay the caller's, since the kernel gives the
// receiver duplicates.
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
    // Room for two descriptors, the most WebPageSend attaches; a higher count would overrun this
    // array. The alignment is needed because a cmsghdr is written straight into it.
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
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the process.
        ssize_t n = sendmsg(socket, &msg, MSG_NOSIGNAL | (noWait ? MSG_DONTWAIT : 0));
        if (n == ssize_t(length)) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

} // namespace

// Makes an anonymous file of the given size, filled with zeros, which the caller must close; -1 on
// failure. MFD_ALLOW_SEALING has to be asked for here, because without it the seals
// WebPageDataFile adds later would be refused.
int WebPageMemoryFile(std::size_t size) {
    int fd = memfd_create("web-page", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return -1;
    if (ftruncate(fd, off_t(size)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A mapping that failed leaves map null, so there is nothing to undo then.
WebPageMapping::~WebPageMapping() {
    if (map) munmap(map, bytes);
}

// Maps the first `bytes` of a memory file read-only, or the whole file when `bytes` is 0; null
// when the file is unsealed, empty or shorter than asked. The descriptor is left open and stays
// the caller's, and closing it does not end the mapping.
std::shared_ptr<WebPageMapping> WebPageMapForReading(int fd, std::size_t bytes) {
    struct stat st {};
    const int seals = fcntl(fd, F_GET_SEALS);
    // Without the shrink seal the other process could cut the file after the size check, and
    // reading a page past the new end would kill this process with SIGBUS. A descriptor that does
    // not support seals gives -1 and is refused as well.
    if (seals < 0 || !(seals & F_SEAL_SHRINK) || fstat(fd, &st) != 0 || st.st_size <= 0) return nullptr;
    // Only what is needed is mapped (and its pages made): a file may be far larger.
    if (bytes > std::size_t(st.st_size)) return nullptr;
    auto m = std::make_shared<WebPageMapping>();
    m->bytes = bytes ? bytes : std::size_t(st.st_size);
    m->map = mmap(nullptr, m->bytes, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
    // MAP_FAILED is not null, so it is replaced before the destructor runs; otherwise munmap would
    // be called on it.
    if (m->map == MAP_FAILED) {
        m->map = nullptr;
        return nullptr;
    }
    // Device and inode together identify the file itself, whatever descriptor number it arrived
    // under.
    m->device = st.st_dev;
    m->inode = st.st_ino;
    return m;
}

// Makes a file, lets the callback fill it, then seals size and contents for good. The callback
// must leave no writable shared mapping behind, or the write seal fails and the call answers -1.
// On success the caller owns the descriptor.
int WebPageDataFile(std::size_t size, const std::function<bool(int fd)>& write) {
    const int fd = WebPageMemoryFile(size);
    if (fd < 0) return -1;
    // The receiver reads what was written, never a file that changes under it.
    if (!write(fd) || fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Picks one of three routes for the data: inline in the datagram, a new sealed file made here, or
// the caller's own dataFile, in which case the `data` string is not sent. Both dataFile and file
// remain the caller's to close.
bool WebPageSend(int socket, Json head, const std::string& data, int file, bool noWait, int dataFile) {
    // Small data follows the head in the datagram after a NUL (which no JSON text holds): no
    // memory file to make, write, seal and read for a small page or answer.
    head["data"] = dataFile >= 0;
    // These two flags tell the receiver how many descriptors to expect. Their order is fixed: the
    // data file first, the other file second.
    head["file"] = file >= 0;
    const bool small = dataFile < 0 && !data.empty() && data.size() < kMaxHead;
    if (small) head["inline"] = data.size();
    // The replace handler turns invalid UTF-8 into U+FFFD; the default handler would throw on it.
    std::string text = head.dump(-1, ' ', false, Json::error_handler_t::replace);
    // The size is tested on the finished text, because the "inline" entry lengthens the head too.
    // With a 60-byte head, 30000 bytes of data make 30061 and go inline, while 32760 bytes make
    // 32821, over 32768, and go in a file.
    const bool inlined = small && text.size() + 1 + data.size() <= kMaxHead;
    if (!data.empty() && !inlined) {
        // The head was written for inline data that no longer fits, so it is corrected and written
        // again. A leftover "inline" would make the receiver refuse the message.
        head.erase("inline");
        head["data"] = true;
        text = head.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    // An oversized head is refused before a data file is made, so there is nothing to close on
    // this path.
    if (text.size() > kMaxHead) return false;
    int fds[2];
    int count = 0;
    int dataFd = -1;
    if (dataFile >= 0) {
        fds[count++] = dataFile;
    } else if (!data.empty() && !inlined) {
        dataFd = WebPageDataFile(data.size(), [&](int fd) { return pwrite(fd, data.data(), data.size(), 0) == ssize_t(data.size()); });
        if (dataFd < 0) return false;
        fds[count++] = dataFd;
    }
    if (file >= 0) fds[count++] = file;
    bool ok = sendWithFds(socket, text, inlined ? &data : nullptr, fds, count, noWait);
    // Only the file made here is closed. A message already queued keeps its own reference to it.
    if (dataFd >= 0) close(dataFd);
    return ok;
}

// Waits for one message and returns its head, its data copied out and at most one descriptor,
// which then belongs to the caller. A closed socket, a failed read and a malformed message all
// give nullopt. By the time the head is examined the kernel has already opened the descriptors
// here, so the refusals below close them.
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
    // MSG_CMSG_CLOEXEC marks the descriptors close-on-exec as they arrive, leaving no moment in
    // which a program started by another thread could inherit them.
    do n = recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return std::nullopt;
    const std::string_view datagram(buffer.get(), std::size_t(n));
    const std::size_t nul = datagram.find('\0');
    // Without a NUL the position is npos and the head is the whole datagram.
    const std::string_view text = datagram.substr(0, nul);
    std::vector<int> fds;
    for (struct cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS)
            for (size_t i = 0; CMSG_LEN((i + 1) * sizeof(int)) <= c->cmsg_len; ++i) {
                int got;
                // Copied byte by byte because the control data need not be aligned for an int.
                std::memcpy(&got, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
                fds.push_back(got);
            }
    auto closeAll = [&] {
        for (int fd : fds) close(fd);
    };
    auto parsed = std::size_t(n) <= kMaxHead ? JSONParse(std::string(text)) : std::nullopt;
    // MSG_CTRUNC means more descriptors were sent than the control buffer holds, so those that did
    // arrive cannot be matched to the head.
    if (!parsed || !parsed->is_object() || (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) {
        closeAll();
        return std::nullopt;
    }
    WebPageMessage out;
    out.head = std::move(*parsed);
    const bool hasData = out.head.value("data", false), hasFile = out.head.value("file", false);
    // After the head comes exactly the data it announces, or nothing.
    const auto announced = out.head.find("inline");
    // For example a datagram of 141 bytes with its NUL at 40 must announce 141 - 40 - 1 = 100. A
    // NUL nobody announced, a wrong length, or inline data together with a data file is refused.
    const bool inlineFits = announced == out.head.end()
                                ? nul == std::string_view::npos
                                : !hasData && nul != std::string_view::npos && announced->is_number_unsigned() &&
                                      announced->get<std::size_t>() == datagram.size() - nul - 1;
    // Each flag counts as 0 or 1, so a descriptor the head does not mention is refused just like a
    // missing one. The accesses to fds[0] and fds.back() below rely on this.
    if (fds.size() != size_t(hasData) + size_t(hasFile) || !inlineFits) {
        closeAll();
        return std::nullopt;
    }
    // Copied out because the thread's next receive overwrites the buffer.
    if (announced != out.head.end()) out.data.assign(datagram.substr(nul + 1));
    if (hasData) {
        struct stat st {};
        // The size is checked before resize, so a huge file costs no memory.
        bool ok = fstat(fds[0], &st) == 0 && st.st_size >= 0 && std::size_t(st.st_size) <= kMaxData;
        if (ok) {
            out.data.resize(std::size_t(st.st_size));
            // pread starts at offset 0 whatever the file position, which both processes share. A
            // short read counts as a failure.
            ok = pread(fds[0], out.data.data(), out.data.size(), 0) == ssize_t(out.data.size());
        }
        if (!ok) {
            closeAll();
            return std::nullopt;
        }
        close(fds[0]);
    }
    // The last descriptor is the second when a data file came first, otherwise the only one.
    if (hasFile) out.fd = fds.back();
    return out;
}

// ---- Typed messages ----

namespace {

namespace B = WebPageBounds;

// "hit" names both a request and its answer. The decoders tell them apart by the enum's order,
// taking requests up to Paint and answers from Ready on, so a new operation must be placed on the
// right side of that border as well as listed here.
constexpr std::pair<WebPageOp, const char*> kOps[] = {
    {WebPageOp::Parse, "parse"},   {WebPageOp::Run, "run"},         {WebPageOp::Layout, "layout"},   {WebPageOp::Resize, "resize"},
    {WebPageOp::Image, "image"},   {WebPageOp::Eval, "eval"},       {WebPageOp::Hit, "hit"},         {WebPageOp::Tick, "tick"},
    {WebPageOp::Paint, "paint"},   {WebPageOp::Ready, "ready"},     {WebPageOp::Parsed, "parsed"},   {WebPageOp::LaidOut, "laidout"},
    {WebPageOp::Result, "result"}, {WebPageOp::HitAnswer, "hit"},   {WebPageOp::Ticked, "ticked"},   {WebPageOp::Painted, "painted"},
};

// An operation missing from the table gives an empty name, which the decoders match to nothing and
// refuse.
const char* opName(WebPageOp op) {
    for (auto& [o, name] : kOps)
        if (o == op) return name;
    return "";
}

std::string dumped(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Shortens to at most `bound` bytes without splitting a UTF-8 character. With the bytes 61 E4 B8
// AD and a bound of 2, byte 2 (B8) continues a character, so the cut moves back to 1 and only the
// "a" is kept.
std::string cut(const std::string& s, std::size_t bound) {
    if (s.size() <= bound) return s;
    std::size_t at = bound;
    while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at; // (whole characters)
    return s.substr(0, at);
}

// Drops the items past `count` and shortens the long ones, because Fields::texts at the other end
// does not shorten: one item over fails the message.
Json strings(const std::vector<std::string>& list, std::size_t count, std::size_t length) {
    Json out = Json::array();
    for (std::size_t i = 0; i < list.size() && i < count; ++i) out.push_back(cut(list[i], length));
    return out;
}

Json rectJson(const WebPageRect& r) { return Json::array({r.x, r.y, r.width, r.height}); }

Json paintJson(const WebPagePaintPart& p) {
    Json j = {{"x", p.x}, {"y", p.y}, {"width", p.width}, {"height", p.height}, {"scale", p.scale}};
    // Zero is left out of these three, and readPaintPart reads a missing one as 0.
    if (p.held) j["held"] = p.held;
    if (p.shown) j["shown"] = p.shown;
    if (p.released) j["released"] = p.released;
    return j;
}

Json paintedJson(const WebPagePainted& p) {
    // Nothing painted travels as an empty object, which readPainted recognizes before it demands
    // any field.
    if (!p.present) return Json::object();
    Json j = {{"x", p.x},           {"y", p.y},         {"width", p.width}, {"height", p.height}, {"scale", p.scale},
              {"pixelWidth", p.pixelWidth}, {"pixelHeight", p.pixelHeight}, {"stride", p.stride}, {"id", p.id}};
    // A missing list and an empty one mean different things to the reader: the first leaves damage
    // unset, the second sets it to no rectangles.
    if (p.damage) {
        Json d = Json::array();
        for (std::size_t i = 0; i < p.damage->size() && i < B::kDamage; ++i) d.push_back(rectJson((*p.damage)[i]));
        j["damage"] = d;
    }
    return j;
}

Json formJson(const WebPageForm& f) {
    // readForm tells a real form by its "fields" key, so a form without any fields still writes an
    // empty list, and a control outside a form writes no key at all.
    if (!f.inForm) return Json::object();
    Json fields = Json::array();
    for (std::size_t i = 0; i < f.fields.size() && i < B::kFields; ++i) fields.push_back(Json::array({f.fields[i].first, f.fields[i].second}));
    Json j = {{"fields", fields}};
    if (f.action) j["action"] = *f.action;
    if (f.method) j["method"] = *f.method;
    return j;
}

// Reads the fields of one object, each checked; the first field that is missing, of another
// type or out of its range is the error, and the rest reads as defaults.
class Fields {
public:
    // Several readers, one for each nested object, usually share one error string. The object is
    // kept by pointer and must outlive the reader; one of the wrong type is treated as having no
    // fields.
    Fields(const Json& object, std::string& error, const char* where) : m_error(error), m_where(where) {
        if (!object.is_object()) fail("", "not an object");
        else m_object = &object;
    }
    // Asks about the shared error, so it is also false after another reader failed.
    bool ok() const { return m_error.empty(); }
    const Json* find(const char* key) const {
        if (!m_object) return nullptr;
        auto it = m_object->find(key);
        return it == m_object->end() ? nullptr : &*it;
    }
    void fail(const char* key, const char* why) {
        // The first failure stays and later ones are dropped, so callers may read on and check
        // once at the end. Reads like "answer.seq: missing", or "paint: not an object" when the
        // key is empty.
        if (m_error.empty()) m_error = std::string(m_where) + (*key ? std::string(".") + key : std::string()) + ": " + why;
    }
    // The fallback excuses only a missing field; one of the wrong type or out of range is an error
    // even when a fallback exists. Both ends of the range are allowed.
    double number(const char* key, double min, double max, std::optional<double> fallback = std::nullopt) {
        const Json* v = find(key);
        if (!v) {
            if (!fallback) fail(key, "missing");
            return fallback.value_or(0);
        }
        if (!v->is_number()) return fail(key, "not a number"), fallback.value_or(0);
        const double d = v->get<double>();
        // NaN would pass both comparisons, hence the separate test for finite values.
        if (!std::isfinite(d) || d < min || d > max) return fail(key, "out of range"), fallback.value_or(0);
        return d;
    }
    std::optional<double> optionalNumber(const char* key, double min, double max) {
        // Missing is no error here, but a field that is present must pass the full check.
        if (!find(key)) return std::nullopt;
        return number(key, min, max);
    }
    std::uint64_t count(const char* key, std::optional<std::uint64_t> fallback = std::nullopt) {
        const Json* v = find(key);
        if (!v) {
            if (!fallback) fail(key, "missing");
            return fallback.value_or(0);
        }
        // The unsigned test comes first because a value above the signed range would turn negative
        // in the second one. -5 is refused, and so is 3.0, which is stored as a floating-point
        // number.
        const bool whole = v->is_number_unsigned() || (v->is_number_integer() && v->get<long long>() >= 0);
        if (!whole || v->get<std::uint64_t>() > B::kMaxCount) return fail(key, "not a count"), fallback.value_or(0);
        return v->get<std::uint64_t>();
    }
    int integer(const char* key, int min, int max) {
        const Json* v = find(key);
        if (!v) return fail(key, "missing"), 0;
        if (!v->is_number_integer() || v->get<long long>() < min || v->get<long long>() > max) return fail(key, "out of range"), 0;
        // The range given by the caller lies within int, so the conversion loses nothing.
        return int(v->get<long long>());
    }
    bool boolean(const char* key, std::optional<bool> fallback = std::nullopt) {
        const Json* v = find(key);
        if (!v) {
            if (!fallback) fail(key, "missing");
            return fallback.value_or(false);
        }
        // 0 and 1 do not pass for booleans.
        if (!v->is_boolean()) return fail(key, "not a boolean"), false;
        return v->get<bool>();
    }
    std::optional<bool> optionalBoolean(const char* key) {
        if (!find(key)) return std::nullopt;
        return boolean(key);
    }
    std::string text(const char* key, std::size_t bound, std::optional<std::string> fallback = std::nullopt) {
        const Json* v = find(key);
        if (!v) {
            if (!fallback) fail(key, "missing");
            return fallback.value_or(std::string());
        }
        if (!v->is_string()) return fail(key, "not a text"), std::string();
        // The bound counts bytes, not characters, and is tested through a reference before the
        // text is copied.
        if (v->get_ref<const std::string&>().size() > bound) return fail(key, "too long"), std::string();
        return v->get<std::string>();
    }
    std::optional<std::string> optionalText(const char* key, std::size_t bound) {
        if (!find(key)) return std::nullopt;
        return text(key, bound);
    }
    // An array of at most `bound` items (empty when missing and `required` is false).
    const Json* list(const char* key, std::size_t bound, bool required = false) {
        const Json* v = find(key);
        if (!v) {
            if (required) fail(key, "missing");
            return nullptr;
        }
        if (!v->is_array()) return fail(key, "not a list"), nullptr;
        // Tested before the caller visits an item. The null answer covers both a missing list and
        // a bad one; only the error tells them apart.
        if (v->size() > bound) return fail(key, "too many"), nullptr;
        return v;
    }
    std::vector<std::string> texts(const char* key, std::size_t count, std::size_t length, bool required = false) {
        std::vector<std::string> out;
        if (const Json* a = list(key, count, required))
            for (auto& v : *a) {
                if (!v.is_string() || v.get_ref<const std::string&>().size() > length) {
                    fail(key, "not a list of texts");
                    // One bad item drops those already read too, so no partial list is returned.
                    return {};
                }
                out.push_back(v.get<std::string>());
            }
        return out;
    }
    const Json* object(const char* key, bool required = false) {
        const Json* v = find(key);
        if (!v) {
            if (required) fail(key, "missing");
            return nullptr;
        }
        if (!v->is_object()) return fail(key, "not an object"), nullptr;
        return v;
    }

private:
    const Json* m_object = nullptr;
    std::string& m_error;
    const char* m_where;
};

// Reads [x, y, width, height], the order rectJson writes. The origin may be negative but the size
// may not: [-5, 0, 10, 10] passes and [0, 0, -1, 10] fails. On failure it answers a zero rectangle
// and keeps an earlier error.
WebPageRect readRect(const Json& j, std::string& error, const char* where) {
    auto bad = [&] {
        if (error.empty()) error = std::string(where) + ": not a rectangle";
        return WebPageRect{};
    };
    if (!j.is_array() || j.size() != 4) return bad();
    double v[4];
    for (int i = 0; i < 4; ++i) {
        if (!j[size_t(i)].is_number()) return bad();
        v[i] = j[size_t(i)].get<double>();
        if (!std::isfinite(v[i]) || std::abs(v[i]) > B::kMaxPoint) return bad();
    }
    if (v[2] < 0 || v[3] < 0) return bad();
    return {v[0], v[1], v[2], v[3]};
}

// Every field has a fallback, so an empty object is a valid part, with zero size and scale 1.
WebPagePaintPart readPaintPart(const Json& j, std::string& error) {
    Fields f(j, error, "paint");
    WebPagePaintPart p;
    p.x = f.number("x", -B::kMaxPoint, B::kMaxPoint, 0.0);
    p.y = f.number("y", -B::kMaxPoint, B::kMaxPoint, 0.0);
    p.width = f.number("width", 0, B::kMaxPoint, 0.0);
    p.height = f.number("height", 0, B::kMaxPoint, 0.0);
    p.scale = f.number("scale", 0, B::kMaxScale, 1.0);
    p.held = f.count("held", 0);
    p.shown = f.count("shown", 0);
    p.released = f.count("released", 0);
    return p;
}

WebPagePainted readPainted(const Json& j, std::string& error) {
    WebPagePainted p;
    if (j.is_object() && j.empty()) return p; // nothing painted
    Fields f(j, error, "painted");
    p.present = true;
    p.x = f.number("x", 0, B::kMaxPoint);
    p.y = f.number("y", 0, B::kMaxPoint);
    p.width = f.number("width", 0, B::kMaxPoint);
    p.height = f.number("height", 0, B::kMaxPoint);
    // The lower end keeps the scale above zero, unlike in a paint request, where 0 is accepted.
    p.scale = f.number("scale", 1.0 / 64, B::kMaxScale);
    p.pixelWidth = f.integer("pixelWidth", 1, B::kMaxPixels);
    p.pixelHeight = f.integer("pixelHeight", 1, B::kMaxPixels);
    p.stride = f.integer("stride", 4, B::kMaxPixels * 4);
    p.id = f.count("id");
    // A pixel takes 4 bytes, so a row of 100 pixels needs a stride of at least 400; 396 fails.
    if (f.ok() && p.stride < p.pixelWidth * 4) f.fail("stride", "shorter than a row");
    if (const Json* d = f.list("damage", B::kDamage)) {
        p.damage.emplace();
        for (auto& r : *d) p.damage->push_back(readRect(r, error, "painted.damage"));
    }
    return p;
}

WebPageForm readForm(const Json& j, std::string& error) {
    WebPageForm form;
    Fields f(j, error, "form");
    if (!f.find("fields")) return form; // a button outside a form
    form.inForm = true;
    if (const Json* fields = f.list("fields", B::kFields))
        for (auto& pair : *fields) {
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
                f.fail("fields", "not a list of names and values");
                // Pairs read so far stay in the form, but the error makes finish drop the whole
                // message.
                break;
            }
            form.fields.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
        }
    form.action = f.optionalText("action", B::kAddress);
    form.method = f.optionalText("method", 64);
    return form;
}

// Parses the message's data, not its head. Senders with nothing to add send no data at all, so
// empty data reads as an empty object and the fields then count as missing.
bool decodeHead(WebPageMessage& m, Json& data, std::string& error) {
    if (m.data.empty()) {
        data = Json::object();
        return true;
    }
    auto parsed = JSONParse(m.data);
    if (!parsed || !parsed->is_object()) {
        error = "data: not an object";
        return false;
    }
    data = std::move(*parsed);
    return true;
}

// The decoded message, its file moved to it; nothing on an error (the file closed).
template <class T> std::optional<T> finish(T& value, WebPageMessage& m, const std::string& error) {
    // The descriptor leaves the message on success and on failure alike, so the caller has none to
    // close in `m` afterwards. From here either the answer owns it or it is closed.
    const int fd = std::exchange(m.fd, -1);
    if (!error.empty()) {
        if (fd >= 0) close(fd);
        return std::nullopt;
    }
    if constexpr (std::is_same_v<T, WebPageAnswer>) value.fd = fd;
    else if (fd >= 0) close(fd); // no request comes with a file
    // `value` is a reference, so without the move the whole message would be copied.
    return std::move(value);
}

} // namespace

// Tells whether an answer's kind fits the request it came for; sequence numbers are not compared.
// Parse has two fitting answers, Parsed with the resources it wants or LaidOut.
bool WebPageAnswers(WebPageOp request, const WebPageAnswer& a) {
    switch (request) {
    case WebPageOp::Parse: return a.op == WebPageOp::Parsed || a.op == WebPageOp::LaidOut;
    case WebPageOp::Run:
    case WebPageOp::Layout:
    case WebPageOp::Resize:
    case WebPageOp::Image: return a.op == WebPageOp::LaidOut;
    case WebPageOp::Eval: return a.op == WebPageOp::Result;
    case WebPageOp::Hit: return a.op == WebPageOp::HitAnswer;
    case WebPageOp::Tick: return a.op == WebPageOp::Ticked;
    case WebPageOp::Paint: return a.op == WebPageOp::Painted;
    default: return false;
    }
}

// Only an evaluation may go ahead, and only of these five operations. An Eval behind another Eval
// gives false, so evaluations keep their order among themselves.
bool WebPageMayOvertake(WebPageOp ahead, WebPageOp request) {
    if (request != WebPageOp::Eval) return false;
    switch (ahead) {
    case WebPageOp::Parse:
    case WebPageOp::Run:
    case WebPageOp::Layout:
    case WebPageOp::Resize:
    case WebPageOp::Image: return true;
    default: return false;
    }
}

// Optional values are written only when set, so the decoder can tell "not given" from zero or
// false.
bool WebPageSendRequest(int socket, const WebPageRequest& r, bool noWait) {
    Json head = {{"op", opName(r.op)}};
    if (r.now) head["now"] = *r.now;
    if (r.scripts) head["scripts"] = *r.scripts;
    if (r.width) head["width"] = *r.width;
    if (r.height) head["height"] = *r.height;
    if (r.paint) head["paint"] = paintJson(*r.paint);
    std::string data = r.body;
    switch (r.op) {
    case WebPageOp::Parse: head["base"] = r.base; break;
    case WebPageOp::Image:
        head["url"] = r.url;
        head["pixelWidth"] = r.pixelWidth;
        head["pixelHeight"] = r.pixelHeight;
        head["stride"] = r.stride;
        head["scale"] = r.scale;
        break;
    case WebPageOp::Hit:
        head["x"] = r.x;
        head["y"] = r.y;
        head["click"] = r.click;
        break;
    case WebPageOp::Run: {
        Json texts = Json::array();
        // An absent text is sent as null instead of being skipped, which keeps the texts after it
        // at their index.
        for (auto& t : r.texts) texts.push_back(t ? Json(*t) : Json());
        data = dumped(Json{{"texts", texts}});
        break;
    }
    default: break;
    }
    // For an image, bodyFile can carry the pixels in place of the body; it is not closed here.
    return WebPageSend(socket, std::move(head), data, -1, noWait, r.op == WebPageOp::Image ? r.bodyFile : -1);
}

// Reads on after an error, since finish discards the result anyway. The message's data may be
// moved out, so the message is used up.
std::optional<WebPageRequest> WebPageDecodeRequest(WebPageMessage& m, std::string& error) {
    error.clear();
    WebPageRequest r;
    Fields f(m.head, error, "request");
    const std::string op = f.text("op", 32);
    bool known = false;
    // The comparison with Paint makes "hit" the request here and keeps answer names out.
    for (auto& [o, name] : kOps)
        if (op == name && o <= WebPageOp::Paint) r.op = o, known = true;
    if (f.ok() && !known) f.fail("op", "not a request");
    r.now = f.optionalNumber("now", -1e12, 1e12);
    r.scripts = f.optionalBoolean("scripts");
    r.width = f.optionalNumber("width", 0, B::kMaxPoint);
    r.height = f.optionalNumber("height", 0, B::kMaxPoint);
    if (const Json* p = f.object("paint")) r.paint = readPaintPart(*p, error);
    switch (r.op) {
    case WebPageOp::Parse: r.base = f.text("base", B::kAddress, std::string()); break;
    case WebPageOp::Image:
        r.url = f.text("url", B::kAddress);
        r.pixelWidth = f.integer("pixelWidth", 1, B::kImageSide);
        r.pixelHeight = f.integer("pixelHeight", 1, B::kImageSide);
        r.stride = f.integer("stride", 4, B::kImageSide * 4);
        // A tighter bound than the one WebPageReceive applied to data in general.
        if (m.data.size() > B::kImageBytes) f.fail("pixels", "too many");
        r.scale = f.number("scale", 1.0 / 64, B::kMaxScale, 1.0);
        break;
    case WebPageOp::Hit:
        r.x = f.number("x", -B::kMaxPoint, B::kMaxPoint, 0.0);
        r.y = f.number("y", -B::kMaxPoint, B::kMaxPoint, 0.0);
        r.click = f.boolean("click", false);
        break;
    case WebPageOp::Run: {
        Json data;
        // This break leaves the switch; the error is already set and finish refuses the request.
        if (!decodeHead(m, data, error)) break;
        Fields d(data, error, "run");
        if (const Json* texts = d.list("texts", B::kResources))
            for (auto& t : *texts) {
                if (t.is_string()) r.texts.push_back(t.get<std::string>());
                else if (t.is_null()) r.texts.push_back(std::nullopt);
                else d.fail("texts", "not a list of texts");
            }
        break;
    }
    default: break;
    }
    // The data of a Run was JSON and is already in texts, so its body stays empty.
    if (r.op != WebPageOp::Run) r.body = std::move(m.data);
    return finish(r, m, error);
}

// Numbers and short texts go in the head, which must fit 32 KB; page texts, lists and forms go in
// the data, which may move to a file. The passed file remains the caller's to close.
bool WebPageSendAnswer(int socket, const WebPageAnswer& a, int file) {
    Json head = {{"op", opName(a.op)}};
    Json data = Json::object();
    // Ready and Painted return early and carry no "seq"; WebPageDecodeAnswer leaves at the same
    // points and does not ask for one.
    if (a.op == WebPageOp::Ready) {
        head["sandbox"] = cut(a.sandbox, 1024);
        head["pid"] = a.pid;
        return WebPageSend(socket, std::move(head), {}, -1);
    }
    if (a.op == WebPageOp::Painted) {
        head["painted"] = paintedJson(a.painted);
        return WebPageSend(socket, std::move(head), {}, file);
    }
    head["seq"] = a.seq;
    if (a.changed) head["changed"] = true;
    if (a.navigate) head["navigate"] = cut(*a.navigate, B::kAddress);
    if (a.next) head["next"] = *a.next;
    if (!a.logs.empty()) data["logs"] = strings(a.logs, B::kLogLines, B::kLogLine);
    if (a.page)
        data["page"] = {{"title", a.page->title}, {"text", a.page->text}, {"images", strings(a.page->images, B::kImages, B::kAddress)},
                        {"anchors", strings(a.page->anchors, B::kLinks, B::kAddress)}};
    switch (a.op) {
    case WebPageOp::LaidOut:
        // A larger page is reported at the bound, because the decoder would refuse the whole
        // answer for a size beyond it.
        head["width"] = std::min(a.width, B::kMaxPoint);
        head["height"] = std::min(a.height, B::kMaxPoint);
        if (a.painted.present) head["painted"] = paintedJson(a.painted);
        if (a.found) {
            Json links = Json::array(), forms = Json::object();
            for (std::size_t i = 0; i < a.found->links.size() && i < B::kLinks; ++i) {
                auto& l = a.found->links[i];
                Json rects = Json::array();
                for (std::size_t k = 0; k < l.rects.size() && k < B::kRects; ++k) rects.push_back(rectJson(l.rects[k]));
                links.push_back({{"href", cut(l.href, B::kAddress)}, {"text", l.text}, {"control", l.control}, {"rects", rects},
                                 {"first", rectJson(l.first)}});
            }
            std::size_t n = 0;
            // JSON keys are text, so the control number is written in decimal and parsed back by
            // the decoder: 42 becomes "42". Forms past the bound are left out.
            for (auto& [control, form] : a.found->forms)
                if (n++ < B::kForms) forms[std::to_string(control)] = formJson(form);
            std::vector<std::string> lines(a.found->lines.begin(),
                                           a.found->lines.begin() + std::ptrdiff_t(std::min(a.found->lines.size(), B::kLines)));
            data["found"] = {{"text", a.found->text}, {"lines", lines}, {"links", links}, {"forms", forms},
                             {"images", strings(a.found->images, B::kImages, B::kAddress)}};
        }
        break;
    case WebPageOp::Parsed: {
        Json wanted = Json::array();
        for (std::size_t i = 0; i < a.resources.size() && i < B::kResources; ++i)
            wanted.push_back({{"url", cut(a.resources[i].url, B::kAddress)}, {"sheet", a.resources[i].sheet}});
        data["resources"] = wanted;
        break;
    }
    case WebPageOp::Result: data["result"] = a.result; break;
    case WebPageOp::HitAnswer:
        head["node"] = a.node;
        head["control"] = a.control;
        head["link"] = cut(a.link, B::kAddress);
        // A missing "form" means there is none; an empty object means a form value whose inForm is
        // false.
        if (a.form) data["form"] = formJson(*a.form);
        break;
    default: break;
    }
    // An empty object is sent as no data at all, which spares the bytes and which decodeHead turns
    // back into an empty object.
    return WebPageSend(socket, std::move(head), data.empty() ? std::string() : dumped(data), file);
}

// Accepts an answer only when every field it reads passes; otherwise `error` names the first
// problem and the descriptor is closed. Fields of the head are read through `f` and those of the
// data through `d`, with one error between them.
std::optional<WebPageAnswer> WebPageDecodeAnswer(WebPageMessage& m, std::string& error) {
    error.clear();
    WebPageAnswer a;
    Fields f(m.head, error, "answer");
    const std::string op = f.text("op", 32);
    bool known = false;
    // The comparison with Ready makes "hit" the answer here.
    for (auto& [o, name] : kOps)
        if (op == name && o >= WebPageOp::Ready) a.op = o, known = true;
    if (f.ok() && !known) f.fail("op", "not an answer");
    if (!f.ok()) return finish(a, m, error);
    // Checked before the JSON is parsed, so overlong data is refused without that work.
    if (m.data.size() > B::kAnswerData) {
        error = "data: too long";
        return finish(a, m, error);
    }
    if (a.op == WebPageOp::Ready) {
        a.sandbox = f.text("sandbox", 1024, std::string());
        a.pid = long(f.count("pid", 0));
        return finish(a, m, error);
    }
    if (a.op == WebPageOp::Painted) {
        if (const Json* p = f.object("painted", true)) a.painted = readPainted(*p, error);
        return finish(a, m, error);
    }
    a.seq = f.count("seq");
    a.next = f.optionalNumber("next", -1e12, 1e12);
    a.changed = f.boolean("changed", false);
    a.navigate = f.optionalText("navigate", B::kAddress);
    Json data;
    // Once a field of the head has failed, the data is not parsed at all.
    if (error.empty() && decodeHead(m, data, error)) {
        Fields d(data, error, "data");
        a.logs = d.texts("logs", B::kLogLines, B::kLogLine);
        if (const Json* page = d.object("page")) {
            Fields p(*page, error, "page");
            a.page.emplace();
            a.page->title = p.text("title", B::kAnswerData);
            a.page->text = p.text("text", B::kAnswerData);
            // The page itself may be missing, but a page that is there must have both lists, even
            // if they are empty.
            a.page->images = p.texts("images", B::kImages, B::kAddress, true);
            a.page->anchors = p.texts("anchors", B::kLinks, B::kAddress, true);
        }
        switch (a.op) {
        case WebPageOp::LaidOut:
            a.width = f.number("width", 0, B::kMaxPoint);
            a.height = f.number("height", 0, B::kMaxPoint);
            if (const Json* painted = f.object("painted")) a.painted = readPainted(*painted, error);
            if (const Json* found = d.object("found")) {
                Fields fo(*found, error, "found");
                a.found.emplace();
                a.found->text = fo.text("text", B::kAnswerData);
                a.found->lines = fo.texts("lines", B::kLines, B::kAnswerData, true);
                if (const Json* links = fo.list("links", B::kLinks, true))
                    for (auto& l : *links) {
                        Fields lf(l, error, "found.links");
                        WebPageLink link;
                        link.href = lf.text("href", B::kAddress);
                        link.text = lf.text("text", B::kAnswerData);
                        link.control = lf.count("control", 0);
                        if (const Json* rects = lf.list("rects", B::kRects, true))
                            for (auto& r : *rects) link.rects.push_back(readRect(r, error, "found.links.rects"));
                        if (const Json* first = lf.find("first")) link.first = readRect(*first, error, "found.links.first");
                        else lf.fail("first", "missing");
                        // Stops at the first bad link instead of building the rest of a list that
                        // will be discarded.
                        if (!lf.ok()) break;
                        a.found->links.push_back(std::move(link));
                    }
                if (const Json* forms = fo.object("forms", true)) {
                    // Fields::list bounds arrays, but Fields::object sets no bound, so the number
                    // of forms is checked here.
                    if (forms->size() > B::kForms) fo.fail("forms", "too many");
                    else
                        for (auto& [key, form] : forms->items()) {
                            char* end = nullptr;
                            const unsigned long long control = std::strtoull(key.c_str(), &end, 10);
                            // The whole key must be a number: "12x" stops at the x and is refused.
                            // 0 is refused too, being the value a link without a control reads as.
                            if (key.empty() || *end || control == 0 || control > B::kMaxCount) {
                                fo.fail("forms", "not by control");
                                break;
                            }
                            // Keys of equal value, such as "7" and "07", share one entry, and the
                            // one read later replaces the other.
                            a.found->forms[control] = readForm(form, error);
                        }
                }
                a.found->images = fo.texts("images", B::kImages, B::kAddress, true);
            }
            break;
        case WebPageOp::Parsed:
            if (const Json* resources = d.list("resources", B::kResources, true))
                for (auto& r : *resources) {
                    Fields rf(r, error, "resources");
                    // The address is required; a missing "sheet" reads as false.
                    WebPageResource resource{rf.text("url", B::kAddress), rf.boolean("sheet", false)};
                    if (!rf.ok()) break;
                    a.resources.push_back(std::move(resource));
                }
            break;
        case WebPageOp::Result: a.result = d.text("result", B::kAnswerData, std::string()); break;
        case WebPageOp::HitAnswer:
            a.node = f.count("node", 0);
            a.control = f.count("control", 0);
            a.link = f.text("link", B::kAddress, std::string());
            // An explicit null counts as no form, the same as a missing key.
            if (const Json* form = d.find("form"); form && !form->is_null()) a.form = readForm(*form, error);
            break;
        default: break;
        }
    }
    return finish(a, m, error);
}
