#pragma once
// The one voice-pack downloader. A worker that carries the screen-class name but never shows
// a view: callers check isLoading(), then setYuyin(model), setDelegate(self) and
// viewDidLoad(), which starts the download.
//
// The archive is always saved as Documents/"yy_ios.zip" and unpacked into Documents/"yy_ios"
// (the descriptor's file_name never chooses a path). A download counts as done only when the
// answer is 2xx, fits within maxDownloadBytes() and unpacks completely through the safe zip
// reader with at least one clip. The body is written under a temporary name and unpacked
// into a staging folder first; only then are the clips moved into "yy_ios" (replacing those
// of the same names) and the archive renamed over the old one. Any failure deletes the
// partial files, leaves the installed pack as it was, shows "下载失败了,请重新尝试!" and sends
// downLoadFailed.
#include "NSObject.h"
#include "NSURLConnection.h"
#include "UIViewController.h"
#include "yuyinModel.h"

#include <cstdint>
#include <string>

// Told of the outcome of a download, on the main run loop.
class DownLoadingViewControllerDelegate {
public:
    virtual ~DownLoadingViewControllerDelegate() = default;
    // The archive was saved and unpacked into Documents/"yy_ios".
    virtual void downLoadFinish() = 0;
    // The download, the saving or the unpacking failed; the user has been told.
    virtual void downLoadFailed() = 0;
};

class DownLoadingViewController : public UIViewController, public NSURLConnectionDelegate {
public:
    static constexpr const char* kArchiveName = "yy_ios.zip";
    static constexpr const char* kPackFolder = "yy_ios";
    static constexpr const char* kFailureMessage = "下载失败了,请重新尝试!";
    // Generous for a pack of a few hundred short clips.
    static constexpr std::uint64_t kDefaultMaxDownloadBytes = 64ull << 20;

    // The one instance, created on first use.
    static Ref<DownLoadingViewController> shareDownLoadingVC();
    // Tests: cancels a running download and forgets the instance.
    static void resetSharedForTests();

    DownLoadingViewController();
    ~DownLoadingViewController() override;

    // Starts downloading the descriptor's file_URL (does nothing while a download runs).
    void viewDidLoad() override;
    // Cancels and drops the running connection and the buffer.
    void viewDidUnload();

    void connection_didReceiveResponse(NSURLConnection* connection, const NSHTTPURLResponse& response) override;
    void connection_didReceiveData(NSURLConnection* connection, const std::string& data) override;
    void connectionDidFinishLoading(NSURLConnection* connection) override;
    void connection_didFailWithError(NSURLConnection* connection, const NSError& error) override;

    const Ref<yuyinModel>& yuyin() const { return m_yuyinModel; }
    void setYuyin(const Ref<yuyinModel>& model) { m_yuyinModel = model; }
    // Retained: a caller that has gone away still hears the outcome.
    const Ref<DownLoadingViewControllerDelegate>& delegate() const { return m_delegate; }
    void setDelegate(const Ref<DownLoadingViewControllerDelegate>& d) { m_delegate = d; }
    const Ref<NSURLConnection>& connection() const { return m_connection; }
    void setConnection(const Ref<NSURLConnection>& c) { m_connection = c; }
    // The body is written to its file as it arrives; only the chunk at hand is held.
    std::uint64_t receivedBytes() const { return m_received; }
    // The most body bytes held in memory at once during the last download.
    std::size_t peakHeldBytes() const { return m_peakHeld; }
    // The full path the archive is saved to (set when a download finishes).
    const std::string& appFile() const { return m_appFile; }
    bool isLoading() const { return m_isLoading; }

    // The largest body accepted; a larger one is cancelled and fails.
    std::uint64_t maxDownloadBytes() const { return m_maxDownloadBytes; }
    void setMaxDownloadBytes(std::uint64_t n) { m_maxDownloadBytes = n; }

    std::string description() const override { return "<DownLoadingViewController>"; }

private:
    void fail(const char* why);
    bool install(std::string* error);

    Ref<yuyinModel> m_yuyinModel;
    Ref<DownLoadingViewControllerDelegate> m_delegate;
    Ref<NSURLConnection> m_connection;
    void closeDownload();
    int m_downloadFd = -1;
    std::uint64_t m_received = 0;
    std::size_t m_peakHeld = 0;
    std::string m_appFile;
    bool m_isLoading = false;
    int m_statusCode = 0;
    std::uint64_t m_maxDownloadBytes = kDefaultMaxDownloadBytes;
};
