/*
 * Lets the user edit a text with an optional picture and posts it to one network, chosen by
 * m_shareType: 1 Sina Weibo, 2 Tencent Weibo, 3 Renren. Typing runs the counter, which decides
 * whether the share button is enabled. Sharing without a login only starts the login; the text
 * stays and the user taps share again afterwards. With a login, beginSending locks the buttons and
 * the request goes out. Success closes the screen and shows a short status message, failure shows
 * an alert and keeps the composer open, and both end in statusBarHide, which undoes the lock.
 */
#include "weiboVC.h"

#include "Globals.h"
#include "NSFileManager.h"
#include "NSLog.h"
#include "NSPaths.h"
#include "NSString.h"
#include "RenrenDialogs.h"
#include "RunLoop.h"
#include "ServiceHosts.h"
#include "ShareFun.h"
#include "UIApplication.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "UIScreen.h"
#include "ViewFactory.h"
#include "WeiboAccounts.h"
#include "myImageSeeView.h"
#include "tencentLogIn.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace {
// closeImg finds the three picture views by these tags, so no other view under the root may use
// them.
const int kImageTag = 10086, kImageButtonTag = 10087, kCloseTag = 10088;

Ref<UIImageView> imageView(CGRect frame, const Ref<UIImage>& image) {
    auto v = make<UIImageView>(frame);
    v->setImage(image);
    return v;
}

// Reads in binary mode so the picture bytes arrive unchanged. A file that cannot be opened gives
// an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace

weiboVC::~weiboVC() {
    if (m_statusBar) m_statusBar->setHidden(true);
    if (m_textView) m_textView->resignFirstResponder();
}

// Counts over UTF-16 units: each one outside ASCII is 1, ASCII characters and blanks are half
// each, and the half sum is rounded up. "Hi 你好" has 2 wide units, 2 ASCII letters and 1 blank, so
// 2 + ceil(1.5) = 4. A character stored as a surrogate pair, as many emoji are, counts 2.
int weiboVC::wordCount(const std::string& text) {
    int blanks = 0, ascii = 0, wide = 0;
    for (char16_t u : toUTF16(text)) {
        if (u == u' ' || u == u'\t') ++blanks;
        else if (u < 128) ++ascii;
        else ++wide;
    }
    // Text of nothing but spaces and tabs counts 0 however long it is, which keeps the share
    // button disabled. A line break is not a blank here: a single one counts 1.
    if (ascii == 0 && wide == 0) return 0;
    return wide + static_cast<int>(std::ceil(static_cast<float>(ascii + blanks) * 0.5f));
}

void weiboVC::loadView() {
    // A nib name without a layout gets a plain full-screen view, registered before the base class
    // loads the view. viewDidLoad adds everything else in code.
    if (!hasLayout(nibName()) && !nibName().empty())
        registerLayout(nibName(), [](UIViewController*) { return make<UIView>(UIScreen::mainScreen()->bounds()); });
    UIViewController::loadView();
}

// m_shareImage is a bare file name in the temporary directory; a name with a slash is refused. The
// file must also load as an image, so an empty result is the single sign for "no usable picture".
// Callers ask again each time because the file can vanish while the composer is open.
std::string weiboVC::readablePicturePath() const {
    if (m_shareImage.empty() || m_shareImage.find('/') != std::string::npos) return "";
    const std::string path = NSTemporaryDirectory() + "/" + m_shareImage;
    return UIImage::imageWithContentsOfFile(path) ? path : "";
}

