#include "UIWebView.h"

class WebPageView : public UIView {
public:
    using UIView::UIView;
};

UIWebView::UIWebView(CGRect frame) : UIView(frame) {
    m_scroll = make<UIScrollView>(CGRectMake(0, 0, frame.size.width, frame.size.height));
    addSubview(m_scroll);
}
UIWebView::~UIWebView() = default;
void UIWebView::loadRequest(const NSURLRequest&) {}
void UIWebView::loadHTMLString_baseURL(const std::string&, const std::string&) {}
void UIWebView::loadFile(const std::string&) {}
void UIWebView::stopLoading() {}
void UIWebView::reload() {}
void UIWebView::setScalesPageToFit(bool s) { m_scalesPageToFit = s; }
std::string UIWebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    m_scripts.push_back(script);
    return m_scriptHandler ? m_scriptHandler(this, script) : std::string();
}
bool UIWebView::activateLink(const std::string&) { return false; }
std::vector<std::pair<std::string, CGRect>> UIWebView::visibleLinks() { return {}; }
void UIWebView::setFrame(CGRect f) { UIView::setFrame(f); }
void UIWebView::setBackgroundColor(const Ref<UIColor>& c) { UIView::setBackgroundColor(c); }
void UIWebView::layoutSubviews() {}
std::string UIWebView::visibleText() const { return ""; }
void UIWebView::connection_didReceiveResponse(NSURLConnection*, const NSHTTPURLResponse&) {}
void UIWebView::connection_didReceiveData(NSURLConnection*, const std::string&) {}
void UIWebView::connectionDidFinishLoading(NSURLConnection*) {}
void UIWebView::connection_didFailWithError(NSURLConnection*, const NSError&) {}
