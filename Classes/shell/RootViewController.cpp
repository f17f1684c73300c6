/*
 * Sets up the root screen and renews the client key when requests are answered with "-101". Such a
 * request reaches getClientApp, which either fails it, replays it with a newer key, or queues it
 * in m_waiting behind a single "init". The answer to that "init" comes back to this screen as
 * network delegate: a key is stored and the queue replayed through ReplayDelegate, anything else
 * fails the queue. viewDidLoad registers this renewal before it creates the start screen, whose
 * finish: then leads to the home screen.
 */
#include "RootViewController.h"

#include "CALayer.h"
#include "Globals.h"
#include "MainViewController.h"
#include "NSLog.h"
#include "NSNotificationCenter.h"
#include "NSString.h"
#include "ReplyFields.h"
#include "RootScreen.h"
#include "RunLoop.h"
#include "ShareFun.h"
#include "UIColor.h"
#include "UIImage.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "setting.h"

namespace {
constexpr int kFlagInit = 1;
constexpr const char* kLaunchImage = "Default-568h@2x.png";

// Stands in for the delegate of a replayed request: hands every callback on unchanged and
// tells the root screen which reply code answered the replay.
class ReplayDelegate : public NSObject, public ZYNetworkHelperDelegate {
public:
    ReplayDelegate(Ref<ZYNetworkHelperDelegate> inner, Weak<RootViewController> root)
        : m_inner(std::move(inner)), m_root(std::move(root)) {}
    void didFinishDownloadData_withFlag(const Json& data, int flag) override {
        // The root hears first, so the remembered request is already forgotten if the inner
        // delegate sends the same request again from its callback. A reply without "h" gives an
        // empty code, which counts as not expired.
        if (auto root = m_root.lock()) {
            const Json* h = jsonMember(data, "h");
            root->replayAnswered(h ? ReplyFields::text(*h, "is") : std::string());
        }
        m_inner->didFinishDownloadData_withFlag(data, flag);
    }
    bool didFailedWithCache_withFlag(const Json& cache, int flag) override {
        return m_inner->didFailedWithCache_withFlag(cache, flag);
    }
    void didFailed(int flag) override { m_inner->didFailed(flag); }
    void didFinishDownloadImg_withFlag(const std::string& data, int flag) override {
        m_inner->didFinishDownloadImg_withFlag(data, flag);
    }
    const Ref<ZYNetworkHelperDelegate>& inner() const { return m_inner; }

private:
    Ref<ZYNetworkHelperDelegate> m_inner;
    Weak<RootViewController> m_root;
};

// Maps two-digit codes to icons: "05" gives "w05.png", while the codes skipped in the loop share
// another code's picture, as "23" gives "w10.png". The "n" codes "n00" to "n31" each have their
// own. Built once on first use.
const ImageNameTable& weatherIcons() {
    static const ImageNameTable table = [] {
        ImageNameTable t;
        for (int i = 0; i <= 29; ++i) {
            if (i == 11 || i == 12 || (i >= 21 && i <= 28)) continue;
            const std::string code = stringWithFormat("%02d", i);
            t[code] = "w" + code + ".png";
        }
        for (const char* c : {"11", "12", "23"}) t[c] = "w10.png";
        t["21"] = "w08.png";
        t["22"] = "w09.png";
        t["24"] = "w11.png";
        t["25"] = "w12.png";
        t["26"] = "w15.png";
        t["27"] = "w16.png";
        t["28"] = "w17.png";
        for (int i = 0; i <= 31; ++i) {
            const std::string code = stringWithFormat("n%02d", i);
            t[code] = code + ".png";
        }
        return t;
    }();
    return table;
}

const ImageNameTable& lifeIndexIcons() {
    static const ImageNameTable table = {
        {"/ico/shzs/ssdzs.png", "zs_01.png"},      {"/ico/shzs/life_run.png", "zs_02.png"},
        {"/ico/shzs/life_clothes.png", "zs_03.png"}, {"/ico/shzs/life_fire.png", "zs_04.png"},
        {"/ico/shzs/mbzs.png", "zs_05.png"},       {"/ico/shzs/zwxzs.png", "zs_07.png"},
        {"/ico/shzs/jyzs.png", "zs_08.png"},       {"/ico/shzs/zszs.png", "zs_09.png"},
    };
    return table;
}

// Several codes share one picture, so "03", "07", "08" and "21" all show "w7.jpg". Keys are
// compared as text: "00" and "100" are separate entries.
const ImageNameTable& backgrounds() {
    static const ImageNameTable table = [] {
        ImageNameTable t;
        auto put = [&t](std::initializer_list<const char*> codes, const char* image) {
            for (const char* c : codes) t[c] = image;
        };
        put({"00", "100", "101"}, "w0.jpg");
        put({"01"}, "w1.jpg");
        put({"02"}, "w2.jpg");
        put({"03", "07", "08", "21"}, "w7.jpg");
        put({"04", "05"}, "w4.jpg");
        put({"06"}, "w16.jpg");
        put({"09", "10", "11", "12", "22", "23", "24", "25"}, "w9.jpg");
        put({"13", "14", "15", "26"}, "w14.jpg");
        put({"16", "17", "27", "28"}, "w15.jpg");
        put({"18"}, "w18.jpg");
        put({"19"}, "w19.jpg");
        put({"20", "31"}, "w21.jpg");
        put({"29", "30"}, "w20.jpg");
        return t;
    }();
    return table;
}
} // namespace

