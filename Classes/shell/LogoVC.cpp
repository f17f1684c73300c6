/*
 * Shows the start screen while the client gets ready, then tells its delegate whether the start
 * succeeded. Requests, replies and views belong to the main thread; a second thread does nothing
 * but wait, first for the push token, then until client key, province list and start data are in.
 * The requests form a chain in which one reply sends the next: init on a first run, then the
 * city's logo, the version check and the start picture's details. Replies raise flags under
 * m_mutex, and the thread answers the last of them by posting loadingFinish, which leads to the
 * guide pages or straight on.
 */
#include "LogoVC.h"

#include "Globals.h"
#include "ImageLoader.h"
#include "NSLog.h"
#include "NSPaths.h"
#include "NSString.h"
#include "NSTimer.h"
#include "NSUserDefaults.h"
#include "ReplyFields.h"
#include "RequestEnvelope.h"
#include "RunLoop.h"
#include "ScreenHelpers.h"
#include "ShareFun.h"
#include "UIButton.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UIScreen.h"
#include "ViewFactory.h"
#include "setting.h"

namespace {
// Atomic because the loading thread reads it while another thread may set it.
std::atomic<double> gTokenWait{5.0};

} // namespace

double LogoVC::tokenWaitSeconds() { return gTokenWait; }
void LogoVC::setTokenWaitSeconds(double seconds) { gTokenWait = seconds; }

LogoVC::LogoVC() : m_versionModel(make<versionModel>()) {}

// The thread works on a bare pointer to this object, and destroying a std::thread that is still
// joinable ends the program, so it is stopped and joined first.
LogoVC::~LogoVC() { stopThread(); }

// ---- view and loading thread

void LogoVC::viewDidLoad() {
    // Reset without the lock, which is fine here because the thread that waits on these flags has
    // not started.
    m_isGetAPP = false;
    m_isGetXML = false;
    m_isDataFinish = false;
    view()->setBackgroundColor(UIColor::clearColor());
    m_versionModel = make<versionModel>();

    auto logo = make<UIImageView>(CGRectMake(58, 160, 208, 83));
    logo->setImage(UIImage::imageNamed("logo.png"));
    view()->addSubview(logo);

    auto version = ViewFactory::shadowedLabel(CGRectMake(60, 240, 200, 40), "2.0.7",
                                              UIFont::fontWithName_size("Helvetica", 30), UIColor::whiteColor(),
                                              NSTextAlignmentCenter);
    view()->addSubview(version);

    // Set before the thread exists: set afterwards, it could overwrite the false that a quickly
    // finished thread leaves behind.
    m_threadRunning = true;
    // The thread reads this and m_tokenSource without a lock, so both have to be in place before
    // it starts.
    m_self = selfRef<LogoVC>();
    m_tokenSource = setting::sharedSetting();
    m_thread = std::thread([this] { loading(); });
}

void LogoVC::loading() {
    // Work for the main thread is posted with a weak link: a start screen gone by then is
    // simply not called. This thread never owns the screen (its destructor joins it).
    const Weak<LogoVC> weakSelf = m_self;
    // The link is locked inside the posted job, so the strong reference is taken and dropped on
    // the main thread.
    auto onMain = [weakSelf](void (LogoVC::*fn)()) {
        RunLoop::main().post([weakSelf, fn] {
            if (auto self = weakSelf.lock()) (self.get()->*fn)();
        });
    };

    // The lists are read one after another, each started from the previous one's report.
    RunLoop::main().post([weakSelf] {
        // The flag 0 comes back in readFinish_withFlag and marks the province list.
        if (auto self = weakSelf.lock()) make<GetXMLData>()->startRead_withObject_withFlag("provinceList", self, 0);
    });

    // Waits up to five seconds by default. A missing token is no failure; m_stop cuts the wait
    // short.
    if (!m_tokenSource->waitForDevToken(tokenWaitSeconds(), [this] { return m_stop.load(); }))
        NSLog("LogoVC: no push token yet, going on without one");
    if (m_stop) {
        m_threadRunning = false;
        return;
    }
    // Posted before the thread counts as waiting for replies: from the token's arrival until
    // getData is on the loop the thread stays busy (isLoadingThreadBusy), with no gap between.
    onMain(&LogoVC::getData);
    m_waitingForReplies = true;

    bool finished = false;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The condition is tested before sleeping, so flags raised during the token wait are not
        // missed.
        m_cond.wait(lock, [this] {
            return m_stop || m_initFailed || (m_isGetAPP && m_isGetXML && m_isDataFinish);
        });
        // Taken under the lock. A failed init does not count as finished: didFailed has already
        // told the delegate, and loadingFinish must not follow.
        finished = !m_stop && !m_initFailed;
    }
    if (finished) onMain(&LogoVC::loadingFinish);
    m_threadRunning = false;
}

