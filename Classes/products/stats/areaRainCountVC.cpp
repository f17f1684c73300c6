/*
 * Shows one area's rainfall as an optional chart picture above a three-column table. viewDidLoad
 * sends the request, the reply fills m_tdsArr and m_img, and draw then builds the views and, if a
 * picture is named, starts a second download for it. The overlay is shown once for each of the two
 * downloads, and each way a download can end has its own hide call. m_connection marks the current
 * picture download, and callbacks from another connection are ignored.
 */
#include "areaRainCountVC.h"

#include "FileServerAddress.h"
#include "Globals.h"
#include "NSString.h"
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

namespace {

// The caps are the left and top parts that keep their size while the rest stretches to the frame.
// A picture that cannot be found leaves an empty image view.
Ref<UIImageView> stretchedPicture(const std::string& name, CGRect frame, int leftCap, int topCap) {
    auto v = make<UIImageView>(frame);
    auto img = UIImage::imageNamed(name);
    v->setImage(img ? img->stretchableImageWithLeftCapWidth_topCapHeight(leftCap, topCap) : nullptr);
    return v;
}

} // namespace

void areaRainCountVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setLBtn_image_imageSel_target_action("", "返回.png", "", selfRef<areaRainCountVC>(), [](areaRainCountVC* s) { s->backAction(); });
    m_tdsArr.clear();
    getData();
}

// m_crtCity is read here, during viewDidLoad, so it has to be set before the view is first used.
void areaRainCountVC::getData() {
    const Json envelope = RequestEnvelope::make("yltj_station", {{"area", m_crtCity}});
    ProgressOverlay::showHUDAddedTo_animated(view(), true);
    ZYNetworkHelper::shareZYNetworkHelper()->requestDataFromURL_withParams_withHelperDelegate_withFlag(
        gServiceUrl, envelope, selfRef<areaRainCountVC>(), kFlag);
}

void areaRainCountVC::hideOverlay() {
    if (isViewLoaded()) ProgressOverlay::hideHUDForView_animated(view(), true);
}

void areaRainCountVC::didFinishDownloadData_withFlag(const Json& data, int flag) {
    if (flag == kFlag) {
        const Json* station = ReplyFields::payload(data, "yltj_station");
        if (!station || !station->is_object()) {
            ShareFun::showError("暂无数据");
            // This path leaves before draw, so it has to take the overlay down itself.
            hideOverlay();
            return;
        }
        setTitle(ReplyFields::text(*station, "title"));
        // An empty "img" is what makes draw leave out the chart and give the table the whole
        // height.
        m_img = ReplyFields::text(*station, "img");
        const Json* table = ReplyFields::object(*station, "jyl_tab");
        if (table)
            for (const Json& row : ReplyFields::list(*table, "tab")) m_tdsArr.push_back(ReplyFields::text(row, "tds"));
        // A table or row list of the wrong type reads as an empty one, and is told.
        if ((ReplyFields::has(*station, "jyl_tab") && !table) || (table && table->contains("tab") && !(*table)["tab"].is_array()))
            ShareFun::showError("暂无数据");
    }
    // Runs even without rows, so a chart can appear over an empty table. draw may show an overlay
    // of its own for the picture; the hide after it answers the one from getData.
    draw();
    hideOverlay();
}

// The screen implements a failure callback so the overlay does not stay: the failure is told.
void areaRainCountVC::didFailed(int) {
    hideOverlay();
    ShareFun::alertNotice_withMSG_cancleButtonTitle_otherButtonTitle("晴屿", "请检查网络连接！", "确定", "");
}

void areaRainCountVC::cancelDownload() {
    if (!m_connection) return;
    // Read before cancel, which ends the loading and with it the answer. A download that has
    // already finished or failed hid its overlay in its callback, so a second hide here could take
    // down another one.
    const bool running = m_connection->isLoading();
    m_connection->cancel();
    m_connection.reset();
    if (running) hideOverlay(); // a cancelled download never ends its overlay
}

void areaRainCountVC::draw() {
    const int H = heightOfContentWithOutMenu();
    // Drawn again on a later reply: the earlier chart and table go.
    for (const auto& v : {Ref<UIView>(m_chartFrame), Ref<UIView>(m_scrollView), Ref<UIView>(m_tableView)})
        if (v) v->removeFromSuperview();
    // Cleared because the new reply may name no picture. A download still running from the earlier
    // reply then finds m_imageView and m_scrollView null and just hides its overlay.
    m_chartFrame.reset();
    m_scrollView.reset();
    m_imageView.reset();
    const bool chart = !m_img.empty();
    if (chart) {
        m_chartFrame = stretchedPicture("cell背景.png", CGRectMake(5, 5, 310, H - 215), 100, 20);
        view()->addSubview(m_chartFrame);
        // Lies 5 points inside the frame on each side. With H = 416 the frame runs from y 5 to
        // 206, the picture from 10 to 201 and the table from 211 to 411.
        m_scrollView = make<UIScrollView>(CGRectMake(10, 10, 300, H - 225));
        ViewFactory::setUpPictureScroll(*m_scrollView, selfRef<areaRainCountVC>());
        m_imageView = make<UIImageView>(CGRectZero);
        m_scrollView->addSubview(m_imageView);
        view()->addSubview(m_scrollView);
        ProgressOverlay::showHUDAddedTo_animated(view(), true);
        // The overlay for the new picture is already up at this point; a cancelled earlier
        // download gives back its own, so one remains for the new one.
        cancelDownload();
        const std::string address = ShareFun::makeImageUrl(m_img);
        // Only the file server's own http(s) addresses are fetched; anything else fails.
        m_connection = ImageLoadConnection::connectionWithImageURL_delegate(
            FileServerAddress::isOnFileServer(address) ? address : std::string("refused:") + address, selfRef<areaRainCountVC>());
        // Started after m_connection is assigned, since the callbacks compare against it and would
        // otherwise drop their own result.
        m_connection->start();
    }
    // With a chart the table is the lower 200 points; without one it fills the height less 5
    // points at top and bottom.
    m_tableView = make<UITableView>(chart ? CGRectMake(0, H - 205, 320, 200) : CGRectMake(0, 5, 320, H - 10), UITableViewStylePlain);
    m_tableView->setDataSource(selfRef<areaRainCountVC>());
    m_tableView->setDelegate(selfRef<areaRainCountVC>());
    m_tableView->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    m_tableView->setBackgroundColor(UIColor::clearColor());
    m_tableView->setBackgroundView(nullptr);
    m_tableView->setShowsHorizontalScrollIndicator(false);
    m_tableView->setShowsVerticalScrollIndicator(true);
    view()->addSubview(m_tableView);
    // The views added above would otherwise cover an overlay that was already on the screen.
    if (auto hud = ProgressOverlay::HUDForView(view())) view()->bringSubviewToFront(hud);
}

