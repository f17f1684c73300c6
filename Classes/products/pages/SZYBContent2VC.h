#pragma once
// The page of one "szyb" reply: a text product, or an image product with a tab per column
// and a chooser of the column's products by time. Images come from the file server through
// the one-shot download and show in a zoomable scroll view scaled to the content height,
// scrolled to their right end. Starting a download cancels the one before, so only the
// current choice's picture shows.
#include "BaseViewController.h"
#include "CustomToolbar.h"
#include "DropDownList.h"
#include "ImageLoadConnection.h"
#include "SZYBModel.h"
#include "UIScrollView.h"
#include "UITextView.h"

class SZYBContent2VC : public BaseViewController,
                       public ImageLoadConnectionDelegate,
                       public UIScrollViewDelegate,
                       public DropDownListDelegate,
                       public CustomToolbarDelegate {
public:
    SZYBContent2VC() = default;

    const Ref<SZYBModel>& MData() const { return m_data; }
    void setMData(const Ref<SZYBModel>& m) { m_data = m; }
    int column() const { return m_column; }
    int index() const { return m_index; }

    void viewDidLoad() override;
    void creatViewTypeOne();
    void creatViewTypeTwo();
    void createTopBar();
    void createContent();
    void getImage();
    void backAction() override;

    void imageLoadConnectionDidFinishLoading(ImageLoadConnection* connection) override;
    void imageLoadConnection_didFailWithError(ImageLoadConnection* connection, const NSError& error) override;
    Ref<UIView> viewForZoomingInScrollView(UIScrollView*) override { return m_imageView; }
    void didSelectDropListItem_withIndex(DropDownList* list, int index) override;
    void didSelectCustomToolbarItem_withSelectIndex(CustomToolbar* bar, int index) override;

    // The views (tests and screenshots).
    const Ref<UITextView>& textView() const { return m_textView; }
    const Ref<CustomToolbar>& toolBar() const { return m_toolBar; }
    const Ref<DropDownList>& dropList() const { return m_dlist; }
    const Ref<UIScrollView>& scrollView() const { return m_scrollView; }
    const Ref<UIImageView>& imageView() const { return m_imageView; }
    const Ref<UILabel>& caption() const { return m_caption; }
    const Ref<ImageLoadConnection>& imageconnect() const { return m_connection; }

    // The title part of a "title->subtitle" page name (all of it without "->"), and the rest.
    static std::string titlePart(const std::string& pName);
    static std::string subtitlePart(const std::string& pName);

    std::string description() const override { return "<SZYBContent2VC>"; }

private:
    std::vector<std::string> titlesOfColumn(std::size_t column) const;
    void showOverlay();
    void hideOverlay();

    Ref<SZYBModel> m_data;
    int m_column = 0;
    int m_index = 0;
    Ref<UITextView> m_textView;
    Ref<CustomToolbar> m_toolBar;
    Ref<DropDownList> m_dlist;
    Ref<UIScrollView> m_scrollView;
    Ref<UIImageView> m_imageView;
    Ref<UILabel> m_caption;
    Ref<ImageLoadConnection> m_connection;
    bool m_overlay = false;
};
