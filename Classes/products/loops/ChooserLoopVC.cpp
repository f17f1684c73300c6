/*
 * Runs a two-step request chain: the list of choices arrives, an index into it is settled, and
 * that index selects the frames to request. The frames reply fills the list that the base class
 * downloads and plays. Picking another row re-enters the chain at the second step, after the old
 * series' downloads have been dropped. Subclasses supply the names, the parsing and the body,
 * while _index ties the steps together and is checked against choiceCount() before use.
 */
#include "ChooserLoopVC.h"

#include "FailureAlert.h"
#include "Globals.h"
#include "NSLog.h"
#include "RequestEnvelope.h"
#include "ShareFun.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UIScreen.h"
#include "ViewFactory.h"
#include "setting.h"

namespace {

Ref<UILabel> makeTitleLabel(CGRect frame, double size) {
    auto label = ViewFactory::clearLabel(frame, "", UIFont::systemFontOfSize(size), UIColor::whiteColor(),
                                         NSTextAlignmentCenter);
    label->setAdjustsFontSizeToFitWidth(true);
    return label;
}

} // namespace

// Registers a blank full-screen view under the nib name if no layout has that name, before the
// base class loads the view. An empty name registers nothing.
void ChooserLoopVC::loadView() {
    if (!hasLayout(nibName()) && !nibName().empty())
        registerLayout(nibName(), [](UIViewController*) { return make<UIView>(UIScreen::mainScreen()->bounds()); });
    ImageLoopVC::loadView();
}

void ChooserLoopVC::viewDidLoad() {
    ImageLoopVC::viewDidLoad();
    setUpProductScreen(screenTitle());
    _frames.clear();
    const int w = widthOfContent();
    auto root = view();
    auto bg = make<UIImageView>(CGRectMake(0, 0, w, 50));
    bg->setImage(UIImage::imageNamed("tab背景.png"));
    root->addSubview(bg);
    auto mark = make<UIImageView>(CGRectMake(5, 5, 150, 45));
    mark->setImage(UIImage::imageNamed("tab按钮.png"));
    root->addSubview(mark);
    _titleLabel = makeTitleLabel(CGRectMake(5, 5, 150, 25), 18);
    _titleLabelSub = makeTitleLabel(CGRectMake(5, 30, 150, 20), 14);
    root->addSubview(_titleLabel);
    root->addSubview(_titleLabelSub);
    buildLoopViews();
    // The chooser lies over the content when it unfolds.
    _dlist = make<DropDownList>(chooserFrame());
    root->addSubview(_dlist);
    _dlist->setDelegate(selfRef<ChooserLoopVC>());
    _dlist->button()->setTitle_forState(chooserTitle(), UIControlStateNormal);
    // Comes last because the reply handler writes to the titles, the list, the image view and the
    // player bar, which must exist by then.
    requestChoices(true);
}

// Both requests carry _plugin, so it has to be set before the view loads.
Json ChooserLoopVC::envelope(const std::string& name, const Json& body) const {
    return RequestEnvelope::plugged(name, _plugin, body);
}

void ChooserLoopVC::requestChoices(bool useCache) {
    showProgress();
    auto helper = ZYNetworkHelper::shareZYNetworkHelper();
    if (armsNetworkMessage()) helper->setShowError(true);
    helper->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(
        gServiceUrl, envelope(choicesName(), Json::object()), selfRef<ChooserLoopVC>(), kFlagChoices, useCache);
}

void ChooserLoopVC::requestFrames() {
    // Testing for a negative index first keeps it from turning into a huge unsigned number in the
    // second comparison.
    if (_index < 0 || std::size_t(_index) >= choiceCount()) return;
    Json body = {{"count", std::to_string(loopCount())}};
    addChoice(body, std::size_t(_index));
    showProgress();
    ZYNetworkHelper::shareZYNetworkHelper()->requestDataFromURL_withParams_withHelperDelegate_withFlag(
        gServiceUrl, envelope(framesName(), body), selfRef<ChooserLoopVC>(), kFlagFrames);
}

void ChooserLoopVC::didFinishDownloadData_withFlag(const Json& data, int flag) {
    if (flag == kFlagChoices) {
        hideProgress();
        const auto entries = LoopReplies::entries(data, choicesName(), "stations");
        if (!entries) {
            showNoData();
            return;
        }
        // takeChoices has to run before choiceCount() and choiceName() are asked, since it reads
        // the new entries in.
        _dlist->setList(takeChoices(*entries));
        if (choiceCount() == 0) return;
        // With keepsChoice(), index 3 survives a new list of 5 but falls back to 0 for a list of
        // 3. Without it the first entry is chosen again.
        if (!keepsChoice() || _index < 0 || std::size_t(_index) >= choiceCount()) _index = 0;
        _titleLabel->setText(choiceName(std::size_t(_index)));
        requestFrames();
        return;
    }
    if (flag != kFlagFrames) return;
    hideProgress();
    const auto entries = LoopReplies::entries(data, framesName(), "imgList");
    if (!entries) {
        showNoData();
        return;
    }
    // An empty list is a readable reply, so the old picture goes and the code runs on: _frames and
    // the bar's count become 0 before the return below.
    if (entries->empty()) {
        _imageView->setImage(nullptr);
        ShareFun::showError("暂无数据");
    }
    _frames = framesFrom(*entries, isRadar());
    const int n = int(_frames.size());
    _pb->setCount(n);
    if (n == 0) return;
    // The last entry counts as the newest, the same one fetchNewestFrame loads.
    _titleLabelSub->setText(_frames.back()->time());
    // These frames are new objects, so the next play must download them even if the previous
    // series was complete.
    downloadFinish = false;
    fetchNewestFrame();
}

void ChooserLoopVC::didFailed(int) {
    hideProgress();
    FailureAlert::showShared();
}

void ChooserLoopVC::aLoadConnectionDidFinishLoading_andTag(const Ref<UIImage>& image, int tag, unsigned generation) {
    NSLog("imageLoadConnectionDidFinishLoading tag = %d", tag);
    ImageLoopVC::aLoadConnectionDidFinishLoading_andTag(image, tag, generation);
}

void ChooserLoopVC::didSelectDropListItem_withIndex(DropDownList* list, int row) {
    // Picking the row already shown changes nothing and leaves a running loop alone.
    if (row == _index || row < 0 || std::size_t(row) >= choiceCount()) return;
    resetProgress();
    // Late pictures of the old series would otherwise pass the tag check and land in the new one.
    newGeneration();
    _index = row;
    _titleLabel->setText(choiceName(std::size_t(row)));
    if (isRadar()) _titleLabelSub->setText("");
    // The requested count stands in until the reply sets the real number of frames.
    _pb->setCount(loopCount());
    _pb->setIsPlaying(false);
    _pb->pause();
    _pb->slider()->setEnabled(false);
    requestFrames();
    moveNSTimer();
}
