// A web view with page scripts switched off runs none: neither the page's own scripts, nor
// evaluated ones, nor "javascript:" addresses.
#include "UIFixture.h"
#include "RunLoop.h"
#include "UIWebView.h"

namespace {

class ScriptSwitchTest : public UIFixture {};

TEST_F(ScriptSwitchTest, ScriptsOffRunNothing) {
    auto web = make<UIWebView>(CGRectMake(0, 0, 320, 400));
    window->addSubview(web);
    EXPECT_TRUE(web->scriptsEnabled());
    web->setScriptsEnabled(false);
    web->loadHTMLString_baseURL("<p id='p'>正文</p><script>document.getElementById('p').innerHTML = 'ran'</script>", "");
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("1 + 1"), "");
    web->loadRequest(NSURLRequest("javascript:document.getElementById('p').innerHTML = 'ran'"));
    RunLoop::main().runUntilIdle();
    EXPECT_NE(web->pageText().find("正文"), std::string::npos);
    EXPECT_EQ(web->pageText().find("ran"), std::string::npos);

    web->setScriptsEnabled(true);
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("1 + 1"), "2");
    web->removeFromSuperview();
}

} // namespace
