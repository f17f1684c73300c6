/*
 * Loads typhoons in two steps and puts the chosen one on a map. The list request comes first; its
 * reply picks a row and starts the points request, whose reply builds a new typhoonView. Both
 * replies arrive in didFinishDownloadData_withFlag(), told apart by the flag. The picker starts
 * again at the second step through show(), which first stops the timers of the map on display. The
 * play button's title doubles as the playing state, so each path that ends playback has to reset
 * it.
 */
#include "typhoonVC.h"

#include "FailureAlert.h"
#include "Globals.h"
#include "HomeScreen.h"
#include "MapReplyText.h"
#include "NSNotificationCenter.h"
#include "NSTimer.h"
#include "ProgressOverlay.h"
#include "RequestEnvelope.h"
#include "ScreenHelpers.h"
#include "ShareFun.h"
#include "UIApplication.h"
#include "UIImage.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "UIWindow.h"
#include "setting.h"

namespace {
Json envelope(const std::string& name, const Json& body, bool withPlug) {
    return RequestEnvelope::make(name, body, {.plug = withPlug ? "100" : ""});
}
} // namespace

typhoonVC::~typhoonVC() {
    // The sheet may outlive this screen, so it must not keep calling a destroyed delegate.
    if (m_sheet) m_sheet->setCustomDelegate(nullptr);
}

void typhoonVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setUpProductScreen("");
    auto self = selfRef<typhoonVC>();
    auto flex = [] { return UIBarButtonItem::itemWithSystemItem(UIBarButtonSystemItemFlexibleSpace); };
    m_btnPlay = UIBarButtonItem::itemWithTitle_style_target_action("播放", UIBarButtonItemStyleBordered, self, &typhoonVC::playMap);
    m_toolbarItems = {flex(),
                      m_btnPlay,
                      flex(),
                      UIBarButtonItem::itemWithImage_style_target_action(UIImage::imageNamed("whereMe.png"), UIBarButtonItemStylePlain,
                                                                         self, &typhoonVC::find),
                      flex(),
                      UIBarButtonItem::itemWithTitle_style_target_action("图例", UIBarButtonItemStyleBordered, self, &typhoonVC::explain),
                      flex(),
                      UIBarButtonItem::itemWithTitle_style_target_action("台风列表", UIBarButtonItemStyleBordered, self, &typhoonVC::history),
                      flex(),
                      UIBarButtonItem::itemWithTitle_style_target_action("地图切换", UIBarButtonItemStyleBordered, self, &typhoonVC::change),
                      flex()};
    if (auto* nav = navigationController()) {
        nav->setToolbarHidden_animated(false, true);
        nav->toolbar()->setTintColor(UIColor::colorWithWhite_alpha(0, 0.6));
        nav->toolbar()->setItems(m_toolbarItems);
    }
    selectedPickerRow = 0;
    m_mapMode = 1;
    tf_list.clear();
    tf_list.reserve(3);
    Weak<typhoonVC> weak = self;
    // The first request waits until the screen has had 0.1 seconds to appear. The weak reference
    // lets the screen go in the meantime, and backAction() cancels the call as well.
    performAfterDelay(self, 0.1, [weak] {
        if (auto s = weak.lock()) s->getTyphoonYearData();
    });
}

// ---- requests

void typhoonVC::showProgress() { ProgressOverlay::showHUDAddedTo_animated(view(), false); }
void typhoonVC::hideProgress() { ProgressOverlay::hideHUDForView_animated(view(), false); }

void typhoonVC::getTyphoonYearData() {
    showProgress();
    auto helper = ZYNetworkHelper::shareZYNetworkHelper();
    helper->setShowError(true);
    helper->requestDataFromURL_withParams_withHelperDelegate_withFlag(gServiceUrl, envelope("tf_list", Json::object(), false),
                                                                      selfRef<typhoonVC>(), kFlagList);
}

void typhoonVC::getTyphoonDetailData(const std::string& code) {
    showProgress();
    ZYNetworkHelper::shareZYNetworkHelper()->requestDataFromURL_withParams_withHelperDelegate_withFlag(
        gServiceUrl, envelope("tf_points", Json{{"code", code}}, true), selfRef<typhoonVC>(), kFlagPoints);
}

