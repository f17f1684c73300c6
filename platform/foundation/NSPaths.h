#pragma once
// The app's home folder and the packaged resources.
//
// The app home holds Documents/, Library/ (with Library/Preferences and Library/Caches) and a
// private tmp/ (mode 0700); each folder is created when first asked for. Folder paths are
// returned without a trailing slash: join with "/".
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <sys/types.h>

// Sets the app home (the app's --home DIR). An empty dir goes back to the default:
// $<PREFIX>_HOME, else $XDG_DATA_HOME/<program>, else ~/.local/share/<program> (AppIdentity.h).
void setAppHome(const std::string& dir);

std::string NSHomeDirectory();

// Takes the app home for this process: one client at a time keeps its stores in a home. The
// lock is the kernel's (flock on "<home>/.<program>.lock"), let go when the process ends however it
// ends, or when another home is locked. False when another process holds it; `holder` then says
// which process, when it can be told ("" otherwise). Taking the home already held is true.
bool lockAppHome(std::string* holder = nullptr);
std::string NSDocumentsDirectory();
// The path NSDocumentsDirectory() gives, without looking at the disk or creating anything
// (for code that only needs to notice that the home changed).
std::string NSDocumentsDirectoryPath();
std::string NSLibraryDirectory();
std::string NSPreferencesDirectory(); // Library/Preferences
std::string NSCachesDirectory();      // Library/Caches
std::string NSTemporaryDirectory();   // tmp, mode 0700

// The packaged resource "name.type" (or "name" when type is empty), searched in
// $<PREFIX>_RESOURCES (if set), the source tree's resources/ and the build's generated
// resources, each with its images/ subfolder. Empty when not found.
std::string NSBundleResourcePath(const std::string& name, const std::string& type);

// The folders NSBundleResourcePath searches, in its order (those that exist or not).
std::vector<std::string> NSBundleResourceRoots();

// A file read whole: its contents, missing, or could not be read, never two of them as one.
// Only ENOENT is missing; any other failure of the open or of a read is "could not read", with
// its errno. Something other than a regular file in its place (a FIFO, a folder, a socket, a
// device) is refused at once with a log line: it reads as no file at all (`notAFile`, with no
// bytes), which a store takes for a damaged file.
struct FileRead {
    enum class Outcome { Read, Missing, Unreadable };
    Outcome outcome = Outcome::Missing;
    std::string bytes;     // Read: the whole content
    int error = 0;         // Unreadable: the errno of the failed step
    bool notAFile = false; // Read: no regular file there (no bytes)

    bool isRead() const { return outcome == Outcome::Read; }
    bool isMissing() const { return outcome == Outcome::Missing; }
    bool isUnreadable() const { return outcome == Outcome::Unreadable; }
    // The contents of a regular file read whole, else nothing.
    std::optional<std::string> contents() const&;
    std::optional<std::string> contents() &&;
    // "cannot read <path>: <the error's text>".
    std::string failure(const std::string& path) const;
};
// One attempt.
FileRead readFileWhole(const std::string& path);
// A store's read: a file that could not be read is tried again a few times over a short while
// (about 0.3 s in all), so that a passing fault (a busy disk, a full descriptor table) goes by.
FileRead readStoreFile(const std::string& path);

// The whole content of a regular file; nullopt when it is missing, unreadable or no regular
// file (see FileRead, for a caller that must tell these apart).
std::optional<std::string> readFileContents(const std::string& path);

// Tests: the next `count` reads of exactly this path fail with `error`, at the open or, with
// `atRead`, at the first read after a good open. Each failed attempt counts one. A count of 0
// clears the rule of that path.
void failFileReadsForTests(const std::string& path, int error, int count, bool atRead = false);
void clearFileReadFailuresForTests();

// A store whose file is there but could not be read stops the program's start rather than
// go on without what it holds and write over it later: the message (naming the file and the
// error) goes to the log and standard error and the process ends with status 1 at once,
// writing nothing more. The store itself never writes over the file either, so that the stop
// is safe wherever it comes. Tests replace the ending (an empty handler restores it); the
// handler gets the message and returns.
void stopForUnreadableStore(const std::string& who, const std::string& path, const FileRead& read);
void setUnreadableStoreHandler(std::function<void(const std::string& message)> handler);

// Opens a regular file with open(2)'s flags (O_CLOEXEC added), without ever waiting: a FIFO,
// folder, socket or device in its place is refused with a log line (-1, errno EINVAL), as is a
// missing file (-1, errno from open). `mode` is for O_CREAT.
int openRegularFile(const std::string& path, int flags, mode_t mode = 0600);

// Writes bytes to a temporary file beside path, flushes it to disk and renames it over path,
// so readers see the old content or the new, never a part. The file gets exactly `mode`.
// The folder must exist. False (and path untouched) on any failure.
// `WithFolder` also flushes the folder, so the rename itself survives a crash (settings, stores);
// `FileOnly` leaves the rename to the file system's next commit: after a crash the path holds the
// old content or the new (caches, whose lost entries are simply absent).
enum class WriteDurability { WithFolder, FileOnly };
bool writeFileAtomically(const std::string& path, const std::string& bytes, mode_t mode = 0644,
                         WriteDurability durability = WriteDurability::WithFolder);
// The same, the content written by `write` into the temporary file's descriptor as it is made
// (false from it abandons the write), so that a large content is never held whole in memory.
bool writeFileAtomicallyWith(const std::string& path, const std::function<bool(int fd)>& write, mode_t mode = 0644,
                             WriteDurability durability = WriteDurability::WithFolder);
// Writes all of the bytes to the descriptor (again after an interruption); false on an error.
bool writeAllToDescriptor(int fd, const char* data, std::size_t size);

// Whether a file name is one of the temporary files of writeFileAtomically (".<name>.tmp-XXXXXX")
// or of the zip reader (".<name>.unzip-<pid>-<n>").
bool isAtomicWriteTemporaryName(const std::string& fileName);
// Removes, in this folder only (not below it), the temporary files that writes interrupted by
// a crash left behind; other files stay. The number removed.
int removeInterruptedWrites(const std::string& dir);
// Renames a damaged file to "<path>.damaged-<time>" (with "-N" when that exists) and logs it
// under `who`; the new path, or "" when it could not be moved.
std::string moveDamagedFileAside(const std::string& path, const std::string& who);
