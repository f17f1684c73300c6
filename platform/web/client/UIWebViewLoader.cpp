// A web view's loads: should-start, the fetch (network, file, string), redirects, cookies,
// the page's scripts and style sheets, forms.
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

// ---- The load path ----

bool UIWebView::begin(const NSURLRequest& request, UIWebViewNavigationType type) {
    auto keep = selfRef<UIWebView>();
    if (auto d = delegate())
        if (!d->webView_shouldStartLoadWithRequest_navigationType(this, request, type)) return false;
    return true;
}

void UIWebView::loadRequest(const NSURLRequest& request) {
    m_lastWasString = false;
    navigate(request, UIWebViewNavigationTypeOther, true, false);
}

void UIWebView::loadFile(const std::string& path) {
    std::string url = WebSchemeOf(path) == "file" ? path : "file://" + percentEscapeURL(path);
    loadRequest(NSURLRequest(url));
}

void UIWebView::loadHTMLString_baseURL(const std::string& page, const std::string& baseURL) {
    NSURLRequest req(baseURL.empty() ? "about:blank" : baseURL);
    if (!begin(req, UIWebViewNavigationTypeOther)) return;
    // Cut like any page, before it is kept for a reload.
    const std::string html = page.substr(0, maxPage());
    m_navigationType = UIWebViewNavigationTypeOther;
    m_lastWasString = true;
    m_lastHTML = html;
    m_lastBase = baseURL;
    startLoad(req);
    m_stringHTML = html;
}

bool UIWebView::refusedLocal(const NSURLRequest& request) {
    if (WebSchemeOf(request.URL()) != "file") return false;
    // The page shown decides, not a load that is pending or failed; only local pages open
    // local files.
    const std::string page = m_shownURL;
    if (WebIsLocalPage(page)) return false;
    NSLog("web view: refused %s from %s", request.URL().c_str(), page.c_str());
    // Reported as a failed load; a load in progress (the page's own) goes on.
    auto keep = selfRef<UIWebView>();
    if (auto d = delegate()) d->webView_didFailLoadWithError(this, {NSURLErrorDomain, kNoPermissionsToReadFile, "网页不能打开本地文件"});
    return true;
}

void UIWebView::navigate(const NSURLRequest& request, UIWebViewNavigationType type, bool ask, bool byPage) {
    if (byPage && refusedLocal(request)) return;
    if (ask && !begin(request, type)) return;
    if (WebSchemeOf(request.URL()) == "javascript") {
        stringByEvaluatingJavaScriptFromString(percentDecode(request.URL().substr(11)));
        return;
    }
    startLoad(request);
    m_navigationType = type;
}

void UIWebView::startLoad(const NSURLRequest& request) {
    stopLoading();
    ++m_generation;
    m_request = request;
    m_stringHTML.reset();
    m_loading = true;
    m_redirects = 0;
    Weak<UIWebView> w = selfRef<UIWebView>();
    m_pending = RunLoop::main().schedule(0, [w] {
        auto self = w.lock();
        if (!self) return;
        self->m_pending = 0;
        if (auto d = self->delegate()) d->webViewDidStartLoad(self.get());
        if (self->m_loading) self->fetch(); // unless the delegate stopped it
    });
    // A page process is at hand while the page is fetched (the shown page's, or one taken
    // warm); the page gets one for its origin when it is laid out.
    if (m_process && !m_process->alive()) dropProcess();
    if (!m_process) ensureProcess(originOf(request.URL()));
}

void UIWebView::fetch() {
    const std::string url = m_request.URL();
    std::string scheme = WebSchemeOf(url);
    if (m_stringHTML) {
        std::string html = std::move(*m_stringHTML);
        m_stringHTML.reset();
        pageArrived(html, url);
    } else if (scheme == "http" || scheme == "https") {
        m_received.clear();
        m_response = NSHTTPURLResponse{};
        std::string cookies = NSHTTPCookieStorage::sharedHTTPCookieStorage()->cookieHeaderForURL(url);
        if (!cookies.empty()) m_request.setValue_forHTTPHeaderField(cookies, "Cookie");
        m_connection = NSURLConnection::connectionWithRequest_delegate(m_request, std::static_pointer_cast<NSURLConnectionDelegate>(selfRef<UIWebView>()));
    } else if (scheme == "file") {
        std::string path = WebFilePath(url);
        std::string ext = extensionOf(path);
        bool refused = false;
        auto bytes = WebReadLocalFile(path, maxPage(), &refused);
        if (refused) {
            NSLog("web view: refused %s (not a file of the application)", url.c_str());
            failWith({NSURLErrorDomain, kNoPermissionsToReadFile, "不能打开这个文件：" + path});
        } else if (!bytes) {
            failWith({NSURLErrorDomain, kFileDoesNotExist, "找不到文件：" + path});
        } else if (isImageType(ext)) {
            pageArrived("<img src=\"" + escapeHTML(url) + "\">", url);
        } else if (ext == "txt") {
            pageArrived("<pre>" + escapeHTML(*bytes) + "</pre>", url);
        } else {
            pageArrived(*bytes, url);
        }
    } else if (url == "about:blank") {
        pageArrived("", url);
    } else {
        failWith({NSURLErrorDomain, NSURLErrorUnsupportedURL, "不支持的网址：" + url});
    }
}

