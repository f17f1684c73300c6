/*
 * Runs two image loops on one player bar, with _index (0 colour, 1 infrared) choosing the list,
 * the caption and the downloaded flag in use. getYuntu and refreshYuntu send a list request whose
 * flag names the tab; didFinishDownloadData_withFlag files the reply by that flag and, if its tab
 * is shown, sets up the bar and fetches the newest frame. changeModeAction switches tabs and
 * requests a list only when the one held is too short. The tabs must be built before a reply is
 * handled, because the captions are their labels.
 */
#include "YuntuVC.h"

#include "FailureAlert.h"
#include "Globals.h"
#include "RequestEnvelope.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UIScreen.h"
#include "ViewFactory.h"
#include "setting.h"

namespace {

Ref<UILabel> tabLabel(CGRect frame, const std::string& text, const Ref<UIFont>& font) {
    return ViewFactory::clearLabel(frame, text, font, UIColor::whiteColor(), NSTextAlignmentCenter);
}

} // namespace

void YuntuVC::loadView() {
    // A named nib without a layout gets a plain view of the screen's size. It is registered before
    // the base loadView so that it is there when the view is loaded.
    if (!hasLayout(nibName()) && !nibName().empty())
        registerLayout(nibName(), [](UIViewController*) { return make<UIView>(UIScreen::mainScreen()->bounds()); });
    ImageLoopVC::loadView();
}

void YuntuVC::viewDidLoad() {
    ImageLoopVC::viewDidLoad();
    setUpProductScreen("卫星云图");
    _yuntuArray.clear();
    _yuntuHwArray.clear();
    // buildTabs does not read _index but draws the colour tab as the chosen one, so the index has
    // to be 0 here.
    _index = 0;
    buildTabs();
    buildLoopViews();
    getYuntu(false);
}

void YuntuVC::buildTabs() {
    const int w = widthOfContent();
    auto root = view();
    auto bg = make<UIImageView>(CGRectMake(0, 0, w, 50));
    bg->setImage(UIImage::imageNamed("tab背景.png"));
    root->addSubview(bg);
    _sliderImageView = make<UIImageView>(CGRectMake(5, 0, w / 2 - 10, 50));
    _sliderImageView->setImage(UIImage::imageNamed("tab按钮.png"));
    _sliderImageView->setContentMode(UIViewContentModeScaleAspectFit);
    root->addSubview(_sliderImageView);
    _first = tabLabel(CGRectMake(10, 7, w / 2 - 20, 20), "彩色云图", nullptr);
    _firstTime = tabLabel(CGRectMake(10, 27, w / 2 - 20, 20), "", UIFont::fontWithName_size("Arial", 14));
    _second = tabLabel(CGRectMake(170, 15, w / 2 - 20, 20), "红外云图", nullptr);
    _second->setTextColor(UIColor::blackColor());
    _secondTime = tabLabel(CGRectMake(170, 27, w / 2 - 20, 20), "", UIFont::fontWithName_size("Arial", 14));
    _secondTime->setHidden(true);
    for (const auto& l : {_first, _firstTime, _second, _secondTime}) root->addSubview(l);
    auto self = selfRef<YuntuVC>();
    auto firstTap = make<UIButton>(CGRectMake(0, 0, 160, 55));
    firstTap->setTag(100);
    firstTap->setBackgroundColor(UIColor::clearColor());
    firstTap->addTarget_action_forControlEvents(self, &YuntuVC::changeModeAction, UIControlEventTouchUpInside);
    root->addSubview(firstTap);
    m_secondTap = make<UIButton>(CGRectMake(160, 0, 160, 55));
    m_secondTap->setTag(101);
    m_secondTap->setBackgroundColor(UIColor::clearColor());
    m_secondTap->addTarget_action_forControlEvents(self, &YuntuVC::changeModeAction, UIControlEventTouchUpInside);
    root->addSubview(m_secondTap);
    if (_plugin == 202) {
        _second->setHidden(true);
        m_secondTap->setHidden(true);
    }
}

