/*
 * Loads a list of statistics images and shows one of them at a time. A request fills m_images and
 * the chooser, then download fetches the picture at m_index; choosing another entry goes straight
 * to download. Both stages share one overlay count: the list request's overlay is carried over to
 * the picture and ends when the picture arrives or fails. One picture connection is current at a
 * time, and callbacks from any other are ignored.
 */
#include "imageVC.h"

#include "FailureAlert.h"
#include "FileServerAddress.h"
#include "Globals.h"
#include "HomeScreen.h"
#include "ProgressOverlay.h"
#include "ReplyFields.h"
#include "RequestEnvelope.h"
#include "ShareFun.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "ViewFactory.h"
#include "setting.h"

void imageVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setLBtn_image_imageSel_target_action("", "返回.png", "", selfRef<imageVC>(), &imageVC::backAction);
    setRBtn_image_imageSel_target_action("", "刷新.png", "", selfRef<imageVC>(), &imageVC::refreshImage);
    // The type picks the title here and the chooser's text and request parameter later, so it must
    // be set before the view loads.
    setTitle(m_type != 0 ? "雨量分布" : "温度统计");
    HomeScreen::hideMenu();
    m_index = 0;
    m_images.clear();
    createTopBar();
    createContent();
    // The request comes last because its reply writes to the labels, the chooser and the image
    // view without checking all of them for null.
    getImage();
}

void imageVC::createTopBar() {
    const int W = widthOfContent();
    auto root = view();
    auto strip = make<UIImageView>(CGRectMake(0, 0, W, 50));
    strip->setImage(UIImage::imageNamed("tab背景.png"));
    root->addSubview(strip);
    auto tab = make<UIImageView>(CGRectMake(5, 0, W / 2 - 10, 50));
    tab->setImage(UIImage::imageNamed("tab按钮.png"));
    tab->setContentMode(UIViewContentModeScaleAspectFit);
    root->addSubview(tab);
    m_first = make<UILabel>(CGRectMake(10, 7, W / 2 - 20, 20));
    m_firstTime = make<UILabel>(CGRectMake(10, 27, W / 2 - 20, 20));
    m_firstTime->setFont(UIFont::fontWithName_size("Arial", 14));
    for (const auto& l : {m_first, m_firstTime}) {
        l->setTextAlignment(NSTextAlignmentCenter);
        l->setTextColor(UIColor::whiteColor());
        l->setBackgroundColor(UIColor::clearColor());
        root->addSubview(l);
    }
    m_dlist = make<DropDownList>(CGRectMake(160, 10, 150, 30));
    m_dlist->setTag(10002);
    m_dlist->setDelegate(selfRef<imageVC>());
    m_dlist->button()->setTitle_forState(m_type != 0 ? "选择其他时间" : "选择列表", UIControlStateNormal);
    root->addSubview(m_dlist);
}

void imageVC::createContent() {
    if (!m_scrollView) {
        m_scrollView = make<UIScrollView>(CGRectMake(0, 50, 320, heightOfContent()));
        view()->addSubview(m_scrollView);
        // The scroll view is added after the top bar, so the chooser is raised again to stay above
        // it.
        if (m_dlist) view()->bringSubviewToFront(m_dlist);
    }
    ViewFactory::setUpPictureScroll(*m_scrollView, selfRef<imageVC>());
    if (!m_imageView) {
        m_imageView = make<UIImageView>(CGRectZero);
        m_scrollView->addSubview(m_imageView);
    }
}

// Each call must be matched by one hideOverlay, on whichever path the work ends.
void imageVC::showOverlay() {
    ++m_overlays;
    ProgressOverlay::showHUDAddedTo_animated(view(), true);
}

void imageVC::hideOverlay() {
    // A surplus call stops here, so the count cannot fall below zero.
    if (m_overlays == 0) return;
    --m_overlays;
    if (isViewLoaded()) ProgressOverlay::hideHUDForView_animated(view(), true);
}

void imageVC::request(bool useCache) {
    const Json envelope = RequestEnvelope::plugged("yqwd_img", m_plugin, {{"type", m_type != 0 ? "R" : "T"}});
    // Counted before the request goes out, so that a reply coming at once already has an overlay
    // to end.
    showOverlay();
    auto helper = ZYNetworkHelper::shareZYNetworkHelper();
    helper->setShowError(true);
    helper->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(gServiceUrl, envelope, selfRef<imageVC>(),
                                                                                kFlag, useCache);
}

void imageVC::getImage() { request(true); }
void imageVC::refreshImage() { request(false); }

