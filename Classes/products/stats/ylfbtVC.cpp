/*
 * Fetches a list of map pictures with their titles, then downloads one picture at a time as the
 * user picks from the list. viewDidLoad builds the views before getData sends the request; the
 * reply fills two parallel vectors and starts the first picture through getImage, which later
 * choices also use. m_connection holds the latest download, and callbacks from another connection
 * are dropped. The progress overlay is shared by the list request and the downloads, so each show
 * needs its matching hide on success, failure or cancellation.
 */
#include "ylfbtVC.h"

#include "FailureAlert.h"
#include "FileServerAddress.h"
#include "Globals.h"
#include "ProgressOverlay.h"
#include "ReplyFields.h"
#include "RequestEnvelope.h"
#include "ShareFun.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UILabel.h"
#include "ViewFactory.h"
#include "setting.h"

void ylfbtVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setLBtn_image_imageSel_target_action("", "返回.png", "", selfRef<ylfbtVC>(), [](ylfbtVC* s) { s->backAction(); });
    auto root = view();
    auto bar = make<UIImageView>(CGRectMake(0, 0, widthOfContent(), 40));
    bar->setBackgroundColor(UIColor::blackColor());
    root->addSubview(bar);
    auto caption = ViewFactory::clearLabel(CGRectMake(10, 10, 50, 20), "时效", UIFont::boldSystemFontOfSize(18),
                                           UIColor::whiteColor());
    root->addSubview(caption);
    // Starts below the 40-point bar and is shortened by the same 40; the picture is later scaled
    // to this height.
    m_scrollView = make<UIScrollView>(CGRectMake(0, 40, 320, heightOfContentWithOutMenu() - 40));
    ViewFactory::setUpPictureScroll(*m_scrollView, selfRef<ylfbtVC>());
    m_imageView = make<UIImageView>(CGRectZero);
    m_scrollView->addSubview(m_imageView);
    root->addSubview(m_scrollView);
    // Over the map, so the unfolded list is not hidden by it.
    m_dlist = make<DropDownList>(CGRectMake(60, 5, 260, 30));
    m_dlist->button()->setBackgroundImage_forState(UIImage::imageNamed("spinner_bar_260w.png"), UIControlStateNormal);
    m_dlist->button()->setBackgroundImage_forState(UIImage::imageNamed("spinner_bar_260.png"), UIControlStateHighlighted);
    m_dlist->setDelegate(selfRef<ylfbtVC>());
    root->addSubview(m_dlist);
    getData();
}

void ylfbtVC::getData() {
    const Json envelope = RequestEnvelope::plugged("ylfb_img", "200");
    ProgressOverlay::showHUDAddedTo_animated(view(), false);
    auto helper = ZYNetworkHelper::shareZYNetworkHelper();
    helper->setShowError(true);
    helper->requestDataFromURL_withParams_withHelperDelegate_withFlag(gServiceUrl, envelope, selfRef<ylfbtVC>(), kFlag);
}

void ylfbtVC::hideOverlay() {
    // Reading view() before it is loaded would build the view and so run viewDidLoad with its
    // request.
    if (isViewLoaded()) ProgressOverlay::hideHUDForView_animated(view(), false);
}

void ylfbtVC::didFinishDownloadData_withFlag(const Json& data, int flag) {
    if (flag != kFlag) return;
    const Json* payload = ReplyFields::payload(data, "ylfb_img");
    if (!payload || !payload->is_object()) {
        ShareFun::showError("暂无数据");
        hideOverlay();
        return;
    }
    // Lists of the wrong type read as empty ones, and are told.
    for (const char* key : {"lmArr", "titleArr"})
        if (ReplyFields::has(*payload, key) && !(*payload)[key].is_array()) {
            ShareFun::showError("暂无数据");
            break;
        }
    const Json& columns = ReplyFields::list(*payload, "lmArr");
    if (!columns.empty()) setTitle(ReplyFields::text(columns[0], "name"));
    const Json& titles = ReplyFields::list(*payload, "titleArr");
    // Only the first column's maps are shown.
    if (!titles.empty() && titles[0].is_array())
        for (const Json& e : titles[0]) {
            // Image and title are added in pairs, even when a text is missing, so an index in the
            // drop-down list is also the index of its picture.
            m_imgArr.push_back(ReplyFields::text(e, "img"));
            m_titleArr.push_back(ReplyFields::text(e, "title"));
        }
    if (!m_titleArr.empty()) {
        m_dlist->button()->setTitle_forState(m_titleArr.front(), UIControlStateNormal);
        m_dlist->setList(m_titleArr);
        // The first picture raises its own overlay here, before the hide at the end takes down the
        // one for the list request.
        getImage(0);
    }
    hideOverlay();
}

