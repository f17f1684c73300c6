/*
 * Resolves links against a page's address, tells addresses apart by scheme, and reads local files
 * that lie in a fixed set of folders. Resolving is pure string work: split() cuts the base into
 * parts, and WebResolveURL() joins as many of them as the link leaves out, running normalizePath()
 * over the link's path. File access is a separate half: WebReadLocalFile() takes a plain path,
 * such as WebFilePath() returns for a file address, and compares it with WebLocalFolders() before
 * opening it.
 */
#include "WebURL.h"

#include "NSPaths.h"
#include "NSString.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace {

// The query keeps its '?' and the fragment its '#', so they can be joined as they are; scheme and
// authority are held without ':' and "//".
struct URLParts {
    std::string scheme, authority, path, query, fragment;
    bool hasAuthority = false;
};

URLParts split(const std::string& url) {
    URLParts p;
    std::string rest = url;
    // The fragment goes first because it may contain '?', and the query next because it may
    // contain ':' or '/'.
    auto hash = rest.find('#');
    if (hash != std::string::npos) {
        p.fragment = rest.substr(hash);
        rest.erase(hash);
    }
    auto q = rest.find('?');
    if (q != std::string::npos) {
        p.query = rest.substr(q);
        rest.erase(q);
    }
    auto colon = rest.find(':');
    // A colon after a slash belongs to the path: "a/b:c" has no scheme.
    auto slash = rest.find('/');
    if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) {
        p.scheme = rest.substr(0, colon);
        rest.erase(0, colon + 1);
    }
    if (rest.rfind("//", 0) == 0) {
        p.hasAuthority = true;
        auto end = rest.find('/', 2);
        p.authority = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
        rest = end == std::string::npos ? "" : rest.substr(end);
    }
    p.path = rest;
    return p;
}

// Resolves "." and ".." with a stack of segments; a ".." with nothing left to remove is dropped.
// "/a/b/../c" gives "/a/c", and "/a/b/.." gives "/a/", since a final dot segment names a folder.
std::string normalizePath(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = 0;
    bool absolute = !path.empty() && path[0] == '/';
    bool trailing = false;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string seg = path.substr(i, j - i);
        trailing = false;
        if (seg == "..") {
            if (!parts.empty()) parts.pop_back();
            trailing = true;
        } else if (seg == ".") {
            trailing = true;
        } else if (!seg.empty()) {
            parts.push_back(seg);
        } else if (j == path.size()) {
            trailing = true;
        }
        i = j + 1;
    }
    std::string out = absolute ? "/" : "";
    for (size_t k = 0; k < parts.size(); ++k) out += (k ? "/" : "") + parts[k];
    if (trailing && !parts.empty()) out += "/";
    return out;
}

bool hasScheme(const std::string& s) {
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s) {
        if (c == ':') return true;
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

} // namespace

std::string WebResolveURL(const std::string& base, const std::string& href) {
    if (href.empty()) return base;
    if (hasScheme(href) || base.empty()) return href;
    URLParts b = split(base);
    std::string prefix = b.scheme.empty() ? "" : b.scheme + ":";
    if (href.rfind("//", 0) == 0) return prefix + href;
    std::string origin = prefix + (b.hasAuthority ? "//" + b.authority : "");
    if (href[0] == '#') return origin + b.path + b.query + href;
    // A query-only link replaces the base's query and drops its fragment.
    if (href[0] == '?') return origin + b.path + href;
    std::string path, suffix;
    std::string rel = href;
    auto cut = rel.find_first_of("?#");
    if (cut != std::string::npos) {
        suffix = rel.substr(cut);
        rel.erase(cut);
    }
    if (rel[0] == '/') {
        path = normalizePath(rel);
    } else {
        // The base's folder runs up to and including its last '/': "/a/b.html" with "c.html" gives
        // "/a/c.html".
        std::string dir = b.path.substr(0, b.path.rfind('/') == std::string::npos ? 0 : b.path.rfind('/') + 1);
        if (dir.empty() && b.hasAuthority) dir = "/";
        path = normalizePath(dir + rel);
    }
    return origin + path + suffix;
}

std::string WebSchemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos) return "";
    std::string s = url.substr(0, colon);
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return "";
    return s;
}

std::string WebFilePath(const std::string& url) {
    if (WebSchemeOf(url) != "file") return url;
    std::string rest = url.substr(5);
    if (rest.rfind("//", 0) == 0) {
        auto slash = rest.find('/', 2);
        rest = slash == std::string::npos ? "/" : rest.substr(slash);
    }
    // Cut before decoding, so that an escaped "%3F" or "%23" stays part of the file name.
    auto cut = rest.find_first_of("?#");
    if (cut != std::string::npos) rest.erase(cut);
    return percentDecode(rest);
}

bool WebIsLocalPage(const std::string& pageURL) { return WebSchemeOf(pageURL) == "file"; }

std::vector<std::string> WebLocalFolders() {
    std::vector<std::string> folders{NSHomeDirectory()};
    for (const auto& root : NSBundleResourceRoots()) folders.push_back(root);
    return folders;
}

std::optional<std::string> WebReadLocalFile(const std::string& path, std::size_t max, bool* refused) {
    if (refused) *refused = false;
    // Symbolic links and ".." are resolved first, so the comparison below sees where the file
    // really lies.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::nullopt; // missing
    std::string real = resolved;
    std::free(resolved);
    bool inside = false;
    for (const auto& folder : WebLocalFolders()) {
        char* r = ::realpath(folder.c_str(), nullptr);
        if (!r) continue;
        std::string root = r;
        std::free(r);
        // The closing slash keeps the folder "/data/app" from matching "/data/apple/x".
        if (!root.empty() && root.back() != '/') root += '/';
        if (real.compare(0, root.size(), root) == 0) inside = true;
    }
    auto refuse = [&]() -> std::optional<std::string> {
        if (refused) *refused = true;
        return std::nullopt;
    };
    if (!inside) return refuse();
    // Non-blocking, so a FIFO or device cannot hold the main thread in open().
    int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno == ENOENT ? std::nullopt : refuse();
    // The opened descriptor is examined, not the path, so the test applies to the very file that
    // is read.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse();
    }
    std::string out;
    out.reserve(std::min<std::size_t>(std::size_t(st.st_size), max));
    char buf[65536];
    // Reading stops at max, so a longer file yields just its first max bytes; an interrupted read
    // is tried again.
    while (out.size() < max) {
        ssize_t n = ::read(fd, buf, std::min(sizeof buf, max - out.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, std::size_t(n));
    }
    ::close(fd);
    return out;
}