void UIWebView::pageArrived(const std::string& html, const std::string& url) {
    m_connection.reset();
    if (url != m_request.URL()) m_request.setURL(url); // after redirects, links resolve against the page's address
    // The page is parsed and its scripts run in the page process of its origin; a page still
    // at work there (an older load) is stopped for it.
    if (m_process && m_process->busy()) dropProcess();
    m_shownURL = url;
    m_hasPage = true;
    m_pageBroken = false;
    m_pageInProcess = false;
    m_pageChanged = false;
    m_forms.clear();
    scheduleTick(std::nullopt);
    if (!ensureProcess(originOf(url))) return;
    build();
    const CGSize size = bounds().size;
    m_sentSize = size;
    m_pageInProcess = true;
    m_imagesAsked.clear();
    m_imageQueue.clear();
    m_imagesInFlight = 0;
    const unsigned generation = m_generation;
    WebPageRequest parse = pageHead(WebPageOp::Parse, size.height);
    parse.body = html;
    askPage(parse, [this, generation](WebPageAnswer& m) {
        if (generation != m_generation || !m_loading || !pageAnswered(m)) return;
        if (m.op == WebPageOp::LaidOut) {
            finishPage();
            return;
        }
        // Its scripts and style sheets, fetched here by the rules of its origin, in order.
        m_resources.clear();
        for (auto& r : m.resources) m_resources.push_back(r.url);
        m_resourceTexts.clear();
        fetchResources();
    }, kScriptBudget);
}


// Fetches the page's scripts and style sheets one after the other; goes on asynchronously
// while an http one loads, then has the page run them.
void UIWebView::fetchResources() {
    auto keep = selfRef<UIWebView>();
    const unsigned generation = m_generation;
    while (m_resourceTexts.size() < m_resources.size()) {
        const std::string address = m_resources[m_resourceTexts.size()];
        const std::string scheme = WebSchemeOf(address);
        if (scheme == "http" || scheme == "https") {
            Weak<UIWebView> weak = keep;
            m_subresource = NSURLConnection::sendAsynchronousRequest(
                NSURLRequest(address), [weak, generation](const NSHTTPURLResponse& r, const std::string& data, const std::optional<NSError>& error) {
                    auto self = weak.lock();
                    if (!self || generation != self->m_generation || !self->m_loading) return;
                    self->m_subresource.reset();
                    const bool ok = !error && r.statusCode >= 200 && r.statusCode < 300;
                    self->m_resourceTexts.push_back(ok ? std::optional<std::string>(data.substr(0, maxPage())) : std::nullopt);
                    self->fetchResources();
                });
            return;
        }
        std::optional<std::string> text;
        if (scheme == "file" && WebIsLocalPage(m_shownURL)) text = WebReadLocalFile(WebFilePath(address), maxPage()); // an http page gets nothing local
        m_resourceTexts.push_back(std::move(text));
    }
    const CGSize size = bounds().size;
    m_sentSize = size;
    WebPageRequest run = pageHead(WebPageOp::Run, size.height);
    run.texts = std::move(m_resourceTexts);
    m_resourceTexts.clear();
    askPage(run, [this, generation](WebPageAnswer& m) {
        if (generation != m_generation || !m_loading || !pageAnswered(m)) return;
        finishPage();
    }, kScriptBudget);
}

void UIWebView::finishPage() {
    auto keep = selfRef<UIWebView>();
    m_loading = false;
    if (m_scroll) m_scroll->setContentOffset(CGPointZero);
    // Scripts that changed the page while it was being laid out (the app's answers
    // through the bridge) have it laid out again.
    scriptsDidRun();
    if (auto d = delegate()) d->webViewDidFinishLoad(this);
}

void UIWebView::failWith(const NSError& e) {
    auto keep = selfRef<UIWebView>();
    m_loading = false;
    m_connection.reset();
    if (auto d = delegate()) d->webView_didFailLoadWithError(this, inClientLanguage(e));
}

void UIWebView::stopLoading() {
    if (m_connection) m_connection->cancel();
    m_connection.reset();
    if (m_subresource) m_subresource->cancel();
    m_subresource.reset();
    if (m_pending) RunLoop::main().cancel(m_pending);
    m_pending = 0;
    m_loading = false;
}

void UIWebView::reload() {
    if (m_lastWasString) {
        loadHTMLString_baseURL(m_lastHTML, m_lastBase);
    } else if (!m_request.URL().empty()) {
        navigate(m_request, UIWebViewNavigationTypeReload, true, false);
    }
}

// ---- The page's connection ----

