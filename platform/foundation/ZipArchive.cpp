/*
 * Reads a ZIP archive's directory through minizip, then unpacks it entry by entry below a target
 * folder. Opening walks the directory once and fills m_entries; extraction walks it again with
 * minizip's own cursor, which has to stay on the same entry as the index into m_entries. Folders
 * and files are reached through descriptors relative to the opened target, one name part at a
 * time, not by joined paths. A problem with one entry is recorded in the result and the walk goes
 * on; a declared total over the limit or a target that cannot be opened fails every entry at once.
 */
#include "ZipArchive.h"

#include "NSLog.h"
#include "NSPaths.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr unsigned kModeTypeMask = 0170000;
constexpr unsigned kModeSymlink = 0120000;

// Sole owner of a descriptor, with -1 for none. Moving empties the source, so each descriptor is
// closed once, including on the early returns and continues below.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd = o.fd;
            o.fd = -1;
        }
        return *this;
    }
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// Empty and "." parts are dropped, so "a//./b/" gives {"a", "b"}. A ".." part is kept, because
// isSafeEntryName looks for it in this result.
std::vector<std::string> splitName(const std::string& name) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

// Opens (creating when missing) the folder chain `parts` below dirfd without following links.
Fd openFolders(int rootFd, const std::vector<std::string>& parts, size_t count, std::string* error) {
    // Works on a duplicate, so closing it on the way down leaves the caller's root open. With a
    // count of 0, as for a file at the top level, the duplicate itself is returned.
    Fd current(::fcntl(rootFd, F_DUPFD_CLOEXEC, 0));
    for (size_t i = 0; i < count && current.fd >= 0; ++i) {
        const char* part = parts[i].c_str();
        // EEXIST is accepted whatever the existing thing is; the openat below fails if it is a
        // file or a link rather than a folder.
        if (::mkdirat(current.fd, part, 0755) != 0 && errno != EEXIST) {
            *error = "cannot create folder " + parts[i] + ": " + std::strerror(errno);
            return Fd();
        }
        Fd next(::openat(current.fd, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.fd < 0) {
            *error = "cannot open folder " + parts[i] + ": " + std::strerror(errno);
            return Fd();
        }
        current = std::move(next);
    }
    return current;
}

} // namespace

bool ZipArchive::isSafeEntryName(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    if (name.find('\\') != std::string::npos) return false;     // Windows separators
    if (name.front() == '/') return false;                      // absolute
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        return false;                                           // drive letter
    for (const auto& part : splitName(name))
        if (part == "..") return false;
    // A name such as "./" has no parts left, and extractTo needs at least one to use as the file
    // name.
    return !splitName(name).empty();
}

Ref<ZipArchive> ZipArchive::open(const std::string& path, std::string* error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error) *error = path + ": no such archive";
        return nullptr;
    }
    unzFile handle = unzOpen64(path.c_str());
    if (!handle) {
        if (error) *error = path + ": not a readable ZIP archive (damaged or truncated)";
        return nullptr;
    }
    // The archive owns the handle from here on, so when readDirectory fails, dropping the
    // reference closes it.
    auto archive = make<ZipArchive>(path, handle);
    std::string why;
    if (!archive->readDirectory(&why)) {
        if (error) *error = path + ": " + why;
        return nullptr;
    }
    return archive;
}

ZipArchive::~ZipArchive() {
    if (m_handle) unzClose(static_cast<unzFile>(m_handle));
}

