// A web view with page scripts switched off runs none: neither evaluated scripts nor
// "javascript:" addresses reach the script handler.
#include "Fixture.h"
#include "RunLoop.h"
#include "UIWebView.h"

namespace {

class ScriptSwitchTest : public UIFixture {};

TEST_F(ScriptSwitchTest, ScriptsOffRunNothing) {
    auto web = make<UIWebView>(CGRectMake(0, 0, 320, 400));
    window->addSubview(web);
    int ran = 0;
    web->setScriptHandler([&](UIWebView*, const std::string&) {
        ++ran;
        return std::string("ran");
    });
    EXPECT_TRUE(web->scriptsEnabled());
    web->setScriptsEnabled(false);
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "");
    web->loadRequest(NSURLRequest("javascript:alert(1)"));
    web->loadHTMLString_baseURL("<p>正文</p><script>alert(1)</script>", "");
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(web->evaluatedScripts().empty());
    EXPECT_NE(web->document().text().find("正文"), std::string::npos);

    web->setScriptsEnabled(true);
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("x"), "ran");
    web->removeFromSuperview();
}

} // namespace
