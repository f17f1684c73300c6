/*
 * Works out the app's folders and reads, writes and locks the files in them. The folder functions
 * derive from one home string, guarded by a mutex and worked out again on each call, so a changed
 * home takes effect at the next call. Whole-file reads pass through openRegular, which refuses
 * what is not a regular file, and end as a FileRead: a store retries an unreadable one and then
 * stops the program's start. Atomic writes fill a temporary file beside the target and rename it
 * over the target. The clean-up after a crash finds leftovers by the name pattern of those
 * temporaries, so pattern and clean-up must change together.
 */
#include "NSPaths.h"

#include "AppIdentity.h"
#include "NSLog.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::mutex gHomeMutex;
// Empty means no home was set, and homePath then asks defaultHome. Guarded by gHomeMutex.
std::string gAppHome;

std::string envValue(const char* name) {
    // getenv gives null for an unset variable, which a std::string cannot be built from. Unset and
    // empty look the same to the callers.
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// The size check keeps the root: "/data//" becomes "/data", but "/" stays "/".
std::string stripTrailingSlashes(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::string defaultHome() {
    std::string home = appEnvironmentValue("HOME");
    if (!home.empty()) return home;
    std::string xdg = envValue("XDG_DATA_HOME");
    if (!xdg.empty()) return xdg + "/" + appIdentity().programName;
    std::string user = envValue("HOME");
    if (user.empty()) {
        // The last resorts when HOME is empty too: the user's entry in the password database,
        // whose folder may be null, and then /tmp.
        if (const passwd* pw = getpwuid(getuid())) user = pw->pw_dir ? pw->pw_dir : "";
    }
    if (user.empty()) user = "/tmp";
    return user + "/.local/share/" + appIdentity().programName;
}

// mkdir -p; existing folders are left as they are.
void makeDirs(const std::string& path, mode_t mode) {
    if (path.empty()) return;
    struct stat st {};
    // Anything already at the path ends the work here, a plain file included.
    if (::stat(path.c_str(), &st) == 0) return;
    size_t pos = 0;
    // The search starts after the leading slash, so "/a/b/c" makes "/a" and "/a/b" here and
    // "/a/b/c" after the loop. Results of mkdir are ignored: a folder that could not be made shows
    // up when it is first used.
    while ((pos = path.find('/', pos + 1)) != std::string::npos) {
        std::string part = path.substr(0, pos);
        // Parents get 0755 whatever `mode` says; `mode` is for the last folder alone.
        if (::stat(part.c_str(), &st) != 0) ::mkdir(part.c_str(), 0755);
    }
    ::mkdir(path.c_str(), mode);
}

std::string homePath() {
    std::string home;
    {
        // Held while the home is chosen and copied; the slashes are stripped from the copy outside
        // the lock.
        std::lock_guard<std::mutex> lock(gHomeMutex);
        home = gAppHome.empty() ? defaultHome() : gAppHome;
    }
    return stripTrailingSlashes(home);
}

// Makes the home itself even when `sub` is null. The path comes back whether or not the folders
// could be made, and `mode` has no effect on a folder that exists.
std::string homeFolder(const char* sub, mode_t mode = 0755) {
    const std::string home = homePath();
    makeDirs(home, 0755);
    if (!sub) return home;
    std::string dir = home + "/" + sub;
    makeDirs(dir, mode);
    return dir;
}

bool isRegularFile(const std::string& path) {
    // stat follows symbolic links, so a link to a regular file counts as one.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A resource name is a file name, possibly under a subfolder, never leaving the folder.
bool safeResourceName(const std::string& name) {
    if (name.empty() || name.front() == '/') return false;
    size_t start = 0;
    // With `<=` a trailing slash still yields a last, empty part: for "a/" the second round starts
    // at 2, the size, and the name is refused. For "a" the start moves to 2, past the size of 1,
    // and the loop ends.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

} // namespace

// Stored as given; homePath strips the slashes on each use. A lock taken on the former home stays
// held until lockAppHome takes another.
void setAppHome(const std::string& dir) {
    std::lock_guard<std::mutex> lock(gHomeMutex);
    gAppHome = dir;
}

std::string NSHomeDirectory() { return homeFolder(nullptr); }

bool lockAppHome(std::string* holder) {
    static std::mutex lockMutex;
    // Kept open for as long as the lock is wanted: closing the descriptor would let the flock go.
    static int lockFd = -1;
    static std::string lockedHome;
    if (holder) holder->clear();
    // This also creates the home, which must exist before the lock file can be opened in it.
    const std::string home = NSHomeDirectory();
    std::lock_guard<std::mutex> guard(lockMutex);
    const std::string path = home + "/." + appIdentity().programName + ".lock";
    // A flock belongs to the open file, not to the process. Opening and locking the same file
    // again would collide with our own lock and look like another process holding it, so a
    // repeated call has to be answered here.
    if (lockFd >= 0 && lockedHome == home) {
        // Still held only while the lock file is the one locked (the home may have been made anew).
        struct stat held {}, now {};
        if (::fstat(lockFd, &held) == 0 && ::stat(path.c_str(), &now) == 0 && held.st_dev == now.st_dev && held.st_ino == now.st_ino)
            return true;
    }
    const int fd = openRegularFile(path, O_RDWR | O_CREAT, 0600);
    if (fd < 0) {
        NSLog("cannot open %s; the home is used without a lock", path.c_str());
        return true; // a home that cannot hold a lock file cannot hold the stores either
    }
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting for the other
    // process.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            // A file system without locks: the home is used as before.
            NSLog("cannot lock %s; the home is used without a lock", path.c_str());
            ::close(fd);
            return true;
        }
        if (holder) {
            char text[32] = {};
            // At most 31 bytes are read, leaving the terminator in place. The file may still be
            // empty when the holder has locked it but not yet written its id; `holder` then stays
            // "".
            const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
            if (n > 0) *holder = std::string(text, static_cast<std::size_t>(n));
            while (!holder->empty() && (holder->back() == '\n' || holder->back() == ' ')) holder->pop_back();
        }
        ::close(fd);
        return false;
    }
    // Ours: the process that holds it, for the next one to name.
    const std::string pid = std::to_string(static_cast<long long>(::getpid())) + "\n";
    // Written only once the lock is ours, so a process that loses never wipes the holder's id.
    // Truncating first matters: "99\n" written over "12345\n" would leave "99\n45\n". A failure
    // here costs only the name, as the lock is already held.
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()))
        NSLog("cannot write %s", path.c_str());
    // The former lock goes only after the new one is held, so a failed switch leaves the old home
    // locked.
    if (lockFd >= 0) ::close(lockFd);
    lockFd = fd;
    lockedHome = home;
    return true;
}
std::string NSDocumentsDirectory() { return homeFolder("Documents"); }
std::string NSDocumentsDirectoryPath() { return homePath() + "/Documents"; }
std::string NSLibraryDirectory() { return homeFolder("Library"); }
std::string NSPreferencesDirectory() { return homeFolder("Library/Preferences"); }
std::string NSCachesDirectory() { return homeFolder("Library/Caches"); }