bool ZipArchive::readDirectory(std::string* error) {
    unzFile zf = static_cast<unzFile>(m_handle);
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zf, &global) != UNZ_OK) {
        *error = "damaged archive directory";
        return false;
    }
    int rc = unzGoToFirstFile(zf);
    // The ZIP format stores a name's length in 16 bits, so at most 65535 bytes, and every name
    // fits. The string is built from the stored length rather than up to a terminator, so a NUL
    // inside a name survives for isSafeEntryName to find.
    std::vector<char> nameBuf(65536 + 1);
    while (rc == UNZ_OK) {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zf, &info, nameBuf.data(), nameBuf.size() - 1, nullptr, 0, nullptr, 0) != UNZ_OK) {
            *error = "damaged entry in the archive directory";
            return false;
        }
        ZipEntryInfo e;
        e.name.assign(nameBuf.data(), std::min<size_t>(info.size_filename, nameBuf.size() - 1));
        e.compressedSize = info.compressed_size;
        e.uncompressedSize = info.uncompressed_size;
        e.crc = static_cast<std::uint32_t>(info.crc);
        e.isDirectory = !e.name.empty() && e.name.back() == '/';
        // The upper 16 bits of the external attributes carry the Unix mode where the archiver
        // stored one: 0120777 masked with 0170000 leaves 0120000, a link.
        e.isSymbolicLink = ((info.external_fa >> 16) & kModeTypeMask) == kModeSymlink;
        e.isEncrypted = (info.flag & 1) != 0;
        m_entries.push_back(std::move(e));
        rc = unzGoToNextFile(zf);
    }
    if (rc != UNZ_END_OF_LIST_OF_FILE) {
        *error = "damaged archive directory";
        return false;
    }
    // The entries walked must match the count in the archive's end record, or the directory is
    // taken as damaged.
    if (m_entries.size() != global.number_entry) {
        *error = "archive directory lists " + std::to_string(global.number_entry) + " entries but holds " +
                 std::to_string(m_entries.size());
        return false;
    }
    return true;
}

