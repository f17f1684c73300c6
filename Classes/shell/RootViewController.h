#pragma once
// The root screen: launch image, the icon and background tables, the application-wide
// background with its dimming layer, the client-key renewal for the reply code "-101", the
// start screen over itself and, once start-up succeeds, the home screen pushed above it (the
// start screen then goes).
#include "LogoVC.h"
#include "RootScreen.h"
#include "UIImageView.h"
#include "UIViewController.h"
#include "ZYNetworkHelper.h"

#include <optional>

class MainViewController;
struct NSNotification;

class RootViewController : public UIViewController, public ZYNetworkHelperDelegate, public LogoVCDelegate {
public:
    RootViewController();
    ~RootViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void loadIcons();
    void unloadIcons();
    // Observer of "setBgImage": fades m_bg to the image named by the details' "imageName".
    void setBgImage(const NSNotification& notification);
    // The reply-code action of "-101": renews the client key and replays the request. One
    // "init" runs at a time; requests that expire meanwhile wait and are replayed in order
    // with the new key. A replay that expires again fails (its delegate hears didFailed).
    void getClientApp(const RequestDescriptor& descriptor);
    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void didFailed(int flag) override;
    // Whether a renewal's "init" is on its way, and the requests waiting for it.
    bool isRenewing() const { return m_renewing; }
    std::size_t waitingCount() const { return m_waiting.size(); }
    void finish(bool success) override;
    void closeSelf() {}

    // Removes the start screen and lets it go (once the home screen is pushed, and at teardown).
    void releaseStartScreen();
    // Stops observing, frees the tables, removes the start screen and clears gRootViewController.
    // Called when the screen goes away (and by the destructor).
    void teardown();

    // The application-wide background image view (m_bg).
    Ref<RootScreen::ApplicationBackground> bgImageView() const { return m_bg.lock(); }
    const Ref<LogoVC>& logoVC() const { return m_logoVC; }
    Ref<MainViewController> mainVC() const { return m_mainVC.lock(); }
    // The remembered descriptor of the last renewal, if any.
    const std::optional<RequestDescriptor>& connectDic() const { return m_connectDic; }
    // The replay of the remembered request was answered with this reply code: any code but
    // "-101" means the renewal worked, so the request is forgotten and may be renewed again.
    void replayAnswered(const std::string& replyCode);
    // Every waiting request fails (the renewal did not give a key).
    void failWaiting();
    // Sends an expired request again with the given client key; its answer comes back here first.
    void replay(const RequestDescriptor& request, const std::string& key);

    const Ref<UIImage>& logoimage() const { return m_logoimage; }
    void setLogoimage(const Ref<UIImage>& image) { m_logoimage = image; }

    std::string description() const override { return "<RootViewController>"; }

private:
    Weak<RootScreen::ApplicationBackground> m_bg; // held by the navigation view
    Weak<UIImageView> m_launch; // the launch picture on this screen
    Ref<LogoVC> m_logoVC;
    Weak<MainViewController> m_mainVC;
    std::optional<RequestDescriptor> m_connectDic;
    bool m_renewing = false;
    std::vector<RequestDescriptor> m_waiting; // expired requests, in the order they expired
    Ref<UIImage> m_logoimage;
    bool m_observing = false;
    bool m_tornDown = false;
};