std::string NSTemporaryDirectory() {
    // The mode given here counts only when the folder is new and is subject to the umask; the
    // chmod that follows also brings an existing folder to 0700.
    std::string dir = homeFolder("tmp", 0700);
    ::chmod(dir.c_str(), 0700);
    return dir;
}

std::vector<std::string> NSBundleResourceRoots() {
    std::vector<std::string> roots;
    std::string env = appEnvironmentValue("RESOURCES");
    // Put first, so a file here hides one of the same name in the later roots.
    if (!env.empty()) roots.push_back(stripTrailingSlashes(env));
#ifdef BUNDLE_SOURCE_RESOURCES
    roots.push_back(BUNDLE_SOURCE_RESOURCES);
#endif
#ifdef BUNDLE_GENERATED_RESOURCES
    roots.push_back(BUNDLE_GENERATED_RESOURCES);
#endif
    return roots;
}

std::string NSBundleResourcePath(const std::string& name, const std::string& type) {
    std::string ext = type;
    // "png" and ".png" therefore name the same file.
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    std::string file = ext.empty() ? name : name + "." + ext;
    // The joined name is checked, so a type holding slashes is covered too: "a" with type "b/../c"
    // is refused for its ".." part.
    if (!safeResourceName(file)) return "";
    for (const auto& root : NSBundleResourceRoots()) {
        // Both folders of one root are tried before the next root, so an image in an earlier root
        // wins over a file directly in a later one.
        for (const char* sub : {"", "/images"}) {
            std::string candidate = root + sub + "/" + file;
            if (isRegularFile(candidate)) return candidate;
        }
    }
    return "";
}

