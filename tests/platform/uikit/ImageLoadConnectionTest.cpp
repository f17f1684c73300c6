// The one-shot picture download: bytes or a failure on the main loop, silence once cancelled.
#include "UIFixture.h"
#include "ImageLoadConnection.h"
#include "RunLoop.h"

#include <httplib.h>

#include <thread>

namespace {

// Turns each callback into one line of text, so a test can compare a whole outcome as a string: a
// body of PNGBYTES becomes "ok PNGBYTES", an error with code -1 becomes "fail -1".
struct Recorder : NSObject, ImageLoadConnectionDelegate {
    std::vector<std::string> events;
    void imageLoadConnectionDidFinishLoading(ImageLoadConnection* c) override { events.push_back("ok " + c->responseData()); }
    void imageLoadConnection_didFailWithError(ImageLoadConnection*, const NSError& e) override {
        events.push_back("fail " + std::to_string(e.code));
    }
};

class ImageLoadConnectionTest : public UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        server.Get("/p.png", [](const httplib::Request&, httplib::Response& res) { res.set_content("PNGBYTES", "image/png"); });
        server.Get("/missing.png", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        // Binding happens before the thread starts, so the port is already set when url() builds
        // an address.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    void TearDown() override {
        // Stopping comes first because it makes listen_after_bind return; join would otherwise
        // wait forever.
        server.stop();
        thread.join();
        UIFixture::TearDown();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    Ref<Recorder> rec = make<Recorder>();
    httplib::Server server;
    std::thread thread;
    int port = 0;
};

TEST_F(ImageLoadConnectionTest, DeliversBytesFailuresAndNothingAfterCancel) {
    struct Case {
        std::string address;
        std::string expected;
    } cases[] = {
        {url("/p.png"), "ok PNGBYTES"},
        {url("/missing.png"), "fail -1"},
        {"file:///etc/passwd", "fail -1002"},
        {"http://127.0.0.1:1/nobody.png", "fail -1004"},
    };
    for (const Case& c : cases) {
        rec->events.clear();
        // Dropped by its owner at once: the download keeps itself alive until it ends.
        ImageLoadConnection::connectionWithImageURL_delegate(c.address, rec)->start();
        // If the limit runs out with no callback, events stays empty and the size check below ends
        // the test.
        RunLoop::main().runUntil([&] { return !rec->events.empty(); }, 10);
        ASSERT_EQ(rec->events.size(), 1u) << c.address;
        // For the refused port any error code will do: "fail -1004" is cut to "fail ", while a
        // success would give "ok PN" and not match.
        const std::string got = c.expected == "fail -1004" ? rec->events[0].substr(0, 5) : rec->events[0];
        EXPECT_EQ(got, c.expected == "fail -1004" ? "fail " : c.expected) << c.address;
    }

    rec->events.clear();
    auto connection = ImageLoadConnection::connectionWithImageURL_delegate(url("/p.png"), rec);
    connection->start();
    connection->cancel();
    // Both connections share the recorder, so a late callback from either would show up in events.
    auto other = ImageLoadConnection::connectionWithImageURL_delegate("ftp://x/y.png", rec);
    other->start();
    other->cancel();
    // The condition is never true, so the loop runs its full time and gives a stray callback the
    // chance to arrive.
    RunLoop::main().runUntil([] { return false; }, 0.5);
    EXPECT_TRUE(rec->events.empty());
    EXPECT_FALSE(connection->isLoading());
}

} // namespace