// Sends the same list request with the last argument, the cache switch, set to false. The reply
// takes the usual kFlagList path, so the points are requested again too.
void typhoonVC::refresh() {
    showProgress();
    auto helper = ZYNetworkHelper::shareZYNetworkHelper();
    helper->setShowError(true);
    helper->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(
        gServiceUrl, envelope("tf_list", Json::object(), false), selfRef<typhoonVC>(), kFlagList, false);
}

void typhoonVC::didFinishDownloadData_withFlag(const Json& data, int flag) {
    if (flag == kFlagList) {
        hideProgress();
        const Json* payload = mapReplyPayload(&data, "tf_list");
        // No payload or an unreadable list gives an empty optional and an error message, whereas a
        // valid list with no entries passes this test and ends quietly below.
        auto list = payload ? typhoonYearModel::listFromPayload(*payload) : std::nullopt;
        if (!list) {
            ShareFun::showError("暂无数据");
            return;
        }
        tf_list = *list;
        // An empty list leaves the title and the map as they are.
        if (tf_list.empty()) return;
        // Row 0 is the fallback when no code matches. With codes A, B, C and m_currentCode B, the
        // loop gives row 1, so a refresh keeps the typhoon the user confirmed.
        int row = 0;
        for (size_t i = 0; i < tf_list.size(); ++i)
            if (tf_list[i]->code() == m_currentCode) row = int(i);
        selectedPickerRow = row;
        m_title = tf_list[size_t(row)]->name();
        setTitle(m_title);
        // The progress display was hidden at the top of this branch; this call shows it again for
        // the second request.
        getTyphoonDetailData(tf_list[size_t(row)]->code());
        return;
    }
    if (flag != kFlagPoints) return;
    hideProgress();
    const Json* payload = mapReplyPayload(&data, "tf_points");
    if (!payload) {
        ShareFun::showError("暂无数据");
        return;
    }
    tf_yearModel = typhoonYearModel::typhoonFromPayload(*payload);
    drawTyphoonMap();
}

// The flag is ignored because both requests show the same progress display and end in the same
// alert.
void typhoonVC::didFailed(int) {
    hideProgress();
    FailureAlert::showShared();
}

// ---- the map

void typhoonVC::stopMapTimers() {
    auto center = NSNotificationCenter::defaultCenter();
    center->postNotificationName("stopTyphoonTimer");
    center->postNotificationName("stopPlayTimer");
}

// Each reply with points gets a fresh map view. The old one loses its delegate before it is
// removed, so a late callback from it cannot change the button or the title of the new map.
void typhoonVC::drawTyphoonMap() {
    if (m_typhoonView) {
        m_typhoonView->setDelegate(nullptr);
        m_typhoonView->removeFromSuperview();
    }
    m_typhoonView = typhoonView::initWithFrame(CGRectMake(0, 0, view()->frame().size.width, heightOfContentWithOutMenu()));
    m_typhoonView->setDelegate(selfRef<typhoonVC>());
    // The delegate and the model are set before showMapRoute(), which has to draw from them.
    m_typhoonView->setMapModel(tf_yearModel);
    view()->addSubview(m_typhoonView);
    m_typhoonView->showMapRoute();
    // A new view knows nothing of the user's earlier choice, so the map type remembered in
    // m_mapMode is applied again.
    m_typhoonView->changeMapMode(m_mapMode);
}

// ---- toolbar actions (none before the first map)

void typhoonVC::playMap() {
    if (!m_typhoonView) return;
    // "播放" on the button means nothing is playing. Any change to this text must be made in the
    // other places that set it, or the two branches swap roles.
    if (m_btnPlay->title() == "播放") {
        // Nothing to play without track points.
        if (!tf_yearModel || tf_yearModel->ful_points().empty()) return;
        m_typhoonView->didPlayMap();
        m_btnPlay->setTitle("停止");
    } else {
        m_typhoonView->didStopMap();
        m_btnPlay->setTitle("播放");
    }
    // The items are handed to the toolbar again so that it picks up the changed title.
    if (auto* nav = navigationController()) nav->toolbar()->setItems(m_toolbarItems);
}

void typhoonVC::find() {
    if (m_typhoonView) m_typhoonView->didFindSelf();
}