void ylfbtVC::didFailed(int) {
    hideOverlay();
    FailureAlert::showShared();
}

void ylfbtVC::cancelDownload() {
    if (!m_connection) return;
    // Read before the cancel, which ends the loading. A finished connection stays in m_connection
    // with its overlay already hidden, and hiding again would take away the overlay of the
    // download about to start.
    const bool running = m_connection->isLoading();
    m_connection->cancel();
    m_connection.reset();
    if (running) hideOverlay(); // a cancelled download never ends its overlay
}

void ylfbtVC::getImage(int index) {
    // Checked here as well as in the list callback, since that one compares with the list's own
    // size and not with the number of pictures.
    if (index < 0 || index >= static_cast<int>(m_imgArr.size())) return;
    ProgressOverlay::showHUDAddedTo_animated(view(), false);
    // The previous choice's picture must not arrive after this one.
    cancelDownload();
    const std::string address = ShareFun::makeImageUrl(m_imgArr[static_cast<std::size_t>(index)]);
    // An address that is not on the file server gets "refused:" put in front, so it is never
    // loaded as it stands; the connection is still created and started like the others.
    m_connection = ImageLoadConnection::connectionWithImageURL_delegate(
        FileServerAddress::isOnFileServer(address) ? address : std::string("refused:") + address, selfRef<ylfbtVC>());
    m_connection->start();
}

void ylfbtVC::didSelectDropListItem_withIndex(DropDownList* list, int index) {
    if (!list || index < 0 || index >= static_cast<int>(list->list().size())) return;
    m_dlist->button()->setTitle_forState(list->list()[static_cast<std::size_t>(index)], UIControlStateNormal);
    getImage(index);
}

void ylfbtVC::imageLoadConnectionDidFinishLoading(ImageLoadConnection* connection) {
    // A callback from a replaced connection must touch neither the picture nor the overlay, which
    // now belong to the newer download.
    if (connection != m_connection.get()) return;
    auto image = UIImage::imageWithData(connection->responseData());
    if (image) m_imageView->setImage(image); // bytes that are no picture leave the last one
    // Zero sizes are kept out because the width is found by dividing by the height.
    if (image && image->size().width > 0 && image->size().height > 0) {
        const double w = image->size().width, h = image->size().height;
        // The picture fills the scroll view's height and keeps its proportions: with H = 400, a
        // picture of 1000 by 500 becomes 800 by 400 and scrolls sideways.
        const double H = heightOfContentWithOutMenu() - 40;
        // Zoom goes back to 1 first, as the content size and frame below are meant for an unscaled
        // view.
        m_scrollView->setZoomScale(1.0);
        m_scrollView->setContentSize(CGSizeMake(w / h * H, H));
        m_imageView->setFrame(CGRectMake(0, 0, w / h * H, H));
    }
    hideOverlay();
}

void ylfbtVC::imageLoadConnection_didFailWithError(ImageLoadConnection* connection, const NSError&) {
    if (connection != m_connection.get()) return;
    hideOverlay();
}

void ylfbtVC::backAction() {
    // Cancelled before leaving, so a running download gives up its overlay and reports nothing to
    // a closed screen.
    cancelDownload();
    BaseViewController::backAction();
}
