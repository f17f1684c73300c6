/*
 * Shows a web page inside a scroll view and answers questions about its text and links from what
 * the page process last reported. The scroll view and the page view are made on first need by
 * build(), which the layout pass and several accessors call. A layout pass sends a changed page or
 * a new size to the process, then fits the views to the page size known so far. A followed link
 * first passes begin and then goes to navigate.
 */
#include "UIWebView.h"

#include "CGContext.h"
#include "ImageLoader.h"
#include "NSHTTPCookieStorage.h"
#include "NSLog.h"
#include "NSPaths.h"
#include "NSString.h"
#include "UIGestureRecognizer.h"
#include "UIScreen.h"
#include "UIWebViewParts.h"
#include "WebPageProcess.h"
#include "WebPageView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

using namespace UIWebViewParts;

UIWebView::UIWebView(CGRect frame) : UIView(frame) {
    UIView::setBackgroundColor(UIColor::whiteColor());
    WebPageProcess::prepareSpareSoon(); // (the first page of a run finds one ready)
}

// The views need a reference to this one, which exists only once it is owned. Until then this does
// nothing and m_scroll and m_page stay null, so callers check them; later calls return at once.
void UIWebView::build() {
    if (m_scroll || !isOwned()) return;
    CGSize size = bounds().size;
    m_scroll = make<UIScrollView>(CGRectMake(0, 0, size.width, size.height));
    m_scroll->setBackgroundColor(UIColor::clearColor());
    addSubview(m_scroll);
    m_page = make<WebPageView>();
    m_page->web = selfRef<UIWebView>();
    m_page->deviceScale = UIScreen::mainScreen()->scale();
    m_scroll->addSubview(m_page);
    // The view holds the page view, which holds the recognizer; a strong reference in its action
    // would close a circle and the view would never be freed.
    Weak<UIWebView> weak = selfRef<UIWebView>();
    auto tap = make<UITapGestureRecognizer>();
    tap->addAction([weak](UIGestureRecognizer* g) {
        auto self = weak.lock();
        if (!self) return;
        self->tapAt(g->locationInView(self->m_page.get()));
    });
    m_page->addGestureRecognizer(tap);
    setNeedsLayout();
}

Ref<UIScrollView> UIWebView::scrollView() {
    build();
    return m_scroll;
}

UIWebView::~UIWebView() {
    dropProcess(false);
    auto& loop = RunLoop::main();
    if (m_connection) m_connection->cancel();
    if (m_subresource) m_subresource->cancel();
    // An id of 0 means no timer is set. A new timer member belongs in this list, or it could fire
    // after the view is gone.
    for (auto t : {m_pending, m_relayout, m_locationChange, m_tick})
        if (t) loop.cancel(t);
}

void UIWebView::setFrame(CGRect f) {
    UIView::setFrame(f);
    setNeedsLayout();
}

void UIWebView::setBackgroundColor(const Ref<UIColor>& c) { UIView::setBackgroundColor(c); }

void UIWebView::setScalesPageToFit(bool s) {
    if (m_scalesPageToFit == s) return;
    m_scalesPageToFit = s;
    setNeedsLayout();
}

void UIWebView::layoutSubviews() {
    build();
    if (!m_scroll) return;
    CGSize size = bounds().size;
    m_scroll->setFrame(CGRectMake(0, 0, size.width, size.height));
    if (m_pageChanged && !m_loading && m_pageInProcess) {
        startLayout(); // (a load lays its page out when it finishes)
    } else if (m_pageInProcess && (size.width != m_sentSize.width || size.height != m_sentSize.height)) {
        // Laid out for the new size in the page process; until then it shows as it was.
        m_sentSize = size;
        // The size sent is already noted, so further passes at the same size do not ask again
        // while the answer is on its way.
        WebPageRequest resize;
        resize.op = WebPageOp::Resize;
        resize.width = size.width;
        resize.height = size.height;
        resize.paint = paintRequest(size.height);
        askPage(resize, [this](WebPageAnswer& m) { pageAnswered(m); });
    }
    CGSize page = m_page->pageSize;
    // Pages are only ever shrunk. With fitting on, a page of 980 by 2000 in a view 320 wide gets
    // the scale 320/980 and a content size of 320 by about 653; with it off, it keeps its width
    // and scrolls sideways. A short page's frame is stretched to the view's height, but the
    // content size keeps the real height.
    m_page->scale = m_scalesPageToFit && page.width > size.width && page.width > 0 ? size.width / page.width : 1;
    double w = std::max(size.width, page.width * m_page->scale), h = page.height * m_page->scale;
    m_page->setFrame(CGRectMake(0, 0, w, std::max(h, size.height)));
    m_page->setNeedsDisplay();
    m_scroll->setContentSize(CGSizeMake(w, h));
}