void UIWebView::connection_didReceiveResponse(NSURLConnection*, const NSHTTPURLResponse& response) {
    m_response = response;
    auto it = response.allHeaderFields.find("Set-Cookie");
    if (it == response.allHeaderFields.end()) return;
    std::string url = response.URL.empty() ? m_request.URL() : response.URL;
    auto store = NSHTTPCookieStorage::sharedHTTPCookieStorage();
    for (const auto& cookie : splitSetCookie(it->second)) store->setCookiesFromResponseHeader(cookie, url);
}

void UIWebView::connection_didReceiveData(NSURLConnection*, const std::string& data) {
    const size_t max = maxPage();
    if (m_received.size() < max) m_received += data.substr(0, max - m_received.size());
}

void UIWebView::connectionDidFinishLoading(NSURLConnection*) {
    const int status = m_response.statusCode;
    if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
        auto location = m_response.allHeaderFields.find("Location");
        if (location != m_response.allHeaderFields.end() && !location->second.empty()) {
            followRedirect(status, location->second);
            return;
        }
    }
    std::string type;
    auto it = m_response.allHeaderFields.find("Content-Type");
    if (it != m_response.allHeaderFields.end()) type = lowercaseString(it->second);
    std::string url = m_response.URL.empty() ? m_request.URL() : m_response.URL;
    std::string body = std::move(m_received);
    m_received.clear();
    if (type.rfind("image/", 0) == 0) pageArrived("<img src=\"" + escapeHTML(url) + "\">", url);
    else if (type.rfind("text/plain", 0) == 0) pageArrived("<pre>" + escapeHTML(body) + "</pre>", url);
    else pageArrived(body, url);
}

void UIWebView::connection_didFailWithError(NSURLConnection*, const NSError& error) { failWith(error); }

// Asks should-start with the type of the load that led here, then fetches the new address;
// a refused redirect is never fetched.
void UIWebView::followRedirect(int status, const std::string& location) {
    auto keep = selfRef<UIWebView>();
    m_connection.reset();
    m_received.clear();
    if (++m_redirects > kMaxRedirects) {
        failWith({NSURLErrorDomain, NSURLErrorHTTPTooManyRedirects, "重定向次数过多"});
        return;
    }
    NSURLRequest next(WebResolveURL(m_request.URL(), location));
    next.setTimeoutInterval(m_request.timeoutInterval());
    next.setCachePolicy(m_request.cachePolicy());
    // 307 and 308 repeat the request as it was; the others go on with a GET.
    const bool same = status == 307 || status == 308;
    if (same) {
        next.setHTTPMethod(m_request.HTTPMethod());
        next.setHTTPBody(m_request.HTTPBody());
    }
    for (const auto& [name, value] : m_request.allHTTPHeaderFields())
        if (same || (lowercaseString(name) != "content-type" && lowercaseString(name) != "content-length")) next.setValue_forHTTPHeaderField(value, name);
    const unsigned generation = m_generation;
    if (!begin(next, m_navigationType)) {
        if (generation != m_generation || !m_loading) return; // the delegate went on with something else
        failWith({kWebKitErrorDomain, kWebKitErrorFrameLoadInterrupted, "载入已中断"});
        return;
    }
    if (generation != m_generation || !m_loading) return;
    const std::string scheme = WebSchemeOf(next.URL());
    if (scheme != "http" && scheme != "https") { // (a redirect to file: among them)
        failWith({NSURLErrorDomain, NSURLErrorUnsupportedURL, "不支持的网址：" + next.URL()});
        return;
    }
    m_request = next;
    fetch();
}
// ---- Forms ----

bool UIWebView::submitForm(const std::string& buttonText) {
    build();
    if (!m_page) return false;
    layoutIfNeeded();
    for (auto& l : m_page->links)
        if (l.control && l.text == buttonText)
            if (auto form = m_forms.find(l.control); form != m_forms.end()) return submitControl(form->second);
    return false;
}

bool UIWebView::submitControl(const std::optional<WebPageForm>& form) {
    if (!form) return false; // not a submit button
    if (!form->inForm) return true; // a button outside a form submits nothing
    std::string body;
    for (auto& [name, value] : form->fields) body += (body.empty() ? "" : "&") + percentEscape(name) + "=" + percentEscape(value);
    const std::string base = m_request.URL() == "about:blank" ? std::string() : m_request.URL();
    const std::string action = form->action.value_or("");
    std::string target = !action.empty() ? WebResolveURL(base, action) : m_request.URL();
    const std::string method = form->method.value_or("");
    NSURLRequest req;
    if (lowercaseString(method) == "post") {
        req.setURL(target);
        req.setHTTPMethod("POST");
        req.setHTTPBody(body);
        req.setValue_forHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
    } else {
        // The fields replace the address's query.
        std::string fragment;
        if (auto hash = target.find('#'); hash != std::string::npos) {
            fragment = target.substr(hash);
            target.erase(hash);
        }
        if (auto q = target.find('?'); q != std::string::npos) target.erase(q);
        req.setURL(target + "?" + body + fragment);
    }
    if (!begin(req, UIWebViewNavigationTypeFormSubmitted)) return true;
    m_lastWasString = false;
    navigate(req, UIWebViewNavigationTypeFormSubmitted, false);
    return true;
}
