#pragma once
// The home screen of the current city and the hub of the client.
//
// It shows three pages in a paged container (current weather, life indices, warnings), sends
// the home requests ("index" 200, "yjxx" 201/202, "static_info" 1, "setCity" 2) through the
// shared service client, hands the replies to the pages, owns the bottom menu while it is
// shown, pushes the screens of the other tabs and city management, and answers the share
// sheet and the SMS composer. Other screens reach it through gMainViewController to push
// their own screens and to hide (removeMeneVC) and restore (addMenuVC) the bottom menu.
// Main thread only.
#include "CityRecord.h"
#include "FcModel.h"
#include "JIXScrollView.h"
#include "Json.h"
#include "MFMessageComposeViewController.h"
#include "MenuViewController.h"
#include "UIActionSheet.h"
#include "UIButton.h"
#include "UINavigationController.h"
#include "UIViewController.h"
#include "ZYNetworkHelper.h"
#include "cityMgrViewController.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class DAReloadActivityButton;
class mainVCmainV;
class mainVClifeV;
class mainVCinfoV;
struct NSNotification;

class MainViewController : public UIViewController,
                           public UINavigationControllerDelegate,
                           public JIXScrollViewDelegate,
                           public ZYNetworkHelperDelegate,
                           public MenuViewControllerDelegate,
                           public cityMgrViewControllerDelegate,
                           public UIActionSheetDelegate,
                           public MFMessageComposeViewControllerDelegate {
public:
    static constexpr int kFlagIndex = 200;
    static constexpr int kFlagYjxx = 201;
    static constexpr int kFlagCityYjxx = 202;
    static constexpr int kFlagShareInfo = 1;
    static constexpr int kFlagSetCity = 2;

    // The platform loads the root view from the layout "MainViewController" (any root view).
    MainViewController();
    explicit MainViewController(const std::string& nibName);
    ~MainViewController() override;

    // Life cycle.
    // The layout supplies only the root view: a plain view of the screen's size.
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void navigationController_didShowViewController_animated(UINavigationController* nav, UIViewController* vc,
                                                             bool animated) override;

    // The paged container's notices.
    void scrollViewDidScroll(JIXScrollView* container) override;
    void scrollViewDidScrollUp() override {}
    void scrollViewDidScrollDown() override {}

    // The bottom menu: shown with this screen as its delegate, or hidden below the screen.
    void addMenuVC();
    void removeMeneVC();
    void removeMeneVCDone();
    void didSelectMenuItem_withIndex(MenuViewController* menu, int index) override;
    void HOMEAction();
    void LovelyAction();
    void TravelAction();
    void MoreAction();
    void menuSelectedCurrentItem(const NSNotification& note);

    // City management.
    void cityManageClick();
    void cityManageClickWithAnimation();
    // Called by city management after the current city changed.
    void choseCityBack() override;

    // Requests.
    void getShareInfo();
    void getSstq(bool networkOnly);
    void getYjxx(bool networkOnly);
    void changePushCity();
    // The warnings page's city chooser: requests the warnings of the city on the button.
    void closeDialog(const Ref<UIButton>& cityButton);
    void closeDialog(const std::string& cityName);

    // Refreshes.
    void refreshClick();  // "autoSpeak": no spinner; refused while the client is busy
    void refreshClick2(); // the refresh button: spinner and "更新中..."
    void getDataWithCache(); // return to the foreground: cache-allowed reload
    void getCacheData();     // at load: the cached "index" reply at once, then a refresh

    // Service client replies.
    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void didFailed(int flag) override;
    bool didFailedWithCache_withFlag(const Json& cache, int flag) override;

    // The share sheet and the SMS composer.
    void actionSheet_clickedButtonAtIndex(UIActionSheet* sheet, long buttonIndex) override;
    void messageComposeViewController_didFinishWithResult(MFMessageComposeViewController* composer,
                                                          MessageComposeResult result) override;

    // The "index" envelope: getCacheData and the share text read its cached reply under it.
    static Json indexEnvelope(const CityRecord& city);

    // State, for the pages and for tests.
    const std::optional<CityRecord>& currentCity() const { return m_currentCity; }
    const Ref<mainVCmainV>& mainView() const { return m_mainView; }
    const Ref<mainVClifeV>& lifeView() const { return m_lifeView; }
    const Ref<mainVCinfoV>& infoView() const { return m_infoView; }
    const Ref<JIXScrollView>& jixScrollView() const { return m_jixScrollView; }
    const Ref<DAReloadActivityButton>& refreshBtn() const { return m_refreshBtn; }
    const std::vector<Ref<FcModel>>& yfuvModelArray() const { return m_yfuvModelArray; }
    bool getShouldAddPage() const { return shouldAddPage; }
    bool getShouldRefresh() const { return shouldRefresh; }
    int toolBarIndex() const { return m_toolBarIndex; }

    std::string description() const override { return "<MainViewController>"; }

private:
    void readCurrentCity();
    void handleIndexReply(const Json& data);
    void handleYjxxReply(const Json& data, int flag);
    void endRefresh();
    void hideOverlay();
    Json envelope(const std::string& pt, bool withN, const Json& body) const;
    Ref<UIView> menuHostView() const;
    void setDimAlpha(double alpha);
    void popToSelf();
    void pushTab(const Ref<UIViewController>& screen);
    void showCityManager(bool animated);
    void presentComposer(const std::string& text, int type);

    std::vector<Ref<FcModel>> m_yfuvModelArray;
    bool shouldAddPage = false;
    bool shouldRefresh = false;
    Ref<DAReloadActivityButton> m_refreshBtn;
    std::optional<CityRecord> m_currentCity;
    Ref<mainVClifeV> m_lifeView;
    Ref<mainVCmainV> m_mainView;
    Ref<mainVCinfoV> m_infoView;
    Ref<JIXScrollView> m_jixScrollView;
    int m_toolBarIndex = 0;

    // Counts the menu's slides: the end of a slide-out only hides the menu when no slide
    // began after it.
    std::uint64_t m_menuSlide = 0;
    // A push registration is in flight (its reply has not been handled yet).
    bool m_pushPending = false;
    // A tab switch is popping back to this screen before it pushes the tab's screen.
    bool m_switchingTab = false;
};
