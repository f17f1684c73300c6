/*
 * Builds the product page from a model that must be set before the view loads, as a text body or a
 * picture browser by the first column's content type. In the browser, m_column and m_index name
 * the product shown: the tab bar changes the first, the drop-down the second, and both then go
 * through getImage. That method replaces the running download, and the delegate callbacks ignore a
 * connection that is no longer m_connection.
 */
#include "SZYBContent2VC.h"

#include "FileServerAddress.h"
#include "NSLog.h"
#include "NSString.h"
#include "ProgressOverlay.h"
#include "ShareFun.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "ViewFactory.h"

// The name splits at its first arrow, so "A->B->C" gives the title "A" here and "B->C" from
// subtitlePart; without an arrow both return the whole name.
std::string SZYBContent2VC::titlePart(const std::string& pName) {
    const auto at = pName.find("->");
    return at == std::string::npos ? pName : pName.substr(0, at);
}

std::string SZYBContent2VC::subtitlePart(const std::string& pName) {
    const auto at = pName.find("->");
    return at == std::string::npos ? pName : pName.substr(at + 2);
}

std::vector<std::string> SZYBContent2VC::titlesOfColumn(std::size_t column) const {
    std::vector<std::string> titles;
    // A null product still adds an empty entry, so a position in the chooser equals the position
    // in the column's products, which getImage relies on.
    if (m_data)
        for (const auto& t : m_data->titlesOfColumn(column)) titles.push_back(t ? t->title() : "");
    return titles;
}

void SZYBContent2VC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    m_column = 0;
    setTitleHidden(false);
    setLBtn_image_imageSel_target_action("", "返回.png", "", selfRef<SZYBContent2VC>(), &SZYBContent2VC::backAction);
    setTitle("数值预报");
    // Without a usable first column the page keeps just its title and back button; the two
    // builders below count on this check and read the data without repeating it.
    if (!m_data || m_data->SZYBColumnArr().empty() || !m_data->SZYBColumnArr()[0]) return;
    // The first column decides for the whole page; a value other than 1 or 2 adds no content.
    const int type = intValue(m_data->SZYBColumnArr()[0]->contentType());
    if (type == 1) creatViewTypeOne();
    else if (type == 2) creatViewTypeTwo();
}

void SZYBContent2VC::creatViewTypeOne() {
    m_textView = make<UITextView>(CGRectMake(0, 0, 320, heightOfContentWithOutMenu()));
    m_textView->setEditable(false);
    m_textView->setBackgroundColor(UIColor::colorWithWhite_alpha(1, 0.6));
    m_textView->setShowsVerticalScrollIndicator(true);
    m_textView->setFont(UIFont::systemFontOfSize(15));
    const auto& first = m_data->SZYBColumnArr()[0];
    const auto& products = m_data->titlesOfColumn(0);
    // A column without products shows an empty body.
    const std::string body = products.empty() || !products[0] ? "" : products[0]->str();
    m_textView->setText(products.empty() ? "" : stringWithFormat("%@\n\n%@", first->pName(), body));
    view()->addSubview(m_textView);
    setTitle(first->pName().find("->") != std::string::npos ? titlePart(first->pName()) : "数值预报");
}

void SZYBContent2VC::creatViewTypeTwo() {
    createTopBar();
    createContent();
}