RootViewController::RootViewController() = default;

RootViewController::~RootViewController() { teardown(); }

void RootViewController::viewDidLoad() {
    gRootViewController = selfRef<RootViewController>();
    view()->setBackgroundColor(UIColor::clearColor());
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
    navigationItem()->setHidesBackButton(true);

    auto launch = make<UIImageView>(view()->bounds());
    launch->setImage(UIImage::imageNamed(kLaunchImage));
    launch->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view()->addSubview(launch);
    m_launch = launch;

    loadIcons();

    // The application-wide background and its dimming layer lie behind every screen of the
    // navigation view.
    if (auto nav = navigationController()) {
        // Without a navigation controller m_bg stays empty, and setBgImage and finish then skip
        // the background.
        const RootScreen::ApplicationLayers layers = RootScreen::layApplicationBackground(nav->view());
        m_bg = layers.background;
        gBackgroundDimView = layers.dim;
    }

    // Captured weakly, so the block does not keep this screen alive and does nothing once it is
    // gone.
    Weak<RootViewController> weakSelf = selfRef<RootViewController>();
    NSNotificationCenter::defaultCenter()->addObserver(selfRef<RootViewController>(), "setBgImage",
                                                       [weakSelf](const NSNotification& n) {
                                                           if (auto self = weakSelf.lock()) self->setBgImage(n);
                                                       });
    m_observing = true;

    // Registered before the start screen exists, because that screen's own requests can already be
    // answered with "-101".
    auto renewal = make<NetAction>();
    renewal->setCode("-101");
    renewal->setTarget_action(selfRef<RootViewController>(), &RootViewController::getClientApp);
    ZYNetworkHelper::shareZYNetworkHelper()->setActionArray({renewal});

    m_logoVC = make<LogoVC>();
    // Set before view() is asked for, since that loads the start screen and sets its work going.
    m_logoVC->setDelegate(selfRef<RootViewController>());
    m_logoVC->view()->setFrame(view()->bounds());
    view()->addSubview(m_logoVC->view());
}

void RootViewController::loadIcons() {
    // The globals receive copies, so unloadIcons can empty them and a later call here fills them
    // again from the static tables.
    gWeatherIconTable = weatherIcons();
    gLifeIndexIconTable = lifeIndexIcons();
    gWeatherBackgroundTable = backgrounds();
}

void RootViewController::unloadIcons() {
    // Swapping with a temporary hands it the entries, which are freed at the end of the statement.
    ImageNameTable().swap(gWeatherIconTable);
    ImageNameTable().swap(gLifeIndexIconTable);
    ImageNameTable().swap(gWeatherBackgroundTable);
}

void RootViewController::setBgImage(const NSNotification& notification) {
    auto bg = m_bg.lock();
    if (!bg) return;
    auto fade = CATransition::animation();
    fade->setDuration(0.5);
    fade->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionDefault));
    fade->setType(kCATransitionFade);
    bg->showImageNamed(jsonString(notification.userInfo, "imageName"));
    bg->layer()->addAnimation_forKey(fade, "animation");
}