void imageVC::didFinishDownloadData_withFlag(const Json& data, int flag) {
    if (flag != kFlag) return;
    const Json* payload = ReplyFields::payload(data, "yqwd_img");
    const bool good = payload && payload->is_object() && ReplyFields::has(*payload, "yqwd_list") &&
                      (*payload)["yqwd_list"].is_array();
    if (!good) {
        // No list: the chooser empties, the shown picture and labels stay.
        if (m_dlist) m_dlist->setList({});
        ShareFun::showError("暂无数据");
        hideOverlay();
        return;
    }
    m_images.clear();
    std::vector<std::string> names;
    for (const Json& e : (*payload)["yqwd_list"]) {
        auto m = make<imageModel>();
        m->setTime(ReplyFields::text(e, "time"));
        m->setImg(ReplyFields::text(e, "img"));
        m->setTabName(ReplyFields::text(e, "channel_des"));
        names.push_back(m->tabName());
        m_images.push_back(m);
    }
    if (m_dlist) m_dlist->setList(names);
    if (m_images.empty()) {
        hideOverlay();
        return;
    }
    // A refresh keeps the chosen position if the new list still reaches it; index 4 with only 3
    // entries goes back to 0.
    if (m_index < 0 || m_index >= static_cast<int>(m_images.size())) m_index = 0;
    const auto& entry = *m_images[static_cast<std::size_t>(m_index)];
    m_first->setText(entry.tabName());
    m_firstTime->setText(entry.time());
    // The overlay of the list request stays until the picture arrives or fails.
    download(entry);
}

void imageVC::download(const imageModel& entry) {
    if (m_connection) {
        // Loading is asked before cancel, since the answer decides whether an overlay is still
        // open. A finished connection has already ended its own, and hiding again would take away
        // the new one's.
        const bool running = m_connection->isLoading();
        m_connection->cancel();
        if (running) hideOverlay(); // the cancelled download never ends its overlay
    }
    const std::string address = ShareFun::makeImageUrl(entry.img());
    // An address not on the file server is passed on with "refused:" in front, so it is not loaded
    // as it stands. The connection is still started, as the overlay is ended from its callbacks.
    m_connection = ImageLoadConnection::connectionWithImageURL_delegate(
        FileServerAddress::isOnFileServer(address) ? address : std::string("refused:") + address, selfRef<imageVC>());
    m_connection->start();
}

void imageVC::didFailed(int) {
    hideOverlay();
    FailureAlert::showShared();
}

void imageVC::imageLoadConnectionDidFinishLoading(ImageLoadConnection* connection) {
    // A late callback from a replaced connection must not change the picture or the count;
    // download has already settled its overlay.
    if (connection != m_connection.get()) return;
    auto image = UIImage::imageWithData(connection->responseData());
    m_imageView->setImage(image);
    // The width check keeps the division below from dividing by zero. Data that gives no image
    // clears the picture and leaves the old frame.
    if (image && image->size().width > 0) {
        const double w = image->size().width, h = image->size().height;
        // Zoom returns to 1 before the new sizes are set, so they are not mixed with the old
        // picture's scale. A 640 x 480 picture becomes 320 x 240.
        m_scrollView->setZoomScale(1.0);
        m_scrollView->setContentSize(CGSizeMake(320, h / w * 320));
        m_imageView->setFrame(CGRectMake(0, 0, 320, h / w * 320));
    }
    hideOverlay();
}

void imageVC::imageLoadConnection_didFailWithError(ImageLoadConnection* connection, const NSError&) {
    if (connection != m_connection.get()) return;
    hideOverlay();
}

void imageVC::didSelectDropListItem_withIndex(DropDownList*, int index) {
    // Choosing the entry already shown does nothing, so no overlay is opened without a download to
    // end it.
    if (index == m_index || index < 0 || index >= static_cast<int>(m_images.size())) return;
    // If a picture is still loading, the count goes to 2 here and download brings it back to 1
    // when it cancels that one.
    showOverlay();
    m_index = index;
    const auto& names = m_dlist->list();
    m_first->setText(index < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(index)] : "");
    m_firstTime->setText(m_images[static_cast<std::size_t>(index)]->time());
    download(*m_images[static_cast<std::size_t>(index)]);
}

void imageVC::backAction() {
    if (m_connection) m_connection->cancel();
    // With the connection dropped, a callback that still arrives no longer matches and is ignored.
    // The menu hidden in viewDidLoad is then shown again.
    m_connection.reset();
    HomeScreen::showMenu();
    BaseViewController::backAction();
}
