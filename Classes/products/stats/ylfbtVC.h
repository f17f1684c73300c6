/*
 * Declares a controller that is the delegate of the service request, the picture download, the
 * scroll view and the drop-down list together. Control runs from the reply to the list, from a
 * chosen index to getImage, and from there to the image callbacks that fill the image view.
 */
#pragma once
// The province's rainfall distribution maps ("ylfb_img"): the first column's maps, chosen by
// period in a drop-down list under "时效" and shown zoomable below it. The title comes from
// the reply.
#include "BaseViewController.h"
#include "DropDownList.h"
#include "ImageLoadConnection.h"
#include "UIImageView.h"
#include "UIScrollView.h"
#include "ZYNetworkHelper.h"

class ylfbtVC : public BaseViewController,
                public UIScrollViewDelegate,
                public ZYNetworkHelperDelegate,
                public ImageLoadConnectionDelegate,
                public DropDownListDelegate {
public:
    static constexpr int kFlag = 1;

    ylfbtVC() = default;
    // Cancels directly and does not go through cancelDownload, which may also touch the overlay
    // and the view, needless work while the object is being destroyed.
    ~ylfbtVC() override {
        if (m_connection) m_connection->cancel();
    }

    const std::vector<std::string>& imgArr() const { return m_imgArr; }
    const std::vector<std::string>& titleArr() const { return m_titleArr; }
    const Ref<DropDownList>& dlist() const { return m_dlist; }
    const Ref<UIScrollView>& scrollView() const { return m_scrollView; }
    const Ref<UIImageView>& imageView() const { return m_imageView; }
    const Ref<ImageLoadConnection>& imageconnect() const { return m_connection; }

    void viewDidLoad() override;
    void backAction() override;
    using BaseViewController::backAction;
    void getData();
    // An index outside the picture list does nothing; a valid one replaces the download in
    // progress.
    void getImage(int index);

    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void didFailed(int flag) override;
    void didSelectDropListItem_withIndex(DropDownList* list, int index) override;
    void imageLoadConnectionDidFinishLoading(ImageLoadConnection* connection) override;
    void imageLoadConnection_didFailWithError(ImageLoadConnection* connection, const NSError& error) override;
    // Names the view that a pinch scales; without it the scroll view would not zoom.
    Ref<UIView> viewForZoomingInScrollView(UIScrollView*) override { return m_imageView; }

    std::string description() const override { return "<ylfbtVC>"; }

private:
    void hideOverlay();
    void cancelDownload();

    Ref<DropDownList> m_dlist;
    Ref<UIScrollView> m_scrollView;
    Ref<UIImageView> m_imageView;
    // Parallel vectors: entry i of one belongs to entry i of the other, so they must grow
    // together.
    std::vector<std::string> m_imgArr, m_titleArr;
    // The latest download, kept after it ends; null before the first one and after a cancel.
    Ref<ImageLoadConnection> m_connection;
};
