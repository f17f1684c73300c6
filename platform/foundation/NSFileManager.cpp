/*
 * Carries out file operations on path strings with lstat, stat and std::filesystem, turning a
 * failure into false or nullopt plus an optional text. The object holds no state, so each call
 * asks the file system afresh. Copy, move and remove first look at the item itself without
 * following a link, and a move across file systems is built from the copy and the removal.
 */
#include "NSFileManager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

bool fail(std::string* error, const std::string& what, const std::error_code& ec) {
    return fail(error, what + ": " + ec.message());
}

// Uses lstat, so a link whose target is gone still counts: it can be removed, and it blocks a copy
// or move onto its name. fileExistsAtPath uses stat and reports the same link as missing.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

Ref<NSFileManager> NSFileManager::defaultManager() {
    static Ref<NSFileManager> shared = make<NSFileManager>();
    return shared;
}

bool NSFileManager::fileExistsAtPath(const std::string& path) const {
    return fileExistsAtPath_isDirectory(path, nullptr);
}

bool NSFileManager::fileExistsAtPath_isDirectory(const std::string& path, bool* isDirectory) const {
    struct stat st {};
    bool found = !path.empty() && ::stat(path.c_str(), &st) == 0;
    // Written also when nothing is found, as false, so the caller never reads a stale value.
    if (isDirectory) *isDirectory = found && S_ISDIR(st.st_mode);
    return found;
}

bool NSFileManager::createDirectoryAtPath_withIntermediateDirectories(const std::string& path, bool intermediates,
                                                                      std::string* error) const {
    if (path.empty()) return fail(error, "empty path");
    std::error_code ec;
    if (intermediates) {
        fs::create_directories(path, ec);
        if (ec) return fail(error, path, ec);
        if (!fs::is_directory(path, ec)) return fail(error, path + ": not a folder");
        return true;
    }
    // create_directory gives false with no error code when the folder is already there, which is a
    // failure in this mode.
    if (!fs::create_directory(path, ec)) {
        if (ec) return fail(error, path, ec);
        return fail(error, path + ": already exists");
    }
    return true;
}

bool NSFileManager::removeItemAtPath(const std::string& path, std::string* error) const {
    if (path.empty()) return fail(error, "empty path");
    if (!exists(path)) return fail(error, path + ": no such file");
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) return fail(error, path, ec);
    return true;
}

std::optional<std::vector<std::string>> NSFileManager::contentsOfDirectoryAtPath(const std::string& path,
                                                                                 std::string* error) const {
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec) {
        fail(error, path, ec);
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        names.push_back(it->path().filename().string());
    }
    // A failed step sets ec and may end the loop by itself, so ec is checked again here and a
    // partial list is not returned.
    if (ec) {
        fail(error, path, ec);
        return std::nullopt;
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool NSFileManager::copyItemAtPath_toPath(const std::string& src, const std::string& dst, std::string* error) const {
    if (!exists(src)) return fail(error, src + ": no such file");
    if (exists(dst)) return fail(error, dst + ": already exists");
    std::error_code ec;
    // Links inside the tree are copied as links, not as what they point to.
    fs::copy(src, dst, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) return fail(error, src + " -> " + dst, ec);
    return true;
}

bool NSFileManager::moveItemAtPath_toPath(const std::string& src, const std::string& dst, std::string* error) const {
    if (!exists(src)) return fail(error, src + ": no such file");
    // On POSIX, rename replaces an existing file without asking, so the destination is checked
    // first.
    if (exists(dst)) return fail(error, dst + ": already exists");
    std::error_code ec;
    fs::rename(src, dst, ec);
    if (!ec) return true;
    if (ec != std::errc::cross_device_link) return fail(error, src + " -> " + dst, ec);
    // The source is removed only after the whole copy has succeeded. If that removal fails, the
    // result is false though the copy stays.
    if (!copyItemAtPath_toPath(src, dst, error)) return false;
    return removeItemAtPath(src, error);
}

std::optional<NSFileAttributes> NSFileManager::attributesOfItemAtPath(const std::string& path,
                                                                       std::string* error) const {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        fail(error, path + ": " + std::strerror(errno));
        return std::nullopt;
    }
    NSFileAttributes a;
    a.isDirectory = S_ISDIR(st.st_mode);
    a.size = a.isDirectory ? 0 : static_cast<std::uint64_t>(st.st_size);
    // Whole seconds plus nanoseconds: 10 s and 500000000 ns give 10.5.
    a.modificationDate = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
    return a;
}