void weiboVC::viewDidLoad() {
    auto root = view();
    auto self = selfRef<weiboVC>();
    // Kept in a member because closeImg needs the same offset when it lays out the text view
    // again.
    m_top = UIDevice::currentDevice()->systemVersionNumber() >= 7 ? 20 : 0;
    const CGFloat top = m_top, W = root->bounds().size.width;
    root->setBackgroundColor(UIColor::clearColor());
    root->addSubview(imageView(CGRectMake(0, 0, 320, UIScreen::mainScreen()->bounds().size.height),
                                 UIImage::imageNamed("城市管理背景.jpg")));
    root->addSubview(imageView(CGRectMake(0, top, 320, 44), UIImage::imageNamed("top.jpg")));
    auto title = ViewFactory::clearLabel(CGRectMake(0, top, 320, 44),
                                         m_shareType == 2 ? "腾讯微博" : m_shareType == 3 ? "人人网" : "新浪微博",
                                         UIFont::boldSystemFontOfSize(22), UIColor::whiteColor(),
                                         NSTextAlignmentCenter);
    root->addSubview(title);

    auto titleButton = [&](CGRect frame, const char* text, const char* normal, const char* highlighted) {
        auto b = UIButton::buttonWithType(UIButtonTypeCustom);
        b->setFrame(frame);
        b->setBackgroundColor(UIColor::clearColor());
        b->setTitle_forState(text, UIControlStateNormal);
        b->titleLabel()->setFont(UIFont::boldSystemFontOfSize(15));
        b->setBackgroundImage_forState(UIImage::imageNamed(normal), UIControlStateNormal);
        b->setBackgroundImage_forState(UIImage::imageNamed(highlighted), UIControlStateHighlighted);
        root->addSubview(b);
        return b;
    };
    m_backBtn = titleButton(CGRectMake(5, top + 7, 50, 30), "  返回", "back_normal.png", "back_hightlighted.png");
    m_backBtn->addTarget_action_forControlEvents(self, &weiboVC::backBtnClicked, UIControlEventTouchUpInside);
    m_shareBtn = titleButton(CGRectMake(245, top + 7, 60, 30), "分享", "add_normal.png", "add_hightlighted.png");
    m_shareBtn->addTarget_action_forControlEvents(self, &weiboVC::shareBtnClicked, UIControlEventTouchUpInside);

    auto box = make<UIView>(CGRectMake(20, top + 74, W - 40, 150));
    box->setBackgroundColor(UIColor::whiteColor());
    box->layer()->setCornerRadius(5);
    box->setClipsToBounds(true);
    box->layer()->setBorderColor(UIColor::grayColor());
    box->layer()->setBorderWidth(1);
    root->addSubview(box);

    // The text view lies over the white box as a sibling with a clear background. It is 66 points
    // narrower than the box to leave room for the picture: at a width of 320 it runs from 20 to
    // 234, the picture from 234 to 300, where the box ends.
    m_textView = make<UITextView>(CGRectMake(20, top + 74, W - 106, 150));
    m_textView->setBackgroundColor(UIColor::clearColor());
    m_textView->setFont(UIFont::systemFontOfSize(16));
    m_textView->setAlwaysBounceVertical(true);
    m_textView->setText(m_shareText);
    m_textView->setDelegate(self);
    root->addSubview(m_textView);

    auto smallLabel = [&](CGRect frame) {
        auto l = ViewFactory::clearLabel(frame, "", UIFont::systemFontOfSize(14), UIColor::whiteColor());
        root->addSubview(l);
        return l;
    };
    m_stateLabel = smallLabel(CGRectMake(20, top + 49, 60, 20));
    m_countLabel = smallLabel(CGRectMake(180, top + 49, 120, 20));
    m_countLabel->setTextAlignment(NSTextAlignmentRight);

    if (!m_shareImage.empty()) {
        const std::string path = readablePicturePath();
        if (path.empty()) {
            // An unreadable picture: nothing is shown and the post goes out as text alone.
            NSLog("weiboVC: the share picture cannot be read; the post is text only");
            // With no thumbnail to make room for, the text takes the full width of the box.
            m_textView->setFrame(CGRectMake(20, top + 74, W - 40, 150));
        } else {
            auto picture = imageView(CGRectMake(234, 99, 66, 100), UIImage::imageWithContentsOfFile(path));
            picture->setTag(kImageTag);
            root->addSubview(picture);
            // A clear button of the same frame lies over the picture and takes its taps, opening
            // the large preview.
            auto open = UIButton::buttonWithType(UIButtonTypeCustom);
            open->setFrame(CGRectMake(234, 99, 66, 100));
            open->setBackgroundColor(UIColor::clearColor());
            open->setTag(kImageButtonTag);
            open->addTarget_action_forControlEvents(self, &weiboVC::viewImage, UIControlEventTouchUpInside);
            root->addSubview(open);
            auto close = UIButton::buttonWithType(UIButtonTypeCustom);
            close->setTag(kCloseTag);
            close->setImage_forState(UIImage::imageNamed("close.png"), UIControlStateNormal);
            close->setTitleColor_forState(UIColor::colorWithRed_green_blue_alpha(167 / 255.0, 184 / 255.0, 216 / 255.0, 1),
                                          UIControlStateNormal);
            close->setTitleColor_forState(UIColor::whiteColor(), UIControlStateHighlighted);
            close->titleLabel()->setFont(UIFont::boldSystemFontOfSize(12));
            close->setShowsTouchWhenHighlighted(true);
            close->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleBottomMargin);
            close->setFrame(CGRectMake(286, 84, 29, 29));
            close->addTarget_action_forControlEvents(self, &weiboVC::closeImg, UIControlEventTouchUpInside);
            // Added last because it overlaps the picture's top right corner; below the open
            // button, taps in the overlap would open the preview instead of removing the picture.
            root->addSubview(close);
        }
    }
    m_statusBar = make<CHStatusBar>(CGRectMake(200, top, 120, 20));
    // Runs once the labels, the text view and the share button exist, since it fills or reads all
    // of them.
    refreshView();
    m_textView->becomeFirstResponder();
}