void areaRainCountVC::imageLoadConnectionDidFinishLoading(ImageLoadConnection* connection) {
    // A connection that has since been replaced or cancelled must not put its picture into the new
    // chart or hide the new overlay.
    if (connection != m_connection.get()) return;
    auto image = UIImage::imageWithData(connection->responseData());
    if (image && m_imageView) m_imageView->setImage(image);
    // The height is a divisor below, so a picture without size is not laid out. For example, an
    // 800 by 400 picture in a view 200 high becomes 400 wide and scrolls sideways in the 300 point
    // view.
    if (image && m_scrollView && image->size().width > 0 && image->size().height > 0) {
        const double w = image->size().width, h = image->size().height;
        // The chart fills its frame's height and keeps its aspect: as wide as it must be at
        // that height, the content as large (the frame grows with the screen).
        const double height = m_scrollView->bounds().size.height;
        m_scrollView->setContentSize(CGSizeMake(height * w / h, height));
        m_imageView->setFrame(CGRectMake(0, 0, height * w / h, height));
    }
    hideOverlay();
}

// No notice is given: the chart area stays empty and the table below remains usable.
void areaRainCountVC::imageLoadConnection_didFailWithError(ImageLoadConnection* connection, const NSError&) {
    if (connection != m_connection.get()) return;
    hideOverlay();
}

// The first and last rows are 40 high, the ones between 25. These heights must fit the frames laid
// out in the cell method. A single row counts as the heading there.
CGFloat areaRainCountVC::tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath& p) {
    return p.row() == 0 || p.row() == static_cast<long>(m_tdsArr.size()) - 1 ? 40 : 25;
}

Ref<UITableViewCell> areaRainCountVC::tableView_cellForRowAtIndexPath(UITableView*, const NSIndexPath& p) {
    const std::string identifier = std::to_string(p.section()) + "_" + std::to_string(p.row());
    auto cell = make<UITableViewCell>(UITableViewCellStyleDefault, identifier);
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    cell->setBackgroundColor(UIColor::clearColor());
    auto content = cell->contentView();
    const long r = p.row(), n = static_cast<long>(m_tdsArr.size());
    // Checked before m_tdsArr is indexed; a row outside the list gets a blank, clear cell.
    if (r < 0 || r >= n) return cell;
    const bool heading = r == 0;
    auto line = [&](CGRect frame) {
        auto v = make<UIImageView>(frame);
        v->setImage(UIImage::imageNamed("蓝点.png"));
        content->addSubview(v);
    };
    if (heading) {
        content->addSubview(stretchedPicture("透明背景 头部.png", CGRectMake(5, 0, 310, 40), 100, 10));
        line(CGRectMake(10, 5, 300, 1));
    } else if (r == n - 1) {
        // The closing picture is 35 high in a row of 40, which leaves 5 points free under the
        // table.
        content->addSubview(stretchedPicture("透明背景 底部.png", CGRectMake(5, 0, 310, 35), 100, 1));
        line(CGRectMake(10, 0, 300, 1));
    } else {
        content->addSubview(stretchedPicture("透明背景 中部.png", CGRectMake(5, 0, 310, 25), 100, 0));
        line(CGRectMake(10, 0, 300, 1));
    }
    // "a$$b$$c" gives the cells a, b and c. The heading row comes from the same list and is split
    // the same way.
    const auto cells = componentsSeparatedByString(m_tdsArr[static_cast<std::size_t>(r)], "$$");
    for (int i = 0; i < 3; ++i) {
        // The columns start at 10, 110 and 210 and end at 310, matching the horizontal lines.
        // Cells after the third are not drawn.
        const CGFloat x = 10 + 100 * i;
        if (i > 0) line(heading ? CGRectMake(x, 5, 1, 40) : CGRectMake(x, 0, 1, 25));
        auto label = make<UILabel>(heading ? CGRectMake(x, 5, 100, 35) : CGRectMake(x, 0, 100, 25));
        label->setBackgroundColor(UIColor::clearColor());
        label->setTextAlignment(NSTextAlignmentCenter);
        label->setFont(UIFont::systemFontOfSize(14));
        label->setAdjustsFontSizeToFitWidth(true);
        label->setTextColor(UIColor::whiteColor());
        label->setNumberOfLines(2);
        // A row with fewer cells shows the missing ones empty.
        if (i < static_cast<int>(cells.size())) label->setText(cells[static_cast<std::size_t>(i)]);
        content->addSubview(label);
    }
    return cell;
}

// The picture download reports to this screen, so it is stopped and its overlay removed before the
// screen goes.
void areaRainCountVC::backAction() {
    cancelDownload();
    BaseViewController::backAction();
}
