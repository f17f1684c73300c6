/*
 * Frames move from a reply's entries into the subclass's current list, then through the queue, and
 * come back as pictures stored at the index given by their tag. The same callback serves both the
 * single newest-frame fetch and the bulk download begun by play, and m_newestPending and
 * m_playPending tell which work is still open. Once the bulk set is empty the player bar drives
 * timerAction, which swaps pictures. A separate one-shot timer hides the bar. buildLoopViews must
 * run before the playing and fetching methods, which use the views and the queue unchecked.
 */
#include "ImageLoopVC.h"

#include "CALayer.h"
#include "Globals.h"
#include "HomeScreen.h"
#include "ProgressOverlay.h"
#include "ReplyFields.h"
#include "ShareFun.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIGestureRecognizer.h"
#include "UILabel.h"
#include "ViewFactory.h"

// Stops the hide timer and detaches the queue, whose started fetches may still finish.
ImageLoopVC::~ImageLoopVC() {
    if (timer) timer->invalidate();
    if (downQueue) {
        downQueue->setDelegate(nullptr);
        downQueue->cancel();
    }
}

void ImageLoopVC::buildLoopViews() {
    auto self = selfRef<ImageLoopVC>();
    downQueue = make<EGOImageLoadQueue>();
    downQueue->setDelegate(self);
    const double H = heightOfContent();

    _scrollView = make<UIScrollView>(CGRectMake(0, 50, 320, H));
    ViewFactory::setUpPictureScroll(*_scrollView, self);
    _scrollView->addGestureRecognizer(make<UITapGestureRecognizer>(self, &ImageLoopVC::didTouch));
    _imageView = make<UIImageView>(CGRectMake(0, 0, 320, H));
    _scrollView->addSubview(_imageView);
    view()->addSubview(_scrollView);

    _pb = make<PlayerBar>(CGRectMake(0, H + 10, 320, 40));
    _pb->setCount(loopCount());
    _pb->setDelegate(self);
    _pb->playButton()->addTarget_action_forControlEvents(self, &ImageLoopVC::playAction, UIControlEventTouchUpInside);
    view()->addSubview(_pb);

    // Added last, so the download overlay lies above the picture and the bar.
    progressView = make<UIView>(CGRectMake(60, 200, 200, 50));
    progressView->setHidden(true);
    progressView->layer()->setCornerRadius(5);
    progressView->setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0.8));
    auto caption = ViewFactory::clearLabel(CGRectMake(0, 0, 200, 30), "图片下载中...", UIFont::systemFontOfSize(16),
                                           UIColor::whiteColor(), NSTextAlignmentCenter);
    progressView->addSubview(caption);
    progressBarView = make<UIProgressView>(CGRectMake(10, 30, 180, 20));
    progressBarView->setProgressViewStyle(UIProgressViewStyleBar);
    progressView->addSubview(progressBarView);
    view()->addSubview(progressView);
}

// Keeps the order of the entries, and an entry without a time or url still yields a frame, so
// positions match the reply.
std::vector<Ref<YuntuModel>> ImageLoopVC::framesFrom(const std::vector<Json>& entries, bool radar) {
    std::vector<Ref<YuntuModel>> frames;
    for (const Json& e : entries) {
        Ref<YuntuModel> f = radar ? make<LeidaModel>() : make<YuntuModel>();
        f->setTime(ReplyFields::optionalText(e, "time").value_or(""));
        f->setUrl(ReplyFields::optionalText(e, "url").value_or(""));
        frames.push_back(f);
    }
    return frames;
}

std::string ImageLoopVC::frameAddress(const Ref<YuntuModel>& frame) { return ShareFun::makeImageUrl(frame->url()); }

void ImageLoopVC::showProgress() {
    // The flag folds repeated calls into one overlay, so a single hideProgress is enough however
    // many times it was shown.
    if (m_progressShown) return;
    m_progressShown = true;
    ProgressOverlay::showHUDAddedTo_animated(view(), false);
}

void ImageLoopVC::hideProgress() {
    if (!m_progressShown) return;
    m_progressShown = false;
    ProgressOverlay::hideHUDForView_animated(view(), false);
}

void ImageLoopVC::newGeneration() {
    ++m_generation;
    if (downQueue) {
        downQueue->cancel();
        downQueue->setGeneration(m_generation);
    }
    // The dropped result can no longer hide the overlay itself, so it is hidden here.
    if (m_newestPending) {
        m_newestPending = false;
        hideProgress();
    }
    m_playPending.clear();
    m_playDownload = false;
}

void ImageLoopVC::fetchNewestFrame() {
    auto& list = currentList();
    if (list.empty()) return;
    // Must precede the two steps below: it would hide an overlay just shown for a pending fetch,
    // and the queue stamps the fetch with the generation set here.
    newGeneration();
    showProgress();
    m_newestPending = true;
    const int last = int(list.size()) - 1;
    downQueue->addDownImageWithURL_andTag(frameAddress(list[size_t(last)]), last);
}

void ImageLoopVC::showNoData() {
    hideProgress();
    resetProgress();
    ShareFun::showError("暂无数据");
}

void ImageLoopVC::showScaled(const Ref<UIImage>& image) {
    if (!image) {
        _imageView->setImage(nullptr);
        return;
    }
    const CGSize size = image->size();
    const double H = heightOfContent();
    // Fits the picture to the content height and keeps its proportions: 640 × 480 at H = 400 gives
    // w ≈ 533, and right alignment then scrolls by about 213. A picture of height 0 gets the width
    // 320.
    const double w = size.height > 0 ? size.width / size.height * H : 320;
    _scrollView->setZoomScale(1);
    _scrollView->setContentSize(CGSizeMake(w, H));
    if (alignsNewestFrameRight()) _scrollView->setContentOffset(CGPointMake(w - 320, 0));
    _imageView->setFrame(CGRectMake(0, 0, w, H));
    _imageView->setImage(image);
}

