#include "DownLoadingViewController.h"

#include "NSLog.h"
#include "NSPaths.h"
#include "ShareFun.h"
#include "SharedInstance.h"
#include "ZipArchive.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <mutex>

namespace fs = std::filesystem;

namespace {

std::string documentsPath(const std::string& name) { return NSDocumentsDirectory() + "/" + name; }
// The body while it is checked, and the folder it is unpacked into before the clips move.
std::string downloadPath() {
    // Appended in place: GCC 12 misreads "string&& + literal" here as an overflow (-Warray-bounds).
    std::string name = DownLoadingViewController::kArchiveName;
    name += ".download";
    return documentsPath(name);
}
std::string stagingPath() { return documentsPath(std::string(".") + DownLoadingViewController::kPackFolder + ".staging"); }

void removeQuietly(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

bool hasSuffix(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Moves every file of `from` (recursively) to the same place under `to`, replacing files of
// the same names and keeping the others. No symbolic link under `to` is followed.
bool mergeInto(const fs::path& from, const fs::path& to, std::string* error) {
    std::error_code ec;
    auto refuseLink = [&](const fs::path& p) {
        auto st = fs::symlink_status(p, ec);
        if (ec) {
            ec.clear();
            return false; // missing
        }
        return fs::is_symlink(st);
    };
    if (refuseLink(to)) {
        *error = to.string() + " is a link";
        return false;
    }
    fs::create_directories(to, ec);
    if (ec) {
        *error = "cannot create " + to.string() + ": " + ec.message();
        return false;
    }
    for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path rel = fs::relative(it->path(), from, ec);
        if (ec) break;
        const fs::path dest = to / rel;
        if (refuseLink(dest)) {
            *error = dest.string() + " is a link";
            return false;
        }
        if (it->is_directory(ec)) {
            fs::create_directories(dest, ec);
        } else if (it->is_regular_file(ec)) {
            fs::rename(it->path(), dest, ec);
        }
        if (ec) break;
    }
    if (ec) {
        *error = "cannot move the clips into place: " + ec.message();
        return false;
    }
    return true;
}

} // namespace

Ref<DownLoadingViewController> DownLoadingViewController::shareDownLoadingVC() {
    return SharedInstance<DownLoadingViewController, SharedExit::Destroyed>::get();
}

void DownLoadingViewController::resetSharedForTests() {
    Ref<DownLoadingViewController> old = SharedInstance<DownLoadingViewController, SharedExit::Destroyed>::reset();
    if (old) old->viewDidUnload();
}

DownLoadingViewController::DownLoadingViewController() { m_isLoading = false; }

DownLoadingViewController::~DownLoadingViewController() {
    if (m_connection) m_connection->cancel();
    closeDownload();
}

void DownLoadingViewController::closeDownload() {
    if (m_downloadFd >= 0) ::close(m_downloadFd);
    m_downloadFd = -1;
}

void DownLoadingViewController::viewDidLoad() {
    if (m_isLoading) return; // one download at a time
    m_isLoading = true;
    m_statusCode = 0;
    m_received = 0;
    m_peakHeld = 0;
    const std::string url = m_yuyinModel ? m_yuyinModel->file_URL() : "";
    Ref<NSURLConnection> connection;
    if (!url.empty()) {
        NSURLRequest request = NSURLRequest::requestWithURL(url);
        connection = NSURLConnection::connectionWithRequest_delegate(request, selfRef<DownLoadingViewController>());
    }
    m_connection = connection;
    if (m_connection) {
        NSLog("Successfully created the connection");
        return;
    }
    NSLog("Could not create the connection");
    fail("no connection");
}

void DownLoadingViewController::viewDidUnload() {
    if (m_connection) m_connection->cancel();
    m_connection.reset();
    closeDownload();
    m_isLoading = false;
}

void DownLoadingViewController::connection_didReceiveResponse(NSURLConnection* connection, const NSHTTPURLResponse& response) {
    if (connection != m_connection.get()) return;
    // Each response (one after a redirect too) starts the body anew, in its file.
    m_statusCode = response.statusCode;
    m_received = 0;
    closeDownload();
    if (response.expectedContentLength > 0 && std::uint64_t(response.expectedContentLength) > m_maxDownloadBytes) {
        fail("the archive is larger than allowed");
        return;
    }
    m_downloadFd = ::open(downloadPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_downloadFd < 0) fail("the archive could not be written");
}

void DownLoadingViewController::connection_didReceiveData(NSURLConnection* connection, const std::string& data) {
    if (connection != m_connection.get()) return;
    NSLog("Received data");
    if (m_received + data.size() > m_maxDownloadBytes) {
        fail("the archive is larger than allowed");
        return;
    }
    m_peakHeld = std::max(m_peakHeld, data.size());
    std::size_t done = 0;
    while (m_downloadFd >= 0 && done < data.size()) {
        const ssize_t n = ::write(m_downloadFd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fail("the archive could not be written");
            return;
        }
        done += static_cast<std::size_t>(n);
    }
    if (m_downloadFd < 0) {
        fail("the archive could not be written");
        return;
    }
    m_received += data.size();
}

void DownLoadingViewController::connectionDidFinishLoading(NSURLConnection* connection) {
    if (connection != m_connection.get()) return;
    m_connection.reset();
    if (m_statusCode < 200 || m_statusCode > 299) {
        fail(("HTTP status " + std::to_string(m_statusCode)).c_str());
        return;
    }
    m_appFile = documentsPath(kArchiveName);
    std::string error;
    // A body without any data still makes its (empty) file, which the unpacking refuses.
    if (m_downloadFd < 0)
        m_downloadFd = ::open(downloadPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    const bool written = m_downloadFd >= 0 && ::fsync(m_downloadFd) == 0;
    if (m_downloadFd >= 0 && ::close(m_downloadFd) != 0) m_downloadFd = -1;
    m_downloadFd = -1;
    if (!written) {
        NSLog("保存失败");
        fail("the archive could not be written");
        return;
    }
    if (!install(&error)) {
        fail(error.c_str());
        return;
    }
    // Success is told only once the status was good and the pack is unpacked in place.
    NSLog("下载成功");
    NSLog("保存成功");
    m_isLoading = false;
    if (auto d = m_delegate) d->downLoadFinish();
}

void DownLoadingViewController::connection_didFailWithError(NSURLConnection* connection, const NSError& error) {
    if (connection != m_connection.get()) return;
    NSLog("An error happened %s", error.localizedDescription().c_str());
    fail("connection failed");
}

// Unpacks the downloaded body into the staging folder; only a complete, safe archive with
// clips is moved into the pack folder, and the archive then replaces the old one.
bool DownLoadingViewController::install(std::string* error) {
    const std::string staging = stagingPath();
    removeQuietly(staging);
    Ref<ZipArchive> archive = ZipArchive::open(downloadPath(), error);
    if (!archive) return false;
    bool hasClip = false;
    for (const auto& entry : archive->entries()) {
        if (!ZipArchive::isSafeEntryName(entry.name) || entry.isSymbolicLink) {
            *error = "unsafe entry " + entry.name;
            return false;
        }
        if (!entry.isDirectory && hasSuffix(entry.name, ".wav")) hasClip = true;
    }
    if (!hasClip) {
        *error = "the archive holds no clips";
        return false;
    }
    ZipExtractOptions options;
    options.overwrite = true;
    options.maxTotalBytes = m_maxDownloadBytes * 4;
    const ZipExtractResult result = archive->extractTo(staging, options);
    archive.reset();
    if (!result.success) {
        *error = result.error;
        return false;
    }
    if (!mergeInto(staging, documentsPath(kPackFolder), error)) return false;
    removeQuietly(staging);
    std::error_code ec;
    fs::rename(downloadPath(), m_appFile, ec);
    if (ec) {
        *error = "cannot replace " + m_appFile + ": " + ec.message();
        return false;
    }
    return true;
}

void DownLoadingViewController::fail(const char* why) {
    NSLog("voice pack download failed: %s", why);
    if (m_connection) m_connection->cancel();
    m_connection.reset();
    closeDownload();
    m_isLoading = false;
    removeQuietly(downloadPath());
    removeQuietly(stagingPath());
    ShareFun::alertNotice_withMSG_cancleButtonTitle_otherButtonTitle("晴屿", kFailureMessage, "确定", "");
    if (auto d = m_delegate) d->downLoadFailed();
}