std::string UIWebView::visibleText() const {
    // Laying out changes the view, hence the cast. It is done first when scripts changed the page
    // or nothing is built yet.
    auto* self = const_cast<UIWebView*>(this);
    if (m_pageChanged || !m_page) self->layoutSubviews();
    if (!m_page) return "";
    const std::string title = m_title;
    if (title.empty()) return m_page->text;
    return m_page->text.empty() ? title : title + "\n" + m_page->text;
}

int UIWebView::pageProcessID() const { return m_process ? int(m_process->pid()) : 0; }

std::string UIWebView::pageText() const { return m_bodyText; }

std::vector<std::string> UIWebView::pageLines() {
    build();
    layoutIfNeeded();
    return m_page ? m_page->lines : std::vector<std::string>{};
}

std::vector<std::string> UIWebView::pageImages() const { return m_images; }

// ---- Links ----

bool UIWebView::activateLink(const std::string& href) {
    // The address must match one of the page's as reported, before it is resolved against the
    // page's address.
    if (std::find(m_anchors.begin(), m_anchors.end(), href) == m_anchors.end()) return false;
    NSURLRequest req(WebResolveURL(m_request.URL() == "about:blank" ? std::string() : m_request.URL(), href));
    // True says that the page has the link, not that a load began: a refused load and a "#"
    // address also end in true.
    if (!begin(req, UIWebViewNavigationTypeLinkClicked)) return true;
    if (!href.empty() && href[0] == '#') return true; // a place on the same page
    m_lastWasString = false;
    // The false keeps the delegate from being asked a second time, since begin has asked already.
    navigate(req, UIWebViewNavigationTypeLinkClicked, false);
    return true;
}

std::vector<std::pair<std::string, CGRect>> UIWebView::visibleLinks() {
    build();
    layoutIfNeeded();
    std::vector<std::pair<std::string, CGRect>> out;
    if (!m_page) return out;
    CGPoint off = m_scroll->contentOffset();
    CGRect visible = bounds();
    for (auto& l : m_page->links) {
        if (l.control) continue;
        // From page to view coordinates, less the scroll offset: a link at 700 in the page view,
        // scrolled by 600, is at 100. The rectangle is not cut to the bounds, unlike in
        // rectOfLinkWithText.
        CGRect inView = CGRectOffset(m_page->toView(l.firstLine), -off.x, -off.y);
        if (CGRectIntersectsRect(inView, visible)) out.push_back({l.href, inView});
    }
    return out;
}

CGRect UIWebView::rectOfLinkWithText(const std::string& text) {
    build();
    if (!m_page) return CGRectZero;
    layoutIfNeeded();
    CGPoint off = m_scroll->contentOffset();
    const auto& links = m_page->links;
    // Four passes: links with exactly the text, links containing it, then controls in the same two
    // steps. A link "OK now" therefore wins over a button "OK". A match that is off screen does
    // not end the search.
    for (bool controls : {false, true})
    for (bool exact : {true, false})
        for (auto& l : links)
            if (bool(l.control) == controls && (exact ? l.text == text : l.text.find(text) != std::string::npos)) {
                CGRect inView = CGRectIntersection(CGRectOffset(m_page->toView(l.firstLine), -off.x, -off.y), bounds());
                if (!CGRectIsEmpty(inView)) return inView;
            }
    return CGRectZero;
}
