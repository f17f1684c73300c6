#pragma once
// What the cloud-image and radar loop screens share: the zoomable frame under a 50-point top
// bar, the player bar with its self-hiding timer, the download overlay, the frame queue and
// the way frames arrive and play.
//
// The newest frame of a list is fetched alone first, behind the progress overlay; play fetches
// the others (tags 0 … n − 2) behind the download overlay and starts the loop when every one
// of them is in. Every fetch carries the generation of the list it was asked for: a list
// reply, a switch of list and leaving start a new one, and a result of another generation or
// tagged outside the list is dropped (a newest-frame fetch dropped so hides its overlay).
#include "BaseViewController.h"
#include "EGOImageLoadQueue.h"
#include "LoopModels.h"
#include "NSTimer.h"
#include "PlayerBar.h"
#include "UIImageView.h"
#include "UIProgressView.h"
#include "UIScrollView.h"
#include "ZYNetworkHelper.h"

#include <set>
#include <vector>

class ImageLoopVC : public BaseViewController,
                    public ZYNetworkHelperDelegate,
                    public PlayerBarDelegate,
                    public EGOImageLoadQueueDelegate,
                    public UIScrollViewDelegate {
public:
    using BaseViewController::BaseViewController;
    ~ImageLoopVC() override;

    int plugin() const { return _plugin; }
    void setPlugin(int p) { _plugin = p; }

    // Frame results.
    void aLoadConnectionDidFinishLoading_andTag(const Ref<UIImage>& image, int tag, unsigned generation) override;
    void aLoadConnection_didFailWithError(int tag, const NSError& error, unsigned generation) override;
    // The bar's step: shows the frame at its index (frame 0 when out of range).
    void timerAction(PlayerBar* bar) override;
    void playAction();
    Ref<UIView> viewForZoomingInScrollView(UIScrollView*) override { return _imageView; }
    void didTouch();
    void createNSTimer();
    void moveNSTimer();
    void hidePlayBar();
    void showPlayBar();
    void resetProgress();
    void backAction() override;
    using BaseViewController::backAction;

    const Ref<PlayerBar>& playerBar() const { return _pb; }
    const Ref<UIImageView>& imageView() const { return _imageView; }
    const Ref<UIScrollView>& scrollView() const { return _scrollView; }
    const Ref<UIView>& downloadOverlay() const { return progressView; }
    const Ref<UIProgressView>& progressBar() const { return progressBarView; }
    const Ref<EGOImageLoadQueue>& queue() const { return downQueue; }
    bool progressShown() const { return m_progressShown; }
    bool hideTimerRunning() const { return bool(timer); }
    unsigned generation() const { return m_generation; }

protected:
    // The list shown and its downloaded flag.
    virtual std::vector<Ref<YuntuModel>>& currentList() = 0;
    virtual bool currentDownloaded() const = 0;
    virtual void setCurrentDownloaded(bool done) = 0;
    // Frames asked for; the hide timer runs (count + 1) × 1.2 s.
    virtual int loopCount() const = 0;
    // The captions of the frame a step shows.
    virtual void showFrameCaption(const Ref<YuntuModel>& frame) = 0;
    // Whether the newest frame, shown scaled, puts its right edge at the screen's right edge.
    virtual bool alignsNewestFrameRight() const = 0;

    // Builds the content under a top bar of 50 points, the player bar and the download overlay.
    void buildLoopViews();
    // Frames from a reply's entries ("time", "url").
    static std::vector<Ref<YuntuModel>> framesFrom(const std::vector<Json>& entries, bool radar);
    // Starts a new generation: results of the old one are dropped, waiting fetches cancelled,
    // and the progress overlay of a newest-frame fetch in flight goes.
    void newGeneration();
    // Fetches the newest frame of the current list behind the progress overlay.
    void fetchNewestFrame();
    // A reply that could not be read: overlays hidden, "暂无数据".
    void showNoData();
    void showProgress();
    void hideProgress();
    void showScaled(const Ref<UIImage>& image);
    // The full address of a frame's path.
    static std::string frameAddress(const Ref<YuntuModel>& frame);

    int _plugin = 0;
    Ref<EGOImageLoadQueue> downQueue;
    Ref<PlayerBar> _pb;
    Ref<NSTimer> timer;
    Ref<UIScrollView> _scrollView;
    Ref<UIImageView> _imageView;
    int picNumber = 0;
    float deta = 0;
    Ref<UIView> progressView;
    Ref<UIProgressView> progressBarView;

private:
    unsigned m_generation = 0;
    bool m_progressShown = false;
    bool m_newestPending = false;   // the newest-frame fetch of this generation is out
    std::set<int> m_playPending;    // tags of the play download still missing
    bool m_playDownload = false;
};