// Busy means the thread has something to do now, as opposed to sleeping. While it waits for the
// token, it is busy once a token exists; while it waits for replies, once the condition in
// loading() holds. The last line repeats that condition, so the two have to be changed together.
bool LogoVC::isLoadingThreadBusy() const {
    if (!m_threadRunning) return false;
    if (!m_waitingForReplies) return m_stop || (m_tokenSource && !m_tokenSource->devToken().empty());
    return m_stop || m_initFailed || (m_isGetAPP && m_isGetXML && m_isDataFinish);
}

void LogoVC::setFlag(std::atomic<bool>& flag, bool value) {
    {
        // The lock is needed although the flag is atomic: without it the change and its signal
        // could fall between the waiter's test and its sleep, and the wake-up would be lost.
        std::lock_guard<std::mutex> lock(m_mutex);
        flag = value;
    }
    m_cond.notify_all();
}

// The thread may be asleep in either of two places, so both are woken: setFlag signals the wait
// for replies, the second call the wait for the token. m_stop comes first, so the woken thread
// finds it set. Before viewDidLoad there is no token source and no thread, and nothing happens.
void LogoVC::stopThread() {
    setFlag(m_stop, true);
    if (m_tokenSource) m_tokenSource->wakeDevTokenWaiters();
    joinLoadingThread();
}