ZipExtractResult ZipArchive::extractTo(const std::string& target, const ZipExtractOptions& options) {
    ZipExtractResult result;
    auto refuse = [&result](const std::string& name, const std::string& why) {
        result.failedEntries.push_back(name);
        if (!result.error.empty()) result.error += "; ";
        result.error += "\"" + name + "\": " + why;
    };

    if (options.maxTotalBytes > 0) {
        // Adds up the sizes the directory declares, to refuse before anything is written. The data
        // may turn out larger than declared, so the bytes really unpacked are counted again below.
        std::uint64_t total = 0;
        for (const auto& e : m_entries) total += e.uncompressedSize;
        if (total > options.maxTotalBytes) {
            for (const auto& e : m_entries) result.failedEntries.push_back(e.name);
            result.error = "archive expands to " + std::to_string(total) + " bytes, over the limit of " +
                           std::to_string(options.maxTotalBytes);
            NSLog("ZipArchive: %s: %s", m_path.c_str(), result.error.c_str());
            return result;
        }
    }

    // The error code is not looked at: if the folder could not be made, the open below fails and
    // reports it.
    std::error_code ec;
    std::filesystem::create_directories(target, ec);
    Fd root(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.fd < 0) {
        result.error = target + ": cannot open the target folder: " + std::strerror(errno);
        for (const auto& e : m_entries) result.failedEntries.push_back(e.name);
        NSLog("ZipArchive: %s", result.error.c_str());
        return result;
    }

    unzFile zf = static_cast<unzFile>(m_handle);
    std::uint64_t writtenBytes = 0;
    bool overLimit = false;
    std::vector<char> buf(65536);
    // Every path through the loop must call next() once before going on, or the cursor and index
    // would drift apart and data would land under another entry's name. Only the branch for a
    // failed cursor leaves it out: rc then keeps its error and all remaining entries are refused.
    int rc = unzGoToFirstFile(zf);
    for (size_t index = 0; index < m_entries.size(); ++index) {
        const ZipEntryInfo& e = m_entries[index];
        if (rc != UNZ_OK) {
            refuse(e.name, "cannot reach the entry (damaged archive)");
            continue;
        }
        auto next = [&] { rc = unzGoToNextFile(zf); };

        if (overLimit) { refuse(e.name, "size limit reached"); next(); continue; }
        if (!isSafeEntryName(e.name)) { refuse(e.name, "unsafe name, refused"); next(); continue; }
        if (e.isSymbolicLink) { refuse(e.name, "symbolic link, refused"); next(); continue; }
        if (e.isEncrypted) { refuse(e.name, "encrypted, not supported"); next(); continue; }

        std::vector<std::string> parts = splitName(e.name);
        std::string why;
        if (e.isDirectory) {
            Fd dir = openFolders(root.fd, parts, parts.size(), &why);
            if (dir.fd < 0) refuse(e.name, why);
            else result.written.push_back(e.name);
            next();
            continue;
        }

        Fd dir = openFolders(root.fd, parts, parts.size() - 1, &why);
        if (dir.fd < 0) { refuse(e.name, why); next(); continue; }
        const std::string& leaf = parts.back();
        struct stat existing {};
        // Looks at the name itself, not at what a link there points to. With overwrite on, a link
        // in this place is replaced by the rename, and its target stays untouched.
        bool exists = ::fstatat(dir.fd, leaf.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
        if (exists && S_ISDIR(existing.st_mode)) { refuse(e.name, "a folder is in the way"); next(); continue; }
        if (exists && !options.overwrite) { refuse(e.name, "exists, not overwritten"); next(); continue; }

        if (unzOpenCurrentFile(zf) != UNZ_OK) { refuse(e.name, "cannot read the entry (damaged)"); next(); continue; }
        // Entry 3, "docs/a.txt", in process 812 is first written as "docs/.a.txt.unzip-812-3".
        // Being in the same folder, it can be renamed into place in one step; O_EXCL makes the
        // open fail if that name is already taken.
        std::string tmpName = "." + leaf + ".unzip-" + std::to_string(::getpid()) + "-" + std::to_string(index);
        Fd out(::openat(dir.fd, tmpName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (out.fd < 0) {
            unzCloseCurrentFile(zf);
            refuse(e.name, std::string("cannot create the file: ") + std::strerror(errno));
            next();
            continue;
        }
        bool ok = true;
        for (;;) {
            int n = unzReadCurrentFile(zf, buf.data(), static_cast<unsigned>(buf.size()));
            if (n == 0) break;
            if (n < 0) { why = "damaged data"; ok = false; break; }
            // Counted before the write, so the block that crosses the limit never reaches the
            // disk. With a limit of 100000 and full blocks, the first brings the count to 65536
            // and is written; the second makes it 131072 and stops the entry. Bytes of entries
            // that fail later stay in the count.
            writtenBytes += static_cast<std::uint64_t>(n);
            if (options.maxTotalBytes > 0 && writtenBytes > options.maxTotalBytes) {
                why = "size limit reached";
                overLimit = true;
                ok = false;
                break;
            }
            if (!writeAllToDescriptor(out.fd, buf.data(), static_cast<size_t>(n))) {
                why = std::string("write failed: ") + std::strerror(errno);
                ok = false;
                break;
            }
        }
        // minizip reports a CRC mismatch only here, once the entry has been read to its end. After
        // an earlier failure the close result is ignored, so the first reason is the one reported.
        int closeRc = unzCloseCurrentFile(zf);
        if (ok && closeRc == UNZ_CRCERROR) { why = "CRC error"; ok = false; }
        else if (ok && closeRc != UNZ_OK) { why = "damaged data"; ok = false; }
        // Closing can report a write error that was held back, so it comes before the rename.
        // Clearing fd afterwards keeps the destructor from closing the same number again.
        if (::close(out.fd) != 0 && ok) { why = "write failed"; ok = false; }
        out.fd = -1;
        if (ok && ::renameat(dir.fd, tmpName.c_str(), dir.fd, leaf.c_str()) != 0) {
            why = std::string("cannot put the file in place: ") + std::strerror(errno);
            ok = false;
        }
        if (!ok) {
            ::unlinkat(dir.fd, tmpName.c_str(), 0);
            refuse(e.name, why);
        } else {
            result.written.push_back(e.name);
        }
        next();
    }
    // An archive without entries counts as a success, since nothing failed.
    result.success = result.failedEntries.empty();
    if (!result.success) NSLog("ZipArchive: %s: %s", m_path.c_str(), result.error.c_str());
    return result;
}