// Works before and after the view is loaded: earlier, the text waits in m_shareText for
// viewDidLoad; later, it goes straight into the text view and the counter is brought up to date by
// hand.
void weiboVC::setShareText(const std::string& text) {
    m_shareText = text;
    if (m_textView) {
        m_textView->setText(text);
        updateCounter();
    }
}

void weiboVC::updateCounter() {
    // The count label stands for the whole layout: viewDidLoad makes the text view and the share
    // button before it, so once it exists the other two can be used. Keep that order.
    if (!m_countLabel) return;
    const int n = wordCount(m_textView->text());
    // At 140 the label says 0 are left and sharing is still allowed; at 141 it turns red and says
    // 1 too many.
    if (n <= 140) {
        m_countLabel->setText(stringWithFormat("还可以输入%d字", 140 - n));
        m_countLabel->setTextColor(UIColor::whiteColor());
    } else {
        m_countLabel->setText(stringWithFormat("已经超过%d字", n - 140));
        m_countLabel->setTextColor(UIColor::redColor());
    }
    // At least one counted character is needed even with a picture, so a picture alone cannot be
    // posted.
    m_shareBtn->setEnabled(n >= 1 && n <= 140);
}

void weiboVC::textViewDidChange(UITextView*) { updateCounter(); }

// Brings the counter and the binding label in line with the current state. For Sina Weibo the
// label is more than display: shareBtnClicked reads its text to decide between login and posting,
// so this must run after every change of login.
void weiboVC::refreshView() {
    updateCounter();
    bool bound = false;
    if (m_shareType == 1) bound = sinaweibo()->isAuthValid();
    else if (m_shareType == 2) bound = !tcweibo()->openid().empty();
    else if (m_shareType == 3) {
        m_renren = WeiboAccounts::sharedRenren();
        bound = m_renren->isSessionValid();
    }
    if (m_stateLabel) m_stateLabel->setText(bound ? "已绑定" : "未绑定");
}

Ref<SinaWeibo> weiboVC::sinaweibo() {
    if (!_sinaweibo) _sinaweibo = WeiboAccounts::makeSinaWeibo(selfRef<weiboVC>());
    return _sinaweibo;
}

Ref<TCWeibo> weiboVC::tcweibo() {
    if (!_TCWeibo) _TCWeibo = WeiboAccounts::makeTCWeibo(selfRef<weiboVC>());
    return _TCWeibo;
}

void weiboVC::storeAuthData() {
    if (_sinaweibo) WeiboAccounts::storeSinaWeiboAuthData(*_sinaweibo);
}

void weiboVC::backBtnClicked() { dismissViewControllerAnimated_completion(true, nullptr); }

void weiboVC::alert(const std::string& message) {
    ShareFun::alertNotice_withMSG_cancleButtonTitle_otherButtonTitle("晴屿", message, "确定", "");
}

// Locks both buttons so that the post cannot be sent twice or the screen left while the request
// runs. Every result path must reach statusBarHide, directly or through showSuccess, or the
// composer stays locked.
void weiboVC::beginSending() {
    UIApplication::sharedApplication()->setNetworkActivityIndicatorVisible(true);
    m_backBtn->setEnabled(false);
    m_shareBtn->setEnabled(false);
    m_statusBar->showWithStatusMessage_withImage(std::string("发布中..."), "sending.png");
}

void weiboVC::statusBarHide() {
    if (m_statusBar) m_statusBar->hide();
    UIApplication::sharedApplication()->setNetworkActivityIndicatorVisible(false);
    if (m_shareBtn) m_shareBtn->setEnabled(true);
    if (m_backBtn) m_backBtn->setEnabled(true);
}