void LogoVC::joinLoadingThread() {
    // A thread that joins itself would deadlock, hence the comparison of ids. Once joined the
    // thread is no longer joinable, so a second call does nothing.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

void LogoVC::readFinish_withFlag(Ref<TreeNode> root, int flag) {
    switch (flag) {
    case 0:
        // The city and scenic-spot lists are large: they are read when a screen asks for them.
        gProvinceListTree = root;
        gCityListTree.readWhenAsked();
        gLandscapeListTree.readWhenAsked();
        // Raised after the trees are set, because it may be the last flag that loadingFinish waits
        // for.
        setFlag(m_isGetXML, true);
        break;
    default: break;
    }
}

// ---- requests

void LogoVC::sendRequest(const Json& envelope, int flag, bool useCache) {
    auto client = ZYNetworkHelper::shareZYNetworkHelper();
    if (useCache) client->requestDataFromURL_withParams_withHelperDelegate_withFlag(gServiceUrl, envelope, selfRef<LogoVC>(), flag);
    else client->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(gServiceUrl, envelope, selfRef<LogoVC>(), flag, false);
}

// A stored client key marks a returning user: the key's flag goes up at once and the request chain
// starts. Without one the guide is due, and the chain starts when init has delivered a key.
void LogoVC::getData() {
    if (!setting::sharedSetting()->app().empty()) {
        m_showGuide = false;
        setFlag(m_isGetAPP, true);
        sendFirstOfKnownKey();
        return;
    }
    // First run. The Tencent client's session would be dropped here; this platform has no
    // Tencent client, so no session exists to drop.
    m_showGuide = true;
    performAfterDelay(selfRef(), 2.0, [w = Weak<LogoVC>(selfRef<LogoVC>())] {
        if (auto self = w.lock()) self->getClientApp();
    });
}

void LogoVC::sendFirstOfKnownKey() {
    const Json city = NSUserDefaults::standardUserDefaults()->objectForKey("crtCity");
    // A stored city counts if it is an object with a city name; otherwise the logo step is
    // skipped.
    if (city.is_object() && !cityRecordText(city, "city").empty()) m_currentCity = city;
    else m_currentCity.reset();
    if (m_currentCity) getLogo();
    else getVersion();
}

void LogoVC::getClientApp() {
    // Sent past the cache; the reply's key continues the chain.
    sendRequest(setting::initEnvelope(), kFlagInit, false);
}

void LogoVC::getLogo() {
    if (!m_currentCity) return getVersion();
    std::string city = cityRecordText(*m_currentCity, "pCity");
    // The record's own city name stands in when it has no "pCity" entry. With province "福建" and
    // pCity "福州" the area is "福建-福州".
    if (!m_currentCity->contains("pCity")) city = cityRecordText(*m_currentCity, "city");
    const std::string area = stringWithFormat("%@-%@", cityRecordText(*m_currentCity, "province"), city);
    sendRequest(RequestEnvelope::make("load_img", {{"area", area}}), kFlagLoadImg, true);
}

void LogoVC::getVersion() {
    const Json envelope = RequestEnvelope::make("check", Json::object(), {.dt = false});
    // The version check always asks the service.
    ZYNetworkHelper::shareZYNetworkHelper()->clearCacheWithParams_withParams(gServiceUrl, envelope);
    // This send allows the cache, so the clearing above has to come first for the request to reach
    // the service.
    sendRequest(envelope, kFlagCheck, true);
}

void LogoVC::getCheckInfo() {
    // Asks with a fixed area, whatever the current city is.
    sendRequest(RequestEnvelope::make("checkInfo", {{"area", "福州"}, {"px", "3"}}), kFlagCheckInfo, false);
}

void LogoVC::getmyimage() {
    sendRequest(RequestEnvelope::make("index_img"), kFlagIndexImg, false);
}

Ref<UIImageView> LogoVC::addPictureView(CGRect frame, const std::string& url) {
    auto picture = make<UIImageView>(frame);
    // The view is added empty, before the picture arrives, so the stacking follows the order of
    // the calls and not that of the downloads. The weak link lets the view go while loading; a
    // null image leaves it empty.
    view()->addSubview(picture);
    ImageLoader::shared()->loadImageWithURL(url, [w = Weak<UIImageView>(picture)](const Ref<UIImage>& image) {
        if (auto v = w.lock(); v && image) v->setImage(image);
    });
    return picture;
}

// ---- replies

void LogoVC::didFinishDownloadData_withFlag(const Json& data, int flag) {
    switch (flag) {
    case kFlagInit: {
        const Json* init = ReplyFields::find(data, {"b", "init"});
        const std::string key = init ? ReplyFields::text(*init, "p") : "";
        // A reply without a key is handled like a failed request and ends the start.
        if (key.empty()) {
            NSLog("LogoVC: init gave no client key");
            didFailed(kFlagInit);
            return;
        }
        auto s = setting::sharedSetting();
        s->setApp(key);
        s->setFs(ReplyFields::text(*init, "fs"));
        // Saved so that the next launch finds the key and getData takes its short way.
        s->saveSetting();
        setFlag(m_isGetAPP, true);
        sendFirstOfKnownKey();
        break;
    }
    case kFlagLoadImg: {
        const std::string img = ReplyFields::text(data, {"b", "load_img"}, "img");
        if (!data.is_null() && !img.empty()) addPictureView(CGRectMake(120, 70, 80, 80), ShareFun::makeImageUrl(img));
        // The chain goes on with or without a logo and does not wait for its download.
        getVersion();
        break;
    }
    case kFlagCheck: {
        // No reply to the version check is reported to the user but does not stop the start.
        if (data.is_null()) {
            ShareFun::alertNotice_withMSG_cancleButtonTitle_otherButtonTitle("晴屿", "更新失败！", "确定", "");
            getCheckInfo();
            break;
        }
        const Json* version = ReplyFields::find(data, {"b", "check", "version"});
        const Json v = version && version->is_object() ? *version : Json::object();
        m_versionModel->setWVersion(ReplyFields::text(v, "nv"));
        m_versionModel->setVersionUrl(ReplyFields::text(v, "file"));
        m_versionModel->setFileName(ReplyFields::text(v, "file"));
        m_versionModel->setFileSize(ReplyFields::text(v, "size"));
        m_versionModel->setDesc(ReplyFields::text(v, "des"));
        // Compared as whole numbers: an equal, older or missing version goes straight on. While
        // the prompt is up the chain rests, and alertView_clickedButtonAtIndex resumes it.
        if (!m_versionModel->wVersion().empty() &&
            intValue(m_versionModel->wVersion()) > intValue(setting::getMainVersion())) {
            auto prompt = make<UIAlertView>("晴屿-升级提示", stringWithFormat("%@", m_versionModel->desc()),
                                            selfRef<LogoVC>(), "下次再说", std::vector<std::string>{"立即更新"});
            prompt->setTag(kUpdateAlertTag);
            prompt->show();
        } else {
            getCheckInfo();
        }
        break;
    }
    case kFlagCheckInfo: {
        if (data.is_null()) {
            // Raises the data flag, so the start goes on without a new picture.
            didFailed(kFlagCheckInfo);
            return;
        }
        const std::string file = ReplyFields::text(data, {"b", "checkInfo", "load"}, "file");
        const std::string stored = NSUserDefaults::standardUserDefaults()->stringForKey("load_file");
        auto self = selfRef<LogoVC>();
        Weak<LogoVC> w = self;
        // A file name other than the stored one means a new start picture, and onStartPicture then
        // ends the data step. A known or missing name ends it after three seconds.
        if (!file.empty() && file != stored) {
            m_bgImageUrl = file;
            const std::string url = ShareFun::makeImageUrl(file);
            ImageLoader::shared()->loadImageWithURL(url, [w, url](const Ref<UIImage>& image) {
                if (auto s = w.lock()) s->onStartPicture(url, image);
            });
        } else {
            performAfterDelay(self, 3.0, [w] {
                if (auto s = w.lock()) s->loadImageFinish();
            });
        }
        // Runs beside the branch above. With an unchanged picture, index_img is asked for at 2 s,
        // the data flag rises at 3 s and, for a returning user, OK follows at 5 s at the earliest.
        performAfterDelay(self, 2.0, [w] {
            if (auto s = w.lock()) s->getmyimage();
        });
        break;
    }
    case kFlagIndexImg: {
        const std::string url = ReplyFields::text(data, {"b", "index_img"}, "url");
        const CGRect full = CGRectMake(0, 0, 320, screenHeight());
        // Either picture fills the screen and, being added later, covers the logo. This reply
        // raises no flag, so the start does not wait for it.
        if (!url.empty()) {
            addPictureView(full, ShareFun::makeImageUrl(url));
        } else {
            auto picture = make<UIImageView>(full);
            picture->setImage(UIImage::imageNamed("Default-568h@2x.png"));
            view()->addSubview(picture);
        }
        break;
    }
    default: break;
    }
}

void LogoVC::onStartPicture(const std::string& url, const Ref<UIImage>& image) {
    // An answer for a picture other than the latest one asked for is dropped.
    if (m_bgImageUrl.empty() || url != ShareFun::makeImageUrl(m_bgImageUrl)) return;
    // Only a picture that arrived whole and decodes is kept; the stored name follows the file.
    if (image) {
        const std::string png = UIImagePNGRepresentation(image.get());
        // The name is stored after the file is written. If the write fails the old name stays, and
        // the next check finds a difference and loads the picture again.
        if (!png.empty() && writeFileAtomically(NSDocumentsDirectory() + "/loadImage.png", png, 0600))
            NSUserDefaults::standardUserDefaults()->setObject_forKey(m_bgImageUrl, "load_file");
    }
    Weak<LogoVC> w = selfRef<LogoVC>();
    // Reached without an image too, so a failed download cannot hold up the start.
    performAfterDelay(selfRef(), 3.0, [w] {
        if (auto s = w.lock()) s->loadImageFinish();
    });
}

// A failed init ends the start, for without a key nothing can follow. A failure elsewhere marks
// the data as done, which skips the rest of the chain but lets the start finish.
void LogoVC::didFailed(int flag) {
    if (flag == kFlagInit) {
        setFlag(m_initFailed, true);
        if (auto d = delegate()) d->finish(false);
        return;
    }
    setFlag(m_isDataFinish, true);
}

void LogoVC::alertView_clickedButtonAtIndex(UIAlertView* alertView, long buttonIndex) {
    if (!alertView || alertView->tag() != kUpdateAlertTag) return;
    // Index 1 is the update button, 0 the one for later; both carry the chain on.
    if (buttonIndex == 1) ShareFun::openUrl(m_versionModel->versionUrl());
    getCheckInfo();
}

void LogoVC::loadImageFinish() { setFlag(m_isDataFinish, true); }

// ---- finish

void LogoVC::loadingFinish() {
    // A returning user gets two more seconds of this screen and then OK; a first run gets the
    // guide.
    if (!m_showGuide) {
        Weak<LogoVC> w = selfRef<LogoVC>();
        performAfterDelay(selfRef(), 2.0, [w] {
            if (auto s = w.lock()) s->OK();
        });
        return;
    }
    const double h = screenHeight();
    // Starts one screen width to the right, out of sight, and is moved in by the animation at the
    // end.
    auto guide = make<JIXScrollView>(CGRectMake(320, 0, 320, h));
    view()->addSubview(guide);
    guide->setDelegate(selfRef<LogoVC>());
    m_jixScrollView = guide;
    const char* const images[] = {"step01.jpg", "step02.jpg", "step03.jpg"};
    for (int page = 0; page < 3; ++page) {
        auto pageView = make<UIView>(CGRectMake(0, 0, 320, h));
        auto picture = make<UIImageView>(CGRectMake(0, 0, 320, h));
        picture->setImage(UIImage::imageNamed(images[page]));
        pageView->addSubview(picture);
        // Dots 7 wide at steps of 17 reach from 140 to 181, about the middle of the 320-wide page.
        const double dotX[] = {140, 157, 174};
        for (int dot = 0; dot < 3; ++dot) {
            auto d = make<UIImageView>(CGRectMake(dotX[dot], h - 55, 7, 7));
            d->setImage(UIImage::imageNamed(dot == page ? "tag_a" : "tag"));
            pageView->addSubview(d);
        }
        // The last page alone gets a button. It is clear and covers the lowest 300 points, so a
        // tap on that part of the picture ends the guide.
        if (page == 2) {
            auto button = make<UIButton>(CGRectMake(0, h - 300, 320, 300));
            button->setBackgroundColor(UIColor::clearColor());
            button->addTarget_action_forControlEvents(selfRef<LogoVC>(), &LogoVC::okButtonTapped,
                                                      UIControlEventTouchUpInside);
            pageView->addSubview(button);
        }
        guide->addSlideView(pageView);
    }
    guide->setScroll(false);
    guide->setCurrentPage(0);
    UIView::animateWithDuration_animations(0.5, [guide, h] { guide->setFrame(CGRectMake(0, 0, 320, h - 20)); });
}

void LogoVC::OK() {
    // Reports success, the counterpart of finish(false) after a failed init; without a delegate
    // nothing happens.
    if (auto d = delegate()) d->finish(true);
}
