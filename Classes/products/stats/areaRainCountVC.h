/*
 * Declares a controller that is at once the table's data source and delegate, the receiver of the
 * service's reply and the receiver of the chart download. The city is plain state handed in
 * through setCrtCity, while the image name, the row texts and the views are only readable from
 * outside. The table's row count is read straight from the row texts, and the zoomed view is the
 * chart's image view. The image connection is held as a member so that it can be cancelled while
 * it is still running.
 */
#pragma once
// One county's rain statistics ("yltj_station"): a zoomable chart and a three-column table
// under it; without a chart the table takes the whole content area. The title comes from
// the reply.
#include "BaseViewController.h"
#include "ImageLoadConnection.h"
#include "UIImageView.h"
#include "UIScrollView.h"
#include "UITableView.h"
#include "ZYNetworkHelper.h"

class areaRainCountVC : public BaseViewController,
                        public UITableViewDataSource,
                        public UITableViewDelegate,
                        public ZYNetworkHelperDelegate,
                        public ImageLoadConnectionDelegate {
public:
    static constexpr int kFlag = 1;

    areaRainCountVC() = default;
    // Stops a download that outlives the screen; the connection is null when none was ever set up,
    // hence the test.
    ~areaRainCountVC() override {
        if (m_connection) m_connection->cancel();
    }

    const std::string& crtCity() const { return m_crtCity; }
    void setCrtCity(const std::string& v) { m_crtCity = v; }
    const std::string& img() const { return m_img; }
    const std::vector<std::string>& tdsArr() const { return m_tdsArr; }
    const Ref<UIScrollView>& scrollView() const { return m_scrollView; }
    const Ref<UIImageView>& imageView() const { return m_imageView; }
    const Ref<UITableView>& tableView() const { return m_tableView; }
    const Ref<ImageLoadConnection>& imageconnect() const { return m_connection; }

    void viewDidLoad() override;
    // The using line below keeps the base class's other overloads of this name callable, since an
    // override would otherwise hide them.
    void backAction() override;
    using BaseViewController::backAction;
    void getData();
    void draw();

    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void didFailed(int flag) override;
    void imageLoadConnectionDidFinishLoading(ImageLoadConnection* connection) override;
    void imageLoadConnection_didFailWithError(ImageLoadConnection* connection, const NSError& error) override;
    // The argument is ignored, so each scroll view that asks gets the chart's image view as the
    // view to scale.
    Ref<UIView> viewForZoomingInScrollView(UIScrollView*) override { return m_imageView; }

    // One row per entry, whatever the section; the table has to be reloaded after the vector
    // changes, or its rows and the entries fall out of step.
    long tableView_numberOfRowsInSection(UITableView*, long) override { return static_cast<long>(m_tdsArr.size()); }
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath& p) override;
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& p) override;

    std::string description() const override { return "<areaRainCountVC>"; }

private:
    void hideOverlay();
    void cancelDownload();

    std::string m_crtCity, m_img;
    std::vector<std::string> m_tdsArr;
    Ref<UIImageView> m_chartFrame;
    Ref<UIScrollView> m_scrollView;
    Ref<UIImageView> m_imageView;
    Ref<UITableView> m_tableView;
    Ref<ImageLoadConnection> m_connection;
};