namespace {
// openRegularFile; `notRegular` tells a refused FIFO, folder, socket or device from a failure.
int openRegular(const std::string& path, int flags, mode_t mode, bool* notRegular) {
    if (notRegular) *notRegular = false;
    // Without O_NONBLOCK a FIFO would block the open until a peer came (for ever, at a start).
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        // A socket, or a FIFO opened for writing with no reader.
        if (errno == ENXIO) {
            NSLog("%s is not a regular file; not used", path.c_str());
            if (notRegular) *notRegular = true;
            // Set after the log call, which may itself change errno.
            errno = EINVAL;
        }
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // close may overwrite errno, so the cause is kept across it.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    // The check is made on the open descriptor, not on the path, so it holds for the file actually
    // opened even if the path is replaced meanwhile.
    if (!S_ISREG(st.st_mode)) {
        NSLog("%s is not a regular file; not used", path.c_str());
        ::close(fd);
        if (notRegular) *notRegular = true;
        errno = EINVAL;
        return -1;
    }
    // Reads and writes of a regular file never block; the flag is cleared all the same, so the
    // descriptor behaves as an ordinary one wherever it is handed on.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// One rule for one path: `count` is the number of attempts still to fail, and `atRead` picks the
// step. A rule is erased when its count reaches 0.
struct ReadFault {
    int error = 0;
    int count = 0;
    bool atRead = false;
};
std::mutex gFaultMutex;
std::map<std::string, ReadFault>* gFaults = nullptr; // made by the first rule; tests only
// Lets ordinary reads skip the mutex while no rule exists. Relaxed order is enough, because the
// map itself is only touched under gFaultMutex.
std::atomic<bool> gAnyFault{false};

// The injected failure of this attempt at this step, or 0.
int injectedFault(const std::string& path, bool atRead) {
    if (!gAnyFault.load(std::memory_order_relaxed)) return 0;
    std::lock_guard<std::mutex> lock(gFaultMutex);
    if (!gFaults) return 0;
    auto it = gFaults->find(path);
    // A rule for the other step is left unspent: the question asked before the open does not use
    // up an `atRead` rule.
    if (it == gFaults->end() || it->second.atRead != atRead || it->second.count <= 0) return 0;
    const int error = it->second.error;
    if (--it->second.count == 0) gFaults->erase(it);
    return error;
}

std::mutex gStopMutex;
// Empty means the process really ends. Guarded by gStopMutex.
std::function<void(const std::string&)> gStopHandler;
} // namespace

int openRegularFile(const std::string& path, int flags, mode_t mode) { return openRegular(path, flags, mode, nullptr); }

std::optional<std::string> FileRead::contents() const& {
    if (!isRead() || notAFile) return std::nullopt;
    return bytes;
}

// Chosen for a temporary, as in readFileContents: the bytes are moved out, not copied.
std::optional<std::string> FileRead::contents() && {
    if (!isRead() || notAFile) return std::nullopt;
    return std::move(bytes);
}

std::string FileRead::failure(const std::string& path) const {
    return "cannot read " + path + ": " + std::strerror(error);
}

FileRead readFileWhole(const std::string& path) {
    FileRead r;
    // Clears the bytes, so a read that broke off halfway never hands out a part. A missing file
    // keeps its errno as well, which failure() can then put into words.
    const auto failed = [&r](int error) {
        r.outcome = error == ENOENT ? FileRead::Outcome::Missing : FileRead::Outcome::Unreadable;
        r.error = error;
        r.bytes.clear();
        return r;
    };
    if (const int error = injectedFault(path, false)) return failed(error);
    bool notRegular = false;
    const int fd = openRegular(path, O_RDONLY, 0, &notRegular);
    if (fd < 0) {
        // Counted as read, not unreadable, so readStoreFile does not retry it; contents() still
        // gives nothing.
        if (!notRegular) return failed(errno);
        r.outcome = FileRead::Outcome::Read;
        r.notAFile = true;
        return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return failed(error);
    }
    // Read straight into the result, one byte more than the size so that the end is seen at
    // once; a file that grew meanwhile is read on to its end.
    r.bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t done = 0;
    // For a 100-byte file the buffer is 101, the first read gives 100, and being short it ends the
    // loop. Had the file grown, the read would fill all 101, and the buffer would double to 202
    // for the next round.
    for (bool first = true;; first = false) {
        if (done == r.bytes.size()) r.bytes.resize(r.bytes.size() * 2);
        const std::size_t asked = r.bytes.size() - done;
        ssize_t n = ::read(fd, r.bytes.data() + done, asked);
        // Asked on the first pass only, so an attempt spends one count however many reads the file
        // takes.
        if (first) {
            if (const int error = injectedFault(path, true)) {
                errno = error;
                n = -1;
            }
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            // The open found the file: a failure now is no missing file.
            return failed(error == ENOENT ? EIO : error);
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
        // A regular file gives less than asked only at its end.
        if (static_cast<std::size_t>(n) < asked) break;
    }
    ::close(fd);
    // Cuts off the spare byte and any unused room from doubling.
    r.bytes.resize(done);
    r.outcome = FileRead::Outcome::Read;
    return r;
}

FileRead readStoreFile(const std::string& path) {
    FileRead r = readFileWhole(path);
    // 20, 40, 80 and 160 ms: a passing fault is given about a third of a second.
    for (int wait = 20; r.isUnreadable() && wait <= 160; wait *= 2) {
        ::usleep(static_cast<useconds_t>(wait) * 1000);
        r = readFileWhole(path);
    }
    return r;
}

std::optional<std::string> readFileContents(const std::string& path) { return readFileWhole(path).contents(); }

void failFileReadsForTests(const std::string& path, int error, int count, bool atRead) {
    std::lock_guard<std::mutex> lock(gFaultMutex);
    if (!gFaults) gFaults = new std::map<std::string, ReadFault>();
    // Rules are keyed by path, so a new one replaces the old one, count included.
    if (count <= 0) gFaults->erase(path);
    else (*gFaults)[path] = ReadFault{error, count, atRead};
    gAnyFault = !gFaults->empty();
}

void clearFileReadFailuresForTests() {
    std::lock_guard<std::mutex> lock(gFaultMutex);
    if (gFaults) gFaults->clear();
    gAnyFault = false;
}

void stopForUnreadableStore(const std::string& who, const std::string& path, const FileRead& read) {
    const std::string message = who + ": " + read.failure(path) + "; the start stops here, nothing is written";
    NSLogText(message);
    std::function<void(const std::string&)> handler;
    {
        std::lock_guard<std::mutex> lock(gStopMutex);
        // Copied out and called without the lock, so a handler may itself call
        // setUnreadableStoreHandler.
        handler = gStopHandler;
    }
    // With a handler this function returns, so callers must be ready to go on after it.
    if (handler) {
        handler(message);
        return;
    }
    // The log is standard error (prefixed with the program's name).
    std::fflush(stderr);
    // No exit handlers and no destructors: nothing that could write a store runs any more.
    ::_exit(1);
}

void setUnreadableStoreHandler(std::function<void(const std::string& message)> handler) {
    std::lock_guard<std::mutex> lock(gStopMutex);
    gStopHandler = std::move(handler);
}

bool writeAllToDescriptor(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        // write may take less than asked: if 4096 of 10000 bytes go out, the next round starts at
        // byte 4096. A size of 0 writes nothing and succeeds.
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool writeFileAtomically(const std::string& path, const std::string& bytes, mode_t mode, WriteDurability durability) {
    return writeFileAtomicallyWith(
        path, [&bytes](int fd) { return writeAllToDescriptor(fd, bytes.data(), bytes.size()); }, mode, durability);
}

bool writeFileAtomicallyWith(const std::string& path, const std::function<bool(int fd)>& write, mode_t mode,
                             WriteDurability durability) {
    if (path.empty() || path.back() == '/') return false;
    size_t slash = path.rfind('/');
    // "a.txt" gives ".", "/a.txt" gives "/", and "/x/a.txt" gives "/x".
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);

    // The temporary file sits in the target's own folder, because rename cannot cross file
    // systems.
    std::string tmpl = (dir == "/" ? "" : dir) + "/." + base + ".tmp-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    // mkostemp writes the chosen characters over the X's, hence the writable, null-terminated
    // copy.
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return false;
    std::string tmp(name.data());

    // fchmod is not subject to the umask, so the mode is exact, and it is set before any content
    // is written.
    bool ok = ::fchmod(fd, mode) == 0 && write(fd);
    // Content must reach the disk before the rename; otherwise a crash could leave the new name on
    // an incomplete file.
    if (ok && ::fsync(fd) != 0) ok = false;
    // Runs even after a failure, so the descriptor is not leaked. An error reported as late as
    // close also stops the rename.
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    if (durability == WriteDurability::FileOnly) return true;
    // Make the rename itself durable.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failing to flush the folder is not reported: the new content is already in place, and false
    // would mean the path is untouched.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool isAtomicWriteTemporaryName(const std::string& name) {
    // The zip reader's own: "." + name + ".unzip-" + process id + "-" + entry index.
    if (const std::size_t at = name.rfind(".unzip-"); name.size() > 1 && name[0] == '.' && at != std::string::npos && at > 1) {
        // For ".a.png.unzip-42-7" the tail after the seven characters of the mark is "42-7", and
        // both sides of the dash must be digits. A name that fails here is still tried against the
        // other pattern.
        const std::string tail = name.substr(at + 7);
        const std::size_t dash = tail.find('-');
        const auto digits = [](const std::string& t) {
            return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
        };
        if (dash != std::string::npos && digits(tail.substr(0, dash)) && digits(tail.substr(dash + 1))) return true;
    }
    // "." + at least one character + ".tmp-" + the six characters mkstemp chose.
    static const std::string mark = ".tmp-";
    // The shortest match has 13 characters, such as ".a.tmp-Ab12Cd", where the mark is then looked
    // for at 13 - 6 - 5 = 2.
    if (name.size() < 1 + 1 + mark.size() + 6 || name[0] != '.') return false;
    const std::size_t at = name.size() - 6 - mark.size();
    if (name.compare(at, mark.size(), mark) != 0) return false;
    for (std::size_t i = name.size() - 6; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

int removeInterruptedWrites(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return 0;
    int removed = 0;
    while (dirent* entry = ::readdir(d)) {
        const std::string name = entry->d_name;
        // Nothing here tells an abandoned temporary from one being written now, so no writer may
        // be at work in this folder.
        if (!isAtomicWriteTemporaryName(name)) continue;
        const std::string path = dir + "/" + name;
        struct stat st;
        // lstat does not follow links, so a symbolic link with such a name stays.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    ::closedir(d);
    return removed;
}

std::string moveDamagedFileAside(const std::string& path, const std::string& who) {
    const std::string aside = path + ".damaged-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    std::string candidate = aside;
    struct stat st;
    // rename would silently replace an existing file, so a free name is found first: the plain
    // one, then "-1", "-2" and so on. With lstat even a dangling link counts as taken.
    for (int n = 1; ::lstat(candidate.c_str(), &st) == 0; ++n) candidate = aside + "-" + std::to_string(n);
    if (std::rename(path.c_str(), candidate.c_str()) == 0) {
        NSLog("%s: %s is damaged; moved aside to %s", who.c_str(), path.c_str(), candidate.c_str());
        return candidate;
    }
    NSLog("%s: %s is damaged and could not be moved aside", who.c_str(), path.c_str());
    return "";
}