void typhoonVC::explain() {
    if (!m_typhoonView) return;
    m_typhoonView->didImageExplain();
    // The toolbar stays away while the legend is open; showBottom() brings it back together with
    // the typhoon's name.
    if (auto* nav = navigationController()) nav->setToolbarHidden_animated(true, true);
    setTitle("图例");
}

void typhoonVC::change() {
    if (m_typhoonView) m_typhoonView->didChangeMap();
}

void typhoonVC::history() {
    if (!m_typhoonView) return;
    m_sheet = CustomActionSheet::initWithHeight_WithSheetTitle_withLeftBtn_withRightBtn(284, "选择要查看的台风", "返回", "确认");
    m_picker = make<UIPickerView>(systemVersion7() ? CGRectMake(0, -15, 320, 155) : CGRectMake(0, 0, 320, 216));
    auto self = selfRef<typhoonVC>();
    m_picker->setDataSource(self);
    m_picker->setDelegate(self);
    m_picker->setShowsSelectionIndicator(true);
    // The picker opens on the remembered row, the one found by the list reply or last picked by
    // the user.
    m_picker->selectRow_inComponent_animated(selectedPickerRow, 0, true);
    m_sheet->view()->addSubview(m_picker);
    m_sheet->setCustomDelegate(self);
    auto window = UIApplication::sharedApplication()->keyWindow();
    // The key window is preferred so the sheet can cover the bars as well; without one, the sheet
    // falls back to this screen's own view.
    m_sheet->showInView(window ? Ref<UIView>(window) : view());
}

std::string typhoonVC::pickerView_titleForRow_forComponent(UIPickerView*, long row, long) {
    return row >= 0 && size_t(row) < tf_list.size() ? tf_list[size_t(row)]->name() : "";
}

// Shared by both ways of choosing a typhoon. The timers stop before the request goes out, and the
// button returns to "播放" because the coming map starts out idle. The old map stays visible until
// the reply arrives.
void typhoonVC::show(const Ref<typhoonYearModel>& entry) {
    stopMapTimers();
    m_title = entry->name();
    setTitle(m_title);
    getTyphoonDetailData(entry->code());
    m_btnPlay->setTitle("播放");
    if (auto* nav = navigationController()) nav->toolbar()->setItems(m_toolbarItems);
}

void typhoonVC::doneBtnClicked() {
    // Nothing to take before the list has the row.
    if (selectedPickerRow < 0 || size_t(selectedPickerRow) >= tf_list.size()) return;
    auto entry = tf_list[size_t(selectedPickerRow)];
    show(entry);
    // Remembering the code rather than the row lets the choice survive a new list in a different
    // order.
    m_currentCode = entry->code();
}

void typhoonVC::didSelectedTf(int index) {
    if (index < 0 || size_t(index) >= tf_list.size()) return;
    show(tf_list[size_t(index)]);
}

// ---- the map's callbacks

void typhoonVC::playMapOver() {
    // Playback ended by itself here, so the title is reset without didStopMap(); the next press
    // then starts a new run.
    m_btnPlay->setTitle("播放");
    if (auto* nav = navigationController()) nav->toolbar()->setItems(m_toolbarItems);
}

void typhoonVC::showBottom() {
    if (auto* nav = navigationController()) nav->setToolbarHidden_animated(false, true);
    setTitle(m_title);
}

// ---- leaving

void typhoonVC::backAction() {
    // While the map reports its legend as displayed, going back does nothing: no request is
    // cancelled and the screen stays.
    if (m_typhoonView && m_typhoonView->ifLegendDisplay()) return;
    stopMapTimers();
    // A late reply must not build a map on a screen that is gone.
    ZYNetworkHelper::shareZYNetworkHelper()->cancelRequestsForDelegate(this);
    // Drops delayed calls aimed at this object, such as the first list request if the user leaves
    // within 0.1 seconds.
    cancelPreviousPerformRequestsWithTarget(this);
    if (m_sheet && m_sheet->isVisible()) m_sheet->dismissWithClickedButtonIndex_animated(0, false);
    HomeScreen::showMenu();
    if (auto* nav = navigationController()) {
        nav->setToolbarHidden_animated(true, true);
        nav->popViewControllerAnimated(!systemVersion7());
    }
}
