// The file server under /files, on the fixture folder data/files.
#include "ServiceHarness.h"

#include "NSPaths.h"

#include <future>
#include <gtest/gtest.h>
#include <thread>
#include "TestDataDir.h"

// Checks the file server over HTTP: the types and bytes it returns, the paths it refuses, and the
// faults and holds that can be placed on coming requests. Expected bytes are read straight from
// the fixture folder and compared with the response body. Rules are armed on the service first and
// used up by later matching requests, so a test that needs a rule to hit one particular request
// must wait until that request has taken it before sending another.
TEST(ServiceFiles, ServesTheFolderWithContentTypes) {
    ServiceHarness h;
    httplib::Client cli("127.0.0.1", h.service->port());
    const struct {
        const char* path;
        const char* type;
    } cases[] = {{"/files/img/start.jpg", "image/jpeg"}, {"/files/ico/shzs/ssdzs.png", "image/png"}, {"/files/yuyin/yy_ios.zip", "application/zip"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto res = cli.Get(c.path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type"), c.type);
        // c.path serves both as the URL and as the path below the fixture root. The fallback "?"
        // makes an unreadable fixture fail the comparison instead of matching an empty body.
        EXPECT_EQ(res->body, readFileContents(std::string(QINGYU_TEST_DATA) + c.path).value_or("?"));
    }
}

TEST(ServiceFiles, NothingOutsideTheFolder) {
    ServiceHarness h;
    httplib::Client cli("127.0.0.1", h.service->port());
    // Covers a missing file, a folder, climbing out with plain and encoded dots, and an absolute
    // path after a double slash. The last path would resolve to start.jpg, which exists, yet it
    // gets 404 too: dot segments are refused, not normalised.
    for (const char* path : {"/files/img/missing.jpg", "/files/img", "/files/../lists/cityList.xml", "/files/img/../../lists/cityList.xml",
                             "/files/%2e%2e/lists/cityList.xml", "/files//etc/passwd", "/files/img/./start.jpg"}) {
        SCOPED_TRACE(path);
        auto res = cli.Get(path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 404);
    }
}

TEST(ServiceFiles, PicturePathsInRepliesAreServed) {
    ServiceHarness h;
    httplib::Client cli("127.0.0.1", h.service->port());
    const std::string paths[] = {
        h.post("checkInfo", Json{{"area", "福州"}})["b"]["checkInfo"]["load"].value("file", ""),
        h.post("index_img", Json::object())["b"]["index_img"].value("url", ""),
        h.post("load_img", Json{{"area", "福建-福州"}})["b"]["load_img"].value("img", ""),
        h.post("lx", Json{{"days", "6"}, {"area", "故宫"}})["b"]["lx"]["cts"][0]["imgs"][0].value("img", ""),
        h.post("yuyin", Json::object())["b"]["yuyin"].value("url", ""),
    };
    for (const auto& p : paths) {
        SCOPED_TRACE(p);
        // A missing field falls back to an empty string, and the request would then go to /files
        // itself, hiding which reply lacked its path.
        ASSERT_FALSE(p.empty());
        auto res = cli.Get("/files" + p);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
    }
    // The cold index joins the life indices only when its icon is on the file server.
    const Json idx = h.post("index", Json{{"area", "福州"}})["b"]["index"]["cts"][0]["idx"];
    for (const auto& i : idx) EXPECT_NE(i["ico"], "/ico/shzs/gmzs.png");
}

TEST(ServiceFiles, FaultsApplyToTheNextFileRequestsOnly) {
    ServiceHarness h;
    httplib::Client cli("127.0.0.1", h.service->port());
    const std::string zip = readFileContents(std::string(QINGYU_TEST_DATA) + "/files/yuyin/yy_ios.zip").value_or("");
    const std::string jpg = readFileContents(std::string(QINGYU_TEST_DATA) + "/files/img/start.jpg").value_or("");
    // With an empty zip the truncated, whole and empty bodies would all be equal and the checks
    // below would prove nothing.
    ASSERT_FALSE(zip.empty());

    h.service->failNextFiles(1, "yuyin/yy_ios.zip");
    h.service->truncateNextFiles(1, "yuyin/yy_ios.zip");
    h.service->replaceNextFiles("other bytes", 1, "yuyin/yy_ios.zip");
    EXPECT_EQ(cli.Get("/files/img/start.jpg")->body, jpg) << "a rule for one path leaves other files alone";
    // The three rules are used one per request in the order they were armed, and the fourth
    // request gets the whole file again. Truncation keeps the first half rounded down, so 1001
    // bytes would become 500.
    const struct {
        int status;
        std::string body;
    } expected[] = {{500, ""}, {200, zip.substr(0, zip.size() / 2)}, {200, "other bytes"}, {200, zip}};
    for (const auto& e : expected) {
        auto res = cli.Get("/files/yuyin/yy_ios.zip");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, e.status);
        if (e.status == 200) EXPECT_EQ(res->body, e.body);
        else EXPECT_NE(res->body.find("<html>"), std::string::npos);
    }

    h.service->failNextFiles(3);
    h.service->clearControls();
    EXPECT_EQ(cli.Get("/files/yuyin/yy_ios.zip")->body, zip);
}

// A file held back keeps no other request waiting, even of the same path, and is answered
// whole when released; a stop closes a held request's connection.
TEST(ServiceFiles, AHeldFileKeepsNoOtherWaiting) {
    ServiceHarness h;
    const std::string jpg = readFileContents(std::string(QINGYU_TEST_DATA) + "/files/img/start.jpg").value_or("");
    ASSERT_FALSE(jpg.empty());
    // Gives every request its own thread and client, so a held one cannot block the others on the
    // client side. path is copied because the task may outlive the argument; h is shared by
    // reference and must outlive the task.
    auto fetch = [&](const std::string& path) {
        return std::async(std::launch::async, [&h, path] {
            httplib::Client cli("127.0.0.1", h.service->port());
            // Longer than the 60 s that heldWithin may wait, so the client does not give up on a
            // request that is still held.
            cli.set_read_timeout(120, 0);
            return cli.Get(path);
        });
    };
    // Polls every 2 ms until something is held or the time is up, and succeeds only if exactly one
    // request is held.
    auto heldWithin = [&](double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (h.service->heldFileCount() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return h.service->heldFileCount() == 1;
    };

    h.service->holdNextFiles(1, "img/start.jpg");
    auto held = fetch("/files/img/start.jpg");
    // The single hold must be taken before the loop asks for the same path, or one of those
    // requests could be held instead.
    ASSERT_TRUE(heldWithin(60));
    for (const char* other : {"/files/img/start.jpg", "/files/ico/shzs/ssdzs.png"}) {
        auto res = fetch(other).get();
        ASSERT_TRUE(res) << other;
        EXPECT_EQ(res->status, 200) << other;
    }
    EXPECT_EQ(h.service->heldFileCount(), 1);
    // A zero wait only looks at the state: the first request is still unanswered after the two
    // later ones have finished.
    EXPECT_EQ(held.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    h.service->releaseHeldFiles();
    auto res = held.get();
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, jpg);
    EXPECT_EQ(h.service->heldFileCount(), 0);

    // A release drops the holds not yet used; a held request at the stop gets no reply.
    h.service->holdNextFiles(2);
    h.service->releaseHeldFiles();
    EXPECT_EQ(fetch("/files/img/start.jpg").get()->body, jpg);
    h.service->holdNextFiles(1);
    auto atStop = fetch("/files/img/start.jpg");
    // Makes sure stop() meets a request that is already held, not one still on its way.
    ASSERT_TRUE(heldWithin(60));
    h.service->stop();
    EXPECT_FALSE(atStop.get());
}