void ImageLoopVC::aLoadConnectionDidFinishLoading_andTag(const Ref<UIImage>& image, int tag, unsigned generation) {
    auto& list = currentList();
    const int n = int(list.size());
    if (generation != m_generation || tag < 0 || tag >= n) return;
    list[size_t(tag)]->setImageData(image, frameAddress(list[size_t(tag)]));
    if (tag == n - 1) {
        m_newestPending = false;
        showScaled(image);
        hideProgress();
    }
    // erase returns 0 for a tag that is not awaited, such as the newest frame or a repeat, so
    // progress counts each awaited frame once.
    if (!m_playDownload || !m_playPending.erase(tag)) return;
    ++picNumber;
    progressBarView->setProgress(deta * float(picNumber));
    if (!m_playPending.empty()) return;
    m_playDownload = false;
    // The full bar stays up for 0.2 s before the overlay is hidden.
    performAfterDelay(selfRef(), 0.2, [this] { resetProgress(); }, "resetProgress");
    setCurrentDownloaded(true);
    // Paused while the frames came in: the loop waits for the next play.
    if (!_pb->isPlaying()) return;
    _pb->play();
    _pb->timerAction();
    createNSTimer();
}

// A failed tag stays in m_playPending, so the list is not marked as downloaded on its account, and
// the next start of play asks for the frames again.
void ImageLoopVC::aLoadConnection_didFailWithError(int tag, const NSError&, unsigned generation) {
    if (generation != m_generation) return;
    if (tag == int(currentList().size()) - 1) m_newestPending = false;
    hideProgress();
    performAfterDelay(selfRef(), 0.2, [this] { resetProgress(); }, "resetProgress");
}

void ImageLoopVC::playAction() {
    auto& list = currentList();
    const int n = int(list.size());
    // A loop needs at least two frames.
    if (n < 2) return;
    _pb->setIsPlaying(!_pb->isPlaying());
    if (!_pb->isPlaying()) {
        _pb->pause();
        moveNSTimer();
        return;
    }
    if (currentDownloaded()) {
        _pb->play();
        createNSTimer();
        return;
    }
    progressView->setHidden(false);
    progressBarView->setProgress(0);
    // With n = 5 there are four frames to fetch, each worth 0.25 of the bar; the newest, tag 4, is
    // left to fetchNewestFrame.
    deta = 1.0f / float(n - 1);
    picNumber = 0;
    m_playDownload = true;
    m_playPending.clear();
    // The whole set is filled before the first fetch is queued, because a result arriving early
    // could otherwise empty it and end the download too soon.
    for (int i = 0; i < n - 1; ++i) m_playPending.insert(i);
    for (int i = 0; i < n - 1; ++i) downQueue->addDownImageWithURL_andTag(frameAddress(list[size_t(i)]), i);
}

void ImageLoopVC::timerAction(PlayerBar* bar) {
    auto& list = currentList();
    if (list.empty() || !bar) return;
    const int i = bar->index();
    const Ref<YuntuModel>& frame = i >= 0 && i < int(list.size()) ? list[size_t(i)] : list.front();
    // Swaps just the picture; the size and zoom left by showScaled stay as they are between steps.
    _imageView->setImage(frame->imageData());
    showFrameCaption(frame);
}

void ImageLoopVC::didTouch() {
    if (_pb->isHidden()) showPlayBar();
    createNSTimer();
}

void ImageLoopVC::createNSTimer() {
    // Ends the previous countdown first, so one hide timer exists at a time. With a loop count of
    // 10 the bar then stays for 11 steps, 13.2 s.
    moveNSTimer();
    timer = NSTimer::scheduledTimerWithTimeInterval_target(
        (loopCount() + 1) * PlayerBar::kStep, selfRef<ImageLoopVC>(), [](ImageLoopVC* s, NSTimer*) { s->hidePlayBar(); },
        false);
}

void ImageLoopVC::moveNSTimer() {
    // Without a timer the bar is left as it is, even if hidden, which is why didTouch shows it
    // itself.
    if (!timer) return;
    timer->invalidate();
    timer.reset();
    showPlayBar();
}

void ImageLoopVC::hidePlayBar() {
    // The timer has fired; clearing it tells moveNSTimer that no countdown is running.
    timer.reset();
    auto fade = CATransition::animation();
    fade->setDuration(0.3);
    view()->layer()->addAnimation_forKey(fade, "animation");
    _pb->setHidden(true);
}

void ImageLoopVC::showPlayBar() {
    auto fade = CATransition::animation();
    fade->setDuration(0.3);
    view()->layer()->addAnimation_forKey(fade, "animation");
    _pb->setHidden(false);
}

void ImageLoopVC::resetProgress() {
    // The overlay does not exist until buildLoopViews has run.
    if (!progressView) return;
    progressView->setHidden(true);
    picNumber = 0;
    progressBarView->setProgress(0);
}

// Cuts off requests and frame results before the overlays, the bar and the timer are put away, so
// no late answer can start them again. The menu returns just before the base class leaves the
// screen.
void ImageLoopVC::backAction() {
    // Only this screen's requests go: the home screen's waiting ones are still answered.
    ZYNetworkHelper::shareZYNetworkHelper()->cancelRequestsForDelegate(this);
    if (downQueue) {
        downQueue->setDelegate(nullptr);
        downQueue->cancel();
    }
    newGeneration();
    hideProgress();
    if (_pb) _pb->pause();
    if (timer) timer->invalidate();
    timer.reset();
    HomeScreen::showMenu();
    BaseViewController::backAction();
}
