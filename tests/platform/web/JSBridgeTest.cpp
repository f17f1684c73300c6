// The page bridge: which commands it takes from a page, the scripts it writes, and the loads
// it keeps from the page and passes on to its delegate.
#include "JSBridge.h"
#include "RunLoop.h"
#include "UIApplication.h"

#include <gtest/gtest.h>

namespace {

// Checks the bridge between a page and the app in three parts: reading a notification's id from a
// command's host, writing events as script calls, and sorting loads into commands and real ones.
// The first two are plain static calls; the third needs a run loop, a web view and this delegate,
// which notes the address of each load it is asked about and gives back an answer the test can
// change midway.
class RecordingDelegate : public NSObject, public JSBridgeDelegate {
public:
    std::vector<std::string> asked;
    bool answer = true;
    bool webView_shouldStartLoadWithRequest_navigationType(UIWebView*, const NSURLRequest& request,
                                                           UIWebViewNavigationType) override {
        asked.push_back(request.URL());
        return answer;
    }
};

} // namespace

// An empty id in the table means the host is refused. The prefix matches in either case, and what
// follows must be digits to the very end: nine pass, ten do not, nor does a sign, a hex prefix or
// trailing script.
TEST(JSBridge, PostedIdsAreOneToNineDigits) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"PostNotificationWithId-1", "1"},
        {"PostNotificationWithId-123456789", "123456789"},
        {"postnotificationwithid-7", "7"},
        {"PostNotificationWithId-1234567890", ""},
        {"PostNotificationWithId-", ""},
        {"PostNotificationWithId", ""},
        {"PostNotificationWithId-1);x(", ""},
        {"PostNotificationWithId-0x1", ""},
        {"PostNotificationWithId--1", ""},
        {"NotificationReady-1", ""},
    };
    // The result is optional; turning its absence into an empty string lets one comparison serve
    // for accepted and refused hosts.
    for (const auto& [host, id] : cases) EXPECT_EQ(JSBridge::postedIdOf(host).value_or(""), id) << host;
}

TEST(JSBridge, EventsReachThePageAsJsonLiterals) {
    EXPECT_EQ(JSBridge::triggerScript("sendHardware", Json{{"message", "1111111"}}),
              "jsBridge.trigger(\"sendHardware\",{\"message\":\"1111111\"})");
    // The name is written as a string literal too, so its double quote is escaped while the single
    // one may stay. Without data the call has no second argument, not a null.
    EXPECT_EQ(JSBridge::triggerScript("a'b\"c", std::nullopt), "jsBridge.trigger(\"a'b\\\"c\")");
    // Line and paragraph separators end lines in a script, so they go as escapes.
    EXPECT_EQ(JSBridge::triggerScript("x", Json{{"t", "1\xE2\x80\xA8" "2\xE2\x80\xA9"}}),
              "jsBridge.trigger(\"x\",{\"t\":\"1\\u20282\\u2029\"})");
}

TEST(JSBridge, CommandsAreNeverLoadedAndOtherLoadsAskTheDelegate) {
    RunLoop::main().reset();
    RunLoop::main().useManualClock(2000);
    UIApplication::resetForTests();
    {
        // The inner block releases the web view, the bridge and the delegate before the loop is
        // drained and the application reset.
        auto delegate = make<RecordingDelegate>();
        auto bridge = make<JSBridge>(delegate);
        auto web = make<UIWebView>(CGRectMake(0, 0, 320, 400));
        // Known or not, and whatever the case of the scheme, a command is refused as a load, and
        // the delegate is not asked about it.
        for (const char* command : {"jsbridge://NotificationReady", "JSBridge://PostNotificationWithId-3", "jsbridge://whatever"})
            EXPECT_FALSE(bridge->webView_shouldStartLoadWithRequest_navigationType(web.get(), NSURLRequest(command),
                                                                                   UIWebViewNavigationTypeOther))
                << command;
        EXPECT_TRUE(delegate->asked.empty());
        EXPECT_TRUE(bridge->webView_shouldStartLoadWithRequest_navigationType(web.get(), NSURLRequest("http://a.cn/"),
                                                                              UIWebViewNavigationTypeLinkClicked));
        // With the answer turned round, the bridge must return the delegate's refusal as it did
        // its consent; the list below shows that both loads were asked about.
        delegate->answer = false;
        EXPECT_FALSE(bridge->webView_shouldStartLoadWithRequest_navigationType(web.get(), NSURLRequest("https://a.cn/"),
                                                                               UIWebViewNavigationTypeOther));
        EXPECT_EQ(delegate->asked, (std::vector<std::string>{"http://a.cn/", "https://a.cn/"}));

        // A web view without a ready page keeps the events until the page calls in.
        bridge->postNotificationName_userInfo_toWebView("a", std::nullopt, web);
        bridge->postNotificationName_userInfo_toWebView("b", Json{{"k", 1}}, web);
        EXPECT_EQ(bridge->queuedCount(web.get()), 2u);
        // Here the command is used for its effect: the page reports itself ready, and the two
        // waiting events leave the queue.
        bridge->webView_shouldStartLoadWithRequest_navigationType(web.get(), NSURLRequest("jsbridge://NotificationReady"),
                                                                  UIWebViewNavigationTypeOther);
        EXPECT_EQ(bridge->queuedCount(web.get()), 0u);
    }
    RunLoop::main().runUntilIdle();
    UIApplication::resetForTests();
    RunLoop::main().reset();
}