void RootViewController::getClientApp(const RequestDescriptor& descriptor) {
    NSLog("reget client app");
    RequestDescriptor request = descriptor;
    // The expired reply is not carried along in the queue or in m_connectDic.
    request.resultDict = Json();
    // A replay's stand-in delegate is not remembered: the request's own delegate is.
    const auto replayed = std::dynamic_pointer_cast<ReplayDelegate>(descriptor.delegate);
    if (replayed) request.delegate = replayed->inner();
    // From here on a delegate is certain, which replay and failWaiting rely on when they use the
    // queued requests.
    if (!request.delegate) return;
    const Json* header = jsonMember(descriptor.url2, "h");
    // If the expired "init" is this screen's own, the didFailed below lands in
    // RootViewController::didFailed and fails the whole queue.
    const bool isInit = header && ReplyFields::text(*header, "pt") == "init";

    // A request is repeated if it comes back from a replay, or if it equals the remembered one
    // apart from the key. The new key is put into the copy before comparing: remembered with key A
    // and now sent with key B, the two would otherwise differ. During a renewal the comparison is
    // skipped, so an identical request simply waits.
    bool repeated = replayed != nullptr;
    if (!repeated && !m_renewing && m_connectDic) {
        Json remembered = m_connectDic->url2;
        const Json* newKey = header ? jsonMember(*header, "p") : nullptr;
        if (newKey && remembered.is_object() && remembered.contains("h") && remembered["h"].is_object())
            remembered["h"]["p"] = *newKey;
        repeated = remembered == descriptor.url2;
    }
    if (repeated || isInit) {
        // One request gets one renewal; an "init" that expires cannot be renewed by another.
        if (repeated) NSLog("防止重复请求!");
        request.delegate->didFailed(request.flagValue());
        return;
    }
    // While a renewal runs, the stored key is still the one being replaced, so keys are compared
    // only between renewals. With B stored, a request sent with A is replayed at once, and one
    // sent with B starts an "init". An empty key on either side also leads to the "init".
    if (!m_renewing) {
        // Sent with a key that a renewal has replaced since (its expiry was reported after
        // that renewal ended): replayed with the current key, without a second "init".
        const std::string current = setting::sharedSetting()->app();
        const std::string sentKey = header ? ReplyFields::text(*header, "p") : "";
        if (!sentKey.empty() && !current.empty() && sentKey != current) return replay(request, current);
    }
    m_waiting.push_back(request);
    if (m_renewing) return; // replayed when the "init" on its way answers
    // Only the request that starts the renewal is remembered; later ones just join the queue. The
    // flag is raised before sending, because didFinishDownloadData_withFlag and didFailed ignore
    // an answer that finds it down.
    m_connectDic = request;
    m_renewing = true;

    ZYNetworkHelper::shareZYNetworkHelper()->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(
        gServiceUrl, setting::initEnvelope(), selfRef<RootViewController>(), kFlagInit, false);
}

void RootViewController::didFinishDownloadData_withFlag(const Json& data, int flag) {
    // An "init" answer that arrives when no renewal is open must not replace the stored key.
    if (flag != kFlagInit || !m_renewing) return;
    const Json* b = jsonMember(data, "b");
    const Json* init = b ? jsonMember(*b, "init") : nullptr;
    const std::string key = init ? ReplyFields::text(*init, "p") : "";
    if (key.empty()) {
        NSLog("RootViewController: the renewal gave no client key");
        failWaiting();
        return;
    }
    auto s = setting::sharedSetting();
    // Stored before m_renewing drops, so a request reported as expired from then on is compared
    // with the new key. A non-empty key also proves that init is not null.
    s->setApp(key);
    s->setFs(ReplyFields::text(*init, "fs"));
    s->saveSetting();

    // The queue is moved out and the renewal closed before replaying: a replay that calls back
    // into getClientApp may append to m_waiting, which would upset a loop over it.
    std::vector<RequestDescriptor> waiting;
    waiting.swap(m_waiting);
    m_renewing = false;
    for (const RequestDescriptor& r : waiting) replay(r, key);
}