void SZYBContent2VC::createTopBar() {
    const auto& columns = m_data->SZYBColumnArr();
    const std::string pName = columns[0] ? columns[0]->pName() : "";
    const CGFloat width = widthOfContent();
    auto root = view();
    CGRect chooser;
    // A lone column gets a 50-point strip with the subtitle as a fixed tab and the chooser beside
    // it. Several columns get a 40-point tab bar and a 40-point band for the chooser, 80 points in
    // all, which createContent repeats as the top of the scroll view.
    if (columns.size() <= 1) {
        auto strip = make<UIImageView>(CGRectMake(0, 0, width, 50));
        strip->setImage(UIImage::imageNamed("tab背景.png"));
        root->addSubview(strip);
        auto tab = make<UIImageView>(CGRectMake(5, 5, 150, 45));
        tab->setImage(UIImage::imageNamed("tab按钮.png"));
        root->addSubview(tab);
        setTitle(titlePart(pName));
        m_caption = make<UILabel>(CGRectMake(5, 5, 150, 45));
        m_caption->setText(subtitlePart(pName));
        m_caption->setFont(UIFont::systemFontOfSize(18));
        m_caption->setTextAlignment(NSTextAlignmentCenter);
        chooser = CGRectMake(160, 10, 150, 30);
    } else {
        m_toolBar = make<CustomToolbar>(CGRectMake(0, 0, width, 40));
        root->addSubview(m_toolBar);
        m_toolBar->setDelegate(selfRef<SZYBContent2VC>());
        m_toolBar->setFontSize(14);
        m_toolBar->setAnimationSwitch(false);
        m_toolBar->bgImageView()->setImage(UIImage::imageNamed("tab背景.png"));
        m_toolBar->sliderImageView()->setImage(UIImage::imageNamed("tab 按钮1.png"));
        for (const auto& c : columns) m_toolBar->addButton(c ? c->name() : "");
        auto band = make<UIView>(CGRectMake(0, 40, width, 40));
        band->setBackgroundColor(UIColor::blackColor());
        root->addSubview(band);
        setTitle_withTitleFont(pName, UIFont::systemFontOfSize(18));
        m_caption = make<UILabel>(CGRectMake(10, 50, 50, 20));
        m_caption->setText("时效");
        m_caption->setFont(UIFont::boldSystemFontOfSize(18));
        chooser = CGRectMake(60, 45, 260, 30);
    }
    m_caption->setTextColor(UIColor::whiteColor());
    m_caption->setNumberOfLines(0);
    m_caption->setBackgroundColor(UIColor::clearColor());
    root->addSubview(m_caption);

    m_dlist = make<DropDownList>(chooser);
    if (columns.size() > 1) {
        m_dlist->button()->setBackgroundImage_forState(UIImage::imageNamed("spinner_bar_260w.png"), UIControlStateNormal);
        m_dlist->button()->setBackgroundImage_forState(UIImage::imageNamed("spinner_bar_260.png"), UIControlStateHighlighted);
    }
    const auto titles = titlesOfColumn(0);
    m_index = 0;
    m_dlist->setTag(10002);
    m_dlist->setDelegate(selfRef<SZYBContent2VC>());
    m_dlist->button()->setTitle_forState(titles.empty() ? "" : titles[0], UIControlStateNormal);
    m_dlist->setList(titles);
    root->addSubview(m_dlist);
}

void SZYBContent2VC::createContent() {
    if (!m_scrollView) {
        // Both frames end at the same height: 50 + H for one column and 80 + (H - 30) for several,
        // H being heightOfContent().
        const bool one = m_data->SZYBColumnArr().size() <= 1;
        m_scrollView = make<UIScrollView>(one ? CGRectMake(0, 50, 320, heightOfContent())
                                              : CGRectMake(0, 80, 320, heightOfContent() - 30));
        view()->addSubview(m_scrollView);
        // Under the chooser, so its open list lies over the picture.
        if (m_dlist) view()->bringSubviewToFront(m_dlist);
    }
    ViewFactory::setUpPictureScroll(*m_scrollView, selfRef<SZYBContent2VC>());
    if (!m_imageView) {
        m_imageView = make<UIImageView>(CGRectZero);
        m_scrollView->addSubview(m_imageView);
    }
    getImage();
}

void SZYBContent2VC::showOverlay() {
    // Changing the product during a download calls this again without a hide in between, so the
    // flag keeps it to one overlay.
    if (m_overlay) return;
    m_overlay = true;
    ProgressOverlay::showHUDAddedTo_animated(view(), true);
}

void SZYBContent2VC::hideOverlay() {
    if (!m_overlay) return;
    m_overlay = false;
    if (isViewLoaded()) ProgressOverlay::hideHUDForView_animated(view(), true);
}

