#include "DownLoadingViewController.h"

#include "NSLog.h"
#include "NSPaths.h"
#include "ShareFun.h"
#include "ZipArchive.h"

#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace {

std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}
Ref<DownLoadingViewController>& sharedInstance() {
    static Ref<DownLoadingViewController> s;
    return s;
}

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
    std::lock_guard<std::mutex> lock(sharedMutex());
    auto& s = sharedInstance();
    if (!s) s = make<DownLoadingViewController>();
    return s;
}

void DownLoadingViewController::resetSharedForTests() {
    Ref<DownLoadingViewController> old;
    {
        std::lock_guard<std::mutex> lock(sharedMutex());
        old.swap(sharedInstance());
    }
    if (old) old->viewDidUnload();
}

DownLoadingViewController::DownLoadingViewController() { m_isLoading = false; }

DownLoadingViewController::~DownLoadingViewController() {
    if (m_connection) m_connection->cancel();
}

void DownLoadingViewController::viewDidLoad() {
    if (m_isLoading) return; // one download at a time
    m_isLoading = true;
    m_statusCode = 0;
    m_connectionData.clear();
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
    m_connectionData.clear();
    m_isLoading = false;
}

void DownLoadingViewController::connection_didReceiveResponse(NSURLConnection* connection, const NSHTTPURLResponse& response) {
    if (connection != m_connection.get()) return;
    // Each response (one after a redirect too) starts the body anew.
    m_connectionData.clear();
    m_statusCode = response.statusCode;
    if (response.expectedContentLength > 0 && std::uint64_t(response.expectedContentLength) > m_maxDownloadBytes)
        fail("the archive is larger than allowed");
}

void DownLoadingViewController::connection_didReceiveData(NSURLConnection* connection, const std::string& data) {
    if (connection != m_connection.get()) return;
    NSLog("Received data");
    if (m_connectionData.size() + data.size() > m_maxDownloadBytes) {
        fail("the archive is larger than allowed");
        return;
    }
    m_connectionData += data;
}

void DownLoadingViewController::connectionDidFinishLoading(NSURLConnection* connection) {
    if (connection != m_connection.get()) return;
    NSLog("下载成功");
    m_connection.reset();
    if (m_statusCode < 200 || m_statusCode > 299) {
        fail(("HTTP status " + std::to_string(m_statusCode)).c_str());
        return;
    }
    m_appFile = documentsPath(kArchiveName);
    std::string error;
    if (!writeFileAtomically(downloadPath(), m_connectionData, 0644)) {
        NSLog("保存失败");
        fail("the archive could not be written");
        return;
    }
    NSLog("保存成功");
    m_connectionData.clear();
    if (!install(&error)) {
        fail(error.c_str());
        return;
    }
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
    m_connectionData.clear();
    m_isLoading = false;
    removeQuietly(downloadPath());
    removeQuietly(stagingPath());
    ShareFun::alertNotice_withMSG_cancleButtonTitle_otherButtonTitle("晴屿", kFailureMessage, "确定", "");
    if (auto d = m_delegate) d->downLoadFailed();
}