// Copies the header with "p" replaced and takes the body over unchanged; a missing or malformed
// header starts as an empty object. The original flag is kept, so the delegate can tell which
// request was answered, and the cache is not used.
void RootViewController::replay(const RequestDescriptor& r, const std::string& key) {
    const Json* h = jsonMember(r.url2, "h");
    Json replayHeader = h && h->is_object() ? *h : Json::object();
    replayHeader["p"] = key;
    Json envelope{{"h", replayHeader}};
    if (const Json* body = jsonMember(r.url2, "b")) envelope["b"] = *body;
    auto stand = make<ReplayDelegate>(r.delegate, selfRef<RootViewController>());
    ZYNetworkHelper::shareZYNetworkHelper()->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(
        gServiceUrl, envelope, stand, r.flagValue(), false);
}

void RootViewController::didFailed(int flag) {
    if (flag == kFlagInit && m_renewing) failWaiting();
}

void RootViewController::failWaiting() {
    // Emptied and closed first, as in the success case, since a delegate may send new requests
    // from didFailed.
    std::vector<RequestDescriptor> waiting;
    waiting.swap(m_waiting);
    m_renewing = false;
    for (const RequestDescriptor& r : waiting) r.delegate->didFailed(r.flagValue());
}

void RootViewController::replayAnswered(const std::string& replyCode) {
    if (replyCode != "-101") m_connectDic.reset();
}

void RootViewController::finish(bool success) {
    // The start screen stays in place after a failure; only the alert is shown.
    if (!success) {
        ShareFun::alertNotice_withMSG_cancleButtonTitle_otherButtonTitle("晴屿", "初始化失败，请检查网络连接！！", "确定",
                                                                         "");
        return;
    }
    if (auto bg = m_bg.lock()) bg->showImageNamed("w0.jpg");
    if (m_mainVC.lock()) return; // the home screen is pushed once
    // m_mainVC is weak, so this local reference keeps the home screen alive until the navigation
    // controller holds it.
    auto home = make<MainViewController>();
    m_mainVC = home;
    if (auto nav = navigationController()) nav->pushViewController_animated(home, false);
    // The start screen's work is done: it goes with its pictures when this pass is over (the
    // call may come from the start screen itself).
    Weak<RootViewController> weakSelf = selfRef<RootViewController>();
    RunLoop::main().schedule(0, [weakSelf] {
        if (auto self = weakSelf.lock()) self->releaseStartScreen();
    });
}

void RootViewController::releaseStartScreen() {
    if (!m_logoVC) return;
    // Asking for view() on an unloaded screen would load it just to remove it.
    if (m_logoVC->isViewLoaded()) m_logoVC->view()->removeFromSuperview();
    m_logoVC.reset();
}

// Covered by the screens above it, the root screen lets its full-screen launch picture go and
// takes it back before it shows again (a panel it presents closing while the home screen
// covers it does not count).
void RootViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    auto* nav = navigationController();
    if (nav && nav->topViewController().get() != this) return;
    // The image is missing only after viewDidDisappear dropped it, so the first appearance does
    // not load it twice.
    if (auto launch = m_launch.lock(); launch && !launch->image()) launch->setImage(UIImage::imageNamed(kLaunchImage));
}

void RootViewController::viewDidDisappear(bool animated) {
    UIViewController::viewDidDisappear(animated);
    if (auto launch = m_launch.lock()) launch->setImage(nullptr);
}

void RootViewController::teardown() {
    // An explicit call is followed by another from the destructor, which must find nothing left to
    // do.
    if (m_tornDown) return;
    m_tornDown = true;
    if (m_observing) NSNotificationCenter::defaultCenter()->removeObserver(static_cast<const NSObject*>(this));
    // The tables are filled in viewDidLoad, so a root screen that never loaded leaves them alone.
    if (isViewLoaded()) unloadIcons();
    releaseStartScreen();
    // Inside the destructor the weak global can no longer be locked even if it pointed here, so an
    // empty result counts as this screen. A different living root screen keeps its place.
    if (auto current = gRootViewController.lock(); !current || current.get() == this) gRootViewController.reset();
}