void weiboVC::hideStatusBarLater() {
    // The pending hide keeps the composer (and its status-bar window) until it has run.
    auto self = selfRef<weiboVC>();
    RunLoop::main().schedule(2.0, [self] { self->statusBarHide(); });
}

// The message stays for two seconds before statusBarHide removes it and enables the buttons again.
void weiboVC::showSuccess(const std::string& text) {
    m_statusBar->showWithStatusMessage_withImage(text, "success.png");
    hideStatusBarLater();
}

void weiboVC::shareBtnClicked() {
    if (m_textView) m_textView->resignFirstResponder();
    // The picture may have become unreadable since the screen opened. closeImg then drops the
    // thumbnail and the name, and the post goes out as text.
    if (!m_shareImage.empty() && readablePicturePath().empty()) closeImg();
    const std::string text = m_textView ? m_textView->text() : m_shareText;
    const std::string picture = readablePicturePath();
    auto self = selfRef<weiboVC>();
    if (m_shareType == 1) {
        // Compares with the exact text that refreshView writes, so the two literals must be
        // changed together.
        if (m_stateLabel->text() == "未绑定") {
            sinaweibo()->logIn();
            return;
        }
        beginSending();
        // Sina Weibo has separate calls for a post with and without a picture. The picture is sent
        // as the file's own bytes, without encoding it again.
        if (!picture.empty()) {
            const std::string bytes = readFile(picture);
            sinaweibo()->requestWithURL_httpMethod_params_delegate(
                "statuses/upload.json", "POST",
                Json{{"status", text}, {"pic", Json::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end()))}}, self);
        } else {
            sinaweibo()->requestWithURL_httpMethod_params_delegate("statuses/update.json", "POST", Json{{"status", text}}, self);
        }
    } else if (m_shareType == 2) {
        auto client = tcweibo();
        if (client->openid().empty()) {
            tencentLogIn(client, self, &weiboVC::onSuccessLogin, &weiboVC::onFailureLogin);
            return;
        }
        beginSending();
        // The callbacks hold the composer weakly. It owns the client, so strong captures kept by
        // the client would form a cycle, and a result that arrives after the composer is gone is
        // simply dropped.
        Weak<weiboVC> weak = self;
        auto ok = [weak](const Json& r) { if (auto s = weak.lock()) s->successCallBack(r); };
        auto bad = [weak](const NSError& e) { if (auto s = weak.lock()) s->failureCallBack(e); };
        const std::string ip = ServiceHosts::stringForKey("TencentClientIP");
        if (!picture.empty()) {
            // Unlike the Sina Weibo upload, the picture is decoded and encoded again as JPEG at
            // full quality, so any readable format is sent as JPEG.
            const std::string jpeg = UIImageJPEGRepresentation(UIImage::imageWithContentsOfFile(picture).get(), 1.0);
            client->postPictureTweetWithFormat_content_clientIP_pic_compatibleFlag_longitude_latitude_parReserved_delegate_onSucess_onFailure(
                "json", text, ip, jpeg, "0", std::nullopt, std::nullopt, Json(), ok, bad);
        } else {
            client->postTextTweetWithFormat_content_clientIP_longitude_latitude_parReserved_delegate_onSucess_onFailure(
                "json", text, ip, std::nullopt, std::nullopt, Json(), ok, bad);
        }
    } else if (m_shareType == 3) {
        if (!m_renren) m_renren = WeiboAccounts::sharedRenren();
        if (!m_renren->isSessionValid()) {
            RenrenDialogs::shared()->renrenLogIn({"status_update", "photo_upload", "publish_feed"}, self);
            return;
        }
        beginSending();
        // Renren takes the decoded image with the text as its caption; without a picture the text
        // is set as a status.
        if (!picture.empty())
            m_renren->publishPhotoSimplyWithImage_caption(UIImage::imageWithContentsOfFile(picture), text, self);
        else
            m_renren->requestWithParams_andDelegate(Json{{"method", "status.set"}, {"status", text}}, self);
    }
}

void weiboVC::viewImage() {
    // The keyboard goes first so that it does not cover the preview.
    if (m_textView) m_textView->resignFirstResponder();
    auto preview = myImageSeeView::initWithImageName(m_shareImage);
    view()->addSubview(preview);
    preview->show();
}