// Derives the look of both tabs from _index alone, so it must run after the index changes. The
// chosen tab has a white title at y 7 with its time below; the other has a black title at y 15 and
// its time hidden.
void YuntuVC::layoutTabs() {
    const int w = widthOfContent();
    const bool hw = _index != 0;
    _sliderImageView->setFrame(CGRectMake(hw ? 165 : 5, 0, w / 2 - 10, 55));
    _second->setFrame(CGRectMake(170, hw ? 7 : 15, w / 2 - 20, 20));
    _second->setTextColor(hw ? UIColor::whiteColor() : UIColor::blackColor());
    _secondTime->setHidden(!hw);
    _first->setFrame(CGRectMake(10, hw ? 15 : 7, w / 2 - 20, 20));
    _first->setTextColor(hw ? UIColor::blackColor() : UIColor::whiteColor());
    _firstTime->setHidden(hw);
}

Json YuntuVC::envelope(bool infrared) const {
    return RequestEnvelope::plugged(infrared ? "wxyt_hw" : "wxyt", _plugin, {{"count", std::to_string(_yuntuCount)}});
}

void YuntuVC::getYuntu(bool infrared) {
    // Remembered for refreshYuntu, which takes no argument and asks for this kind again.
    isHW = infrared;
    showProgress();
    auto helper = ZYNetworkHelper::shareZYNetworkHelper();
    helper->setShowError(true);
    helper->requestDataFromURL_withParams_withHelperDelegate_withFlag(gServiceUrl, envelope(infrared), selfRef<YuntuVC>(),
                                                                      infrared ? kFlagInfrared : kFlagColour);
}

void YuntuVC::refreshYuntu() {
    // Only the bar is reset here; the frames held stay in their list until the reply replaces
    // them.
    _pb->setCount(_yuntuCount);
    _pb->setIsPlaying(false);
    _pb->pause();
    _pb->slider()->setEnabled(false);
    moveNSTimer();
    showProgress();
    auto helper = ZYNetworkHelper::shareZYNetworkHelper();
    helper->setShowError(true);
    helper->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(
        gServiceUrl, envelope(isHW), selfRef<YuntuVC>(), isHW ? kFlagInfrared : kFlagColour, false);
}

void YuntuVC::didFinishDownloadData_withFlag(const Json& data, int flag) {
    if (flag != kFlagColour && flag != kFlagInfrared) return;
    hideProgress();
    // The payload bears the same name as the request, so the flag chooses it. An empty imgList is
    // still a valid reply and gets past this check.
    const auto entries = LoopReplies::entries(data, flag == kFlagColour ? "wxyt" : "wxyt_hw", "imgList");
    if (!entries) {
        showNoData();
        return;
    }
    // The flag, not _index, says whose reply this is, since the user may have changed tabs while
    // the request was under way.
    const int replyTab = flag == kFlagColour ? 0 : 1;
    auto& list = replyTab == 0 ? _yuntuArray : _yuntuHwArray;
    list = framesFrom(*entries, false);
    // A reply for the tab not shown only refills its own list.
    if (replyTab != _index) {
        (replyTab == 0 ? downloadFinish : downloadFinishHw) = false;
        return;
    }
    const int n = int(list.size());
    _pb->setCount(n);
    // back() needs an element, so an empty list ends here with the bar at "0/0".
    if (n == 0) return;
    shownCaption()->setText(list.back()->time());
    setCurrentDownloaded(false);
    _pb->pause();
    _pb->slider()->setEnabled(false);
    fetchNewestFrame();
}

void YuntuVC::didFailed(int flag) {
    hideProgress();
    FailureAlert::showShared();
}

void YuntuVC::changeModeAction(UIButton* sender) {
    if (!sender) return;
    const int t = sender->tag() - 100;
    // A tap on the tab already shown does nothing, so a running loop is not stopped by it.
    if (t == _index || t < 0 || t > 1) return;
    resetProgress();
    newGeneration();
    _pb->pause();
    _pb->setIsPlaying(false);
    moveNSTimer();
    // From here on currentList() and shownCaption() mean the new tab; the old tab's playing has
    // been stopped before this.
    _index = t;
    isHW = !isHW;
    layoutTabs();
    auto& list = currentList();
    // With _yuntuCount 5, a tab holding 3 frames is requested again, while one holding 5 is shown
    // from memory.
    if (int(list.size()) < _yuntuCount) {
        getYuntu(t == 1);
        return;
    }
    const int n = int(list.size());
    _pb->setCount(n);
    shownCaption()->setText(list.back()->time());
    // A list refilled while the other tab was shown has no pictures yet.
    if (list.back()->imageData()) showScaled(list.back()->imageData());
    else fetchNewestFrame();
}

void YuntuVC::showFrameCaption(const Ref<YuntuModel>& frame) { shownCaption()->setText(frame->time()); }