void SZYBContent2VC::getImage() {
    // The old connection is dropped before the checks, so a choice without a product also stops
    // the picture still on its way.
    if (m_connection) m_connection->cancel();
    m_connection.reset();
    const auto& products = m_data ? m_data->titlesOfColumn(static_cast<std::size_t>(m_column)) : std::vector<Ref<SZYBTitle>>{};
    if (m_index < 0 || m_index >= static_cast<int>(products.size()) || !products[static_cast<std::size_t>(m_index)]) {
        hideOverlay(); // a column without products: nothing to fetch
        return;
    }
    showOverlay();
    const std::string address = ShareFun::makeImageUrl(products[static_cast<std::size_t>(m_index)]->img());
    NSLog("%s", address.c_str());
    // An address outside the file server is passed on with "refused:" in front, so it is not
    // requested as it stands.
    m_connection = ImageLoadConnection::connectionWithImageURL_delegate(
        FileServerAddress::isOnFileServer(address) ? address : std::string("refused:") + address, selfRef<SZYBContent2VC>());
    m_connection->start();
}

void SZYBContent2VC::imageLoadConnectionDidFinishLoading(ImageLoadConnection* connection) {
    // A callback from a replaced connection must not put its picture under the new choice or hide
    // the new download's overlay.
    if (connection != m_connection.get()) return;
    auto image = UIImage::imageWithData(connection->responseData());
    m_imageView->setImage(image);
    // Data that is no image clears the picture and leaves the old geometry; the height check also
    // keeps the division below from dividing by zero.
    if (image && image->size().height != 0) {
        const double w = image->size().width, h = image->size().height, H = heightOfContent();
        // The image is scaled to the content height with its proportions kept: at 800 by 600 and H
        // = 300 the width is 400, so the offset of 80 shows the right-hand 320 points.
        const double width = w / h * H;
        // The zoom goes back to 1 first, because the content size and frame below are meant for
        // the unzoomed picture.
        m_scrollView->setZoomScale(1.0);
        m_scrollView->setContentSize(CGSizeMake(width, H));
        m_scrollView->setContentOffset(CGPointMake(width - 320, 0));
        m_imageView->setFrame(CGRectMake(0, 0, width, H));
    }
    hideOverlay();
}

void SZYBContent2VC::imageLoadConnection_didFailWithError(ImageLoadConnection* connection, const NSError&) {
    if (connection != m_connection.get()) return;
    hideOverlay();
}

void SZYBContent2VC::didSelectDropListItem_withIndex(DropDownList* list, int index) {
    if (index == m_index || !m_dlist) return;
    const auto& entries = m_dlist->list();
    if (index < 0 || index >= static_cast<int>(entries.size())) return;
    m_index = index;
    m_dlist->button()->setTitle_forState(entries[static_cast<std::size_t>(index)], UIControlStateNormal);
    getImage();
}

void SZYBContent2VC::didSelectCustomToolbarItem_withSelectIndex(CustomToolbar*, int index) {
    if (!m_data || index < 0 || index >= static_cast<int>(m_data->SZYBColumnArr().size())) return;
    m_column = index;
    // The title names the column shown: the first column's name over another column's
    // charts would name what is not shown.
    if (const auto& column = m_data->SZYBColumnArr()[static_cast<std::size_t>(index)])
        setTitle_withTitleFont(column->pName(), UIFont::systemFontOfSize(18));
    const auto titles = titlesOfColumn(static_cast<std::size_t>(index));
    if (m_dlist) {
        m_dlist->button()->setTitle_forState(titles.empty() ? "" : titles[0], UIControlStateNormal);
        m_dlist->setList(titles);
        m_dlist->setShowList(false);
    }
    // The new column has its own products, so the choice starts over at the first, matching the
    // button title; getImage reads both indices and must come last.
    m_index = 0;
    getImage();
}

void SZYBContent2VC::backAction() {
    if (m_connection) m_connection->cancel();
    // With m_connection empty, a callback that still arrives fails the pointer check and leaves
    // the page alone.
    m_connection.reset();
    BaseViewController::backAction();
}