// Turns the post into text only. Clearing the name makes readablePicturePath return an empty
// string from then on, and the text view gets the full width of the box. Views that were never
// made are skipped, and the file itself is left in place.
void weiboVC::closeImg() {
    for (int tag : {kImageTag, kImageButtonTag, kCloseTag})
        if (auto v = view()->viewWithTag(tag)) v->removeFromSuperview();
    m_shareImage.clear();
    if (m_textView) m_textView->setFrame(CGRectMake(20, m_top + 74, view()->bounds().size.width - 40, 150));
}

// ---- results

void weiboVC::sinaweiboDidLogIn(SinaWeibo*) {
    showSuccess("绑定新浪成功");
    // Sets the label to bound; without this the next tap on share would start the login again.
    refreshView();
    storeAuthData();
}

void weiboVC::sinaweibo_accessTokenInvalidOrExpired(SinaWeibo*, const social::Error&) {
    storeAuthData(); // the client has forgotten the token: the stored login goes too
    // The label falls back to unbound, so the next tap on share leads to the login.
    refreshView();
}

void weiboVC::request_didFinishLoadingWithResult(SinaWeiboRequest*, const Json&) {
    // Holds the composer through its own dismissal, since showSuccess still uses its status bar
    // afterwards. The hide that showSuccess schedules then takes its own reference.
    auto self = selfRef<weiboVC>();
    dismissViewControllerAnimated_completion(true, nullptr);
    showSuccess("分享新浪成功");
}

void weiboVC::request_didFailWithError(SinaWeiboRequest*, const social::Error&, const Json& userInfo) {
    // Stays 0 when the reply holds no error object, which leads to the general message. A reply
    // with {"error": {"error_code": 20019}} gives the one about repeated content.
    int code = 0;
    if (userInfo.is_object() && userInfo.contains("error") && userInfo["error"].is_object())
        code = social::jsonInt(userInfo["error"], "error_code", 0);
    if (code == 20019) alert("新浪微博发送失败，内容重复");
    else if (code == 20016) alert("发送过于频繁，请稍后再试");
    else alert("新浪微博发送失败，请重新发送");
    // Unlocks the buttons with the text still in place, so the user can change it and try again.
    statusBarHide();
}

void weiboVC::onSuccessLogin() {
    showSuccess("绑定腾讯成功");
    refreshView();
}

// No sending has begun at this point, so there is no status message or lock to undo.
void weiboVC::onFailureLogin(const NSError&) { alert("腾讯微博绑定失败，请重新尝试"); }

void weiboVC::successCallBack(const Json&) {
    // As for Sina Weibo, the reference must outlive the dismissal. The weak callback's own lock is
    // not something this method should depend on.
    auto self = selfRef<weiboVC>();
    dismissViewControllerAnimated_completion(true, nullptr);
    showSuccess("分享腾讯成功");
}

void weiboVC::failureCallBack(const NSError&) {
    alert("腾讯微博发送失败，请重新尝试");
    statusBarHide();
    refreshView(); // an expired login shows 未绑定
}

void weiboVC::renrenDidLogin(Renren*) {
    showSuccess("绑定人人网成功");
    refreshView();
}

void weiboVC::renren_loginFailWithError(Renren*, const social::Error&) { alert("人人网绑定失败，请重新尝试"); }

void weiboVC::renren_requestDidReturnResponse(Renren*, const Json&) {
    auto self = selfRef<weiboVC>();
    dismissViewControllerAnimated_completion(true, nullptr);
    showSuccess("分享人人网成功");
}

void weiboVC::renren_requestFailWithError(Renren*, const social::Error& error) {
    // The alert comes from the error code, then the buttons are unlocked and the binding label is
    // read anew, in case the session has ended.
    dealWithError(error);
    statusBarHide();
    refreshView();
}

// Known codes get a fixed text; any other shows the message that came with the error. 20102 and
// 20103 share their wording, so the number in brackets tells them apart.
void weiboVC::dealWithError(const social::Error& error) {
    switch (error.code) {
    case 20100: alert("您所选择的相册已删除，请重新选择相册"); break;
    case 20101: alert("上传照片失败，请稍后重试"); break;
    case 20102: alert("暂不支持此格式照片，请重新选择（20102）"); break;
    case 20103: alert("暂不支持此格式照片，请重新选择（20103）"); break;
    case 20105: alert("请输入相册密码"); break;
    default: alert(error.message); break;
    }
}
