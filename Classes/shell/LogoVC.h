#pragma once
// The start screen: logo and version over the launch image while a loading thread reads the
// packaged lists and waits (bounded) for the push token; then, on the main thread, the
// start-up requests ("init" on the first run, "load_img", "check" with the update prompt,
// "checkInfo" with the start picture, "index_img"), the three guide pages on the first run,
// and finish: to the delegate.
#include "CityRecord.h"
#include "GetXMLData.h"
#include "JIXScrollView.h"
#include "NSThread.h"
#include "UIAlertView.h"
#include "UIViewController.h"
#include "ZYNetworkHelper.h"
#include "versionModel.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class UIImageView;
class setting;

class LogoVCDelegate {
public:
    virtual ~LogoVCDelegate() = default;
    // YES when start-up completed, NO when no client key was obtained.
    virtual void finish(bool success) {}
};

class LogoVC : public UIViewController,
               public ZYNetworkHelperDelegate,
               public UIAlertViewDelegate,
               public GetXMLDelegate,
               public JIXScrollViewDelegate {
public:
    // Request flags.
    enum { kFlagInit = 1, kFlagLoadImg = 2, kFlagCheck = 3, kFlagCheckInfo = 4, kFlagIndexImg = 5 };
    static constexpr int kUpdateAlertTag = 222;
    // How long (real seconds) the loading thread waits for the push token before going on
    // without one; 5 s unless changed (tests shorten it).
    static double tokenWaitSeconds();
    static void setTokenWaitSeconds(double seconds);

    LogoVC();
    ~LogoVC() override;

    Ref<LogoVCDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<LogoVCDelegate>& d) { m_delegate = d; }

    void viewDidLoad() override;

    // The loading thread's body.
    void loading();
    // Main thread: the start of the request chain.
    void getData();
    void getClientApp();
    void getLogo();
    void getVersion();
    void getCheckInfo();
    void getmyimage();
    // A packaged list read finished (main thread).
    void readFinish_withFlag(Ref<TreeNode> root, int flag) override;

    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void didFailed(int flag) override;
    void alertView_clickedButtonAtIndex(UIAlertView* alertView, long buttonIndex) override;

    void loadImageFinish();
    void loadingFinish();
    void OK();
    // The guide's last page button.
    void okButtonTapped(UIControl* sender) { OK(); }

    bool isGetAPP() const { return m_isGetAPP; }
    bool isGetXML() const { return m_isGetXML; }
    bool isDataFinish() const { return m_isDataFinish; }
    bool showGuide() const { return m_showGuide; }
    const Ref<versionModel>& versionInfo() const { return m_versionModel; }
    const std::optional<CityRecord>& currentCity() const { return m_currentCity; }
    const std::string& bgImageUrl() const { return m_bgImageUrl; }
    Ref<JIXScrollView> jixScrollView() const { return m_jixScrollView.lock(); }
    // Whether the loading thread is still running.
    bool isLoadingThreadRunning() const { return m_threadRunning; }
    // Whether the loading thread still waits for the push token (at most tokenWaitSeconds of
    // real time).
    bool isWaitingForToken() const { return m_threadRunning && !m_waitingForReplies; }
    // Whether the loading thread has work in hand: what it posts once the token is known or the
    // replies and lists are in; false while it waits for them.
    bool isLoadingThreadBusy() const;
    // Waits for the loading thread to end (tests; the destructor stops it).
    void joinLoadingThread();

    std::string description() const override { return "<LogoVC>"; }

private:
    void setFlag(std::atomic<bool>& flag, bool value);
    void stopThread();
    void sendRequest(const Json& envelope, int flag, bool useCache);
    void sendFirstOfKnownKey();
    void onStartPicture(const std::string& url, const Ref<UIImage>& image);
    // A picture view at the frame over the start screen, loading the address.
    Ref<UIImageView> addPictureView(CGRect frame, const std::string& url);

    Weak<LogoVCDelegate> m_delegate;
    Weak<LogoVC> m_self; // set before the loading thread starts
    Ref<setting> m_tokenSource; // the settings object the thread waits on for the token
    std::atomic<bool> m_isGetAPP{false}, m_isGetXML{false}, m_isDataFinish{false};
    std::atomic<bool> m_initFailed{false}, m_stop{false}, m_threadRunning{false};
    std::atomic<bool> m_waitingForReplies{false}; // the loading thread is past its token wait
    bool m_showGuide = false;
    Ref<versionModel> m_versionModel;
    std::optional<CityRecord> m_currentCity;
    std::string m_bgImageUrl;
    Weak<JIXScrollView> m_jixScrollView;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::thread m_thread;
};
