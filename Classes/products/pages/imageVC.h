/*
 * Declares a screen that loads in two stages, each with its own delegate interface: the network
 * helper delivers the list, and an image connection delivers the picture. The chooser's callback
 * re-enters at the second stage. Plugin and type go into the request that viewDidLoad sends, so
 * set them before the view loads.
 */
#pragma once
// "雨量分布" / "温度统计": the province's statistics images from "yqwd_img", the shown entry's
// name and time in a top bar, its picture scaled to the screen width in a zoomable scroll
// view and a chooser of the other entries; the refresh button reloads without the cache.
#include "BaseViewController.h"
#include "DropDownList.h"
#include "ImageLoadConnection.h"
#include "UIScrollView.h"
#include "ZYNetworkHelper.h"
#include "imageModel.h"

class imageVC : public BaseViewController,
                public ZYNetworkHelperDelegate,
                public ImageLoadConnectionDelegate,
                public UIScrollViewDelegate,
                public DropDownListDelegate {
public:
    // Sent with the list request and compared in the reply; a reply with another flag is ignored.
    static constexpr int kFlag = 1;

    imageVC() = default;

    int plugin() const { return m_plugin; }
    void setPlugin(int p) { m_plugin = p; }
    int type() const { return m_type; }
    void setType(int t) { m_type = t; }
    int index() const { return m_index; }
    const std::vector<Ref<imageModel>>& imageArray() const { return m_images; }

    void viewDidLoad() override;
    void createTopBar();
    void createContent();
    void getImage();
    void refreshImage();
    void backAction() override;

    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void didFailed(int flag) override;
    void imageLoadConnectionDidFinishLoading(ImageLoadConnection* connection) override;
    void imageLoadConnection_didFailWithError(ImageLoadConnection* connection, const NSError& error) override;
    // The image view is what the scroll view scales when the user zooms.
    Ref<UIView> viewForZoomingInScrollView(UIScrollView*) override { return m_imageView; }
    void didSelectDropListItem_withIndex(DropDownList* list, int index) override;

    const Ref<UILabel>& first() const { return m_first; }
    const Ref<UILabel>& firstTime() const { return m_firstTime; }
    const Ref<DropDownList>& dropList() const { return m_dlist; }
    const Ref<UIScrollView>& scrollView() const { return m_scrollView; }
    const Ref<UIImageView>& imageView() const { return m_imageView; }
    const Ref<ImageLoadConnection>& imageconnect() const { return m_connection; }

    std::string description() const override { return "<imageVC>"; }

private:
    void request(bool useCache);
    void download(const imageModel& entry);
    void showOverlay();
    void hideOverlay();

    int m_plugin = 0;
    // 0 means temperature ("T" in the request); any other value means rain ("R").
    int m_type = 0;
    // Position in m_images, whose order the chooser's names share.
    int m_index = 0;
    std::vector<Ref<imageModel>> m_images;
    Ref<UILabel> m_first, m_firstTime;
    Ref<DropDownList> m_dlist;
    Ref<UIScrollView> m_scrollView;
    Ref<UIImageView> m_imageView;
    // The current picture download; callbacks are matched against this pointer.
    Ref<ImageLoadConnection> m_connection;
    // Overlays shown and not yet hidden, for list requests and picture downloads together.
    int m_overlays = 0;
};
